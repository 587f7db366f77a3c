// What the update does with a downloaded package, without network: the package lies in the
// update folder as the download leaves it, signed by a maker's key that gpg made.
#include "core/update/updateinstallation.h"

#include "core/config/keyconfig.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"

#include "support/png.h"
#include "support/updatepaket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace wlq;
using namespace wlqtest;

namespace {

// An in-memory registry store: a map from key to a map of name and value. keyExists is true only
// for keys written or preset. readString gives an empty text for anything unknown, and writeString
// always succeeds, so the test can read back what the installation records.
class MemoryRegistry : public RegistryStore {
public:
    QMap<QString, QMap<QString, QString>> werte;
    bool keyExists(const QString& key) const override { return werte.contains(key); }
    QString readString(const QString& key, const QString& name) const override { return werte.value(key).value(name); }
    bool writeString(const QString& key, const QString& name, const QString& value) override
    {
        werte[key][name] = value;
        return true;
    }
};

class UpdateInstallationTest : public ::testing::Test {
protected:
    // Each test starts with the built-in key configuration active, no stop request pending and a
    // reset global WLQDat. It gets its own folder named after the test, holding the program folder
    // and the ini folder, where IniPath points and the update log is written. It also gets a fresh
    // maker key pair whose public key lies at pub, and a marker path that the stub setup writes
    // when it runs.
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        ResetStopRequest();
        // WLQDat is program-wide, so IniPath and other state from an earlier test would otherwise
        // leak into this one.
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = freshDir(QStringLiteral("update/inst_") + QString::fromLatin1(info->name()));
        ordner = dir + QStringLiteral("/programm/");
        QDir().mkpath(ordner);
        WLQDat.IniPath = dir + QStringLiteral("/ini/");
        QDir().mkpath(WLQDat.IniPath);
        pub = dir + QStringLiteral("/hersteller.pub");
        hersteller.erzeugeSchluessel(pub);
        marker = dir + QStringLiteral("/setup-lief");
    }
    void TearDown() override
    {
        // Undoes the global changes of SetUp, so later tests see the default key configuration and
        // a fresh WLQDat.
        ResetActiveKeyConfig();
        ResetStopRequest();
        WLQDat = TWLQDat();
    }

    UpdateUmgebung umgebung()
    {
        // The update folder and the program folder are the same folder here. The update key is
        // taken from the key configuration that SetUp made active.
        UpdateUmgebung u;
        u.updateOrdner = ordner;
        u.programmOrdner = ordner;
        u.updateSchluessel = GetUpdateSchluessel();
        u.schluesselDatei = pub;
        u.registry = &registry;
        // Counts each call and reports through schuetzen whether the grade file was protected
        // again. Setting schuetzen to false simulates a grade file that stays unprotected.
        u.schliesseNotendatei = [this] {
            ++geschlossen;
            return schuetzen;
        };
        u.beenden = [this] { ++beendet; };
        return u;
    }
    // The package and its signature in the update folder, and the control file's data.
    UpdateSteuerdatei lege(const QByteArray& setupPlain, const QString& paket = QStringLiteral("WLQ-Setup.UPD"))
    {
        // Encrypts the plain setup, writes it into the update folder and signs it with the maker's
        // key into "<paket>.sig". It then returns control data whose size and SHA-256 match the
        // written bytes. installiere therefore sees a consistent package unless a case spoils one
        // part afterwards.
        const QByteArray daten = UpdateHersteller::verschluessele(setupPlain);
        EXPECT_TRUE(UpdateHersteller::schreibe(ordner + paket, daten));
        hersteller.signiere(ordner + paket, ordner + paket + QStringLiteral(".sig"));
        UpdateSteuerdatei s;
        s.version = QStringLiteral("9.0.0.0");
        s.paket = paket;
        s.groesse = daten.size();
        s.sha256 = UpdateHersteller::sha256(daten);
        s.signatur = paket + QStringLiteral(".sig");
        return s;
    }
    // A sorted list of the plain files in the program folder, used to check what the installation
    // leaves behind.
    QStringList ordnerInhalt() const { return QDir(ordner).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name); }

    UpdateHersteller hersteller;
    MemoryRegistry registry;
    QString dir, ordner, pub, marker;
    bool schuetzen = true;
    int geschlossen = 0;
    int beendet = 0;
};

TEST_F(UpdateInstallationTest, GoodPackageBecomesTheSetupProgramWhichStartsAfterTheFileIsProtected)
{
    // A leftover setup program of an earlier update goes first; the installer record
    // points elsewhere and the program folder holds the program.
    ASSERT_TRUE(UpdateHersteller::schreibe(ordner + QStringLiteral("wlq-setup"), "alt"));
    // Preset state: a leftover "wlq-setup" from an earlier update, the program file "wlq", and an
    // installer record that points to /opt/alt/.
    ASSERT_TRUE(UpdateHersteller::schreibe(ordner + QStringLiteral("wlq"), "programm"));
    registry.werte[UninstallKey(QString::fromLatin1(kUninstallAppKey))][QStringLiteral("InstallLocation")] =
        QStringLiteral("/opt/alt/");
    // The lower-case package name makes the renamed setup "wlq-setup", the same name as the
    // leftover file, which must be replaced.
    const UpdateSteuerdatei s = lege(UpdateHersteller::stubSetup(marker), QStringLiteral("wlq-setup.upd"));

    ScriptedDialogResponder dialogs;
    // Two OK answers are scripted, one for the success message and one for the notice that the
    // target folder changed.
    dialogs.answer(mrOK).answer(mrOK);
    UpdateInstallation inst(umgebung());
    inst.installiere(s);

    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Updatepaket erfolgreich überprüft!"));
    // The message uses '\r' as its line break and ends with the update folder as the target to
    // choose.
    EXPECT_EQ(dialogs.shown()[0].raw.content, QStringLiteral("Updateprogramm wird jetzt gestartet.\rWichtig: Wählen Sie als "
                                                         "Zielverzeichnis: ")
                                              + ordner);
    EXPECT_EQ(dialogs.shown()[1].instruction, QStringLiteral("Zielverzeichnis geändert:"));
    const auto& werte = registry.werte[UninstallKey(QString::fromLatin1(kUninstallAppKey))];
    // Both installer entries are rewritten to the program folder, replacing /opt/alt/.
    EXPECT_EQ(werte.value(QStringLiteral("InstallLocation")), ordner);
    EXPECT_EQ(werte.value(QStringLiteral("Inno Setup: App Path")), ordner);
    EXPECT_EQ(geschlossen, 1);
    EXPECT_EQ(beendet, 1);
    EXPECT_TRUE(inst.setupGestartet());
    ASSERT_TRUE(UpdateHersteller::warteAufDatei(marker)) << "the setup program ran";
    // The marker holds the stub's output for a start with no parameters.
    EXPECT_EQ(UpdateHersteller::lies(marker), QByteArray("setup 0\n")) << "started without parameters";
    EXPECT_EQ(ordnerInhalt(), (QStringList{QStringLiteral("wlq"), QStringLiteral("wlq-setup")}))
        << "package renamed, signature removed";
    // The 0x7777 mask keeps only the permission flags. The expected value leaves the owner's read,
    // write and execute rights and nothing for the group or others.
    EXPECT_EQ(QFileInfo(ordner + QStringLiteral("wlq-setup")).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // The update log is written in IniPath.
    const QString log = QString::fromUtf8(UpdateHersteller::lies(WLQDat.IniPath + QStringLiteral("wlqupdatelog.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("geprüft (SHA-256 und Signatur)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Updateprogramm gestartet"))) << log.toStdString();
}

// Every refusal must end the same way: one error dialog with a fixed text, package and signature
// deleted, the grade file closed once, the program ended once, and no setup started.
TEST_F(UpdateInstallationTest, RefusedPackagesAreDeletedAndTheProgramEnds)
{
    struct Fall {
        const char* was;
        std::function<void(UpdateSteuerdatei&)> verderben;
        QString inhalt;
        int dialoge; // a package that does not decrypt is also reported by the decryption
    } faelle[] = {
        {"digest differs", [](UpdateSteuerdatei& s) { s.sha256 = QByteArray(64, 'f'); },
         QStringLiteral("Die Prüfsumme des Update-Pakets stimmt nicht. Update-Paket wurde gelöscht."), 1},
        {"size differs", [](UpdateSteuerdatei& s) { s.groesse += 16; },
         QStringLiteral("Die Prüfsumme des Update-Pakets stimmt nicht. Update-Paket wurde gelöscht."), 1},
        {"package changed after signing",
         [this](UpdateSteuerdatei& s) {
             // Flips one bit in byte 5 after signing. The new digest makes the size and digest
             // checks pass, so only the signature check can catch the change.
             QByteArray d = UpdateHersteller::lies(ordner + s.paket);
             d[5] = char(d[5] ^ 1);
             UpdateHersteller::schreibe(ordner + s.paket, d);
             s.sha256 = UpdateHersteller::sha256(d); // the server's control file agrees
         },
         QStringLiteral("Die Signatur des Update-Pakets ist ungültig. Update-Paket wurde gelöscht."), 1},
        {"signed by another key",
         [this](UpdateSteuerdatei& s) {
             // A second key pair signs the package and overwrites the good signature file.
             UpdateHersteller fremd;
             fremd.erzeugeSchluessel(dir + QStringLiteral("/fremd.pub"));
             fremd.signiere(ordner + s.paket, ordner + s.signatur);
         },
         QStringLiteral("Die Signatur des Update-Pakets ist ungültig. Update-Paket wurde gelöscht."), 1},
        {"signature is garbage",
         [this](UpdateSteuerdatei& s) { UpdateHersteller::schreibe(ordner + s.signatur, "kein OpenPGP"); },
         QStringLiteral("Die Signatur des Update-Pakets ist ungültig. Update-Paket wurde gelöscht."), 1},
        {"signature missing", [this](UpdateSteuerdatei& s) { QFile::remove(ordner + s.signatur); },
         QStringLiteral("Die Signatur des Update-Pakets fehlt. Update-Paket wurde gelöscht."), 1},
        {"does not decrypt",
         [this](UpdateSteuerdatei& s) {
             // Signed and announced correctly, but no cipher text of the update key's length.
             const QByteArray d = "kein Chiffretext, 33 Bytes lang!!";
             // 33 bytes are signed and announced correctly, so every check up to decryption
             // passes. This case expects two dialogs.
             UpdateHersteller::schreibe(ordner + s.paket, d);
             hersteller.signiere(ordner + s.paket, ordner + s.signatur);
             s.groesse = d.size();
             s.sha256 = UpdateHersteller::sha256(d);
         },
         QStringLiteral("Update-Paket konnte nicht entschlüsselt werden. Update-Paket wurde gelöscht."), 2},
        // A package the maker once signed, offered again: its signed version decides.
        {"same version as the running program", [](UpdateSteuerdatei& s) { s.version = QStringLiteral("3.2.1.0"); },
         QStringLiteral("Das Update-Paket (Version 3.2.1.0) ist nicht neuer als das laufende Programm (Version "
                        "3.2.1.0). Update-Paket wurde gelöscht."),
         1},
        {"older version", [](UpdateSteuerdatei& s) { s.version = QStringLiteral("3.1.9.9"); },
         QStringLiteral("Das Update-Paket (Version 3.1.9.9) ist nicht neuer als das laufende Programm (Version "
                        "3.2.1.0). Update-Paket wurde gelöscht."),
         1},
    };
    // Each case starts from an empty program folder and zeroed counters, so files or calls left
    // over from the previous case cannot hide a missing deletion.
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        QDir(ordner).removeRecursively();
        QDir().mkpath(ordner);
        beendet = geschlossen = 0;
        UpdateSteuerdatei s = lege(UpdateHersteller::stubSetup(marker));
        f.verderben(s);
        ScriptedDialogResponder dialogs;
        for (int i = 0; i < f.dialoge; ++i)
            dialogs.answer(mrOK);
        UpdateUmgebung um = umgebung();
        um.eigeneVersion = QStringLiteral("3.2.1.0");
        UpdateInstallation inst(um);
        inst.installiere(s);
        ASSERT_EQ(dialogs.shown().size(), f.dialoge);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Update"));
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Update-Fehler!"));
        EXPECT_EQ(dialogs.last().raw.content, f.inhalt);
        EXPECT_EQ(ordnerInhalt(), QStringList()) << "package and signature deleted, no setup program";
        EXPECT_FALSE(inst.setupGestartet());
        EXPECT_EQ(geschlossen, 1) << "the grade file is protected on this stop path too";
        EXPECT_EQ(beendet, 1);
    }
    // No case ever ran the stub setup, so the marker was never written.
    EXPECT_FALSE(QFile::exists(marker));
}

// Run from a folder named q"x: the setup program started is the one checked and installed
// there, not one in "qx" beside it.
TEST_F(UpdateInstallationTest, TheSetupStartedIsTheFileCheckedAlsoInAFolderWithAQuote)
{
    // A folder "qx" beside the program folder holds another stub, which has its own marker and is
    // readable and executable by the owner only.
    const QString falsch = dir + QStringLiteral("/qx/");
    const QString falscherMarker = dir + QStringLiteral("/falsches-setup-lief");
    QDir().mkpath(falsch);
    ASSERT_TRUE(UpdateHersteller::schreibe(falsch + QStringLiteral("WLQ-Setup"), UpdateHersteller::stubSetup(falscherMarker)));
    QFile::setPermissions(falsch + QStringLiteral("WLQ-Setup"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The program folder is switched to q"x before lege and umgebung, so the package, its
    // signature and the environment all use the quoted folder.
    ordner = dir + QStringLiteral("/q\"x/");
    QDir().mkpath(ordner);
    const UpdateSteuerdatei s = lege(UpdateHersteller::stubSetup(marker));
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    UpdateInstallation inst(umgebung());
    inst.installiere(s);
    EXPECT_TRUE(inst.setupGestartet());
    ASSERT_TRUE(UpdateHersteller::warteAufDatei(marker)) << "the setup program in q\"x ran";
    // A 200 ms wait after the right setup ran gives a wrongly started second program time to write
    // its marker.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(falscherMarker)) << "the one in qx did not";
}

TEST_F(UpdateInstallationTest, UnexpectedNamesAreRefusedBeforeAnythingIsWritten)
{
    struct Fall {
        const char* paket;
        const char* signatur;
        const char* gezeigt;
    } faelle[] = {
        {"Liesmich.txt", "WLQ-Setup.UPD.sig", "Liesmich.txt"},
        {"../../wlq", "WLQ-Setup.UPD.sig", "../../wlq"},
        {"WLQ-Setup.UPD", "../WLQ-Setup.UPD.sig", "../WLQ-Setup.UPD.sig"},
        {"WLQ-Setup.UPD", "/tmp/x.sig", "/tmp/x.sig"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.paket);
        beendet = geschlossen = 0;
        UpdateSteuerdatei s;
        s.paket = QString::fromLatin1(f.paket);
        s.signatur = QString::fromLatin1(f.signatur);
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        UpdateInstallation inst(umgebung());
        // Only the names are set in the control data. pruefeNamen must refuse them alone, showing
        // one error dialog and ending the program.
        EXPECT_FALSE(inst.pruefeNamen(s));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Update"));
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler: Unerwarteter Dateiname"));
        // The shown path is always the program folder joined with the name as given, even when the
        // name holds a folder part or is absolute.
        EXPECT_EQ(dialogs.last().raw.content, ordner + QString::fromLatin1(f.gezeigt)
                                              + QStringLiteral("\rDatei wird gelöscht - Update wird NICHT durchgeführt!"));
        EXPECT_EQ(geschlossen, 1);
        EXPECT_EQ(beendet, 1);
    }
    // The three entries are the two folders and the maker's public key made by SetUp, so no file
    // was written for any refused name.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3)
        << "only the folders and the maker's key of the fixture";
    // The counter is reset so the next check proves that accepted names do not end the program.
    beendet = 0;
    UpdateSteuerdatei gut;
    gut.paket = QStringLiteral("RZT-Setup.UPD");
    // Mixed-case names of the other package and its ".asc" signature are accepted.
    gut.signatur = QStringLiteral("rzt-setup.upd.asc");
    UpdateInstallation inst(umgebung());
    EXPECT_TRUE(inst.pruefeNamen(gut));
    EXPECT_EQ(beendet, 0);
}

TEST_F(UpdateInstallationTest, GradeFileThatStaysUnprotectedKeepsTheSetupFromStarting)
{
    // The grade-file callback now reports failure, which must stop the setup from starting even
    // though the package checks passed.
    schuetzen = false;
    const UpdateSteuerdatei s = lege(UpdateHersteller::stubSetup(marker));
    ScriptedDialogResponder dialogs;
    // The first answer is for the success message and the second for the error that follows it.
    dialogs.answer(mrOK).answer(mrOK);
    UpdateInstallation inst(umgebung());
    inst.installiere(s);
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].instruction, QStringLiteral("Update-Fehler!"));
    EXPECT_TRUE(dialogs.shown()[1].raw.content.startsWith(QStringLiteral(
        "Die Notendatei konnte nicht wieder verschlüsselt werden. Das Updateprogramm wird NICHT gestartet.")));
    EXPECT_FALSE(inst.setupGestartet());
    EXPECT_EQ(geschlossen, 1);
    EXPECT_EQ(beendet, 1);
    // A short wait ensures that a setup started in spite of the error would have had time to write
    // its marker.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(UpdateInstallationTest, DetachedSignatureCheckNeedsTheMakersKey)
{
    const QString datei = dir + QStringLiteral("/daten");
    ASSERT_TRUE(UpdateHersteller::schreibe(datei, "Inhalt"));
    hersteller.signiere(datei, datei + QStringLiteral(".sig"));
    // The check succeeds only with the maker's public key file.
    EXPECT_TRUE(pgp::verifyDetached(datei, datei + QStringLiteral(".sig"), pub).ok);
    // A key file that does not exist makes the check fail with an error text.
    const pgp::Result ohneSchluessel = pgp::verifyDetached(datei, datei + QStringLiteral(".sig"), dir + QStringLiteral("/fehlt.pub"));
    EXPECT_FALSE(ohneSchluessel.ok);
    EXPECT_FALSE(ohneSchluessel.error.isEmpty());
    // The data file given as its own signature fails, since it holds no signature.
    const pgp::Result leer = pgp::verifyDetached(datei, datei, pub);
    EXPECT_FALSE(leer.ok) << "a file that holds no signature";
}

} // namespace
