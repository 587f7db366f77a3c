#pragma once
// Running a layout over its pipelines into pages, and painting the pages.
//
// The run lays every band out once, one below the other, on an endless strip (the galley):
// elements that stretch push the elements below them down, sub-reports run their detail
// pipeline inside the band. Then the strip is cut into pages: never through a line of text
// or another element, never through a band that keeps together (unless it is taller than a
// page), and before a band or group that starts a new page; the title of a sub-report that
// repeats is drawn again at the top of each page the sub-report continues on, and the page
// header and footer of each page show the record that was current where the page begins.
// Page numbers are filled in while painting, once the page count is known.
#include "core/report/layout.h"
#include "core/report/pipeline.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QPagedPaintDevice;

namespace wlq::report {

enum class ItemKind { Text, Line, Rect, Image, Check };

// One thing drawn on a page; geometry in millimetres from the page's top-left corner.
struct DrawItem {
    ItemKind kind = ItemKind::Text;
    QRectF box;          // Text: the line's box; Line: from top-left to bottom-right
    QString text;        // Text: one line
    FontStyle font;
    QString color = QStringLiteral("#000000");
    HAlign align = HAlign::Left;
    QString fill;        // Rect
    QString border;      // Rect: sides drawn ("ltrb")
    double lineWidth = 0.2;
    bool checked = false;
    QImage image;
    QRectF clip;         // valid: drawn clipped to this box
    bool splittable = false; // Rect: may be cut at a page end (each part drawn on its page)
    int system = -1;     // Text: a SystemValue filled in while painting (-1 none)
};

struct Page {
    QList<DrawItem> items;
};

struct Document {
    PageSetup page;
    QList<Page> pages;
    QDateTime printed; // the time date and time values show
    QString title;     // document name of print jobs and PDF files
};

// Runs the layout over the pipelines: the main section over `main` (or, when null, the
// pipeline the layout names). Pipelines the layout names that do not exist (or are
// invisible) print nothing; their fields are empty. Never fails: every layout the reader
// accepts gives a document (at least one page).
Document buildDocument(const ReportLayout& layout, PipelineSet& pipelines, DataPipeline* main = nullptr);

// The font a FontStyle means (unhinted, so it scales with the device resolution).
QFont reportFont(const FontStyle& style);

// A field's value as printed (see the display formats in docs/formats.md).
QString formatValue(const QVariant& value, FieldType type, const QString& format);

// The text of a system value on a page (page from 1).
QString systemText(SystemValue v, int page, int pageCount, const QDateTime& printed);

// Paints one page (index from 0) with `pxPerMm` device pixels per millimetre, from the
// painter's origin (the page's top-left corner). The painter's device decides the font
// resolution; the page layout does not depend on it.
void paintPage(QPainter& painter, const Document& doc, int index, double pxPerMm);

// Prints every page (or pages first..last, from 1) onto a paged device such as QPdfWriter
// or QPrinter: page size from the layout, no device margins (a QPrinter must be set to
// full-page mode, so its origin is the paper's corner). '' or a German error text.
QString printDocument(const Document& doc, QPagedPaintDevice& device, int first = 0, int last = 0);

// Writes the document as a PDF file (QPdfWriter, 600 dpi). '' or a German error text.
QString writePdf(const Document& doc, const QString& fileName);

// A page as an image for the screen (white paper), `pxPerMm` pixels per millimetre.
QImage renderPage(const Document& doc, int index, double pxPerMm);

// Paints drawn items (millimetres from the painter's origin); page numbers as on page `page`
// (from 1) of `pageCount`.
void paintItems(QPainter& painter, const QList<DrawItem>& items, double pxPerMm, int page, int pageCount,
                const QDateTime& printed);

// ---- the designer's view of a band -------------------------------------------------------

// The box of an element in the designer, millimetres relative to its band: its place and
// size; text that grows (a memo of height 0) is at least one line of its font tall.
QRectF designBox(const Element& e);

// A band as the designer draws it, in millimetres relative to the band: every element at its
// place and size, drawn as printed, without data and without growing: a field shows its
// field name in its display format, a system value its text on page 1 of 1 at `now`, a check
// box is empty, a sub-report is a frame with its description.
QList<DrawItem> designItems(const Band& band, const QDateTime& now);

} // namespace wlq::report
