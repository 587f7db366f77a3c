#pragma once
// What a grid shows as a plain table of cells, for exports and the printout, and the
// painting of such a table on pages.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QRect;

namespace wlq {

// One cell of what a grid shows, as handed to exports and the printout.
struct GridExportCell {
    QString text;
    QColor background; // invalid: default
    QColor foreground; // invalid: default
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

// A rectangular table of shown cells; row 0 holds the titles when headerRows is 1.
struct GridTable {
    QList<QList<GridExportCell>> rows;
    int headerRows = 1;
    QList<int> columnWidths; // pixels on screen, one per column (may be empty)
    int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }
    QStringList rowTexts(int r) const;
    // A plain text table from lists of strings (row 0 = titles when headerRows is 1).
    static GridTable fromTexts(const QList<QStringList>& rows, int headerRows = 1);
};

// How a grid prints, where a window wants more than the plain table.
struct GridPrintLayout {
    QString jobName;              // the print job's name ('' = the title)
    QString fontFamily;           // '' = the standard print font
    bool dateBottomRight = false; // the date in the footer's right corner, not beside the title
    bool dateTimeBottom = false;  // the date in the footer's left corner and the time in its right
    bool landscape = false;       // pages in landscape (wide tables)
    QString previewCaption;       // the preview window's caption ('' = "Druckvorschau")
    // Background of a printed row (0 = the first row below the titles) where its cell sets
    // none, as a window's delegate paints alternating rows; unset: white.
    std::function<QColor(int bodyRow)> rowBackground;
    // What a cell prints (real row, real column, stored text); unset: the stored text.
    std::function<QString(int realRow, int realCol, const QString& text)> displayText;
};

// Paints a table on pages of `area`: title and date on top, the title rows repeated on every
// page, "Seite n von m" below. Every cell shows its whole text: columns as wide as their
// widest text, long texts wrapped where the page is too narrow, rows as high as their
// tallest cell, and a table still too wide drawn smaller as a whole. Paints page `onlyPage`, or all pages (calling newPage between
// them) when onlyPage < 0; returns the number of pages.
int PaintGridTable(QPainter* painter, const QRect& area, const GridTable& table, const QString& title,
                   const std::function<void()>& newPage, int onlyPage = -1, const GridPrintLayout& layout = {});

} // namespace wlq
