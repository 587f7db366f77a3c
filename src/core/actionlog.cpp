/*
 * Writes the program's action log. A provider function, set once, supplies the file name, school
 * year, section and teacher id. WriteProtokoll asks that provider for the current context on every
 * call, builds one tagged line stamped with the clock's time, and AppendLineToFile appends it in
 * Windows-1252 with CR LF. Until a provider is set, both writers return without touching any file,
 * so SetProtokollKontextQuelle must run before any event can be logged.
 */
#include "core/actionlog.h"

#include "shared/clock.h"

#include <QFile>

namespace wlq {

namespace {

// A function-local static exists on first use whatever the order of static initialisation. It
// starts empty, and both writers test for that before calling it.
ProtokollKontextQuelle& quelle()
{
    static ProtokollKontextQuelle q;
    return q;
}

// TODO: use shared helper (Windows-1252 text codec) once it is on main.
QByteArray toWindows1252(const QString& s)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF, 0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178};
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        // Code units below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252, so U+00E9
        // becomes byte 0xE9. Only the other units need the table.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        // A linear search where a match at index i gives byte 0x80 + i. A unit not found becomes
        // '?', so each UTF-16 unit yields exactly one byte.
        for (int i = 0; i < 32; ++i)
            if (high[i] == u) {
                b = char(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

} // namespace

void SetProtokollKontextQuelle(ProtokollKontextQuelle q)
{
    quelle() = std::move(q);
}

QString EscapeProtokollText(const QString& text)
{
    QString s = text;
    // CR LF is replaced first; otherwise the two single-character passes below would turn it into
    // two "<br>".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(u'\r', QStringLiteral("<br>"));
    s.replace(u'\n', QStringLiteral("<br>"));
    // The match is case-insensitive, so "</M>" is escaped too. Other markup passes unchanged.
    s.replace(QStringLiteral("</m>"), QStringLiteral("&lt;/m&gt;"), Qt::CaseInsensitive);
    return s;
}

QString FormatProtokollZeile(const QDateTime& when, int schulJahr, int abschnitt,
                             const QString& text, const QString& kuerzel)
{
    return QStringLiteral("<d>") + when.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" / ")
        + when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("</d><s>") + QString::number(schulJahr)
        + QStringLiteral("</s><a>") + QString::number(abschnitt) + QStringLiteral("</a><m>")
        + EscapeProtokollText(text) + QStringLiteral("</m><b>") + EscapeProtokollText(kuerzel)
        + QStringLiteral("</b>");
}

void WriteProtokoll(const QString& text)
{
    if (!quelle())
        return;
    // The provider is called for each event, so a change of section or teacher after start-up
    // shows in the next line.
    const ProtokollKontext k = quelle()();
    AppendLineToFile(FormatProtokollZeile(Clock::now(), k.schulJahr, k.abschnitt, text, k.kuerzel), k.fileName);
}

void AppendProtokollZeile(const QString& zeile)
{
    if (!quelle())
        return;
    // Only the context's file name is used; the line itself goes out exactly as the caller
    // formatted it.
    AppendLineToFile(zeile, quelle()().fileName);
}

// TODO: use shared helper (file utilities) once it is on main.
bool AppendLineToFile(const QString& line, const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = toWindows1252(line) + "\r\n";
    // Success needs every byte written and a successful flush.
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok;
}

} // namespace wlq
