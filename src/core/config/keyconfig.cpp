/*
 * Chooses and holds the key configuration from which the ciphers take their keys, and provides the
 * string cipher and the INI and update keys. The first ActiveKeyConfig call fixes the
 * configuration: the file named by WLQ_KEYCONFIG, else wlq-keys.conf beside the program, else
 * /etc/wlq/keys.conf, else the built-in values. Every file is checked before use.
 * SetActiveKeyConfig and ResetActiveKeyConfig replace or forget the configuration and empty the
 * cached IniSchluessel and UpdateSchluessel, which ProgramIniKey fills again on demand.
 */
#include "core/config/keyconfig.h"

#include "core/config/aescrypt.h"
#include "core/state/wlqdat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace wlq {

KeyConfigError::KeyConfigError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

namespace {

// The configuration in use; empty until the first ActiveKeyConfig call and again after
// ResetActiveKeyConfig.
std::optional<KeyConfig>& active()
{
    static std::optional<KeyConfig> config;
    return config;
}

QString unquote(QString value)
{
    // Only one pair of enclosing double quotes is removed; a lone '"' stays as it is.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// Checks that the configuration yields keys of the lengths the ciphers need.
void validate(const KeyConfig& c, const QString& where)
{
    auto fail = [&](const QString& what) {
        throw KeyConfigError(QStringLiteral("Schlüsselkonfiguration %1 ungültig: %2").arg(where, what));
    };
    if (c.stringKeyMasked.size() != 16)
        fail(QStringLiteral("StringKeyMasked muss 16 Zeichen lang sein"));
    for (QChar ch : c.stringKeyMasked) {
        if (ch.unicode() < 32 || ch.unicode() > 126)
            fail(QStringLiteral("StringKeyMasked enthält unzulässige Zeichen"));
    }
    // Both encoded keys must decrypt with the unmasked string key to exactly 32 characters, the
    // key32 length the INI cipher takes.
    const QString key = UnmaskKeyText(c.stringKeyMasked);
    const std::pair<const char*, QString> encoded[] = {{"IniKeyEncoded", c.iniKeyEncoded},
                                                       {"UpdateKeyEncoded", c.updateKeyEncoded}};
    for (const auto& [name, text] : encoded) {
        QString plain;
        try {
            plain = DecryptStringWithKey(text, key);
        } catch (const CryptError&) {
            fail(QStringLiteral("%1 lässt sich mit dem String-Schlüssel nicht entschlüsseln").arg(QLatin1String(name)));
        }
        if (plain.size() != 32)
            fail(QStringLiteral("%1 ergibt keinen Schlüssel von 32 Zeichen").arg(QLatin1String(name)));
    }
}

KeyConfig lookUp()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("WLQ_KEYCONFIG");
    // An explicitly named file is never replaced by the other candidates; if it is missing or
    // invalid, KeyConfigError is raised.
    if (!env.isEmpty())
        return LoadKeyConfigFile(env); // named explicitly: it must be there
    // applicationDirPath needs a QCoreApplication; without one, only the system-wide file is
    // tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/wlq-keys.conf");
    candidates << QStringLiteral("/etc/wlq/keys.conf");
    for (const QString& file : candidates) {
        // The first existing file is used even if it is invalid: LoadKeyConfigFile then raises
        // instead of falling back to the next candidate.
        if (QFileInfo(file).isFile())
            return LoadKeyConfigFile(file);
    }
    return BuiltinKeyConfig();
}

} // namespace

KeyConfig BuiltinKeyConfig()
{
    // This project's own key values (see docs/formats.md for how they are used).
    KeyConfig c;
    c.stringKeyMasked = QStringLiteral("Wv?.s~7=icb.{\"7'");
    c.iniKeyEncoded = QStringLiteral("cViUcY6ShsEl4j4OJoKiGQvV6QUcKEWhBG969Ws4khogeIApeM2nMboDD3ib3eFc");
    c.updateKeyEncoded = c.iniKeyEncoded;
    c.source = QStringLiteral("eingebaut");
    return c;
}

KeyConfig LoadKeyConfigFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw KeyConfigError(QStringLiteral("Schlüsselkonfiguration %1 kann nicht gelesen werden: %2")
                                 .arg(fileName, f.errorString()));
    KeyConfig c;
    c.source = fileName;
    // Lines are split at LF only; the trimming below removes the CR that CR LF line ends leave.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 also refuses a line that starts with '=', since it has no name.
        if (eq <= 0)
            throw KeyConfigError(QStringLiteral("Schlüsselkonfiguration %1 ungültig: Zeile ohne \"=\"").arg(fileName));
        const QString name = line.left(eq).trimmed();
        const QString value = unquote(line.mid(eq + 1).trimmed());
        if (name.compare(QLatin1String("StringKeyMasked"), Qt::CaseInsensitive) == 0)
            c.stringKeyMasked = value;
        else if (name.compare(QLatin1String("IniKeyEncoded"), Qt::CaseInsensitive) == 0)
            c.iniKeyEncoded = value;
        else if (name.compare(QLatin1String("UpdateKeyEncoded"), Qt::CaseInsensitive) == 0)
            c.updateKeyEncoded = value;
        else
            throw KeyConfigError(QStringLiteral("Schlüsselkonfiguration %1 ungültig: unbekannter Eintrag %2")
                                     .arg(fileName, name));
    }
    if (c.updateKeyEncoded.isEmpty())
        c.updateKeyEncoded = c.iniKeyEncoded;
    validate(c, fileName);
    return c;
}

const KeyConfig& ActiveKeyConfig()
{
    auto& a = active();
    // When lookUp raises KeyConfigError the optional stays empty, so the next call searches again.
    if (!a)
        a = lookUp();
    return *a;
}

void SetActiveKeyConfig(const KeyConfig& config)
{
    // Validated before anything changes: an invalid configuration raises and leaves the active
    // configuration and the cached keys as they were.
    KeyConfig c = config;
    if (c.source.isEmpty())
        c.source = QStringLiteral("eingebaut");
    if (c.updateKeyEncoded.isEmpty())
        c.updateKeyEncoded = c.iniKeyEncoded;
    validate(c, c.source);
    active() = c;
    IniSchluessel.clear(); // filled again from the new configuration on next use
    UpdateSchluessel.clear();
}

void ResetActiveKeyConfig()
{
    active().reset();
    IniSchluessel.clear();
    UpdateSchluessel.clear();
}

QString UnmaskKeyText(const QString& s)
{
    QString out = s;
    for (QChar& ch : out) {
        // XOR with this value applied twice restores the text, and characters of 32 and above stay
        // at 32 and above, so the same function masks and unmasks.
        if (ch.unicode() >= 32)
            ch = QChar(char16_t(ch.unicode() ^ 0x11));
    }
    return out;
}

QString GetStringCryptKey() { return UnmaskKeyText(ActiveKeyConfig().stringKeyMasked); }

QString CryptString(const QString& s, bool encrypt)
{
    // Empty input gives empty output without touching the key configuration.
    if (s.isEmpty())
        return QString();
    const QString key = GetStringCryptKey();
    return encrypt ? EncryptStringWithKey(s, key) : DecryptStringWithKey(s, key);
}

QString EncryptString(const QString& s) { return CryptString(s, true); }
QString DecryptString(const QString& s) { return CryptString(s, false); }

QString GetIniSchluessel() { return DecryptString(ActiveKeyConfig().iniKeyEncoded); }

QString GetUpdateSchluessel() { return DecryptString(ActiveKeyConfig().updateKeyEncoded); }

void InitSchluessel()
{
    IniSchluessel = GetIniSchluessel();
    UpdateSchluessel = GetUpdateSchluessel();
}

const QString& ProgramIniKey()
{
    // The key is computed once and cached. An empty cache, after a configuration change, runs
    // InitSchluessel again, which also refreshes UpdateSchluessel.
    if (IniSchluessel.isEmpty())
        InitSchluessel();
    return IniSchluessel;
}

} // namespace wlq
