#pragma once
// A window's contents in a scroll area for screens lower or narrower than the contents: as
// large as the contents where there is room (no scroll bar, nothing changed in what they
// show), and able to become smaller than them, with scroll bars then. Drawn like the window
// around it: no frame, no background of its own.
#include <QScrollArea>

namespace wlq {

class Rollbereich : public QScrollArea {
    Q_OBJECT
public:
    // `inhalt` becomes the area's widget. `richtungen`: the directions it scrolls in; in
    // the other one the area is never smaller than the contents (they take its width or
    // height as a plain layout would).
    Rollbereich(QWidget* inhalt, Qt::Orientations richtungen, QWidget* parent = nullptr);

    // The contents' whole size (and the room of a scroll bar standing there).
    QSize sizeHint() const override;
    // The contents' whole size alone.
    QSize inhaltsGroesse() const;
    // In a direction that scrolls, only a little of the contents; the other way the whole
    // contents and the room of the scroll bar while one stands there.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool leisteDa(Qt::Orientation o) const; // a scroll bar of that direction stands there
    Qt::Orientations richtungen_;
};

// Puts the whole contents of a window (its layout and what it holds) into a Rollbereich
// scrolling both ways; nothing when the window has no layout of its own or already holds
// its contents so. Used where a window's smallest size does not fit its screen.
void MacheRollbar(QWidget* fenster);

// The size a window of `groesse` takes within `platz` with its contents scrolling: where it
// is cut one way, it grows the other way by the scroll bar standing there (so that bar
// does not cut the contents in turn), as far as `platz` allows.
QSize MitRollleisten(const QWidget* fenster, QSize groesse, QSize platz);

} // namespace wlq
