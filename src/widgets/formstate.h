#pragma once
// A window's state to and from its window record (tFormular): place and size, the menu
// pager (shown or folded, active page) and the zoom slider; and the font size of a grid
// from the settings plus the window's zoom.
#include "core/state/records.h"

class QWidget;

namespace wlq {

class Grid;

// What a window record keeps of a toolbar pager (the ribbon of a window). The pager lives
// in the UI layer; it implements this so the window record can find it among a window's
// children without the core depending on the UI.
class ToolbarPagerState {
public:
    virtual ~ToolbarPagerState() = default;
    // Whether the pages are shown (false: only the page tabs).
    virtual bool isExpanded() const = 0;
    virtual void setExpanded(bool expanded) = 0;
    virtual int activePage() const = 0;
    // A page index the pager does not have leaves the active page as it is.
    virtual void setActivePage(int page) = 0;
};

// L, T, W, H := the window's position (of its frame, for a top-level window) and size.
void GetFormBounds(tFormular& formular, const QWidget* form);

// Bounds; and from the first toolbar pager among the window's children MenueAnzeige
// (expanded) and MenueSeite (active page); from the first slider (the zoom slider)
// ZoomFaktor. Fields of parts the window does not have keep their values.
void SaveFormState(const QWidget* form, tFormular& formular);

// The reverse: bounds; the pager gets MenueSeite as its page and is expanded or folded as
// MenueAnzeige says; the slider gets ZoomFaktor (within its range; its valueChanged
// reaches whatever the window connected to it, usually ApplyGridFontSize).
void RestoreFormState(QWidget* form, const tFormular& formular);

// Grid font and title font := FontSize of the settings plus zoom points (the grid's
// limits apply; a settings value of 0 or less counts as the default 9), then columns sized
// to their contents with a margin of 4 and rows to theirs.
void ApplyGridFontSize(Grid* grid, int zoom);

} // namespace wlq
