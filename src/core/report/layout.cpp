/*
 * Reads and writes report elements, bands, groups and the report itself as strings, one attribute
 * key at a time. attributeNames says which keys an element kind has. attribute() gives a value in
 * the form the layout file holds: lengths with a point and at most two decimals, flags as 0 or 1.
 * setAttribute() checks a string and either stores it or returns a German message naming the
 * property's display title. A value is stored only after it passes its check, so a refused value
 * leaves the object as it was. The file also gives paper sizes, default sizes for new elements,
 * the splitting of pipeline.field references, a depth-first list of nested sub-reports and the
 * German titles the designer shows.
 */
#include "core/report/layout.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace wlq::report {

namespace {

// Every length is millimetres, from 0 to a metre (no paper is larger).
constexpr double kMaxMm = 1000;

// Formats a length for the file by rounding it to a hundredth and dropping trailing zeros and a
// bare point. So 10 becomes "10.00", then "10", and 6.35 stays "6.35". A tiny negative such as
// -0.001 rounds to "-0", and that is returned as "0".
QString mm(double v)
{
    // Two decimals are a hundredth of a millimetre; trailing zeros dropped ("6.35", "10").
    QString s = QString::number(std::round(v * 100) / 100, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// Error text for a key the object does not have. setAttribute returns it both for keys outside the
// kind's list and for keys that no branch handles.
QString unknown(const QString& key) { return QStringLiteral("unbekanntes Attribut „%1“").arg(key); }

// Keys whose values are lengths, so badValue shows a refused value with a decimal comma. Band and
// report keys (height, margins) are listed too, because badValue serves every setter.
bool istLaenge(const QString& key)
{
    static const QStringList keys = {QStringLiteral("x"),       QStringLiteral("y"),         QStringLiteral("w"),
                                     QStringLiteral("h"),       QStringLiteral("padding"),   QStringLiteral("linewidth"),
                                     QStringLiteral("height"),  QStringLiteral("margins")};
    return keys.contains(key);
}

// A value refused, named as the property list names its attribute ("Breite (mm)", not "w"),
// a length with a decimal comma as every German message writes it.
QString badValue(const QString& key, const QString& value)
{
    const QString gezeigt = istLaenge(key) ? QString(value).replace(QLatin1Char('.'), QLatin1Char(',')) : value;
    return QStringLiteral("ungültiger Wert „%1“ für „%2“").arg(gezeigt, eigenschaftTitel(key));
}

bool readNumber(const QString& value, double lo, double hi, double* out)
{
    // Hundredths of a millimetre (or of a point) are the finest step the file holds.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,6}(\\.[0-9]{1,2})?$"));
    if (!re.match(value).hasMatch())
        return false;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < lo || d > hi)
        return false;
    *out = d;
    return true;
}

// Only the exact strings "1" and "0" count as flags; "true", " 1" or "" are refused and leave *out
// as it was.
bool readFlag(const QString& value, bool* out)
{
    if (value == QLatin1String("1")) {
        *out = true;
        return true;
    }
    if (value == QLatin1String("0")) {
        *out = false;
        return true;
    }
    return false;
}

// Accepts only # followed by six hex digits. Upper-case digits pass here, and setAttribute lowers
// them when storing.
bool isColor(const QString& value)
{
    static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return re.match(value).hasMatch();
}

// True for any reference splitFieldRef accepts; the split parts are thrown away.
bool isFieldRef(const QString& value) { return splitFieldRef(value, nullptr, nullptr); }

// Sides of a border: each of l t r b at most once, in any order.
bool isBorder(const QString& value)
{
    // "tl" and "" pass (empty means no side), while "lx" fails this pattern.
    static const QRegularExpression re(QStringLiteral("^[ltrb]{0,4}$"));
    if (!re.match(value).hasMatch())
        return false;
    // Repeated sides such as "ll" match the pattern, so they are caught by counting each
    // character.
    for (QChar c : value)
        if (value.count(c) > 1)
            return false;
    return true;
}

// Checks only the Base64 alphabet and padding, not that the data is an image. The length must be a
// multiple of 4, and '=' may only end the string, at most twice. An empty string passes.
bool isBase64(const QString& value)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    return value.size() % 4 == 0 && re.match(value).hasMatch();
}

constexpr qsizetype kMaxText = 100000;      // characters of a text or format
constexpr qsizetype kMaxImage = 8 * 1024 * 1024; // Base64 characters of an image

// Kinds that carry font and colour keys. A check box is among them, but it lacks the box keys that
// hasBox adds.
bool hasTextStyle(ElementKind k)
{
    return k == ElementKind::Text || k == ElementKind::Field || k == ElementKind::Memo || k == ElementKind::System
        || k == ElementKind::CheckBox;
}

// Kinds that get alignment, wrapping, stretch, padding, border, fill and line width keys.
bool hasBox(ElementKind k)
{
    return k == ElementKind::Text || k == ElementKind::Field || k == ElementKind::Memo || k == ElementKind::System;
}

// A paper size in millimetres in portrait orientation, width then height. The names in kPapers are
// the only values the paper attribute accepts.
struct Paper {
    const char* name;
    double w, h;
};
constexpr Paper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4},
                             {"Legal", 215.9, 355.6}};

// Matches the name exactly and case-sensitively. Any other name gives null, which PageSetup treats
// as A4 and setAttribute refuses.
const Paper* findPaper(const QString& name)
{
    for (const Paper& p : kPapers)
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

} // namespace

// The element name, a colon and the pipeline its sub-section runs over; the designer's sub-report
// frame shows this text.
QString Element::description() const
{
    return name + QStringLiteral(": ") + sub->pipeline;
}

// Falls back to A4 (210 x 297) when the paper name is not in the table. Landscape swaps the sides,
// so A4 landscape is 297 wide.
double PageSetup::width() const
{
    const Paper* p = findPaper(paper);
    const double w = p ? p->w : 210, h = p ? p->h : 297;
    return landscape ? h : w;
}

// The other side of the same lookup, so A5 landscape is 148 high.
double PageSetup::height() const
{
    const Paper* p = findPaper(paper);
    const double w = p ? p->w : 210, h = p ? p->h : 297;
    return landscape ? w : h;
}

// Each pair of opposite margins must leave more than 10 mm of the page. On A4 portrait, left plus
// right of 200 (210 - 10) is refused and 199 passes. Returns empty when the page is usable.
QString pageError(const PageSetup& page)
{
    if (page.marginLeft + page.marginRight >= page.width() - 10
        || page.marginTop + page.marginBottom >= page.height() - 10)
        return QStringLiteral("die Ränder lassen keinen Platz auf der Seite");
    return {};
}

// The words the layout file uses for element kinds. The empty return after the switch serves only
// an enum value outside the listed ones.
QString kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text: return QStringLiteral("text");
    case ElementKind::Field: return QStringLiteral("field");
    case ElementKind::Memo: return QStringLiteral("memo");
    case ElementKind::CheckBox: return QStringLiteral("check");
    case ElementKind::Line: return QStringLiteral("line");
    case ElementKind::Rect: return QStringLiteral("rect");
    case ElementKind::Image: return QStringLiteral("image");
    case ElementKind::System: return QStringLiteral("system");
    case ElementKind::SubReport: return QStringLiteral("subreport");
    }
    return {};
}

// The file's words for band kinds; the value for kind is accepted only if it equals one of them.
QString bandKindName(BandKind kind)
{
    switch (kind) {
    case BandKind::Title: return QStringLiteral("title");
    case BandKind::PageHeader: return QStringLiteral("pageheader");
    case BandKind::GroupHeader: return QStringLiteral("groupheader");
    case BandKind::Detail: return QStringLiteral("detail");
    case BandKind::GroupFooter: return QStringLiteral("groupfooter");
    case BandKind::Summary: return QStringLiteral("summary");
    case BandKind::PageFooter: return QStringLiteral("pagefooter");
    }
    return {};
}

// The file's words for system values, which setAttribute matches exactly for the value key.
QString systemValueName(SystemValue v)
{
    switch (v) {
    case SystemValue::PageNumber: return QStringLiteral("page");
    case SystemValue::PageCount: return QStringLiteral("pages");
    case SystemValue::PageOfPages: return QStringLiteral("pageofpages");
    case SystemValue::Date: return QStringLiteral("date");
    case SystemValue::Time: return QStringLiteral("time");
    case SystemValue::DateTime: return QStringLiteral("datetime");
    }
    return {};
}

// Lists name and geometry first, then the kind's own keys, then style groups by capability, and
// printif last. Element attribute() and setAttribute() reject any key not listed here. For a check
// box this gives name, x, y, w, h, field, text, the six font keys, tobottom and printif.
QStringList attributeNames(ElementKind kind)
{
    QStringList n{QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                  QStringLiteral("h")};
    switch (kind) {
    case ElementKind::Text: n << QStringLiteral("text"); break;
    case ElementKind::Field:
    case ElementKind::Memo: n << QStringLiteral("field") << QStringLiteral("format"); break;
    case ElementKind::CheckBox: n << QStringLiteral("field") << QStringLiteral("text"); break;
    case ElementKind::System: n << QStringLiteral("value"); break;
    case ElementKind::Line: n << QStringLiteral("vertical"); break;
    case ElementKind::Image: n << QStringLiteral("aspect") << QStringLiteral("data"); break;
    case ElementKind::SubReport: n << QStringLiteral("pipeline"); break;
    case ElementKind::Rect: break;
    }
    if (hasTextStyle(kind))
        n << QStringLiteral("font") << QStringLiteral("size") << QStringLiteral("bold") << QStringLiteral("italic")
          << QStringLiteral("underline") << QStringLiteral("color");
    if (hasBox(kind))
        n << QStringLiteral("align") << QStringLiteral("valign") << QStringLiteral("wrap") << QStringLiteral("stretch")
          << QStringLiteral("padding");
    if (hasBox(kind) || kind == ElementKind::Rect)
        n << QStringLiteral("border") << QStringLiteral("fill");
    // Lines and rectangles get color here because they lack the text style group that adds it for
    // the other kinds.
    if (kind == ElementKind::Line || kind == ElementKind::Rect)
        n << QStringLiteral("color");
    if (hasBox(kind) || kind == ElementKind::Line || kind == ElementKind::Rect)
        n << QStringLiteral("linewidth");
    if (kind != ElementKind::SubReport)
        n << QStringLiteral("tobottom");
    n << QStringLiteral("printif");
    return n;
}

// Unlike the element list, the band, group and report lists do not gate their setters; those
// setters match keys directly.
QStringList bandAttributeNames()
{
    return {QStringLiteral("kind"), QStringLiteral("height"), QStringLiteral("keep"), QStringLiteral("newpage"),
            QStringLiteral("repeat"), QStringLiteral("printif")};
}

QStringList groupAttributeNames()
{
    return {QStringLiteral("field"), QStringLiteral("newpage"), QStringLiteral("keep")};
}

QStringList reportAttributeNames()
{
    return {QStringLiteral("name"), QStringLiteral("paper"), QStringLiteral("orientation"), QStringLiteral("margins"),
            QStringLiteral("pipeline")};
}

// Returns empty for a key the element's kind does not have, which callers cannot tell apart from
// an empty value. Lengths come from mm(), so they pass setAttribute's number check when written
// back.
QString attribute(const Element& e, const QString& key)
{
    if (!attributeNames(e.kind).contains(key))
        return {};
    if (key == QLatin1String("name")) return e.name;
    if (key == QLatin1String("x")) return mm(e.x);
    if (key == QLatin1String("y")) return mm(e.y);
    if (key == QLatin1String("w")) return mm(e.w);
    if (key == QLatin1String("h")) return mm(e.h);
    if (key == QLatin1String("text")) return e.text;
    if (key == QLatin1String("field")) return e.field;
    if (key == QLatin1String("format")) return e.format;
    if (key == QLatin1String("value")) return systemValueName(e.system);
    if (key == QLatin1String("vertical")) return flag(e.vertical);
    if (key == QLatin1String("aspect")) return flag(e.keepAspect);
    if (key == QLatin1String("data")) return e.imageData;
    if (key == QLatin1String("pipeline")) return e.sub->pipeline;
    if (key == QLatin1String("font")) return e.font.family;
    if (key == QLatin1String("size")) return mm(e.font.size);
    if (key == QLatin1String("bold")) return flag(e.font.bold);
    if (key == QLatin1String("italic")) return flag(e.font.italic);
    if (key == QLatin1String("underline")) return flag(e.font.underline);
    if (key == QLatin1String("color")) return e.color;
    // Any alignment other than Left or Center is written as right; valign likewise falls through
    // to bottom.
    if (key == QLatin1String("align"))
        return e.align == HAlign::Left ? QStringLiteral("left")
            : e.align == HAlign::Center ? QStringLiteral("center") : QStringLiteral("right");
    if (key == QLatin1String("valign"))
        return e.valign == VAlign::Top ? QStringLiteral("top")
            : e.valign == VAlign::Middle ? QStringLiteral("middle") : QStringLiteral("bottom");
    if (key == QLatin1String("wrap")) return flag(e.wrap);
    if (key == QLatin1String("stretch")) return flag(e.stretch);
    if (key == QLatin1String("padding")) return mm(e.padding);
    if (key == QLatin1String("border")) return e.border;
    if (key == QLatin1String("fill")) return e.fill;
    if (key == QLatin1String("linewidth")) return mm(e.lineWidth);
    if (key == QLatin1String("tobottom")) return flag(e.toBottom);
    if (key == QLatin1String("printif")) return e.printIf;
    return {};
}

// Validates and then stores, so on refusal the element keeps its old value and the caller gets the
// message. The message is built up front from at most 40 characters of the value, so a long text
// or image does not end up in it.
QString setAttribute(Element& e, const QString& key, const QString& value)
{
    if (!attributeNames(e.kind).contains(key))
        return unknown(key);
    const QString bad = badValue(key, value.left(40));
    double d = 0;
    bool b = false;
    if (key == QLatin1String("x") || key == QLatin1String("y") || key == QLatin1String("w")
        || key == QLatin1String("h") || key == QLatin1String("padding") || key == QLatin1String("linewidth")) {
        // Line widths are limited to 10 mm and other lengths to a metre. Negative lengths fail the
        // lower bound 0.
        const double hi = key == QLatin1String("linewidth") ? 10 : kMaxMm;
        if (!readNumber(value, 0, hi, &d))
            return bad;
        if (key == QLatin1String("x")) e.x = d;
        else if (key == QLatin1String("y")) e.y = d;
        else if (key == QLatin1String("w")) e.w = d;
        else if (key == QLatin1String("h")) e.h = d;
        else if (key == QLatin1String("padding")) e.padding = d;
        else e.lineWidth = d;
        return {};
    }
    if (key == QLatin1String("size")) {
        // The font size is in points, from 1 to 400, with the same two-decimal limit.
        if (!readNumber(value, 1, 400, &d))
            return bad;
        e.font.size = d;
        return {};
    }
    if (key == QLatin1String("vertical") || key == QLatin1String("aspect") || key == QLatin1String("bold")
        || key == QLatin1String("italic") || key == QLatin1String("underline") || key == QLatin1String("wrap")
        || key == QLatin1String("stretch") || key == QLatin1String("tobottom")) {
        if (!readFlag(value, &b))
            return bad;
        if (key == QLatin1String("vertical")) e.vertical = b;
        else if (key == QLatin1String("aspect")) e.keepAspect = b;
        else if (key == QLatin1String("bold")) e.font.bold = b;
        else if (key == QLatin1String("italic")) e.font.italic = b;
        else if (key == QLatin1String("underline")) e.font.underline = b;
        else if (key == QLatin1String("wrap")) e.wrap = b;
        else if (key == QLatin1String("stretch")) e.stretch = b;
        else e.toBottom = b;
        return {};
    }
    if (key == QLatin1String("name") || key == QLatin1String("font")) {
        // Names and font families are single lines of at most 200 characters; the family is not
        // compared with installed fonts.
        if (value.size() > 200 || value.contains(QLatin1Char('\n')))
            return bad;
        if (key == QLatin1String("name")) e.name = value;
        else e.font.family = value;
        return {};
    }
    if (key == QLatin1String("text") || key == QLatin1String("format")) {
        if (value.size() > kMaxText)
            return bad;
        if (key == QLatin1String("text")) e.text = value;
        else e.format = value;
        return {};
    }
    if (key == QLatin1String("field") || key == QLatin1String("printif")) {
        // An empty value clears the field or condition. Otherwise it must be a pipeline.field
        // reference such as "orders.total".
        if (!value.isEmpty() && (!isFieldRef(value) || value.size() > 200))
            return bad;
        if (key == QLatin1String("field")) e.field = value;
        else e.printIf = value;
        return {};
    }
    if (key == QLatin1String("pipeline")) {
        // A pipeline name may not contain a dot, because references split at the first dot and
        // "a.b.total" would read as pipeline "a".
        if (value.size() > 200 || value.contains(QLatin1Char('.')) || value.contains(QLatin1Char('\n')))
            return bad;
        e.sub->pipeline = value;
        return {};
    }
    if (key == QLatin1String("value")) {
        // The value must equal one system value's file word exactly, for example "pageofpages".
        for (SystemValue v : {SystemValue::PageNumber, SystemValue::PageCount, SystemValue::PageOfPages,
                              SystemValue::Date, SystemValue::Time, SystemValue::DateTime})
            if (value == systemValueName(v)) {
                e.system = v;
                return {};
            }
        return bad;
    }
    if (key == QLatin1String("data")) {
        // Allows up to 8 Mi Base64 characters; only the encoding is checked here.
        if (value.size() > kMaxImage || !isBase64(value))
            return bad;
        e.imageData = value;
        return {};
    }
    if (key == QLatin1String("color") || key == QLatin1String("fill")) {
        // Colours must be #rrggbb. Fill may also be empty, meaning no background, but color may
        // not. Both are stored lower-case, so "#FF0000" reads back as "#ff0000".
        if (!(isColor(value) || (key == QLatin1String("fill") && value.isEmpty())))
            return bad;
        if (key == QLatin1String("color")) e.color = value.toLower();
        else e.fill = value.toLower();
        return {};
    }
    if (key == QLatin1String("align")) {
        if (value == QLatin1String("left")) e.align = HAlign::Left;
        else if (value == QLatin1String("center")) e.align = HAlign::Center;
        else if (value == QLatin1String("right")) e.align = HAlign::Right;
        else return bad;
        return {};
    }
    if (key == QLatin1String("valign")) {
        if (value == QLatin1String("top")) e.valign = VAlign::Top;
        else if (value == QLatin1String("middle")) e.valign = VAlign::Middle;
        else if (value == QLatin1String("bottom")) e.valign = VAlign::Bottom;
        else return bad;
        return {};
    }
    if (key == QLatin1String("border")) {
        if (!isBorder(value))
            return bad;
        e.border = value;
        return {};
    }
    // Reached only by a key that the kind lists but that has no branch above.
    return unknown(key);
}

// Any key other than the six band keys gives empty.
QString attribute(const Band& b, const QString& key)
{
    if (key == QLatin1String("kind")) return bandKindName(b.kind);
    if (key == QLatin1String("height")) return mm(b.height);
    if (key == QLatin1String("keep")) return flag(b.keep);
    if (key == QLatin1String("newpage")) return flag(b.newPage);
    if (key == QLatin1String("repeat")) return flag(b.repeat);
    if (key == QLatin1String("printif")) return b.printIf;
    return {};
}

// Checks each value like the element setter, with no key list in front; an unmatched key reaches
// unknown().
QString setAttribute(Band& b, const QString& key, const QString& value)
{
    const QString bad = badValue(key, value.left(40));
    if (key == QLatin1String("kind")) {
        for (BandKind k : {BandKind::Title, BandKind::PageHeader, BandKind::GroupHeader, BandKind::Detail,
                           BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter})
            if (value == bandKindName(k)) {
                b.kind = k;
                return {};
            }
        return bad;
    }
    if (key == QLatin1String("height")) {
        double d = 0;
        if (!readNumber(value, 0, kMaxMm, &d))
            return bad;
        b.height = d;
        return {};
    }
    if (key == QLatin1String("keep") || key == QLatin1String("newpage") || key == QLatin1String("repeat")) {
        bool f = false;
        if (!readFlag(value, &f))
            return bad;
        (key == QLatin1String("keep") ? b.keep : key == QLatin1String("newpage") ? b.newPage : b.repeat) = f;
        return {};
    }
    if (key == QLatin1String("printif")) {
        if (!value.isEmpty() && (!isFieldRef(value) || value.size() > 200))
            return bad;
        b.printIf = value;
        return {};
    }
    return unknown(key);
}

QString attribute(const Group& g, const QString& key)
{
    if (key == QLatin1String("field")) return g.field;
    if (key == QLatin1String("newpage")) return flag(g.newPage);
    if (key == QLatin1String("keep")) return flag(g.keepWithDetail);
    return {};
}

QString setAttribute(Group& g, const QString& key, const QString& value)
{
    // The "group." prefix lets badValue find the group titles, such as "Gruppieren nach", which
    // differ from the element titles for the same keys.
    const QString bad = badValue(QStringLiteral("group.") + key, value.left(40));
    // Unlike an element's field, a group's field may not be empty.
    if (key == QLatin1String("field")) {
        if (!isFieldRef(value) || value.size() > 200)
            return bad;
        g.field = value;
        return {};
    }
    if (key == QLatin1String("newpage") || key == QLatin1String("keep")) {
        bool f = false;
        if (!readFlag(value, &f))
            return bad;
        (key == QLatin1String("newpage") ? g.newPage : g.keepWithDetail) = f;
        return {};
    }
    return unknown(key);
}

QString attribute(const ReportLayout& r, const QString& key)
{
    if (key == QLatin1String("name")) return r.name;
    if (key == QLatin1String("paper")) return r.page.paper;
    if (key == QLatin1String("orientation"))
        return r.page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    // Four lengths in the order left, top, right, bottom, which is also the order setAttribute
    // reads them in.
    if (key == QLatin1String("margins"))
        return mm(r.page.marginLeft) + QLatin1Char(',') + mm(r.page.marginTop) + QLatin1Char(',')
            + mm(r.page.marginRight) + QLatin1Char(',') + mm(r.page.marginBottom);
    if (key == QLatin1String("pipeline")) return r.main.pipeline;
    return {};
}

QString setAttribute(ReportLayout& r, const QString& key, const QString& value)
{
    const QString bad = badValue(key, value.left(40));
    if (key == QLatin1String("name")) {
        if (value.size() > 200 || value.contains(QLatin1Char('\n')))
            return bad;
        r.name = value;
        return {};
    }
    if (key == QLatin1String("paper")) {
        // Only names from kPapers are taken, so a paper set here never relies on the A4 fallback
        // in width() and height().
        if (!findPaper(value))
            return bad;
        r.page.paper = value;
        return {};
    }
    if (key == QLatin1String("orientation")) {
        if (value == QLatin1String("portrait")) r.page.landscape = false;
        else if (value == QLatin1String("landscape")) r.page.landscape = true;
        else return bad;
        return {};
    }
    if (key == QLatin1String("margins")) {
        // Needs exactly four comma-separated numbers, each trimmed and within 0..100 mm. All four
        // are read into m before any is stored, so "10,10,10,x" leaves the margins untouched. The
        // fit against the page is checked by pageError, not here.
        const QStringList parts = value.split(QLatin1Char(','));
        double m[4];
        if (parts.size() != 4)
            return bad;
        for (int i = 0; i < 4; ++i)
            if (!readNumber(parts[i].trimmed(), 0, 100, &m[i]))
                return bad;
        r.page.marginLeft = m[0];
        r.page.marginTop = m[1];
        r.page.marginRight = m[2];
        r.page.marginBottom = m[3];
        return {};
    }
    if (key == QLatin1String("pipeline")) {
        if (value.size() > 200 || value.contains(QLatin1Char('.')) || value.contains(QLatin1Char('\n')))
            return bad;
        r.main.pipeline = value;
        return {};
    }
    return unknown(key);
}

// Sets default geometry per kind; kinds without a case (text, field, system) keep the Element
// defaults. A memo wraps and grows with its text. A line starts horizontal, 50 mm long with height
// 0.
Element makeElement(ElementKind kind)
{
    Element e;
    e.kind = kind;
    switch (kind) {
    case ElementKind::Memo:
        e.wrap = true;
        e.stretch = true;
        e.w = 60;
        break;
    case ElementKind::CheckBox:
        e.w = 4;
        e.h = 4;
        break;
    case ElementKind::Line:
        e.w = 50;
        e.h = 0;
        break;
    case ElementKind::Rect:
    case ElementKind::Image:
        e.w = 20;
        e.h = 20;
        break;
    case ElementKind::SubReport:
        e.w = 100;
        e.h = 10;
        break;
    default:
        break;
    }
    return e;
}

// Splits at the first dot, so "orders.customer.name" gives pipeline "orders" and field
// "customer.name". A reference is refused for a missing, leading or trailing dot, a part of only
// spaces, or any newline. The out pointers may be null and are written only on success.
bool splitFieldRef(const QString& ref, QString* pipeline, QString* field)
{
    const qsizetype dot = ref.indexOf(QLatin1Char('.'));
    // indexOf gives -1 when there is no dot, so dot <= 0 covers both "total" and ".total".
    if (dot <= 0 || dot == ref.size() - 1)
        return false;
    const QString p = ref.left(dot), f = ref.mid(dot + 1);
    if (p.trimmed().isEmpty() || f.trimmed().isEmpty() || ref.contains(QLatin1Char('\n')))
        return false;
    if (pipeline)
        *pipeline = p;
    if (field)
        *field = f;
    return true;
}

namespace {
// Walks the bands in print order and recurses into each sub-report's own section right after
// adding it. So a sub-report comes before the ones nested inside it.
void collectSubReports(const Section& s, QList<const Element*>& out)
{
    const auto band = [&](const Band& b) {
        for (const Element& e : b.elements)
            if (e.kind == ElementKind::SubReport) {
                out << &e;
                collectSubReports(*e.sub, out);
            }
    };
    band(s.title);
    band(s.pageHeader);
    // Group headers come before the detail band and group footers after it, each in the order of
    // the group list.
    for (const Group& g : s.groups)
        band(g.header);
    band(s.detail);
    for (const Group& g : s.groups)
        band(g.footer);
    band(s.summary);
    band(s.pageFooter);
}
} // namespace

// The pointers point into the section's element lists, so they stay valid only while those lists
// are not changed.
QList<const Element*> subReports(const Section& section)
{
    QList<const Element*> out;
    collectSubReports(section, out);
    return out;
}

// Gives the German property title for a key as the property list shows it; an unknown key is
// returned as it is. "h" and "height" share a title, while group keys carry their own.
QString eigenschaftTitel(const QString& key)
{
    static const QHash<QString, QString> titel = {
        {QStringLiteral("name"), QStringLiteral("Name")},
        {QStringLiteral("x"), QStringLiteral("Links (mm)")},
        {QStringLiteral("y"), QStringLiteral("Oben (mm)")},
        {QStringLiteral("w"), QStringLiteral("Breite (mm)")},
        {QStringLiteral("h"), QStringLiteral("Höhe (mm)")},
        {QStringLiteral("text"), QStringLiteral("Text")},
        {QStringLiteral("field"), QStringLiteral("Datenfeld")},
        {QStringLiteral("format"), QStringLiteral("Anzeigeformat")},
        {QStringLiteral("value"), QStringLiteral("Systemwert")},
        {QStringLiteral("vertical"), QStringLiteral("Senkrecht")},
        {QStringLiteral("aspect"), QStringLiteral("Seitenverhältnis halten")},
        {QStringLiteral("data"), QStringLiteral("Bild")},
        {QStringLiteral("pipeline"), QStringLiteral("Datenpipeline")},
        {QStringLiteral("font"), QStringLiteral("Schriftart")},
        {QStringLiteral("size"), QStringLiteral("Schriftgröße (pt)")},
        {QStringLiteral("bold"), QStringLiteral("Fett")},
        {QStringLiteral("italic"), QStringLiteral("Kursiv")},
        {QStringLiteral("underline"), QStringLiteral("Unterstrichen")},
        {QStringLiteral("color"), QStringLiteral("Farbe")},
        {QStringLiteral("align"), QStringLiteral("Ausrichtung")},
        {QStringLiteral("valign"), QStringLiteral("Senkrechte Ausrichtung")},
        {QStringLiteral("wrap"), QStringLiteral("Zeilenumbruch")},
        {QStringLiteral("stretch"), QStringLiteral("Mit dem Text wachsen")},
        {QStringLiteral("padding"), QStringLiteral("Innenabstand (mm)")},
        {QStringLiteral("border"), QStringLiteral("Rahmen")},
        {QStringLiteral("fill"), QStringLiteral("Hintergrund")},
        {QStringLiteral("linewidth"), QStringLiteral("Linienstärke (mm)")},
        {QStringLiteral("tobottom"), QStringLiteral("Am Bandende halten")},
        {QStringLiteral("printif"), QStringLiteral("Drucken, wenn")},
        {QStringLiteral("height"), QStringLiteral("Höhe (mm)")},
        {QStringLiteral("keep"), QStringLiteral("Nicht über Seiten teilen")},
        {QStringLiteral("newpage"), QStringLiteral("Neue Seite je Datensatz")},
        {QStringLiteral("repeat"), QStringLiteral("Auf jeder Seite wiederholen")},
        {QStringLiteral("group.field"), QStringLiteral("Gruppieren nach")},
        {QStringLiteral("group.newpage"), QStringLiteral("Jede Gruppe auf neuer Seite")},
        {QStringLiteral("group.keep"), QStringLiteral("Kopf beim ersten Datensatz halten")},
        {QStringLiteral("paper"), QStringLiteral("Papier")},
        {QStringLiteral("orientation"), QStringLiteral("Format")},
        {QStringLiteral("margins"), QStringLiteral("Ränder (mm)")},
    };
    return titel.value(key, key);
}

// Formats a length for German display: rounded to hundredths, with two decimals and a decimal
// comma. So 6.35 gives "6,35" and 10 gives "10,00". The r == 0 test turns -0.001, which rounds to
// -0, into "0,00".
QString mmText(double mm)
{
    const double r = std::round(mm * 100) / 100;
    return QString::number(r == 0 ? 0.0 : r, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The German band kind titles shown to the user, one for each file word of bandKindName.
QString bandKindTitel(BandKind k)
{
    switch (k) {
    case BandKind::Title: return QStringLiteral("Titel");
    case BandKind::PageHeader: return QStringLiteral("Seitenkopf");
    case BandKind::GroupHeader: return QStringLiteral("Gruppenkopf");
    case BandKind::Detail: return QStringLiteral("Detail");
    case BandKind::GroupFooter: return QStringLiteral("Gruppenfuß");
    case BandKind::Summary: return QStringLiteral("Zusammenfassung");
    case BandKind::PageFooter: return QStringLiteral("Seitenfuß");
    }
    return {};
}

// The lowest bottom edge of the band's elements at their design sizes, or 0 for a band with no
// elements. Neither the band's own height nor any growth while printing is included.
double contentBottom(const Band& band)
{
    double bottom = 0;
    for (const Element& e : band.elements)
        bottom = std::max(bottom, e.y + e.h);
    return bottom;
}

} // namespace wlq::report
