#pragma once
// A panel of a window's status bar. It asks for its whole text's width, so a window opens wide
// enough to show it (PlaceFormular); made narrower than that (a small screen, the teacher
// dragging the window smaller), it shows the text's start and end with "…" in the middle, so
// a grade file's date and time at the end of its panel stay in view while its path gives
// way, and its tool tip holds the whole text. text() is always the whole text.
#include <QLabel>

namespace wlq {

class StatusText : public QLabel {
    Q_OBJECT
public:
    explicit StatusText(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the whole text is shown at the panel's present width.
    bool ganzGezeigt() const;
    // The text as the panel draws it now.
    QString gezeigterText() const;

protected:
    void paintEvent(QPaintEvent* ev) override;
    bool event(QEvent* ev) override;

private:
    QRect textRect() const;
};

} // namespace wlq
