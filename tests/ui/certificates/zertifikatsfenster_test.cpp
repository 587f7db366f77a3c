// The certificate windows and the main window's "Zertifikat" and "Verbindungstest" against
// real servers, each window pictured.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/services/help.h"
#include "exchange/exchangetest.h"
#include "exchange/ftpcon.h"
#include "exchange/serverinit.h"
#include "exchange/verbindungstest.h"
#include "support/gradeserver.h"
#include "support/png.h"
#include "support/urlrecorder.h"
#include "ui/certificates/zertifikatsfenster.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/transfer/serveraktionen.h"
#include "widgets/grid/grid.h"
#include "widgets/initprocess.h"
#include "widgets/taskdialogwidget.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QTest>

using namespace wlq;
using namespace wlqtest;

namespace {

// Fixture that starts a test server, builds the main window with its server actions, and replaces
// the modal run of each certificate window with a hook that checks and pictures it; every saved
// picture lands in bilder, which the tests count.
class Zertifikatsfenster : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        IniSchluessel = ProgramIniKey();
        // The trailing slash matters: the trust test reads the connection file as IniPath +
        // "wlq_vd.ini" with no separator of its own.
        WLQDat.IniPath = u.dir + QLatin1Char('/');
        WLQDat.ZeilenwechselFarbe = 0xF4F0EC; // the settings' kind of colour
    }
    void TearDown() override
    {
        // The runner lambda captures this fixture, so it is cleared here; otherwise a later window
        // would call into a destroyed fixture.
        SetZertifikatsFensterRunner(nullptr);
        IniSchluessel.clear();
        ResetActiveKeyConfig();
    }
    // The server's connection data as the program's own, with the trust hook of the window.
    void verbinde(ServerArt art)
    {
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        // The program's global connection data takes the started server's, so actions on the main
        // window reach this server.
        WLQDat.FTPVD = gs.vd;
        w = std::make_unique<TFWLQ>(false);
        // Installs the server actions so that names such as "Action_ZertifikatsdetailsZeigen" can
        // be found through w->actions().
        InstallServerAktionen(*w);
        w->SetActionsEnabled(true);
    }
    // Runs a window shown modally: looks at it, pictures it, closes it.
    template <typename Window>
    void zeige(const QString& png, std::function<void(Window&)> pruefe)
    {
        // Must be installed before the action or call that opens the window, and each call
        // replaces the previous hook. A window of another type only records a failure and adds no
        // picture, so the tests' picture counts drop too.
        SetZertifikatsFensterRunner([this, png, pruefe](QDialog& dlg) {
            auto* fenster = qobject_cast<Window*>(&dlg);
            EXPECT_NE(fenster, nullptr);
            if (fenster) {
                dlg.show();
                pruefe(*fenster);
                bilder << savePng(&dlg, png);
            }
            // Every window is reported as rejected, as if it had been closed without confirming.
            return int(QDialog::Rejected);
        });
    }

    // The main window's step window of the connection test, read and pictured just before it
    // closes: the status of the eleven rows and the text of the last.
    struct Schrittbild {
        // Status of step rows 1 to 11 in order, so index 0 holds row 1.
        QList<int> status;
        QString letzteZeile;
    };
    // Wraps the step window's closing hook so its rows are read and pictured while the window
    // still exists. bild is captured by reference and must outlive every use of the returned
    // ServerFenster.
    ServerFenster schrittFenster(Schrittbild& bild, const QString& png)
    {
        ServerFenster f = ServerFensterFuer(*w);
        // The original hook is copied out first; the wrapper calls this copy, since calling
        // f.schritteSchliessen from inside itself would recurse into the wrapper.
        const auto schliessen = f.schritteSchliessen;
        f.schritteSchliessen = [this, &bild, png, schliessen] {
            if (TFInitProcess* p = CurrentInitProcess()) {
                for (int n = 1; n <= 11; ++n)
                    bild.status << p->status(n);
                bild.letzteZeile = p->asgSchritte()->item(11, 1)->text(); // row 0 is the header
                bilder << savePng(p, png);
            } else {
                ADD_FAILURE() << "no step window";
            }
            // Runs in both branches, so the step window closes even when none was found.
            schliessen();
        };
        return f;
    }

    // Supplies the temporary directory, the recorded task dialogs with their preset answers, and
    // vergiss.
    ExchangeUmgebung u;
    GradeServer gs;
    std::unique_ptr<TFWLQ> w;
    // File results of savePng in the order the windows were pictured.
    QStringList bilder;
};

// Collects column c of every row from top to bottom; a grid with no rows gives an empty list.
QStringList spalte(const Grid* g, int c)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->cell(r, c);
    return out;
}

// The window's rows for certificates signed in different ways.
TEST_F(Zertifikatsfenster, X509WindowShowsTheRowsOfEachCertificate)
{
    // detailZeilen is the expected row count of the details grid and letzteBezeichnung the label
    // in its last row.
    struct Fall {
        const char* name;
        TestCert cert;
        int detailZeilen;
        QString letzteBezeichnung;
    };
    const QString dir = u.dir;
    // Only the sha1 case expects 6 detail rows; its last row is index 5, the same row whose value
    // is compared with the SHA-1 below, so there label and fingerprint share one row. The ecdsa
    // case expects an empty prefix before " - Fingerprint".
    const Fall faelle[] = {
        {"sha256", makeTestCert(dir, QStringLiteral("sha256")), 7, QStringLiteral("SHA256 - Fingerprint")},
        {"sha1", makeTestCert(dir, QStringLiteral("sha1"), QStringLiteral("sha1")), 6, QStringLiteral("SHA1 - Fingerprint")},
        {"pss", makeTestCert(dir, QStringLiteral("pss"), QStringLiteral("sha256"), QStringLiteral("pss")), 7,
         QStringLiteral("PSS - Fingerprint")},
        {"ecdsa", makeTestCert(dir, QStringLiteral("ec"), QStringLiteral("sha256"), QStringLiteral("ec")), 7,
         QStringLiteral(" - Fingerprint")},
        {"1899", makeZeroDateTestCert(dir, QStringLiteral("alt")), 7, QStringLiteral("SHA256 - Fingerprint")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.cert.der.isEmpty());
        // The hook is set before ShowX509CertDetails runs the window further down; the lambda
        // captures f by reference, which holds because the window runs within this loop pass.
        zeige<TfX509CertDetails>(QStringLiteral("zertifikat_x509_") + QString::fromLatin1(f.name), [&](TfX509CertDetails& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Zertifikatsdetails"));
            EXPECT_EQ(d.asgDetails->rowCount(), f.detailZeilen);
            EXPECT_EQ(d.asgDetails->cell(f.detailZeilen - 1, 0), f.letzteBezeichnung);
            // Row 5, column 1 holds the SHA-1 fingerprint in every case.
            EXPECT_EQ(d.asgDetails->cell(5, 1), f.cert.sha1);
            EXPECT_EQ(d.asgHerausgeber->rowCount(), 7);
            EXPECT_EQ(d.asgBetreffDesZertifikats->rowCount(), 7);
            EXPECT_GE(d.asgDetails->columnWidth(0), 160);
            EXPECT_EQ(d.asgDetails->columnWidth(1), 450);
            EXPECT_EQ(d.agb_Abbrechen->text(), QStringLiteral("Schließen"));
            QStringList gruppen;
            for (const QGroupBox* b : d.findChildren<QGroupBox*>())
                gruppen << b->title();
            EXPECT_EQ(gruppen, (QStringList{"&Details", "&Herausgeber des Zertifikats", "&Betreff des Zertifikats"}));
            // F1 is pressed in only one case, so exactly one URL is expected to be opened.
            if (QLatin1String(f.name) == QLatin1String("sha256")) {
                // F1 asks for the security topic (online help: no help folder in this test).
                WLQDat.HelpModus = 1;
                UrlRecorder desktop;
                QTest::keyClick(&d, Qt::Key_F1);
                EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(OnlineHelpUrl(QStringLiteral("Sicherheit")))});
            }
            if (QLatin1String(f.name) == QLatin1String("1899")) {
                // Only the first three values of the details column are compared for the zero-date
                // certificate.
                EXPECT_EQ(spalte(d.asgDetails, 1).mid(0, 3), (QStringList{"n.d.", "n.d.", "0A1B"}));
                EXPECT_EQ(d.asgBetreffDesZertifikats->cell(0, 1), QStringLiteral("Altserver"));
            } else {
                EXPECT_EQ(spalte(d.asgBetreffDesZertifikats, 1),
                          (QStringList{"127.0.0.1", "WLQ Testschule", "Notenserver", "", "", "", "noten@schule.example"}));
            }
        });
        ShowX509CertDetails(TX509Zertifikat(f.cert.der));
    }
    // Five cases, one picture each; a case whose window never ran or failed the cast lowers this
    // count.
    EXPECT_EQ(bilder.size(), 5);
}

// "Zertifikat" over FTPS shows the server's certificate; over plain FTP only a message.
TEST_F(Zertifikatsfenster, ActionShowsTheServerCertificateOrSaysThereIsNone)
{
    verbinde(ServerArt::FtpsExplizit);
    QString gesehen;
    zeige<TfX509CertDetails>(QStringLiteral("zertifikat_aktion_ftps"),
                             [&](TfX509CertDetails& d) { gesehen = d.asgDetails->cell(5, 1); });
    w->actions()->get(QStringLiteral("Action_ZertifikatsdetailsZeigen"))->trigger();
    // The window showed the certificate of the server started by verbinde.
    EXPECT_EQ(gesehen, gs.cert.sha1);
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    // The action leaves no open connection behind.
    EXPECT_FALSE(Verbindung(*w).RConnected());

    GradeServer ftp;
    ASSERT_TRUE(ftp.start(ServerArt::Ftp, u.dir + QStringLiteral("/ftp"))) << ftp.error().toStdString();
    WLQDat.FTPVD = ftp.vd;
    // The window is switched to a plain FTP server before the same action is triggered again.
    ASSERT_TRUE(Verbindung(*w).RConnectionSetup(WLQDat.FTPVD));
    // Cleared so the next check proves that no certificate window was pictured on the second
    // trigger.
    bilder.clear();
    // The answer is preset before the trigger because the message is shown modally during it.
    u.dialogs.answer(mrOK);
    w->actions()->get(QStringLiteral("Action_ZertifikatsdetailsZeigen"))->trigger();
    EXPECT_TRUE(bilder.isEmpty());
    ASSERT_EQ(u.dialogs.shown().size(), 1);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Unverschlüsseltes FTP - kein Zertifikat vorhanden!"));
    EXPECT_EQ(u.dialogs.last().icon, tiInformation);
}

TEST_F(Zertifikatsfenster, SftpWindowListsAlgorithmsAndFingerprints)
{
    verbinde(ServerArt::SftpPasswort);
    QStringList eintraege;
    zeige<TfSFTPCertDetails>(QStringLiteral("zertifikat_sftp"), [&](TfSFTPCertDetails& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("SFTP - Sicherheitsdetails"));
        for (int i = 0; i < d.hlbCertDetails->count(); ++i)
            eintraege << d.hlbCertDetails->item(i)->text();
    });
    w->actions()->get(QStringLiteral("Action_ZertifikatsdetailsZeigen"))->trigger();
    // Only some of the 11 entries are checked; index 1 must be an empty line between the sections.
    ASSERT_EQ(eintraege.size(), 11);
    EXPECT_TRUE(eintraege[0].startsWith(QStringLiteral("Protokoll / Sicherheit: <B>SFTP - Ver. "))) << eintraege[0].toStdString();
    EXPECT_EQ(eintraege[1], QString());
    EXPECT_EQ(eintraege[2], QStringLiteral("Algorithmus Schlüsselaustausch: <B>ECDH CURVE25519</B>"));
    EXPECT_EQ(eintraege[4], QStringLiteral("Algorithmus öffentlicher Schlüssel: <B>RSA 3072</B>"));
    EXPECT_EQ(eintraege[6], QStringLiteral("Fingerprints:"));
    // Both fingerprints come from the test server's "rsa" host key, wrapped in the exact HTML list
    // markup.
    EXPECT_EQ(eintraege[7], QStringLiteral("<UL><LI>SHA 1: <B>") + gs.ssh->hostKeySha1(QStringLiteral("rsa"))
                                + QStringLiteral("</B></LI><LI>MD 5 : <B>") + gs.ssh->hostKeyMd5(QStringLiteral("rsa"))
                                + QStringLiteral("</B></LI></UL>"));
    EXPECT_EQ(eintraege[9], QStringLiteral("Verschlüsselung:"));
    EXPECT_TRUE(eintraege[10].startsWith(QStringLiteral("<UL><LI>Client -> Server MAC: <B>")));
    EXPECT_EQ(bilder.size(), 1);
}

// "Verbindungstest" with a changed certificate: the trust question first (pictured); "Nein"
// ends the action before any step, "Ja" pins the certificate and runs the eleven steps in
// the real step window (pictured before it closes).
TEST_F(Zertifikatsfenster, ConnectionTestAsksForTrustThenRunsTheSteps)
{
    verbinde(ServerArt::FtpsExplizit);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MÜL");
    // A pinned fingerprint and name that differ from the server's certificate force the trust
    // question.
    WLQDat.FTPVD.Cert.SHA1FingerPrint = QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
    WLQDat.FTPVD.Cert.SubjectName.CommonName = QStringLiteral("alter.server.example");
    ASSERT_TRUE(Verbindung(*w).RConnectionSetup(WLQDat.FTPVD));

    // Kept so the check after "Nein" can show that no new step window was created.
    TFInitProcess* const schrittFensterVorher = CurrentInitProcess();
    u.dialogs.press(QStringLiteral("Nein"));
    w->actions()->get(QStringLiteral("Action_Verbindungstest"))->trigger();
    ASSERT_EQ(u.dialogs.shown().size(), 1);
    EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Zertifikatsvergleich"));
    EXPECT_EQ(CurrentInitProcess(), schrittFensterVorher) << "no step window";
    // No USER command reached the server, so declining stopped the action before any login.
    EXPECT_FALSE(gs.serverLog().contains(QLatin1String("USER ")));
    // The question as the teacher sees it.
    {
        // Scoped so the rebuilt question widget is destroyed right after its picture.
        TaskDialogWidget frage(u.dialogs.last().raw);
        frage.show();
        bilder << savePng(&frage, QStringLiteral("zertifikat_vertrauen"));
    }

    Schrittbild bild;
    const ServerFenster f = schrittFenster(bild, QStringLiteral("zertifikat_verbindungstest"));
    u.vergiss();
    // Two answers are queued in order: "Ja" for the trust question, then OK for the result
    // message.
    u.dialogs.press(QStringLiteral("Ja"));
    u.dialogs.answer(mrOK);
    // Called directly rather than through the action so the wrapped closing hook from
    // schrittFenster is the one used.
    Action_VerbindungstestExecute(Verbindung(*w), f);
    // All eleven rows ended with status 1.
    EXPECT_EQ(bild.status, QList<int>(11, 1));
    EXPECT_EQ(bild.letzteZeile, QStringLiteral("Prüfe Angebot FTP-Server: 'MFMT-Unterstützung'"));
    ASSERT_EQ(u.dialogs.shown().size(), 2);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Zugriff auf Notenserver erfolgreich!"));
    // The accepted certificate is pinned in memory and, read back below, in the connection file as
    // well.
    EXPECT_EQ(WLQDat.FTPVD.Cert.SHA1FingerPrint, gs.cert.sha1);
    tLehrer l;
    tFTPVD gelesen;
    ASSERT_TRUE(ReadVerbindungsdatei(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"), IniSchluessel, l, gelesen));
    EXPECT_EQ(gelesen.Cert.SHA1FingerPrint, gs.cert.sha1);
    EXPECT_EQ(bilder.size(), 2);
}

// Against vsftpd (no MFMT) the step window ends with the warning in row 11, and the test
// still reports success.
TEST_F(Zertifikatsfenster, ConnectionTestShowsTheMfmtWarningAgainstVsftpd)
{
    // The implicit FTPS server has no MFMT, which shows up only in the last step.
    verbinde(ServerArt::FtpsImplizit);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MÜL");
    ASSERT_TRUE(Verbindung(*w).RConnectionSetup(WLQDat.FTPVD));
    Schrittbild bild;
    u.dialogs.answer(mrOK);
    Action_VerbindungstestExecute(Verbindung(*w), schrittFenster(bild, QStringLiteral("zertifikat_verbindungstest_mfmt")));
    // The expected list is ten times SchrittOk followed by one SchrittWarnung, eleven entries in
    // all.
    EXPECT_EQ(bild.status, QList<int>(10, SchrittOk) << SchrittWarnung);
    EXPECT_EQ(bild.letzteZeile, QStringLiteral("MFMT-Unterstützung durch den Server: Nein"));
    ASSERT_EQ(u.dialogs.shown().size(), 1) << "no trust question: the pinned certificate matches";
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Zugriff auf Notenserver erfolgreich!"));
    EXPECT_EQ(bilder.size(), 1);
}

} // namespace
