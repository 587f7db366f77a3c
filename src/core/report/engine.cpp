/*
 * Turns a report layout and its data pipelines into pages, and also draws single bands for the
 * designer. Builder::run lays the main section out as one continuous galley: bands are filled
 * record by record, elements move down as stretching text and sub-reports above them grow, and
 * each band adds its draw items together with the vertical ranges that must not be cut (text
 * lines, images, kept bands) and the forced page breaks. A header and footer snapshot is taken for
 * every record of the main section. Builder::paginate then cuts the galley into pages, pulling
 * each cut back above any uncuttable range, and maps each item into page coordinates under the
 * header and any repeated titles. Text is measured on a fixed 720 dpi device, so line breaks do
 * not depend on the output device.
 */
#include "core/report/engine.h"

#include "shared/clock.h"
#include "shared/windate.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace wlq::report {

namespace {

// Tolerance for every position comparison below; for example, a line within 0.01 mm of a page
// start counts as lying on it.
constexpr double kEps = 0.01;          // millimetres: positions closer than this are equal
// Font metrics are taken in pixels of this resolution and converted with pxToMm/mmToPx: 720 px are
// 25.4 mm.
constexpr double kMeasureDpi = 720;    // the resolution text is laid out at
// paginate drops the page header and footer, and drops repeated titles, when they would leave less
// body than this.
constexpr double kMinBody = 10;        // millimetres of a page body at least

// ---- text -------------------------------------------------------------------------------

} // namespace

// Builds the Qt font for a style, with point size, bold, italic and underline taken over
// unchanged; breakLines and designBox measure with it.
QFont reportFont(const FontStyle& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    // Unhinted outlines scale with the resolution, so lines broken at 720 dpi fit on the
    // screen and in the PDF alike.
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: "ff" in "Hoffmann" stays two letters, so the text of a PDF can be searched
    // and copied as it was printed.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    return font;
}

namespace {

// The reference device text is measured on.
const QPaintDevice* measureDevice()
{
    // Created once, on first use. Its dots per metre are lround(720 / 0.0254) = 28346, so font
    // metrics taken against it come out in 720 dpi pixels.
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = int(std::lround(kMeasureDpi / 0.0254));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &image;
}

// 72 px at 720 dpi are 2.54 mm; mmToPx is the inverse.
constexpr double pxToMm(double px) { return px * 25.4 / kMeasureDpi; }
constexpr double mmToPx(double mm) { return mm * kMeasureDpi / 25.4; }

// One output line of broken text. The width is its measured natural width; the height is the
// font's line spacing.
struct TextLine {
    QString text;
    double width = 0;  // mm
    double height = 0; // mm
};

// Breaks a text into lines: at line breaks always, at the width when wrapping.
QList<TextLine> breakLines(const QString& text, const FontStyle& style, double widthMm, bool wrap)
{
    QList<TextLine> out;
    const QFont font = reportFont(style);
    const QFontMetricsF fm(font, measureDevice());
    // Every line gets the same height, the font's line spacing, whatever characters it holds.
    const double lineHeight = pxToMm(fm.lineSpacing());
    QString t = text;
    // CRLF is replaced first, so a Windows line end becomes one break and not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Without wrapping, an empty text still gives one empty line of full height, because splitting
    // "" yields one empty paragraph.
    if (t.isEmpty() && wrap)
        return out; // an empty memo has no line, so it takes no room when it may grow
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        // A paragraph that is not wrapped stays one line however wide it is; emitTextBox clips it.
        // An empty paragraph keeps a line, so blank lines take room.
        if (!wrap || para.isEmpty()) {
            out.append({para, pxToMm(fm.horizontalAdvance(para)), lineHeight});
            continue;
        }
        // Laid out against the measuring device, so line widths come back in 720 dpi pixels.
        QTextLayout layout(para, font, const_cast<QPaintDevice*>(measureDevice()));
        QTextOption option;
        // Breaks at word boundaries, and inside a word that is wider than the line on its own.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // At least one pixel, so a padding wider than the element still lets the layout place
        // characters instead of failing to break.
        const double w = std::max(1.0, mmToPx(widthMm));
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            // The text of a line includes the space it broke at. That space is chopped; the width
            // is the natural text width, which leaves it out.
            QString piece = para.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out.append({piece, pxToMm(line.naturalTextWidth()), lineHeight});
        }
        layout.endLayout();
    }
    return out;
}

// ---- values -----------------------------------------------------------------------------

QString numberText(double v, int decimals)
{
    // Fixed decimals with a decimal comma and no thousands separator: 1234.5 with 2 gives
    // "1234,50".
    QString s = QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

} // namespace

// Formats a pipeline value for display by field type. Numbers take an optional "#" or "0" pattern,
// booleans a "yes;no" pair, dates a Qt date pattern, and texts a "%1" frame.
QString formatValue(const QVariant& value, FieldType type, const QString& format)
{
    // A value the pipeline has not got is an empty text, whatever the field's type.
    if (!value.isValid() || value.isNull()
        || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::Double: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        // Matches "#" or "0", optionally followed by "." and 1 to 6 zeros. "0.0" with 2.46 gives
        // "2,5"; "#" with 0 gives an empty text; "0" with 0 gives "0".
        static const QRegularExpression pattern(QStringLiteral("^([#0])(?:\\.(0{1,6}))?$"));
        const auto m = pattern.match(format);
        if (m.hasMatch()) {
            if (m.captured(1) == QLatin1String("#") && d == 0)
                return {};
            return numberText(d, int(m.captured(2).size()));
        }
        // Without a matching pattern an integer prints in full, without decimals or separators.
        if (type == FieldType::Integer)
            return QString::number(value.toLongLong());
        // Up to two decimals, no trailing zeros.
        QString s = numberText(std::round(d * 100) / 100, 2);
        // 2.5 gives "2,50", then "2,5"; 3 gives "3,00", then "3,", then "3"; -0.001 rounds to -0
        // and ends as "-0", which becomes "0".
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    case FieldType::Boolean: {
        const bool b = value.toBool();
        // Text before the first ";" is shown for true; everything after it is shown for false.
        // "x;" shows "x" or nothing, and "a;b;c" shows "b;c" for false.
        if (format.contains(QLatin1Char(';')))
            return b ? format.section(QLatin1Char(';'), 0, 0) : format.section(QLatin1Char(';'), 1);
        return b ? QStringLiteral("Ja") : QStringLiteral("Nein");
    }
    case FieldType::Date: {
        QDateTime dt;
        if (value.typeId() == QMetaType::Double)
            dt = fromWinDate(value.toDouble());
        else if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else
            dt = value.toDateTime();
        if (!dt.isValid())
            return {};
        // The C locale keeps names in date patterns independent of the system language; the
        // default pattern is "dd.MM.yyyy".
        return QLocale::c().toString(dt, format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : format);
    }
    case FieldType::String:
    case FieldType::Memo:
        // A format with "%1" puts text around the value ("ASV: %1").
        if (format.contains(QStringLiteral("%1"))) {
            QString s = format;
            // Every "%1" is replaced, not only the first.
            return s.replace(QStringLiteral("%1"), value.toString());
        }
        return value.toString();
    }
    return value.toString();
}

// The text of a page number or print-time element. Dates and times use the time the build started,
// so every page shows the same value.
QString systemText(SystemValue v, int page, int pageCount, const QDateTime& printed)
{
    switch (v) {
    case SystemValue::PageNumber: return QString::number(page);
    case SystemValue::PageCount: return QString::number(pageCount);
    case SystemValue::PageOfPages: return QStringLiteral("Seite %1 von %2").arg(page).arg(pageCount);
    case SystemValue::Date: return QLocale::c().toString(printed, QStringLiteral("dd.MM.yyyy"));
    case SystemValue::Time: return QLocale::c().toString(printed, QStringLiteral("HH:mm"));
    case SystemValue::DateTime: return QLocale::c().toString(printed, QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    return {};
}

namespace {

// ---- the galley ---------------------------------------------------------------------------

struct Range {
    // A vertical interval in millimetres, in the coordinates of the box that holds it.
    double top, bottom;
};

// Content laid out from y = 0 down, x from the left edge of its section.
struct Box {
    // Draw items in box coordinates; append shifts them when a child box is placed.
    QList<DrawItem> items;
    QList<Range> atoms;   // never cut (a line of text, a check box, an image)
    QList<Range> keeps;   // not cut unless taller than a page
    QList<double> forced; // a new page starts here
    // A title that is reprinted at the top of every page lying between top and bottom, below the
    // title's own first appearance.
    struct Repeat {
        double top, bottom;
        QList<DrawItem> header; // relative to the header's top
        double height;
    };
    QList<Repeat> repeats;
    double height = 0;

    // Moves a child box into this one at (dx, dy). Ranges and breaks only move down, and repeat
    // headers only move sideways because they stay relative to their title's top. The child's
    // items are moved out of it, and height is not changed: the caller tracks where the next box
    // goes.
    void append(Box&& b, double dx, double dy)
    {
        for (DrawItem& i : b.items) {
            i.box.translate(dx, dy);
            if (i.clip.isValid())
                i.clip.translate(dx, dy);
            items.append(std::move(i));
        }
        for (const Range& r : b.atoms)
            atoms.append({r.top + dy, r.bottom + dy});
        for (const Range& r : b.keeps)
            keeps.append({r.top + dy, r.bottom + dy});
        for (double f : b.forced)
            forced.append(f + dy);
        for (Repeat& r : b.repeats) {
            for (DrawItem& i : r.header) {
                i.box.translate(dx, 0);
                if (i.clip.isValid())
                    i.clip.translate(dx, 0);
            }
            repeats.append({r.top + dy, r.bottom + dy, std::move(r.header), r.height});
        }
    }
};

// The fill and border sides of an element as a frame that may be cut at a page end.
DrawItem frameItem(const Element& e, const QRectF& box)
{
    // Marked splittable, so paginate may draw it in parts across pages and drop the top or bottom
    // border where it continues.
    DrawItem r;
    r.kind = ItemKind::Rect;
    r.box = box;
    r.fill = e.fill;
    r.border = e.border;
    r.color = e.color;
    r.lineWidth = e.lineWidth;
    r.splittable = true;
    return r;
}

// The page header and footer as laid out for the record that was current at galley position y.
// paginate uses the last snapshot at or before a page's start.
struct PageBands {
    double y; // galley position from which on these apply
    QList<DrawItem> header, footer;
};

// Builds one document or one design view. images_ caches decoded images by their base64 text, and
// pageBands_ collects the snapshots taken during layoutSection.
class Builder {
public:
    Builder(const ReportLayout& layout, PipelineSet& pipes) : layout_(layout), pipes_(pipes) {}

    Document run(DataPipeline* main);
    QList<DrawItem> design(const Band& band, const QDateTime& now);

private:
    const ReportLayout& layout_;
    PipelineSet& pipes_;
    QDateTime now_;
    QList<PageBands> pageBands_;
    QHash<QString, QImage> images_;

    // An empty reference always prints; otherwise the referenced pipeline value, taken as a
    // boolean, decides.
    bool printIf(const QString& ref) const { return ref.isEmpty() || pipes_.value(ref).toBool(); }
    Box layoutBand(const Band& band);
    Box layoutSection(const Section& s, DataPipeline* p, bool top);
    QString fieldText(const Element& e) const;
    void emitTextBox(const Element& e, const QList<TextLine>& lines, double top, double height, Box& out, int system);
    QImage image(const QString& data);
    QList<DrawItem> pageBand(const Band& band);
    Document paginate(Box&& galley);
};

// A malformed reference, an unknown pipeline or an unknown field gives an empty text, not an
// error.
QString Builder::fieldText(const Element& e) const
{
    QString pipe, field;
    if (!splitFieldRef(e.field, &pipe, &field))
        return {};
    const DataPipeline* p = pipes_.find(pipe);
    const FieldDef* f = p ? p->field(field) : nullptr;
    if (!f)
        return {};
    return formatValue(p->value(field), f->type, e.format);
}

// Each distinct base64 text is decoded once per Builder. A text that fails to decode is cached as
// a null image too.
QImage Builder::image(const QString& data)
{
    auto it = images_.constFind(data);
    if (it != images_.constEnd())
        return *it;
    QImage img;
    img.loadFromData(QByteArray::fromBase64(data.toLatin1()));
    images_.insert(data, img);
    return img;
}

// Places broken lines inside an element's padding, after its frame item if the element has fill or
// border. system is -1 for ordinary text and the SystemValue index for page number items.
void Builder::emitTextBox(const Element& e, const QList<TextLine>& lines, double top, double height, Box& out,
                          int system)
{
    const QRectF box(e.x, top, e.w, height);
    if (!e.fill.isEmpty() || !e.border.isEmpty())
        out.items.append(frameItem(e, box));
    const QRectF inner = box.adjusted(e.padding, e.padding, -e.padding, -e.padding);
    double textHeight = 0;
    for (const TextLine& l : lines)
        textHeight += l.height;
    double y = inner.top();
    // Alignment applies only when the text is shorter than the box: an inner height of 10 with two
    // 4 mm lines moves Middle text down by 1.
    if (textHeight < inner.height()) {
        if (e.valign == VAlign::Middle)
            y += (inner.height() - textHeight) / 2;
        else if (e.valign == VAlign::Bottom)
            y += inner.height() - textHeight;
    }
    for (const TextLine& l : lines) {
        // Lines that do not fit into a box that does not grow are left out.
        if (y + l.height > inner.bottom() + kEps && y > inner.top() + kEps)
            break;
        DrawItem t;
        t.kind = ItemKind::Text;
        t.box = QRectF(inner.left(), y, std::max(0.0, inner.width()), l.height);
        t.text = l.text;
        t.font = e.font;
        t.color = e.color;
        t.align = e.align;
        t.system = system;
        // Clipped to the inner box when wider than it or running past its bottom; page number
        // items are always clipped.
        if (l.width > inner.width() + kEps || y + l.height > inner.bottom() + kEps || system >= 0)
            t.clip = inner.adjusted(0, 0, 0, 0);
        out.items.append(t);
        // Each line is an atom, so paginate never puts a page break through a text line.
        out.atoms.append({y, y + l.height});
        y += l.height;
    }
}

// Lays one band out from y = 0. Element texts are read first, then sub-reports are laid out, final
// tops are found from the stretching elements above, the band height follows its lowest element,
// bottom-tied elements are placed, and the draw items are emitted.
Box Builder::layoutBand(const Band& band)
{
    Box out;
    // A band hidden by its condition gives an empty box of height 0, so it takes no room.
    if (!printIf(band.printIf))
        return out;

    struct Placed {
        const Element* e;
        bool shown;
        bool stretches;
        double height;          // final height
        double top = 0;         // final top
        QList<TextLine> lines;  // text elements
        Box sub;                // sub-report
    };
    QList<Placed> placed;
    placed.reserve(band.elements.size());

    // Values first, sub-reports after: a sub-report moves its detail pipeline, and the other
    // elements of the band show the record the band prints.
    for (const Element& e : band.elements) {
        // Starts at design height; only stretching text and sub-reports change it.
        Placed p{&e, printIf(e.printIf), false, e.h, 0, {}, {}};
        if (p.shown) {
            QString text;
            switch (e.kind) {
            case ElementKind::Text: text = e.text; break;
            case ElementKind::Field:
            case ElementKind::Memo: text = fieldText(e); break;
            // Page values are laid out as 888 of 888, so line breaking allows for three-digit
            // numbers.
            case ElementKind::System: text = systemText(e.system, 888, 888, now_); break;
            default: break;
            }
            if (e.kind == ElementKind::Text || e.kind == ElementKind::Field || e.kind == ElementKind::Memo
                || e.kind == ElementKind::System) {
                p.lines = breakLines(text, e.font, e.w - 2 * e.padding, e.wrap);
                // Height is the lines plus the padding on both sides, never less than the design
                // height. Padding 1 and three 4.23 mm lines give 14.69, against a design height of
                // 5.
                if (e.stretch) {
                    double h = 2 * e.padding;
                    for (const TextLine& l : p.lines)
                        h += l.height;
                    p.stretches = true;
                    p.height = std::max(e.h, h);
                }
            }
        }
        placed.append(std::move(p));
    }
    // A sub-report's height is its laid-out section, which is 0 without records, so it can also
    // shrink the band.
    for (Placed& p : placed)
        if (p.e->kind == ElementKind::SubReport && p.shown) {
            DataPipeline* sp = pipes_.find(p.e->sub->pipeline);
            p.sub = layoutSection(*p.e->sub, sp, false);
            p.stretches = true;
            p.height = p.sub.height;
        }

    // Final tops: an element moves down (or up, below an empty sub-report) by as much as the
    // stretching elements above it grew; "above" means ending at or above its top and
    // overlapping it from left to right, so columns beside a growing one stay where they are.
    QList<int> order(placed.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so elements at the same y keep their band order. Walking in y order means a
    // stretching element above already has its final top when elements below it are placed.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return placed[a].e->y < placed[b].e->y; });
    for (int i : order) {
        Placed& p = placed[i];
        double shift = 0;
        bool any = false;
        for (int j : order) {
            const Placed& s = placed[j];
            // Candidates are stretching elements that end at or above this element's top, start at
            // or above it, and overlap it horizontally. The width is at least kEps, so zero-width
            // vertical lines still overlap.
            if (!s.stretches || j == i || s.e->y + s.e->h > p.e->y + kEps || s.e->y >= p.e->y + kEps
                || s.e->x >= p.e->x + std::max(p.e->w, kEps) - kEps || p.e->x >= s.e->x + std::max(s.e->w, kEps) - kEps)
                continue;
            // How far the element above moved plus how much it grew. A memo at y 10, h 5 that
            // grows to 12 moves an element at y 16 below it to 23. The largest shift wins, and it
            // may be negative.
            const double grow = (s.top - s.e->y) + (s.height - s.e->h);
            shift = any ? std::max(shift, grow) : grow;
            any = true;
        }
        p.top = p.e->y + shift;
    }
    // The band grows (or shrinks) by as much as its lowest point moved; elements tied to the
    // band's bottom follow it and do not count.
    double designBottom = 0, finalBottom = 0;
    for (const Placed& p : placed)
        if (!p.e->toBottom) {
            designBottom = std::max(designBottom, p.e->y + p.e->h);
            finalBottom = std::max(finalBottom, p.top + p.height);
        }
    // The band height changes by the same amount as its lowest element. A band of 20 whose lowest
    // element ends at 15 by design and at 22 finally becomes 27; it never goes below 0.
    out.height = std::max(0.0, band.height + (finalBottom - designBottom));
    // Their bottom edge keeps its distance to the band's bottom: a horizontal line moves
    // there, anything taller stretches to it.
    for (Placed& p : placed)
        if (p.e->toBottom) {
            // The design gap between the element's bottom and the band's bottom, never negative.
            const double distance = std::max(0.0, band.height - (p.e->y + p.e->h));
            const bool flat = p.e->kind == ElementKind::Line && !p.e->vertical;
            // Horizontal lines move to keep that gap. All other bottom-tied elements, vertical
            // lines included, stretch from their top down to it.
            if (flat)
                p.top = std::max(0.0, out.height - distance);
            else
                p.height = std::max(0.0, out.height - distance - p.top);
        }

    for (Placed& p : placed) {
        if (!p.shown)
            continue;
        const Element& e = *p.e;
        switch (e.kind) {
        case ElementKind::Text:
        case ElementKind::Field:
        case ElementKind::Memo:
            emitTextBox(e, p.lines, p.top, p.height, out, -1);
            break;
        case ElementKind::System:
            emitTextBox(e, p.lines, p.top, p.height, out,
                        e.system == SystemValue::PageNumber || e.system == SystemValue::PageCount
                                || e.system == SystemValue::PageOfPages
                            ? int(e.system)
                            : -1);
            break;
        case ElementKind::Line: {
            DrawItem d;
            d.kind = ItemKind::Line;
            d.box = e.vertical ? QRectF(e.x, p.top, 0, p.height) : QRectF(e.x, p.top, e.w, 0);
            d.color = e.color;
            d.lineWidth = e.lineWidth;
            // Vertical lines may run across a page end in parts; horizontal lines are placed
            // whole.
            d.splittable = e.vertical;
            out.items.append(d);
            if (!e.vertical)
                out.atoms.append({p.top, p.top + kEps});
            break;
        }
        case ElementKind::Rect:
            out.items.append(frameItem(e, QRectF(e.x, p.top, e.w, p.height)));
            break;
        case ElementKind::Image: {
            DrawItem d;
            d.kind = ItemKind::Image;
            d.image = image(e.imageData);
            QRectF box(e.x, p.top, e.w, p.height);
            // Fits the image into the box at its top left, keeping its proportions. A 40 x 20 box
            // shows a 400 x 100 image at 40 x 10, and a square image at 20 x 20.
            if (e.keepAspect && !d.image.isNull() && d.image.width() > 0 && d.image.height() > 0) {
                const double ratio = double(d.image.width()) / d.image.height();
                QSizeF s(box.width(), box.width() / ratio);
                if (s.height() > box.height())
                    s = QSizeF(box.height() * ratio, box.height());
                box = QRectF(box.topLeft(), s);
            }
            d.box = box;
            out.items.append(d);
            out.atoms.append({box.top(), box.bottom()});
            break;
        }
        case ElementKind::CheckBox: {
            // The box is as tall as a capital letter of the font, at most the element's size.
            const double side = std::min({p.height, e.w, std::max(2.0, e.font.size * 0.35)});
            DrawItem d;
            d.kind = ItemKind::Check;
            d.box = QRectF(e.x, p.top + (p.height - side) / 2, side, side);
            // Checked when the value behind the element's field reference is true.
            d.checked = pipes_.value(e.field).toBool();
            d.color = e.color;
            d.lineWidth = std::max(0.1, e.lineWidth);
            out.items.append(d);
            out.atoms.append({p.top, p.top + p.height});
            // The caption sits 1 mm right of the box, centred vertically, without a frame, and is
            // not wrapped.
            if (!e.text.isEmpty()) {
                Element caption = e;
                caption.x = e.x + side + 1;
                caption.w = std::max(0.0, e.w - side - 1);
                caption.valign = VAlign::Middle;
                caption.border.clear();
                caption.fill.clear();
                emitTextBox(caption, breakLines(e.text, e.font, caption.w, false), p.top, p.height, out, -1);
            }
            break;
        }
        case ElementKind::SubReport:
            // The sub-report's galley is placed at the element's x and final top, with its atoms,
            // keeps, breaks and repeats.
            out.append(std::move(p.sub), e.x, p.top);
            break;
        }
    }
    // paginate avoids cutting a kept band unless it is taller than the usable page body.
    if (band.keep && out.height > kEps)
        out.keeps.append({0, out.height});
    return out;
}

// Lays out a header or footer band with the current record. Items reaching below the band's design
// height are clipped there; the clip is very wide, so it only cuts vertically.
QList<DrawItem> Builder::pageBand(const Band& band)
{
    // Page header and footer keep their height: what would grow is cut at the band's end.
    Box b = layoutBand(band);
    const QRectF clip(-1000, 0, 3000, band.height);
    for (DrawItem& i : b.items)
        if (i.box.bottom() > band.height + kEps)
            i.clip = i.clip.isValid() ? i.clip.intersected(clip) : clip;
    return b.items;
}

// Lays out a section over all records of p. With top set it is the main section: it resets the
// pipelines, snapshots the header and footer per record, and always prints its title and summary.
Box Builder::layoutSection(const Section& s, DataPipeline* p, bool top)
{
    Box out;
    const int count = p ? p->recordCount() : 0;
    // A sub-report with no records prints neither its title nor its summary.
    if (!top && count == 0)
        return out; // a sub-report without records takes no room

    double y = 0;
    // Places a box at the running y, advances y by its height, and returns where it was placed.
    const auto add = [&](Box&& b) {
        const double at = y;
        y += b.height;
        out.append(std::move(b), 0, at);
        return at;
    };
    // Only the main section snapshots, and it does so with the record current at position at.
    const auto snapshot = [&](double at) {
        if (top)
            pageBands_.append({at, pageBand(s.pageHeader), pageBand(s.pageFooter)});
    };

    if (top) {
        // The snapshot for the first page is taken after moving to record 1, so the first page
        // header shows the first record.
        pipes_.reset();
        if (p && count > 0)
            pipes_.moveTo(p, 1);
        snapshot(0);
    } else if (p) {
        pipes_.moveTo(p, 1);
    }

    Box title = layoutBand(s.title);
    const double titleHeight = title.height;
    // Copied before the title box is moved into the section, and only if the title repeats.
    QList<DrawItem> titleItems = s.title.repeat ? title.items : QList<DrawItem>();
    const double titleTop = add(std::move(title));
    // The start of a range still waiting to be kept with the next detail band, or -1. A title is
    // kept with the first record.
    double pendingKeep = titleHeight > kEps ? titleTop : -1;

    // The group values of every record, so a footer can print while its last record is current.
    const int groups = int(s.groups.size());
    // The group values of records 1..count, read in a pass of their own. The main loop then knows
    // whether a group ends after record r before it lays out r's footers, so the footer prints
    // while r is still current.
    QList<QStringList> keys;
    if (groups > 0 && p) {
        keys.resize(count + 1);
        for (int r = 1; r <= count; ++r) {
            pipes_.moveTo(p, r);
            for (const Group& g : s.groups)
                keys[r] << pipes_.value(g.field).toString();
        }
    }
    // Returns the outermost group level whose value differs between records a and b. With groups
    // class and subject, (5a, D) followed by (5a, M) gives 1, so only the subject group is closed
    // and reopened. It returns groups when nothing differs.
    const auto firstChange = [&](int a, int b) { // first group level whose value differs
        for (int g = 0; g < groups; ++g)
            if (keys[a][g] != keys[b][g])
                return g;
        return groups;
    };

    for (int r = 1; p && r <= count; ++r) {
        pipes_.moveTo(p, r);
        if (top && r > 1)
            snapshot(y);
        // The first record opens every group level.
        const int from = r == 1 ? 0 : firstChange(r - 1, r);
        for (int g = from; g < groups; ++g) {
            const Group& group = s.groups[g];
            // A forced break is never placed before the first record or at the very start of the
            // section.
            if (group.newPage && r > 1 && y > kEps)
                out.forced.append(y);
            Box h = layoutBand(group.header);
            const double at = add(std::move(h));
            // When the title is already pending, the earliest start stays, so the kept range runs
            // from it over all headers to the end of the detail.
            if (group.keepWithDetail && pendingKeep < 0)
                pendingKeep = at;
        }
        if (s.detail.newPage && r > 1 && y > kEps)
            out.forced.append(y);
        Box d = layoutBand(s.detail);
        add(std::move(d));
        if (pendingKeep >= 0) {
            out.keeps.append({pendingKeep, y});
            pendingKeep = -1;
        }
        // After the last record every group is closed. Otherwise the levels from the first
        // changing one inwards are closed, innermost footer first.
        const int to = r == count ? 0 : firstChange(r, r + 1);
        for (int g = groups - 1; g >= to; --g)
            add(layoutBand(s.groups[g].footer));
    }
    add(layoutBand(s.summary));
    out.height = y;
    if (!titleItems.isEmpty() && titleHeight > kEps)
        out.repeats.append({titleTop, y, titleItems, titleHeight});
    return out;
}

// Cuts the galley into pages and places every item into page coordinates.
Document Builder::paginate(Box&& galley)
{
    Document doc;
    doc.page = layout_.page;
    doc.printed = now_;
    doc.title = QStringLiteral("Report");
    const PageSetup& pg = layout_.page;
    // Header and footer take their design heights on every page; pageBand keeps them at those
    // heights.
    const double headerH = layout_.main.pageHeader.height;
    const double footerH = layout_.main.pageFooter.height;
    double bodyTop = pg.marginTop + headerH;
    double bodyBottom = pg.height() - pg.marginBottom - footerH;
    // An A4 page of 297 mm with 10 mm margins and a header and footer of 140 mm each leaves -3 mm,
    // so both are dropped and not drawn.
    if (bodyBottom - bodyTop < kMinBody) {
        // Header and footer leave no room: they give way to the body.
        bodyTop = pg.marginTop;
        bodyBottom = pg.height() - pg.marginBottom;
    }
    const double capacity = bodyBottom - bodyTop;

    // Sorted, so the page loop can stop at the first forced break after a page start, and repeated
    // titles stack outermost first.
    std::sort(galley.forced.begin(), galley.forced.end());
    std::sort(galley.repeats.begin(), galley.repeats.end(),
              [](const Box::Repeat& a, const Box::Repeat& b) { return a.top < b.top; });

    // Repeated titles open at a page start y0.
    const auto openRepeats = [&](double y0) {
        QList<const Box::Repeat*> open;
        double h = 0;
        for (const Box::Repeat& r : galley.repeats)
            if (r.top + r.height < y0 + kEps && y0 < r.bottom - kEps) {
                open << &r;
                h += r.height;
            }
        if (capacity - h < kMinBody)
            return std::pair<QList<const Box::Repeat*>, double>({}, 0);
        return std::pair(open, h);
    };

    struct PageStart {
        double y;
        QList<const Box::Repeat*> repeats;
        double repeatHeight;
    };
    QList<PageStart> starts;
    double y0 = 0;
    while (true) {
        const auto open = openRepeats(y0);
        const double repH = open.second;
        starts.append({y0, open.first, repH});
        // Content from y0 up to limit fits on this page below its repeated titles.
        const double limit = y0 + capacity - repH;
        double end = -1;
        // Only the first forced break after y0 counts, and only if it fits. A later one falls to a
        // page of its own, and a break at the galley's end is ignored.
        for (double f : galley.forced)
            if (f > y0 + kEps && f < galley.height - kEps) {
                if (f <= limit + kEps)
                    end = f;
                break;
            }
        if (end < 0) {
            // What is left fits, so this is the last page.
            if (galley.height <= limit + kEps)
                break;
            // Cuts at the limit, then moves the cut up to the top of any text line, image or short
            // kept range that it would go through. This repeats until nothing moves, because a new
            // cut can cross another range. A range starting at the page's start is cut instead, so
            // every page makes progress. A line from 268 to 272.2 with a limit of 270 ends the
            // page at 268.
            end = limit;
            bool moved = true;
            while (moved) {
                moved = false;
                const auto pull = [&](const QList<Range>& ranges, bool onlyShort) {
                    for (const Range& r : ranges)
                        if (r.top < end - kEps && r.bottom > end + kEps && r.top > y0 + kEps
                            && (!onlyShort || r.bottom - r.top <= capacity - repH + kEps)) {
                            end = r.top;
                            moved = true;
                        }
                };
                pull(galley.atoms, false);
                pull(galley.keeps, true);
            }
        }
        y0 = end;
    }

    doc.pages.resize(starts.size());
    const double left = pg.marginLeft;
    for (int p = 0; p < starts.size(); ++p) {
        Page& page = doc.pages[p];
        const PageStart& st = starts[p];
        // Page header and footer of the record current where the page begins.
        const PageBands* bands = nullptr;
        for (const PageBands& b : pageBands_)
            if (b.y <= st.y + kEps)
                bands = &b;
        // Header and footer are drawn only if paginate kept room for them.
        if (bands && bodyTop > pg.marginTop + kEps) {
            for (DrawItem i : bands->header) {
                i.box.translate(left, pg.marginTop);
                if (i.clip.isValid())
                    i.clip.translate(left, pg.marginTop);
                page.items.append(i);
            }
        }
        if (bands && bodyBottom < pg.height() - pg.marginBottom - kEps) {
            for (DrawItem i : bands->footer) {
                i.box.translate(left, bodyBottom);
                if (i.clip.isValid())
                    i.clip.translate(left, bodyBottom);
                page.items.append(i);
            }
        }
        // Repeated titles stack below the body top, in the order of their tops.
        double ry = bodyTop;
        for (const Box::Repeat* r : st.repeats) {
            for (DrawItem i : r->header) {
                i.box.translate(left, ry);
                if (i.clip.isValid())
                    i.clip.translate(left, ry);
                page.items.append(i);
            }
            ry += r->height;
        }
    }

    // Each galley item onto the page where it begins; frames and vertical lines that run on
    // are drawn in parts, one per page.
    const auto pageOf = [&](double y) {
        int lo = 0, hi = int(starts.size()) - 1;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (starts[mid].y <= y + kEps)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    // The last page has no end, so nothing is ever cut on it.
    const auto pageEnd = [&](int p) { return p + 1 < starts.size() ? starts[p + 1].y : galley.height + 1e6; };
    // Page y is the body top, plus the repeated titles, plus the offset from the page start. A
    // body top of 25, titles of 8, a page start of 540 and y 552 give 45.
    const auto toPage = [&](int p, double y) { return bodyTop + starts[p].repeatHeight + (y - starts[p].y); };
    for (DrawItem& item : galley.items) {
        const double top = item.box.top();
        const double bottom = item.box.bottom();
        int p = pageOf(top);
        // A horizontal line where a page begins closes the band above it: it stays on the
        // page before.
        if (item.kind == ItemKind::Line && item.box.height() < kEps && p > 0 && std::abs(starts[p].y - top) < kEps)
            --p;
        // Frames and vertical lines that run past the page end are drawn in one part per page. A
        // rect's continuation parts lose their top border, and every part but the last loses its
        // bottom one.
        if (item.splittable && bottom > pageEnd(p) + kEps) {
            double from = top;
            bool first = true;
            while (from < bottom - kEps && p < starts.size()) {
                const double to = std::min(bottom, pageEnd(p));
                DrawItem part = item;
                part.box = QRectF(item.box.left() + left, toPage(p, from), item.box.width(), to - from);
                if (part.kind == ItemKind::Rect) {
                    if (!first)
                        part.border.remove(QLatin1Char('t'));
                    if (to < bottom - kEps)
                        part.border.remove(QLatin1Char('b'));
                }
                doc.pages[p].items.append(part);
                first = false;
                from = to;
                ++p;
            }
            continue;
        }
        const double dy = toPage(p, top) - top;
        item.box.translate(left, dy);
        if (item.clip.isValid())
            item.clip.translate(left, dy);
        // A whole item reaching past its page's end is clipped to that page's body.
        if (bottom > pageEnd(p) + kEps) {
            // Taller than a page: cut at the page's end.
            const QRectF body(left - 1000, toPage(p, starts[p].y), 3000, toPage(p, pageEnd(p)) - toPage(p, starts[p].y));
            item.clip = item.clip.isValid() ? item.clip.intersected(body) : body;
        }
        doc.pages[p].items.append(std::move(item));
    }
    return doc;
}

// Builds with the layout's main pipeline, looked up by name, unless a pipeline is given.
Document Builder::run(DataPipeline* main)
{
    now_ = Clock::now();
    if (!main)
        main = pipes_.find(layout_.main.pipeline);
    Box galley = layoutSection(layout_.main, main, true);
    return paginate(std::move(galley));
}

// Draws a band at design positions without reading data. Fields show their field name through
// their format, system values show page 1 of 1, and sub-reports appear as a labelled frame.
QList<DrawItem> Builder::design(const Band& band, const QDateTime& now)
{
    now_ = now;
    Box out;
    for (const Element& e : band.elements) {
        const QRectF box = designBox(e);
        switch (e.kind) {
        case ElementKind::Text:
        case ElementKind::Field:
        case ElementKind::Memo:
        case ElementKind::System: {
            QString text = e.text;
            if (e.kind == ElementKind::System) {
                text = systemText(e.system, 1, 1, now_);
            } else if (e.kind != ElementKind::Text) {
                QString pipe, field;
                splitFieldRef(e.field, &pipe, &field);
                text = formatValue(field, FieldType::String, e.format);
            }
            emitTextBox(e, breakLines(text, e.font, e.w - 2 * e.padding, e.wrap), box.top(), box.height(), out, -1);
            break;
        }
        case ElementKind::SubReport: {
            Element frame = e;
            frame.border = QStringLiteral("ltrb");
            frame.fill = QStringLiteral("#eef2fb");
            frame.color = QStringLiteral("#5b6f9a");
            frame.lineWidth = 0.2;
            out.items.append(frameItem(frame, box));
            Element caption = makeElement(ElementKind::Text);
            caption.x = e.x + 1;
            caption.w = std::max(0.0, e.w - 2);
            caption.font.size = 7;
            caption.color = frame.color;
            emitTextBox(caption, breakLines(QStringLiteral("Unterbericht ") + e.description(), caption.font, caption.w, false),
                        box.top() + 0.5, std::max(0.0, box.height() - 0.5), out, -1);
            break;
        }
        // Laid out through layoutBand in a one-element band, with condition, field and bottom tie
        // removed. The band is at least as tall as the element, so it is drawn where the designer
        // placed it.
        default: {
            // Lines, frames, images and check boxes as printed, without data.
            Band one(band.kind, std::max(band.height, box.bottom()));
            Element copy = e;
            copy.printIf.clear();
            copy.toBottom = false;
            copy.field.clear();
            one.elements = {copy};
            one.keep = false;
            Box b = layoutBand(one);
            out.items.append(b.items);
            break;
        }
        }
    }
    return out.items;
}

} // namespace

// The box an element takes in the designer. A stretching text element is at least one line of its
// font plus padding tall, so its text shows.
QRectF designBox(const Element& e)
{
    double h = e.h;
    if (e.stretch && (e.kind == ElementKind::Text || e.kind == ElementKind::Field || e.kind == ElementKind::Memo
                      || e.kind == ElementKind::System)) {
        const QFontMetricsF fm(reportFont(e.font), measureDevice());
        h = std::max(h, pxToMm(fm.lineSpacing()) + 2 * e.padding);
    }
    return QRectF(e.x, e.y, e.w, h);
}

// Uses a shared empty layout and pipeline set, because design reads no data.
QList<DrawItem> designItems(const Band& band, const QDateTime& now)
{
    static PipelineSet none;
    static const ReportLayout empty;
    Builder b(empty, none);
    return b.design(band, now);
}

// The pipelines are reset and moved through their records during the build.
Document buildDocument(const ReportLayout& layout, PipelineSet& pipelines, DataPipeline* main)
{
    Builder b(layout, pipelines);
    return b.run(main);
}

} // namespace wlq::report
