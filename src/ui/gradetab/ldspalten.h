#pragma once
// Columns of the grade grid: the 22 fixed columns, the part-grade column pairs, the
// look-up of a column by its caption, the column map, and the rules for what a cell shows
// (display text, colours, hints).
//
// Every rule here works on real column indexes. Code never relies on a fixed position: the
// user may drag columns around and the part-grade columns depend on the open file, so the
// column map (tSpalten) is recomputed from the captions after every rebuild or move.
//
// Part-grade captions carry a marker and the kind's id after the visible name:
//   "<name>~TLN:<id>"           grade of that part-grade kind
//   "Bem. (<name>)~TLB:<id>"    remark of that part-grade kind
// The marker and id never reach the screen.
#include "core/state/records.h"
#include "core/state/wlqdat.h"
#include "widgets/grid/grid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wlq {

// Creation order of the fixed columns (real index right after a rebuild).
enum LDSpalte : int {
    ldNr = 0, ldKlasse, ldName, ldFach, ldArt, ldKurs, ldKursNr, ldNote, ldPunkte, ldFS, lduFS,
    ldM, ldZuw, ldFB, ldFix, ldKF, ldKomp, ldID, ldJG, ldAOSF, ldZdL, ldSort,
};
inline constexpr int kLDFesteSpalten = 22;   // fixed columns before the part-grade pairs
inline constexpr int kLDFixierteSpalten = 3; // "#", "Klasse", "Name" never scroll or move

inline const QString kTLNMarke = QStringLiteral("~TLN:");
inline const QString kTLBMarke = QStringLiteral("~TLB:");

struct LDSpaltenDef {
    QString titel;
    Qt::Alignment align;
    SortStyle sort;
};
// The 22 fixed columns in creation order.
const QList<LDSpaltenDef>& LDFesteSpalten();

// The caption a look-up key stands for ("No" -> "Note", "Pk" -> "Pkte." ...); any other key
// is taken as the caption itself.
QString LDSpaltenTitelZuSchluessel(const QString& key);

// Every caption of a rebuilt grid: the 22 fixed ones, then one pair per line of the
// part-grade kinds (id FeldTrenner name).
QStringList LDSpaltenTitel(const QStringList& slTLArten);

// Real index of the first column whose caption equals the key's caption exactly; -1 none.
int GetLDSpalte(const QStringList& titel, const QString& key);

// The column map from the captions (real order). Columns above 255 are never part-grade
// columns of the map: the sets hold 0..255.
tSpalten SetLDSpalten(const QStringList& titel);

// What a column is, by the column map.
enum class LDSpaltenArt {
    Sonstige, Note, Punkte, FS, uFS, M, Zuw, FB, Komp, Fix, TLNote, TLBem,
};
LDSpaltenArt GetLDSpaltenArt(const tSpalten& sp, int col);

// The kind id of a part-grade column from its caption; -1 for other columns; 0 when the text
// after the marker is no number.
int GetTLArtID(const QString& titel);
// The visible part of a caption (text before a part-grade marker).
QString LDTitelAnzeige(const QString& titel);

// Whether a fixed column (creation index) is shown by the settings.
bool LDSpalteSichtbar(int spalte, const TWLQDat& dat);

// Text a data cell shows (the stored text is unchanged). `punkteAnzeige` is set for a row
// in the qualification phase with the points mode for part grades on; `punkteZuNote` gives
// the points of a grade code.
QString LDAnzeigeText(const tSpalten& sp, int col, const QString& text, bool punkteAnzeige,
                      const std::function<QString(const QString&)>& punkteZuNote);

// Looks of a data cell; unset colours keep the row's alternating colour / default font.
struct LDZellAussehen {
    std::optional<TColor> hintergrund;
    std::optional<TColor> schrift;
    bool fett = false;
    bool operator==(const LDZellAussehen&) const = default;
};
// `noteZuPunkte` gives the grade code of points (used for the points column).
LDZellAussehen GetLDZellAussehen(const tSpalten& sp, int col, const QString& text, TColor notenHGFarbe,
                                 TColor tlSperrFarbe,
                                 const std::function<QString(const QString&)>& noteZuPunkte);

// Hint of a data cell. `fachName` is the subject's name, `titel` the column's stored caption.
QString LDHinweis(const tSpalten& sp, int col, const QString& titel, const QString& text,
                  const QString& fachName);

} // namespace wlq
