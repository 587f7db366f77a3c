#pragma once
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

namespace wlq {

// The grids' cell painter. A cell of plain text (no check box, icon, line break, word wrap
// or right-to-left text, not being edited, not the focused cell) is painted as the style
// paints it: the style's background and selection, the text in the palette's colour inside
// the style's text margins, elided only when it does not fit. The style itself lays each
// cell's text out several times over (size, rects, elision, drawing); here it is shaped once
// (twice when it must be aligned or elided). Every other cell goes to the style.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(QObject* parent = nullptr);
    ~GridDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Paints a cell whose option is initialised; false (nothing painted) when the cell needs
    // the style's own paint.
    bool paintPlainCell(QPainter* painter, const QStyleOptionViewItem& option) const;

private:
    // The texts painted lately, per font, laid out once: grades, subjects, classes and names
    // repeat down a column and come back on every scroll.
    struct Texte;
    mutable std::vector<std::unique_ptr<Texte>> texte_;
};

} // namespace wlq
