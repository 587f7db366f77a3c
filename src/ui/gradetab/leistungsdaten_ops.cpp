// The grade tab's column operations: remarks and competences with their editors, the
// competence grid of the current row, the grade palette's row and the double click.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datensatzzugriff.h"
#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/ldspalten.h"
#include "widgets/kompetenzgrid.h"

#include <QHeaderView>
#include <QTableView>

namespace wlq {

namespace {
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

// ---- Subject remark and competences (both in the field Lernentw) -------------------------

void LeistungsdatenWidget::zeigeLernentw(int zeile, const QString& text)
{
    // "Fachbezogene Bemerkung" and "Komp." show the same field.
    for (int c : {WLQDat.Spalten.FB, WLQDat.Spalten.Komp})
        if (c >= 0)
            zeigeWert(zeile, c, text);
}

// Writes the remark through schreibeLD into the field Lernentw, which also holds the competences.
// Only after the cell lock check and the write both pass does the grid show the new text, in both
// columns via zeigeLernentw. On failure it returns false and the grid keeps its old text.
bool LeistungsdatenWidget::SaveFachBemerkung(int zeile, const QString& text)
{
    if (!CanEditCell(zeile, WLQDat.Spalten.FB) || !schreibeLD(zeile, QStringLiteral("Lernentw"), text))
        return false;
    zeigeLernentw(zeile, text);
    return true;
}

void LeistungsdatenWidget::DeleteFachBemerkung(int zeile)
{
    // An empty remark has nothing to delete: no question, no write.
    if (TrimText(zelle(zeile, WLQDat.Spalten.FB)).isEmpty()
        || !ConfirmLoeschen(QStringLiteral("Fachbemerkung löschen?")))
        return;
    // The save result is dropped. A failed write leaves the shown remark as it was.
    SaveFachBemerkung(zeile, QString());
}

// Fills a KaltorMemoAufruf from the row and hands it to env_.editKaltorMemo. The editor can save
// on its own through a.speichern. If it did, that success is the result; otherwise the text it
// hands back is saved once on acceptance. Without an editor, or when the editor returns false,
// nothing is saved and the result is false.
bool LeistungsdatenWidget::bemerkungBearbeiten(int zeile, int spalte, const QString& gruppe, const QString& tabelle,
                                               const QString& feld, const std::function<bool(const QString&)>& speichern)
{
    const tSpalten& sp = WLQDat.Spalten;
    if (!env_.editKaltorMemo)
        return false;
    KaltorMemoAufruf a;
    a.caption = GetZeilenText(zeile, true, true);
    a.text = zelle(zeile, spalte);
    a.extraGruppe = gruppe;
    a.kontext = tLGInfo{zelle(zeile, sp.Fach), zelle(zeile, sp.JG)};
    // The user row's maximum is only shown, but a text column cannot take more than its size.
    a.maxZeichen = EditorMaximumFuer(WLQDat.RZTUserDat.MaxZB, zugriff_ ? zugriff_->textLaenge(tabelle, feld) : 0);
    a.fontSize = WLQDat.FontSize;
    bool gespeichert = false;
    // Captures gespeichert by reference, so the callback is only valid during this call. Any
    // successful save made from inside the editor sets the flag.
    a.speichern = [&](const QString& t) { return gespeichert = speichern(t); };
    GetLeistungSchueler(GetLeistungIndex(zeile), AktuellerSchueler); // the placeholders' pupil
    QString text = a.text;
    if (!env_.editKaltorMemo(a, text))
        return false;
    // The flag prevents a second write after the editor has already saved. When it has not saved,
    // the returned text is written here once.
    return gespeichert || speichern(text);
}

bool LeistungsdatenWidget::EditFachBemerkung(int zeile)
{
    return bemerkungBearbeiten(zeile, WLQDat.Spalten.FB, QStringLiteral("FACH"), QStringLiteral("SchuelerLeistungsDaten"),
                               QStringLiteral("Lernentw"),
                               [this, zeile](const QString& text) { return SaveFachBemerkung(zeile, text); });
}

QStringList LeistungsdatenWidget::GetFachKompetenzen(int zeile) const
{
    const tSpalten& sp = WLQDat.Spalten;
    // A negative row gives an empty list. For example, ShowFachKompetenzen passes
    // currentRealRow(), which can be -1 when no row is current.
    if (zeile < 0)
        return {};
    return wlq::GetFachKompetenzen(zelle(zeile, sp.Komp), zelle(zeile, sp.Fach), zelle(zeile, sp.JG),
                                   WLQDat.slKompetenzen, WLQDat.KDel);
}

bool LeistungsdatenWidget::SaveFachKompetenzen(int zeile, const QStringList& liste)
{
    // The section's competence lock (and every other lock of the cell) holds for every write.
    const QString text = JoinStringList(kCRLF, liste);
    if (!CanEditCell(zeile, WLQDat.Spalten.Komp) || !schreibeLD(zeile, QStringLiteral("Lernentw"), text))
        return false;
    zeigeLernentw(zeile, text);
    return true;
}

// Returns true when the cell is already blank or the user declines. Only a failed write gives
// false. After a write attempt the competence grid is refreshed whether or not it succeeded.
bool LeistungsdatenWidget::DeleteFachKompetenzen(int zeile)
{
    if (TrimText(zelle(zeile, WLQDat.Spalten.Komp)).isEmpty()
        || !ConfirmLoeschen(QStringLiteral("Fachkompetenz löschen?")))
        return true;
    const bool ok = SaveFachKompetenzen(zeile, {});
    ShowFachKompetenzen();
    return ok;
}

bool LeistungsdatenWidget::EditFachKompetenzen(int zeile)
{
    // Without the competence window there is nothing to show, and false is returned.
    if (!env_.showKompetenzen)
        return false;
    QStringList liste = GetFachKompetenzen(zeile);
    bool ergebnis = true;
    // An empty list shows an error message but keeps the result true. The competence grid is still
    // refreshed below.
    if (liste.isEmpty()) {
        ShowMessageDlg(QStringLiteral("Keine Kompetenzen gefunden!"), mtError, mbOK);
    } else {
        // Read only where the cell may not be written (read-only or competence lock, fixed
        // row): the lines are shown, and nothing comes back from the editor.
        const bool nurLesen = !CanEditCell(zeile, WLQDat.Spalten.Komp);
        ergebnis = env_.showKompetenzen(GetZeilenText(zeile, true, true), liste, nurLesen,
                                        [this, zeile](const QStringList& l) { return SaveFachKompetenzen(zeile, l); });
        // After the window returns true on an editable cell, liste as it stands then is saved once
        // more. The callback also lets the window save while it is open.
        if (ergebnis && !nurLesen)
            ergebnis = SaveFachKompetenzen(zeile, liste);
    }
    ShowFachKompetenzen();
    return ergebnis;
}

void LeistungsdatenWidget::ShowFachKompetenzen()
{
    // The competence grid is only filled when it exists and the competence column is set to be
    // shown.
    if (!asgFachKompetenzen || !WLQDat.KompSpalteAnzeigen)
        return;
    QStringList liste = GetFachKompetenzen(asgLeistungsdaten->currentRealRow());
    FillKompetenzGrid(*asgFachKompetenzen, liste, QLatin1Char('|'), KompSpaltenBreite);
    richteKompetenzSpaltenEin();
}

// ---- Part-grade remarks --------------------------------------------------------------------

bool LeistungsdatenWidget::SaveTLBemerkung(int spalte, int zeile, const QString& text)
{
    // A part-grade write needs all of these: an editable cell, data already read (gelesen_), and a
    // speichereTL callback. The cell changes only after speichereTL succeeds.
    if (!CanEditCell(zeile, spalte) || !gelesen_ || !env_.speichereTL
        || !env_.speichereTL(QStringLiteral("Bemerkung"), text, zeile, spalte))
        return false;
    zeigeWert(zeile, spalte, text);
    return true;
}

void LeistungsdatenWidget::DeleteTLBemerkung(int spalte, int zeile)
{
    if (TrimText(zelle(zeile, spalte)).isEmpty() || !ConfirmLoeschen(QStringLiteral("Teilleistung: Bemerkung löschen?")))
        return;
    SaveTLBemerkung(spalte, zeile, QString());
}

// The argument order is spalte then zeile, the reverse of bemerkungBearbeiten, which takes zeile
// then spalte.
bool LeistungsdatenWidget::EditTLBemerkung(int spalte, int zeile)
{
    // A part-grade remark: no phrase area ("kF").
    return bemerkungBearbeiten(zeile, spalte, QStringLiteral("kF"), QStringLiteral("Teilleistungen"),
                               QStringLiteral("Bemerkung"),
                               [this, spalte, zeile](const QString& text) { return SaveTLBemerkung(spalte, zeile, text); });
}

// ---- Grade palette and double click --------------------------------------------------------

void LeistungsdatenWidget::UpdateNotenEingabeHilfe(int zeile)
{
    // With the palette switched off, any open palette is closed and nothing is shown.
    if (!WLQDat.NotenEingabeHilfe) {
        if (env_.closeNotenEingabeHilfe)
            env_.closeNotenEingabeHilfe();
        return;
    }
    // -1 stands for the current row. Any other negative row, or a row without a data index, shows
    // no palette.
    if (zeile == -1)
        zeile = asgLeistungsdaten->currentRealRow();
    if (zeile < 0 || GetLeistungIndex(zeile) < 0 || !env_.showNotenEingabeHilfe)
        return;
    env_.showNotenEingabeHilfe(zelle(zeile, WLQDat.Spalten.VNName), zelle(zeile, WLQDat.Spalten.Noten),
                               WLQDat.NotenEingabeHilfePkte);
}

GridKeyZelle LeistungsdatenWidget::keyZelle(int zeile, int spalte) const
{
    // A snapshot of the cell for the key handlers. kfJ is true only when the KF column reads
    // exactly "J". Negative coordinates give editierbar false without calling CanEditCell.
    GridKeyZelle z;
    z.zeile = zeile;
    z.spalte = spalte;
    z.text = zelle(zeile, spalte);
    z.kfJ = zelle(zeile, WLQDat.Spalten.KF) == QLatin1String("J");
    z.editierbar = zeile >= 0 && spalte >= 0 && CanEditCell(zeile, spalte);
    return z;
}

bool LeistungsdatenWidget::LDDoppelklick(int zeile, int spalte)
{
    // Returns false when no key table is installed or for negative coordinates; otherwise
    // GridDoppelklick decides.
    return keyOps_ && zeile >= 0 && spalte >= 0 && GridDoppelklick(keyZelle(zeile, spalte), *keyOps_);
}

} // namespace wlq
