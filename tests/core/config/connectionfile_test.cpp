// Connection file and learning-section file, with fixtures made by the wlq-inicrypt tool.
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"

#include "support/configfixture.h"
#include "support/testdir.h"

#include <QFile>

namespace {

using namespace wlq;
using namespace wlqtest;

class ConfigFiles : public ::testing::Test {
protected:
    // The reader copies the program's global TLS selection into the connection data, so SetUp
    // saves it, sets a known value, and TearDown restores it.
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        key = ProgramIniKey();
        dir = caseDir();
        vd = dir + QStringLiteral("/wlq_vd.ini");
        la = dir + QStringLiteral("/lernabschnittsdaten.dat");
        savedTls = WLQDat.TLSAuswahl;
        WLQDat.TLSAuswahl = QStringLiteral(";2;3;");
    }
    void TearDown() override
    {
        WLQDat.TLSAuswahl = savedTls;
        ResetActiveKeyConfig();
    }

    // A connection file as the school's administration prepares it.
    QString connectionText(const QString& kennung, const QString& benutzerId, bool useFtp) const
    {
        toolStrAll({kennung, benutzerId, "Start-123", "Müller", "Jürgen", "mue@schule.example",
                    "sftp.schule.example", "mue", "Server-PW", "proxy.schule.example", "proxyuser", "proxy-pw"});
        auto e = [](const char* v) { return toolStr(QString::fromUtf8(v)); };
        // Per-value encrypted fields go through toolStr, while numbers, flags and paths stay
        // plain; a null BenutzerID writes an empty value. The second arg() call fills the lowest
        // remaining markers, %11 to %13.
        return QStringLiteral("[Benutzer]\r\n"
                              "Benutzerkennung=%1\r\nBenutzerpasswort=%2\r\nBenutzerpasswort2=\r\n"
                              "Benutzerpasswort3=\r\nBenutzerpasswort4=\r\nBenutzernachname=%3\r\n"
                              "Benutzervorname=%4\r\nBenutzeremail=%5\r\nBenutzerID=%6\r\n"
                              "[FTP]\r\nUseFTP=%7\r\nHost=%8\r\nProt=1\r\nFTPVSArt=2\r\nSFTPVbArt=1\r\nPort=2222\r\n"
                              "UserID=%9\r\nUserPW=%10\r\nCertAutoCheck=1\r\nPassive=0\r\nDCCrypt=0\r\n"
                              "SFTPUseUTF8=0\r\nSFTPSDatei=/home/l/id_ed25519\r\nPKPassphrase=pk\r\nHomeDir=/lehrer/mue\r\n"
                              "UseProxy=1\r\nProxyHost=%11\r\nProxyPort=3128\r\nProxyUserId=%12\r\nProxyUserPW=%13\r\n"
                              "ProxyPasswort=von der Verwaltung\r\n"
                              "SHA1Fingerprint=ab:cd\r\nFingerprint=ABCD\r\nCert.ValidFrom=\r\n"
                              "Cert.SubjectName.CommonName=server.schule.example\r\n")
            .arg(toolStr(kennung), e("Start-123"), e("Müller"), e("Jürgen"), e("mue@schule.example"),
                 benutzerId.isNull() ? QString() : toolStr(benutzerId), useFtp ? "1" : "0",
                 e("sftp.schule.example"), e("mue"), e("Server-PW"))
            .arg(e("proxy.schule.example"), e("proxyuser"), e("proxy-pw"));
    }

    QString key, dir, vd, la, savedTls;
};

TEST_F(ConfigFiles, ReadsEveryConnectionKey)
{
    // toolEnc encrypts the whole text into the file, so every value here is encrypted twice: once
    // alone and once as part of the file.
    toolEnc(connectionText(QStringLiteral("MÜL"), QStringLiteral("4711"), true), vd);
    tLehrer l;
    l.Anrede = QStringLiteral("Herr"); // not in the file: stays
    tFTPVD f;
    f.UserInfo = QStringLiteral("bleibt");
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l, f));
    EXPECT_EQ(l.Kuerzel, "MÜL");
    EXPECT_EQ(l.WLQPassword, "Start-123");
    EXPECT_EQ(l.LKPassword, "");
    EXPECT_EQ(l.Nachname, "Müller");
    EXPECT_EQ(l.Vorname, "Jürgen");
    // Name is built as "Nachname, Vorname"; with both empty it is ", ", as the missing-file test
    // shows.
    EXPECT_EQ(l.Name, "Müller, Jürgen");
    EXPECT_EQ(l.EMailDienstlich, "mue@schule.example");
    EXPECT_EQ(l.ID, 4711);
    EXPECT_EQ(l.Anrede, "Herr");

    EXPECT_TRUE(f.UseFTP);
    EXPECT_EQ(f.Host, "sftp.schule.example");
    EXPECT_EQ(f.Prot, 1);
    EXPECT_EQ(f.FTPVSArt, 2);
    EXPECT_EQ(f.SFTPVbArt, 1);
    EXPECT_EQ(f.Port, 2222);
    EXPECT_EQ(f.UserID, "mue");
    EXPECT_EQ(f.UserPW, "Server-PW");
    EXPECT_TRUE(f.CertAutoCheck);
    EXPECT_FALSE(f.Passive);
    EXPECT_FALSE(f.DCCrypt);
    EXPECT_FALSE(f.SFTPUseUTF8);
    EXPECT_EQ(f.SFTPSDatei, "/home/l/id_ed25519");
    EXPECT_EQ(f.PKPassphrase, "pk");
    EXPECT_EQ(f.HomeDir, "/lehrer/mue");
    EXPECT_TRUE(f.UseProxy);
    EXPECT_EQ(f.ProxyHost, "proxy.schule.example");
    EXPECT_EQ(f.ProxyPort, 3128);
    EXPECT_EQ(f.ProxyUserID, "proxyuser");
    EXPECT_EQ(f.ProxyUserPW, "proxy-pw");
    EXPECT_EQ(f.Cert.SHA1FingerPrint, "ab:cd");
    EXPECT_EQ(f.Cert.FingerPrint, "ABCD");
    // An empty ValidFrom and an absent ValidTo both read as "n.d.".
    EXPECT_EQ(f.Cert.ValidFrom, "n.d.");
    EXPECT_EQ(f.Cert.ValidTo, "n.d.");
    EXPECT_EQ(f.Cert.SubjectName.CommonName, "server.schule.example");
    // FTPConTerminate is absent from the file yet reads as true, and TLSAuswahl comes from the
    // global value set in SetUp.
    EXPECT_TRUE(f.FTPConTerminate);
    EXPECT_EQ(f.TLSAuswahl, ";2;3;");
    EXPECT_EQ(f.UserInfo, "bleibt");
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ConfigFiles, MissingConnectionFileGivesDefaults)
{
    tLehrer l;
    tFTPVD f;
    // A missing file is no error: the result is true, the defaults apply, and the file is not
    // created.
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l, f));
    EXPECT_EQ(l.ID, -1);
    EXPECT_EQ(l.Name, ", ");
    EXPECT_FALSE(f.UseFTP);
    EXPECT_EQ(f.Port, 21);
    EXPECT_TRUE(f.Passive);
    EXPECT_TRUE(f.DCCrypt);
    EXPECT_TRUE(f.SFTPUseUTF8);
    EXPECT_FALSE(f.UseProxy);
    EXPECT_EQ(f.Cert.ValidFrom, "n.d.");
    EXPECT_FALSE(QFile::exists(vd));
}

TEST_F(ConfigFiles, BenutzerIdKeepsTheLow32BitsOfA64BitNumber)
{
    // The ID is read as a 64-bit number and keeps its low 32 bits: 4294967297 is 2^32+1 and gives
    // 1, 2147483648 is 2^31 and gives the smallest int. Twenty nines overflow 64 bits and, like
    // empty or non-numeric text, give -1.
    const std::pair<QString, int> cases[] = {
        {"4711", 4711}, {"-5", -5}, {"", -1}, {QString(), -1}, {"abc", -1}, {"12a", -1},
        {"4294967297", 1}, {"2147483648", -2147483647 - 1}, {"99999999999999999999", -1},
    };
    QStringList all;
    for (const auto& c : cases)
        all << c.first;
    toolStrAll(all);
    for (const auto& [stored, id] : cases) {
        SCOPED_TRACE(stored.toStdString());
        toolEnc(connectionText(QStringLiteral("ABC"), stored, false), vd);
        tLehrer l;
        tFTPVD f;
        ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l, f));
        EXPECT_EQ(l.ID, id);
    }
}

TEST_F(ConfigFiles, PathChangingTeacherIdIsRefused)
{
    // Separators, "..", wildcards, control characters and a trailing newline could change a path
    // built from the ID, so each is rejected with one dialog.
    const QString bad[] = {"../etc", "a/b", "a\\b", "..", "AB*", "A?", "[AB]", QStringLiteral("A\tB"),
                           QStringLiteral("A\u0007B"), QStringLiteral("AB\n")};
    toolStrAll(QStringList(std::begin(bad), std::end(bad)));
    for (const QString& id : bad) {
        SCOPED_TRACE(id.toStdString());
        toolEnc(connectionText(id, QStringLiteral("1"), true), vd);
        tLehrer l;
        l.Kuerzel = QStringLiteral("vorher");
        tFTPVD f;
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        EXPECT_FALSE(ReadVerbindungsdatei(vd, key, l, f));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].instruction, "Die Benutzerkennung in der Verbindungsdatei ist ungültig!");
        // A refused ID leaves the earlier Kuerzel in place.
        EXPECT_EQ(l.Kuerzel, "vorher");
    }
    // A dot inside an ID, umlauts, an apostrophe and an empty ID are all accepted; only ".." on
    // its own is refused.
    for (const QString& id : {QStringLiteral("MÜL"), QStringLiteral("ab.cd"), QStringLiteral("O'Neil"), QString()})
        EXPECT_TRUE(IsSafeTeacherId(id)) << id.toStdString();
}

TEST_F(ConfigFiles, DamagedConnectionFileIsReported)
{
    const QStringList contents = {
        QStringLiteral("[Benutzer]\r\nBenutzerkennung=MUE\r\n"), // plain, never encrypted by the tool
    };
    // A file that is not cipher text at all fails with a dialog and keeps its bytes.
    writeBytes(vd, "kein Chiffrat");
    {
        tLehrer l;
        tFTPVD f;
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        EXPECT_FALSE(ReadVerbindungsdatei(vd, key, l, f));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim Zugriff auf die Verbindungsdatei!");
        EXPECT_EQ(readBytes(vd), "kein Chiffrat"); // the school's file is never moved or changed
    }
    // A value inside that is no cipher text of our key.
    toolEnc(contents[0], vd);
    tLehrer l;
    tFTPVD f;
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    EXPECT_FALSE(ReadVerbindungsdatei(vd, key, l, f));
    EXPECT_EQ(dialogs.shown().size(), 1);
    dialogs.answer(mrOK);
    // Writing into a directory that does not exist fails with its own dialog; the count reaches 2
    // because the record was not cleared.
    EXPECT_FALSE(WriteVerbindungsdatei(dir + "/fehlt/wlq_vd.ini", key, l, f));
    EXPECT_EQ(dialogs.shown().size(), 2);
}

// With UseFTP off, the FTP section is copied unchanged from the old file and the changed Host is
// ignored; user values are written encrypted, and a cleared password writes an empty value.
TEST_F(ConfigFiles, WriteWithoutServerKeepsOldServerKeys)
{
    toolEnc(connectionText(QStringLiteral("MÜL"), QStringLiteral("7"), false), vd);
    const IniDocument before = IniDocument::fromText(toolDec(vd));
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l, f));
    l.LKPassword = QStringLiteral("Neues Kennwort");
    l.WLQPassword.clear();
    f.Host = QStringLiteral("geändert.example"); // not written: UseFTP is off
    ASSERT_TRUE(WriteVerbindungsdatei(vd, key, l, f));

    const QString text = toolDec(vd);
    const IniDocument after = IniDocument::fromText(text);
    for (const QString& k : before.ReadSection("FTP"))
        EXPECT_EQ(after.ReadString("FTP", k, "<fehlt>"), before.ReadString("FTP", k, "")) << k.toStdString();
    // The same key list shows that writing neither adds nor drops FTP keys.
    EXPECT_EQ(after.ReadSection("FTP"), before.ReadSection("FTP"));
    EXPECT_FALSE(text.contains("Neues Kennwort"));
    EXPECT_FALSE(text.contains("MÜL"));
    EXPECT_EQ(after.ReadString("Benutzer", "Benutzerpasswort", "x"), "");

    tLehrer l2;
    tFTPVD f2;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l2, f2));
    EXPECT_EQ(l2.LKPassword, "Neues Kennwort");
    EXPECT_EQ(l2.Kuerzel, "MÜL");
    EXPECT_EQ(l2.ID, 7);
    EXPECT_EQ(f2.Host, "sftp.schule.example");
}

// With UseFTP on, a read-write-read cycle gives equal structs; ProxyPasswort, which no field
// holds, survives from the old file, FTPConTerminate is written as "1", and no server or proxy
// value appears in clear text.
TEST_F(ConfigFiles, WriteWithServerKeepsTheProxy)
{
    toolEnc(connectionText(QStringLiteral("MÜL"), QStringLiteral("7"), true), vd);
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l, f));
    f.Cert.SHA1FingerPrint = QStringLiteral("11:22:33");
    ASSERT_TRUE(WriteVerbindungsdatei(vd, key, l, f));

    tLehrer l2;
    tFTPVD f2;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l2, f2));
    EXPECT_EQ(l2, l);
    EXPECT_EQ(f2, f);
    EXPECT_TRUE(f2.UseProxy);
    EXPECT_EQ(f2.ProxyHost, "proxy.schule.example");
    EXPECT_EQ(f2.ProxyUserID, "proxyuser");
    EXPECT_EQ(f2.ProxyUserPW, "proxy-pw");
    EXPECT_EQ(f2.ProxyPort, 3128);
    EXPECT_EQ(f2.Cert.SHA1FingerPrint, "11:22:33");
    const QString text = toolDec(vd);
    const IniDocument ini = IniDocument::fromText(text);
    EXPECT_EQ(ini.ReadString("FTP", "ProxyPasswort", ""), "von der Verwaltung");
    EXPECT_EQ(ini.ReadString("FTP", "FTPConTerminate", ""), "1");
    for (const char* clear : {"sftp.schule.example", "Server-PW", "proxy.schule.example", "proxyuser", "proxy-pw"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(clear))) << clear;
}

TEST_F(ConfigFiles, WriteTakesTheProgramsConnectionData)
{
    const tFTPVD saved = WLQDat.FTPVD;
    WLQDat.FTPVD = tFTPVD();
    WLQDat.FTPVD.UseFTP = true;
    WLQDat.FTPVD.Host = QStringLiteral("ftp.example");
    tLehrer l;
    l.Kuerzel = QStringLiteral("XY");
    l.ID = 12;
    EXPECT_TRUE(WriteVerbindungsdatei(vd, key, l));
    // The global is restored before the ASSERT below, so an early return cannot leave the test's
    // connection data in place.
    WLQDat.FTPVD = saved;
    tLehrer l2;
    tFTPVD f2;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, key, l2, f2));
    EXPECT_EQ(f2.Host, "ftp.example");
    EXPECT_EQ(l2.ID, 12);
}

// ---- learning-section file --------------------------------------------------------------

TEST_F(ConfigFiles, ReadsTheLearningSectionFile)
{
    toolEnc(QStringLiteral("[Abschnitt]\r\nSchuljahr=2025\r\nAbschnitt=2\r\n[Fehlstunden]\r\nFZS1Modell=0\r\n"
                           "FZS2Modell=2\r\n[NoEdit]\r\nFZ=1\r\nZW=0\r\nM=1\r\nFK=0\r\nRO=0\r\nTL=1\r\n"
                           "[Filter]\r\nJG=05;06\r\nKlassen=5a;5b\r\nFächer=D;M\r\nKurse=*LK*\r\n"
                           "[Zeitfenster]\r\nBeginn=01.06.2026 08:00:00\r\nEnde=2026-06-20T18:30:00\r\n"
                           "[Hinweise]\r\nHinweise=Bitte bis Freitag eintragen.\r\n"),
            la);
    tLAPara p;
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(ReadLernabschnittsdatei(la, key, p));
    EXPECT_EQ(p.SchulJahr, 2025);
    EXPECT_EQ(p.Abschnitt, 2);
    EXPECT_EQ(p.FZS1Modell, 0);
    EXPECT_EQ(p.FZS2Modell, 2);
    // NoEdit is compared in the order FZ, ZW, M, FK, RO, TL, so the file's 1,0,1,0,0,1 becomes the
    // flags shown.
    EXPECT_EQ(p.NoEdit, (tNoEdit{true, false, true, false, false, true}));
    EXPECT_EQ(p.JGFilter, "05;06");
    EXPECT_EQ(p.KlassenFilter, "5a;5b");
    EXPECT_EQ(p.FaecherFilter, "D;M");
    EXPECT_EQ(p.KurseFilter, "*LK*");
    // Times are day numbers plus a fraction of a day: 08:00 adds 8/24 and 18:30 adds 18.5/24; both
    // written date forms are accepted.
    EXPECT_DOUBLE_EQ(p.ZeitFenster.Beginn, 46174.0 + 8.0 / 24);
    EXPECT_DOUBLE_EQ(p.ZeitFenster.Ende, 46193.0 + 18.5 / 24);
    EXPECT_EQ(p.Hinweise, "Bitte bis Freitag eintragen.");
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ConfigFiles, AbsenceModelOneReadsAsTwo)
{
    // A stored 1 reads as 2; the -99 marker stands for text that is no number, which gives the
    // defaults 2 and 0, as for a missing file.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 2}, {"2", 2}, {"3", 3}, {"x", -99}};
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored);
        toolEnc(QStringLiteral("[Fehlstunden]\r\nFZS1Modell=%1\r\nFZS2Modell=%1\r\n").arg(QLatin1String(stored)), la);
        tLAPara p;
        ASSERT_TRUE(ReadLernabschnittsdatei(la, key, p));
        EXPECT_EQ(p.FZS1Modell, want == -99 ? 2 : want);
        EXPECT_EQ(p.FZS2Modell, want == -99 ? 0 : want);
    }
}

TEST_F(ConfigFiles, MissingAndDamagedLearningSectionFile)
{
    tLAPara p;
    p.Hinweise = QStringLiteral("alt");
    // A missing file resets every field to its default, including the old Hinweise, and still
    // returns true.
    ASSERT_TRUE(ReadLernabschnittsdatei(la, key, p));
    EXPECT_EQ(p.SchulJahr, -1);
    EXPECT_EQ(p.Abschnitt, -1);
    EXPECT_EQ(p.FZS1Modell, 2);
    EXPECT_EQ(p.FZS2Modell, 0);
    EXPECT_EQ(p.NoEdit, tNoEdit());
    EXPECT_EQ(p.ZeitFenster, tZeitFenster());
    EXPECT_EQ(p.Hinweise, "");

    writeBytes(la, "verdorben");
    tLAPara q;
    q.SchulJahr = 2024;
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    // A damaged file returns false with a dialog and, unlike a missing file, leaves the fields as
    // they were.
    EXPECT_FALSE(ReadLernabschnittsdatei(la, key, q));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim Zugriff auf die Lernabschnittsdatei!");
    EXPECT_EQ(q.SchulJahr, 2024);
}

TEST(Zeitfenster, DateTextsInEveryWrittenForm)
{
    const double d = 46174.0; // 2026-06-01
    const std::pair<const char*, double> cases[] = {
        {"01.06.2026 08:00:00", d + 8.0 / 24},
        {"01.06.2026 08:00", d + 8.0 / 24},
        {"1.6.2026 8:05", d + (8.0 + 5.0 / 60) / 24},
        {"01.06.2026", d},
        {"  01.06.2026 23:59:59 ", d + (86399.0 / 86400)},
        {"2026-06-01", d},
        {"2026-06-01T08:00:00", d + 8.0 / 24},
        {"2026-06-01T08:00", d + 8.0 / 24},
        {"2026-06-01 08:00:00", d + 8.0 / 24},
        {"2026-06-01T08:00:00.500", d + (8 * 3600 + 0.5) / 86400},
        {"29.03.2026 02:30:00", 46110.0 + 2.5 / 24}, // inside the summer-time gap: as written
        {"30.12.1899", 0},
        {"", 0},
        {"n.d.", 0},
        {"31.02.2026", 0},
        {"01.06.2026 25:00", 0},
        {"morgen", 0},
        {"2026-13-01", 0},
        {"01.06.2026 08:00 Uhr", 0},
    };
    // Each case gives days plus a fraction of a day: 23:59:59 is 86399/86400, and half a second
    // adds 0.5/86400. Surrounding spaces are trimmed, text that is not a valid date or time gives
    // 0, and a time in the summer-time gap is kept as written; 1e-9 of a day is under 0.1 ms.
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_NEAR(ParseZeitfensterDatum(QString::fromUtf8(text)), want, 1e-9);
    }
}

} // namespace
