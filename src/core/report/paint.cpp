/*
 * Paints a laid-out report document, whose items are placed in millimetres, onto any QPainter by
 * scaling every coordinate by k device units per millimetre. paintItems draws one page's items in
 * list order. paintPage picks a page by zero-based index and hands on its 1-based number and the
 * page count for system texts. printDocument sets the page layout on a paged device and paints a
 * range of pages, while writePdf and renderPage send the same painting into a 600-dpi PDF or a
 * white raster image.
 */
#include "core/report/engine.h"
#include "shared/pdfdatei.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace wlq::report {

namespace {

// Multiplies origin and size by k; e.g. a 10 mm wide box at 600 dpi (k ≈ 23.62) becomes about 236
// units wide.
QRectF scaled(const QRectF& r, double k) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); }

// Converts a millimetre width to device units but never below 0.5 unit, so very thin lines still
// show; flat caps end each line exactly at its end points.
QPen pen(const QString& color, double widthMm, double k)
{
    QPen p(QColor::fromString(color));
    p.setWidthF(std::max(0.5, widthMm * k));
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void drawRect(QPainter& p, const DrawItem& item, double k)
{
    const QRectF r = scaled(item.box, k);
    // The fill is painted before the sides so the border lines lie on top of it; an empty fill or
    // border string means none.
    if (!item.fill.isEmpty())
        p.fillRect(r, QColor::fromString(item.fill));
    if (item.border.isEmpty())
        return;
    // Each letter t, b, l or r in the border string draws that one side; e.g. "tb" gives only the
    // top and bottom lines.
    p.setPen(pen(item.color, item.lineWidth, k));
    // Sides drawn as lines, so a frame cut at a page end stays open there.
    if (item.border.contains(QLatin1Char('t')))
        p.drawLine(r.topLeft(), r.topRight());
    if (item.border.contains(QLatin1Char('b')))
        p.drawLine(r.bottomLeft(), r.bottomRight());
    if (item.border.contains(QLatin1Char('l')))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.border.contains(QLatin1Char('r')))
        p.drawLine(r.topRight(), r.bottomRight());
}

Qt::Alignment hflag(HAlign a)
{
    // Any value other than Center or Right falls back to left alignment.
    return a == HAlign::Center ? Qt::AlignHCenter : a == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

// Later items paint over earlier ones; page and count are used only by system text items. The
// outer save/restore gives the caller back its render hints and painter state.
void paintItems(QPainter& p, const QList<DrawItem>& items, double k, int page, int count, const QDateTime& printed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const DrawItem& item : items) {
        const bool clipped = item.clip.isValid();
        // A valid clip rectangle is intersected with any clip already set, and the inner
        // save/restore removes it again before the next item.
        if (clipped) {
            p.save();
            p.setClipRect(scaled(item.clip, k), Qt::IntersectClip);
        }
        const QRectF r = scaled(item.box, k);
        switch (item.kind) {
        case ItemKind::Text: {
            // A non-negative system index replaces the stored text with systemText's result for
            // this page number, page count and print time.
            const QString text = item.system >= 0 ? systemText(SystemValue(item.system), page, count, printed) : item.text;
            p.setFont(reportFont(item.font));
            p.setPen(QColor::fromString(item.color));
            // TextDontClip lets text run past its box instead of being cut off; text always starts
            // at the top of the box.
            p.drawText(r, int(hflag(item.align) | Qt::AlignTop | Qt::TextDontClip), text);
            break;
        }
        case ItemKind::Line:
            p.setPen(pen(item.color, item.lineWidth, k));
            // A line runs from the box's top-left to its bottom-right corner, so a box of zero
            // height gives a horizontal line.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ItemKind::Rect:
            drawRect(p, item, k);
            break;
        case ItemKind::Image:
            // The image is stretched to fill the box, without keeping its aspect ratio; a null
            // image draws nothing.
            if (!item.image.isNull())
                p.drawImage(r, item.image);
            break;
        case ItemKind::Check: {
            p.setPen(pen(item.color, item.lineWidth, k));
            // Clears any brush the caller left on the painter, so the box stays unfilled.
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            if (item.checked) {
                // A tick from the lower left up to the upper right corner.
                QPen tick = pen(item.color, std::max(item.lineWidth, item.box.width() / 8), k);
                tick.setCapStyle(Qt::RoundCap);
                tick.setJoinStyle(Qt::RoundJoin);
                p.setPen(tick);
                // Points are fractions of the box with y growing downward: down from (0.2, 0.55)
                // to (0.42, 0.78), then up to (0.8, 0.22).
                const QPointF pts[3] = {r.topLeft() + QPointF(r.width() * 0.2, r.height() * 0.55),
                                        r.topLeft() + QPointF(r.width() * 0.42, r.height() * 0.78),
                                        r.topLeft() + QPointF(r.width() * 0.8, r.height() * 0.22)};
                p.drawPolyline(pts, 3);
            }
            break;
        }
        }
        if (clipped)
            p.restore();
    }
    p.restore();
}

void paintPage(QPainter& p, const Document& doc, int index, double k)
{
    if (index < 0 || index >= doc.pages.size())
        return;
    paintItems(p, doc.pages[index].items, k, index + 1, int(doc.pages.size()), doc.printed);
}

QString printDocument(const Document& doc, QPagedPaintDevice& device, int first, int last)
{
    const PageSetup& pg = doc.page;
    // For landscape the width and height are passed exchanged and the orientation is set to
    // landscape. FuzzyMatch lets Qt snap to a nearby standard paper size, and the margins are
    // zero.
    const QPageSize size(QSizeF(pg.landscape ? pg.height() : pg.width(), pg.landscape ? pg.width() : pg.height()),
                         QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    const QPageLayout layout(size, pg.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                             QPageLayout::Millimeter);
    if (!device.setPageLayout(layout))
        return QStringLiteral("Das Papierformat %1 lässt sich nicht einstellen.").arg(pg.paper);
    const int count = int(doc.pages.size());
    // A first page below 1 is raised to 1; a last page below 1 or past the count means the final
    // page; e.g. 0 and 0 on a 5-page document print pages 1 to 5.
    if (first < 1)
        first = 1;
    if (last < 1 || last > count)
        last = count;
    QPainter p;
    if (!p.begin(&device))
        return QStringLiteral("Die Ausgabe lässt sich nicht beginnen.");
    // At 600 dpi this gives 600 / 25.4 ≈ 23.62 units per millimetre; the horizontal value also
    // serves for vertical lengths.
    const double k = device.logicalDpiX() / 25.4;
    for (int i = first; i <= last; ++i) {
        // The device already starts with one page, so newPage is called only between pages; the
        // painter is ended before the error is returned.
        if (i > first && !device.newPage()) {
            p.end();
            return QStringLiteral("Eine neue Seite lässt sich nicht beginnen.");
        }
        paintPage(p, doc, i - 1, k);
    }
    if (!p.end())
        return QStringLiteral("Die Ausgabe lässt sich nicht abschließen.");
    return {};
}

QString writePdf(const Document& doc, const QString& fileName)
{
    // The callback sets 600 dpi, the title and the creator before painting, and returns
    // printDocument's text (empty on success).
    return WritePdfFile(fileName, [&doc](QPdfWriter& pdf) {
        pdf.setResolution(600);
        pdf.setTitle(doc.title);
        pdf.setCreator(QStringLiteral("WLQ-Zensurwerker"));
        return printDocument(doc, pdf);
    });
}

QImage renderPage(const Document& doc, int index, double pxPerMm)
{
    // Millimetres times pxPerMm, rounded; e.g. 210 × 297 mm at 4 px/mm gives 840 × 1188 pixels.
    // expandedTo keeps at least 1 × 1.
    const QSize size(int(std::lround(doc.page.width() * pxPerMm)), int(std::lround(doc.page.height() * pxPerMm)));
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // Dots per metre is pxPerMm × 1000 (4 px/mm gives 4000), so the image reports the resolution
    // it was painted at.
    const int dpm = int(std::lround(pxPerMm * 1000));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // The image's pixels are not set on creation, and items only paint where they lie, so white is
    // filled first.
    image.fill(Qt::white);
    QPainter p(&image);
    paintPage(p, doc, index, pxPerMm);
    p.end();
    return image;
}

} // namespace wlq::report
