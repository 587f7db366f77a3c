#include "core/import/csvtabelle.h"

#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFile>

namespace wlq {

QList<QStringList> SplitCsvRecords(const QString& text, QChar sep)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool fieldStarted = false; // the current record holds at least one character or separator
    bool fieldBegun = false;   // the current field holds a character or an opening quote
    const qsizetype n = text.size();

    auto endRecord = [&]() {
        if (fieldStarted || !record.isEmpty()) {
            record << field;
            records << record;
        }
        record.clear();
        field.clear();
        fieldStarted = false;
        fieldBegun = false;
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == sep) {
            record << field;
            field.clear();
            fieldStarted = true;
            fieldBegun = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
        } else if (c == u'"' && !fieldBegun) {
            quoted = true;
            fieldStarted = true;
            fieldBegun = true;
        } else {
            field += c;
            fieldStarted = true;
            fieldBegun = true;
        }
    }
    endRecord();
    return records;
}

QString JoinCsvRecord(const QStringList& fields, QChar sep)
{
    QStringList parts;
    parts.reserve(fields.size());
    for (const QString& f : fields) {
        const bool needsQuotes = f.contains(sep) || f.contains(u'"') || f.contains(u'\n')
            || f.contains(u'\r') || (fields.size() == 1 && f.isEmpty());
        if (needsQuotes) {
            QString q = f;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << f;
        }
    }
    return parts.join(sep);
}

QString DecodeCsvBytes(const QByteArray& bytes)
{
    return DecodeTextLines(bytes, 3).join(u'\n');
}

bool IstLesbarerText(const QString& text)
{
    qsizetype steuer = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
            || c.unicode() == 0x1A)
            continue;
        if (c.unicode() == 0)
            return false;
        ++steuer;
    }
    return steuer * 100 <= text.size();
}

CsvTabelle ReadCsvBytes(const QByteArray& bytes)
{
    CsvTabelle t;
    const QString text = DecodeCsvBytes(bytes);
    if (!IstLesbarerText(text)) {
        t.Lesbar = false;
        return t;
    }
    t.Kopfzeile = text.section(u'\n', 0, 0); // DecodeCsvBytes ends every line with LF alone
    const QString sep = GuessListSeparator(t.Kopfzeile);
    t.Trenner = sep.isEmpty() ? QChar(u';') : sep.at(0);
    t.Zeilen = SplitCsvRecords(text, t.Trenner);
    return t;
}

CsvTabelle ReadCsvFile(const QString& fileName, bool* found)
{
    QFile f(fileName);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (found)
        *found = ok;
    return ok ? ReadCsvBytes(f.readAll()) : CsvTabelle{};
}

QList<QStringList> ReadClipboardTable(const QString& text)
{
    return SplitCsvRecords(text, u'\t');
}

} // namespace wlq
