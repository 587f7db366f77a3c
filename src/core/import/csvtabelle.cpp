#include "core/import/csvtabelle.h"

#include "shared/fileutils.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QFile>

#include <cstring>
#include <utility>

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

// ---- CsvStromLeser -----------------------------------------------------------------------
//
// Lines end at CR LF, CR or LF, as in DecodeCsvBytes. Windows-1252 and UTF-8 keep CR and LF
// as single bytes that no other character contains, so their lines are split as bytes and
// each decoded on its own (which the repair of UTF-8 in a Windows-1252 line needs anyway).
// UTF-7 may hide a line break in its base64, and UTF-16 has no such bytes: their text is
// decoded first and split afterwards, UTF-7 in runs that end after a CR or LF byte (where
// its decoder holds nothing), UTF-16 with a decoder that keeps its state between pieces.

CsvStromLeser::CsvStromLeser(SatzFertig satzFertig) : satzFertig_(std::move(satzFertig)) {}

void CsvStromLeser::lies(QByteArrayView stueck)
{
    if (!lesbar_ || stueck.isEmpty())
        return;
    if (kodierungBekannt_) {
        bytes(stueck);
        return;
    }
    // The BOM takes up to five bytes (UTF-7's).
    anfang_.append(stueck.data(), stueck.size());
    if (anfang_.size() >= 5)
        bytes({});
}

void CsvStromLeser::bytes(QByteArrayView b)
{
    if (!kodierungBekannt_) {
        const TextEncoding e = DetectBomEncoding(anfang_);
        kodierungBekannt_ = true;
        kodierung_ = int(e);
        if (e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE)
            utf16_.emplace(e == TextEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QByteArray a = std::exchange(anfang_, QByteArray());
        const qsizetype bom = std::min<qsizetype>(BomLength(e, a), a.size());
        bytes(QByteArrayView(a).sliced(bom));
        if (b.isEmpty())
            return;
    }
    switch (TextEncoding(kodierung_)) {
    case TextEncoding::Ansi:
    case TextEncoding::Utf8:
        // A NUL byte is a NUL character in both: no text, whatever else comes.
        if (!b.isEmpty() && std::memchr(b.data(), 0, std::size_t(b.size()))) {
            lesbar_ = false;
            return;
        }
        byteZeilen(b, false);
        return;
    case TextEncoding::Utf7: {
        // Up to the last CR or LF of what is there: the decoder holds nothing after it.
        qsizetype letzter = -1;
        for (qsizetype i = b.size() - 1; i >= 0; --i)
            if (b[i] == '\r' || b[i] == '\n') {
                letzter = i;
                break;
            }
        if (letzter < 0) {
            byteRest_.append(b.data(), b.size());
            if (byteRest_.size() > 4 * kMaxCsvSatz)
                zuLangAbbrechen();
            return;
        }
        byteRest_.append(b.data(), letzter + 1);
        text(decodeUtf7(std::exchange(byteRest_, QByteArray())));
        byteRest_.append(b.data() + letzter + 1, b.size() - letzter - 1);
        return;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // Whole code units only: an odd byte waits for the next piece.
        utf16Bytes_ += b.size();
        if (!ungerade_.isEmpty() && !b.isEmpty()) {
            const char paar[2] = {ungerade_[0], b[0]};
            ungerade_.clear();
            text(QString(utf16_->decode(QByteArrayView(paar, 2))));
            b = b.sliced(1);
        }
        if (b.size() % 2) {
            ungerade_ = b.last(1).toByteArray();
            b.chop(1);
        }
        if (!b.isEmpty())
            text(QString(utf16_->decode(b)));
        return;
    }
    }
}

void CsvStromLeser::byteZeilen(QByteArrayView b, bool ende)
{
    const bool ansi = TextEncoding(kodierung_) == TextEncoding::Ansi;
    const auto zeileAus = [&](QByteArrayView roh) {
        QString z;
        if (ansi) {
            // What the repair would do after reading the line as Windows-1252, straight from
            // its bytes: they are the ones it would write back.
            bool mehrbytig = false;
            z = isValidUtf8(roh, &mehrbytig) && mehrbytig ? QString::fromUtf8(roh) : decodeWindows1252(roh);
        } else {
            // The whole text's decoder drops a BOM only at the start of the text: in any
            // later line it is a character.
            const auto flags = ersteByteZeile_ ? QStringConverter::Flag::Stateless
                                               : QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
            z = QStringDecoder(QStringConverter::Utf8, flags).decode(roh);
            RepairUtf8Line(z);
        }
        ersteByteZeile_ = false;
        zeile(z);
    };
    qsizetype start = 0;
    const qsizetype n = b.size();
    if (crZuletzt_ && n > 0) {
        if (b[0] == '\n')
            start = 1;
        crZuletzt_ = false;
    }
    for (qsizetype i = start; i < n && lesbar_; ++i) {
        const char c = b[i];
        if (c != '\r' && c != '\n')
            continue;
        if (byteRest_.isEmpty()) {
            zeileAus(b.sliced(start, i - start));
        } else {
            byteRest_.append(b.data() + start, i - start);
            zeileAus(std::exchange(byteRest_, QByteArray()));
        }
        if (c == '\r') {
            if (i + 1 < n) {
                if (b[i + 1] == '\n')
                    ++i;
            } else {
                crZuletzt_ = true;
            }
        }
        start = i + 1;
    }
    if (!lesbar_)
        return;
    if (start < n)
        byteRest_.append(b.data() + start, n - start);
    if (byteRest_.size() > 4 * kMaxCsvSatz) // a character takes four bytes at most
        return zuLangAbbrechen();
    if (ende && !byteRest_.isEmpty())
        zeileAus(std::exchange(byteRest_, QByteArray()));
}

void CsvStromLeser::text(QStringView t)
{
    if (t.contains(QChar(0))) {
        lesbar_ = false;
        return;
    }
    qsizetype start = 0;
    const qsizetype n = t.size();
    if (crZuletzt_ && n > 0) {
        if (t[0] == u'\n')
            start = 1;
        crZuletzt_ = false;
    }
    for (qsizetype i = start; i < n && lesbar_; ++i) {
        const QChar c = t[i];
        if (c != u'\r' && c != u'\n')
            continue;
        QString z = std::exchange(textRest_, QString());
        z += t.sliced(start, i - start);
        RepairUtf8Line(z);
        zeile(z);
        if (c == u'\r') {
            if (i + 1 < n) {
                if (t[i + 1] == u'\n')
                    ++i;
            } else {
                crZuletzt_ = true;
            }
        }
        start = i + 1;
    }
    if (lesbar_ && start < n)
        textRest_ += t.sliced(start);
    if (textRest_.size() > kMaxCsvSatz)
        zuLangAbbrechen();
}

void CsvStromLeser::zuLangAbbrechen()
{
    zuLang_ = true;
    lesbar_ = false;
}

void CsvStromLeser::ende()
{
    if (!kodierungBekannt_)
        bytes({});
    if (lesbar_) {
        switch (TextEncoding(kodierung_)) {
        case TextEncoding::Ansi:
        case TextEncoding::Utf8:
            byteZeilen({}, true);
            break;
        case TextEncoding::Utf7:
            text(decodeUtf7(std::exchange(byteRest_, QByteArray())));
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            // An odd byte at the end is a broken code unit, as the whole text's decoder reads
            // it (which drops a text of that one byte alone).
            if (!ungerade_.isEmpty() && utf16Bytes_ > 1)
                text(QString(QChar(QChar::ReplacementCharacter)));
            ungerade_.clear();
            break;
        }
    }
    if (lesbar_ && !textRest_.isEmpty()) {
        QString z = std::exchange(textRest_, QString());
        RepairUtf8Line(z);
        zeile(z);
    }
    if (!lesbar_)
        return;
    satzEnde();
    if (steuerzeichen_ * 100 > zeichen_)
        lesbar_ = false;
}

void CsvStromLeser::zeile(QStringView z)
{
    // Readability as IstLesbarerText counts it over the lines joined by LF.
    zeichen_ += z.size() + (ersteZeile_ ? 0 : 1);
    for (const QChar c : z) {
        const char16_t u = c.unicode();
        if (u >= 0x20 || u == u'\t' || u == u'\v' || u == u'\f' || u == 0x1A)
            continue;
        if (u == 0) {
            lesbar_ = false;
            return;
        }
        ++steuerzeichen_;
    }
    ++zeilen_;
    if (z.size() > kMaxCsvSatz)
        return zuLangAbbrechen();
    if (ersteZeile_) {
        ersteZeile_ = false;
        kopfzeile_ = z.toString();
        trenner_ = GuessListSeparator(kopfzeile_).at(0);
    } else if (inAnfuehrung_) {
        feld_ += u'\n'; // the line break between the lines belongs to the quoted field
        ++satzZeichen_;
    } else {
        satzEnde();
    }
    // A record whose fields run over many lines grows with each: bounded as a line is.
    satzZeichen_ += z.size();
    if (satzZeichen_ > kMaxCsvSatz)
        return zuLangAbbrechen();
    // The line's fields; a quoted field runs on over the next lines until its closing quote.
    qsizetype i = 0;
    const qsizetype n = z.size();
    while (i < n) {
        if (inAnfuehrung_) {
            const qsizetype q = z.indexOf(u'"', i);
            if (q < 0) {
                dazu(z.sliced(i));
                break;
            }
            dazu(z.sliced(i, q - i));
            if (q + 1 < n && z[q + 1] == u'"') {
                feld_ += u'"';
                i = q + 2;
            } else {
                inAnfuehrung_ = false;
                i = q + 1;
            }
            continue;
        }
        const QChar c = z[i];
        if (c == trenner_) {
            satz_ << feldFertig();
            satzBegonnen_ = true;
            feldBegonnen_ = false;
            ++i;
        } else if (c == u'"' && !feldBegonnen_) {
            inAnfuehrung_ = satzBegonnen_ = feldBegonnen_ = true;
            ++i;
        } else {
            // Up to the next separator: a quote inside a begun field is text.
            qsizetype e = z.indexOf(trenner_, i + 1);
            if (e < 0)
                e = n;
            dazu(z.sliced(i, e - i));
            satzBegonnen_ = feldBegonnen_ = true;
            i = e;
        }
    }
}

void CsvStromLeser::dazu(QStringView teil)
{
    // Most fields are one piece of one line: taken at their size. Appending grows a string's
    // room to the next power of two, which feldFertig gives back.
    if (feld_.isEmpty())
        feld_ = teil.toString();
    else
        feld_ += teil;
}

QString CsvStromLeser::feldFertig()
{
    if (feld_.capacity() > feld_.size() + 16)
        feld_.squeeze();
    return std::exchange(feld_, QString());
}

void CsvStromLeser::satzEnde()
{
    if (satzBegonnen_ || !satz_.isEmpty()) {
        satz_ << feldFertig();
        satzFertig_(satz_);
    }
    satz_.clear();
    feld_.clear();
    satzBegonnen_ = false;
    feldBegonnen_ = false;
    satzZeichen_ = 0;
}

namespace {

// The table of what `lies` feeds into a reader.
CsvTabelle leseTabelle(const std::function<void(CsvStromLeser&)>& lies)
{
    CsvTabelle t;
    CsvStromLeser leser([&](QStringList& satz) { t.Zeilen << std::move(satz); });
    lies(leser);
    leser.ende();
    if (!leser.lesbar()) {
        t.Lesbar = false;
        t.Zeilen.clear();
        return t;
    }
    t.Kopfzeile = leser.kopfzeile();
    t.Trenner = leser.trenner();
    return t;
}

} // namespace

CsvTabelle ReadCsvBytes(const QByteArray& bytes)
{
    return leseTabelle([&](CsvStromLeser& leser) { leser.lies(bytes); });
}

CsvTabelle ReadCsvFile(const QString& fileName, bool* found)
{
    QFile f(fileName);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (found)
        *found = ok;
    if (!ok)
        return {};
    // In pieces: the file's bytes are never held beside their text.
    return leseTabelle([&](CsvStromLeser& leser) {
        QByteArray stueck(kCsvStueck, Qt::Uninitialized);
        for (qint64 n; (n = f.read(stueck.data(), stueck.size())) > 0 && leser.lesbar();)
            leser.lies(QByteArrayView(stueck.data(), n));
    });
}

QList<QStringList> ReadClipboardTable(const QString& text)
{
    return SplitCsvRecords(text, u'\t');
}

} // namespace wlq
