// The grade tab's design, zoom and column widths.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/ldspalten.h"
#include "widgets/formstate.h"
#include "widgets/styling.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace wlq {

void LeistungsdatenWidget::SetFormDesign()
{
    // The design first: a new style sheet would put back fonts set before it.
    if (dmWLQ)
        dmWLQ->InitDesign(WLQDat.Design);
    // Every window takes the settings' font, colours and keys again (the main window with
    // its icons reloaded).
    RestyleWindows();
    gbLDVerteilung->setVisible(WLQDat.ZeigeNotenDiagramm);
    asgLeistungsdaten->setSearchFooterVisible(WLQDat.ZeigeSuchdialoge);
    asgLerngruppen->setSearchFooterVisible(WLQDat.ZeigeSuchdialoge);
    gbLerngruppen->setVisible(WLQDat.ZeigeLerngruppen);
    ZeigeKompetenzen(WLQDat.KompSpalteAnzeigen);
    ApplyZoom(zoom_); // the font size of the settings may have changed
}

void LeistungsdatenWidget::ApplyZoom(int position)
{
    zoom_ = position;
    for (Grid* g : {asgLeistungsdaten, asgLerngruppen, asgASVBem, asgFachKompetenzen})
        ApplyGridFontSize(g, position);
    FitLDSpalten();
    FitSpalten(asgLerngruppen, {});
    if (KompSpaltenBreite > 0)
        asgFachKompetenzen->setColumnWidth(2, KompSpaltenBreite);
}

void LeistungsdatenWidget::FitLDSpalten(int nurSpalte)
{
    const tSpalten& sp = WLQDat.Spalten;
    // Remarks show their first line, part grades of rows with points input their points;
    // every other column shows its text as it is.
    QList<bool> eigeneAnzeige(asgLeistungsdaten->columnCount());
    for (int c = 0; c < eigeneAnzeige.size(); ++c) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
        eigeneAnzeige[c] = art == LDSpaltenArt::FB || art == LDSpaltenArt::Komp || art == LDSpaltenArt::TLBem
            || (art == LDSpaltenArt::TLNote && WLQDat.TLS2PunkteModus);
    }
    FitSpalten(
        asgLeistungsdaten,
        [&](int r, int c, const QString& text) {
            const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
            const bool kuerzen = art == LDSpaltenArt::FB || art == LDSpaltenArt::Komp || art == LDSpaltenArt::TLBem;
            const bool punkte = art == LDSpaltenArt::TLNote && tlPunkteEingabe(r);
            return kuerzen || punkte ? LDAnzeigeText(sp, c, text, punkte, env_.punkteZuNote) : text;
        },
        eigeneAnzeige, nurSpalte);
}

void LeistungsdatenWidget::FitSpalten(Grid* g, const std::function<QString(int, int, const QString&)>& anzeige,
                                      const QList<bool>& anzeigeSpalten, int nurSpalte)
{
    // Each column as wide as the widest text it shows (display text, bold cells, caption)
    // plus the view's own text margins and 4 pixels, so nothing is cut off.
    QTableView* v = g->view();
    const GridModel* m = g->model();
    const QFontMetrics fm(v->font());
    QFont fett = v->font();
    fett.setBold(true);
    const QFontMetrics ffm(fett);
    const QFontMetrics hfm(v->horizontalHeader()->font());
    QStyle* st = v->style();
    const int rand = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 4;
    const int kopfRand = 2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, v->horizontalHeader())
        + st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, v->horizontalHeader()) + 4;
    WidestText normal(fm), fettBreite(ffm);
    const int bis = nurSpalte >= 0 ? std::min(nurSpalte + 1, g->columnCount()) : g->columnCount();
    for (int c = std::max(nurSpalte, 0); c < bis; ++c) {
        if (nurSpalte < 0 && g->isColumnHidden(c)) {
            g->markUnfitted(c);
            if (g->isUnfitted(c))
                continue; // fitted when shown
        }
        const bool mitAnzeige = anzeige && anzeigeSpalten.value(c, true);
        for (int r = 0; r < m->rowCount(); ++r) {
            const GridModel::Cell& cell = m->cell(r, c);
            if (cell.text.isEmpty())
                continue;
            WidestText& breite = cell.font && cell.font->bold() ? fettBreite : normal;
            if (mitAnzeige)
                breite.add(anzeige(r, c, cell.text));
            else
                breite.add(cell.text); // no copy of the text
        }
        const int w = normal.take(hfm.horizontalAdvance(g->title(c)) + kopfRand - rand);
        g->setColumnWidth(c, fettBreite.take(w) + rand);
    }
    if (nurSpalte < 0)
        g->fitRowHeights();
}

void LeistungsdatenWidget::WeiteSpalten(Grid* g, int zeile)
{
    // One row changed (a grade write): a column only grows when the row's new text needs
    // more room, as FitSpalten would measure it. A full fit measures every cell and row
    // height, which a single write need not pay for; the heights stay (same fonts).
    QTableView* v = g->view();
    const GridModel* m = g->model();
    const int rand = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 4;
    const QFontMetrics fm(v->font());
    QFont fett = v->font();
    fett.setBold(true);
    const QFontMetrics ffm(fett);
    for (int c = 0; c < g->columnCount(); ++c) {
        const GridModel::Cell& cell = m->cell(zeile, c);
        if (cell.text.isEmpty())
            continue;
        const int need = (cell.font && cell.font->bold() ? ffm : fm).horizontalAdvance(cell.text) + rand;
        if (need > g->columnWidth(c))
            g->setColumnWidth(c, need);
    }
}

} // namespace wlq
