// The main window on a teacher's data folder made by tools/wlq-sample (the demo data of the
// start script): the start-up signs on, opens the grade file into the grade grids, and the
// close protects the file again and keeps the grid's column order and sort for the next run.
#include "core/connectionfile.h"
#include "core/cryptutils.h"
#include "core/datamodule.h"
#include "core/dialogs.h"
#include "core/keyconfig.h"
#include "core/logindialog.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/wlqdat.h"
#include "ui/leistungsdaten.h"
#include "ui/mainwindow.h"
#include "ui/ribbon.h"
#include "ui/startup.h"
#include "ui/wiring.h"

#include "support/png.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wlq;

// The password is used twice: it is written into the connection file as the user password in
// SetUp, and it is passed as PW= on the command line by start(). The login runner checks that the
// dialog's field holds it.
const QString kPasswort = QStringLiteral("Demo#2026");

// An unreadable or missing file gives an empty array, so the before-and-after comparison of the
// settings file treats a missing file as empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own data folder made by wlq-sample. SetUp and TearDown reset the program-wide
// state (key config, stop request, WLQDat, login runner), so no test sees what another left
// behind.
class MainWindowDatei : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so tests never share a data folder.
        sv = wlqtest::freshDir(QStringLiteral("mainwin/datei_") + QString::fromLatin1(info->name()));
        QProcess p;
        p.start(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"), {QStringLiteral("--out"), sv});
        // This waits at most 120 seconds. A hang fails here, before the exit code is checked.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // As the demo script does: the user password replaces the start password, and the
        // settings file knows the teacher.
        const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
        tLehrer l;
        tFTPVD f;
        ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
        // The connection file is rewritten under the same key with the start password cleared and
        // LKPassword set to kPasswort.
        l.WLQPassword.clear();
        l.LKPassword = kPasswort;
        ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, l, f));
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        // Reading first fills every field with the reader's defaults, so the written file differs
        // from them only in the lines set below. The `neu` flag is not checked.
        ReadEinstellungen(s, neu); // the reader's defaults
        s.ZeigeLerngruppen = s.ZeigeNotenDiagramm = s.ZeigeSuchdialoge = true;
        s.PunktSpalteAnzeigen = s.FSSpaltenAnzeigen = true;
        s.DVKKuerzel = l.Kuerzel;
        s.DVKPassword = kPasswort;
        ASSERT_TRUE(WriteEinstellungen(s));
        rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
        ASSERT_TRUE(QFile::exists(rzt));
        // Each sign-on is counted in `logins` and confirmed with Anmelden. The dialog's result is
        // what the start-up receives.
        SetLoginDialogRunner([this](TfLoginDlg& dlg) {
            ++logins;
            EXPECT_EQ(dlg.EPW->text(), kPasswort) << "from PW= on the command line";
            dlg.btnAnmelden->click();
            return dlg.result();
        });
    }
    void TearDown() override
    {
        // The window is destroyed first. A file still open is then closed through the data module
        // before the global dmWLQ is cleared and the module freed.
        window.reset();
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        dmWLQ = nullptr;
        dm.reset();
        startupErweiterungen() = StartupErweiterungen{};
        SetLoginDialogRunner({});
        ResetActiveKeyConfig();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
    }

    // A new program run: data module, wired main window, start-up with the demo arguments.
    bool start()
    {
        // The old window goes before a new data module replaces the global pointer. WLQDat is
        // reset so that settings come only from disk, as in a fresh run.
        window.reset();
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        WLQDat = TWLQDat();
        window = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*window);
        window->show();
        ProgrammStart s(*window);
        return s.run({QStringLiteral("SV=") + sv + QStringLiteral("/"), QStringLiteral("BN=MUE"),
                      QStringLiteral("PW=") + kPasswort},
                     sv);
    }
    Grid* grid() const { return window->Leistungsdaten->asgLeistungsdaten; }
    QString settingsFile() const { return sv + QStringLiteral("/Ini/WLQ.ini"); }
    // The main window record as the settings file holds it now.
    tFormular gespeichert() const
    {
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        ReadEinstellungen(s, neu);
        return s.Formularfenster;
    }

    QString sv, rzt;
    int logins = 0;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> window;
    ScriptedDialogResponder dialogs;
};

TEST_F(MainWindowDatei, StartUpOpensTheGradeFileIntoTheGrids)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(window->LD_Gelesen);
    EXPECT_TRUE(window->Leistungsdaten->LD_Gelesen());
    EXPECT_EQ(WLQDat.NotenDateiFN, rzt);
    ASSERT_GT(WLQDat.lstLeistungen.size(), 0);
    EXPECT_EQ(grid()->rowCount(), WLQDat.lstLeistungen.size());
    EXPECT_FALSE(IsPGPDatei(rzt)) << "plain while open";
    EXPECT_TRUE(window->StatusPanel1->text().contains(QStringLiteral("mue_2025_1")))
        << window->StatusPanel1->text().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WLQ-Zensurwerker"));
    // The search bars of both grids speak German.
    for (Grid* g : {grid(), window->Leistungsdaten->asgLerngruppen}) {
        QStringList texte;
        for (QPushButton* b : g->searchFooter()->findChildren<QPushButton*>())
            texte << b->text();
        EXPECT_TRUE(texte.contains(QStringLiteral("&nächster"))) << texte.join(u'|').toStdString();
    }
    window->resize(1280, 760);
    // Screenshots are taken of pages 0 and 2 of the control tabs.
    for (int p : {0, 2}) {
        window->atpSteuerung->setCurrentIndex(p);
        QApplication::processEvents();
        EXPECT_FALSE(wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_demo_%1").arg(p)).isEmpty());
    }
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().instruction.toStdString();
}

TEST_F(MainWindowDatei, ClosingProtectsTheFileAndKeepsOrderAndSortForTheNextRun)
{
    ASSERT_TRUE(start());
    const int n = grid()->columnCount();
    const int klasse = WLQDat.Spalten.Klasse;
    const int note = WLQDat.Spalten.Noten;
    ASSERT_GE(klasse, 0);
    // The grade column must lie beyond visual place 3, so that moving it there is a real move that
    // later runs can check.
    ASSERT_GT(note, 3);
    const int aufteilungVorher = gespeichert().Aufteilung[1];
    // The teacher sorts by class, descending, and moves the grade column to the first place
    // after the fixed columns.
    grid()->sortBy(klasse, Qt::DescendingOrder);
    QHeaderView* h = grid()->view()->horizontalHeader();
    // The column is moved from its current visual place to place 3. For example, if it sits at
    // visual 7, the columns at places 3 to 6 each shift one place to the right.
    h->moveSection(h->visualIndex(note), 3);
    ASSERT_EQ(h->logicalIndex(3), note);
    // The width of the splitter's second pane before closing. A zero width is handled in the check
    // on Aufteilung below.
    const int lgBreite = window->Leistungsdaten->splitter->sizes().value(1);

    WLQDat.NotenCheck = true;
    // Setting NotenCheck makes the close ask about missing grades. Answering mrYes lets it go
    // ahead.
    dialogs.answer(mrYes); // missing grades: close anyway
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(IsPGPDatei(rzt)) << "protected again";
    EXPECT_EQ(window->Leistungsdaten->asgLeistungsdaten->rowCount(), 0) << "the grids let go of the file";
    const tFormular f = gespeichert();
    // One descending sort key on the class column is stored as count, column and direction. With
    // klasse 2 the expected string is "1#2:D,".
    EXPECT_EQ(f.asgSortSettings[1], QStringLiteral("1#%1:D,").arg(klasse));
    EXPECT_TRUE(f.asgSettings[1].startsWith(QString::number(n) + QLatin1Char('#'))) << f.asgSettings[1].toStdString();
    // If the pane had no width, the stored split must stay the value the settings held before.
    EXPECT_EQ(f.Aufteilung[1], lgBreite > 0 ? lgBreite : aufteilungVorher);

    // Next run: same order and sort.
    ASSERT_TRUE(start());
    ASSERT_EQ(grid()->columnCount(), n);
    EXPECT_EQ(grid()->view()->horizontalHeader()->logicalIndex(3), note);
    ASSERT_EQ(grid()->sortKeys().size(), 1);
    EXPECT_EQ(grid()->sortKeys()[0].column, klasse);
    EXPECT_EQ(grid()->sortKeys()[0].order, Qt::DescendingOrder);
}

TEST_F(MainWindowDatei, DecliningToCloseKeepsFileAndGrids)
{
    ASSERT_TRUE(start());
    const int rows = grid()->rowCount();
    const QByteArray vorher = bytesOf(settingsFile());
    WLQDat.NotenCheck = true;
    // Answering mrNo cancels the close. The file stays open, the grids keep their rows and the
    // settings file is unchanged byte for byte.
    dialogs.answer(mrNo);
    window->close();
    ASSERT_EQ(dialogs.shown().size(), 1u) << "the sample file has rows without a grade";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(grid()->rowCount(), rows);
    EXPECT_TRUE(window->Leistungsdaten->LD_Gelesen());
    EXPECT_EQ(bytesOf(settingsFile()), vorher);
    // The file closed from the ribbon: grids empty, file protected.
    dialogs.answer(mrYes);
    window->Action_RZTDateiCloseExecute();
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_TRUE(IsPGPDatei(rzt));
}

} // namespace
