// "Formulardruck" on a teacher's data folder made by tools/wlq-sample: the program starts,
// opens the grade file, the action reads the file's rows again and opens the report explorer;
// both templates print to PDF, and pdftotext (and pdftoppm for pictures) read them back.
#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/report/vorlagen.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "support/png.h"
#include "support/process.h"
#include "support/demolauf.h"
#include "support/sampledata.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "ui/reports/explorerdruck.h"
#include "ui/reports/formulardruck.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wlq;


class FormulardruckDatei : public wlqtest::DemoLauf {
protected:
    void SetUp() override { legeDemoAn(QStringLiteral("formulardruck_")); }
    void TearDown() override
    {
        DemoLauf::TearDown();
        SetExplorerDruckRunner({});
        SetExplorerDruckDialoge({});
        SetReportVorschauRunner({});
        TfReportVorschau::setPdfFileHook({});
    }
    // Prints the page's report and saves the preview's PDF under `pdf`; the preview's
    // first page as a picture.
    void drucke(TfWLQExplorerDruck& w, const QString& pdf, const QString& png)
    {
        TfReportVorschau::setPdfFileHook([pdf](const QString&) { return pdf; });
        SetReportVorschauRunner([png](TfReportVorschau& v) {
            wlqtest::savePng(&v, png);
            v.actPdf->trigger();
        });
        w.Action_StartPrint->trigger();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.last().instruction.toStdString();
    }
};

QString pdfText(const QString& pdf)
{
    int code = -1;
    const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, &code);
    EXPECT_EQ(code, 0) << text.toStdString();
    return text;
}

// The first page of a PDF as build/png/<name>.png, through pdftoppm.
void firstPagePng(const QString& pdf, const QString& name)
{
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    int code = -1;
    const QString out = wlqtest::runProgram(QStringLiteral("pdftoppm"),
                                            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                             QStringLiteral(WLQ_PNG_DIR "/") + name},
                                            &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral(WLQ_PNG_DIR "/") + name + QStringLiteral(".png")));
}

} // namespace

TEST_F(FormulardruckDatei, BothTemplatesPrintWhatTheGradeFileHolds)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(dm->IsOpen());
    // The templates came with the start-up as well (the sample generator wrote them too).
    for (const QString& v : {report::kLDVorlage, report::kKLVorlage})
        EXPECT_TRUE(QFile::exists(WLQDat.VorlagenPath + v)) << v.toStdString();
    QAction* action = window->actions()->get(QStringLiteral("Action_Formulardruck"));
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());

    // What memory holds may be older than the file: the action reads the rows again, so the
    // printout shows the file.
    const int row = WLQDat.lstLeistungen.indexOf(*std::find_if(
        WLQDat.lstLeistungen.begin(), WLQDat.lstLeistungen.end(),
        [](const tLeistung& l) { return l.Klasse == QLatin1String("5a") && l.FachBez == QLatin1String("Deutsch"); }));
    ASSERT_GE(row, 0);
    const int leistungId = WLQDat.lstLeistungen[row].Leistung_ID;
    const QString name = WLQDat.lstLeistungen[row].NachVorName;
    WLQDat.lstLeistungen[row].NotenKrz = QStringLiteral("veraltet");

    const QString pdfLD = sv + QStringLiteral("/Reports/Notenliste.pdf");
    const QString pdfKL = sv + QStringLiteral("/Reports/Klassenbogen.pdf");
    QStringList gruppen;
    SetExplorerDruckDialoge({{}, [this](const QString& title, const QString&, const QString&) {
                                 return WLQDat.ReportPath
                                     + (title.startsWith(QStringLiteral("Leistungsdaten")) ? QStringLiteral("Notenliste")
                                                                                            : QStringLiteral("Klassenbogen"));
                             }});
    SetExplorerDruckRunner([&](TfWLQExplorerDruck& w) {
        // Read again before the window opened.
        const auto it = std::find_if(WLQDat.lstLeistungen.begin(), WLQDat.lstLeistungen.end(),
                                     [&](const tLeistung& l) { return l.Leistung_ID == leistungId; });
        ASSERT_NE(it, WLQDat.lstLeistungen.end());
        EXPECT_NE(it->NotenKrz, QStringLiteral("veraltet"));
        EXPECT_TRUE(w.aopDruckoptionen->isTabVisible(1)) << "the teacher leads a class";
        EXPECT_EQ(w.asgLG->rowCount(), WLQDat.slLerngruppen.size());
        wlqtest::savePng(&w, QStringLiteral("formulardruck-explorer"));
        for (int r = 0; r < w.asgLG->rowCount(); ++r) {
            w.asgLG->setChecked(r, 0, true);
            gruppen << w.asgLG->cell(r, 3);
        }
        w.Action_AddReport->trigger();
        EXPECT_EQ(w.afneLDReportDatei->text(), WLQDat.ReportPath + QStringLiteral("Notenliste.rLG"));
        drucke(w, pdfLD, QStringLiteral("formulardruck-vorschau-lerngruppen"));
        w.aopDruckoptionen->setCurrentIndex(1);
        wlqtest::savePng(&w, QStringLiteral("formulardruck-explorer-klassenleitung"));
        w.Action_AddReport->trigger();
        drucke(w, pdfKL, QStringLiteral("formulardruck-vorschau-klassenleitung"));
    });
    action->trigger();
    EXPECT_EQ(WLQDat.LDReportDateiFN, WLQDat.ReportPath + QStringLiteral("Notenliste.rLG"));
    EXPECT_EQ(WLQDat.KLReportDateiFN, WLQDat.ReportPath + QStringLiteral("Klassenbogen.rKL"));

    // Learning groups: subjects and classes, every pupil with the grade from the file, part
    // grades, the distribution.
    const QString ld = pdfText(pdfLD);
    ASSERT_FALSE(gruppen.isEmpty());
    for (const QString& fach : gruppen)
        EXPECT_TRUE(ld.contains(fach)) << fach.toStdString();
    for (const char* t : {"Notenliste", "Klasse(n):", "7a", "Q1", "Notenverteilung", "Schnitt", "benotet",
                          "Teilleistungen", "Klassenarbeit/Klausur", "Sonstige Mitarbeit", "Lehrkraft:",
                          "2025/26", "Seite 1 von"})
        EXPECT_TRUE(ld.contains(QString::fromUtf8(t))) << t;
    QStringList fehlen;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        if (!ld.contains(l.NachVorName))
            fehlen << l.NachVorName + QLatin1Char('/') + l.Klasse + QLatin1Char('/') + l.FachBez + QLatin1Char('/')
                    + l.KurzBez + QLatin1Char('/') + QString::number(l.Kurs_ID);
    EXPECT_TRUE(fehlen.isEmpty()) << "every grade row of the chosen groups is printed: "
                                  << fehlen.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(ld.contains(name));
    EXPECT_TRUE(ld.contains(QStringLiteral("Lehrkraft: ") + WLQDat.Lehrer.Kuerzel));
    for (const tLeistung& l : WLQDat.lstLeistungen) {
        if (!l.NotenKrz.isEmpty()) {
            EXPECT_TRUE(ld.contains(l.NotenKrz)) << l.NotenKrz.toStdString();
        }
    }
    for (const tLeistung& l : WLQDat.lstLeistungen)
        if (!l.Lernentw.isEmpty()) {
            EXPECT_TRUE(ld.contains(l.Lernentw.left(30))) << "subject remarks";
            break;
        }
    firstPagePng(pdfLD, QStringLiteral("formulardruck-lerngruppen-seite1"));

    // Class teacher: the class, pupils, absences, the three remarks.
    const QString kl = pdfText(pdfKL);
    EXPECT_TRUE(kl.contains(QStringLiteral("Klassenleitung")));
    ASSERT_FALSE(WLQDat.dicKSchueler.isEmpty());
    for (const auto& [guid, s] : WLQDat.dicKSchueler) {
        EXPECT_TRUE(kl.contains(s.NachVorName)) << s.NachVorName.toStdString();
        EXPECT_EQ(s.Klasse, QStringLiteral("7a"));
    }
    EXPECT_TRUE(kl.contains(QStringLiteral("ASV: Arbeitet zuverlässig und hilft anderen gern.")));
    bool aue = false, zb = false;
    for (const auto& [guid, s] : WLQDat.dicKSchueler) {
        aue = aue || !s.AuE.isEmpty();
        zb = zb || !s.ZB.isEmpty();
    }
    if (aue) {
        EXPECT_TRUE(kl.contains(QStringLiteral("AuE: Engagiert sich in der Schülervertretung.")));
    }
    if (zb) {
        EXPECT_TRUE(kl.contains(QStringLiteral("ZB: Nahm erfolgreich am Vorlesewettbewerb teil.")));
    }
    firstPagePng(pdfKL, QStringLiteral("formulardruck-klassenleitung-seite1"));
}

// A grade file that failed to open (here: open in another instance) leaves nothing to print:
// "Formulardruck" and its key are off, and they come back with the file.
TEST_F(FormulardruckDatei, ReportActionsNeedAnOpenGradeFile)
{
    TdmWLQ ersteInstanz;
    {
        TWLQDat merken = WLQDat;
        WLQDat.KeyPath = sv + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = QStringLiteral("Zensur-Probe-2025"); // wlq-sample's
        ScriptedDialogResponder ruhig;
        ASSERT_TRUE(ersteInstanz.OpenDBRZT(rzt));
        WLQDat = merken;
    }
    dialogs.answer(mrOK);
    ASSERT_TRUE(start());
    ASSERT_FALSE(WLQDat.IsOpenDBRZT);
    QAction* action = window->actions()->get(QStringLiteral("Action_Formulardruck"));
    ASSERT_TRUE(action);
    int geoeffnet = 0;
    SetExplorerDruckRunner([&](TfWLQExplorerDruck&) { ++geoeffnet; });
    EXPECT_FALSE(action->isEnabled());
    const auto* knopf = window->findChild<QToolButton*>(QStringLiteral("btn_Action_Formulardruck"));
    ASSERT_TRUE(knopf);
    EXPECT_FALSE(knopf->isEnabled());
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    action->trigger(); // a disabled action does nothing when triggered
    Action_FormulardruckExecute(*window); // nor does the work behind it
    EXPECT_EQ(geoeffnet, 0);

    // The actions switched off and on again (as around a server transfer): still off.
    window->SetActionsEnabled(false);
    window->SetActionsEnabled(true);
    EXPECT_FALSE(action->isEnabled());

    // The other instance lets go; "Öffnen" of the same file brings the printout back.
    ASSERT_EQ(ersteInstanz.CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    window->notendatei.select = [this](QString& name) {
        name = rzt;
        return true;
    };
    window->Action_RZTDateiOpenExecute();
    ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(knopf->isEnabled());
    action->trigger();
    EXPECT_EQ(geoeffnet, 1);

    // Closed again: off.
    WLQDat.NotenCheck = false;
    window->Action_RZTDateiCloseExecute();
    EXPECT_FALSE(action->isEnabled());
    window->close();
}
