/*
 * Reads and writes the line-based layout text: a header line with the format marker and version,
 * then nested statements (report, group, band, elements, subreport), each block closed by "end".
 * parseLayout checks size, encoding and header, then Parser walks the lines through tokenize and
 * builds every object only through setAttribute, so the file is checked exactly as the model
 * checks it. Any error is thrown as a ParseError carrying its line and caught into one German
 * message. Writer emits the same structure, leaving out attributes equal to their defaults, and
 * saveLayoutFile only writes text that parses back and rewrites to the same bytes.
 */
#include "core/report/layoutfile.h"

#include "shared/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <utility>

namespace wlq::report {

namespace {

// Files larger than this are refused before any decoding, both on disk and in memory.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// A sub-report's section is parsed one level deeper than its band; a section that would go past
// this level is refused, so at most eight levels nest.
constexpr int kMaxDepth = 8;           // sub-reports inside sub-reports
// Counted by one Parser across the main section and all sub-reports together.
constexpr int kMaxElements = 20000;    // in the whole layout
constexpr int kMaxGroups = 20;         // per section

// One tokenized line: its 1-based line number, its keyword, and its attributes in written order,
// each name at most once.
struct Statement {
    int line = 0;
    QString keyword;
    QList<std::pair<QString, QString>> attrs;
};

struct ParseError {
    int line;
    QString message;
};

// Every parse error unwinds through this exception to parseLayout, which turns it into "Zeile N:
// message."; nothing in between catches it.
[[noreturn]] void fail(int line, const QString& message) { throw ParseError{line, message}; }

// Keywords and attribute names are lowercase ASCII letters only, so a digit, underscore or capital
// ends a name.
bool isNameChar(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')); }

// One line: keyword, then name=value pairs; a value is bare (up to the next blank) or in
// double quotes with \" \\ \n \r \t escapes.
Statement tokenize(const QString& text, int line)
{
    Statement st;
    st.line = line;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto blank = [&](qsizetype k) { return text[k] == QLatin1Char(' ') || text[k] == QLatin1Char('\t'); };
    while (i < n && blank(i))
        ++i;
    const qsizetype k0 = i;
    while (i < n && isNameChar(text[i]))
        ++i;
    st.keyword = text.mid(k0, i - k0);
    if (st.keyword.isEmpty())
        fail(line, QStringLiteral("Anweisung erwartet"));
    // Each round skips blanks and reads one name=value pair; the loop ends when only blanks
    // remain, so trailing blanks are allowed. Example: `text x=10 text="a b"` gives keyword "text"
    // and the pairs (x, "10") and (text, "a b").
    while (true) {
        const qsizetype before = i;
        while (i < n && blank(i))
            ++i;
        if (i >= n)
            break;
        // No blank was consumed, so the pair would touch the previous token: `text="a"b=1` fails
        // here, as does a keyword followed directly by '='.
        if (i == before)
            fail(line, QStringLiteral("Leerzeichen vor dem Attribut erwartet"));
        const qsizetype a0 = i;
        while (i < n && isNameChar(text[i]))
            ++i;
        const QString name = text.mid(a0, i - a0);
        if (name.isEmpty() || i >= n || text[i] != QLatin1Char('='))
            fail(line, QStringLiteral("Attribut der Form name=wert erwartet"));
        ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text[i++];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (c == QLatin1Char('\\')) {
                    // A backslash as the last character leaves closed false, so it is reported as
                    // an unclosed quote.
                    if (i >= n)
                        break;
                    const QChar e = text[i++];
                    if (e == QLatin1Char('"') || e == QLatin1Char('\\'))
                        value += e;
                    else if (e == QLatin1Char('n'))
                        value += QLatin1Char('\n');
                    else if (e == QLatin1Char('r'))
                        value += QLatin1Char('\r');
                    else if (e == QLatin1Char('t'))
                        value += QLatin1Char('\t');
                    else
                        fail(line, QStringLiteral("unbekannte Ersatzdarstellung „\\%1“").arg(e));
                } else {
                    value += c;
                }
            }
            if (!closed)
                fail(line, QStringLiteral("Anführungszeichen nicht geschlossen"));
        } else {
            // A bare value runs to the next blank and may contain '=' (x=1y=2 gives x the value
            // "1y=2"); it is empty when the line ends right after '='.
            const qsizetype v0 = i;
            while (i < n && !blank(i)) {
                if (text[i] == QLatin1Char('"'))
                    fail(line, QStringLiteral("Wert mit Sonderzeichen muss in Anführungszeichen stehen"));
                ++i;
            }
            value = text.mid(v0, i - v0);
        }
        // A name repeated within one statement is an error; the later value never silently wins.
        for (const auto& a : std::as_const(st.attrs))
            if (a.first == name)
                fail(line, QStringLiteral("Attribut „%1“ doppelt").arg(name));
        st.attrs.append({name, value});
    }
    return st;
}

// Walks lines_ once from top to bottom with next_ as the cursor; the parse methods recurse in the
// shape of the file (section, group, band, element, sub-report section), each returning at its own
// "end".
class Parser {
public:
    explicit Parser(QStringList lines) : lines_(std::move(lines)) {}

    ReportLayout parse()
    {
        // Line 1 is the header, checked by the caller.
        next_ = 1;
        Statement st;
        // next_ starts at index 1 because index 0 holds the header that parseLayout has already
        // checked.
        if (!nextStatement(&st))
            fail(1, QStringLiteral("Abschnitt „report“ fehlt"));
        if (st.keyword != QLatin1String("report"))
            fail(st.line, QStringLiteral("„report“ erwartet, „%1“ gefunden").arg(st.keyword));
        ReportLayout layout;
        for (const auto& [k, v] : st.attrs)
            if (QString e = setAttribute(layout, k, v); !e.isEmpty())
                fail(st.line, e);
        // The page is checked only after all report attributes are set, since paper, orientation
        // and margins arrive one attribute at a time.
        if (const QString e = pageError(layout.page); !e.isEmpty())
            fail(st.line, e);
        parseSection(layout.main, true, 0, st.line);
        // Only blank or comment lines may follow the report's closing end.
        if (nextStatement(&st))
            fail(st.line, QStringLiteral("Text nach dem Ende des Reports"));
        return layout;
    }

private:
    QStringList lines_;
    // Index of the next line to read; after a read it equals the 1-based number of the line just
    // read.
    int next_ = 0;
    int elements_ = 0;

    bool nextStatement(Statement* st)
    {
        while (next_ < lines_.size()) {
            const QString raw = lines_[next_++];
            const QString t = raw.trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
                continue;
            *st = tokenize(raw, next_);
            return true;
        }
        return false;
    }

    // The next statement inside a block opened on line `opened`.
    Statement require(const char* inside, int opened)
    {
        Statement st;
        // Running out of lines inside a block is reported at the line that opened it, since the
        // missing end has no line of its own.
        if (!nextStatement(&st))
            fail(opened, QStringLiteral("„end“ für „%1“ fehlt").arg(QLatin1String(inside)));
        return st;
    }

    static void noAttrs(const Statement& st)
    {
        if (!st.attrs.isEmpty())
            fail(st.line, QStringLiteral("„%1“ hat keine Attribute").arg(st.keyword));
    }

    // Read before setAttribute so a band without kind fails with its own message, and the kind's
    // file text is at hand for later messages.
    static QString kindOf(const Statement& st)
    {
        for (const auto& a : st.attrs)
            if (a.first == QLatin1String("kind"))
                return a.second;
        fail(st.line, QStringLiteral("„band“ ohne „kind“"));
    }

    void parseSection(Section& s, bool top, int depth, int opened)
    {
        // One flag per BandKind, indexed by int(b.kind), so each band kind appears at most once
        // per section; groups are limited only by kMaxGroups.
        bool seen[7] = {};
        while (true) {
            const Statement st = require(top ? "report" : "subreport", opened);
            if (st.keyword == QLatin1String("end")) {
                noAttrs(st);
                return;
            }
            if (st.keyword == QLatin1String("group")) {
                if (s.groups.size() >= kMaxGroups)
                    fail(st.line, QStringLiteral("zu viele Gruppen"));
                Group g;
                for (const auto& [k, v] : st.attrs)
                    if (QString e = setAttribute(g, k, v); !e.isEmpty())
                        fail(st.line, e);
                // A group without a field could not break records, so it is refused even when its
                // other attributes are valid.
                if (g.field.isEmpty())
                    fail(st.line, QStringLiteral("„group“ ohne „field“"));
                parseGroup(g, depth, st.line);
                s.groups.append(std::move(g));
                continue;
            }
            if (st.keyword != QLatin1String("band"))
                fail(st.line, QStringLiteral("„band“, „group“ oder „end“ erwartet, „%1“ gefunden").arg(st.keyword));
            Band b;
            const QString kind = kindOf(st);
            for (const auto& [k, v] : st.attrs)
                if (QString e = setAttribute(b, k, v); !e.isEmpty())
                    fail(st.line, e);
            // Page header and footer are accepted only in the report's own section; group header
            // and footer bands are accepted only inside a group block.
            const bool allowed = b.kind == BandKind::Title || b.kind == BandKind::Detail
                || b.kind == BandKind::Summary
                || (top && (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter));
            if (!allowed)
                fail(st.line, QStringLiteral("Band „%1“ ist hier nicht erlaubt").arg(kind));
            // The band is checked and stored by b.kind as setAttribute left it, not by the text
            // kindOf returned.
            bool& once = seen[int(b.kind)];
            if (once)
                fail(st.line, QStringLiteral("Band „%1“ doppelt").arg(kind));
            once = true;
            parseBand(b, depth, st.line);
            // Bands may appear in any order in the file; each replaces the section's default band
            // in its fixed slot.
            switch (b.kind) {
            case BandKind::Title: s.title = std::move(b); break;
            case BandKind::PageHeader: s.pageHeader = std::move(b); break;
            case BandKind::Detail: s.detail = std::move(b); break;
            case BandKind::Summary: s.summary = std::move(b); break;
            case BandKind::PageFooter: s.pageFooter = std::move(b); break;
            default: break;
            }
        }
    }

    void parseGroup(Group& g, int depth, int opened)
    {
        bool header = false, footer = false;
        while (true) {
            const Statement st = require("group", opened);
            if (st.keyword == QLatin1String("end")) {
                noAttrs(st);
                return;
            }
            if (st.keyword != QLatin1String("band"))
                fail(st.line, QStringLiteral("„band“ oder „end“ erwartet, „%1“ gefunden").arg(st.keyword));
            Band b;
            const QString kind = kindOf(st);
            for (const auto& [k, v] : st.attrs)
                if (QString e = setAttribute(b, k, v); !e.isEmpty())
                    fail(st.line, e);
            // A group holds at most one header and one footer; any other band kind gives a null
            // flag pointer and is refused.
            bool* once = b.kind == BandKind::GroupHeader ? &header : b.kind == BandKind::GroupFooter ? &footer : nullptr;
            if (!once)
                fail(st.line, QStringLiteral("Band „%1“ ist in einer Gruppe nicht erlaubt").arg(kind));
            if (*once)
                fail(st.line, QStringLiteral("Band „%1“ doppelt").arg(kind));
            *once = true;
            parseBand(b, depth, st.line);
            (b.kind == BandKind::GroupHeader ? g.header : g.footer) = std::move(b);
        }
    }

    void parseBand(Band& b, int depth, int opened)
    {
        while (true) {
            const Statement st = require("band", opened);
            // The height check waits for end, when all elements are read; the 0.005 mm tolerance
            // absorbs rounding to hundredths, e.g. height 10 with a bottom of 10.004 passes, a
            // bottom of 10.01 fails.
            if (st.keyword == QLatin1String("end")) {
                noAttrs(st);
                // A band shorter than its elements would cut them off on every page.
                if (const double bottom = contentBottom(b); b.height + 0.005 < bottom)
                    fail(opened, QStringLiteral("das Band „%1“ ist %2 mm hoch, seine Elemente reichen aber bis %3 mm")
                                     .arg(bandKindTitel(b.kind), mmText(b.height), mmText(bottom)));
                return;
            }
            ElementKind kind{};
            bool known = false;
            // The keyword is compared with the file name of every element kind; an unknown keyword
            // is echoed cut to 40 characters.
            for (ElementKind k : {ElementKind::Text, ElementKind::Field, ElementKind::Memo, ElementKind::CheckBox,
                                  ElementKind::Line, ElementKind::Rect, ElementKind::Image, ElementKind::System,
                                  ElementKind::SubReport})
                if (st.keyword == kindName(k)) {
                    kind = k;
                    known = true;
                }
            if (!known)
                fail(st.line, QStringLiteral("unbekanntes Element „%1“").arg(st.keyword.left(40)));
            if (++elements_ > kMaxElements)
                fail(st.line, QStringLiteral("zu viele Elemente"));
            // Starting from makeElement means attributes left out of the file keep the kind's
            // defaults, which Writer relies on when it omits them.
            Element e = makeElement(kind);
            for (const auto& [k, v] : st.attrs)
                if (QString err = setAttribute(e, k, v); !err.isEmpty())
                    fail(st.line, err);
            if ((kind == ElementKind::Field || kind == ElementKind::Memo || kind == ElementKind::CheckBox)
                && e.field.isEmpty())
                fail(st.line, QStringLiteral("„%1“ ohne „field“").arg(st.keyword));
            // A sub-report's block follows on the next lines and is parsed at once, so its end
            // closes the sub-report before the band continues.
            if (kind == ElementKind::SubReport) {
                if (e.sub->pipeline.isEmpty())
                    fail(st.line, QStringLiteral("„subreport“ ohne „pipeline“"));
                if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter)
                    fail(st.line, QStringLiteral("ein Unterbericht ist im Seitenkopf und Seitenfuß nicht erlaubt"));
                if (depth + 1 > kMaxDepth)
                    fail(st.line, QStringLiteral("Unterberichte zu tief verschachtelt"));
                parseSection(*e.sub, false, depth + 1, st.line);
            }
            b.elements.append(std::move(e));
        }
    }
};

// A value is written bare only when it is non-empty and has no blank, quote, '=', backslash or
// control character; otherwise it is quoted and escaped so tokenize reads it back exactly.
// Example: abc stays abc, a b becomes "a b", an empty value becomes "".
QString quoted(const QString& v)
{
    bool plain = !v.isEmpty();
    for (QChar c : v)
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('"') || c == QLatin1Char('=')
            || c == QLatin1Char('\\') || c.unicode() < 32) {
            plain = false;
            break;
        }
    if (plain)
        return v;
    QString out = QStringLiteral("\"");
    // Newline must be escaped because the reader splits the file at line breaks; control
    // characters other than \n, \r and \t stay raw inside the quotes.
    for (QChar c : v) {
        if (c == QLatin1Char('"')) out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else out += c;
    }
    return out + QLatin1Char('"');
}

class Writer {
public:
    QString text;

    // Indents two spaces per depth, e.g. depth 2 gives four spaces; the reader ignores
    // indentation.
    void line(int depth, const QString& s) { text += QString(depth * 2, QLatin1Char(' ')) + s + QLatin1Char('\n'); }

    static QString attr(const QString& k, const QString& v) { return QLatin1Char(' ') + k + QLatin1Char('=') + quoted(v); }

    // Skips a band equal to an empty default band unless always is set. kind and height are always
    // written: the reader starts from Band(), whose height is 10, not the 0 compared against here,
    // so an omitted height would read back differently.
    void band(const Band& b, int depth, bool always)
    {
        if (!always && b == Band{b.kind, 0})
            return;
        const Band def{b.kind, 0};
        QString s = QStringLiteral("band");
        for (const QString& k : bandAttributeNames())
            if (k == QLatin1String("kind") || k == QLatin1String("height") || attribute(b, k) != attribute(def, k))
                s += attr(k, attribute(b, k));
        line(depth, s);
        for (const Element& e : b.elements)
            element(e, depth + 1);
        line(depth, QStringLiteral("end"));
    }

    void element(const Element& e, int depth)
    {
        // Geometry is always written; other attributes only when they differ from makeElement's
        // defaults, which the reader also starts from.
        const Element def = makeElement(e.kind);
        QString s = kindName(e.kind);
        for (const QString& k : attributeNames(e.kind)) {
            const QString v = attribute(e, k);
            const bool geometry = k == QLatin1String("x") || k == QLatin1String("y") || k == QLatin1String("w")
                || k == QLatin1String("h");
            if (geometry || v != attribute(def, k))
                s += attr(k, v);
        }
        line(depth, s);
        // A sub-report opens a block holding its section and needs its own end; every other
        // element is a single line.
        if (e.kind == ElementKind::SubReport) {
            section(*e.sub, depth + 1, false);
            line(depth, QStringLiteral("end"));
        }
    }

    // Writes bands in one fixed order: title, page header, groups, detail, summary, page footer.
    // Detail is always written; page bands only for the report's own section, the only place the
    // reader accepts them.
    void section(const Section& s, int depth, bool top)
    {
        band(s.title, depth, false);
        if (top)
            band(s.pageHeader, depth, false);
        for (const Group& g : s.groups) {
            const Group def;
            QString t = QStringLiteral("group");
            // field is always written because the reader refuses a group without it.
            for (const QString& k : groupAttributeNames())
                if (k == QLatin1String("field") || attribute(g, k) != attribute(def, k))
                    t += attr(k, attribute(g, k));
            line(depth, t);
            band(g.header, depth + 1, false);
            band(g.footer, depth + 1, false);
            line(depth, QStringLiteral("end"));
        }
        band(s.detail, depth, true);
        band(s.summary, depth, false);
        if (top)
            band(s.pageFooter, depth, false);
    }
};

// Messages show only the file name, without its directory.
QString displayName(const QString& fileName) { return QFileInfo(fileName).fileName(); }

QString fileError(const QString& fileName, const QString& detail)
{
    return QStringLiteral("Reportdatei '%1' kann nicht gelesen werden: %2").arg(displayName(fileName), detail);
}

} // namespace

// *out is written only on full success, so a failed parse leaves the caller's layout unchanged;
// error may be null.
bool parseLayout(const QByteArray& bytes, ReportLayout* out, QString* error)
{
    const auto setError = [&](const QString& e) {
        if (error)
            *error = e;
        return false;
    };
    if (bytes.size() > kMaxFileBytes)
        return setError(QStringLiteral("die Datei ist zu groß"));
    // A copy, so a leading three-byte prefix can be dropped before the marker check.
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QByteArray magic = QByteArray(kLayoutMagic) + ' ';
    if (!data.startsWith(magic)) {
        // Files of the school's earlier report program start with a form stream ("TPF0")
        // or its text form ("object"); name them, so the teacher knows what to do.
        const bool earlier = data.startsWith("TPF0") || data.trimmed().startsWith("object ")
            || data.trimmed().startsWith("inherited ");
        return setError(earlier ? QStringLiteral("die Datei stammt aus einem älteren Reportprogramm und hat nicht "
                                                 "das Format dieses Programms. Legen Sie mit \"Neu\" eine neue "
                                                 "Reportdatei an.")
                                : QStringLiteral("die Datei hat nicht das Format einer Reportdatei dieses Programms."));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    // Invalid UTF-8 and NUL characters are both refused before any line is parsed.
    if (decoder.hasError() || text.contains(QChar(0)))
        return setError(QStringLiteral("die Datei ist kein gültiger UTF-8-Text."));
    // Lines are split at \n and a trailing \r is dropped, so files with either line ending read
    // the same.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    const QString header = lines.value(0).trimmed();
    // The version is whatever follows the marker on the header line, trimmed, and must equal
    // kLayoutVersion written as a decimal number; it is echoed cut to 20 characters.
    const QString version = header.mid(qsizetype(qstrlen(kLayoutMagic))).trimmed();
    if (version != QString::number(kLayoutVersion))
        return setError(QStringLiteral("Zeile 1: Formatversion „%1“ wird nicht unterstützt.").arg(version.left(20)));
    try {
        Parser p(lines);
        ReportLayout layout = p.parse();
        *out = std::move(layout);
        return true;
    } catch (const ParseError& e) {
        // The line is that of the failing statement, or of the block's opening line when its end
        // is missing.
        return setError(QStringLiteral("Zeile %1: %2.").arg(e.line).arg(e.message));
    }
}

QByteArray writeLayout(const ReportLayout& layout)
{
    Writer w;
    w.line(0, QString::fromLatin1(kLayoutMagic) + QLatin1Char(' ') + QString::number(kLayoutVersion));
    QString s = QStringLiteral("report");
    // The report line carries every report attribute except an empty name; the section is indented
    // one level below it.
    for (const QString& k : reportAttributeNames())
        if (k != QLatin1String("name") || !layout.name.isEmpty())
            s += Writer::attr(k, attribute(layout, k));
    w.line(0, s);
    w.section(layout.main, 1, true);
    w.line(0, QStringLiteral("end"));
    return w.text.toUtf8();
}

bool loadLayoutFile(const QString& fileName, ReportLayout* out, QString* error)
{
    QFile f(fileName);
    QString detail;
    if (!f.open(QIODevice::ReadOnly))
        detail = QStringLiteral("die Datei lässt sich nicht öffnen.");
    else if (f.size() > kMaxFileBytes)
        detail = QStringLiteral("die Datei ist zu groß.");
    // The short-circuit keeps readAll from running when open or the size check failed; otherwise
    // parseLayout fills detail, which is then wrapped with the file name.
    if (!detail.isEmpty() || !parseLayout(f.readAll(), out, &detail)) {
        if (error)
            *error = fileError(fileName, detail);
        return false;
    }
    return true;
}

bool saveLayoutFile(const ReportLayout& layout, const QString& fileName, QString* error)
{
    // Positions are kept to a hundredth of a millimetre; the text must read back to itself.
    const QByteArray bytes = writeLayout(layout);
    ReportLayout back;
    QString detail;
    // The text must parse and rewrite to identical bytes; a parse failure gives its reason, a
    // mismatch is reported as "Rückweg ungleich", and nothing is written to disk in either case.
    if (!parseLayout(bytes, &back, &detail) || writeLayout(back) != bytes) {
        if (error)
            *error = QStringLiteral("Reportdatei '%1' kann nicht gespeichert werden: der Aufbau ist fehlerhaft (%2)")
                         .arg(displayName(fileName), detail.isEmpty() ? QStringLiteral("Rückweg ungleich") : detail);
        return false;
    }
    QString fehler;
    // The file is written through AtomicFile only after the round trip has succeeded.
    if (!AtomicFile::writeWhole(fileName, bytes, AtomicFile::kKeepMode, &fehler)) {
        if (error)
            *error = QStringLiteral("Reportdatei '%1' kann nicht gespeichert werden: %2").arg(displayName(fileName), fehler);
        return false;
    }
    return true;
}

} // namespace wlq::report
