// The about box and the update wizard against a real HTTPS server on 127.0.0.1 (Python's
// http.server behind TLS, with a test CA made by openssl), with the main window wired and a
// grade file made by wlq-sample open: what the wizard shows, what it fetches, what it
// refuses, and that every end of the program for the update leaves the grade file armoured.
#include "ui/about/about.h"

#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "exchange/exchangetest.h"
#include "shared/fileutils.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"

#include "support/png.h"
#include "support/sampledata.h"
#include "support/servers.h"
#include "support/updatepaket.h"
#include "support/urlrecorder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace wlq;
using namespace wlqtest;

namespace {

// The password the sample grade file is made with in SetUp. Every case works on that one file.
const QString kPass = QStringLiteral("Zeugnis#2026");

// Each case starts from the same setup. A sample grade file is open in the wired main window. The
// program folder holds only "wlq". An HTTPS server with its own test CA serves the folder "wlq/",
// and the maker has a signing key exported to pub. The update hook points the wizard at all of
// this. A case changes caDatei or stillstandMs before it starts the wizard, and the hook picks up
// the new values.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built-in key config is made active first, so InitSchluessel and the update key that
        // UpdateHersteller::verschluessele asks for work from it. TearDown puts the config back
        // with ResetActiveKeyConfig.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        // The cases read StopRequested() as the sign that the program was told to end for the
        // setup. It must therefore start false in every case.
        ResetStopRequest();
        QString fehler;
        // The sample has 20 rows. An empty path means makeSampleData failed, and fehler then holds
        // its reason for the assertion below.
        rzt = makeSampleData(u.dir + QStringLiteral("/sv"), kPass, {QStringLiteral("--rows"), QStringLiteral("20")}, &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << fehler.toStdString();
        WLQDat.NotenDateiFN = rzt;
        // The update log is read later at IniPath + "wlqupdatelog.txt". A path that is already set
        // is kept; otherwise the log goes under the case's folder.
        if (WLQDat.IniPath.isEmpty())
            WLQDat.IniPath = u.dir + QStringLiteral("/sv/Ini/");
        // The trailing slash matters: the expected dialog texts append names straight to this
        // path, as in programm + "../wlq-boese". The file "wlq" is its only entry, so every
        // "nothing left behind" check compares programmOrdner() with {"wlq"}.
        programm = u.dir + QStringLiteral("/programm/");
        QDir().mkpath(programm);
        ASSERT_TRUE(UpdateHersteller::schreibe(programm + QStringLiteral("wlq"), "programm"));
        WLQDat.WLQPath = programm;

        // An empty caFile means openssl made no CA. Every later step needs the certificate and
        // key, so SetUp stops here in that case.
        tls = makeTestCa(u.dir + QStringLiteral("/tls"), QStringLiteral("update"));
        ASSERT_FALSE(tls.caFile.isEmpty()) << "openssl made no test CA";
        ASSERT_TRUE(server.start(u.dir + QStringLiteral("/https"), tls.certFile, tls.keyFile)) << server.error().toStdString();
        // Every update file the cases offer lives under "wlq/" on the server: the control file,
        // its signature, the package and the package's signature.
        server.makeDir(QStringLiteral("wlq"));
        pub = u.dir + QStringLiteral("/hersteller.pub");
        hersteller.erzeugeSchluessel(pub);
        // The stub setup program writes this file. Its existence is the only sign that the setup
        // really ran.
        marker = u.dir + QStringLiteral("/setup-lief");
        registryDatei = u.dir + QStringLiteral("/registry.ini");
        // The lambda captures this and reads the members only when the hook runs. As a result, the
        // registry made a few lines below is seen, and so are the caDatei and stillstandMs values
        // that a case sets before it starts the wizard.
        TAbout::setUpdateAnpassung([this](UpdateEinstellungen& e, UpdateUmgebung& um) {
            e.server = server.url();
            e.caDatei = caDatei;
            e.stillstandMs = stillstandMs;
            um.schluesselDatei = pub;
            um.registry = registry.get();
        });
        // The registry is preset with a Windows-style install location. The good-package case
        // checks that the update replaced it with programm.
        registry = std::make_unique<IniRegistryStore>(registryDatei);
        registry->writeString(UninstallKey(QString::fromLatin1(kUninstallAppKey)), QStringLiteral("InstallLocation"),
                              QStringLiteral("C:\\Programme\\WLQ\\"));

        // The global dmWLQ points at the fixture's module. TearDown clears it before the module is
        // destroyed, so no pointer to a freed module remains.
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        // The window is wired and its actions are enabled, so that triggering
        // "Action_ModulUpdateCheck" and "Action_AboutShow" reaches the dialogs.
        window = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*window);
        window->SetActionsEnabled(true);
        oeffne();
    }
    void TearDown() override
    {
        // The hooks are cleared first. The window goes before the data module it was wired to, and
        // the grade file is closed only if a case left it open. A case that ended with the file
        // armoured has already closed it.
        TUpdateWizard::setRunner({});
        TAbout::setUpdateAnpassung({});
        TAbout::setNotendateiSchliessen({});
        SetAboutRunner({});
        window.reset();
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        dmWLQ = nullptr;
        dm.reset();
        ResetActiveKeyConfig();
        ResetStopRequest();
    }
    void oeffne()
    {
        // Opening decrypts the file in place. The cases later tell "armoured again" from "still
        // open" by checking IsPGPDatei(rzt) together with dm->IsOpen().
        window->notendatei.open(rzt, false);
        ASSERT_TRUE(dm->IsOpen());
        ASSERT_FALSE(IsPGPDatei(rzt)) << "open means decrypted in place";
    }
    // The server offers the control file and a package made from setupPlain, signed by the
    // maker; `aendern` may spoil the control file's text or the files first.
    void biete(const QByteArray& setupPlain, const QString& version = QStringLiteral("99.0.0.0"),
               const QString& paket = QStringLiteral("WLQ-Setup.UPD"))
    {
        // The package on the server is the encrypted setup. A local copy of the same bytes is
        // signed, so the uploaded signature matches the uploaded package exactly.
        const QByteArray daten = UpdateHersteller::verschluessele(setupPlain);
        const QString lokal = u.dir + QStringLiteral("/paket");
        ASSERT_TRUE(UpdateHersteller::schreibe(lokal, daten));
        hersteller.signiere(lokal, lokal + QStringLiteral(".sig"));
        server.putFile(QStringLiteral("wlq/") + paket, daten);
        server.putFile(QStringLiteral("wlq/") + paket + QStringLiteral(".sig"), UpdateHersteller::lies(lokal + QStringLiteral(".sig")));
        // The control file records the encrypted package's size and SHA-256. For example, it gets
        // "Groesse=<byte count>\nSHA256=<64 hex digits>", then "Signatur=WLQ-Setup.UPD.sig". It is
        // kept in steuer so that cases can change a copy and offer it again.
        steuer = UpdateHersteller::steuerdatei(version, paket, daten, paket + QStringLiteral(".sig"));
        bieteSteuerdatei(steuer);
    }
    // The control file and the maker's signature over it.
    void bieteSteuerdatei(const QByteArray& text)
    {
        server.putFile(QStringLiteral("wlq/wlq_update.inf"), text);
        // The maker signs the control file's exact bytes. Any later change made with
        // server.putFile alone, without bieteSteuerdatei, leaves a signature that no longer
        // matches.
        server.putFile(QStringLiteral("wlq/wlq_update.inf.sig"), hersteller.signatur(text, u.dir));
    }
    // "Update ?" of the main window; the wizard is driven by `schritte`.
    void updateAusMenue(const std::function<void(TUpdateWizard&)>& schritte)
    {
        // The runner takes the place of the wizard's own run. Every run is first checked for the
        // welcome page, and only then are the case's steps applied.
        bool lief = false;
        TUpdateWizard::setRunner([&](TUpdateWizard& w) {
            lief = true;
            w.show();
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Update für WLQ"));
            EXPECT_EQ(w.seite(), TUpdateWizard::Willkommen);
            EXPECT_EQ(w.meldung(), QStringLiteral("Klicken Sie auf \"Start\", um die Prüfung zu starten"));
            schritte(w);
        });
        QAction* a = window->actions()->get(QStringLiteral("Action_ModulUpdateCheck"));
        ASSERT_NE(a, nullptr);
        // lief must be true right after trigger(). The check therefore requires the wizard's
        // runner to run during the action, not later.
        a->trigger();
        EXPECT_TRUE(lief);
    }
    // Protected means three things together: the module has closed the file, the file is
    // PGP-armoured again, and it is no longer a plain Jet database.
    bool dateiGeschuetzt() const { return !dm->IsOpen() && IsPGPDatei(rzt) && !isPlainJet(rzt); }
    // Only files count, sorted by name. The fixture's "wlq" is always one of them.
    QStringList programmOrdner() const { return QDir(programm).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name); }

    // The server sends the file slowly: bytes per second, 0 nothing after the headers.
    void langsam(const QString& datei, double rate)
    {
        // The rate goes into a companion file "<name>.langsam" beside the served file. For
        // example, langsam("wlq/WLQ-Setup.UPD", 20) stores "20". The cases remove that file again
        // to restore normal speed.
        server.putFile(datei + QStringLiteral(".langsam"), QByteArray::number(rate));
    }
    // What the wizard's window did while a request ran: timer ticks it handled (it answers).
    struct Zeitgeber {
        QTimer timer;
        int ticks = 0;
        // Ticks are counted only while the event loop runs. A count of 5 or more at 50 ms, during
        // a call such as w.start(), shows that the window kept handling events for at least about
        // 250 ms of that call.
        explicit Zeitgeber(int ms)
        {
            QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
            timer.start(ms);
        }
    };

    ExchangeUmgebung u;
    // The default stall time is long enough never to end a normal transfer. The stalling case
    // lowers it to 1500 and expects the message to speak of 2 seconds.
    int stillstandMs = 30000;
    // caDatei is empty by default, meaning only the system CAs are trusted. Cases that must reach
    // the server set it to tls.caFile.
    QString rzt, programm, pub, marker, registryDatei, caDatei;
    TestCa tls;
    HttpsServer server;
    UpdateHersteller hersteller;
    QByteArray steuer;
    std::unique_ptr<IniRegistryStore> registry;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> window;
};

TEST_F(AboutTest, AboutBoxShowsProgramMakerAndVersion)
{
    bool lief = false;
    SetAboutRunner([&](TAbout& box) {
        lief = true;
        // The box completes part of its setup only after the event loop has run once. Without
        // this, the title and info text checked below could still be missing.
        QCoreApplication::processEvents(); // the deferred set-up
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Zensurwerker für Kaltor-BZL"));
        const QStringList zeilen = box.infoText().split(QLatin1Char('\n'));
        ASSERT_EQ(zeilen.size(), 9);
        EXPECT_EQ(zeilen[0], QStringLiteral("WLQ-Zensurwerker für Kaltor-BZL"));
        EXPECT_TRUE(zeilen[1].isEmpty() && zeilen[4].isEmpty() && zeilen[6].isEmpty() && zeilen[8].isEmpty());
        EXPECT_TRUE(zeilen[5].startsWith(QStringLiteral("https://")));
        EXPECT_EQ(zeilen[7], QStringLiteral("Programmversion: ") + GetExeVersion());
        // NormaleVersion leaves the version unchanged, which the test takes to mean it already has
        // four numbers.
        EXPECT_EQ(NormaleVersion(GetExeVersion()), GetExeVersion()) << "four numbers";
        box.show();
        savePng(&box, QStringLiteral("about_box"));
        // F1 asks for the update topic (online help: no help folder in this test).
        WLQDat.HelpModus = 1;
        UrlRecorder desktop;
        QTest::keyClick(&box, Qt::Key_F1);
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(desktop.opened[0], QUrl(OnlineHelpUrl(QStringLiteral("Updates_durchfuehren"))));
        EXPECT_TRUE(desktop.opened[0].toString().endsWith(QStringLiteral("updates_durchfuehren.htm")));
        // "&Schließen" closes the box with OK.
        box.findChild<QPushButton*>(QStringLiteral("agb_Schliessen"))->click();
        EXPECT_EQ(box.result(), QDialog::Accepted);
    });
    window->actions()->get(QStringLiteral("Action_AboutShow"))->trigger();
    EXPECT_TRUE(lief);

    // "Update?" runs the wizard, then closes the box with OK.
    bool wizard = false;
    // This runner closes the wizard at once. The second part only checks that "agb_Update" starts
    // the wizard and that the box then closes with OK.
    TUpdateWizard::setRunner([&](TUpdateWizard& w) {
        wizard = true;
        w.reject();
    });
    SetAboutRunner([&](TAbout& box) {
        box.show();
        box.findChild<QPushButton*>(QStringLiteral("agb_Update"))->click();
        EXPECT_TRUE(wizard);
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_FALSE(box.isVisible());
    });
    window->actions()->get(QStringLiteral("Action_AboutShow"))->trigger();
    EXPECT_TRUE(wizard);
    // A wizard that was rejected must not ask the program to end.
    EXPECT_FALSE(StopRequested());
}

TEST_F(AboutTest, GoodPackageStartsTheSetupWithTheGradeFileArmouredAndTheLocationRecorded)
{
    caDatei = tls.caFile;
    biete(UpdateHersteller::stubSetup(marker));
    ScriptedDialogResponder dialogs;
    // Two dialogs are answered with OK: the "package checked" notice that names the target folder,
    // and the notice that the target folder changed.
    dialogs.answer(mrOK).answer(mrOK);
    updateAusMenue([&](TUpdateWizard& w) {
        savePng(&w, QStringLiteral("update_start"));
        w.start();
        EXPECT_EQ(w.seite(), TUpdateWizard::Ergebnis);
        EXPECT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
        savePng(&w, QStringLiteral("update_neue_version"));
        // The screenshot fires only once weiter() runs the event loop during the download. The
        // picture therefore shows the wizard while it is fetching.
        QTimer::singleShot(0, &w, [&w] { savePng(&w, QStringLiteral("update_download")); });
        w.weiter();
        EXPECT_TRUE(w.beendet());
    });
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Updatepaket erfolgreich überprüft!"));
    EXPECT_TRUE(dialogs.shown()[0].raw.content.endsWith(QStringLiteral("Zielverzeichnis: ") + programm));
    EXPECT_EQ(dialogs.shown()[1].instruction, QStringLiteral("Zielverzeichnis geändert:"));
    // The setup is started as a separate process and writes its marker on its own schedule. That
    // is why the check waits up to ten seconds instead of testing once.
    ASSERT_TRUE(UpdateHersteller::warteAufDatei(marker)) << "the setup program ran";
    EXPECT_TRUE(StopRequested());
    EXPECT_TRUE(dateiGeschuetzt()) << "the grade file is armoured before the setup starts";
    // The program folder keeps only "wlq" and the setup program "WLQ-Setup". The downloaded
    // package and its signature are gone.
    EXPECT_EQ(programmOrdner(), (QStringList{QStringLiteral("WLQ-Setup"), QStringLiteral("wlq")}));
    const IniRegistryStore gelesen(registryDatei);
    EXPECT_EQ(gelesen.readString(UninstallKey(QString::fromLatin1(kUninstallAppKey)), QStringLiteral("InstallLocation")), programm);
    const QString log = QString::fromUtf8(UpdateHersteller::lies(WLQDat.IniPath + QStringLiteral("wlqupdatelog.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Updateprogramm gestartet"))) << log.toStdString();
}

// A control file with a licence: nothing is fetched until the teacher accepts it; both
// texts open in the desktop's editor from their context menu.
TEST_F(AboutTest, LicenceMustBeAcceptedBeforeTheDownload)
{
    caDatei = tls.caFile;
    biete(UpdateHersteller::stubSetup(marker));
    // The Neu and Lizenz values contain a literal backslash-n. The texts read back from the editor
    // files have real line breaks there. The extended control file is signed again, so it is still
    // the maker's.
    bieteSteuerdatei(steuer + "Neu=Schnellere Listen\\nNeue Zeugnisse\nLizenz=Nur f\xC3\xBCr Schulen in Kaltor.\\nOhne Gew\xC3\xA4hr.\n");
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK).answer(mrOK);
    UrlRecorder desktop({QStringLiteral("file")});
    // The helper triggers the named action and expects exactly one file URL. It returns that
    // file's text and then deletes the file. If the action is missing or nothing is opened, it
    // returns a placeholder text, so the failed comparison shows what went wrong.
    auto editorText = [&desktop](const QString& action, QWidget& w) {
        desktop.opened.clear();
        QAction* a = w.findChild<QAction*>(action);
        if (!a)
            return QStringLiteral("<keine Aktion>");
        a->trigger();
        if (desktop.opened.size() != 1)
            return QStringLiteral("<nichts geöffnet>");
        const QString datei = desktop.opened[0].toLocalFile();
        const QString text = QString::fromUtf8(UpdateHersteller::lies(datei));
        QFile::remove(datei);
        return text;
    };
    updateAusMenue([&](TUpdateWizard& w) {
        w.start();
        EXPECT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
        EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("wlq_neu"))->text(), QStringLiteral("Öffnen mit Notepad"));
        EXPECT_EQ(editorText(QStringLiteral("wlq_neu"), w), QStringLiteral("Schnellere Listen\nNeue Zeugnisse"));
        savePng(&w, QStringLiteral("update_was_ist_neu"));
        w.weiter();
        EXPECT_EQ(w.seite(), TUpdateWizard::Lizenz);
        EXPECT_EQ(w.meldung(), QStringLiteral("Lizenzvereinbarung"));
        EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("wlq_lizenz"))->text(), QStringLiteral("Öffnen mit Notepad ..."));
        EXPECT_EQ(editorText(QStringLiteral("wlq_lizenz"), w), QStringLiteral("Nur für Schulen in Kaltor.\nOhne Gewähr."));
        savePng(&w, QStringLiteral("update_lizenz"));
        // Declined (the default): "Weiter" does nothing and nothing is fetched.
        w.weiter();
        EXPECT_EQ(w.seite(), TUpdateWizard::Lizenz);
        EXPECT_FALSE(server.log().contains(QStringLiteral("Setup.UPD")));
        w.akzeptiereLizenz(true);
        w.weiter();
        EXPECT_TRUE(w.beendet());
    });
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Updatepaket erfolgreich überprüft!"));
    ASSERT_TRUE(UpdateHersteller::warteAufDatei(marker)) << "the setup program ran once the licence was accepted";
    EXPECT_TRUE(dateiGeschuetzt());
}

// The check found a newer version, but the files do not come: the wizard says so, nothing
// is left in the update folder and the program goes on with the grade file open.
TEST_F(AboutTest, FailedDownloadsLeaveNothingBehindAndTheProgramRunning)
{
    // Each case makes a fresh offer first, which restores a package that an earlier case removed.
    // Each case also gets its own responder, with as many answers as it expects dialogs.
    caDatei = tls.caFile;
    struct Fall {
        const char* was;
        std::function<void()> verderben;
        QString meldung; // the end page's text, or the message before the wizard closes (empty: none)
        bool meldungAlsDialog;
    } faelle[] = {
        {"cancelled during the download", [] {}, QString(), false},
        {"package missing on the server",
         [this] { QFile::remove(server.root() + QStringLiteral("/wlq/WLQ-Setup.UPD")); },
         QStringLiteral("Auf dem Server wurden KEINE neue Update-Dateien gefunden - Update-Dialog wird geschlossen"), true},
        {"package larger than announced",
         [this] {
             // Four extra bytes make the package longer than the "Groesse" in the control file.
             // The control file and its signature stay unchanged and valid.
             server.putFile(QStringLiteral("wlq/WLQ-Setup.UPD"),
                            UpdateHersteller::lies(server.root() + QStringLiteral("/wlq/WLQ-Setup.UPD")) + "mehr");
         },
         QStringLiteral("Das Herunterladen der Updates ist fehlgeschlagen"), false},
    };
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        biete(UpdateHersteller::stubSetup(marker));
        f.verderben();
        ScriptedDialogResponder dialogs;
        if (f.meldungAlsDialog)
            dialogs.answer(mrOK);
        updateAusMenue([&](TUpdateWizard& w) {
            w.start();
            EXPECT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
            if (f.meldung.isEmpty()) // "Abbrechen" while the files come
                QTimer::singleShot(0, &w, [&w] { w.abbrechen(); });
            w.weiter();
            EXPECT_FALSE(w.beendet());
            // Two of the cases close the wizard: cancelling, and a missing package, whose message
            // comes as a dialog. The oversized package instead stays on the end page with its
            // text.
            if (f.meldungAlsDialog || f.meldung.isEmpty()) {
                EXPECT_EQ(w.result(), QDialog::Rejected) << "the wizard closes";
            } else {
                EXPECT_EQ(w.seite(), TUpdateWizard::Ende);
                EXPECT_EQ(w.meldung(), f.meldung);
                savePng(&w, QStringLiteral("update_download_fehlgeschlagen"));
            }
        });
        // Only the case of the missing package shows a dialog. In the other two, any unexpected
        // dialog fails this count.
        ASSERT_EQ(dialogs.shown().size(), f.meldungAlsDialog ? 1 : 0);
        if (f.meldungAlsDialog) {
            EXPECT_EQ(dialogs.last().instruction, f.meldung);
        }
        EXPECT_FALSE(StopRequested());
        EXPECT_TRUE(dm->IsOpen()) << "the grade file stays open";
        EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")}) << "no partial package or signature";
    }
}

TEST_F(AboutTest, SpoiledPackagesGiveUpdateFehlerAreDeletedAndTheProgramEndsProtected)
{
    caDatei = tls.caFile;
    struct Fall {
        const char* was;
        std::function<void()> verderben;
        QString inhalt;
        int dialoge;
    } faelle[] = {
        {"bad signature",
         [this] {
             // The signature file is replaced by the package's own bytes. The signature check must
             // therefore fail, while size and digest still match.
             server.putFile(QStringLiteral("wlq/WLQ-Setup.UPD.sig"), UpdateHersteller::lies(u.dir + QStringLiteral("/paket")));
         },
         QStringLiteral("Die Signatur des Update-Pakets ist ungültig. Update-Paket wurde gelöscht."), 1},
        {"wrong digest",
         [this] {
             // The 64 characters after "SHA256=" (indexOf + 7) are the hex digest, and they are
             // replaced by zeros. The control file is signed again, so only the digest is wrong.
             const QByteArray falsch = QByteArray(64, '0');
             QByteArray s = steuer;
             s.replace(s.mid(s.indexOf("SHA256=") + 7, 64), falsch);
             bieteSteuerdatei(s);
         },
         QStringLiteral("Die Prüfsumme des Update-Pakets stimmt nicht. Update-Paket wurde gelöscht."), 1},
        {"does not decrypt",
         [this] {
             // The package is 33 bytes, which is not a whole number of 16-byte AES blocks. It is
             // properly signed and has a matching size and digest, so only decrypting it can fail.
             const QByteArray d = "kein Chiffretext, 33 Bytes lang!!";
             const QString lokal = u.dir + QStringLiteral("/kaputt");
             UpdateHersteller::schreibe(lokal, d);
             hersteller.signiere(lokal, lokal + QStringLiteral(".sig"));
             server.putFile(QStringLiteral("wlq/WLQ-Setup.UPD"), d);
             server.putFile(QStringLiteral("wlq/WLQ-Setup.UPD.sig"), UpdateHersteller::lies(lokal + QStringLiteral(".sig")));
             bieteSteuerdatei(UpdateHersteller::steuerdatei(QStringLiteral("99.0"), QStringLiteral("WLQ-Setup.UPD"), d,
                                                            QStringLiteral("WLQ-Setup.UPD.sig")));
         },
         QStringLiteral("Update-Paket konnte nicht entschlüsselt werden. Update-Paket wurde gelöscht."), 2},
    };
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // The previous case ended the program's run and armoured the file. Each case therefore
        // clears the stop request and reopens the grade file before it starts.
        ResetStopRequest();
        if (!dm->IsOpen())
            oeffne();
        biete(UpdateHersteller::stubSetup(marker));
        f.verderben();
        ScriptedDialogResponder dialogs;
        // The failed decryption shows two dialogs and the other cases one. In every case the last
        // dialog is the "Update-Fehler!" message checked below.
        for (int i = 0; i < f.dialoge; ++i)
            dialogs.answer(mrOK);
        updateAusMenue([&](TUpdateWizard& w) {
            w.start();
            EXPECT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
            w.weiter();
            EXPECT_TRUE(w.beendet());
        });
        ASSERT_EQ(dialogs.shown().size(), f.dialoge);
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Update-Fehler!"));
        EXPECT_EQ(dialogs.last().raw.content, f.inhalt);
        EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")}) << "package and signature deleted";
        EXPECT_TRUE(StopRequested());
        EXPECT_TRUE(dateiGeschuetzt());
    }
    // A short wait gives a wrongly started setup time to write its marker before the check that
    // nothing ran.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(AboutTest, UnexpectedNameIsRefusedAndNothingIsWrittenOutsideTheUpdateFolder)
{
    caDatei = tls.caFile;
    biete(UpdateHersteller::stubSetup(marker));
    // The server names a package outside the update folder.
    bieteSteuerdatei(UpdateHersteller::steuerdatei(QStringLiteral("99.0"), QStringLiteral("../wlq-boese"), "x",
                                                   QStringLiteral("WLQ-Setup.UPD.sig")));
    // The whole case folder is listed before and after the run. The comparison shows that the
    // "../" name created no file next to the program folder.
    const QStringList vorher = QDir(u.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    updateAusMenue([&](TUpdateWizard& w) {
        w.start();
        w.weiter();
        EXPECT_TRUE(w.beendet());
    });
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler: Unerwarteter Dateiname"));
    // The expected content joins the program folder and the refused name with a carriage return
    // before the warning.
    EXPECT_EQ(dialogs.last().raw.content,
              programm + QStringLiteral("../wlq-boese\rDatei wird gelöscht - Update wird NICHT durchgeführt!"));
    EXPECT_EQ(QDir(u.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), vorher);
    EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")});
    EXPECT_FALSE(server.log().contains(QStringLiteral("boese"))) << "never fetched";
    // A refused name still ends the program with the grade file armoured, as the spoiled packages
    // do.
    EXPECT_TRUE(StopRequested());
    EXPECT_TRUE(dateiGeschuetzt());
}

TEST_F(AboutTest, NothingToDoLeavesTheProgramRunning)
{
    const QString kUngueltig =
        QStringLiteral("Die Update-Angaben des Servers sind ungültig - das Update wird NICHT durchgeführt.");
    struct Fall {
        const char* was;
        std::function<void()> vorbereiten;
        QString meldung;
    } faelle[] = {
        {"no control file", [this] { caDatei = tls.caFile; }, QStringLiteral("Es ist KEIN Update auf dem Server vorhanden")},
        // A control file the maker signed but that cannot be read says so, with the reason.
        {"unreadable control file",
         [this] {
             caDatei = tls.caFile;
             bieteSteuerdatei("[Update]\nVersion=kaputt\n");
         },
         kUngueltig + QStringLiteral("\n\"Version\" fehlt oder ist keine Versionsnummer.")},
        {"control file with an invalid size",
         [this] {
             caDatei = tls.caFile;
             // The package "paket" is 5 bytes, so the control file says "Groesse=5". The replace
             // turns this into -5, and the file is signed again afterwards.
             bieteSteuerdatei(UpdateHersteller::steuerdatei(QStringLiteral("99.0.0.0"), QStringLiteral("WLQ-Setup.UPD"),
                                                            "paket", QStringLiteral("WLQ-Setup.UPD.sig"))
                                  .replace("Groesse=5", "Groesse=-5"));
         },
         kUngueltig + QStringLiteral("\n\"Groesse\" fehlt oder ist keine gültige Byte-Zahl.")},
        {"same version",
         [this] {
             caDatei = tls.caFile;
             biete(UpdateHersteller::stubSetup(marker), GetExeVersion());
         },
         QStringLiteral("Es ist KEINE neuere Version verfügbar")},
        {"server certificate not trusted (system CAs only)",
         [this] {
             // With caDatei empty only the system CAs are trusted, and the test CA's server
             // certificate is not among them.
             caDatei.clear();
             biete(UpdateHersteller::stubSetup(marker));
         },
         QStringLiteral("Die Verbindung zum Server konnte NICHT hergestellt werden.")},
        {"server gone",
         [this] {
             caDatei = tls.caFile;
             server.stop();
         },
         QStringLiteral("Die Verbindung zum Server konnte NICHT hergestellt werden.")},
    };
    int n = 0;
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        f.vorbereiten();
        updateAusMenue([&](TUpdateWizard& w) {
            w.start();
            EXPECT_EQ(w.meldung(), f.meldung);
            // The counter gives each case's screenshot its own name, "update_meldung_1" to
            // "update_meldung_6".
            savePng(&w, QStringLiteral("update_meldung_%1").arg(++n));
            w.weiter(); // not offered: does nothing
            EXPECT_FALSE(w.beendet());
        });
        EXPECT_FALSE(StopRequested());
        EXPECT_TRUE(dm->IsOpen()) << "the grade file stays open";
        EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")});
        // Removing the control file makes the next case start with none on the server, unless its
        // own preparation offers one.
        QFile::remove(server.root() + QStringLiteral("/wlq/wlq_update.inf"));
    }
}

// The control file counts only with the maker's signature over it: without one, with
// another key's, or with the version raised after signing (an old package offered as new),
// the wizard says so and fetches nothing.
TEST_F(AboutTest, AControlFileWithoutTheMakersSignatureIsRefused)
{
    caDatei = tls.caFile;
    struct Fall {
        const char* was;
        std::function<void()> verderben;
    } faelle[] = {
        {"no signature", [this] { QFile::remove(server.root() + QStringLiteral("/wlq/wlq_update.inf.sig")); }},
        {"signed by another key",
         [this] {
             // The stranger has a gpg home and key of its own. Its signature over the unchanged
             // control file must still be refused.
             UpdateHersteller fremd;
             fremd.erzeugeSchluessel(u.dir + QStringLiteral("/fremd.pub"));
             server.putFile(QStringLiteral("wlq/wlq_update.inf.sig"), fremd.signatur(steuer, u.dir));
         }},
        {"an old package's control file with a newer version",
         [this] {
             biete(UpdateHersteller::stubSetup(marker), QStringLiteral("0.0.0.1"));
             QByteArray neu = steuer;
             neu.replace("Version=0.0.0.1", "Version=99.0.0.0");
             server.putFile(QStringLiteral("wlq/wlq_update.inf"), neu);
         }},
    };
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Each case starts from a complete, validly signed offer. The case then breaks exactly one
        // part of it.
        biete(UpdateHersteller::stubSetup(marker));
        f.verderben();
        updateAusMenue([&](TUpdateWizard& w) {
            w.start();
            EXPECT_EQ(w.seite(), TUpdateWizard::Ende);
            EXPECT_EQ(w.meldung(), QStringLiteral("Die Update-Angaben des Servers sind nicht vom Hersteller signiert - "
                                                  "das Update wird NICHT durchgeführt."));
            w.weiter(); // nothing offered
            EXPECT_FALSE(w.beendet());
        });
        EXPECT_FALSE(server.log().contains(QStringLiteral("Setup.UPD"))) << "nothing fetched";
        EXPECT_FALSE(StopRequested());
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")});
    }
    // The main window is saved after all three refusals, to show it still running with the grade
    // file open.
    savePng(window.get(), QStringLiteral("update_nicht_signiert_hauptfenster"));
}

// Escape, the close box and "Abbrechen" while the package comes (slowly): the download
// stops, the wizard closes, no partial file stays, nothing is installed or started, and the
// program goes on with the grade file open.
TEST_F(AboutTest, EscapeAndTheCloseBoxCancelTheDownloadLikeAbbrechen)
{
    caDatei = tls.caFile;
    const struct {
        const char* was;
        std::function<void(TUpdateWizard&)> abbrechen;
    } faelle[] = {
        {"Escape", [](TUpdateWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](TUpdateWizard& w) { w.close(); }},
        {"Abbrechen",
         [](TUpdateWizard& w) {
             // Only a visible button with the text "Abbrechen" counts, since the wizard may hold
             // hidden buttons as well. If none is found during the download, the case fails.
             for (QPushButton* b : w.findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("Abbrechen") && b->isVisible()) {
                     b->click();
                     return;
                 }
             ADD_FAILURE() << "no button \"Abbrechen\" during the download";
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        biete(UpdateHersteller::stubSetup(marker));
        // At 20 bytes a second the package takes several seconds. That leaves room to cancel after
        // 400 ms and still prove it stopped early.
        langsam(QStringLiteral("wlq/WLQ-Setup.UPD"), 20); // a few seconds for the whole package
        bool warAktiv = false;
        updateAusMenue([&](TUpdateWizard& w) {
            w.start();
            ASSERT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
            // The timer fires inside weiter(). It records whether the wizard was visibly working
            // at that moment, then cancels in the case's way.
            QTimer::singleShot(400, &w, [&] {
                warAktiv = w.arbeitet() && w.isVisible();
                savePng(&w, QStringLiteral("update_download_laeuft"));
                f.abbrechen(w);
            });
            QElapsedTimer dauer;
            dauer.start();
            w.weiter();
            // The 2.5 s bound is well under the time the whole package would need at 20 bytes a
            // second.
            EXPECT_LT(dauer.elapsed(), 2500) << "cancelled at once, not after the whole package";
            EXPECT_FALSE(w.arbeitet());
            EXPECT_EQ(w.result(), QDialog::Rejected);
            EXPECT_FALSE(w.isVisible());
            EXPECT_FALSE(w.beendet());
        });
        EXPECT_TRUE(warAktiv) << "the download was running when cancelled";
        // The wait gives a wrongly started setup time to write its marker before the check.
        QThread::msleep(300);
        EXPECT_FALSE(QFile::exists(marker)) << "nothing started";
        EXPECT_FALSE(StopRequested());
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")}) << "no partial package or signature";
        // Dropping the rate file lets the next case's package be served at normal speed before its
        // own rate is set.
        QFile::remove(server.root() + QStringLiteral("/wlq/WLQ-Setup.UPD.langsam"));
    }
}

// A server that trickles or stalls: the requests run beside the window, which keeps answering;
// "Abbrechen" ends a trickling check at once, and a transfer without a byte for the stall
// time ends with a German message.
TEST_F(AboutTest, AStallingServerNeverFreezesTheWindow)
{
    caDatei = tls.caFile;
    // A stall time of 1500 ms keeps the stall cases short. The expected message below speaks of 2
    // seconds for this value.
    stillstandMs = 1500;
    // The check of a control file that comes at 2 bytes a second: "Abbrechen" closes the wizard.
    biete(UpdateHersteller::stubSetup(marker));
    // At 2 bytes a second the check cannot finish before "Abbrechen" comes at 700 ms. 5 ticks at
    // 50 ms show that the window handled events during start().
    langsam(QStringLiteral("wlq/wlq_update.inf"), 2);
    updateAusMenue([&](TUpdateWizard& w) {
        Zeitgeber z(50);
        QTimer::singleShot(700, &w, [&] {
            EXPECT_TRUE(w.arbeitet());
            w.abbrechen();
        });
        QElapsedTimer dauer;
        dauer.start();
        w.start();
        EXPECT_LT(dauer.elapsed(), 3000);
        EXPECT_GE(z.ticks, 5) << "the window answered while the check ran";
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_FALSE(StopRequested());

    // A stalled control file and a stalled package: the message after the stall time.
    const QString text = QStringLiteral("Der Update-Server hat 2 Sekunden lang keine Daten gesendet - die Übertragung "
                                        "wurde abgebrochen.");
    QFile::remove(server.root() + QStringLiteral("/wlq/wlq_update.inf.langsam"));
    // Rate 0 sends the headers and then nothing. The transfer must end after the stall time, with
    // the connection message and the stall reason on the next line.
    langsam(QStringLiteral("wlq/wlq_update.inf"), 0);
    updateAusMenue([&](TUpdateWizard& w) {
        Zeitgeber z(50);
        QElapsedTimer dauer;
        dauer.start();
        w.start();
        // The 8 s bound allows the 1.5 s stall time plus the server's start. 10 ticks show that
        // the window answered for at least about half a second of it.
        EXPECT_LT(dauer.elapsed(), 8000);
        EXPECT_GE(z.ticks, 10) << "the window answered while the server stalled";
        EXPECT_EQ(w.seite(), TUpdateWizard::Ende);
        EXPECT_EQ(w.meldung(), QStringLiteral("Die Verbindung zum Server konnte NICHT hergestellt werden.\n") + text);
        savePng(&w, QStringLiteral("update_stillstand"));
    });
    // The control file comes normally again, so the check finds the new version. Only the package
    // stalls, and the download then ends with the failure and the same stall reason.
    QFile::remove(server.root() + QStringLiteral("/wlq/wlq_update.inf.langsam"));
    langsam(QStringLiteral("wlq/WLQ-Setup.UPD"), 0);
    updateAusMenue([&](TUpdateWizard& w) {
        w.start();
        ASSERT_EQ(w.meldung(), QStringLiteral("Eine neuere Version wurde gefunden"));
        Zeitgeber z(50);
        w.weiter();
        EXPECT_GE(z.ticks, 10);
        EXPECT_EQ(w.seite(), TUpdateWizard::Ende);
        EXPECT_EQ(w.meldung(), QStringLiteral("Das Herunterladen der Updates ist fehlgeschlagen\n") + text);
        EXPECT_FALSE(w.beendet());
    });
    EXPECT_FALSE(StopRequested());
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(programmOrdner(), QStringList{QStringLiteral("wlq")});
    // A stalled download starts nothing, leaves no file behind, and keeps the grade file open.
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace
