#pragma once
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class QTableView;
class QStyleOptionViewItem;

namespace wlq {

class SvgImageList;

// The application styles a design can select. The names follow the styles the stored
// design numbers have always meant; each is drawn here with Qt's Fusion style, a palette
// and a small style sheet.
enum class TmsStyle {
    WindowsXP, WindowsVista, Windows7, Windows8, Windows10,
    Office2003Blue, Office2003Classic, Office2003Olive, Office2003Silver,
    Office2007Luna, Office2007Obsidian, Office2007Silver,
    Office2010Blue, Office2010Silver, Office2010Black,
    Office2013Gray, Office2013LightGray, Office2013White,
    Office2016Black, Office2016Gray, Office2016White,
    Office2019Black, Office2019Gray, Office2019White,
    Terminal,
};

// The 25 entries of the design list, in the order whose index the settings store.
QStringList DesignNames();
void FillDesignList(QStringList& list);
// The style a stored design number selects. The numbers keep the meaning they have in
// existing settings files, shifted entries included (9 "Office 2007 Luna" selects the
// Office 2010 blue style, 10 to 12 the next older ones); -1, 24 and anything else is
// "Standard".
TmsStyle DesignStyle(int design);
QString StyleName(TmsStyle style);
QPalette DesignPalette(TmsStyle style);
QString DesignStyleSheet(TmsStyle style);
// Sets the whole application to the design: Fusion style, its palette and style sheet.
// A new style sheet restyles the windows, then calls the hook below.
void ApplyDesignStyle(int design);
// What a new application style sheet calls after the windows' restyling: widgets above this
// one set again what the sheet put back (the grids their zoom: ReapplyGridZooms). Installed
// once by InstallWidgetServices; none: nothing more.
void SetNachNeuemStilblatt(std::function<void()> fn);
// The design applied last (-1 before any).
int CurrentDesign();

// Contrast of two colours as the accessibility guidelines measure it: (L1 + 0.05) /
// (L2 + 0.05) of their relative luminances, from 1 (the same) to 21 (black on white).
double Kontrast(const QColor& a, const QColor& b);
// The least contrast of text against its background that reads well.
inline constexpr double kLesbarerKontrast = 4.5;
// How colourful a colour is: the largest of its red, green and blue shares less the
// smallest, from 0 (black, grey, white) to 1 (pure red, green, blue ...).
double Buntheit(const QColor& colour);
// The least colourfulness a coloured text keeps when it is made readable.
inline constexpr double kMindestBuntheit = 0.25;
// `text` where it reads on `grund`. Otherwise a coloured text (a red or green grade) keeps
// its hue and is darkened (on a dark ground lightened) just until it reads, keeping at
// least kMindestBuntheit of colour; black, grey or white text becomes black or white,
// whichever contrasts more.
QColor LesbareSchrift(const QColor& text, const QColor& grund);
// A table cell about to be painted keeps its text readable: on the cell's own background
// (or the view's base) and, when selected, on the selection colour. A text colour the cell
// sets itself is kept where it reads.
void MacheZelleLesbar(QStyleOptionViewItem* option);

// Styles a window when it opens, from the settings in WLQDat: the screen font
// (BildschirmFont); every image list of the window gets the icon set IconSet (reloaded from
// the database when reloadIcons); every table view gets the selection-bar colour
// (MarkierungsbalkenFarbe), the screen font, Tab navigation and, with EnterGleichTab,
// Enter as Tab; every slider gets the plain "Standard" palette.
void StyleForm(QWidget* form, bool reloadIcons);

// Replaces the images of the list by the set's icons of the same names. Nothing happens
// without the icon database. Set 0 keeps the designed-in icons unless forced. A set
// already held is not read again unless forced. True when icons were replaced.
bool ApplyIconSet(QWidget* form, SvgImageList* list, int iconSetId, bool force);
bool LoadIconCollection(int collectionId);

// Enter in a table moves to the next cell like Tab (installed by StyleForm).
void SetEnterGleichTab(QTableView* view, bool on);

// Every window of the program is styled when it is first shown (StyleForm, icons reloaded
// for windows marked with MarkStyleMitIcons), whoever created it. Installed once by
// InstallWidgetServices.
void InstallWindowStyling();
// The main window and the log window reload their icons when styled.
void MarkStyleMitIcons(QWidget* window);
// After the settings changed: every window styled so far is styled again.
void RestyleWindows();

// The actions of a window that Qt builds anew each time with icons of its own (the print
// preview) take one icon per action text for the whole program: the first such icon seen.
// The looks Qt derives from an icon (disabled, active, other sizes) stay in the program-wide
// pixmap cache under the icon's identity, so new icons for every window opened would leave
// a new set behind each time. Call before the window is shown.
void EinSymbolJeAktion(QWidget* fenster);

} // namespace wlq
