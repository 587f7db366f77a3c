// The control file, versions and names: plain text work without files or settings (the
// fuzz target compiles this file alone).
#include "core/update/updatedaten.h"

#include <QStringList>

namespace wlq {

namespace {

// Checked on the raw bytes, BOM included, before any decoding, so an oversized download is refused
// without being converted.
constexpr qsizetype kMaxSteuerdatei = 64 * 1024;
// A package above this is no package of ours; the download stops there too.
constexpr qint64 kMaxPaket = qint64(2) * 1024 * 1024 * 1024;

// Accepts exactly 64 characters, each 0-9 or a-f; upper-case hex fails here, which is why the
// caller lower-cases the digest first.
bool istHex64(const QByteArray& s)
{
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Code points below 32 and DEL (127) count, so a tab, CR or LF inside a name is refused.
bool hatSteuerzeichen(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

} // namespace

SteuerdateiErgebnis LeseUpdateSteuerdatei(const QByteArray& text)
{
    SteuerdateiErgebnis r;
    // Sets the message and returns a copy of r with ok still false; every early return goes
    // through it.
    auto fehler = [&r](const QString& f) {
        r.fehler = f;
        return r;
    };
    if (text.size() > kMaxSteuerdatei)
        return fehler(QStringLiteral("Die Steuerdatei ist zu groß."));
    QByteArray bytes = text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString inhalt = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid sequences, so re-encoding gives different bytes exactly when the
    // input was not valid UTF-8.
    if (inhalt.toUtf8() != bytes)
        return fehler(QStringLiteral("Die Steuerdatei ist kein UTF-8-Text."));

    bool inUpdate = false;
    bool abschnittGefunden = false;
    QStringList gesehen;
    QString version, groesse, sha, neu, lizenz;
    bool hatPaket = false, hatSignatur = false;
    // Splitting on LF only and chopping a trailing CR per line handles both LF and CR LF; line
    // numbers in messages count every split line from 1, skipped ones included.
    const QStringList zeilen = inhalt.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < zeilen.size(); ++i) {
        QString zeile = zeilen[i];
        if (zeile.endsWith(QLatin1Char('\r')))
            zeile.chop(1);
        zeile = zeile.trimmed();
        if (zeile.isEmpty() || zeile.startsWith(QLatin1Char(';')) || zeile.startsWith(QLatin1Char('#')))
            continue;
        const QString nr = QString::number(i + 1);
        if (zeile.startsWith(QLatin1Char('['))) {
            if (!zeile.endsWith(QLatin1Char(']')))
                return fehler(QStringLiteral("Zeile %1: Abschnitt ohne \"]\".").arg(nr));
            // The name between the brackets is trimmed and compared case-insensitively, so "[
            // update ]" counts; any other section switches inUpdate off and its entries are
            // skipped.
            inUpdate = zeile.mid(1, zeile.size() - 2).trimmed().compare(QLatin1String("Update"), Qt::CaseInsensitive) == 0;
            if (inUpdate) {
                if (abschnittGefunden)
                    return fehler(QStringLiteral("Zeile %1: Abschnitt [Update] doppelt.").arg(nr));
                abschnittGefunden = true;
            }
            continue;
        }
        const qsizetype gleich = zeile.indexOf(QLatin1Char('='));
        // Checked before the section test, so a line without "=" (-1) or with an empty name ("=x",
        // 0) is an error in any section, not only in [Update].
        if (gleich <= 0)
            return fehler(QStringLiteral("Zeile %1: \"Name=Wert\" erwartet.").arg(nr));
        if (!inUpdate)
            continue;
        // Lower-casing makes the duplicate check case-insensitive ("Version" then "VERSION" is an
        // error); the value may itself contain "=" since only the first one splits.
        const QString name = zeile.left(gleich).trimmed().toLower();
        const QString wert = zeile.mid(gleich + 1).trimmed();
        if (gesehen.contains(name))
            return fehler(QStringLiteral("Zeile %1: \"%2\" doppelt.").arg(nr, zeile.left(gleich).trimmed()));
        // Unknown names are recorded too, so an unknown name given twice is also an error, though
        // its value is ignored.
        gesehen << name;
        if (name == QLatin1String("version"))
            version = wert;
        else if (name == QLatin1String("paket")) {
            r.daten.paket = wert;
            hatPaket = true;
        } else if (name == QLatin1String("groesse"))
            groesse = wert;
        else if (name == QLatin1String("sha256"))
            sha = wert;
        else if (name == QLatin1String("signatur")) {
            r.daten.signatur = wert;
            hatSignatur = true;
        } else if (name == QLatin1String("neu"))
            neu = wert;
        else if (name == QLatin1String("lizenz"))
            lizenz = wert;
    }
    if (!abschnittGefunden)
        return fehler(QStringLiteral("Der Abschnitt [Update] fehlt."));
    r.daten.version = NormaleVersion(version);
    if (r.daten.version.isEmpty())
        return fehler(QStringLiteral("\"Version\" fehlt oder ist keine Versionsnummer."));
    // Only length (at most 255) and control characters are checked here; whether the name is an
    // accepted package name is decided by ArtDerUpdateDatei when installing.
    if (!hatPaket || r.daten.paket.isEmpty() || r.daten.paket.size() > 255 || hatSteuerzeichen(r.daten.paket))
        return fehler(QStringLiteral("\"Paket\" fehlt oder ist kein Dateiname."));
    if (!hatSignatur || r.daten.signatur.isEmpty() || r.daten.signatur.size() > 255 || hatSteuerzeichen(r.daten.signatur))
        return fehler(QStringLiteral("\"Signatur\" fehlt oder ist kein Dateiname."));
    bool zahl = false;
    r.daten.groesse = groesse.toLongLong(&zahl);
    // toLongLong accepts a leading "+", so that is refused explicitly; zero, negatives and
    // anything above 2 GiB fail as well.
    if (!zahl || groesse.startsWith(QLatin1Char('+')) || r.daten.groesse <= 0 || r.daten.groesse > kMaxPaket)
        return fehler(QStringLiteral("\"Groesse\" fehlt oder ist keine gültige Byte-Zahl."));
    // Lower-casing first lets the file give the digest in upper case; a non-Latin-1 character
    // becomes "?" and then fails the hex test.
    r.daten.sha256 = sha.toLower().toLatin1();
    if (!istHex64(r.daten.sha256))
        return fehler(QStringLiteral("\"SHA256\" fehlt oder ist kein SHA-256-Wert (64 Hexadezimalzeichen)."));
    // The two-character sequence backslash-n becomes a real line break, e.g. "Fix A\nFix B" gives
    // two lines.
    r.daten.neuigkeiten = neu.replace(QLatin1String("\\n"), QLatin1String("\n"));
    r.daten.lizenz = lizenz.replace(QLatin1String("\\n"), QLatin1String("\n"));
    r.ok = true;
    return r;
}

QString NormaleVersion(const QString& text)
{
    const QStringList teile = text.trimmed().split(QLatin1Char('.'));
    if (teile.isEmpty() || teile.size() > 4)
        return {};
    QStringList zahlen;
    for (const QString& t : teile) {
        if (t.isEmpty() || t.size() > 5)
            return {};
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        const int n = t.toInt();
        if (n > 65535)
            return {};
        zahlen << QString::number(n);
    }
    while (zahlen.size() < 4)
        zahlen << QStringLiteral("0");
    return zahlen.join(QLatin1Char('.'));
}

int VergleicheVersionen(const QString& a, const QString& b)
{
    const QString na = NormaleVersion(a);
    const QString nb = NormaleVersion(b);
    // With an invalid side the result is 1 - 0, 0 - 1 or 0: valid beats invalid, and two invalid
    // versions are equal.
    if (na.isEmpty() || nb.isEmpty())
        return int(!na.isEmpty()) - int(!nb.isEmpty());
    const QStringList ta = na.split(QLatin1Char('.'));
    const QStringList tb = nb.split(QLatin1Char('.'));
    // Numeric comparison part by part, so "1.10" is newer than "1.9" (10 > 9), unlike a text
    // comparison.
    for (int i = 0; i < 4; ++i) {
        const int d = ta[i].toInt() - tb[i].toInt();
        if (d != 0)
            return d < 0 ? -1 : 1;
    }
    return 0;
}

UpdateDateiArt ArtDerUpdateDatei(const QString& name)
{
    // Whole-name, case-insensitive equality, so any folder part or ".." makes the name fit none of
    // the lists.
    auto gleich = [&name](const char* s) { return name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    if (gleich("wlq_update.inf") || gleich("rzt_update.inf"))
        return UpdateDateiArt::Steuerdatei;
    if (gleich("WLQ-Setup.UPD") || gleich("RZT-Setup.UPD"))
        return UpdateDateiArt::Paket;
    for (const char* s : {"WLQ-Setup.UPD.sig", "RZT-Setup.UPD.sig", "WLQ-Setup.UPD.asc", "RZT-Setup.UPD.asc"})
        if (gleich(s))
            return UpdateDateiArt::Signatur;
    return UpdateDateiArt::Unerwartet;
}

QString SetupNameZuPaket(const QString& paketName)
{
    if (ArtDerUpdateDatei(paketName) != UpdateDateiArt::Paket)
        return {};
    // Drops the last four characters, the ".UPD" in whatever case; e.g. "wlq-setup.upd" gives
    // "wlq-setup" in the server's spelling.
    return paketName.left(paketName.size() - 4);
}

} // namespace wlq
