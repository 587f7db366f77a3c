// Every file the core replaces, on a full disk (a filled tmpfs; an injected ENOSPC where the
// tests do not run as root): the old file stays byte for byte, nothing half written is left
// beside it, and the caller reports the failure with its German text. A file that did not
// exist is not left empty.
#include "core/config/aescrypt.h"
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/protect/cryptutils.h"
#include "core/report/designereinstellungen.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "core/report/vorlagen.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/fileutils.h"
#include "support/enterfueralles.h"
#include "support/png.h"
#include "support/vollerordner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

// Passphrase of the key pair made in the key-ring cases and the teacher's PGP passphrase in the
// connection-file case; the plain-file case must pass the same one to decryptFile.
const QString kPassphrase = QStringLiteral("Zensur-Probe-2025");
// The update case encrypts with this key in its preparation and gives the same key to
// DecryptFileInPlace, so the package it tries to decrypt is a valid one.
const QString kUpdateSchluessel = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

// A file that cannot be opened reads as a marker rather than as empty bytes, so a removed file and
// a file left empty compare differently in pruefe.
QByteArray lies(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes missing parent folders first, e.g. "Sicherung" in the backup case. Its ASSERTs only return
// from this helper; pruefe's ASSERT_NO_FATAL_FAILURE around the preparation turns them into a
// stop.
void schreibe(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every file below the folder (hidden ones too, the filler of the full disk left out) with
// its content.
QMap<QString, QByteArray> bestand(const QString& ordner)
{
    QMap<QString, QByteArray> m;
    // Hidden and system files are listed too, so a dot-named file left beside a target counts as
    // an added file.
    QDirIterator it(ordner, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString pfad = it.next();
        const QString rel = QDir(ordner).relativeFilePath(pfad);
        // Skipped by its path relative to the folder, so only a filler at the top level is left
        // out; a file of that name in a subfolder still counts.
        if (rel != QLatin1String(".fueller"))
            m.insert(rel, lies(pfad));
    }
    // QMap keeps its keys sorted, so the key lists joined in pruefe do not depend on the order the
    // iterator walks the tree.
    return m;
}

QByteArray klartext(int size)
{
    QByteArray b;
    // Appends whole lines until there are at least size bytes, then cuts to exactly size:
    // klartext(5000) ends in the middle of a line; size 0 skips the loop and gives an empty array.
    for (int i = 0; b.size() < size; ++i)
        b += "Zeile " + QByteArray::number(i) + ": Mathematik 2, Deutsch 3, Fehlstunden 4\r\n";
    b.truncate(size);
    return b;
}

// One case for pruefe: a named write that must fail on the full disk and leave the old files as
// they were.
struct Fall {
    // Serves as the SCOPED_TRACE label and, with spaces turned into underscores, as the case's
    // subfolder, e.g. "settings file" becomes "settings_file".
    const char* name;
    // Writes the old files into the folder while it has room.
    std::function<void(const QString& ordner)> vorbereiten;
    // The step on the full disk; returns the failure text the caller showed or returned,
    // '' when it reported success.
    std::function<QString(const QString& ordner, wlqtest::EnterFuerAlles& dialoge)> schreiben;
    // An empty fehlertext matches any text, because startsWith("") is true; the help-pages case
    // uses this to accept any non-empty list of missing pages.
    QString fehlertext; // what that text starts with
};

class VollerDatentraeger : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each TEST_F, so every test starts with the built-in key configuration
        // and its own folder; the cases of a test share that folder, each in its own subfolder.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        dir = wlqtest::freshDir(QStringLiteral("vollerdatentraeger"));
    }
    void TearDown() override { pgp::forgetUnlockedKeys(); }

    // Order: write the old files while there is room, take a snapshot, fill the disk, attempt the
    // write, free the space, take a second snapshot and compare the two.
    void pruefe(const Fall& f)
    {
        SCOPED_TRACE(f.name);
        wlqtest::VollerOrdner voll(dir + QStringLiteral("/") + QString::fromLatin1(f.name).replace(u' ', u'_'));
        // A failed preparation ends pruefe here, so a case whose old files were never written is
        // not run on the full disk.
        ASSERT_NO_FATAL_FAILURE(f.vorbereiten(voll.path()));
        const QMap<QString, QByteArray> vorher = bestand(voll.path());
        // If filling fails, the write would have room and could succeed, which would prove
        // nothing.
        ASSERT_TRUE(voll.fuellen());
        wlqtest::EnterFuerAlles dialoge;
        const QString text = f.schreiben(voll.path(), dialoge);
        // The empty check comes first: with an empty fehlertext, startsWith alone would also
        // accept an empty text, which means the caller reported success.
        EXPECT_TRUE(!text.isEmpty() && text.startsWith(f.fehlertext)) << "reported: " << qPrintable(text);
        // The filler is removed before the files are read again and before the next case fills its
        // own subfolder.
        voll.leeren();
        const QMap<QString, QByteArray> nachher = bestand(voll.path());
        // Comparing the joined key lists catches a file left behind (one extra key) as well as an
        // old file that was removed (one key missing).
        EXPECT_EQ(QStringList(nachher.keys()).join(u' ').toStdString(), QStringList(vorher.keys()).join(u' ').toStdString())
            << "nothing added, nothing lost";
        // For a key missing afterwards, value() returns an empty array, so the message then
        // reports 0 bytes after.
        for (auto it = vorher.cbegin(); it != vorher.cend(); ++it)
            EXPECT_TRUE(nachher.value(it.key()) == it.value())
                << qPrintable(it.key()) << ": " << it.value().size() << " bytes before, "
                << nachher.value(it.key()).size() << " after";
    }

    // Per-test folder from SetUp; pruefe makes one subfolder under it for each case.
    QString dir;
};

TEST_F(VollerDatentraeger, TheSettingsConnectionAndInstallFilesStayWhole)
{
    // Both steps of the settings case build the record from this lambda, so the old and the
    // attempted file differ only in DVKPassword.
    const auto einstellungen = [](const QString& ordner) {
        TWLQDat d;
        d.IniPath = ordner + QStringLiteral("/Ini/");
        d.DVKKuerzel = QStringLiteral("MUE");
        d.DVKPassword = QStringLiteral("Demo#2026");
        return d;
    };
    const auto lehrer = [] {
        tLehrer l;
        l.Kuerzel = QStringLiteral("MUE");
        l.LKPassword = QStringLiteral("Demo#2026");
        l.PGPPassphrase = kPassphrase;
        return l;
    };
    const Fall faelle[] = {
        {"settings file",
         [&](const QString& o) {
             // The record's IniPath points into this Ini folder, which must exist before
             // WriteEinstellungen runs.
             QDir().mkpath(o + QStringLiteral("/Ini"));
             ASSERT_TRUE(WriteEinstellungen(einstellungen(o)));
         },
         [&](const QString& o, wlqtest::EnterFuerAlles& d) {
             TWLQDat neu = einstellungen(o);
             neu.DVKPassword = QStringLiteral("Anders#2027");
             // WriteEinstellungen returns only a bool; on false the failure text is taken from the
             // dialog helper.
             return WriteEinstellungen(neu) ? QString() : d.letzter();
         },
         QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!")},
        {"connection file",
         [&](const QString& o) {
             QDir().mkpath(o + QStringLiteral("/Ini"));
             ASSERT_TRUE(WriteVerbindungsdatei(o + QStringLiteral("/Ini/wlq_vd.ini"), IniSchluessel, lehrer(), tFTPVD()));
         },
         [&](const QString& o, wlqtest::EnterFuerAlles& d) {
             tLehrer l = lehrer();
             l.PGPPassphrase = QStringLiteral("eine neue");
             return WriteVerbindungsdatei(o + QStringLiteral("/Ini/wlq_vd.ini"), IniSchluessel, l, tFTPVD())
                        ? QString()
                        : d.letzter();
         },
         QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!")},
        {"encrypted ini file",
         [](const QString& o) { WriteEncryptedIniText(o + QStringLiteral("/LA.ini"), IniSchluessel, QStringLiteral("[A]\r\nb=1\r\n")); },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // WriteEncryptedIniText reports failure by throwing IniError; returning normally
             // counts as success, and the lambda then gives an empty text.
             try {
                 WriteEncryptedIniText(o + QStringLiteral("/LA.ini"), IniSchluessel, QStringLiteral("[A]\r\nb=2\r\n"));
             } catch (const IniError& e) {
                 return e.text();
             }
             return QString();
         },
         QStringLiteral("Die Datei kann nicht geschrieben werden: Schreibfehler (Datenträger voll?)")},
        {"install-location record",
         [](const QString& o) { ASSERT_TRUE(IniRegistryStore(o + QStringLiteral("/registry.ini")).writeString(QStringLiteral("K"), QStringLiteral("InstallLocation"), QStringLiteral("/opt/alt/"))); },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // writeString gives only a bool, so false becomes the literal "false", which is
             // exactly the case's fehlertext.
             return IniRegistryStore(o + QStringLiteral("/registry.ini"))
                            .writeString(QStringLiteral("K"), QStringLiteral("InstallLocation"), QStringLiteral("/opt/neu/"))
                        ? QString()
                        : QStringLiteral("false");
         },
         QStringLiteral("false")},
        {"update package decrypted in place",
         [](const QString& o) { schreibe(o + QStringLiteral("/wlq_update.pak"), EncryptBytesEcb256(klartext(6000), kUpdateSchluessel)); },
         [](const QString& o, wlqtest::EnterFuerAlles& d) {
             // The preparation wrote a 6000-byte plain text encrypted into the package; decryption
             // overwrites that same file, which must stay byte for byte on failure.
             return DecryptFileInPlace(o + QStringLiteral("/wlq_update.pak"), kUpdateSchluessel) ? QString() : d.letzter();
         },
         QStringLiteral("Fehler beim entschlüsseln|")},
        {"help pages (new)",
         [](const QString&) {},
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // There is no preparation, so the snapshot before is empty and no help file may
             // remain afterwards. bestand lists files only, so an empty Hilfe folder left behind
             // still passes.
             const QStringList fehlend = InstallHelpPages(o + QStringLiteral("/Hilfe"));
             return fehlend.isEmpty() ? QString() : fehlend.join(u' ');
         },
         QString()},
    };
    // An ASSERT failing inside pruefe only returns from that call, so the remaining cases still
    // run.
    for (const Fall& f : faelle)
        pruefe(f);
}

TEST_F(VollerDatentraeger, KeyRingsAndProtectedFilesStayWhole)
{
    const auto schluessel = [](const QString& o) {
        QDir().mkpath(o + QStringLiteral("/Key"));
        // Later cases use MUE.pkr and MUE.skr beside this base path in the Key folder.
        const pgp::Result r = pgp::generateKeyPair(kPassphrase, QStringLiteral("MUE"), o + QStringLiteral("/Key/MUE"));
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
    };
    // Leaves the key pair, a 5000-byte klar.rzt and its encrypted form mue.rzt, so each of them is
    // an old file that must survive.
    const auto geschuetzt = [&](const QString& o) {
        ASSERT_NO_FATAL_FAILURE(schluessel(o));
        ASSERT_NO_FATAL_FAILURE(schreibe(o + QStringLiteral("/klar.rzt"), klartext(5000)));
        const pgp::Result r = pgp::encryptFile(o + QStringLiteral("/klar.rzt"), o + QStringLiteral("/mue.rzt"),
                                               o + QStringLiteral("/Key/MUE.pkr"), QStringLiteral("mue.rzt"),
                                               QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
    };
    const Fall faelle[] = {
        {"key pair",
         schluessel,
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // Generating over the existing pair with another passphrase must fail and leave the
             // old key files untouched.
             const pgp::Result r = pgp::generateKeyPair(QStringLiteral("andere Passphrase"), QStringLiteral("MUE"),
                                                        o + QStringLiteral("/Key/MUE"));
             return r.ok ? QString() : r.error;
         },
         QStringLiteral("Die Zieldatei '")},
        {"protected file",
         geschuetzt,
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             const pgp::Result r = pgp::encryptFile(o + QStringLiteral("/klar.rzt"), o + QStringLiteral("/mue.rzt"),
                                                    o + QStringLiteral("/Key/MUE.pkr"), QStringLiteral("mue.rzt"),
                                                    QDateTime::currentDateTimeUtc());
             return r.ok ? QString() : r.error;
         },
         QStringLiteral("Die Zieldatei '")},
        {"plain file from a protected one",
         geschuetzt,
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // Decrypts onto the existing klar.rzt, so the 5000 plain bytes written in the
             // preparation must stay.
             const pgp::Result r = pgp::decryptFile(o + QStringLiteral("/mue.rzt"), o + QStringLiteral("/klar.rzt"),
                                                    o + QStringLiteral("/Key/MUE.skr"), kPassphrase, nullptr);
             return r.ok ? QString() : r.error;
         },
         QStringLiteral("Die Zieldatei '")},
        {"copy over a backup",
         [](const QString& o) {
             schreibe(o + QStringLiteral("/neu.rzt"), klartext(7000));
             schreibe(o + QStringLiteral("/Sicherung/mue.rzt"), klartext(3000));
         },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             // Copies a 7000-byte file over a 3000-byte backup; the bool result becomes the text
             // "false", as in the install-location case.
             return CopyFileChecked(o + QStringLiteral("/neu.rzt"), o + QStringLiteral("/Sicherung/mue.rzt"), false)
                        ? QString()
                        : QStringLiteral("false");
         },
         QStringLiteral("false")},
    };
    for (const Fall& f : faelle)
        pruefe(f);
}

TEST_F(VollerDatentraeger, ReportFilesStayWhole)
{
    using namespace wlq::report;
    const auto vorlagen = [](const QString& o) {
        QDir().mkpath(o + QStringLiteral("/Report"));
        // The preparation requires that exactly two template files are reported installed before
        // the disk is filled.
        ASSERT_EQ(InstallReportVorlagen(o + QStringLiteral("/Report")).size(), 2);
    };
    const Fall faelle[] = {
        {"report layout",
         vorlagen,
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             const QString datei = o + QStringLiteral("/Report/") + kLDVorlage;
             ReportLayout l;
             QString fehler;
             // A failed load is reported with a "not read: " prefix, which never matches
             // fehlertext, so the case fails instead of testing a save that never happened.
             if (!loadLayoutFile(datei, &l, &fehler))
                 return QStringLiteral("not read: ") + fehler;
             // One margin is changed so the save has different content to write over the installed
             // template.
             l.page.marginLeft = 12;
             return saveLayoutFile(l, datei, &fehler) ? QString() : fehler;
         },
         QStringLiteral("Reportdatei 'Lerngruppen_Rpt.Vorlage' kann nicht gespeichert werden: Schreibfehler (Datenträger voll?)")},
        {"report templates (new)",
         [](const QString& o) { QDir().mkpath(o + QStringLiteral("/Report")); },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             QString fehler;
             // The Report folder is empty beforehand, so any template file left behind shows up as
             // an added key.
             InstallReportVorlagen(o + QStringLiteral("/Report"), &fehler);
             return fehler;
         },
         QStringLiteral("Die Vorlagendatei ")},
        {"designer settings",
         [](const QString& o) {
             QDir().mkpath(o + QStringLiteral("/Ini"));
             // SchreibeDesignerEinstellungen returns its error text, empty on success; the default
             // settings must be written before the disk fills.
             ASSERT_EQ(SchreibeDesignerEinstellungen(DesignerEinstellungen(), o + QStringLiteral("/Ini/Designer.ini")), QString());
         },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             DesignerEinstellungen e;
             e.zoom = 150;
             // A changed zoom gives the write different content; its return value is the failure
             // text as it is.
             return SchreibeDesignerEinstellungen(e, o + QStringLiteral("/Ini/Designer.ini"));
         },
         QStringLiteral("Die Einstellungen des Report-Designers lassen sich nicht in ")},
        {"report as PDF",
         [](const QString& o) { schreibe(o + QStringLiteral("/Notenliste.pdf"), "%PDF-1.4 alt"); },
         [](const QString& o, wlqtest::EnterFuerAlles&) {
             Document doc;
             doc.title = QStringLiteral("Notenliste");
             doc.pages.resize(3);
             // A three-page document is written over the few old bytes of Notenliste.pdf, which
             // must remain.
             return writePdf(doc, o + QStringLiteral("/Notenliste.pdf"));
         },
         QStringLiteral("Die Datei ")},
    };
    for (const Fall& f : faelle)
        pruefe(f);
}

} // namespace
