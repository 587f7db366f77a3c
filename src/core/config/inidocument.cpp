// The INI document in memory (parsing, look-ups, writing back), apart from the encrypted
// file format in inifile.cpp, so plain INI readers need no cipher.
#include "core/config/inifile.h"

namespace wlq {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// toText writes one entry per line, so a line break left in a value would become a separate key on
// the next fromText. CR LF is replaced first so that it turns into one space, not two.
QString oneLine(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// Integer reading as the INI readers of the platform did it: optional sign, decimal or
// hexadecimal with "$" or "0x"; surrounding blanks tolerated; must fit 32 bits.
bool parseIniInteger(const QString& raw, int& out)
{
    QString s = raw.trimmed();
    if (s.isEmpty())
        return false;
    bool neg = false;
    // The sign comes before the hexadecimal prefix: "-$10" gives -16, while "$-10" fails the digit
    // check below.
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        neg = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.size() > 2 && s.startsWith(QLatin1Char('0')) && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X'))) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return false;
    // Only ASCII digits, plus a-f and A-F in base 16, pass; isDigit alone would also accept digits
    // of other scripts.
    for (QChar c : s) {
        if (!(c.isDigit() && c.unicode() < 128) && !(base == 16 && QStringLiteral("abcdefABCDEF").contains(c)))
            return false;
    }
    bool ok = false;
    const qulonglong mag = s.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16 && !neg) {
        // Hexadecimal numbers cover the full 32 bits, e.g. $FFFFFFFF is -1.
        if (mag > 0xFFFFFFFFull)
            return false;
        out = int(quint32(mag));
        return true;
    }
    // Decimal and negative hexadecimal numbers keep the signed range: "-2147483648" is allowed,
    // "2147483648" is not, and "-$80000000" gives -2147483648.
    if (neg ? mag > 2147483648ull : mag > 2147483647ull)
        return false;
    out = neg ? int(-qint64(mag)) : int(mag);
    return true;
}

} // namespace

// ---- IniDocument ---------------------------------------------------------------------

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument doc;
    Section* current = nullptr;
    // CR LF, lone CR and LF are unified before splitting, so files with any line ends parse alike.
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                  .split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated section name finds the existing section through ensureSection, so later
            // entries are appended there.
            current = &doc.ensureSection(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        if (!current)
            continue;
        Entry e;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            e.key = line.left(eq).trimmed();
            e.value = line.mid(eq + 1).trimmed();
        } else {
            e.key = line;
            // Kept with hasValue false so that toText writes it back without '='; ReadString gives
            // def for it.
            e.hasValue = false;
        }
        current->entries.append(e);
    }
    return doc;
}

QString IniDocument::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry& e : s.entries) {
            out += e.key;
            if (e.hasValue)
                out += QLatin1Char('=') + e.value;
            out += QLatin1String("\r\n");
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const
{
    for (const Section& s : m_sections) {
        if (sameName(s.name, name))
            return &s;
    }
    return nullptr;
}

IniDocument::Section* IniDocument::findSection(const QString& name)
{
    // Reuses the const search; the const_cast only removes the constness added for that call.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

IniDocument::Section& IniDocument::ensureSection(const QString& name)
{
    if (Section* s = findSection(name))
        return *s;
    m_sections.append(Section{name, {}});
    // Appending to the QList can move the existing sections, so a Section pointer must not be kept
    // across a call that adds a section.
    return m_sections.last();
}

const IniDocument::Entry* IniDocument::findEntry(const Section& s, const QString& key)
{
    for (const Entry& e : s.entries) {
        if (sameName(e.key, key))
            return &e;
    }
    return nullptr;
}

QString IniDocument::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = findSection(section);
    if (!s)
        return def;
    const Entry* e = findEntry(*s, key);
    if (!e || !e->hasValue)
        return def;
    return e->value;
}

int IniDocument::ReadInteger(const QString& section, const QString& key, int def) const
{
    int v = 0;
    // The empty default makes a missing key fail parsing, so def is returned; a present but
    // malformed value gives def as well.
    return parseIniInteger(ReadString(section, key, QString()), v) ? v : def;
}

bool IniDocument::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Example: "2" is true, "0" is false, and "yes" gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section& s = ensureSection(section);
    for (Entry& e : s.entries) {
        if (sameName(e.key, key)) {
            // The first matching key is overwritten in place and keeps its position and the
            // spelling of its name; a new key goes to the end of the section.
            e.value = oneLine(value);
            e.hasValue = true;
            return;
        }
    }
    s.entries.append(Entry{key, oneLine(value), true});
}

void IniDocument::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniDocument::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniDocument::SectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniDocument::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    // True also for a key written without '=', for which ReadString still gives def.
    return s && findEntry(*s, key);
}

QStringList IniDocument::ReadSections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        out << s.name;
    return out;
}

QStringList IniDocument::ReadSection(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries)
            out << e.key;
    }
    return out;
}

void IniDocument::EraseSection(const QString& section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, section)) {
            m_sections.removeAt(i);
            return;
        }
    }
}

void IniDocument::DeleteKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section)) {
        for (qsizetype i = 0; i < s->entries.size(); ++i) {
            if (sameName(s->entries[i].key, key)) {
                // Only the first entry of that key is removed; if fromText read the key twice, the
                // later copy stays and ReadString returns it from then on.
                s->entries.removeAt(i);
                return;
            }
        }
    }
}

} // namespace wlq
