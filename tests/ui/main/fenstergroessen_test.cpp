// The main window on the small (1024×768), the large (1600×1000), the low (1093×614) and the
// smallest (800×600) screen: its smallest size with every panel and column on, its first size,
// and the splits it keeps over several runs.
#include "core/config/settings.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/rollbereich.h"
#include "widgets/styling.h"

#include "support/bildschirme.h"
#include "support/demolauf.h"
#include "support/gridbreiten.h"
#include "support/kontrast.h"
#include "support/png.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarSet>
#include <QStackedBarSeries>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTextDocument>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace wlq;

// Every panel, bar and column a teacher can switch on.
void allesAn(TWLQDat& s)
{
    s.ZeigeLerngruppen = s.ZeigeNotenDiagramm = s.ZeigeSuchdialoge = true;
    s.PunktSpalteAnzeigen = s.FSSpaltenAnzeigen = s.ZuwSpalteAnzeigen = s.FixSpalteAnzeigen = true;
    s.MSpalteAnzeigen = s.KompSpalteAnzeigen = s.FachBemSpalteAnzeigen = s.KursArtSpalteAnzeigen = true;
    s.KursSpalteAnzeigen = s.TLSpaltenAnzeigen = s.TLBemSpaltenAnzeigen = s.AOSFZdLAnzeigen = true;
    s.KaltorSortierungAnzeigen = s.LBNotenAnzeigen = true;
    s.NotenCheck = false;
    s.Formularfenster = tFormular(); // a first start: no main window record, the ribbon unfolded
    s.Formularfenster.MenueAnzeige = true;
}

using wlqtest::Bildschirm;
using wlqtest::kBildschirme;

class Fenstergroessen : public wlqtest::DemoLauf, public ::testing::WithParamInterface<Bildschirm> {
protected:
    void SetUp() override { legeDemoAn(QStringLiteral("fenstergroessen/"), allesAn); }
    QScreen* screen() const { return wlqtest::bildschirm(GetParam().groesse); }
    // A run on the screen of this case (the window opens where its record says, or on the
    // screen it was put on before the start-up placed it).
    bool startAuf()
    {
        return start([this] { wlqtest::aufBildschirm(window.get(), screen()); });
    }
    tFormular gespeichert() const
    {
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        ReadEinstellungen(s, neu);
        return s.Formularfenster;
    }
    // Whether the widget lies wholly inside the window's area (nothing pushed out of it).
    static bool ganzImFenster(const QWidget* w)
    {
        const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        return w->isVisible() && w->window()->rect().contains(r);
    }
    // The scroll area the widget's panel scrolls in on a low screen (none: it does not).
    static const Rollbereich* rollbereich(const QWidget* w)
    {
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (const auto* r = qobject_cast<const Rollbereich*>(p))
                return r;
        return nullptr;
    }
    // Whole in the window, or in a scroll area that lies whole in it and holds its contents
    // at their least size at least (scrolling reaches all of them).
    static bool inReichweite(const QWidget* w)
    {
        if (ganzImFenster(w))
            return true;
        const Rollbereich* r = rollbereich(w);
        return w->isVisible() && r && ganzImFenster(r) && r->widget()->height() >= r->widget()->minimumSizeHint().height();
    }
};

TEST_P(Fenstergroessen, FirstStartTakesMostOfTheScreenAndEverythingFits)
{
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(startAuf());
    QApplication::processEvents();
    const QRect frei = screen()->availableGeometry();
    const QRect rahmen = window->frameGeometry();
    EXPECT_TRUE(frei.contains(rahmen)) << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "x" << rahmen.height();
    // With the room of a window manager's frame and title bar.
    EXPECT_LE(window->width() + kFensterRahmen.width(), frei.width());
    EXPECT_LE(window->height() + kFensterRahmen.height(), frei.height());
    EXPECT_GE(window->width(), std::min(frei.width() * 85 / 100, frei.width() - 40));
    EXPECT_GE(window->height(), std::min(frei.height() * 85 / 100, frei.height() - 60));
    // The smallest the window can be, with everything on, fits 1000×600 and the screen with
    // the frame's room.
    const QSize kleinste = window->minimumSizeHint().expandedTo(window->minimumSize());
    const auto breiten = [&] {
        std::string s;
        for (const QWidget* w : {static_cast<const QWidget*>(window->atpSteuerung), static_cast<const QWidget*>(window->pcWLQ),
                                 static_cast<const QWidget*>(window->agbStatusbar),
                                 static_cast<const QWidget*>(window->Leistungsdaten->gbLeistungsdaten),
                                 static_cast<const QWidget*>(window->Leistungsdaten->gbLerngruppen),
                                 static_cast<const QWidget*>(window->Leistungsdaten->asgLerngruppen),
                                 static_cast<const QWidget*>(window->Leistungsdaten->gbLDVerteilung),
                                 static_cast<const QWidget*>(window->Leistungsdaten->gbLerngruppenFilter)})
            s += w->objectName().toStdString() + " " + std::to_string(w->minimumSizeHint().width()) + "x"
                + std::to_string(w->minimumSizeHint().height()) + "; ";
        return s;
    };
    EXPECT_LE(kleinste.width(), std::min(1000, frei.width() - kFensterRahmen.width())) << breiten();
    EXPECT_LE(kleinste.height(), std::min(600, frei.height() - kFensterRahmen.height())) << breiten();
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    for (const QWidget* w : {static_cast<const QWidget*>(window->atb_Zoom), static_cast<const QWidget*>(ld->gbLerngruppen),
                             static_cast<const QWidget*>(window->StatusPanel1)})
        EXPECT_TRUE(ganzImFenster(w)) << w->objectName().toStdString();
    // The right panel's parts: whole in view where the screen has room for them (768 pixels
    // and more), else in reach in the panel's scroll area.
    for (const QWidget* w : {static_cast<const QWidget*>(ld->asgLerngruppen), static_cast<const QWidget*>(ld->gbLDVerteilung),
                             static_cast<const QWidget*>(ld->gbLerngruppenFilter)}) {
        if (frei.height() >= 768) {
            EXPECT_TRUE(ganzImFenster(w)) << w->objectName().toStdString();
        } else {
            EXPECT_TRUE(inReichweite(w)) << w->objectName().toStdString();
        }
    }
    if (const Rollbereich* r = rollbereich(ld->gbLDVerteilung); r && frei.height() >= 768) {
        EXPECT_FALSE(r->verticalScrollBar()->isVisible()) << "the right panel scrolls on a screen with room for it";
    }
    // The status bar shows the grade file's date and time (a long path gives way in its middle).
    const QString info = window->StatusPanel1->text();
    ASSERT_GT(info.lastIndexOf(QStringLiteral(" vom ")), 0) << info.toStdString();
    EXPECT_TRUE(wlqtest::gezeigterText(*window->StatusPanel1).endsWith(info.mid(info.lastIndexOf(QStringLiteral(" vom ")))))
        << wlqtest::gezeigterText(*window->StatusPanel1).toStdString();
    EXPECT_EQ(wlqtest::gezeigterText(*window->StatusPanel0), window->StatusPanel0->text());
    wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_erststart_%1").arg(QLatin1String(GetParam().name)));
    // Every page of the ribbon shows its buttons' captions whole (a page wider than the
    // window folds its last groups into one button each).
    Ribbon* r = window->atpSteuerung;
    ASSERT_TRUE(r->isExpanded());
    const QRect leiste(r->mapTo(window.get(), QPoint(0, 0)), r->size());
    for (int p = 0; p < r->count(); ++p) {
        if (!r->isPageVisible(p))
            continue;
        r->setCurrentIndex(p);
        QApplication::processEvents();
        SCOPED_TRACE(r->pageTitle(p).toStdString());
        int gezeigt = 0;
        for (const QToolButton* b : r->page(p)->findChildren<QToolButton*>()) {
            if (!b->isVisibleTo(window.get()))
                continue;
            ++gezeigt;
            const QRect ort(b->mapTo(window.get(), QPoint(0, 0)), b->size());
            const std::string text = b->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << text << " is cut";
            EXPECT_TRUE(leiste.contains(ort)) << text << " lies outside the ribbon";
        }
        EXPECT_GT(gezeigt, 0);
        wlqtest::savePng(r, QStringLiteral("ribbon_erststart_%1_%2").arg(p).arg(QLatin1String(GetParam().name)));
    }
    window->close();
}

// The window made as small as it goes still shows the zoom slider and the right panel.
TEST_P(Fenstergroessen, SmallestSizeKeepsSliderAndPanelsInTheWindow)
{
    ASSERT_TRUE(startAuf());
    window->resize(1000, 600);
    QApplication::processEvents();
    EXPECT_LE(window->width(), 1000);
    EXPECT_LE(window->height(), 600);
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    for (const QWidget* w : {static_cast<const QWidget*>(window->atb_Zoom), static_cast<const QWidget*>(ld->gbLerngruppen),
                             static_cast<const QWidget*>(ld->gbLDVerteilung), static_cast<const QWidget*>(window->StatusPanel1),
                             static_cast<const QWidget*>(ld->asgLeistungsdaten->searchFooter())})
        EXPECT_TRUE(ganzImFenster(w)) << w->objectName().toStdString();
    EXPECT_GT(ld->asgLeistungsdaten->width(), 400) << "the grade grid keeps the larger part";
    wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_1000x600_%1").arg(QLatin1String(GetParam().name)));
    window->close();
}

// A stored place beyond the screen (a second monitor no longer attached) and a stored size
// larger than the screen: the window opens on the screen, no larger than its free area.
TEST_P(Fenstergroessen, StoredRecordIsPulledOntoTheScreen)
{
    ASSERT_TRUE(startAuf());
    const QRect frei = screen()->availableGeometry();
    // Mostly on this screen, larger than it and reaching past its right and lower edges.
    window->move(frei.topLeft() + QPoint(40, 30));
    window->resize(frei.width() + 200, frei.height() + 150);
    window->close();
    ASSERT_TRUE(startAuf());
    QApplication::processEvents();
    EXPECT_TRUE(frei.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->width() << "x"
        << window->height();
    window->close();
}

// Splits are the teacher's: runs that do not touch them store them as they were.
TEST_P(Fenstergroessen, SplitsStayTheSameOverSeveralRuns)
{
    ASSERT_TRUE(startAuf());
    const QRect frei = screen()->availableGeometry();
    window->resize(frei.size() - kFensterRahmen);
    QApplication::processEvents();
    window->close();
    const tFormular erst = gespeichert();
    ASSERT_GT(erst.Aufteilung[1], 0);
    ASSERT_GT(erst.Aufteilung[2], 0);
    for (int lauf = 0; lauf < 3; ++lauf) {
        ASSERT_TRUE(startAuf());
        QApplication::processEvents();
        EXPECT_EQ(window->size(), QSize(erst.W, erst.H))
            << "run " << lauf << ": " << window->width() << "x" << window->height() << " stored " << erst.W << "x" << erst.H
            << " at " << erst.L << "," << erst.T;
        window->close();
        const tFormular f = gespeichert();
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(f.Aufteilung[i], erst.Aufteilung[i]) << "Aufteilung_" << i << ", run " << lauf;
    }
}

// The chart's count labels (texts that start like a number or an elided one): the whole
// numbers among them with their places, and every other such text.
struct Zaehlbeschriftung {
    QList<int> werte;
    QList<QRectF> orte;
    QStringList falsche;
};
Zaehlbeschriftung zaehlbeschriftung(QChartView* chart)
{
    Zaehlbeschriftung z;
    for (QGraphicsItem* item : chart->scene()->items()) {
        auto* t = dynamic_cast<QGraphicsTextItem*>(item);
        if (!t || !t->isVisible())
            continue;
        const QString text = t->toPlainText();
        if (text.isEmpty() || !(text[0].isDigit() || text[0] == QChar(0x2026) || text.startsWith(QLatin1Char('.'))))
            continue;
        bool zahl = false;
        const int wert = text.toInt(&zahl);
        if (!zahl) {
            z.falsche << text;
            continue;
        }
        const qreal rand = t->document()->documentMargin();
        z.werte << wert;
        z.orte << t->mapRectToScene(t->boundingRect().adjusted(rand, rand, -rand, -rand));
    }
    std::sort(z.werte.begin(), z.werte.end());
    return z;
}

// The distribution chart's count axis shows whole numbers, none cut, none overlapping,
// from the first-start size down to the smallest the chart box allows.
TEST_P(Fenstergroessen, ChartCountsAreWholeNumbersThatFit)
{
    ASSERT_TRUE(startAuf());
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    QChartView* chart = ld->ChartLDVerteilung;
    for (int hoehe : {0, 400, 220, 120}) {
        SCOPED_TRACE(hoehe);
        if (hoehe > 0) {
            QList<int> s = ld->SplitterLerngruppenChart->sizes();
            s[1] = hoehe;
            ld->SplitterLerngruppenChart->setSizes(s);
        }
        QApplication::processEvents();
        QApplication::processEvents();
        // Count labels: whole numbers, none cut ("1..." or "…").
        const Zaehlbeschriftung z = zaehlbeschriftung(chart);
        EXPECT_EQ(z.falsche, QStringList());
        const QList<QRectF>& zahlen = z.orte;
        EXPECT_GE(zahlen.size(), 2) << "at least 0 and the top";
        for (int i = 0; i < zahlen.size(); ++i)
            for (int j = i + 1; j < zahlen.size(); ++j)
                EXPECT_FALSE(zahlen[i].adjusted(0, 1, 0, -1).intersects(zahlen[j].adjusted(0, 1, 0, -1)))
                    << "labels overlap";
        if (hoehe == 0)
            wlqtest::savePng(chart, QStringLiteral("diagramm_erststart_%1").arg(QLatin1String(GetParam().name)));
    }
    window->close();
}

// The sizes the right-hand panel takes: the first start, the smallest window, and the
// smallest window with the panel dragged as narrow as its splitter lets it go.
struct Fenstermass {
    const char* name;
    bool kleinstesFenster;
    bool schmalsteLeiste;
};
const Fenstermass kFenstermasse[] = {
    {"erststart", false, false},
    {"1000x600", true, false},
    {"1000x600_schmale_leiste", true, true},
};

class RechteLeiste : public Fenstergroessen {
protected:
    void stelleEin(const Fenstermass& m)
    {
        if (m.kleinstesFenster)
            window->resize(1000, 600);
        QApplication::processEvents();
        if (m.schmalsteLeiste) {
            QSplitter* sp = window->Leistungsdaten->SplittergbLerngruppen;
            sp->setSizes({sp->width(), 0});
            QApplication::processEvents();
        }
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The part of the window where the widget can be seen: its rectangle cut by every
    // parent's, in the window's coordinates.
    static QRect sichtbarerBereich(const QWidget* w)
    {
        QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
        return r;
    }
};

// After a learning-group filter the chart counts only the shown rows, and its count axis
// follows: whole numbers, none cut or overlapping, the top tick the first at or above the
// largest count (a smaller group needs a lower axis, all rows again the old one).
TEST_P(RechteLeiste, ChartCountsFollowALearningGroupFilter)
{
    ASSERT_TRUE(startAuf());
    for (int i = 0; i < 5; ++i) // the chart at rest: laid out, its axis fitted
        QApplication::processEvents();
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    QChartView* chart = ld->ChartLDVerteilung;
    Grid* lg = ld->asgLerngruppen;
    Grid* g = grid();
    // The smallest and the largest group with grades 1 to 6, by the learning-group grid's
    // "Sum." (columns 7 to 12 hold the grades 6 to 1, 15 the group's rows).
    int kleinste = -1, groesste = -1, kleinsteSumme = 0, groessteSumme = 0;
    for (int r = 0; r < lg->rowCount(); ++r) {
        const int summe = lg->cell(r, 15).toInt();
        const int nr = lg->cell(r, 0).toInt() - 1;
        int noten = 0;
        for (int c = 7; c <= 12; ++c)
            noten += lg->cell(r, c).toInt();
        if (summe <= 1 || noten == 0)
            continue;
        if (kleinste < 0 || summe < kleinsteSumme)
            kleinste = nr, kleinsteSumme = summe;
        if (groesste < 0 || summe > groessteSumme)
            groesste = nr, groessteSumme = summe;
    }
    ASSERT_GE(kleinste, 0);
    ASSERT_LT(kleinsteSumme, groessteSumme);
    const int alleZeilen = g->rowCount();
    const auto filtere = [ld](int gruppe) {
        ld->umgebung().lerngruppeWaehlen = [gruppe](const QStringList&) { return gruppe; };
        ld->Action_LDFilterLerngruppeExecute();
    };
    struct Fall {
        const char* was;
        std::function<void()> tun;
    } faelle[] = {
        {"smallest group", [&] { filtere(kleinste); }},
        {"largest group", [&] { filtere(groesste); }},
        {"smallest group again", [&] { filtere(kleinste); }},
        {"filter removed", [&] { ld->Action_LDFilterDeleteExecute(); }},
    };
    // The top tick over all rows: every group's grades stay below it.
    const QList<int> ohneFilter = zaehlbeschriftung(chart).werte;
    ASSERT_GE(ohneFilter.size(), 2);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        f.tun();
        QApplication::processEvents();
        QApplication::processEvents();
        if (std::string(f.was) == "filter removed") {
            EXPECT_EQ(g->shownRowCount(), alleZeilen);
        } else {
            EXPECT_LT(g->shownRowCount(), alleZeilen);
        }
        // The grades of the shown rows, counted from the grid.
        int anzahl[7] = {};
        for (int i = 0; i < g->shownRowCount(); ++i) {
            const QString note = g->cell(g->realRow(i), WLQDat.Spalten.Noten).trimmed();
            if (!note.isEmpty() && note[0] >= QLatin1Char('1') && note[0] <= QLatin1Char('6'))
                ++anzahl[note[0].digitValue()];
        }
        int groessteAnzahl = 0;
        for (int n = 1; n <= 6; ++n) {
            EXPECT_EQ(ld->Series2->barSets().at(6 - n)->at(6 - n), anzahl[n]) << "grade " << n;
            groessteAnzahl = std::max(groessteAnzahl, anzahl[n]);
        }
        ASSERT_GT(groessteAnzahl, 0);
        const Zaehlbeschriftung z = zaehlbeschriftung(chart);
        EXPECT_EQ(z.falsche, QStringList());
        ASSERT_GE(z.werte.size(), 2) << "at least 0 and the top";
        EXPECT_EQ(z.werte.front(), 0);
        const int schritt = z.werte[1] - z.werte[0];
        for (int i = 1; i < z.werte.size(); ++i)
            EXPECT_EQ(z.werte[i] - z.werte[i - 1], schritt) << "even steps";
        const int oberstes = z.werte.back();
        EXPECT_GE(oberstes, groessteAnzahl) << "the highest bar stays below the top tick";
        EXPECT_GT(groessteAnzahl, oberstes - schritt) << "top tick " << oberstes << " for at most " << groessteAnzahl;
        if (std::string(f.was) == "filter removed") {
            EXPECT_EQ(z.werte, ohneFilter) << "all rows: the axis as before";
        } else {
            EXPECT_LT(oberstes, ohneFilter.back()) << "a group: a lower axis";
        }
        for (int i = 0; i < z.orte.size(); ++i)
            for (int j = i + 1; j < z.orte.size(); ++j)
                EXPECT_FALSE(z.orte[i].adjusted(0, 1, 0, -1).intersects(z.orte[j].adjusted(0, 1, 0, -1))) << "labels overlap";
        if (std::string(f.was) == "smallest group")
            wlqtest::savePng(chart, QStringLiteral("diagramm_lerngruppe_%1").arg(QLatin1String(GetParam().name)));
    }
    window->close();
}

// The chart's title is shown whole (not elided) wherever the window lets the panel go.
TEST_P(RechteLeiste, ChartTitleIsWholeAtEverySize)
{
    ASSERT_TRUE(startAuf());
    QChartView* chart = window->Leistungsdaten->ChartLDVerteilung;
    for (const Fenstermass& m : kFenstermasse) {
        SCOPED_TRACE(m.name);
        stelleEin(m);
        const QString titel = chart->chart()->title();
        ASSERT_TRUE(titel.startsWith(QStringLiteral("Notenverteilung (Schnitt: "))) << titel.toStdString();
        QStringList gezeigt;
        bool ganz = false;
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* t = dynamic_cast<QGraphicsTextItem*>(item);
            if (!t || !t->isVisible() || !t->toPlainText().startsWith(QStringLiteral("Not")))
                continue;
            gezeigt << t->toPlainText();
            const QRectF ort = t->mapRectToScene(t->boundingRect());
            ganz = ganz || (t->toPlainText() == titel && chart->sceneRect().contains(ort));
        }
        EXPECT_TRUE(ganz) << "shown: " << gezeigt.join(QStringLiteral(" | ")).toStdString() << " chart width "
                          << chart->width();
        wlqtest::savePng(chart, QStringLiteral("diagrammtitel_%1_%2").arg(QLatin1String(m.name), QLatin1String(GetParam().name)));
    }
    window->close();
}

// Every button of both search bars is whole and inside what the window shows of its panel.
TEST_P(RechteLeiste, SearchBarButtonsAreWholeAtEverySize)
{
    ASSERT_TRUE(startAuf());
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    for (const Fenstermass& m : kFenstermasse) {
        SCOPED_TRACE(m.name);
        stelleEin(m);
        for (Grid* g : {ld->asgLeistungsdaten, ld->asgLerngruppen}) {
            SCOPED_TRACE(g->objectName().toStdString());
            QWidget* leiste = g->searchFooter();
            ASSERT_TRUE(leiste && leiste->isVisible());
            int knoepfe = 0;
            for (QAbstractButton* b : leiste->findChildren<QAbstractButton*>()) {
                if (!b->isVisible())
                    continue;
                ++knoepfe;
                const QRect ort(b->mapTo(b->window(), QPoint(0, 0)), b->size());
                const QRect sichtbar = sichtbarerBereich(leiste);
                EXPECT_TRUE(sichtbar.contains(ort))
                    << b->text().toStdString() << " at " << ort.x() << "," << ort.y() << " " << ort.width() << "x"
                    << ort.height() << ", shown part of the bar " << sichtbar.x() << "," << sichtbar.y() << " "
                    << sichtbar.width() << "x" << sichtbar.height();
                EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
                EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->text().toStdString();
            }
            EXPECT_EQ(knoepfe, 5) << "close, next, previous, mark, match case";
        }
        EXPECT_GT(ld->asgLerngruppen->view()->height(), 40) << "the learning groups keep some rows";
        wlqtest::savePng(window.get(), QStringLiteral("suchleisten_%1_%2").arg(QLatin1String(m.name), QLatin1String(GetParam().name)));
    }
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Bildschirme, RechteLeiste, ::testing::ValuesIn(kBildschirme),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Bildschirme, Fenstergroessen, ::testing::ValuesIn(kBildschirme),
                         [](const auto& info) { return std::string(info.param.name); });

// The grade grid's text reads in every design: its rows (white and the alternating colour),
// the fixed columns, grades with their backgrounds, and the selected row. Grades keep their
// colour while they are made readable: red stays red and green stays green, as drawn.
class Lesbarkeit : public wlqtest::DemoLauf {
protected:
    void SetUp() override { legeDemoAn(QStringLiteral("lesbarkeit/"), allesAn); }
};

TEST_F(Lesbarkeit, GradeGridReadsInEveryDesign)
{
    ASSERT_TRUE(start());
    window->resize(1000, 700);
    Grid* g = grid();
    ASSERT_GT(g->rowCount(), 6);
    // Coloured grades only, failing ones first: red and green grades both in the rows shown.
    const int noten = WLQDat.Spalten.Noten;
    g->setRowFilter([g, noten](int r) {
        const QString n = g->cell(r, noten);
        return !n.isEmpty() && QStringLiteral("1256").contains(n[0]);
    });
    g->sortBy({SortKey{noten, Qt::DescendingOrder}, SortKey{WLQDat.Spalten.VNName, Qt::AscendingOrder}});
    g->setCurrent(g->realRow(2), WLQDat.Spalten.Noten);
    const QStringList namen = DesignNames();
    for (int design = 0; design < namen.size(); ++design) {
        SCOPED_TRACE(namen[design].toStdString());
        WLQDat.Design = design;
        window->Leistungsdaten->SetFormDesign();
        QApplication::processEvents();
        const QImage bild = g->view()->viewport()->grab().toImage();
        int geprueft = 0;
        QHash<QString, int> farbig; // cells checked per hue the program gave their text
        for (int zeile = 0; zeile < g->shownRowCount(); ++zeile)
            for (int spalte = 0; spalte < g->columnCount(); ++spalte) {
                const QModelIndex i = g->view()->model()->index(zeile, spalte);
                const QRect zelle = g->view()->visualRect(i);
                if (g->isColumnHidden(spalte) || i.data().toString().trimmed().isEmpty() || !bild.rect().contains(zelle))
                    continue;
                ++geprueft;
                const wlqtest::GezeichneteZelle z = wlqtest::gezeichneteZelle(bild, zelle);
                const std::string was = "row " + std::to_string(zeile) + ", column " + std::to_string(spalte) + " \""
                    + i.data().toString().toStdString() + "\"";
                EXPECT_GE(z.kontrast, kLesbarerKontrast) << was;
                // The selected row is drawn in the selection's colours.
                const QString ton = wlqtest::farbton(i.data(Qt::ForegroundRole).value<QColor>());
                if (ton.isEmpty() || g->view()->selectionModel()->isSelected(i))
                    continue;
                ++farbig[ton];
                EXPECT_EQ(wlqtest::farbton(z.schrift).toStdString(), ton.toStdString()) << was << " drawn in " << z.schrift.name().toStdString();
            }
        EXPECT_GT(geprueft, 20);
        EXPECT_GT(farbig.value(QStringLiteral("rot")), 0) << "no red grade in sight";
        EXPECT_GT(farbig.value(QStringLiteral("grün")), 0) << "no green grade in sight";
        if (namen[design] == QStringLiteral("Office 2019 Schwarz"))
            wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_office2019_schwarz"));
        if (namen[design] == QStringLiteral("Office 2013 Weiss"))
            wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_office2013_weiss"));
    }
    WLQDat.Design = -1;
    window->Leistungsdaten->SetFormDesign();
    window->close();
}

// At every zoom the titles of both grade-page grids are shown whole ("Klasse(n)", "Sort."
// of the learning groups among them).
TEST_F(Lesbarkeit, TitlesAreWholeAtEveryZoom)
{
    ASSERT_TRUE(start());
    for (int zoom : {-5, -3, 0, 3, 5}) {
        SCOPED_TRACE(zoom);
        window->atb_Zoom->setValue(zoom);
        QApplication::processEvents();
        for (const Grid* g : {grid(), window->Leistungsdaten->asgLerngruppen})
            EXPECT_EQ(wlqtest::abgeschnitteneTitel(*g), QStringList()) << g->objectName().toStdString();
        if (zoom == -5)
            wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_zoom_minus5"));
    }
    window->atb_Zoom->setValue(0);
    window->close();
}

// The first place of a window without a stored size, of a stored one and one that no
// longer fits, against the free area of a screen.
TEST(FensterRechteck, FirstSizeCentredStoredPulledIn)
{
    // Centred: the frame with its room (16×40) around the owner's or the screen's centre.
    const QRect frei(0, 0, 1024, 768);
    const QSize r = kFensterRahmen;
    ASSERT_EQ(r, QSize(16, 40));
    struct Fall {
        const char* was;
        QRect gespeichert, besitzer;
        QSize wunsch, minimum;
        QRect erwartet;
    } faelle[] = {
        {"contents centred on the owner", {}, {100, 100, 600, 400}, {300, 200}, {100, 100}, {399 - 158, 299 - 120, 300, 200}},
        {"no owner: centred on the screen", {}, {}, {300, 200}, {100, 100}, {511 - 158, 383 - 120, 300, 200}},
        {"larger than the screen", {}, {}, {1300, 800}, {100, 100}, {0, 0, 1024 - r.width(), 768 - r.height()}},
        {"minimum wins over a small wish", {}, {}, {100, 100}, {500, 300}, {511 - 258, 383 - 170, 500, 300}},
        {"owner at the edge: kept on the screen", {}, {900, 600, 400, 300}, {400, 300}, {100, 100}, {1024 - 400 - r.width(), 768 - 300 - r.height(), 400, 300}},
        {"stored: kept", {50, 60, 500, 400}, {}, {}, {}, {50, 60, 500, 400}},
        {"stored at the edge: kept", {120, 80, 900, 320}, {}, {}, {}, {120, 80, 900, 320}},
        {"stored beyond the right edge", {900, 700, 500, 400}, {}, {}, {}, {1024 - 500 - 4, 768 - 400 - 4, 500, 400}},
        {"stored larger than the screen", {-40, -30, 1600, 1000}, {}, {}, {}, {0, 0, 1024 - 4, 768 - 4}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(FensterRechteck(f.gespeichert, f.wunsch, f.minimum, f.besitzer, frei), f.erwartet) << f.was;
}

} // namespace
