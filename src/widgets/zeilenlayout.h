#pragma once
// A layout that sets its widgets side by side and starts a new line where the next one no
// longer fits: a bar of buttons that stays whole in a narrow panel. Each widget gets its
// preferred width; a widget that grows (an edit) takes what its line has left; one alone on
// a line narrower than its preferred width gets the line, down to its minimum width. The
// height for a width is what its lines need, so a vertical box layout gives the bar its
// lines as its panel narrows.
#include <QLayout>
#include <QList>

namespace wlq {

class ZeilenLayout : public QLayout {
public:
    explicit ZeilenLayout(QWidget* parent = nullptr);
    ~ZeilenLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The line of each shown widget at a width, in their order (tests and callers that
    // arrange around the bar).
    QList<int> zeilenBei(int width) const;

private:
    int abstand() const;
    // Lays the items out in `rect` (only measures when `setzen` is false); returns the
    // height used, margins included.
    int anordnen(const QRect& rect, bool setzen, QList<int>* zeilen = nullptr) const;

    QList<QLayoutItem*> items_;
};

} // namespace wlq
