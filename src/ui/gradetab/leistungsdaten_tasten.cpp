// The grade tab's operations in the key table of the grids (grid keys): selecting, writing
// and deleting values, remarks and competences from the keyboard.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/ldschreiben.h"
#include "ui/gradetab/ldspalten.h"

namespace wlq {

namespace {

// The widget whose operations the key table holds (one grade tab per program).
LeistungsdatenWidget* keyOpsEigner = nullptr;

} // namespace

// ---- Key operations --------------------------------------------------------------------

bool LeistungsdatenWidget::schreibeLD(int zeile, const QString& feld, const QString& wert)
{
    QString gegen;
    if (!gelesen_ || !env_.speichereLD || !env_.speichereLD(feld, wert, zeile, gegen))
        return false;
    zeigeGegenwert(zeile, feld, gegen);
    return true;
}

void LeistungsdatenWidget::zeigeGegenwert(int zeile, const QString& feld, const QString& gegen)
{
    // Grade and points are kept consistent: a written grade shows its points and vice versa.
    const tSpalten& sp = WLQDat.Spalten;
    if (feld.compare(QLatin1String("NotenKrz"), Qt::CaseInsensitive) == 0 && sp.Punkte >= 0)
        asgLeistungsdaten->setCell(zeile, sp.Punkte, gegen);
    else if (feld.compare(QLatin1String("Punkte"), Qt::CaseInsensitive) == 0 && sp.Noten >= 0)
        asgLeistungsdaten->setCell(zeile, sp.Noten, gegen);
}

void LeistungsdatenWidget::zeigeWert(int zeile, int spalte, const QString& text)
{
    if (zeile < 0 || zeile >= asgLeistungsdaten->rowCount() || spalte < 0)
        return;
    asgLeistungsdaten->setCell(zeile, spalte, text);
    const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, spalte);
    nachAenderung(zeile, spalte, art == LDSpaltenArt::Note || art == LDSpaltenArt::Punkte);
}

bool LeistungsdatenWidget::loescheLDWert(int zeile, int spalte, const QString& bleibt, const QString& frage,
                                         const QString& feld, const QString& wert)
{
    if (spalte < 0 || TrimText(zelle(zeile, spalte)) == bleibt)
        return false;
    if (!frage.isEmpty() && !ConfirmLoeschen(frage))
        return false;
    if (!schreibeLD(zeile, feld, wert))
        return false;
    zeigeWert(zeile, spalte, wert);
    return true;
}

void LeistungsdatenWidget::InstallGridKeyOps(GridKeyOps& o)
{
    keyOps_ = &o;
    keyOpsEigner = this;
    o.selectNote = [this](int zeile, const QString& text) {
        auswahlZelle_ = {zeile, asgLeistungsdaten->currentRealColumn()};
        const auto liste = NotenAuswahl(notenKontext(zeile));
        return liste && env_.auswahl ? env_.auswahl(*liste, text) : QString();
    };
    o.selectPunkte = [this](int zeile, const QString& text) {
        auswahlZelle_ = {zeile, asgLeistungsdaten->currentRealColumn()};
        const auto liste = PunkteAuswahl(notenKontext(zeile));
        return liste && env_.auswahl ? env_.auswahl(*liste, text) : QString();
    };
    o.saveLeistungsdatenFeld = [this](const QString& feld, const QString& wert, int zeile) {
        return schreibeLD(zeile, feld, wert);
    };
    o.saveTeilLeistungFeld = [this](const QString& feld, const QString& wert, int zeile, int spalte) {
        return gelesen_ && env_.speichereTL && env_.speichereTL(feld, wert, zeile, spalte);
    };
    o.isQPhaseZeile = [this](int zeile) { return isQPhaseZeile(zeile); };
    o.setCell = [this](int zeile, int spalte, const QString& text) { zeigeWert(zeile, spalte, text); };
    o.removeBalloon = [this](int, int) { asgLeistungsdaten->hideBalloon(); };

    const auto q = [](const char* s) { return QString::fromUtf8(s); };
    // Del in "Pkte." deletes the grade as well: the points follow it as its counterpart.
    o.deleteNote = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.Noten, QString(), q("Eingabe löschen?"), q("NotenKrz"), QString());
    };
    // A deleted assignment is stored as "-", not empty, like a deleted warning (typing never
    // produces it); a cell showing "-" has nothing left to delete.
    o.deleteZuweisung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.Zuw, q("-"), q("Zuweisung löschen?"), q("Zuweisung"), q("-"));
    };
    // All absences go, and the unexcused ones with them. The unexcused hours go first: when
    // the second write fails, the file never holds more unexcused hours than hours.
    o.deleteFehlstunden = [this, q](int zeile) {
        const tSpalten& sp = WLQDat.Spalten;
        if (sp.FS < 0 || TrimText(zelle(zeile, sp.FS)) == q("0") || !ConfirmLoeschen(q("Fehlstunden löschen?")))
            return;
        if (!schreibeLD(zeile, q("uFehlstd"), q("0")))
            return;
        zeigeWert(zeile, sp.uFS, q("0"));
        if (schreibeLD(zeile, q("Fehlstd"), q("0")))
            zeigeWert(zeile, sp.FS, q("0"));
    };
    o.deleteuFehlstunden = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.uFS, q("0"), q("Fehlstunden (unentschuldigt) löschen?"), q("uFehlstd"),
                      q("0"));
    };
    o.setMahnung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.M, q("+"), QString(), q("Warnung"), q("+"));
    };
    o.deleteMahnung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.M, q("-"), q("Warnung löschen?"), q("Warnung"), q("-"));
    };
    // Remarks and competences: the editors only where their windows are there.
    o.editFachBemerkung = [this](int zeile) {
        if (!env_.editKaltorMemo)
            return false;
        EditFachBemerkung(zeile);
        return true;
    };
    o.editTLBemerkung = [this](int zeile, int spalte) {
        if (!env_.editKaltorMemo)
            return false;
        EditTLBemerkung(spalte, zeile);
        return true;
    };
    o.editFachKompetenzen = [this](int zeile) {
        if (!env_.showKompetenzen)
            return false;
        EditFachKompetenzen(zeile);
        return true;
    };
    o.deleteFachBemerkung = [this](int zeile) { DeleteFachBemerkung(zeile); };
    o.deleteFachKompetenzen = [this](int zeile) { DeleteFachKompetenzen(zeile); };
    o.deleteTLBemerkung = [this](int zeile, int spalte) { DeleteTLBemerkung(spalte, zeile); };
    // An empty part grade has nothing to delete: no question, no write.
    o.deleteTLNote = [this, q](int zeile, int spalte) {
        if (TrimText(zelle(zeile, spalte)).isEmpty() || !ConfirmLoeschen(q("Teilleistung: Note löschen?")))
            return;
        if (gelesen_ && env_.speichereTL && env_.speichereTL(q("NotenKrz"), QString(), zeile, spalte))
            zeigeWert(zeile, spalte, QString());
    };
}

void LeistungsdatenWidget::GibGridKeyOpsFrei()
{
    if (keyOps_ && keyOpsEigner == this) {
        GridKeyOps& o = *keyOps_;
        o.selectNote = o.selectPunkte = nullptr;
        o.saveLeistungsdatenFeld = nullptr;
        o.saveTeilLeistungFeld = nullptr;
        o.isQPhaseZeile = nullptr;
        o.setCell = nullptr;
        o.removeBalloon = nullptr;
        o.deleteNote = o.deleteZuweisung = o.deleteFehlstunden = o.deleteuFehlstunden = nullptr;
        o.setMahnung = o.deleteMahnung = nullptr;
        o.deleteTLNote = nullptr;
        o.editFachBemerkung = o.editFachKompetenzen = nullptr;
        o.editTLBemerkung = nullptr;
        o.deleteFachBemerkung = o.deleteFachKompetenzen = nullptr;
        o.deleteTLBemerkung = nullptr;
        keyOpsEigner = nullptr;
    }
}

} // namespace wlq
