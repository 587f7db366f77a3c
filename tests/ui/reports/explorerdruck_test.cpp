// The report explorer and the preview on data in memory: grids as built, the checks before
// printing, "Neu", damaged layouts, the window's keys and record, and the preview's pages,
// printer and PDF output read back by pdftotext.
#include "ui/reports/explorerdruck.h"

#include "core/config/settings.h"
#include "core/data/notendatei.h"
#include "core/report/vorlagen.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "support/bildschirme.h"
#include "support/gridbreiten.h"
#include "support/listenzeile.h"
#include "support/png.h"
#include "support/process.h"
#include "support/reportdaten.h"
#include "ui/reports/designer/reportdesigner.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace wlq;

namespace {

// Builds one grade record through the shared report helper, always passing the same last argument,
// so the tests below vary only name, class, subject, grade and id.
tLeistung leistung(const QString& name, const QString& klasse, const QString& fach, const QString& note, int id)
{
    return wlqtest::reportLeistung(name, klasse, fach, note, id, QStringLiteral("2"));
}

// Returns an empty array when the file cannot be opened, so a missing file never equals a
// non-empty expected content.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from a reset global WLQDat with two learning groups, three grade records and
// two class-teacher pupils. Tests install hooks on the windows through static setters and script
// dialog answers through the responder. TearDown removes every hook, because the lambdas capture
// locals of a finished test.
class ExplorerDruck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WLQDat is global state the windows read and write, so it is reset before anything else
        // is filled in.
        WLQDat = TWLQDat();
        dir = wlqtest::freshDir(QStringLiteral("report-explorer"));
        // The display settings of a first run (colours, font size).
        wlqtest::reportUmgebung(dir);
        // Two groups, 5a Deutsch and 6b Mathematik; the grid test reads "Mathematik" back from row
        // 1, column 3.
        WLQDat.slLerngruppen = {wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"}),
                                wlqtest::listenZeile({"6b", "Mathematik", "PUK", "", "-1", "0020"})};
        // Two records belong to 5a Deutsch and one to 6b Mathematik, with ids 1 to 3.
        WLQDat.lstLeistungen = {leistung(QStringLiteral("Alt, Eva"), QStringLiteral("5a"), QStringLiteral("Deutsch"), QStringLiteral("2+"), 1),
                                leistung(QStringLiteral("Berg, Ole"), QStringLiteral("5a"), QStringLiteral("Deutsch"), QStringLiteral("3"), 2),
                                leistung(QStringLiteral("Cem, Ali"), QStringLiteral("6b"), QStringLiteral("Mathematik"), QStringLiteral("1"), 3)};
        // The same object is filled, added under "{B}", then changed and added under "{A}". The
        // grid test expects "Alt, Eva" in row 0, so the pupil grid does not follow insertion
        // order.
        TKSchueler s;
        s.Klasse = QStringLiteral("7a");
        s.NachVorName = QStringLiteral("Berg, Ole");
        s.SumFehlstd = 4;
        s.ASV = QStringLiteral("Hilft gern.");
        WLQDat.dicKSchueler.Add(QStringLiteral("{B}"), s);
        s.NachVorName = QStringLiteral("Alt, Eva");
        s.SumFehlstd = 0;
        s.ASV.clear();
        WLQDat.dicKSchueler.Add(QStringLiteral("{A}"), s);
    }
    // Every setter is given an empty function; a hook left set would call a lambda whose captured
    // references point into a test that has ended.
    void TearDown() override
    {
        SetExplorerDruckRunner({});
        SetExplorerDruckDialoge({});
        SetReportVorschauRunner({});
        SetReportDesignerRunner({});
        TfReportVorschau::setPrinterHook({});
        TfReportVorschau::setPdfFileHook({});
        WLQDat = TWLQDat();
    }
    // A copy of a template as the teacher's report file.
    QString reportDatei(const QString& name, const QString& vorlage)
    {
        // The old copy is removed first because QFile::copy fails when the destination already
        // exists.
        const QString f = WLQDat.ReportPath + name;
        QFile::remove(f);
        EXPECT_TRUE(QFile::copy(WLQDat.VorlagenPath + vorlage, f));
        return f;
    }
    // Lists the instruction text of every dialog shown so far, in the order shown.
    QStringList instructions() const
    {
        QStringList out;
        for (const auto& d : dialogs.shown())
            out << d.instruction;
        return out;
    }
    QString dir;
    // Tests queue a result with answer() before an action that may open a dialog, then read back
    // shown() or last().
    ScriptedDialogResponder dialogs;
};

// Texts of a PDF file through pdftotext (in reading order, one line per line).
QString pdfText(const QString& pdf)
{
    // The exit code starts at -1, so a program that could not be run is never taken for success.
    // On failure, the output is added to the message.
    int code = -1;
    const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    EXPECT_EQ(code, 0) << text.toStdString();
    return text;
}

} // namespace

TEST_F(ExplorerDruck, GridsAsBuiltAndTheClassTeacherPageOnlyWhenAsked)
{
    // The argument true builds the window with the class-teacher page; the end of this test builds
    // one with false.
    TfWLQExplorerDruck w(true);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report-Explorer"));
    ASSERT_EQ(w.asgLG->rowCount(), 2);
    // Nine columns, of which 6 and 8 are hidden.
    EXPECT_EQ(w.asgLG->columnCount(), 9);
    EXPECT_TRUE(w.asgLG->isChecked(0, 0));
    EXPECT_FALSE(w.asgLG->isChecked(1, 0)) << "only the first group starts ticked";
    EXPECT_TRUE(w.asgLG->isColumnHidden(6));
    EXPECT_TRUE(w.asgLG->isColumnHidden(8));
    EXPECT_EQ(w.asgLG->cell(1, 3), QStringLiteral("Mathematik"));
    // The pupils sorted by class and name, all ticked.
    ASSERT_EQ(w.asgKL->rowCount(), 2);
    EXPECT_EQ(w.asgKL->cell(0, 3), QStringLiteral("Alt, Eva"));
    // Row 1 is "Berg, Ole", who was set up with 4 missed hours and a non-empty ASV text; Alt's ASV
    // is empty.
    EXPECT_EQ(w.asgKL->cell(1, 4), QStringLiteral("4"));
    EXPECT_EQ(w.asgKL->cell(1, 8), QStringLiteral("X"));
    EXPECT_TRUE(w.asgKL->isChecked(0, 0) && w.asgKL->isChecked(1, 0));
    EXPECT_TRUE(w.aopDruckoptionen->isTabVisible(1));
    EXPECT_TRUE(w.Action_ShowDesigner->isEnabled());
    // Changing the tab switches ReportModus, so the tab decides which report kind is printed.
    w.aopDruckoptionen->setCurrentIndex(1);
    EXPECT_EQ(w.ReportModus, dmKlassenLeitung);
    w.aopDruckoptionen->setCurrentIndex(0);
    EXPECT_EQ(w.ReportModus, dmLeistungsdaten);
    // The title of the check-box column ticks and unticks every row.
    emit w.asgLG->titleClicked(0);
    EXPECT_TRUE(w.asgLG->isChecked(0, 0) && w.asgLG->isChecked(1, 0));
    emit w.asgLG->titleClicked(0);
    EXPECT_FALSE(w.asgLG->isChecked(0, 0) || w.asgLG->isChecked(1, 0));
    emit w.asgLG->titleClicked(0);
    wlqtest::savePng(&w, QStringLiteral("report-explorer"));
    w.aopDruckoptionen->setCurrentIndex(1);
    wlqtest::savePng(&w, QStringLiteral("report-explorer-klassenleitung"));

    TfWLQExplorerDruck ohne(false);
    // Without the class-teacher option, the tab is hidden and the pupil grid stays empty.
    EXPECT_FALSE(ohne.aopDruckoptionen->isTabVisible(1));
    EXPECT_EQ(ohne.asgKL->rowCount(), 0);
}

TEST_F(ExplorerDruck, ChecksBeforePrintingAndADamagedLayoutFileAreReported)
{
    // The file is given a text in another layout format, which the reader must reject.
    const QString kaputt = WLQDat.ReportPath + QStringLiteral("Alt.rLG");
    {
        QFile f(kaputt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("object ppReport: TppReport\n  Template.FileName = 'x'\nend\n");
    }
    bool vorschau = false;
    SetReportVorschauRunner([&](TfReportVorschau&) { vorschau = true; });
    TfWLQExplorerDruck w(true);
    w.show();
    struct Case {
        QString datei;
        bool ohneAuswahl;
        QString meldung;
        TaskDialogIcon icon;
    };
    // The order of the checks is tested. The first case uses the damaged file without a ticked
    // group and still gets the group message, so the selection check comes before any file check.
    // Then come an empty name, a missing file and the damaged file, whose message names only
    // 'Alt.rLG'.
    const QList<Case> cases = {
        {kaputt, true, QStringLiteral("Es wurde noch keine Lerngruppe gewählt. Markieren Sie zumindest eine Lerngruppe, für die der Ausdruck erfolgen soll."), tiInformation},
        {QString(), false, QStringLiteral("Es wurde noch keine Reportdatei festgelegt. Klicken Sie auf \"Neu\" und legen eine neue Reportdatei fest."), tiInformation},
        {WLQDat.ReportPath + QStringLiteral("fehlt.rLG"), false, QStringLiteral("Reportdatei nicht gefunden!"), tiError},
        {kaputt, false, QStringLiteral("Reportdatei 'Alt.rLG' kann nicht gelesen werden: die Datei stammt aus einem älteren Reportprogramm und hat nicht das Format dieses Programms. Legen Sie mit \"Neu\" eine neue Reportdatei an."), tiError},
    };
    for (const Case& c : cases) {
        // Each round sets the tick and the file name, queues OK and prints. The preview runner
        // must never run.
        w.asgLG->setChecked(0, 0, !c.ohneAuswahl);
        w.afneLDReportDatei->setText(c.datei);
        dialogs.answer(mrOK);
        w.Action_StartPrint->trigger();
        ASSERT_FALSE(dialogs.shown().isEmpty());
        EXPECT_EQ(dialogs.last().instruction, c.meldung);
        EXPECT_EQ(dialogs.last().icon, c.icon) << c.meldung.toStdString();
        EXPECT_FALSE(vorschau);
    }
    // No learning groups at all: one blank row, which never counts as a choice.
    WLQDat.slLerngruppen.clear();
    // With no learning groups, the grid still has one blank row; ticking it must not satisfy the
    // selection check, even with a valid report file.
    TfWLQExplorerDruck leer(false);
    ASSERT_EQ(leer.asgLG->rowCount(), 1);
    EXPECT_EQ(leer.asgLG->cell(0, 1), QString());
    leer.asgLG->setChecked(0, 0, true);
    leer.afneLDReportDatei->setText(reportDatei(QStringLiteral("liste.rLG"), report::kLDVorlage));
    dialogs.answer(mrOK);
    leer.Action_StartPrint->trigger();
    EXPECT_TRUE(dialogs.last().instruction.startsWith(QStringLiteral("Es wurde noch keine Lerngruppe gewählt.")));
    // No pupil ticked on the class-teacher page.
    w.aopDruckoptionen->setCurrentIndex(1);
    // All pupils start ticked, so one click on the title unticks all of them. The valid copied
    // file leaves only the pupil check to fail.
    emit w.asgKL->titleClicked(0);
    w.afneKLReportDatei->setText(reportDatei(QStringLiteral("bogen.rKL"), report::kKLVorlage));
    dialogs.answer(mrOK);
    w.Action_StartPrint->trigger();
    EXPECT_TRUE(dialogs.last().instruction.startsWith(QStringLiteral("Es wurde noch kein Schüler gewählt.")));
    EXPECT_FALSE(vorschau);
}

// A layout whose sub-report runs on its own band's pipeline would print every group inside
// every group: neither printed nor opened in the designer, with a German message.
TEST_F(ExplorerDruck, ASubReportOnItsOwnBandsPipelineIsRefused)
{
    const QString datei = WLQDat.ReportPath + QStringLiteral("Schleife.rLG");
    {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The sub-report "Innen" uses pipeline Lerngruppen inside a detail band of the same
        // pipeline.
        f.write("WLQ-Report 1\nreport pipeline=Lerngruppen\n  band kind=detail height=12\n"
                "    subreport name=Innen x=0 y=0 w=100 h=10 pipeline=Lerngruppen\n      band kind=detail height=5\n"
                "        field x=0 y=0 w=40 h=5 field=Lerngruppen.FachBez\n      end\n    end\n  end\nend\n");
    }
    bool vorschau = false, designer = false;
    SetReportVorschauRunner([&](TfReportVorschau&) { vorschau = true; });
    SetReportDesignerRunner([&](TfReportDesigner&) { designer = true; });
    TfWLQExplorerDruck w(true);
    w.show();
    w.asgLG->setChecked(0, 0, true);
    w.afneLDReportDatei->setText(datei);
    // Printing and opening the designer both refuse with the same message and error icon, naming
    // the full path.
    for (QAction* a : {w.Action_StartPrint, w.Action_ShowDesigner}) {
        dialogs.answer(mrOK);
        a->trigger();
        ASSERT_FALSE(dialogs.shown().isEmpty());
        EXPECT_EQ(dialogs.last().instruction,
                  QStringLiteral("Die Reportdatei '") + datei
                      + QStringLiteral("' lässt sich so nicht drucken: Der Unterbericht „Innen: Lerngruppen“ im Band "
                                       "„Detail“ läuft auf der Pipeline „Lerngruppen“, über die sein Band schon läuft. "
                                       "Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „Lerngruppen“ folgt."));
        EXPECT_EQ(dialogs.last().icon, tiError);
    }
    SetReportDesignerRunner({});
    EXPECT_FALSE(vorschau);
    EXPECT_FALSE(designer);
    // The template prints.
    w.afneLDReportDatei->setText(reportDatei(QStringLiteral("liste.rLG"), report::kLDVorlage));
    // No answer is queued here; the unchanged dialog count shows the template prints without any
    // message.
    const int vorher = int(dialogs.shown().size());
    w.Action_StartPrint->trigger();
    EXPECT_EQ(int(dialogs.shown().size()), vorher);
    EXPECT_TRUE(vorschau);
}

TEST_F(ExplorerDruck, NeuCopiesTheTemplateAndNeverOverwrites)
{
    QStringList titles;
    QString antwort;
    // The first member of the dialog struct is left empty. The second stands in for the save-file
    // question: it records title, folder and filter, and returns the path set in antwort, where an
    // empty path means cancelled.
    SetExplorerDruckDialoge({{}, [&](const QString& title, const QString& folder, const QString& filter) {
                                 titles << title + QStringLiteral(" | ") + folder + QStringLiteral(" | ") + filter;
                                 return antwort;
                             }});
    TfWLQExplorerDruck w(true);
    w.show();
    // A new name gets the extension and a copy of the template.
    antwort = WLQDat.ReportPath + QStringLiteral("Notenliste.txt");
    w.Action_AddReport->trigger();
    const QString neu = WLQDat.ReportPath + QStringLiteral("Notenliste.rLG");
    EXPECT_EQ(w.afneLDReportDatei->text(), neu);
    EXPECT_EQ(bytesOf(neu), report::ReportVorlage(report::kLDVorlage));
    ASSERT_EQ(titles.size(), 1);
    // The title carries the page name; the folder is the report folder with a trailing slash; the
    // filter lists only *.rLG.
    EXPECT_EQ(titles[0], QStringLiteral("Leistungsdaten: Neue Reportdatei festlegen ... | ") + dir
                             + QStringLiteral("/Reports/ | Lerngruppen - Reports (*.rLG)"));
    // An existing name is chosen as it is.
    const QString eigene = WLQDat.ReportPath + QStringLiteral("Eigene.rKL");
    {
        QFile f(eigene);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("meine Arbeit");
    }
    w.aopDruckoptionen->setCurrentIndex(1);
    // "Eigene" gains ".rKL" on the class-teacher page. That file exists, so it is chosen and its
    // content "meine Arbeit" stays untouched.
    antwort = WLQDat.ReportPath + QStringLiteral("Eigene");
    w.Action_AddReport->trigger();
    EXPECT_EQ(w.afneKLReportDatei->text(), eigene);
    EXPECT_EQ(bytesOf(eigene), QByteArray("meine Arbeit"));
    EXPECT_TRUE(titles.last().startsWith(QStringLiteral("Klassenleitung: Neue Reportdatei festlegen ... |")));
    // Cancelled: nothing changes.
    antwort.clear();
    // An empty answer leaves the field as it was.
    w.Action_AddReport->trigger();
    EXPECT_EQ(w.afneKLReportDatei->text(), eigene);
    // Without the template: the error, no file, no question.
    QFile::remove(WLQDat.VorlagenPath + report::kKLVorlage);
    const int asked = int(titles.size());
    dialogs.answer(mrOK);
    w.Action_AddReport->trigger();
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Vorlagendatei ") + WLQDat.VorlagenPath
                                              + QStringLiteral("Klassenleitung_Rpt.Vorlage nicht gefunden. Führen Sie entweder eine vollständige Installation durch oder kopieren Sie die Datei in den Vorlagenordner."));
    EXPECT_EQ(dialogs.last().icon, tiError);
    EXPECT_EQ(titles.size(), asked);
    // That error is the only message dialog shown in this whole test.
    EXPECT_TRUE(instructions().size() == 1);
}

TEST_F(ExplorerDruck, KeysZoomAndTheNamesAndPlaceKeptAfterClosing)
{
    // The stored file name and window place are what the runner must find when the window opens.
    WLQDat.LDReportDateiFN = QStringLiteral("/alt/liste.rLG");
    WLQDat.ExplorerdruckFenster.L = 40;
    WLQDat.ExplorerdruckFenster.T = 30;
    WLQDat.ExplorerdruckFenster.W = 800;
    WLQDat.ExplorerdruckFenster.H = 600;
    SetExplorerDruckRunner([](TfWLQExplorerDruck& w) {
        EXPECT_EQ(w.afneLDReportDatei->text(), QStringLiteral("/alt/liste.rLG"));
        EXPECT_EQ(w.size(), QSize(800, 600));
        EXPECT_EQ(w.zoomSlider->value(), 1);
        const int size = w.asgLG->view()->font().pointSize();
        // Ctrl with the keypad plus raises the zoom from 1 to 2 and enlarges the grid font.
        QTest::keyClick(w.asgLG->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(w.zoomSlider->value(), 2);
        EXPECT_GT(w.asgLG->view()->font().pointSize(), size);
        // Twelve steps down from 2 would reach -10, but the slider stops at -5.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(w.asgLG->view(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(w.zoomSlider->value(), -5) << "not below -5";
        QTest::keyClick(w.asgLG->view(), Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(w.zoomSlider->value(), -5) << "only the keypad keys zoom";
        // A typed name of a file that does not exist is kept all the same.
        w.afneLDReportDatei->setText(QStringLiteral("/neu/gibt-es-nicht.rLG"));
        w.resize(700, 500);
    });
    // ShowExplorerDruck runs the hook in place of the user. Afterwards WLQDat must hold the typed
    // name and the 700 by 500 size.
    ShowExplorerDruck(false);
    EXPECT_EQ(WLQDat.LDReportDateiFN, QStringLiteral("/neu/gibt-es-nicht.rLG"));
    EXPECT_EQ(WLQDat.ExplorerdruckFenster.W, 700);
    EXPECT_EQ(WLQDat.ExplorerdruckFenster.H, 500);
}

// At its first size on each screen the status bar shows the grade file's date and time: the
// whole text where the screen has room for it, the path shortened in its middle where not.
TEST_F(ExplorerDruck, FirstSizeShowsTheFilesDateAndTime)
{
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("Noten")));
    // A real grade file is needed so GetNotendateiInfo can report its date and time.
    WLQDat.NotenDateiFN = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
    {
        QFile f(WLQDat.NotenDateiFN);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Notendatei");
    }
    const QString info = GetNotendateiInfo();
    // The text from the last " vom " to the end is the date and time that any shortened display
    // must keep.
    const qsizetype vom = info.lastIndexOf(QStringLiteral(" vom "));
    ASSERT_GT(vom, 0) << qPrintable(info);
    const QString datumZeit = info.mid(vom);
    const tFormular erststart = WLQDat.ExplorerdruckFenster;
    // The shared screen list, plus a medium screen.
    std::vector<wlqtest::Bildschirm> bildschirme(std::begin(wlqtest::kBildschirme), std::end(wlqtest::kBildschirme));
    bildschirme.push_back({"mittel", wlqtest::kMittlererBildschirm.size()});
    for (const wlqtest::Bildschirm& b : bildschirme) {
        SCOPED_TRACE(b.name);
        // Each screen begins from the first-run record, so the size from an earlier round cannot
        // carry over.
        WLQDat.ExplorerdruckFenster = erststart; // no place of an earlier round
        QWidget owner;
        // The window opens on the owner's screen, here placed centred on a screen of the given
        // size.
        wlqtest::besitzerInDerMitte(&owner, wlqtest::bildschirm(b.groesse));
        bool gezeigt = false;
        SetExplorerDruckRunner([&](TfWLQExplorerDruck& w) {
            // Events are processed first, so the label has been laid out and shortened before it
            // is read.
            QApplication::processEvents();
            gezeigt = true;
            EXPECT_EQ(w.screen(), owner.screen());
            // The label keeps the full text; only the displayed text may be shortened, and that in
            // the middle, so its end is still the date and time.
            EXPECT_EQ(w.statusPanel1->text(), info);
            const QString text = wlqtest::gezeigterText(*w.statusPanel1);
            EXPECT_TRUE(text.endsWith(datumZeit)) << qPrintable(text) << ", window " << w.width() << "x" << w.height();
            // When the window and its frame are narrower than the available screen width, the
            // whole text must be shown.
            if (w.frameGeometry().width() + kFensterRahmen.width() < w.screen()->availableGeometry().width()) {
                EXPECT_EQ(text, info) << "the window had room for the whole text";
            }
            wlqtest::savePng(&w, QStringLiteral("reportexplorer_erste_groesse_%1").arg(QLatin1String(b.name)));
        });
        ShowExplorerDruck(false, &owner);
        EXPECT_TRUE(gezeigt);
    }
}

// A print on the template: the preview pages, printing to a printer (a PDF file here) and
// saving as PDF.
TEST_F(ExplorerDruck, PrintOpensThePreviewThatPrintsAndSavesPdf)
{
    // Sixty more 5a Deutsch records, Name00 to Name59, with ids 100 to 159 and grades cycling 1 to
    // 6; for example, i = 7 gives 1 + 7 % 6 = 2.
    for (int i = 0; i < 60; ++i)
        WLQDat.lstLeistungen << leistung(QStringLiteral("Name%1, Vorname").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("5a"),
                                         QStringLiteral("Deutsch"), QString::number(1 + i % 6), 100 + i);
    // The preview window's own record, separate from the explorer's.
    WLQDat.ReportExplorerfenster.L = 10;
    WLQDat.ReportExplorerfenster.T = 20;
    // Sizes at which the preview's whole tool bar fits (the window is never narrower).
    WLQDat.ReportExplorerfenster.W = 980;
    WLQDat.ReportExplorerfenster.H = 700;
    const QString gedruckt = dir + QStringLiteral("/drucker.pdf");
    const QString gespeichert = dir + QStringLiteral("/gespeichert");
    QString vorgeschlagen;
    // The hook checks the document name, then redirects the printer to a PDF file limited to page
    // 2, and returns true.
    TfReportVorschau::setPrinterHook([&](QPrinter& p) {
        EXPECT_EQ(p.docName(), QStringLiteral("Report"));
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(gedruckt);
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(2, 2);
        return true;
    });
    // The hook records the suggested name and returns a path without an extension.
    TfReportVorschau::setPdfFileHook([&](const QString& suggested) {
        vorgeschlagen = suggested;
        return gespeichert;
    });
    int seiten = 0;
    SetReportVorschauRunner([&](TfReportVorschau& v) {
        seiten = v.pageCount();
        // The preview opens at the stored 980 by 700 size on page index 0.
        EXPECT_EQ(v.size(), QSize(980, 700));
        EXPECT_EQ(v.currentPage(), 0);
        wlqtest::savePng(&v, QStringLiteral("report-vorschau"));
        // Page indices start at 0 and the spin box at 1, so page index 1 shows as 2.
        v.actWeiter->trigger();
        EXPECT_EQ(v.currentPage(), 1);
        EXPECT_EQ(v.seite->value(), 2);
        // End goes to the last page and disables "next"; Home goes back to the first page and
        // disables "back".
        QTest::keyClick(&v, Qt::Key_End);
        EXPECT_EQ(v.currentPage(), seiten - 1);
        EXPECT_FALSE(v.actWeiter->isEnabled());
        QTest::keyClick(&v, Qt::Key_Home);
        EXPECT_FALSE(v.actZurueck->isEnabled());
        // At 100 percent, a millimetre is drawn at screen size; at 96 dpi that is 96 / 25.4, about
        // 3.78 pixels.
        v.setZoom(TfReportVorschau::Zoom::Prozent, 100);
        EXPECT_NEAR(v.pixelsPerMm(), v.logicalDpiX() / 25.4, 0.01);
        v.zoomBox->setCurrentIndex(1);
        wlqtest::savePng(&v, QStringLiteral("report-vorschau-seitenbreite"));
        v.actDrucken->trigger();
        v.actPdf->trigger();
        // The resize is checked after closing: the explorer window record must hold 1000 by 720.
        v.resize(1000, 720);
    });
    TfWLQExplorerDruck w(false);
    w.show();
    // Only row 0 was ticked, so this click ticks both groups.
    emit w.asgLG->titleClicked(0); // both groups
    w.afneLDReportDatei->setText(reportDatei(QStringLiteral("liste.rLG"), report::kLDVorlage));
    w.Action_StartPrint->trigger();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.last().instruction.toStdString();
    ASSERT_GE(seiten, 3) << "60 pupils of 5a fill two pages, 6b starts its own";
    EXPECT_EQ(WLQDat.ReportExplorerfenster.W, 1000);
    EXPECT_EQ(WLQDat.ReportExplorerfenster.H, 720);
    // The suggested PDF name is the document name "Report" in the report folder.
    EXPECT_EQ(vorgeschlagen, WLQDat.ReportPath + QStringLiteral("Report.pdf"));

    // The printer got page 2 only; the saved PDF (".pdf" added) holds every page.
    const QString p2 = pdfText(gedruckt);
    EXPECT_FALSE(p2.contains(QStringLiteral("Alt, Eva")));
    EXPECT_TRUE(p2.contains(QStringLiteral("Name59, Vorname")));
    EXPECT_TRUE(p2.contains(QStringLiteral("Seite 2 von %1").arg(seiten)));
    // ".pdf" was added to the returned path, and the saved file holds both groups and the grade
    // distribution.
    const QString alles = pdfText(gespeichert + QStringLiteral(".pdf"));
    for (const char* t : {"Alt, Eva", "Berg, Ole", "Name00, Vorname", "Cem, Ali", "Mathematik", "Notenverteilung"})
        EXPECT_TRUE(alles.contains(QString::fromUtf8(t))) << t;
}
