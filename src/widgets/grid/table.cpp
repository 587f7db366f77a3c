#include "widgets/grid/table.h"

#include "shared/clock.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace wlq {

// --- the table of shown cells, and its pages ---

QStringList GridTable::rowTexts(int r) const {
    QStringList out;
    for (const GridExportCell& c : rows.at(r))
        out << c.text;
    return out;
}

GridTable GridTable::fromTexts(const QList<QStringList>& texts, int headerRows) {
    GridTable t;
    t.headerRows = headerRows;
    int cols = 0;
    for (const QStringList& r : texts)
        cols = std::max(cols, int(r.size()));
    for (const QStringList& r : texts) {
        QList<GridExportCell> row(cols);
        for (int c = 0; c < r.size(); ++c)
            row[c].text = r[c];
        t.rows << row;
    }
    return t;
}

namespace {

// Lays the table out on pages of the given area and paints page `only` (or every page,
// calling newPage between them, when only < 0). Returns the number of pages.
int paintTablePages(QPainter* p, const QRect& pageArea, const GridTable& shown, const QString& title,
                    const std::function<void()>& newPage, int only, const GridPrintLayout& layout) {
    // Texts stored with Windows line ends (remarks) break their lines at CR LF or CR alike.
    GridTable table = shown;
    for (auto& row : table.rows)
        for (GridExportCell& cell : row)
            if (cell.text.contains(QLatin1Char('\r')))
                cell.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QFont base(QStringLiteral("Sans Serif"), 9);
    if (!layout.fontFamily.isEmpty())
        base.setFamilies({layout.fontFamily, base.family()});
    QFont bold = base;
    bold.setBold(true);
    QFont head = base;
    head.setPointSize(13);
    head.setBold(true);
    p->save();
    p->setFont(base);
    const QFontMetrics fm = p->fontMetrics();
    p->setFont(head);
    const int headH = p->fontMetrics().height() + fm.height();
    p->setFont(base);
    const int lineH = fm.height();
    const int footH = fm.height() * 2;
    const int pad = std::max(2, fm.averageCharWidth() / 2);

    // Every printed cell shows its whole text. A column is as wide as its widest line; where
    // the table is wider than the page, the widest columns wrap their texts at word breaks
    // (never narrower than their longest word) and their rows grow to the tallest cell; what
    // is still too wide is drawn smaller as a whole.
    const int cols = table.columnCount();
    const QFontMetrics bfm(bold, p->device());
    const auto metrics = [&](int r, const GridExportCell& cell) -> const QFontMetrics& {
        return r < table.headerRows || cell.bold ? bfm : fm;
    };
    QList<double> natural(cols, 0.0), longestWord(cols, 0.0);
    for (int c = 0; c < cols; ++c) {
        int w = 0, word = 0;
        for (int r = 0; r < table.rows.size(); ++r) {
            const GridExportCell& cell = table.rows[r][c];
            const QFontMetrics& m = metrics(r, cell);
            for (const QString& line : cell.text.split(QLatin1Char('\n'))) {
                w = std::max(w, m.horizontalAdvance(line));
                for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    word = std::max(word, m.horizontalAdvance(part));
            }
        }
        // One pixel to spare: a text exactly as wide as its box may wrap its last letter.
        natural[c] = w + 2 * pad + 1;
        longestWord[c] = word + 2 * pad + 1;
    }
    const auto widthsFor = [&](double cap) {
        QList<double> w(cols);
        for (int c = 0; c < cols; ++c)
            w[c] = std::min(natural[c], std::max(cap, longestWord[c]));
        return w;
    };
    const auto sum = [](const QList<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); };
    QList<double> widths = natural;
    if (sum(widths) > pageArea.width()) {
        // The widest cap that fits. Only long texts (remarks) wrap: names, titles and numbers
        // stay on their line, and the table is drawn smaller instead.
        const double minCap = 40.0 * fm.averageCharWidth();
        double lo = minCap, hi = std::max(minCap, *std::max_element(natural.begin(), natural.end()));
        if (sum(widthsFor(lo)) > pageArea.width()) {
            hi = lo;
        } else {
            for (int i = 0; i < 30 && hi - lo > 0.5; ++i) {
                const double mid = (lo + hi) / 2;
                (sum(widthsFor(mid)) <= pageArea.width() ? lo : hi) = mid;
            }
        }
        widths = widthsFor(lo);
    }
    const double total = sum(widths);
    QRect area = pageArea;
    if (total > pageArea.width()) {
        const double f = pageArea.width() / total;
        p->translate(pageArea.topLeft());
        p->scale(f, f);
        area = QRect(0, 0, int(pageArea.width() / f), int(pageArea.height() / f));
    }

    // A row is as high as its tallest cell: lines of its own (LF) and lines wrapped.
    const int textFlags = Qt::TextWordWrap;
    QList<int> rowHeights;
    rowHeights.reserve(table.rows.size());
    for (int r = 0; r < table.rows.size(); ++r) {
        int h = lineH;
        for (int c = 0; c < cols; ++c) {
            const GridExportCell& cell = table.rows[r][c];
            if (cell.text.isEmpty())
                continue;
            // A column at its full width never wraps: its lines are the text's own.
            if (widths[c] >= natural[c]) {
                h = std::max(h, int(cell.text.count(QLatin1Char('\n')) + 1) * lineH);
                continue;
            }
            const int inner = std::max(1, int(widths[c]) - 2 * pad);
            h = std::max(h, metrics(r, cell).boundingRect(QRect(0, 0, inner, 1 << 24), textFlags, cell.text).height());
        }
        rowHeights << h + lineH / 3;
    }

    const int headerRows = std::min(table.headerRows, int(table.rows.size()));
    int headerHeight = 0;
    for (int h = 0; h < headerRows; ++h)
        headerHeight += rowHeights[h];
    const int usable = std::max(1, area.height() - headH - footH - headerHeight);
    // First body row of each page; a row taller than a page gets a page of its own.
    QList<int> pageStarts{headerRows};
    for (int r = headerRows, y = 0; r < table.rows.size(); ++r) {
        if (y > 0 && y + rowHeights[r] > usable) {
            pageStarts << r;
            y = 0;
        }
        y += rowHeights[r];
    }
    const int pages = int(pageStarts.size());
    const QDateTime now = Clock::now();
    const QString date = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString time = now.time().toString(QStringLiteral("hh:mm:ss"));

    auto paintRow = [&](const QList<GridExportCell>& row, int y, int rowH, bool isHeader, int bodyRow) {
        const QColor rowColor = !isHeader && layout.rowBackground ? layout.rowBackground(bodyRow) : QColor();
        double x = area.left();
        for (int c = 0; c < cols; ++c) {
            const QRectF cellRect(x, y, widths[c], rowH);
            const GridExportCell& cell = row[c];
            if (isHeader)
                p->fillRect(cellRect, QColor(0xE0, 0xE0, 0xE0));
            else if (cell.background.isValid())
                p->fillRect(cellRect, cell.background);
            else if (rowColor.isValid())
                p->fillRect(cellRect, rowColor);
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawRect(cellRect);
            QFont f = isHeader || cell.bold ? bold : base;
            f.setItalic(cell.italic);
            p->setFont(f);
            p->setPen(!isHeader && cell.foreground.isValid() ? cell.foreground : QColor(Qt::black));
            const Qt::Alignment h = isHeader ? Qt::AlignLeft : (cell.align & Qt::AlignHorizontal_Mask);
            p->drawText(cellRect.adjusted(pad, 0, -pad, 0), int(h | Qt::AlignVCenter) | textFlags, cell.text);
            x += widths[c];
        }
    };

    for (int page = 0; page < pages; ++page) {
        if (only >= 0 && page != only)
            continue;
        if (only < 0 && page > 0 && newPage)
            newPage();
        p->setFont(head);
        p->setPen(Qt::black);
        p->drawText(QRect(area.left(), area.top(), area.width(), headH - fm.height() / 2),
                    Qt::AlignLeft | Qt::AlignTop, title);
        p->setFont(base);
        if (!layout.dateBottomRight && !layout.dateTimeBottom)
            p->drawText(QRect(area.left(), area.top(), area.width(), headH), Qt::AlignRight | Qt::AlignTop, date);
        int y = area.top() + headH;
        for (int h = 0; h < headerRows; ++h) {
            paintRow(table.rows[h], y, rowHeights[h], true, -1);
            y += rowHeights[h];
        }
        const int first = pageStarts[page];
        const int last = page + 1 < pages ? pageStarts[page + 1] : int(table.rows.size());
        for (int r = first; r < last; ++r) {
            paintRow(table.rows[r], y, rowHeights[r], false, r - headerRows);
            y += rowHeights[r];
        }
        p->setFont(base);
        p->setPen(Qt::black);
        const QRect foot(area.left(), area.bottom() - footH, area.width(), footH);
        p->drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
        if (layout.dateTimeBottom) {
            p->drawText(foot, Qt::AlignLeft | Qt::AlignBottom, date);
            p->drawText(foot, Qt::AlignRight | Qt::AlignBottom, time);
        } else if (layout.dateBottomRight) {
            p->drawText(foot, Qt::AlignRight | Qt::AlignBottom, date);
        }
    }
    p->restore();
    return pages;
}

} // namespace

int PaintGridTable(QPainter* painter, const QRect& area, const GridTable& table, const QString& title,
                   const std::function<void()>& newPage, int onlyPage, const GridPrintLayout& layout) {
    return paintTablePages(painter, area, table, title, newPage, onlyPage, layout);
}

} // namespace wlq
