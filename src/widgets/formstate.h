#pragma once
// A window's state to and from its window record (tFormular): place and size, the menu
// pager (shown or folded, active page) and the zoom slider (the font size of a grid from the
// settings plus the window's zoom is the grid's: ApplyGridFontSize, widgets/grid/grid.h).
#include "core/state/records.h"

#include <QRect>
#include <QSize>

class QToolBar;
class QWidget;

namespace wlq {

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

// Whether the record holds a place and size a window had: not a size of 100 pixels or less
// (0 is "nothing stored"), and not the defaults a window section without keys reads
// (kFormularSections), which are the windows' designed places, not the teacher's.
bool HatFensterGroesse(const tFormular& formular);

// Room kept beside a window for a window manager's frame and title bar: whole for a first
// place, thin for a stored one (which came from the window where it stood).
inline constexpr QSize kFensterRahmen(16, 40);
inline constexpr QSize kGespeicherterRahmen(4, 4);

// Where a window opens, in screen coordinates (position of the frame, size of the window).
// `gespeichert` (a valid rectangle) keeps its place and size, made no larger than the free
// area and pulled into it (with kGespeicherterRahmen). Without one the window takes
// `wunsch` (at least `minimum`, at most the free area), centred on `besitzer` (an invalid
// owner: on the free area) and kept within the free area (with kFensterRahmen).
QRect FensterRechteck(const QRect& gespeichert, const QSize& wunsch, const QSize& minimum, const QRect& besitzer,
                      const QRect& frei);

// How a window without a stored size opens.
enum class ErsteGroesse {
    Inhalt,     // its contents' size (sizeHint) or the size given
    Bildschirm, // most of its screen (the main window)
};

// Places a top-level window by its record before it is shown: a stored size (above) on
// the screen that holds most of it (none: its owner's), else the first size on the owner's
// screen, centred on the owner (the parent's window, else the active window). `wunsch`
// overrides the contents' size for ErsteGroesse::Inhalt. A window whose least size does not
// fit the screen's free area gets its contents in a scroll area (MacheRollbar) first.
void PlaceFormular(QWidget* form, const tFormular& formular, ErsteGroesse erste = ErsteGroesse::Inhalt,
                   QSize wunsch = QSize());

// Gives a window whose parts were shown after it was placed the size it was placed with
// (`wunsch`), no larger than its screen's free area nor smaller than its least size, and
// moves it into that area; once now and once more when the parts are laid out.
void HalteImBildschirm(QWidget* form, QSize wunsch);

// Installs the program's rule for every window shown (InstallWidgetServices): a dialog or
// window larger than its screen's free area opens within it, its contents scrolling where
// its least size does not fit.
void InstallFensterImBildschirm();

// A window with a tool bar keeps every action of the bar in the bar itself: its minimum
// width is the bar's full width (with the margins of the layouts between bar and window),
// so the bar never hides actions in its overflow menu. Where that is wider than the free
// area of the window's screen (less kFensterRahmen), the bar shows its buttons without
// their texts first, then with smaller icons. Measured whenever the bar is shown, its
// contents change size or the window comes onto another screen (where texts and icons are
// tried again as they were); a window that grows to its bar is kept on its screen.
void GanzeWerkzeugleiste(QWidget* form, QToolBar* leiste);

} // namespace wlq
