// The grade tab's filter, sort orders, column choice, copy of one grade, print and export.
#include "ui/gradetab/leistungsdaten.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/gradetab/ldfilterdialog.h"
#include "ui/gradetab/ldspalten.h"
#include "widgets/grid/gridexport.h"

#include <QPushButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>

namespace wlq {

// ---- Filter ------------------------------------------------------------------------------

void LeistungsdatenWidget::zeigeFilterAnzeige(const QStringList& zeilen, bool gesetzt)
{
    // The lines are stored before the memo check, so they are kept even when there is no memo to
    // show them in.
    filterAnzeige_ = zeilen;
    if (!mLDFilter)
        return;
    mLDFilter->setPlainText(zeilen.join(QLatin1Char('\n')));
    QFont f = mLDFilter->font();
    // Bold type marks a set filter, and a cleared filter goes back to normal weight.
    f.setBold(gesetzt);
    mLDFilter->setFont(f);
    // A set filter stands out in the colour of the selection bar, its text in the colour that
    // reads on it. Colour 0 (black) is the value of a settings file that was never read: the
    // grids keep their palette's selection colour then, and so does the memo.
    const QPalette standard = mLDFilter->style()->standardPalette();
    QPalette pal = mLDFilter->palette();
    if (gesetzt) {
        const QColor mark = WLQDat.MarkierungsbalkenFarbe != 0 ? colorFromWin(WLQDat.MarkierungsbalkenFarbe)
                                                               : standard.color(QPalette::Highlight);
        pal.setColor(QPalette::Base, mark);
        // A lightness below 128 counts as dark. A dark bar gets white text and a light bar gets
        // black text.
        pal.setColor(QPalette::Text, mark.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    } else {
        // A cleared filter takes the style's standard base and text colours, not whatever palette
        // the memo had before.
        pal.setColor(QPalette::Base, standard.color(QPalette::Base));
        pal.setColor(QPalette::Text, standard.color(QPalette::Text));
    }
    mLDFilter->setPalette(pal);
    // The viewport paints the ground and does not take the memo's palette under a style sheet.
    mLDFilter->viewport()->setPalette(pal);
}

void LeistungsdatenWidget::filterZuruecksetzen()
{
    // The filter is forgotten, so merkeAnsicht stores none for the next read.
    gesetzterFilter_.reset();
    // filterWechsel_ is true only while the grid's filters are being replaced.
    filterWechsel_ = true;
    asgLeistungsdaten->clearFilters();
    // A null predicate removes the row filter, so every row shows again.
    asgLeistungsdaten->setRowFilter(nullptr);
    filterWechsel_ = false;
    zeigeFilterAnzeige(LDFilterAnzeigeLeer(), false);
    zeigeFilterKnoepfe(false);
}

void LeistungsdatenWidget::zeigeFilterKnoepfe(bool gesetzt)
{
    // The second delete button shows only while a filter is set, and the callback, when given, is
    // told the same state.
    if (agb_LDFilterDel2)
        agb_LDFilterDel2->setVisible(gesetzt);
    if (env_.filterGesetzt)
        env_.filterGesetzt(gesetzt);
}

void LeistungsdatenWidget::nummeriereZeilen()
{
    // The rows are renumbered into column ldNr after every change of the shown rows.
    NumberGridRows(*asgLeistungsdaten, ldNr);
}

void LeistungsdatenWidget::klickBehandlung()
{
    // The competences and the entry help are refreshed as if the current cell had just been
    // clicked.
    ShowFachKompetenzen();
    UpdateNotenEingabeHilfe(-1);
}

void LeistungsdatenWidget::verbindeBereiche()
{
    if (mLDFilter) {
        // The memo is display only. Its viewport gets the event filter because the viewport, not
        // the memo, receives the mouse events.
        mLDFilter->setReadOnly(true);
        mLDFilter->viewport()->installEventFilter(this);
    }
    if (gbLerngruppenFilter)
        gbLerngruppenFilter->installEventFilter(this);
    if (agb_LDFilterDel2) {
        connect(agb_LDFilterDel2, &QAbstractButton::clicked, this, [this] { Action_LDFilterDeleteExecute(); });
        // The button starts hidden, and zeigeFilterKnoepfe shows it once a filter with conditions
        // is set.
        agb_LDFilterDel2->setVisible(false);
    }
    if (agb_LDFilterDo) {
        connect(agb_LDFilterDo, &QAbstractButton::clicked, this, [this] { Action_LDFilterLerngruppeExecute(); });
        agb_LDFilterDo->setEnabled(false);
    }
    if (asgFachKompetenzen)
        connect(asgFachKompetenzen, &Grid::cellDoubleClicked, this, [this](int, int) {
            // A double click anywhere in the competences grid edits the competences of the current
            // grade row. Nothing happens when there is no current grade row.
            const int zeile = asgLeistungsdaten->currentRealRow();
            if (zeile >= 0)
                EditFachKompetenzen(zeile);
        });
    // The memo starts with the empty-filter text, so it is never blank before the first filter.
    zeigeFilterAnzeige(LDFilterAnzeigeLeer(), false);
}

// This returns true only for the clicks it handles. Non-mouse events, releases and any other
// clicks return false and go on as usual.
bool LeistungsdatenWidget::filterEreignis(QObject* obj, QEvent* ev)
{
    const QEvent::Type typ = ev->type();
    const bool maus = typ == QEvent::MouseButtonPress || typ == QEvent::MouseButtonDblClick
        || typ == QEvent::MouseButtonRelease;
    if (!maus)
        return false;
    const auto* me = static_cast<QMouseEvent*>(ev);
    const QPoint pos = me->position().toPoint();
    // A right click on the top-left cell of the grade grid or the learning-group grid.
    if (typ == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
        for (Grid* g : {asgLeistungsdaten, asgLerngruppen}) {
            QHeaderView* h = g->view()->horizontalHeader();
            // realColumn(0) gives the logical index of the leftmost shown section, so the click
            // still hits the top-left cell after columns are moved. pos is in the header
            // viewport's coordinates.
            if (obj == h->viewport() && h->logicalIndexAt(pos) == g->realColumn(0)) {
                Action_LDFilterDeleteExecute();
                return true;
            }
        }
    }
    if (typ == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
        // A double click on the filter memo or on the learning-group filter box also clears the
        // filter.
        if ((mLDFilter && obj == mLDFilter->viewport()) || (gbLerngruppenFilter && obj == gbLerngruppenFilter)) {
            Action_LDFilterDeleteExecute();
            return true;
        }
        QTableView* v = asgLeistungsdaten->view();
        if (obj == v->viewport()) {
            const QModelIndex i = v->indexAt(pos);
            // The view shows proxy rows. Mapping back gives the model row and column that
            // LDDoppelklick works on, and a click below the last row gives an invalid index and is
            // skipped.
            const QModelIndex src = i.isValid() ? asgLeistungsdaten->proxy()->mapToSource(i) : QModelIndex();
            if (src.isValid() && LDDoppelklick(src.row(), src.column()))
                return true;
        }
    }
    return false;
}

void LeistungsdatenWidget::LDFiltern(const tLDFilter& f)
{
    // A filter without conditions is treated as a delete, so the memo and buttons show the cleared
    // state.
    if (LDFilterLeer(f)) {
        Action_LDFilterDeleteExecute();
        return;
    }
    // With true, a filter that matches no rows stays set and a message says so.
    filterSetzen(f, true);
}

bool LeistungsdatenWidget::filterSetzen(const tLDFilter& f, bool meldenWennLeer)
{
    Grid* g = asgLeistungsdaten;
    // The conditions are worked out once and copied into the predicate, so later edits of
    // WLQDat.LDFilter do not change the running filter.
    const QList<LDFilterBedingung> bedingungen = LDFilterBedingungen(f, WLQDat.Spalten);
    filterWechsel_ = true;
    g->clearFilters();
    g->setRowFilter([this, bedingungen](int r) {
        // The predicate reads the cell text of real row r through zelle each time the grid
        // filters.
        return LDFilterPasst(bedingungen, [this, r](int c) { return zelle(r, c); });
    });
    filterWechsel_ = false;
    const bool zeilen = g->shownRowCount() > 0;
    // The filter is kept when rows remain or the caller wants the message. Otherwise, as when a
    // restored view matches nothing, it is dropped without a word.
    if (zeilen || meldenWennLeer) {
        gesetzterFilter_ = f;
        zeigeFilterAnzeige(LDFilterAnzeige(f), true);
        if (!zeilen)
            ShowMessageDlg(QStringLiteral("Kein Datensatz entspricht Filterbedingung!"), mtInformation, mbOK);
        // The delete button shows only when there is at least one condition.
        zeigeFilterKnoepfe(!bedingungen.isEmpty());
    } else {
        filterZuruecksetzen();
    }
    // On every outcome, part-grade columns that are empty in the shown rows are hidden, the rows
    // are renumbered and the dependent views are refreshed.
    HideLeereTLSpalten();
    nummeriereZeilen();
    klickBehandlung();
    UpdateNotenverteilung();
    // This reports whether any row is shown, even after the filter was reset.
    return zeilen;
}

void LeistungsdatenWidget::merkeAnsicht()
{
    if (!gelesen_)
        return;
    const Grid* g = asgLeistungsdaten;
    // The sort keys and the current column are stored by title, not index, so they still match
    // when a re-read file has its columns at other positions.
    const QStringList titel = gridTitel();
    LDAnsicht a;
    a.datei = datei_;
    a.filter = gesetzterFilter_;
    for (const SortKey& k : g->sortKeys())
        if (k.column >= 0 && k.column < titel.size())
            a.sortierung.append({titel[k.column], k.order});
    tLeistung l;
    // The current row is kept by its Leistung_ID, which survives re-sorting and re-reading.
    // Without a current row or record, leistungId keeps its default.
    if (const int zeile = g->currentRealRow(); zeile >= 0 && GetLeistung(zeile, l))
        a.leistungId = l.Leistung_ID;
    a.spalte = titel.value(g->currentRealColumn());
    ansicht_ = a;
}

QList<SortKey> LeistungsdatenWidget::ansichtSortierung() const
{
    QList<SortKey> keys;
    // The stored sort is used only for the same, named file, and any other file starts with the
    // default sort.
    if (!ansicht_ || ansicht_->datei.isEmpty() || ansicht_->datei != datei_)
        return keys;
    const QStringList titel = gridTitel();
    for (const auto& [t, order] : ansicht_->sortierung) {
        const int c = int(titel.indexOf(t));
        if (c < 0)
            return {}; // a column the file no longer has: the stored order
        // For example, stored keys for the titles A ascending and B descending, with B now at
        // index 7, give {index of A, ascending}, {7, descending}.
        keys << SortKey{c, order};
    }
    return keys;
}

void LeistungsdatenWidget::stelleAnsichtWiederHer()
{
    // std::exchange clears ansicht_ as it takes it, so a view is restored at most once.
    const std::optional<LDAnsicht> a = std::exchange(ansicht_, std::nullopt);
    if (!a || a->datei.isEmpty() || a->datei != datei_)
        return;
    // With false, a stored filter that matches no rows of the re-read file is dropped without a
    // message.
    if (a->filter)
        filterSetzen(*a->filter, false);
    if (a->leistungId < 0)
        return;
    Grid* g = asgLeistungsdaten;
    // A column title the file no longer has leaves the current column as it is.
    const int spalte = int(gridTitel().indexOf(a->spalte));
    // Only shown rows are searched, so a row hidden by the restored filter never becomes current.
    // Each row costs one GetLeistung.
    for (int i = 0; i < g->shownRowCount(); ++i) {
        const int r = g->realRow(i);
        tLeistung l;
        if (GetLeistung(r, l) && l.Leistung_ID == a->leistungId) {
            g->setCurrent(r, spalte >= 0 ? spalte : g->currentRealColumn());
            break;
        }
    }
}

void LeistungsdatenWidget::LDFilterLoeschen()
{
    // The filter is reset first, so the column hiding and the numbering see all rows.
    filterZuruecksetzen();
    HideLeereTLSpalten();
    nummeriereZeilen();
    Grid* g = asgLeistungsdaten;
    // The cursor goes to the first shown row and keeps its column.
    if (g->shownRowCount() > 0)
        g->setCurrent(g->realRow(0), g->currentRealColumn());
    klickBehandlung();
    UpdateNotenverteilung();
}

void LeistungsdatenWidget::Action_LDFilterCreateExecute()
{
    if (!gelesen_)
        return;
    // When env_.filterDialog is set it replaces the built-in dialog. Either one edits
    // WLQDat.LDFilter in place and returns whether it was accepted.
    const bool ok = env_.filterDialog ? env_.filterDialog(WLQDat.LDFilter) : ShowLDFilter(WLQDat.LDFilter, this);
    if (ok)
        LDFiltern(WLQDat.LDFilter);
}

void LeistungsdatenWidget::Action_LDFilterLerngruppeExecute(bool vonLerngruppenGrid)
{
    const tSpalten& sp = WLQDat.Spalten;
    // The class, subject, course and year columns must all exist, otherwise nothing happens.
    if (!gelesen_ || sp.Klasse < 0 || sp.Fach < 0 || sp.Kurs < 0 || sp.JG < 0)
        return;
    const QStringList& gruppen = WLQDat.slLerngruppen;
    int index = -1;
    Grid* lg = asgLerngruppen;
    if (vonLerngruppenGrid) {
        const int r = lg->currentRealRow();
        if (r < 0)
            return;
        // For example, "3" gives index 2. Text that is not a number gives 0 - 1 = -1, which is
        // rejected below.
        index = lg->cell(r, 0).toInt() - 1; // "#" holds the line's index + 1
    } else if (env_.lerngruppeWaehlen) {
        index = env_.lerngruppeWaehlen(gruppen);
    } else {
        QString wahl;
        ShowAuswahl(gruppen, QStringLiteral("Lerngruppe wählen"), QString(), QStringLiteral("Klasse(n);Fach;Art;Kurs"),
                    false, -2, {}, {}, {}, {}, 0, 1, false, wahl);
        bool ok = false;
        // The choice comes back as text, and anything that does not parse as a number gives -1.
        index = wahl.toInt(&ok);
        if (!ok)
            index = -1;
    }
    // This guard covers all three sources of the index.
    if (index < 0 || index >= gruppen.size())
        return;
    LetzteAuswahl = gruppen[index];
    // The group grid row is found by its "#" text, index + 1, so the group grid follows a choice
    // made in the dialog too.
    const int zeile = FindGridRow(*lg, QString::number(index + 1), 0);
    if (zeile >= 0)
        lg->setCurrent(zeile, lg->currentRealColumn());
    // The new filter is built from the group and the previous filter, then stored in the settings
    // before it is applied.
    WLQDat.LDFilter = LDFilterAusLerngruppe(gruppen[index], WLQDat.LDFilter);
    LDFiltern(WLQDat.LDFilter);
}

void LeistungsdatenWidget::Action_LDFilterDeleteExecute()
{
    // Before a file is read there is no filter to delete.
    if (gelesen_)
        LDFilterLoeschen();
}

// ---- Sort orders ---------------------------------------------------------------------------

void LeistungsdatenWidget::Action_LDSortExecute(LDSortierung s)
{
    const QList<SortKey> keys = LDSortSchluessel(s, WLQDat.Spalten);
    // An empty key list leaves the current sort unchanged.
    if (!keys.isEmpty())
        asgLeistungsdaten->sortBy(keys);
}

// ---- Column choice -------------------------------------------------------------------------

QList<int> LeistungsdatenWidget::spaltenReihenfolge() const
{
    const Grid* g = asgLeistungsdaten;
    QList<int> out;
    // v runs over shown positions, so out maps each position to its real column. If real column 5
    // is dragged to the front, out[0] is 5.
    for (int v = 0; v < g->columnCount(); ++v)
        out << g->realColumn(v);
    return out;
}

QList<LDSpaltenStand> LeistungsdatenWidget::spaltenStand() const
{
    const QStringList titel = gridTitel();
    const Grid* g = asgLeistungsdaten;
    QList<LDSpaltenStand> out;
    const QList<int> reihe = spaltenReihenfolge();
    for (int v = 0; v < reihe.size(); ++v)
        out << LDSpaltenStand{titel.value(reihe[v]), v < g->fixedColumns(), g->isColumnHidden(reihe[v])};
    return out;
}

void LeistungsdatenWidget::SetSichtbareLDSpalten()
{
    // The currently visible columns become the baseline that the column choice offers.
    sSichtbareLDSpalten_ = SichtbareLDSpalten(spaltenStand());
}

void LeistungsdatenWidget::ApplyBenSichtbareLDSpalten()
{
    // The current state, the baseline and the teacher's stored choice are combined, and an empty
    // result means nothing changes.
    const QList<LDSpaltenSichtbarkeit> wahl =
        LDSpaltenWahlAnwenden(spaltenStand(), sSichtbareLDSpalten_, WLQDat.sBenSichtbareLDSpalten);
    if (wahl.isEmpty())
        return;
    const QList<int> reihe = spaltenReihenfolge();
    // s.index is a shown position, and reihe turns it into the real column.
    for (const LDSpaltenSichtbarkeit& s : wahl)
        asgLeistungsdaten->setColumnHidden(reihe[s.index], !s.zeigen);
    // A refit is needed because columns that were hidden were skipped when measured.
    FitLDSpalten();
}

void LeistungsdatenWidget::HideLeereTLSpalten()
{
    if (!WLQDat.TLSpaltenAnzeigen || !WLQDat.TLSpaltenAusblenden)
        return;
    Grid* g = asgLeistungsdaten;
    const tSpalten& sp = WLQDat.Spalten;
    // The columns the choice offered stay on offer: the teacher's choice hides them again
    // below, and only what is shown now is offered next time.
    const QList<LDSpaltenStand> stand = spaltenStand();
    const QList<int> reihe = spaltenReihenfolge();
    for (int i : LDSpaltenAngebot(stand, sSichtbareLDSpalten_))
        g->setColumnHidden(reihe[i], false);
    // c is a real column index here, starting after the fixed columns.
    for (int c = kLDFixierteSpalten; c < g->columnCount(); ++c) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
        if (art != LDSpaltenArt::TLNote && art != LDSpaltenArt::TLBem)
            continue;
        if (art == LDSpaltenArt::TLBem && !WLQDat.TLBemSpaltenAnzeigen) {
            g->setColumnHidden(c, true);
            continue;
        }
        bool leer = true; // "x" in every shown row: no part grade of this kind to show
        // The loop stops at the first cell that is not "x". When no row is shown, leer stays true
        // and the column is hidden.
        for (int i = 0; i < g->shownRowCount() && leer; ++i)
            leer = zelle(g->realRow(i), c) == QLatin1String("x");
        g->setColumnHidden(c, leer);
    }
    FitLDSpalten();
    // The baseline is taken after the empty columns are hidden, and the teacher's choice is then
    // laid over it.
    SetSichtbareLDSpalten();
    ApplyBenSichtbareLDSpalten();
}

void LeistungsdatenWidget::Action_LDSpaltenWaehlenExecute()
{
    const QList<LDSpaltenStand> stand = spaltenStand();
    const QList<int> angebot = LDSpaltenAngebot(stand, sSichtbareLDSpalten_);
    if (angebot.isEmpty())
        return;
    QStringList namen;
    QList<int> vorgabe;
    for (int k = 0; k < angebot.size(); ++k) {
        const LDSpaltenStand& s = stand[angebot[k]];
        // vorgabe holds offer positions k, not real columns, of the columns shown now.
        namen << LDTitelAnzeige(s.header);
        if (!s.hidden)
            vorgabe << k;
    }
    QList<int> gewaehlt;
    bool ok = false;
    if (env_.spaltenWaehlen) {
        ok = env_.spaltenWaehlen(namen, vorgabe, gewaehlt);
    } else {
        QString wahl;
        // The built-in list takes the preselection as names, each followed by ';', and returns the
        // chosen positions as text.
        for (int k : vorgabe)
            wahl += namen[k] + QLatin1Char(';');
        QStringList indizes;
        ok = ShowAuswahlListe(namen, QStringLiteral("Spalte(n) wählen"), wahl, QStringLiteral("Spalte"), true, 0, {},
                              {}, {}, {}, 0, 0, false, 1, indizes, QStringLiteral(";"));
        for (const QString& i : indizes)
            gewaehlt << i.toInt();
    }
    // A cancelled choice keeps the stored one.
    if (!ok)
        return;
    QString ben;
    // Out-of-range positions are ignored. The choice is stored as titles, each followed by ';', so
    // titles A and B give "A;B;".
    for (int k : gewaehlt)
        if (k >= 0 && k < angebot.size())
            ben += stand[angebot[k]].header + QLatin1Char(';');
    WLQDat.sBenSichtbareLDSpalten = ben;
    ApplyBenSichtbareLDSpalten();
}

// ---- Copy of one grade ---------------------------------------------------------------------

void LeistungsdatenWidget::Action_NoteCopyExecute()
{
    Grid* g = asgLeistungsdaten;
    const tSpalten& sp = WLQDat.Spalten;
    const int aktuell = g->currentRealRow();
    // This needs focus on the grade grid, a current row and a grade column.
    if (!gelesen_ || !g->view()->hasFocus() || aktuell < 0 || sp.Noten < 0)
        return;
    const QString note = TrimText(zelle(aktuell, sp.Noten));
    bool ueberschreiben = true;
    // Copying an empty grade clears the grades, hence the sharper question.
    if (note.isEmpty()) {
        if (ShowMessageDlg(QStringLiteral("Alle Leistungsdaten LÖSCHEN?"), mtConfirmation, mbYes | mbNo | mbCancel, 0,
                           mrNo)
            != mrYes)
            return;
    } else {
        if (ShowMessageDlg(QStringLiteral("Note ") + QuotedStr(note) + QStringLiteral(" auf alle Schüler übertragen?"),
                           mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo)
            != mrYes)
            return;
        const int antwort =
            ShowMessageDlg(QStringLiteral("Eingegebene Noten überschreiben?"), mtConfirmation, mbYes | mbNo, 0, mrNo);
        if (antwort != mrYes && antwort != mrNo)
            return; // closed without an answer: nothing is copied
        // The answer goes to NoteCopyEntscheidung for each row.
        ueberschreiben = antwort == mrYes;
    }
    const int spalte = g->currentRealColumn();
    int gesperrt = 0, katalog = 0;
    QList<int> zeilen;
    // Only the rows the filter shows take part, and the source row is skipped below.
    for (int i = 0; i < g->shownRowCount(); ++i)
        zeilen << g->realRow(i);
    for (int r : zeilen) {
        if (r == aktuell)
            continue;
        switch (NoteCopyEntscheidung(note, ueberschreiben, zelle(r, sp.Noten), CanEditCell(r, sp.Noten),
                                     notenKontext(r))) {
        case NoteCopyErgebnis::Schreiben:
            // The grid cell changes only after the file write succeeded.
            if (schreibeLD(r, QStringLiteral("NotenKrz"), note)) {
                g->setCell(r, sp.Noten, note);
                applyLooks(r);
            }
            break;
        // Refusals are counted for one summary message at the end.
        case NoteCopyErgebnis::Gesperrt: ++gesperrt; break;
        case NoteCopyErgebnis::AndererKatalog: ++katalog; break;
        case NoteCopyErgebnis::Auslassen: break;
        }
    }
    // The cursor returns to the source cell.
    g->setCurrent(aktuell, spalte);
    UpdateNotenverteilung();
    const QString meldung = NoteCopyMeldung(note, gesperrt, katalog);
    // An empty message means nothing to report, so no dialog appears.
    if (!meldung.isEmpty())
        ShowMessageDlg(meldung, mtWarning, mbOK);
}

// ---- Print and export ----------------------------------------------------------------------

void LeistungsdatenWidget::Action_LDPrintExecute()
{
    GridPrintLayout layout;
    layout.jobName = QStringLiteral("DVT - Lerngruppen");
    layout.fontFamily = QStringLiteral("Arial");
    layout.dateBottomRight = true;
    layout.landscape = true; // the grade list is wide: names and grades are not cut
    // The columns are copied into the lambda by value, so the preview uses those of print time.
    const tSpalten sp = WLQDat.Spalten;
    layout.displayText = [this, sp](int r, int c, const QString& text) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
        // Printed cells show the same text as the screen: a remark's first line, or a part grade
        // as points.
        return LDAnzeigeText(sp, c, text, art == LDSpaltenArt::TLNote && tlPunkteEingabe(r), env_.punkteZuNote);
    };
    asgLeistungsdaten->setPrintLayout(layout);
    // env_.druckFenster, when set, picks the preview's parent. WLQDat.VorschauFenster is passed by
    // address.
    QWidget* parent = env_.druckFenster ? env_.druckFenster() : window();
    asgLeistungsdaten->printPreview(QStringLiteral("WLQ - Lerngruppen"), parent, &WLQDat.VorschauFenster);
}

void LeistungsdatenWidget::Action_LDExportExecute()
{
    // Logged only when something was written: a cancelled export is no export.
    if (ExportGrid(*asgLeistungsdaten, QLatin1Char(' '), QString()))
        WriteProtokoll(QStringLiteral("Datenexport: Leistungsdaten"));
}

} // namespace wlq
