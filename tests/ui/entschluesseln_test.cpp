// "Entschlüsseln" on the file page of the main window, on a protected grade file made by
// tools/wlq-sample: the button writes a plain copy (read back with mdb-tables and
// mdb-export), the grade file is open again afterwards and protected again when closed.
#include "core/cryptutils.h"
#include "core/datamodule.h"
#include "core/dialogs.h"
#include "core/wlqdat.h"
#include "ui/mainwindow.h"
#include "ui/ribbon.h"
#include "ui/startup.h"
#include "ui/wiring.h"

#include "support/png.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Passphrase that wlq-sample protects the sample files with; SetUp also gives it to the teacher
// record in the program state.
const QString kPassphrase = QStringLiteral("Probe#Passphrase-7");

// Runs a program to its end and returns its standard output followed by its standard error;
// `exitCode` gets the exit code, or -1 when the program did not start, ran longer than two minutes
// or crashed.
QString run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished also returns false when the process never started, so a missing tool ends up
    // here as well.
    if (!p.waitForFinished(120000)) {
        *exitCode = -1;
        return QStringLiteral("<timeout or not started: %1>").arg(program);
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams go into one text so that a failed assertion can print everything the tool said.
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

class Entschluesseln : public ::testing::Test {
protected:
    // Builds a fresh sample folder per test, named after the test, points the program state's
    // paths into it and opens the protected grade file in the shown main window; the last two
    // asserts check that opening left the file plain on disk.
    void SetUp() override
    {
        // The program state is global, so it is reset first and nothing of an earlier test carries
        // over.
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("ribbon/entschluesseln_") + QString::fromLatin1(info->name()));
        int code = -1;
        const QString out =
            run(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"), {"--out", dir, "--passphrase", kPassphrase}, &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        WLQDat.KeyPath = dir + QStringLiteral("/Key/");
        WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        // NotenPath ends in a slash, so the file name is appended directly.
        rzt = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");
        ASSERT_TRUE(QFile::exists(rzt));
        ASSERT_TRUE(IsPGPDatei(rzt));
        dm = std::make_unique<TdmWLQ>();
        // Global pointer to the fixture's data module; TearDown sets it back to null before the
        // module is freed.
        dmWLQ = dm.get();
        w = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*w);
        w->atpSteuerung->show();
        w->pcWLQ->show();
        // With the actions enabled the ribbon button is enabled, which the first test asserts.
        w->SetActionsEnabled(true);
        w->show();
        w->notendatei.open(rzt, false);
        ASSERT_TRUE(WLQDat.IsOpenDBRZT);
        ASSERT_FALSE(IsPGPDatei(rzt)) << "plain while open";
    }
    void TearDown() override
    {
        // The window goes first, then the data module; a grade file still open is closed with
        // NotenCheck cleared, as schliessen() does.
        w.reset();
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dmWLQ = nullptr;
        dm.reset();
        // Startup extensions and program state go back to their defaults for the next test.
        startupErweiterungen() = StartupErweiterungen{};
        WLQDat = TWLQDat();
    }
    QToolButton* knopf() const
    {
        // Looked up by object name on the first ribbon page; null when the button is absent, which
        // the first test asserts against.
        return w->atpSteuerung->page(0)->findChild<QToolButton*>(QStringLiteral("btn_Action_NotendateiDecrypt"));
    }
    void schliessen()
    {
        WLQDat.NotenCheck = false;
        // A fatal assertion in a void helper only leaves the helper, so the calling test goes on
        // to its next checks.
        ASSERT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    }

    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> w;
    // Records every message the program shows; the tests expect none on success.
    ScriptedDialogResponder dialogs;
};

TEST_F(Entschluesseln, ButtonWritesPlainCopyAndReopensTheGradeFile)
{
    ASSERT_NE(knopf(), nullptr);
    ASSERT_TRUE(knopf()->isEnabled());
    int gefragt = 0;
    // Stands in for the save dialog; counting its calls shows the button asks for the target
    // exactly once.
    w->entschluesselnZiel = [&] {
        ++gefragt;
        return dir + QStringLiteral("/Kopie"); // the grade-file extension is added
    };
    knopf()->click();
    EXPECT_EQ(gefragt, 1);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "no message on success";
    const QString kopie = dir + QStringLiteral("/Kopie.rzt");
    ASSERT_TRUE(QFile::exists(kopie));
    EXPECT_FALSE(IsPGPDatei(kopie));
    int code = -1;
    // With -1, mdb-tables prints one table name per line, so the name is looked for among the
    // split lines.
    const QString tabellen = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), kopie}, &code);
    ASSERT_EQ(code, 0) << qPrintable(tabellen);
    EXPECT_TRUE(tabellen.split(QLatin1Char('\n')).contains(QStringLiteral("SchuelerLeistungsDaten")))
        << qPrintable(tabellen);
    const QString zeilen = run(QStringLiteral("mdb-export"), {kopie, QStringLiteral("SchuelerLeistungsDaten")}, &code);
    ASSERT_EQ(code, 0);
    // mdb-export prints a header line and then one line per row: a header alone gives one newline,
    // one row gives two, so more than one means at least one grade row.
    EXPECT_GT(zeilen.count(QLatin1Char('\n')), 1) << "the copy holds the grades";

    // The grade file is open again (plain, in place) and protected once it is closed.
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_FALSE(IsPGPDatei(rzt));
    schliessen();
    EXPECT_TRUE(IsPGPDatei(rzt));
    // Compared in whole seconds since the epoch.
    EXPECT_EQ(QFileInfo(kopie).lastModified().toSecsSinceEpoch(), QFileInfo(rzt).lastModified().toSecsSinceEpoch())
        << "the copy carries the grade file's date";
}

TEST_F(Entschluesseln, OwnNameOnlyReopensAndCancelDoesNothing)
{
    // The folder's file list before both clicks, compared at the end to show that no file was
    // added.
    const QStringList vorher = QDir(WLQDat.NotenPath).entryList(QDir::Files);
    // Cancelled save dialog: the file stays open, nothing is written.
    w->entschluesselnZiel = [] { return QString(); };
    knopf()->click();
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_FALSE(IsPGPDatei(rzt));

    // The grade file's own name: closed (protected) and opened again, no other file.
    w->entschluesselnZiel = [this] { return rzt; };
    knopf()->click();
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(QDir(WLQDat.NotenPath).entryList(QDir::Files), vorher);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    schliessen();
    EXPECT_TRUE(IsPGPDatei(rzt));
}

} // namespace
