#include "widgets/grid/grid.h"

#include "core/config/settings.h"
#include "core/state/wlqdat.h"
#include "widgets/grid/frozen.h"
#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"
#include "widgets/grid/view.h"
#include "widgets/grid/widesttext.h"
#include "widgets/headerstates.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <array>
#include <vector>

namespace wlq {

// --- column widths and row heights ---

void Grid::setColumnWidth(int col, int width) {
    unfitted_.remove(col);
    view_->setColumnWidth(col, width);
}

void Grid::setColumnFitter(std::function<void(int col)> fit) { fitter_ = std::move(fit); }

void Grid::markUnfitted(int col) {
    if (fitter_ && col >= 0 && col < columnCount() && view_->isColumnHidden(col))
        unfitted_.insert(col);
}

void Grid::fitUnfitted(int col) const {
    if (!unfitted_.remove(col) || col >= columnCount())
        return;
    fitter_(col);
    unfitted_.remove(col); // the fitter may have set the width by other means
}
int Grid::columnWidth(int col) const { return view_->columnWidth(col); }

void Grid::autoSizeColumns(int padding) {
    // A cell keeps its text margins beside the text whatever the padding asked for: less
    // room than that, and the view cuts the widest text with "…".
    padding = std::max(padding, textMargins());
    const QFontMetrics fm(view_->font());
    const QFontMetrics hfm(view_->horizontalHeader()->font());
    const int box = view_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
    // The sort arrow takes its room from the title of the column it stands in.
    const QHeaderView* hh = view_->horizontalHeader();
    const int pfeilSpalte = hh->isSortIndicatorShown() ? hh->sortIndicatorSection() : -1;
    const int pfeil = hh->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, hh)
        + hh->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, hh);
    WidestText plain(fm), boxed(fm);
    for (int c = 0; c < columnCount(); ++c) {
        const int w = hfm.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
            + (c == pfeilSpalte ? pfeil : 0);
        bool anyBox = false;
        for (int r = 0; r < rowCount(); ++r) {
            const GridModel::Cell& cell = std::as_const(*model_).cell(r, c);
            const bool withBox = cell.checked.has_value() || model_->column(c).checkBoxes;
            anyBox = anyBox || withBox;
            (withBox ? boxed : plain).add(cell.text);
        }
        // A check box beside its text: the widest boxed cell is its text plus the box.
        const int boxedWidth = boxed.take();
        const int mitBox = anyBox ? boxedWidth + box : 0;
        unfitted_.remove(c);
        // The title as its header draws it (its font, margins and the style sheet's padding).
        QStyleOptionHeader kopfOpt;
        kopfOpt.fontMetrics = hfm;
        kopfOpt.text = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        kopfOpt.orientation = Qt::Horizontal;
        kopfOpt.section = c;
        const int kopf = hh->style()->sizeFromContents(QStyle::CT_HeaderSection, &kopfOpt, QSize(), hh).width()
            + (c == pfeilSpalte ? pfeil : 0);
        view_->setColumnWidth(c, std::max(std::max({w, plain.take(), mitBox}) + padding, kopf));
    }
    fitRowHeights();
}

int Grid::textMargins() const {
    return 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1);
}

void Grid::fitRowHeights() {
    // As QTableView::resizeRowsToContents, without asking the delegate about every cell of
    // every row: a row of one-line texts in the view's font is as high as any other such row,
    // and so is a row with a check box as any other with one. The first row of each kind is
    // measured; the more frequent kind's height becomes the header's default size (sizing
    // rows one by one costs a relayout of the header each), the rows of the other kind take
    // theirs. Rows with a line break or a font of other line height (bold grades keep it)
    // are measured each afterwards. Hidden columns take no part in a row's height.
    const int zeilenHoehe = QFontMetrics(view_->font()).height();
    std::vector<std::pair<QFont, bool>> andereHoehe; // the few fonts cells carry
    std::vector<int> gezeigt;
    for (int c = 0; c < columnCount(); ++c)
        if (!view_->isColumnHidden(c))
            gezeigt.push_back(c);
    const auto umbruch = [](const QString& t) {
        for (const QChar ch : t)
            if (ch == QLatin1Char('\n') || ch == QChar::LineSeparator)
                return true;
        return false;
    };
    enum Art : char { Schlicht, MitKaestchen, Eigen };
    const auto art = [&](int r) {
        const QList<GridModel::Cell>& zeile = model_->row(r);
        Art a = Schlicht;
        for (int c : gezeigt) {
            const GridModel::Cell& cell = zeile[c];
            if (umbruch(cell.text))
                return Eigen;
            if (cell.checked || model_->column(c).checkBoxes)
                a = MitKaestchen;
            if (cell.font) {
                auto it = std::find_if(andereHoehe.begin(), andereHoehe.end(),
                                       [&](const auto& f) { return f.first == *cell.font; });
                if (it == andereHoehe.end())
                    it = andereHoehe.insert(andereHoehe.end(),
                                            {*cell.font, QFontMetrics(*cell.font).height() != zeilenHoehe});
                if (it->second)
                    return Eigen;
            }
        }
        return a;
    };
    // The rows in the order they are stored (the shown order jumps through memory); only
    // the rows of their own kind are found in the shown order afterwards.
    std::vector<char> artDerZeile(static_cast<std::size_t>(rowCount()));
    std::vector<int> eigene;
    std::array<int, 2> anzahl{};
    for (int r = 0; r < rowCount(); ++r) {
        const Art a = art(r);
        artDerZeile[std::size_t(r)] = a;
        if (a == Eigen)
            eigene.push_back(r);
        else
            ++anzahl[std::size_t(a)];
    }
    const int n = proxy_->rowCount();
    std::array<int, 2> hoehe = {-1, -1};
    for (int v = 0; v < n && (hoehe[0] < 0 || hoehe[1] < 0); ++v) {
        const char a = artDerZeile[std::size_t(realRow(v))];
        if (a != Eigen && hoehe[std::size_t(a)] < 0) {
            view_->resizeRowToContents(v);
            hoehe[std::size_t(a)] = view_->rowHeight(v);
        }
    }
    const int standard = hoehe[anzahl[1] > anzahl[0] ? 1 : 0] >= 0 ? hoehe[anzahl[1] > anzahl[0] ? 1 : 0]
                                                                     : std::max(hoehe[0], hoehe[1]);
    QHeaderView* vh = view_->verticalHeader();
    if (standard >= 0 && standard != vh->defaultSectionSize())
        vh->setDefaultSectionSize(standard);
    if (standard >= 0)
        for (int v = 0; v < n; ++v) { // rows of the other kind, and rows sized otherwise before
            const char a = artDerZeile[std::size_t(realRow(v))];
            const int soll = a == Eigen || hoehe[std::size_t(a)] < 0 ? -1 : hoehe[std::size_t(a)];
            if (soll >= 0 && view_->rowHeight(v) != soll)
                view_->setRowHeight(v, soll);
        }
    for (int r : eigene) {
        const int v = proxy_->mapFromSource(model_->index(r, 0)).row();
        if (v >= 0) // not filtered out
            view_->resizeRowToContents(v);
    }
    syncFixedRows();
}

QString Grid::columnStates(bool allVisible) const {
    // The widths of hidden columns are read as well: those waiting for their fit get it now.
    for (const int c : QList<int>(unfitted_.cbegin(), unfitted_.cend()))
        fitUnfitted(c);
    return GetColumnStates(view_, allVisible);
}

bool Grid::applyColumnStates(const QString& states) { return ApplyColumnStates(view_, states); }

// --- zoom ---

void Grid::setTitleFont(QHeaderView* header, const QFont& font) {
    // The header paints its titles on its viewport, in the viewport's font. Under a style
    // sheet a font set on the header does not reach the viewport (the sheet resolves the
    // child's font from its own rules and keeps the old size), so the titles would be drawn
    // in the old size while their sections are measured in the new one: cut at a smaller
    // zoom. The viewport gets the font itself.
    if (header->font() != font)
        header->setFont(font);
    if (header->viewport()->font() != font)
        header->viewport()->setFont(font);
}

void Grid::reapplyZoom() {
    if (zoomPt_ > 0)
        setZoom(zoomPt_);
}

void Grid::setZoom(int pointSize) {
    pointSize = std::clamp(pointSize, 6, 40);
    zoomPt_ = pointSize;
    QFont f = view_->font();
    f.setPointSize(pointSize);
    view_->setFont(f);
    setTitleFont(view_->horizontalHeader(), f);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    fitRowHeights();
    syncFixedColumns();
}

int Grid::zoom() const { return view_->font().pointSize(); }

void ReapplyGridZooms() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<Grid*>(w))
            g->reapplyZoom();
}

namespace {
constexpr int kDefaultFontSize = 9; // the settings' own default
} // namespace

void ApplyGridFontSize(Grid* grid, int zoom)
{
    if (!grid)
        return;
    // The zoom counts from the settings' font size, not from whatever size the grid has
    // now, so applying the same zoom twice (e.g. after the settings changed) gives the same
    // size.
    const int base = WLQDat.FontSize > 0 ? WLQDat.FontSize : kDefaultFontSize;
    grid->setZoom(base + zoom);
    grid->autoSizeColumns(4);
}

} // namespace wlq
