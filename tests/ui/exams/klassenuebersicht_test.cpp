// The class overview on files made by wlq-sample: the pick list of two overview files, the
// grid in one and two columns with grades and points, the grade file closed for the window
// and opened again, and every file protected again afterwards, also when a file is broken.
#include "ui/exams/klassenuebersicht.h"

#include "core/exams/klassenuebersicht.h"
#include "core/protect/cryptutils.h"
#include "shared/clock.h"
#include "ui/dialogs/auswahl.h"
#include "ui/exams/verbinden.h"
#include "ui/main/actions.h"
#include "widgets/grid/grid.h"
#include "widgets/styling.h"

#include "examstest.h"
#include "support/png.h"
#include "support/gridbreiten.h"
#include "support/kontrast.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

using namespace wlq;
using namespace wlqtest;

namespace {

class KUeTest : public ExamsFixture {
protected:
    QStringList sampleArgs() const override { return {QStringLiteral("--overview"), QStringLiteral("EF")}; }
    void TearDown() override
    {
        SetKlassenUebersichtRunner({});
        ExamsFixture::TearDown();
    }
    // The action on the overview of class EF, chosen in the pick list; `fn` acts on its
    // window, which it closes.
    void zeigeEF(const std::function<void(TFKlassenUebersicht&)>& fn)
    {
        auto wahl = onModal<TFAusWahl>([](TFAusWahl& p) {
            Grid* g = p.sgAuswahl;
            g->setCurrent(g->cell(0, 1) == QLatin1String("EF") ? 0 : 1, 1);
            p.choose();
        });
        int runs = 0;
        SetKlassenUebersichtRunner([&](TFKlassenUebersicht& d) {
            ++runs;
            fn(d);
        });
        w->actions()->get(QStringLiteral("Action_KlassenUebersichtZeigen"))->trigger();
        EXPECT_EQ(wahl->runs, 1);
        EXPECT_EQ(runs, 1);
    }
    QString kd(const char* klasse) const
    {
        return QDir(WLQDat.NotenPath).absoluteFilePath(QStringLiteral("MUE_%1_2025_1.kd").arg(QLatin1String(klasse)));
    }
    // Everything protected on disk, the teacher's file open again.
    void allesGeschuetztUndWiederOffen()
    {
        EXPECT_TRUE(armoured(kd("7a")));
        EXPECT_TRUE(armoured(kd("EF")));
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_EQ(dm->OffeneDatei(), rzt);
        EXPECT_TRUE(WLQDat.IsOpenDBRZT);
        EXPECT_FALSE(IsPGPDatei(rzt)) << "open again (plain while open)";
        dm->CloseDBRZT(false);
        EXPECT_TRUE(armoured(rzt));
    }
};

TEST_F(KUeTest, PickListOfTwoFilesAndTheOverviewInAllFourForms)
{
    ASSERT_TRUE(QFileInfo::exists(kd("EF")));
    auto wahl = onModal<TFAusWahl>([this](TFAusWahl& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Klassenübersicht wählen"));
        Grid* g = p.sgAuswahl;
        ASSERT_EQ(g->rowCount(), 2);
        EXPECT_EQ(g->title(1), QStringLiteral("Klasse"));
        EXPECT_EQ(g->title(2), QStringLiteral("Datei"));
        QStringList klassen;
        for (int r = 0; r < 2; ++r) {
            klassen << g->cell(r, 1);
            EXPECT_EQ(g->cell(r, 2), kd(qPrintable(g->cell(r, 1))));
        }
        klassen.sort();
        EXPECT_EQ(klassen, QStringList({"7a", "EF"}));
        g->setCurrent(g->cell(0, 1) == QLatin1String("EF") ? 0 : 1, 1);
        p.choose();
    });
    int runs = 0;
    WLQDat.KUeD.NotenPunkte = 1; // the settings' defaults: points, two columns
    WLQDat.KUeD.AnzahlSpalten = 2;
    SetKlassenUebersichtRunner([&](TFKlassenUebersicht& d) {
        ++runs;
        EXPECT_FALSE(dm->IsOpen()) << "the grade file is closed while the window is open";
        EXPECT_TRUE(armoured(rzt));
        EXPECT_TRUE(armoured(kd("EF"))) << "read, closed and protected again";
        EXPECT_EQ(d.KFN, kd("EF"));
        EXPECT_TRUE(d.rbPunkte->isChecked());
        EXPECT_TRUE(d.rbZweispaltig->isChecked());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Klassenübersicht")) << "no dash without a hint after it";
        d.show();
        QApplication::processEvents();
        // No stored size: the designed one, wider where the status texts need it (the long
        // file path), but no wider than the screen.
        EXPECT_GE(d.width(), WLQDat.KlassenUebersichtFenster.W);
        EXPECT_EQ(d.height(), WLQDat.KlassenUebersichtFenster.H);
        EXPECT_LE(d.frameGeometry().width(), d.screen()->availableGeometry().width());
        Grid* g = d.asgKlassenUebersicht;
        ASSERT_GT(g->rowCount(), 0);
        const QStringList faecher = d.KUeD.Faecher.split(ListenTrenner, Qt::SkipEmptyParts);
        ASSERT_GE(faecher.size(), 2);
        EXPECT_EQ(g->columnCount(), faecher.size() * 2 + 4);
        EXPECT_EQ(g->title(4), faecher[0]);
        EXPECT_EQ(g->title(3), QString());
        EXPECT_TRUE(g->isColumnHidden(g->columnCount() - 1));
        EXPECT_EQ(d.DruckTitel(), QStringLiteral("Leistungsdaten: Klassenübersicht: EF (2025 / 1)"));
        // Each grade cell shows the pupil's points of that subject.
        const int r = g->realRow(0);
        const tKUeLeistung* l = d.KUeD.dicLD.Find(KUeLeistungKey(g->cell(r, g->columnCount() - 1), faecher[0]));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(g->cell(r, 4), l->Punkte);
        EXPECT_EQ(g->cell(r, 3), KUeInfoText(*l));
        savePng(&d, QStringLiteral("klassenuebersicht_zweispaltig_punkte"));
        // Each radio click reads the file again and rebuilds the grid.
        d.rbEinspaltig->click();
        EXPECT_EQ(g->columnCount(), faecher.size() + 4);
        EXPECT_EQ(g->title(3), faecher[0]);
        EXPECT_TRUE(armoured(kd("EF")));
        savePng(&d, QStringLiteral("klassenuebersicht_einspaltig_punkte"));
        d.rbNoten->click();
        EXPECT_EQ(g->cell(g->realRow(0), 3),
                  d.KUeD.dicLD.Find(KUeLeistungKey(g->cell(g->realRow(0), g->columnCount() - 1), faecher[0]))->NotenKrz);
        savePng(&d, QStringLiteral("klassenuebersicht_einspaltig_noten"));
        d.rbZweispaltig->click();
        savePng(&d, QStringLiteral("klassenuebersicht_zweispaltig_noten"));
        // The printed pages: the title with class, school year and section on top, the date
        // at the bottom left, the time at the bottom right.
        Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 9)));
        const QString text = druckvorschau(d.agb_Print, dir + QStringLiteral("/kue.pdf"),
                                           QStringLiteral("klassenuebersicht_druckvorschau"));
        Clock::reset();
        const QStringList seiten = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_FALSE(seiten.isEmpty());
        for (const QString& seite : seiten) {
            const QStringList zeilen = seite.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(zeilen.first().trimmed(), QStringLiteral("Leistungsdaten: Klassenübersicht: EF (2025 / 1)"));
            EXPECT_TRUE(zeilen.last().trimmed().startsWith(QStringLiteral("09.03.2026"))) << qPrintable(zeilen.last());
            EXPECT_TRUE(zeilen.last().trimmed().endsWith(QStringLiteral("14:05:09"))) << qPrintable(zeilen.last());
        }
        EXPECT_FALSE(text.contains(QStringLiteral("S_GUID"))) << "the hidden column is not printed";
        d.agb_Close->click();
    });
    w->actions()->get(QStringLiteral("Action_KlassenUebersichtZeigen"))->trigger();
    EXPECT_EQ(wahl->runs, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "no missing-grades question, no message";
    // The radio settings go back to the program state (and so to the settings file).
    EXPECT_EQ(WLQDat.KUeD.NotenPunkte, 0);
    EXPECT_EQ(WLQDat.KUeD.AnzahlSpalten, 1);
    allesGeschuetztUndWiederOffen();
}

// Every column title of the overview stands whole at each step of the zoom slider, in one
// and in two columns per subject.
TEST_F(KUeTest, TitlesAreWholeAtEveryZoom)
{
    zeigeEF([](TFKlassenUebersicht& d) {
        d.show();
        QApplication::processEvents();
        struct Form {
            const char* name;
            QRadioButton* spalten;
            QRadioButton* werte;
        } formen[] = {{"zweispaltig_punkte", d.rbZweispaltig, d.rbPunkte},
                      {"einspaltig_noten", d.rbEinspaltig, d.rbNoten}};
        for (const Form& f : formen) {
            SCOPED_TRACE(f.name);
            f.spalten->click();
            f.werte->click();
            EXPECT_EQ(wlqtest::abgeschnitteneTitelBeiJedemZoom(*d.atb_Zoom, {d.asgKlassenUebersicht}), QStringList());
            d.atb_Zoom->setValue(-5);
            QApplication::processEvents();
            savePng(&d, QStringLiteral("klassenuebersicht_zoom_minus5_%1").arg(QLatin1String(f.name)));
            d.atb_Zoom->setValue(0);
        }
        d.agb_Close->click();
    });
}

// In every design the grades of the overview read, and keep their colours while doing so:
// a failing grade (5, 6, "4-", 4 points or less) stays red and a good one stays green, as drawn,
// with grades and with points.
TEST_F(KUeTest, GradeColoursReadAndKeepTheirHueInEveryDesign)
{
    zeigeEF([](TFKlassenUebersicht& d) {
        d.resize(1000, 600);
        d.show();
        d.rbEinspaltig->click();
        Grid* g = d.asgKlassenUebersicht;
        const QStringList namen = DesignNames();
        for (QRadioButton* werte : {d.rbNoten, d.rbPunkte}) {
            werte->click();
            SCOPED_TRACE(werte->text().toStdString());
            for (int design = 0; design < namen.size(); ++design) {
                SCOPED_TRACE(namen[design].toStdString());
                ApplyDesignStyle(design);
                QApplication::processEvents();
                const QImage bild = g->view()->viewport()->grab().toImage();
                QHash<QString, int> farbig;
                for (int zeile = 0; zeile < g->shownRowCount(); ++zeile)
                    for (int spalte = 3; spalte < g->columnCount(); ++spalte) {
                        const QModelIndex i = g->view()->model()->index(zeile, spalte);
                        const QRect zelle = g->view()->visualRect(i);
                        if (g->isColumnHidden(spalte) || i.data().toString().trimmed().isEmpty()
                            || !bild.rect().contains(zelle) || g->view()->selectionModel()->isSelected(i))
                            continue;
                        const wlqtest::GezeichneteZelle z = wlqtest::gezeichneteZelle(bild, zelle);
                        const std::string was = "row " + std::to_string(zeile) + ", column " + std::to_string(spalte)
                            + " \"" + i.data().toString().toStdString() + "\"";
                        EXPECT_GE(z.kontrast, kLesbarerKontrast) << was;
                        const QString ton
                            = wlqtest::farbton(KUeNotenFarbe(i.data().toString(), werte == d.rbPunkte));
                        if (ton.isEmpty())
                            continue;
                        ++farbig[ton];
                        EXPECT_EQ(wlqtest::farbton(z.schrift).toStdString(), ton.toStdString()) << was << " drawn in " << z.schrift.name().toStdString();
                    }
                EXPECT_GT(farbig.value(QStringLiteral("rot")), 0) << "no red grade in sight";
                EXPECT_GT(farbig.value(QStringLiteral("grün")), 0) << "no green grade in sight";
                if (namen[design] == QStringLiteral("Office 2019 Schwarz") || namen[design] == QStringLiteral("Office 2013 Weiss"))
                    savePng(&d, QStringLiteral("klassenuebersicht_farben_%1_%2")
                                    .arg(werte == d.rbPunkte ? QStringLiteral("punkte") : QStringLiteral("noten"),
                                         QString(namen[design]).replace(u' ', u'_')));
            }
        }
        ApplyDesignStyle(-1);
        d.agb_Close->click();
    });
}

TEST_F(KUeTest, ABrokenFileIsReportedAndEverythingIsProtectedAgain)
{
    QFile::remove(kd("EF"));
    // The overview lies plain on disk and is no database at all.
    QFile f(kd("7a"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    int runs = 0;
    SetKlassenUebersichtRunner([&](TFKlassenUebersicht& d) {
        ++runs;
        EXPECT_EQ(d.asgKlassenUebersicht->rowCount(), 0);
        EXPECT_EQ(d.asgKlassenUebersicht->columnCount(), 4);
        EXPECT_FALSE(dm->IsOpen());
    });
    dialogs.answer(mrOK).answer(mrOK).answer(mrOK);
    Action_KlassenUebersichtZeigenExecute(*w);
    EXPECT_EQ(runs, 1);
    // The data module names the file it could not open and why (its repair failed too; no
    // exception leaves the opening); the window says what it means.
    ASSERT_EQ(dialogs.shown().size(), 3);
    EXPECT_TRUE(dialogs.shown()[0].instruction.contains(QStringLiteral("konnte nicht geöffnet werden")));
    EXPECT_TRUE(dialogs.shown()[1].instruction.startsWith(QStringLiteral("Fehler beim Öffnen der Notendatei")));
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler beim Einlesen der Klassenübersichtsdaten!"));
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(dm->OffeneDatei(), rzt);
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    dm->CloseDBRZT(false);
    EXPECT_TRUE(armoured(rzt));
}

TEST_F(KUeTest, NothingWithoutAnOpenGradeFileOrWithoutOverviews)
{
    int runs = 0;
    SetKlassenUebersichtRunner([&](TFKlassenUebersicht&) { ++runs; });
    WLQDat.IsOpenDBRZT = false;
    Action_KlassenUebersichtZeigenExecute(*w);
    WLQDat.IsOpenDBRZT = true;
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MU"); // "MU" does not take the files of "MUE"
    Action_KlassenUebersichtZeigenExecute(*w);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
