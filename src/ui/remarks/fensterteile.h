#pragma once
// Small pieces the remark windows share.
#include <QString>

#include <functional>
#include <utility>

class QDialog;
class QEvent;
class QKeyEvent;
class QObject;
class QLabel;
class QSlider;
class QStatusBar;
class QToolButton;
class QWidget;

namespace wlq {

class Grid;
struct tFormular;

// A tool button with its text beside its image, its object name and hint.
QToolButton* TextKnopf(QWidget* parent, const QString& text, const QString& hint, const char* name);

// The status bar of the grid windows: two text panels and the zoom slider (-5 to 5).
QStatusBar* GridStatusleiste(QWidget* parent, QLabel*& panel0, QLabel*& panel1, QSlider*& zoom);
// A grid window's body: the tool row on top, the grid filling the rest, the status bar below.
void GridFensterLayout(QWidget* fenster, QWidget* leiste, QWidget* grid, QStatusBar* status);
// The keys a grid window handles itself, wherever its focus is: F1 opens its help topic,
// Ctrl with the keypad's plus or minus zooms one step (`zoomen`). True when the key was one
// of them (for a key press `ev` on a widget of `fenster`).
bool GridFensterTaste(const QWidget* fenster, QObject* obj, QEvent* ev, const QString& hilfeThema,
                      const std::function<void(int)>& zoomen);
// One zoom step of a window's slider, within its range.
void ZoomSchritt(QSlider* zoom, int schritt);
// The zoom step of a key: +1 / -1 for Ctrl with the keypad's plus / minus, else 0.
int ZoomTastenSchritt(const QKeyEvent* ke);

// Runs a grid window's modal round (`runde`, the tests' runner, when set; else exec()) and
// keeps its bounds and zoom in `fenster` when it closes. At an end the system asks for during
// the round, the grid's open editor is committed first (its check and write, as leaving the
// cell makes them) and the record kept as well.
void LaufeGridFenster(QDialog& dlg, Grid* grid, QSlider* zoom, tFormular& fenster, const std::function<void()>& runde);

// Puts `neu` into a window's runner slot and returns the one it held.
template <class Runner>
Runner TauscheRunner(Runner& slot, Runner neu)
{
    Runner alt = std::move(slot);
    slot = std::move(neu);
    return alt;
}

} // namespace wlq
