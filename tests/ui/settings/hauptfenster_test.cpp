// The family's actions in the running main window on a teacher's demo data: the settings
// dialog's switches reach the grade tab at once, "Erstellen" and "Einlesen" keep the grade
// file protected and open, "Anzeige" writes the report and hands it to the desktop.
#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "ui/dialogs/auswahl.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/import/ldimportfenster.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "ui/remarks/noteneingabehilfe.h"
#include "ui/settings/dateiaktionen.h"
#include "ui/settings/einstellungen.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"
#include "widgets/logwindow.h"

#include "support/png.h"
#include "support/demolauf.h"
#include "support/sampledata.h"
#include "support/urlrecorder.h"
#include "ui/remarks/remarkstest.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

namespace {

class Hauptfenster : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        // Every extra column, the learning groups, the chart and the grade palette off.
        legeDemoAn(QStringLiteral("settings/"), [](TWLQDat& s) {
            s.PunktSpalteAnzeigen = s.FSSpaltenAnzeigen = s.MSpalteAnzeigen = false;
            s.ZuwSpalteAnzeigen = s.FachBemSpalteAnzeigen = s.KompSpalteAnzeigen = false;
            s.TLSpaltenAnzeigen = s.ZeigeLerngruppen = s.ZeigeNotenDiagramm = false;
            s.AktionsLogZeigen = false;
            s.NotenEingabeHilfe = false;
        });
    }
    void TearDown() override
    {
        SetEinstellungenRunner({});
        DemoLauf::TearDown();
        Clock::reset();
    }
    // The settings dialog through the main window's action, `fn` acting on it before saving.
    void einstellen(const std::function<void(TFWLQPara&)>& fn)
    {
        SetEinstellungenRunner([fn](TFWLQPara& d) {
            fn(d);
            d.Speichern();
        });
        Action_WLQParaEditExecute(*window);
    }
};

TEST_F(Hauptfenster, EachSwitchOfTheSettingsChangesTheGradeTabAndTheLogWindowAtOnce)
{
    ASSERT_TRUE(start());
    ASSERT_GT(grid()->rowCount(), 0);
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    const tSpalten& sp = WLQDat.Spalten;
    struct Fall {
        const char* was;
        std::function<void(TFWLQPara&)> an;
        std::function<bool()> sichtbar;
    } faelle[] = {
        {"Punkte", [](TFWLQPara& d) { d.cbPunkte->setChecked(true); },
         [&] { return !grid()->isColumnHidden(sp.Punkte); }},
        {"Fehlzeiten", [](TFWLQPara& d) { d.cbFehlzeiten->setChecked(true); },
         [&] { return !grid()->isColumnHidden(sp.FS) && !grid()->isColumnHidden(sp.uFS); }},
        {"Zuweisungen", [](TFWLQPara& d) { d.cbZuweisungen->setChecked(true); },
         [&] { return !grid()->isColumnHidden(sp.Zuw); }},
        {"Fachbemerkungen", [](TFWLQPara& d) { d.cbFachBem->setChecked(true); },
         [&] { return !grid()->isColumnHidden(sp.FB); }},
        {"Lerngruppen", [](TFWLQPara& d) { d.gbLerngruppen->setChecked(true); },
         [&] { return ld->gbLerngruppen->isVisible(); }},
        {"Notendiagramm", [](TFWLQPara& d) { d.cbNotenDiagramm->setChecked(true); },
         [&] { return ld->gbLDVerteilung->isVisible(); }},
    };
    for (const Fall& f : faelle) {
        EXPECT_FALSE(f.sichtbar()) << f.was << " before";
        einstellen(f.an);
        EXPECT_TRUE(f.sichtbar()) << f.was << " after OK";
    }
    const auto tlSpalten = [&] {
        int n = 0;
        for (int c = 0; c < grid()->columnCount(); ++c)
            n += sp.TLNs.test(static_cast<size_t>(c)) && !grid()->isColumnHidden(c);
        return n;
    };
    EXPECT_EQ(tlSpalten(), 0);
    einstellen([](TFWLQPara& d) { d.gbTeilleistungen->setChecked(true); });
    EXPECT_GT(tlSpalten(), 0);
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_GT(grid()->rowCount(), 0);
    window->resize(1600, 1000);
    wlqtest::savePng(window.get(), QStringLiteral("einstellungen_hauptfenster"));

    // The grade palette follows "Eingabehilfe" at once: shown for the row the teacher is on
    // (the grids were filled again), closed when switched off.
    auto palette = [] { return NotenEingabeHilfe() && NotenEingabeHilfe()->isVisible(); };
    auto aufZeile = [&](int s) {
        grid()->setCurrent(grid()->realRow(s), sp.Noten);
        QApplication::processEvents();
    };
    aufZeile(0);
    EXPECT_FALSE(palette());
    einstellen([](TFWLQPara& d) { d.cbEingabehilfe->setChecked(true); });
    aufZeile(1);
    EXPECT_TRUE(palette()) << "on with the new setting";
    einstellen([](TFWLQPara& d) { d.cbEingabehilfe->setChecked(false); });
    EXPECT_FALSE(palette()) << "closed on OK";

    // Online, the log window follows "Aktionslog".
    WLQDat.OnlineModus = true;
    einstellen([](TFWLQPara& d) { d.cbAktionslog->setChecked(true); });
    ASSERT_NE(CurrentLogFenster(), nullptr);
    EXPECT_TRUE(CurrentLogFenster()->isVisible());
    einstellen([](TFWLQPara& d) { d.cbAktionslog->setChecked(false); });
    EXPECT_TRUE(CurrentLogFenster() == nullptr || !CurrentLogFenster()->isVisible());
}

TEST_F(Hauptfenster, BackupsKeepTheFileProtectedAndOpenAndTheReportShowsThem)
{
    ASSERT_TRUE(start());
    const QString rzt = WLQDat.NotenDateiFN;
    Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 0, 0)));
    dialogs.answer(mrOK);
    Action_NotendateiStoreExecute(*window);
    const QString sicherung = WLQDat.ArchivPath + SicherungsName(rzt, Clock::now());
    ASSERT_TRUE(QFile::exists(sicherung)) << dialogs.last().instruction.toStdString();
    EXPECT_TRUE(IsPGPDatei(sicherung)) << "the copy holds the protected file";
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);

    // "Einlesen" of that backup a minute later: the pick list, the question, the message.
    Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 1, 0)));
    auto wahl = wlqtest::onModal<TFAusWahl>([](TFAusWahl& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Sicherungsdatei wählen"));
        wlqtest::savePng(&w, QStringLiteral("sicherung_einlesen_auswahl"));
        w.sgAuswahl->setCurrent(0, 1);
        w.choose();
    });
    dialogs.answer(mrYes).answer(mrOK);
    Action_NotendateiRestoreExecute(*window);
    EXPECT_EQ(wahl->runs, 1);
    EXPECT_TRUE(dialogs.last().instruction.endsWith(QStringLiteral("ersetzt."))) << dialogs.last().instruction.toStdString();
    EXPECT_TRUE(QFile::exists(WLQDat.ArchivPath + SicherungsName(rzt, Clock::now()))) << "the safety copy";
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_GT(grid()->rowCount(), 0) << "the grids are filled again";

    // "Anzeige" of the protocol report.
    WLQDat.OnlineModus = false; // no server contact in this test
    WriteProtokoll(QStringLiteral("Sicherung erstellen: <Test>"));
    wlqtest::UrlRecorder oeffner({QStringLiteral("file")});
    Action_ProtFileShowExecute(*window);
    const QString bericht = WLQDat.TempPath + QStringLiteral("Protokoll.htm");
    ASSERT_TRUE(QFile::exists(bericht));
    ASSERT_EQ(oeffner.opened.size(), 1);
    EXPECT_EQ(oeffner.opened[0].toLocalFile(), bericht);
    QFile f(bericht);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("mue_2025_1"))) << "the current grade file";
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>Lokales Protokoll</h3>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Sicherung erstellen: &lt;Test&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Sicherung einlesen: Die Notendatei: "))) << "the log holds the restore";
}

// The teacher's filter and sort outlive every path that reads the open grade file again:
// a backup made ("Erstellen") or read back ("Einlesen"), "Bearbeiten", the settings, and
// the re-read after an import. The grid shows the same rows in the same order (an export
// right after writes them so), and the filter display still names the filter.
TEST_F(Hauptfenster, TheTeachersFilterAndSortOutliveEveryRereadOfTheFile)
{
    ASSERT_TRUE(start());
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    Grid* g = grid();
    const tSpalten& sp = WLQDat.Spalten;
    const auto gezeigt = [&] {
        QStringList out;
        for (int i = 0; i < g->shownRowCount(); ++i) {
            const int r = g->realRow(i);
            out << g->cell(r, sp.Klasse) + QLatin1Char('|') + g->cell(r, sp.VNName) + QLatin1Char('|') + g->cell(r, sp.Fach)
                    + QLatin1Char('|') + g->cell(r, sp.Kurs);
        }
        return out;
    };
    // A learning group, its rows sorted by the teacher's click on "Name" (twice: Z to A),
    // which the stored order ("Fach, Name") shows otherwise.
    ld->umgebung().lerngruppeWaehlen = [](const QStringList&) { return 0; };
    ld->Action_LDFilterLerngruppeExecute();
    window->actions()->get(QStringLiteral("Action_LDSortFachName"))->trigger();
    const QStringList fachName = gezeigt();
    g->sortByTitle(sp.VNName);
    g->sortByTitle(sp.VNName);
    const QStringList vorher = gezeigt();
    ASSERT_GT(vorher.size(), 5);
    ASSERT_LT(vorher.size(), g->rowCount());
    ASSERT_NE(vorher, fachName);
    const QString sortierung = g->sortSettings();
    const QStringList anzeige = ld->filterAnzeige();
    ASSERT_TRUE(anzeige.join(QString()).contains(QStringLiteral("Fach")));

    // The first row of the filter gets a new grade through the import.
    const QStringList teile = vorher.first().split(QLatin1Char('|'));
    const QString note = g->cell(g->realRow(0), sp.Noten) == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2");
    const QString csv = sv + QStringLiteral("/noten.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("Klasse;Name;Fach;Note\r\n" + teile[0] + ";\"" + teile[1] + "\";" + teile[2] + ";" + note + "\r\n").toUtf8());
    }
    WLQDat.LDImportPara.FN = csv;

    Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 0, 0)));
    struct Weg {
        const char* was;
        std::function<void()> gehen;
    } wege[] = {
        {"Erstellen",
         [&] {
             dialogs.answer(mrOK);
             window->actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
         }},
        {"Einlesen",
         [&] {
             Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 1, 0)));
             auto wahl = wlqtest::onModal<TFAusWahl>([](TFAusWahl& w) {
                 w.sgAuswahl->setCurrent(0, 1);
                 w.choose();
             });
             dialogs.answer(mrYes).answer(mrOK);
             window->actions()->get(QStringLiteral("Action_NotendateiRestore"))->trigger();
             EXPECT_EQ(wahl->runs, 1);
         }},
        {"Bearbeiten", [&] { window->actions()->get(QStringLiteral("Action_LDEdit"))->trigger(); }},
        {"Einstellungen", [&] { einstellen([](TFWLQPara&) {}); }},
        {"Import",
         [&] {
             auto import = wlqtest::onModal<TfLDImport>([&](TfLDImport& f) {
                 dialogs.answer(mrYes); // "Daten überprüfen?"
                 f.Einlesen();
                 dialogs.answer(mrYes); // "Markierte Importdaten in die Datenbank übernehmen?"
                 f.Uebernehmen();
                 EXPECT_TRUE(f.EsWurdeGespeichert);
                 f.close();
             });
             window->actions()->get(QStringLiteral("Action_LDImport"))->trigger();
             EXPECT_EQ(import->runs, 1);
         }},
    };
    for (const Weg& w : wege) {
        SCOPED_TRACE(w.was);
        w.gehen();
        QApplication::processEvents();
        EXPECT_TRUE(dm->IsOpen());
        const QStringList jetzt = gezeigt();
        EXPECT_TRUE(jetzt == vorher) << jetzt.size() << " rows shown (" << vorher.size() << " before), from "
                                     << jetzt.mid(0, 3).join(QStringLiteral(" / ")).toStdString() << " (before from "
                                     << vorher.mid(0, 3).join(QStringLiteral(" / ")).toStdString() << ")";
        EXPECT_EQ(g->sortSettings(), sortierung);
        EXPECT_TRUE(g->filtered());
        EXPECT_EQ(ld->filterAnzeige(), anzeige);
        if (QString::fromLatin1(w.was) == QLatin1String("Erstellen"))
            wlqtest::savePng(window.get(), QStringLiteral("filter_nach_sicherung"));
    }
    // The import reached the file, and the grid shows what was read again.
    const int r = g->realRow(0);
    EXPECT_EQ(g->cell(r, sp.Noten), note);
}

} // namespace
