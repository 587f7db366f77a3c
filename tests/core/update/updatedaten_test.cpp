// The update's decisions without network: the control file, versions, accepted names and
// the folder the update works in.
#include "core/update/updatedaten.h"

#include "support/png.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wlq;

namespace {

// Sixty-four lower-case hexadecimal characters: the shape a digest must have to be accepted. The
// first test upper-cases it to show that the reader stores the digest in lower case.
const QByteArray kSha = QByteArray(64, 'a');

// Prepends the section header, so each case supplies only its key lines. A case that leaves out a
// required key then fails on that key, not on a missing section.
QByteArray steuer(const QByteArray& zeilen)
{
    return "[Update]\n" + zeilen;
}

QByteArray gut()
{
    return steuer("Version=2.1.0.7\nPaket=WLQ-Setup.UPD\nGroesse=1048576\nSHA256=" + kSha + "\nSignatur=WLQ-Setup.UPD.sig\n");
}

TEST(UpdateSteuerdatei, ReadsEveryFieldInAnyCaseWithCommentsBomAndCrLf)
{
    // The input mixes a UTF-8 byte-order mark, CRLF endings, ';' and '#' comment lines, and an
    // earlier [Sonst] section with its own Version. It also has keys in upper, lower and mixed
    // case, spaces around '=', an upper-case digest, escaped "\n" sequences and an unknown key.
    // All of these must be tolerated together.
    const QByteArray text = "\xEF\xBB\xBF; control file of the update server\r\n[Sonst]\r\nVersion=9.9\r\n[update]\r\n"
                            "# version of the package\r\nVERSION = 2.1\r\npaket=rzt-setup.upd\r\ngroesse=17\r\n"
                            "sha256="
        + kSha.toUpper()
        + "\r\nSignatur=RZT-Setup.UPD.asc\r\nNeu=Neue Zeugnisse\\nSchneller\r\n"
          "lizenz=Nutzung nur\\nin der Schule\r\nUnbekannt=x\r\n";
    const SteuerdateiErgebnis r = LeseUpdateSteuerdatei(text);
    ASSERT_TRUE(r.ok) << r.fehler.toStdString();
    // "VERSION = 2.1" is trimmed and padded to four numbers, giving 2.1.0.0.
    EXPECT_EQ(r.daten.version, QStringLiteral("2.1.0.0")) << "the other section's Version does not count";
    EXPECT_EQ(r.daten.paket, QStringLiteral("rzt-setup.upd"));
    EXPECT_EQ(r.daten.groesse, 17);
    EXPECT_EQ(r.daten.sha256, kSha) << "the digest is kept in lower case";
    EXPECT_EQ(r.daten.signatur, QStringLiteral("RZT-Setup.UPD.asc"));
    // The two characters backslash and n in the file become a real line break in the news and
    // licence texts.
    EXPECT_EQ(r.daten.neuigkeiten, QStringLiteral("Neue Zeugnisse\nSchneller"));
    EXPECT_EQ(r.daten.lizenz, QStringLiteral("Nutzung nur\nin der Schule"));
    EXPECT_TRUE(LeseUpdateSteuerdatei(gut()).daten.lizenz.isEmpty()) << "no licence unless the file names one";
}

TEST(UpdateSteuerdatei, RefusesBrokenFiles)
{
    // Each case holds a description, the file bytes, and a fragment that the error text must
    // contain. This checks that a refusal names the field or rule that failed, not just that it
    // failed.
    struct Fall {
        const char* was;
        QByteArray text;
        const char* imFehler;
    } faelle[] = {
        {"no section", "Version=2.1\nPaket=WLQ-Setup.UPD\n", "[Update]"},
        {"section twice", gut() + "[Update]\n", "doppelt"},
        {"name twice", gut() + "paket=WLQ-Setup.UPD\n", "doppelt"},
        {"line without =", gut() + "Rauschen\n", "Zeile 7"},
        {"no version", steuer("Paket=WLQ-Setup.UPD\nGroesse=1\nSHA256=" + kSha + "\nSignatur=WLQ-Setup.UPD.sig\n"), "Version"},
        {"version text", steuer("Version=2.x\nPaket=WLQ-Setup.UPD\nGroesse=1\nSHA256=" + kSha + "\nSignatur=a\n"), "Version"},
        {"five numbers", steuer("Version=1.2.3.4.5\nPaket=p\nGroesse=1\nSHA256=" + kSha + "\nSignatur=a\n"), "Version"},
        {"number too big", steuer("Version=1.65536\nPaket=p\nGroesse=1\nSHA256=" + kSha + "\nSignatur=a\n"), "Version"},
        {"empty package", steuer("Version=2\nPaket=\nGroesse=1\nSHA256=" + kSha + "\nSignatur=a\n"), "Paket"},
        {"package with a tab", steuer("Version=2\nPaket=a\tb\nGroesse=1\nSHA256=" + kSha + "\nSignatur=a\n"), "Paket"},
        {"no signature", steuer("Version=2\nPaket=p\nGroesse=1\nSHA256=" + kSha + "\n"), "Signatur"},
        {"size zero", steuer("Version=2\nPaket=p\nGroesse=0\nSHA256=" + kSha + "\nSignatur=a\n"), "Groesse"},
        {"size negative", steuer("Version=2\nPaket=p\nGroesse=-5\nSHA256=" + kSha + "\nSignatur=a\n"), "Groesse"},
        {"size text", steuer("Version=2\nPaket=p\nGroesse=12kB\nSHA256=" + kSha + "\nSignatur=a\n"), "Groesse"},
        {"size above 2 GiB", steuer("Version=2\nPaket=p\nGroesse=2147483649\nSHA256=" + kSha + "\nSignatur=a\n"), "Groesse"},
        {"digest short", steuer("Version=2\nPaket=p\nGroesse=1\nSHA256=abc\nSignatur=a\n"), "SHA256"},
        {"digest not hex", steuer("Version=2\nPaket=p\nGroesse=1\nSHA256=" + QByteArray(64, 'g') + "\nSignatur=a\n"), "SHA256"},
        {"not UTF-8", gut() + "Neu=\xff\xfe\n", "UTF-8"},
        {"too big", gut() + "; " + QByteArray(70000, 'x') + "\n", "zu groß"},
    };
    for (const Fall& f : faelle) {
        const SteuerdateiErgebnis r = LeseUpdateSteuerdatei(f.text);
        EXPECT_FALSE(r.ok) << f.was;
        EXPECT_TRUE(r.fehler.contains(QString::fromUtf8(f.imFehler))) << f.was << ": " << r.fehler.toStdString();
    }
    // The unchanged good file is accepted, so each refusal above comes from the one line added or
    // changed.
    EXPECT_TRUE(LeseUpdateSteuerdatei(gut()).ok);
}

TEST(UpdateVersion, ComparesFourNumbersNumerically)
{
    struct Fall {
        const char* a;
        const char* b;
        int ergebnis;
    } faelle[] = {
        {"2.1.0.7", "2.1.0.7", 0}, {"2.1", "2.1.0.0", 0},   {"2.10.0.0", "2.9.9.9", 1}, {"1.0.0.9", "1.0.0.10", -1},
        {"3", "2.99.99.99", 1},    {"0.0.0.1", "0.0.0.0", 1}, {"02.1", "2.1", 0},       {"?", "1.0", -1},
        {"1.0", "?", 1},           {"?", "", 0},            {"1..2", "0.1", -1},      {"65535.0", "65534.9", 1},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(VergleicheVersionen(QString::fromLatin1(f.a), QString::fromLatin1(f.b)), f.ergebnis) << f.a << " vs " << f.b;
    // Surrounding spaces are trimmed before padding. A negative part yields an empty result
    // instead of a version.
    EXPECT_EQ(NormaleVersion(QStringLiteral(" 7.2 ")), QStringLiteral("7.2.0.0"));
    EXPECT_EQ(NormaleVersion(QStringLiteral("-1.2")), QString());
}

TEST(UpdateDateinamen, OnlyTheFixedNamesInAnyCase)
{
    struct Fall {
        const char* name;
        UpdateDateiArt art;
        const char* setup;
    } faelle[] = {
        {"wlq_update.inf", UpdateDateiArt::Steuerdatei, ""},
        {"WLQ_UPDATE.INF", UpdateDateiArt::Steuerdatei, ""},
        {"rzt_update.inf", UpdateDateiArt::Steuerdatei, ""},
        {"WLQ-Setup.UPD", UpdateDateiArt::Paket, "WLQ-Setup"},
        {"wlq-setup.upd", UpdateDateiArt::Paket, "wlq-setup"},
        {"RZT-Setup.UPD", UpdateDateiArt::Paket, "RZT-Setup"},
        {"WLQ-Setup.UPD.sig", UpdateDateiArt::Signatur, ""},
        {"rzt-setup.upd.ASC", UpdateDateiArt::Signatur, ""},
        {"Liesmich.txt", UpdateDateiArt::Unerwartet, ""},
        {"WLQ-Setup.exe", UpdateDateiArt::Unerwartet, ""},
        {"../WLQ-Setup.UPD", UpdateDateiArt::Unerwartet, ""},
        {"sub/WLQ-Setup.UPD", UpdateDateiArt::Unerwartet, ""},
        {"/etc/WLQ-Setup.UPD", UpdateDateiArt::Unerwartet, ""},
        {"WLQ-Setup.UPD ", UpdateDateiArt::Unerwartet, ""},
        {"WLQ-Setup.UPD\n", UpdateDateiArt::Unerwartet, ""},
        {"", UpdateDateiArt::Unerwartet, ""},
    };
    // Only fixed names are accepted, compared without regard to case. Any folder part, trailing
    // space or newline makes a name Unerwartet. SetupNameZuPaket gives the package name without
    // ".UPD", keeping its case, and only for packages; it is empty for every other kind.
    for (const Fall& f : faelle) {
        const QString name = QString::fromLatin1(f.name);
        EXPECT_EQ(ArtDerUpdateDatei(name), f.art) << f.name;
        EXPECT_EQ(SetupNameZuPaket(name), QString::fromLatin1(f.setup)) << f.name;
    }
}

TEST(UpdateOrdner, ProgramFolderWhenWritableElseTheUsersOwn)
{
    // HOME is pointed at a fresh folder so that the fallback folder below HOME is created inside
    // the test folder. The old value is restored at the end.
    const QString dir = wlqtest::freshDir(QStringLiteral("update/ordner"));
    const QString home = dir + QStringLiteral("/home");
    QDir().mkpath(home);
    const QByteArray alt = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));

    const QString frei = dir + QStringLiteral("/programm");
    QDir().mkpath(frei);
    // A trailing slash is added once and is not doubled when the input already ends in one.
    EXPECT_EQ(UpdateOrdnerFuer(frei), frei + QLatin1Char('/'));
    EXPECT_EQ(UpdateOrdnerFuer(frei + QLatin1Char('/')), frei + QLatin1Char('/'));

    const QString gesperrt = dir + QStringLiteral("/nurlesen");
    QDir().mkpath(gesperrt);
    ::chmod(QFile::encodeName(gesperrt).constData(), 0555);
    const QString eigener = home + QStringLiteral("/.local/share/WLQ-Zensurwerker/");
    // This check is skipped when access still reports the folder as writable, as it does for root.
    if (::access(QFile::encodeName(gesperrt).constData(), W_OK) != 0) { // root may write anywhere
        EXPECT_EQ(UpdateOrdnerFuer(gesperrt), eigener);
    }
    // A missing folder and an empty path fall back to the per-user folder as well.
    EXPECT_EQ(UpdateOrdnerFuer(dir + QStringLiteral("/fehlt")), eigener);
    EXPECT_EQ(UpdateOrdnerFuer(QString()), eigener);
    EXPECT_TRUE(QFileInfo(eigener).isDir()) << "made on demand";
    ::chmod(QFile::encodeName(gesperrt).constData(), 0755);
    qputenv("HOME", alt);
}

} // namespace
