// The grade tab's entry: which cells may be edited, the checks of an entered value, and
// what follows a change.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "ui/gradetab/ldschreiben.h"
#include "ui/gradetab/ldspalten.h"

#include <QTableView>
#include <QTimer>

namespace wlq {

// ---- Editing ---------------------------------------------------------------------------

bool LeistungsdatenWidget::CanEditCell(int zeile, int spalte) const
{
    const tSpalten& sp = WLQDat.Spalten;
    LDEditFakten f;
    f.ldGelesen = gelesen_;
    f.noEdit = WLQDat.LAPara.NoEdit;
    f.wlqModus = WLQDat.WLQModus;
    f.zelle = zelle(zeile, spalte);
    f.fixZelle = zelle(zeile, sp.Fix);
    const QString jg = zelle(zeile, sp.JG);
    f.fehlstundenFachbezogen = env_.fehlstundenFachbezogen && env_.fehlstundenFachbezogen(jg);
    const LDSpaltenArt art = GetLDSpaltenArt(sp, spalte);
    f.qPhase = art == LDSpaltenArt::Punkte && isQPhaseZeile(zeile);
    return wlq::CanEditCell(sp, spalte, f);
}

bool LeistungsdatenWidget::validator(int zeile, int spalte, QString& value)
{
    letztePruefung_ = {};
    if (!gelesen_)
        return true;
    const bool warAktiv = pruefungAktiv_;
    pruefungAktiv_ = true;
    const bool ok = pruefe(zeile, spalte, value);
    pruefungAktiv_ = warAktiv;
    return ok;
}

bool LeistungsdatenWidget::pruefe(int zeile, int spalte, QString& value)
{
    const tSpalten& sp = WLQDat.Spalten;
    LDValidierung v;
    v.col = spalte;
    v.alt = zelle(zeile, spalte);
    v.wert = value;
    if (nse_.aktiv && nse_.zeile == zeile)
        v.schnellV1 = nse_.v1;
    v.noten = notenKontext(zeile);
    v.punkteModus = tlPunkteEingabe(zeile);
    v.fsZelle = zelle(zeile, sp.FS);
    v.ufsZelle = zelle(zeile, sp.uFS);
    v.punkteZuNote = env_.punkteZuNote;
    v.noteZuPunkte = env_.noteZuPunkte;
    v.auswahl = env_.auswahl;
    v.beep = env_.beep;
    QString gegenwert;
    bool gegen = false;
    v.speichereLD = [&](const QString& feld, const QString& wert) {
        gegen = env_.speichereLD && env_.speichereLD(feld, wert, zeile, gegenwert);
        return gegen;
    };
    v.speichereTL = [&](const QString& feld, const QString& wert) {
        return env_.speichereTL && env_.speichereTL(feld, wert, zeile, spalte);
    };
    auswahlZelle_ = {zeile, spalte};
    const LDValidierungsErgebnis e = ValidiereLDZelle(sp, v);
    letzteGueltig_ = e.valid;
    letztePruefung_ = {!e.valid, e.ballon ? e.ballonTitel : QString(), e.ballon ? e.ballonText : QString()};
    letzteVerteilung_ = e.verteilungNeu;
    if (e.schnellVerbraucht)
        nse_.clear();
    if (!e.geprueft) {
        value = e.wert;
        return true;
    }
    if (e.ballonEntfernen)
        asgLeistungsdaten->hideBalloon();
    if (e.ballon)
        asgLeistungsdaten->showBalloon(zeile, spalte, Grid::BalloonIcon::Error, e.ballonTitel, e.ballonText);
    // A write the file refused keeps what was typed in the open editor (the cell keeps the
    // stored value): the teacher may shorten it, try again or leave with Esc.
    if (e.schreibenAbgelehnt)
        return false;
    if (gegen) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, spalte);
        if (art == LDSpaltenArt::Note)
            zeigeGegenwert(zeile, QStringLiteral("NotenKrz"), gegenwert);
        else if (art == LDSpaltenArt::Punkte)
            zeigeGegenwert(zeile, QStringLiteral("Punkte"), gegenwert);
    }
    value = e.wert;
    // The cell takes the value after this returns: refresh looks and counts afterwards.
    const bool verteilung = e.verteilungNeu;
    QTimer::singleShot(0, this, [this, zeile, spalte, verteilung] { nachAenderung(zeile, spalte, verteilung); });
    return true;
}

bool LeistungsdatenWidget::ValidateCell(int zeile, int spalte, QString& value)
{
    letzteGueltig_ = true;
    letzteVerteilung_ = false;
    if (validator(zeile, spalte, value))
        asgLeistungsdaten->setCell(zeile, spalte, value);
    nachAenderung(zeile, spalte, letzteVerteilung_);
    return letzteGueltig_;
}

void LeistungsdatenWidget::EditChange(int zeile, int spalte, const QString& text)
{
    if (!gelesen_ || !WLQDat.NotenSchnellEingeben)
        return;
    nse_.clear();
    const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, spalte);
    const bool punkteEingabe = tlPunkteEingabe(zeile);
    if (!(art == LDSpaltenArt::Note || (art == LDSpaltenArt::TLNote && !punkteEingabe)))
        return;
    const auto p = ParseSchnellEingabe(text);
    if (!p)
        return;
    nse_.aktiv = true;
    nse_.v1 = p->v1;
    nse_.v2 = p->v2;
    nse_.zeile = zeile;
    // Move after the editor's signal has returned: the move closes (and deletes) the editor.
    QTimer::singleShot(0, this, [this, zeile, spalte] { moveQuickEntry(zeile, spalte); });
}

void LeistungsdatenWidget::nachAenderung(int zeile, int spalte, bool verteilung)
{
    if (zeile >= asgLeistungsdaten->rowCount())
        return;
    applyLooks(zeile);
    // Widen the edited column (and the counterpart) when the new text needs more room.
    const QFontMetrics fm(asgLeistungsdaten->view()->font());
    for (int c : {spalte, WLQDat.Spalten.Noten, WLQDat.Spalten.Punkte}) {
        if (c < 0)
            continue;
        // What the cell shows: a remark's first line, a part grade as points.
        const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, c);
        const QString text = LDAnzeigeText(WLQDat.Spalten, c, asgLeistungsdaten->cell(zeile, c),
                                           art == LDSpaltenArt::TLNote && tlPunkteEingabe(zeile), env_.punkteZuNote);
        const int need = fm.horizontalAdvance(text) + 12;
        if (need > asgLeistungsdaten->columnWidth(c))
            asgLeistungsdaten->setColumnWidth(c, need);
    }
    if (verteilung)
        NoteGeaendert(zeile, false);
}

} // namespace wlq
