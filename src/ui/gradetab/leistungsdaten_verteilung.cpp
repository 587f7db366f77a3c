// The grade tab's learning groups and the chart of the grade distribution.
#include "ui/gradetab/leistungsdaten.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/gradetab/lerngruppen.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace wlq {

namespace {

// Columns of the learning-group grid.
enum LGSpalte { lgNr = 0, lgKlassen, lgFach, lgArt, lgKurs, lgKursNr, lgSort, lg6, lg5, lg4, lg3, lg2, lg1, lgDS, lgAnz, lgSum };
const QStringList kLGTitel = {"#", "Klasse(n)", "Fach", "Art", "Kurs", "Nr.", "Sort.", "6", "5",
                              "4", "3", "2", "1", "DS.", "Anz.", "Sum."};

// The largest count the chart shows, kept on the chart for the count axis.
const char* const kGroessteAnzahl = "wlqGroessteAnzahl";

// The count axis for the largest count and the chart's height: whole numbers, as many
// labelled ticks as the height holds.
void setzeZaehlAchse(QChart* chart, QChartView* view, QValueAxis* achse)
{
    if (!achse)
        return;
    // The plot area's height once the chart is laid out, before that the view's less the
    // room of title and grade names.
    const qreal hoehe = chart->plotArea().height() > 0 ? chart->plotArea().height() : std::max(0, view->height() - 80);
    const VerteilungsAchse a = VerteilungsAchseFuer(chart->property(kGroessteAnzahl).toInt(),
                                                    StricheFuerHoehe(hoehe, QFontMetrics(achse->labelsFont()).height()));
    if (achse->tickCount() != a.ticks)
        achse->setTickCount(a.ticks);
    if (achse->min() != 0 || achse->max() != a.max)
        achse->setRange(0, a.max);
}

// The chart's own title font, kept on the chart before the title is first made smaller.
const char* const kTitelSchrift = "wlqTitelSchrift";

// The title's font scaled by `anteil` (the theme may give it in points or in pixels).
QFont skalierteSchrift(const QFont& basis, double anteil)
{
    QFont f = basis;
    if (basis.pointSizeF() > 0)
        f.setPointSizeF(basis.pointSizeF() * anteil);
    else if (basis.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(basis.pixelSize() * anteil))));
    return f;
}

// The title whole in one line: the chart's font while it fits the chart's width, else a
// smaller one down to four fifths of it; below that the view keeps the width the title
// needs at that size (the panel gives way instead of the title).
void passeTitelAn(QChart* chart, QChartView* view)
{
    if (!chart->property(kTitelSchrift).isValid())
        chart->setProperty(kTitelSchrift, chart->titleFont());
    const QFont basis = chart->property(kTitelSchrift).value<QFont>();
    // What the chart takes off its width before the title: its layout's margins and its own.
    qreal l = 0, t = 0, r = 0, b = 0;
    if (chart->layout())
        chart->layout()->getContentsMargins(&l, &t, &r, &b);
    const qreal rand = l + r + chart->margins().left() + chart->margins().right();
    // The title's text with the margin its text item keeps on each side, and a pixel of room.
    const auto noetig = [&](const QFont& f) {
        return QFontMetricsF(f).horizontalAdvance(chart->title()) + 2 * 2 + 2;
    };
    constexpr int kKleinsterAnteil = 80; // percent of the chart's font
    constexpr double kKleinster = kKleinsterAnteil / 100.0;
    const qreal platz = chart->size().width() - rand;
    QFont schrift = skalierteSchrift(basis, kKleinster);
    for (int prozent = 100; prozent > kKleinsterAnteil; prozent -= 5)
        if (noetig(skalierteSchrift(basis, prozent / 100.0)) <= platz) {
            schrift = skalierteSchrift(basis, prozent / 100.0);
            break;
        }
    if (chart->titleFont() != schrift)
        chart->setTitleFont(schrift);
    const int mindestens = int(std::ceil(noetig(skalierteSchrift(basis, kKleinster)) + rand)) + 2 * view->frameWidth();
    if (view->minimumWidth() != mindestens)
        view->setMinimumWidth(mindestens);
}

} // namespace

// ---- Learning groups and distribution --------------------------------------------------

void LeistungsdatenWidget::InitLGGrid()
{
    Grid* g = asgLerngruppen;
    g->clear(0, int(kLGTitel.size()));
    g->setTitles(kLGTitel);
    for (int c = 0; c < kLGTitel.size(); ++c) {
        g->setColumnHidden(c, false);
        const bool rechts = c == lgNr || c >= lgKursNr;
        g->setColumnAlignment(c, (rechts ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        g->setSortStyle(c, c == lgNr || c > lgKurs ? SortStyle::Number : SortStyle::Text);
    }
    g->setColumnHidden(lgKursNr, true);
    g->setFixedColumns(1);
    FitSpalten(g, {});
}

void LeistungsdatenWidget::FillLerngruppen(const QList<LGZeile>* alle)
{
    // The grade grid is only read here; reactions to its signals wait (busy flag).
    const bool busy = VerarbeitungAktiv;
    VerarbeitungAktiv = true;
    WLQDat.slLerngruppen = gelesen_ || asgLeistungsdaten->rowCount() > 0
                               ? BuildLerngruppen(alle ? *alle : lgZeilen(false))
                               : QStringList();
    InitLGGrid();
    Grid* g = asgLerngruppen;
    g->setRowCount(int(WLQDat.slLerngruppen.size()));
    for (int i = 0; i < WLQDat.slLerngruppen.size(); ++i) {
        const LGFelder f = LerngruppenFelder(WLQDat.slLerngruppen[i]);
        g->setRowTexts(i, {QString::number(i + 1), f.klassen, f.fach, f.art, f.kurs, f.nr, f.sort});
    }
    FitSpalten(g, {});
    if (agb_LDFilterDo)
        agb_LDFilterDo->setEnabled(!WLQDat.slLerngruppen.isEmpty());
    VerarbeitungAktiv = busy;
}

void LeistungsdatenWidget::UpdateNotenverteilung(bool autoSize, const QList<LGZeile>* alle)
{
    QList<int> zeilen;
    if (alle) {
        const Grid* g = asgLeistungsdaten;
        zeilen.reserve(g->shownRowCount());
        for (int i = 0; i < g->shownRowCount(); ++i)
            zeilen << g->realRow(i);
        zaehlung_.zaehleZeilen(WLQDat.slLerngruppen, *alle, zeilen);
    } else {
        const QList<LGZeile> gezeigt = lgZeilen(true, &zeilen);
        zaehlung_.zaehle(WLQDat.slLerngruppen, gezeigt, zeilen);
    }
    gezaehltBei_ = {asgLeistungsdaten->rowCount(), asgLeistungsdaten->shownRowCount()};
    zeigeVerteilung(-1, autoSize);
}

void LeistungsdatenWidget::NoteGeaendert(int zeile, bool autoSize)
{
    const Grid* g = asgLeistungsdaten;
    if (gezaehltBei_ != std::pair{g->rowCount(), g->shownRowCount()} || WLQDat.Spalten.Noten < 0) {
        UpdateNotenverteilung(autoSize);
        return;
    }
    const int gruppe = zaehlung_.aendere(zeile, TrimText(zelle(zeile, WLQDat.Spalten.Noten)));
    if (gruppe >= 0)
        zeigeVerteilung(gruppe, autoSize);
    else if (autoSize)
        FitLDSpalten();
}

void LeistungsdatenWidget::zeigeVerteilung(int nurGruppe, bool autoSize)
{
    const NotenverteilungErgebnis& r = zaehlung_.ergebnis();
    WLQDat.NotenVerteilung = r.gesamt;
    ShowNotenverteilung();

    // The learning-group grid, row by row through its "#" cell (the user may sort it).
    Grid* g = asgLerngruppen;
    const auto leer0 = [](int n) { return n == 0 ? QString() : QString::number(n); };
    int einzeln = -1; // the one row refreshed after a grade write
    for (int row = 0; row < g->rowCount(); ++row) {
        const int i = g->cell(row, lgNr).toInt() - 1;
        if (i < 0 || i >= r.gruppen.size() || (nurGruppe >= 0 && i != nurGruppe))
            continue;
        if (nurGruppe >= 0)
            einzeln = row;
        const tNotenverteilung& v = r.gruppen[i];
        for (int n = 1; n <= 6; ++n)
            g->setCell(row, lg1 - (n - 1), leer0(v.Verteilung[n]));
        g->setCell(row, lgDS, v.Schnitt == 0 ? QString() : SchnittText(v.Schnitt));
        g->setCell(row, lgAnz, leer0(v.NAnzahl));
        g->setCell(row, lgSum, leer0(v.GAnzahl));
        const bool fertig = v.GAnzahl > 0 && v.NAnzahl == v.GAnzahl;
        g->setCellColors(row, lgNr, fertig ? colorFromWin(0x008000) : QColor(), fertig ? QColor(Qt::white) : QColor());
    }
    if (autoSize)
        FitLDSpalten();
    if (einzeln >= 0)
        WeiteSpalten(g, einzeln);
    else
        FitSpalten(g, {});
    emit verteilungChanged();
}

void LeistungsdatenWidget::ShowNotenverteilung()
{
    const tNotenverteilung& v = WLQDat.NotenVerteilung;
    const int art = WLQDat.NotenDiagrammArt;
    // The pie belongs to the chart only while it is shown: each slice's new value lays out
    // every slice and its label again, which a hidden pie in the chart would pay at every
    // opening. Out of the chart its slices still take the values at once.
    const bool torteZeigen = art == 1 || (art != 0 && Series1->isVisible());
    if (!torteZeigen && Series1->chart())
        chart_->removeSeries(Series1);
    const QString titel = NotenverteilungTitel(v);
    if (chart_->title() != titel)
        chart_->setTitle(titel);
    // One bar set per grade with its value only in its own category: each bar its colour.
    // Built once; a new distribution changes the values in place (a grade write comes here,
    // and new sets would rebuild the legend and every bar item).
    bool gebaut = Series2->count() == 6 && Series1->count() == 6;
    for (int n = 6; n >= 1 && gebaut; --n)
        gebaut = Series2->barSets().at(6 - n)->label() == GetNotenTextKurz(n)
            && Series1->slices().at(6 - n)->label() == GetNotenTextKurz(n);
    if (!gebaut) {
        Series1->clear();
        Series2->clear();
        QList<QBarSet*> sets;
        QList<QPieSlice*> slices;
        for (int n = 6; n >= 1; --n) {
            auto* set = new QBarSet(GetNotenTextKurz(n));
            for (int k = 6; k >= 1; --k)
                *set << (k == n ? v.Verteilung[n] : 0);
            set->setColor(GetNotenFarbe(n));
            sets << set;
            auto* slice = new QPieSlice(GetNotenTextKurz(n), v.Verteilung[n]);
            slice->setColor(GetNotenFarbe(n));
            slices << slice;
        }
        Series2->append(sets);
        Series1->append(slices);
    }
    int max = 0;
    for (int n = 6; n >= 1; --n) {
        const int wert = v.Verteilung[n];
        max = std::max(max, wert);
        QBarSet* set = Series2->barSets().at(6 - n);
        if (set->at(6 - n) != wert)
            set->replace(6 - n, wert);
        if (set->color() != GetNotenFarbe(n))
            set->setColor(GetNotenFarbe(n));
        QPieSlice* slice = Series1->slices().at(6 - n);
        if (slice->value() != wert)
            slice->setValue(wert);
        if (slice->color() != GetNotenFarbe(n))
            slice->setColor(GetNotenFarbe(n));
        slice->setLabelVisible(wert > 0);
    }
    if (!achseX_) {
        achseX_ = new QBarCategoryAxis(chart_);
        QStringList kategorien;
        for (int n = 6; n >= 1; --n)
            kategorien << GetNotenTextKurz(n);
        achseX_->append(kategorien);
        // Small labels, so "sehr gut" fits under a bar in a narrow panel.
        QFont klein = achseX_->labelsFont();
        klein.setPointSizeF(std::max(6.0, klein.pointSizeF() - 2));
        achseX_->setLabelsFont(klein);
        achseX_->setTruncateLabels(false);
        achseY_ = new QValueAxis(chart_);
        achseY_->setLabelFormat(QStringLiteral("%d"));
        // Counts are short; their ticks are thinned to the height instead (below).
        achseY_->setTruncateLabels(false);
        chart_->addAxis(achseX_, Qt::AlignBottom);
        chart_->addAxis(achseY_, Qt::AlignLeft);
        Series2->attachAxis(achseX_);
        Series2->attachAxis(achseY_);
    }
    // Whole numbers only, set once (Qt lays the chart out again on every range change and
    // leaves an unchanged range alone).
    chart_->setProperty(kGroessteAnzahl, max);
    passeAchseAn();
    QBarCategoryAxis* x = achseX_;
    QValueAxis* y = achseY_;
    if (art == 0 || art == 1) {
        Series2->setVisible(art == 0);
        Series1->setVisible(art == 1);
        x->setVisible(art == 0);
        y->setVisible(art == 0);
    }
    if (torteZeigen && !Series1->chart())
        chart_->addSeries(Series1);
}

void LeistungsdatenWidget::passeAchseAn()
{
    passeTitelAn(chart_, ChartLDVerteilung);
    setzeZaehlAchse(chart_, ChartLDVerteilung, achseY_);
    // The grade names stand upright while each fits under its bar; in a narrow panel they
    // stand on end (turned less, the outer ones would reach past the chart and be left out).
    if (!achseX_)
        return;
    const QFontMetrics fm(achseX_->labelsFont());
    int breit = 0;
    for (const QString& k : achseX_->categories())
        breit = std::max(breit, fm.horizontalAdvance(k));
    const qreal proKategorie = chart_->plotArea().width() / std::max<qsizetype>(1, achseX_->count());
    achseX_->setLabelsAngle(breit + 6 > proKategorie ? -90 : 0);
}

} // namespace wlq
