/*
 * Reads and writes two encrypted INI files of a teacher's setup. The connection file has a section
 * "Benutzer" with string-cipher values of the teacher's identity and a section "FTP" with server,
 * proxy and certificate settings. The learning-section file holds school year, absence models,
 * edit locks, filters, a time window and notes. The connection-file reader fills a copy of each
 * struct and assigns it once that struct is complete. Writers open the file, change keys through a
 * callback and write it back. INI errors, and on the connection file cipher errors too, end in a
 * message dialog and false.
 */
#include "core/config/connectionfile.h"

#include "core/config/aescrypt.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/windate.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <functional>
#include <utility>

namespace wlq {

namespace {

const QString kBenutzer = QStringLiteral("Benutzer");
const QString kFTP = QStringLiteral("FTP");

// Day and time apart, so no local-time rule (summer time) shifts a time as written.
double toWindowsDate(const QDate& date, const QTime& time)
{
    // The day number from toWinDate plus the fraction of the day; 12:00 adds 43200000 / 86400000 =
    // 0.5.
    return toWinDate(date) + double(time.msecsSinceStartOfDay()) / 86400000.0;
}

// Decimal (or "$" hexadecimal) 64-bit number as the old readers took it; def otherwise.
qint64 toInt64Def(const QString& text, qint64 def)
{
    const QString s = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // A leading "$" means hexadecimal, so "$FF" gives 255. The value is read unsigned and then
    // cast, so "$FFFFFFFFFFFFFFFF" gives -1.
    if (s.startsWith(QLatin1Char('$')))
        v = qint64(s.mid(1).toULongLong(&ok, 16));
    else
        v = s.toLongLong(&ok, 10);
    // Any text that is not a whole number, the empty text included, gives def.
    return ok ? v : def;
}

QString& suchWurzelSlot()
{
    // Empty means no root is set; VerbindungsdateiSuchwurzel then falls back to the home folder.
    static QString root;
    return root;
}

void showLernabschnittFehler()
{
    ShowMessageDlg(QStringLiteral("Fehler beim Zugriff auf die Lernabschnittsdatei!"), mtError, mbOK);
}

// The certificate's keys of section "FTP": its fingerprints and the fields shown when asking.
void schreibeZertifikat(EncryptedIniFile& ini, const tFTPCert& cert)
{
    // The certificate fields are written as they stand, without the string cipher.
    auto s = [&](const char16_t* k, const QString& v) { ini.WriteString(kFTP, QString::fromUtf16(k), v); };
    s(u"SHA1Fingerprint", cert.SHA1FingerPrint);
    s(u"Fingerprint", cert.FingerPrint);
    s(u"Cert.ValidFrom", cert.ValidFrom);
    s(u"Cert.ValidTo", cert.ValidTo);
    s(u"Cert.SubjectName.CommonName", cert.SubjectName.CommonName);
    s(u"Cert.SubjectName.Organization", cert.SubjectName.Organization);
    s(u"Cert.SubjectName.OrganizationUnit", cert.SubjectName.OrganizationUnit);
    s(u"Cert.SubjectName.EMailAddress", cert.SubjectName.EMailAddress);
}

// Opens the connection file, lets `schreiben` change it and writes it back encrypted. A
// file that cannot be read, decrypted or written gives the teacher the connection-file
// message and false; nothing is written then.
bool schreibeVerbindungsdatei(const QString& fileName, const QString& key,
                              const std::function<void(EncryptedIniFile&)>& schreiben)
{
    try {
        EncryptedIniFile ini(fileName, key);
        // UpdateFile runs only after the callback returns normally; a throw from the callback
        // skips it.
        schreiben(ini);
        ini.UpdateFile();
        return true;
    } catch (const IniError&) {
    } catch (const CryptError&) {
    }
    ShowVerbindungsdateiFehler();
    return false;
}

} // namespace

bool IsSafeTeacherId(const QString& id)
{
    // The id is rejected if it contains "..", a control character, "/" or "\", or one of "*?[]".
    // So "ab/c" and "x..y" fail, and "MÜL" passes.
    if (id.contains(QLatin1String("..")))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        // The explicit ranges cover the C0 controls, DEL and the C1 controls; the category test
        // catches any other unit that Qt classes as a control character.
        if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0) || c.category() == QChar::Other_Control)
            return false;
        switch (u) {
        case u'/': case u'\\': case u'*': case u'?': case u'[': case u']':
            return false;
        default:
            break;
        }
    }
    return true;
}

double ParseZeitfensterDatum(const QString& text)
{
    // Returns a Windows date as a double, and 0 for empty or unreadable text.
    const QString s = text.trimmed();
    if (s.isEmpty())
        return 0;
    // German form: date and time apart, so no local-time rule (summer time) interferes.
    const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // parts[0] exists: s is trimmed and non-empty, so splitting at spaces yields at least one
    // part.
    const QDate german = QDate::fromString(parts[0], QStringLiteral("d.M.yyyy"));
    if (german.isValid()) {
        QTime t(0, 0);
        if (parts.size() == 2) {
            t = QTime::fromString(parts[1], QStringLiteral("H:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(parts[1], QStringLiteral("H:mm"));
        }
        // More than two space-separated parts, or a time in neither "H:mm:ss" nor "H:mm", gives 0
        // instead of using part of the text.
        return parts.size() <= 2 && t.isValid() ? toWindowsDate(german, t) : 0;
    }
    QString iso = s;
    // An ISO text with a space between day and time is accepted by turning that space into "T".
    if (iso.size() > 10 && iso[10] == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    // Exactly ten characters is read as a bare ISO day and taken as midnight.
    if (iso.size() == 10) {
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        return d.isValid() ? toWindowsDate(d, QTime(0, 0)) : 0;
    }
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return 0;
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime(); // a stated zone or offset: the local time of that moment
    return toWindowsDate(dt.date(), dt.time());
}

QString VerbindungsdateiSuchwurzel()
{
    return suchWurzelSlot().isEmpty() ? QDir::homePath() : suchWurzelSlot();
}

// Returns the previous root, so a caller can restore it afterwards.
QString SetVerbindungsdateiSuchwurzel(const QString& folder) { return std::exchange(suchWurzelSlot(), folder); }

void ShowVerbindungsdateiFehler()
{
    ShowMessageDlg(QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!"), mtError, mbOK);
}

bool ReadVerbindungsdatei(const QString& fileName, const QString& key, tLehrer& lehrer, tFTPVD& ftpvd)
{
    try {
        const EncryptedIniFile ini(fileName, key);
        auto raw = [&](const char16_t* k) { return ini.ReadString(kBenutzer, QString::fromUtf16(k), QString()); };
        const QString rKennung = raw(u"Benutzerkennung");
        const QString rPw = raw(u"Benutzerpasswort");
        const QString rPw2 = raw(u"Benutzerpasswort2");
        const QString rPw3 = raw(u"Benutzerpasswort3");
        const QString rPw4 = raw(u"Benutzerpasswort4");
        const QString rNachname = raw(u"Benutzernachname");
        const QString rVorname = raw(u"Benutzervorname");
        const QString rEmail = raw(u"Benutzeremail");
        const QString rID = raw(u"BenutzerID");

        // Only the id is checked before any assignment. An unsafe id shows its own message and
        // leaves both structs unchanged.
        const QString kennung = DecryptString(rKennung);
        if (!IsSafeTeacherId(kennung)) {
            ShowMessageDlg(QStringLiteral("Die Benutzerkennung in der Verbindungsdatei ist ungültig!"), mtError, mbOK);
            return false;
        }
        tLehrer l = lehrer;
        l.Kuerzel = kennung;
        l.WLQPassword = DecryptString(rPw);
        l.ALTPassword = DecryptString(rPw3);
        l.LKPassword = DecryptString(rPw2);
        l.PGPPassphrase = DecryptString(rPw4);
        l.Nachname = DecryptString(rNachname);
        l.Vorname = DecryptString(rVorname);
        l.EMailDienstlich = DecryptString(rEmail);
        // The decrypted id is read as a 64-bit number (-1 when it is not a number), and its low 32
        // bits are kept as int. -1 stays -1, and 4294967297 becomes 1.
        l.ID = int(quint32(quint64(toInt64Def(DecryptString(rID), -1)) & 0xFFFFFFFFu));
        l.Name = l.Nachname + QStringLiteral(", ") + l.Vorname;
        // lehrer is assigned before the FTP part is read, so a CryptError below leaves the new
        // teacher data in place while ftpvd keeps its old value.
        lehrer = l;

        auto s = [&](const char16_t* k, const QString& def = QString()) {
            return ini.ReadString(kFTP, QString::fromUtf16(k), def);
        };
        auto i = [&](const char16_t* k, int def) { return ini.ReadInteger(kFTP, QString::fromUtf16(k), def); };
        auto b = [&](const char16_t* k, bool def) { return ini.ReadBool(kFTP, QString::fromUtf16(k), def); };
        tFTPVD f = ftpvd;
        f.UseFTP = b(u"UseFTP", false);
        f.Host = s(u"Host");
        f.Prot = i(u"Prot", 0);
        f.FTPVSArt = i(u"FTPVSArt", 0);
        f.SFTPVbArt = i(u"SFTPVbArt", 0);
        f.Port = i(u"Port", 21);
        f.UserID = s(u"UserID");
        f.UserPW = s(u"UserPW");
        f.CertAutoCheck = b(u"CertAutoCheck", false);
        // Set to true whatever the file holds; the writer also always stores true.
        f.FTPConTerminate = true;
        f.Passive = b(u"Passive", true);
        f.DCCrypt = b(u"DCCrypt", true);
        f.SFTPUseUTF8 = b(u"SFTPUseUTF8", true);
        f.SFTPSDatei = s(u"SFTPSDatei");
        f.PKPassphrase = s(u"PKPassphrase");
        f.HomeDir = s(u"HomeDir");
        f.UseProxy = b(u"UseProxy", false);
        f.ProxyHost = s(u"ProxyHost");
        f.ProxyPort = i(u"ProxyPort", 0);
        f.ProxyUserID = s(u"ProxyUserId");
        f.ProxyUserPW = s(u"ProxyUserPW");
        f.Cert.SHA1FingerPrint = s(u"SHA1Fingerprint");
        f.Cert.FingerPrint = s(u"Fingerprint");
        f.Cert.ValidFrom = s(u"Cert.ValidFrom");
        f.Cert.ValidTo = s(u"Cert.ValidTo");
        f.Cert.SubjectName.CommonName = s(u"Cert.SubjectName.CommonName");
        f.Cert.SubjectName.Organization = s(u"Cert.SubjectName.Organization");
        f.Cert.SubjectName.OrganizationUnit = s(u"Cert.SubjectName.OrganizationUnit");
        f.Cert.SubjectName.EMailAddress = s(u"Cert.SubjectName.EMailAddress");
        // An empty validity date is shown as "n.d.".
        if (f.Cert.ValidFrom.isEmpty())
            f.Cert.ValidFrom = QStringLiteral("n.d.");
        if (f.Cert.ValidTo.isEmpty())
            f.Cert.ValidTo = QStringLiteral("n.d.");
        // These six values are stored with the string cipher and are decrypted after reading; the
        // other FTP keys are used as read.
        f.Host = DecryptString(f.Host);
        f.UserID = DecryptString(f.UserID);
        f.UserPW = DecryptString(f.UserPW);
        f.ProxyHost = DecryptString(f.ProxyHost);
        f.ProxyUserID = DecryptString(f.ProxyUserID);
        f.ProxyUserPW = DecryptString(f.ProxyUserPW);
        // The TLS choice comes from the program state, not from the file.
        f.TLSAuswahl = WLQDat.TLSAuswahl;
        ftpvd = f;
        return true;
    } catch (const IniError&) {
    } catch (const CryptError&) {
    }
    ShowVerbindungsdateiFehler();
    return false;
}

bool WriteVerbindungsdatei(const QString& fileName, const QString& key, const tLehrer& lehrer)
{
    // Uses the FTP settings currently held in WLQDat.
    return WriteVerbindungsdatei(fileName, key, lehrer, WLQDat.FTPVD);
}

bool WriteVerbindungsdatei(const QString& fileName, const QString& key, const tLehrer& lehrer,
                           const tFTPVD& ftpvd)
{
    return schreibeVerbindungsdatei(fileName, key, [&](EncryptedIniFile& ini) {
        // Every user value goes through the string cipher, the numeric id included: ID 42 is
        // stored as the cipher text of "42".
        auto u = [&](const char16_t* k, const QString& v) { ini.WriteString(kBenutzer, QString::fromUtf16(k), EncryptString(v)); };
        u(u"Benutzerkennung", lehrer.Kuerzel);
        u(u"Benutzerpasswort", lehrer.WLQPassword);
        u(u"Benutzerpasswort2", lehrer.LKPassword);
        u(u"Benutzerpasswort3", lehrer.ALTPassword);
        u(u"Benutzerpasswort4", lehrer.PGPPassphrase);
        u(u"Benutzernachname", lehrer.Nachname);
        u(u"Benutzervorname", lehrer.Vorname);
        u(u"Benutzeremail", lehrer.EMailDienstlich);
        u(u"BenutzerID", QString::number(lehrer.ID));

        auto s = [&](const char16_t* k, const QString& v) { ini.WriteString(kFTP, QString::fromUtf16(k), v); };
        auto i = [&](const char16_t* k, int v) { ini.WriteInteger(kFTP, QString::fromUtf16(k), v); };
        auto b = [&](const char16_t* k, bool v) { ini.WriteBool(kFTP, QString::fromUtf16(k), v); };
        const tFTPVD& f = ftpvd;
        b(u"UseFTP", f.UseFTP);
        // Without a server the server keys stay as an earlier write left them.
        if (f.UseFTP) {
            s(u"Host", EncryptString(f.Host));
            i(u"Prot", f.Prot);
            i(u"FTPVSArt", f.FTPVSArt);
            i(u"SFTPVbArt", f.SFTPVbArt);
            i(u"Port", f.Port);
            s(u"UserID", EncryptString(f.UserID));
            s(u"UserPW", EncryptString(f.UserPW));
            b(u"CertAutoCheck", f.CertAutoCheck);
            b(u"Passive", f.Passive);
            b(u"DCCrypt", f.DCCrypt);
            b(u"SFTPUseUTF8", f.SFTPUseUTF8);
            s(u"SFTPSDatei", f.SFTPSDatei);
            s(u"PKPassphrase", f.PKPassphrase);
            s(u"HomeDir", f.HomeDir);
            // Always written as true, whatever the struct holds.
            b(u"FTPConTerminate", true);
            schreibeZertifikat(ini, f.Cert);
            // The proxy settings go back as they were read, so a write never switches a
            // school's proxy off. "ProxyPasswort" is nobody's key here and stays untouched.
            b(u"UseProxy", f.UseProxy);
            s(u"ProxyHost", EncryptString(f.ProxyHost));
            i(u"ProxyPort", f.ProxyPort);
            s(u"ProxyUserId", EncryptString(f.ProxyUserID));
            s(u"ProxyUserPW", EncryptString(f.ProxyUserPW));
        }
    });
}

bool WriteZertifikatInVerbindungsdatei(const QString& fileName, const QString& key, const tFTPCert& cert)
{
    // Only the eight certificate keys of section "FTP" change; everything else in the file is
    // written back as read.
    return schreibeVerbindungsdatei(fileName, key, [&](EncryptedIniFile& ini) { schreibeZertifikat(ini, cert); });
}

bool ReadLernabschnittsdatei(const QString& fileName, const QString& key, tLAPara& para)
{
    try {
        const EncryptedIniFile ini(fileName, key);
        // School year and section are -1 when their key is missing.
        para.SchulJahr = ini.ReadInteger(QStringLiteral("Abschnitt"), QStringLiteral("Schuljahr"), -1);
        para.Abschnitt = ini.ReadInteger(QStringLiteral("Abschnitt"), QStringLiteral("Abschnitt"), -1);
        // When the keys are missing, the models default to 2 for the first and 0 for the second.
        para.FZS1Modell = ini.ReadInteger(QStringLiteral("Fehlstunden"), QStringLiteral("FZS1Modell"), 2);
        para.FZS2Modell = ini.ReadInteger(QStringLiteral("Fehlstunden"), QStringLiteral("FZS2Modell"), 0);
        const QString ne = QStringLiteral("NoEdit");
        para.NoEdit.FZ = ini.ReadBool(ne, QStringLiteral("FZ"), false);
        para.NoEdit.ZW = ini.ReadBool(ne, QStringLiteral("ZW"), false);
        para.NoEdit.M = ini.ReadBool(ne, QStringLiteral("M"), false);
        para.NoEdit.FK = ini.ReadBool(ne, QStringLiteral("FK"), false);
        para.NoEdit.RO = ini.ReadBool(ne, QStringLiteral("RO"), false);
        para.NoEdit.TL = ini.ReadBool(ne, QStringLiteral("TL"), false);
        const QString fi = QStringLiteral("Filter");
        para.JGFilter = ini.ReadString(fi, QStringLiteral("JG"), QString());
        para.KlassenFilter = ini.ReadString(fi, QStringLiteral("Klassen"), QString());
        // The key contains an umlaut and must match the file's key exactly.
        para.FaecherFilter = ini.ReadString(fi, QStringLiteral("Fächer"), QString());
        para.KurseFilter = ini.ReadString(fi, QStringLiteral("Kurse"), QString());
        // Model 1 is no longer offered; it is handled like model 2.
        if (para.FZS1Modell == 1)
            para.FZS1Modell = 2;
        if (para.FZS2Modell == 1)
            para.FZS2Modell = 2;
        const QString zf = QStringLiteral("Zeitfenster");
        // Missing or unreadable window bounds become 0.
        para.ZeitFenster.Beginn = ParseZeitfensterDatum(ini.ReadString(zf, QStringLiteral("Beginn"), QString()));
        para.ZeitFenster.Ende = ParseZeitfensterDatum(ini.ReadString(zf, QStringLiteral("Ende"), QString()));
        para.Hinweise = ini.ReadString(QStringLiteral("Hinweise"), QStringLiteral("Hinweise"), QString());
        return true;
    } catch (const IniError&) {
    }
    // Only IniError is caught above; any other exception, a CryptError included, passes to the
    // caller without this message.
    showLernabschnittFehler();
    return false;
}

} // namespace wlq
