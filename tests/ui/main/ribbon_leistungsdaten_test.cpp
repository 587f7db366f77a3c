// The grade page's actions in the running main window on a protected grade file made by
// tools/wlq-sample: a learning-group filter, the copy of one grade (read back from the file
// with mdb-export after the close) and the export with its log line.
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "core/data/lookups.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "widgets/grid.h"
#include "widgets/gridexport.h"

#include "support/png.h"
#include "support/sampledata.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Passphrase handed to makeSampleData when the protected sample grade file for each test is built.
const QString kPassphrase = QStringLiteral("Filter#Probe-18");

// Each test gets its own folder, a sample grade file, a data module and a wired, shown main window
// with that file already open; TearDown takes these down again in the reverse order.
class RibbonLeistungsdaten : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global state is reset to its defaults first, so that nothing a previous test left in
        // WLQDat reaches this one; TearDown resets it again.
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so the tests never share files.
        dir = wlqtest::freshDir(QStringLiteral("ribbon/ld_") + QString::fromLatin1(info->name()));
        WLQDat.IniPath = dir + QStringLiteral("/leer/");
        bool neu = false;
        // Reads the settings from IniPath into WLQDat before the sample data is made; neu receives
        // its flag and is not checked here.
        ReadEinstellungen(WLQDat, neu);
        QString fehler;
        // rzt is the path of the protected grade file; an empty result means it could not be made,
        // and fehler says why.
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {}, &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
        WLQDat.PunktSpalteAnzeigen = WLQDat.KursSpalteAnzeigen = WLQDat.KursArtSpalteAnzeigen = true;
        dm = std::make_unique<TdmWLQ>();
        // The global module pointer refers to the fixture's module; TearDown sets it back to
        // nullptr before the module is destroyed.
        dmWLQ = dm.get();
        w = std::make_unique<TFWLQ>(false);
        // The window's parts are connected before anything is shown or triggered; the grade file
        // is opened only after this.
        VerbindeProgrammteile(*w);
        w->atpSteuerung->show();
        w->pcWLQ->show();
        // Actions are enabled as after a sign-on, so that ausfuehren's triggers run their
        // handlers.
        w->SetActionsEnabled(true);
        w->resize(1400, 800);
        w->show();
        // After the open, WLQDat.IsOpenDBRZT must be set, or no test in this file can run.
        w->notendatei.open(rzt, false);
        ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    }
    void TearDown() override
    {
        // A test's export chooser captures that test's locals by reference, so it is cleared
        // before those locals go out of scope.
        SetExportFormatChooser({});
        // The window goes first, then the grade file is closed and the module released.
        w.reset();
        if (dm && dm->IsOpen()) {
            // NotenCheck is cleared before each close in this file, here as in ausDerDatei.
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dmWLQ = nullptr;
        dm.reset();
        startupErweiterungen() = StartupErweiterungen{};
        WLQDat = TWLQDat();
    }
    LeistungsdatenWidget* ld() const { return w->Leistungsdaten; }
    Grid* grid() const { return ld()->asgLeistungsdaten; }
    // Runs the named action through its QAction, as a click on its ribbon button would.
    void ausfuehren(const char* action) { w->actions()->get(QString::fromLatin1(action))->trigger(); }
    QString logText() const
    {
        // The whole log file, decoded as Windows-1252; when it cannot be opened the text is empty,
        // so counts on it come out as 0.
        QFile f(WLQDat.LProtFN);
        return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
    }
    // The learning group with this course number is chosen in the pick list.
    void waehleKurs(const QString& nr)
    {
        // Stays -1 when no group has this number; with several matches the last one wins.
        int index = -1;
        for (int i = 0; i < WLQDat.slLerngruppen.size(); ++i)
            if (GetField(5, kFeldTrenner, WLQDat.slLerngruppen[i]).trimmed() == nr)
                index = i;
        ASSERT_GE(index, 0) << "no group " << qPrintable(nr);
        // The pick list is replaced by a callback that answers with the found index, so no dialog
        // opens.
        ld()->umgebung().lerngruppeWaehlen = [index](const QStringList&) { return index; };
        ausfuehren("Action_LDFilterLerngruppe");
    }
    // The records of the shown rows.
    QList<tLeistung> gezeigt() const
    {
        QList<tLeistung> out;
        // Only the rows the filter leaves visible are walked; realRow maps a shown position to the
        // grid's row.
        for (int i = 0; i < grid()->shownRowCount(); ++i) {
            tLeistung l;
            ld()->GetLeistung(grid()->realRow(i), l);
            out << l;
        }
        return out;
    }
    // Closes the grade file (protecting it again) and reads a table of a decrypted copy.
    QList<QHash<QString, QString>> ausDerDatei(const QString& table)
    {
        // The order matters: the grade page lets go of the file first, then the module close must
        // report Geschlossen, and only then is the file decrypted.
        WLQDat.NotenCheck = false;
        ld()->SchliesseNotendatei();
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        const QString kopie = dir + QStringLiteral("/kopie.mdb");
        // mdb-export cannot read the protected file, so a decrypted copy is read instead.
        EXPECT_TRUE(DecryptNotendatei(rzt, kopie));
        QString fehler;
        // Each row comes back as a map from field name to its text.
        const auto rows = wlqtest::mdbExportRows(kopie, table, &fehler);
        EXPECT_FALSE(rows.isEmpty()) << qPrintable(fehler);
        return rows;
    }

    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> w;
    ScriptedDialogResponder dialogs;
};

TEST_F(RibbonLeistungsdaten, LearningGroupWithCourseNumberShowsItsRowsWhateverTheirClasses)
{
    // Ribbon buttons carry the object name "btn_" plus their action's name.
    auto* loeschen = w->findChild<QToolButton*>(QStringLiteral("btn_Action_LDFilterDelete"));
    ASSERT_NE(loeschen, nullptr);
    EXPECT_TRUE(loeschen->isHidden()) << "no filter, nothing to delete";
    // Counts the records of course 801 among all loaded grades; e.g. five such records mean the
    // filter must show exactly five rows.
    int imKurs = 0;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        imKurs += l.Kurs_ID == 801 ? 1 : 0;
    ASSERT_GT(imKurs, 0);
    waehleKurs(QStringLiteral("801"));
    const QList<tLeistung> rows = gezeigt();
    EXPECT_EQ(rows.size(), imKurs);
    for (const tLeistung& l : rows)
        EXPECT_EQ(l.Kurs_ID, 801);
    EXPECT_FALSE(loeschen->isHidden());
    EXPECT_TRUE(ld()->filterAnzeige().contains(QStringLiteral("Kurs  = F-WP")));
    wlqtest::savePng(w.get(), QStringLiteral("ribbon_ld_filter_kurs"));

    // Deleting the filter shows every row again and hides its own button.
    ausfuehren("Action_LDFilterDelete");
    EXPECT_EQ(grid()->shownRowCount(), grid()->rowCount());
    EXPECT_TRUE(loeschen->isHidden());
    EXPECT_EQ(ld()->filterAnzeige().last(), QStringLiteral("-- kein Filter gesetzt --"));
}

// "Kopieren" (Alt+K) puts the grade of the current row into the empty grade cells of the
// shown rows; the file holds it afterwards, with points and the modified mark.
TEST_F(RibbonLeistungsdaten, CopyOfAGradeReachesTheFile)
{
    waehleKurs(QStringLiteral("801"));
    const tSpalten sp = WLQDat.Spalten;
    // von is the first graded shown row (a grid row), the copy's source; leer collects the IDs of
    // ungraded shown rows, which are the ones to fill.
    int von = -1;
    QSet<int> leer, benotet;
    for (int i = 0; i < grid()->shownRowCount(); ++i) {
        const int r = grid()->realRow(i);
        tLeistung l;
        ASSERT_TRUE(ld()->GetLeistung(r, l));
        if (l.NotenKrz.isEmpty())
            leer << l.Leistung_ID;
        else if (von < 0)
            von = r;
        else
            benotet << l.Leistung_ID;
    }
    ASSERT_GE(von, 0);
    ASSERT_FALSE(leer.isEmpty()) << "the sample's course has rows without a grade";
    const QString note = grid()->cell(von, sp.Noten);
    // The points the file must hold for the copied grade.
    const QString punkte = GetPunkteZuNote(note);
    // The grade of every record before the copy, keyed by ID, to check that the other rows keep
    // theirs.
    QHash<int, QString> vorher;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        vorher.insert(l.Leistung_ID, l.NotenKrz);
    // Only the log text written after this point is examined.
    const QString logVorher = logText();

    // Alt+K sent by QTest reaches the shortcut only once the window is active.
    QApplication::setActiveWindow(w.get());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    grid()->setCurrent(von, sp.Noten);
    grid()->view()->setFocus();
    // The answers are used in order: yes to copying, no to the second question.
    dialogs.answer(mrYes).answer(mrNo); // copy; do not overwrite
    QTest::keyClick(grid()->view(), Qt::Key_K, Qt::AltModifier);
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Note '") + note + QStringLiteral("' auf alle Schüler übertragen?"));

    // The new log lines are the tail beyond the old length.
    const QString neu = logText().mid(logVorher.size());
    // One log line per filled cell: five empty rows must give five lines.
    EXPECT_EQ(neu.count(QStringLiteral("Leistungsdaten ändern: NotenKrz: x -> ") + note), leer.size()) << qPrintable(neu);
    for (const auto& rec : ausDerDatei(QStringLiteral("SchuelerLeistungsDaten"))) {
        const int id = rec.value(QStringLiteral("Leistung_ID")).toInt();
        if (leer.contains(id)) {
            EXPECT_EQ(rec.value(QStringLiteral("NotenKrz")), note) << id;
            EXPECT_EQ(rec.value(QStringLiteral("Punkte")), punkte) << id;
            EXPECT_EQ(rec.value(QStringLiteral("Modifiziert")), QStringLiteral("1")) << id;
        } else if (vorher.contains(id)) { // rows the grid shows at all
            EXPECT_EQ(rec.value(QStringLiteral("NotenKrz")), vorher.value(id)) << id << " is not a row to fill";
        }
    }
}

TEST_F(RibbonLeistungsdaten, ExportWritesTheShownRowsAndLogsOnlyWhatWasWritten)
{
    waehleKurs(QStringLiteral("801"));
    // Given without an extension; the export writes datei plus ".csv".
    const QString datei = dir + QStringLiteral("/export");
    QChar buchstabe = u'C';
    // buchstabe is captured by reference, so changing it below changes the format chosen by the
    // next export.
    SetExportFormatChooser([&](tExportFormat& f) {
        f.Format = buchstabe;
        f.FileName = datei;
    });
    // One OK for the message that the data was saved.
    dialogs.answer(mrOK); // "Daten wurden gespeichert"
    ausfuehren("Action_LDExport");
    QFile csv(datei + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Lines end in CR LF; the first holds the column titles.
    const QStringList zeilen = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(zeilen.size(), grid()->shownRowCount() + 1) << "the titles and the shown rows";
    EXPECT_TRUE(zeilen.value(0).contains(QStringLiteral("Klasse;Name;Fach")));
    EXPECT_EQ(logText().count(QStringLiteral("Datenexport: Leistungsdaten")), 1);

    // With this format letter nothing is written, so the count of export lines stays at 1.
    buchstabe = u'~'; // the format window closed without a choice
    ausfuehren("Action_LDExport");
    EXPECT_EQ(logText().count(QStringLiteral("Datenexport: Leistungsdaten")), 1);
}

} // namespace
