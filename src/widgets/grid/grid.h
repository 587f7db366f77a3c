#pragma once
// The one grid component of the program: a table widget on Qt's model/view.
//
// Rows and columns come in two kinds of index:
//   real  - the position in the grid's own store (GridModel); it never changes by sorting,
//           filtering, hiding or moving, only by inserting or removing rows/columns;
//   shown - the position on screen: rows as sorted and filtered (proxy rows), columns in
//           their visual order with hidden ones still counted (QHeaderView visual index).
// Callers keep their records apart from the screen: they map a shown row back to its record
// through the key column (keyOfShownRow / realRowOfKey), never through a screen position.
//
// Titles live in the horizontal header and are not a data row; exports put them first.
//
// The grid's parts live in this folder, one concern a file: the store (model), sorting and
// filtering (proxy, cellcompare, sortfilter), the cell painter (delegate), the view that
// checks an edit on leaving its cell (view), the fixed columns (frozen), the balloon at a
// refused entry (balloon), the search footer (footer), widths, heights and zoom (sizing),
// the table handed to exports and the printout (table, output, gridexport), the keys and the
// menu (events); the grid's construction, content, looks, rows and keys (content). Callers
// include this header only; view.h, frozen.h and balloon.h are the grid's inside.
#include "core/config/sortsettings.h"
#include "widgets/grid/cellcompare.h"
#include "widgets/grid/delegate.h"
#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"
#include "widgets/grid/table.h"
#include "widgets/grid/widesttext.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFont;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPrinter;
class QPushButton;
class QToolButton;

namespace wlq {

struct tFormular;

class GridView;
class GridFrozenView;
class GridBalloon;

// Texts of the search footer, so a window can use its own wording.
struct SearchFooterTexts {
    QString next = QStringLiteral("Nächster");
    QString previous = QStringLiteral("Vorheriger");
    QString highlight = QStringLiteral("Markieren");
    QString matchCase = QStringLiteral("Groß-/Klein");
    QString closeHint = QStringLiteral("Schließen");
    QString resultFormat = QStringLiteral("(%d von %d)"); // match number, number of matches
    QString nextHint;
    QString previousHint;
    QString highlightHint;
};

class Grid : public QWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);
    ~Grid() override;

    // --- content (real indexes) ---
    void clear(int rows, int columns);
    void setColumnCount(int columns);
    void setRowCount(int rows);
    int columnCount() const;
    int rowCount() const;
    void setTitles(const QStringList& titles);
    void setTitle(int col, const QString& title);
    QString title(int col) const;
    void setCell(int row, int col, const QString& text);
    QString cell(int row, int col) const;
    void setRowTexts(int row, const QStringList& texts);
    int appendRow(const QStringList& texts = {});
    void insertColumn(int col);
    void removeRow(int row);

    // --- columns ---
    void setSortStyle(int col, SortStyle style);
    SortStyle sortStyle(int col) const;
    void setColumnAlignment(int col, Qt::Alignment align);
    void setColumnHidden(int col, bool hidden);
    bool isColumnHidden(int col) const;
    void setColumnsMovable(bool movable);
    void moveColumn(int fromVisual, int toVisual);
    int visualColumn(int realCol) const;
    int realColumn(int visualCol) const;
    // The first n visual columns are fixed: drawn in the title colour, never moved, and
    // kept in place at the left edge while the other columns scroll sideways (a second view
    // over the grid's left edge shows them).
    void setFixedColumns(int n);
    int fixedColumns() const { return fixedColumns_; }
    bool isFixedColumn(int realCol) const;
    // Width on screen of the shown fixed columns (0 without any).
    int fixedWidth() const;
    // The view that shows the fixed columns (null until the grid has some).
    QTableView* fixedColumnsView() const;
    void setColumnWidth(int col, int width);
    int columnWidth(int col) const;
    // Fitting a hidden column can wait until it is shown: `fit` sizes one column as a full
    // fit would. A column marked unfitted is fitted when it is shown (by setColumnHidden,
    // the header or applied column states) and before columnStates() reads the widths;
    // a width set otherwise (setColumnWidth, autoSizeColumns) or clear() drops the mark.
    void setColumnFitter(std::function<void(int col)> fit);
    void markUnfitted(int col);
    bool isUnfitted(int col) const { return unfitted_.contains(col); }
    void autoSizeColumns(int padding = 10);
    // The margins left and right of a cell's text as Qt's cells draw it: a padding on top of
    // them keeps a fitted column from cutting its widest text.
    int textMargins() const;
    // Every shown row as high as its content (resizeRowsToContents, measured per kind of row).
    void fitRowHeights();
    // Column-state text (count, widths, order, visibility) of the grid's columns.
    QString columnStates(bool allVisible = false) const;
    bool applyColumnStates(const QString& states);

    // --- check boxes, looks, editing ---
    void setCheckBoxColumn(int col, bool on = true);
    void setChecked(int row, int col, bool checked);
    bool isChecked(int row, int col) const;
    bool hasCheckBox(int row, int col) const;
    void setCellColors(int row, int col, const QColor& background, const QColor& foreground = {});
    void setRowColors(int row, const QColor& background, const QColor& foreground = {});
    void setCellFont(int row, int col, const QFont& font);
    void setCellReadOnly(int row, int col, bool readOnly);
    void setColumnReadOnly(int col, bool readOnly);
    // The most characters a cell editor of the column takes (typed or pasted; 0: no limit):
    // what a text column of a file can hold.
    void setColumnMaxLength(int col, int maxLength);
    void setEditable(bool editable);
    bool isCellEditable(int row, int col) const;
    // Validation when an edited cell is left: the function may change the value; false keeps
    // the editor open with the typed text (the caller usually shows a balloon first).
    void setValidator(std::function<bool(int row, int col, QString& value)> fn);
    void setEditPermission(std::function<bool(int row, int col)> fn);
    // Hints shown over cells (real indexes) and over every title.
    void setToolTips(std::function<QString(int row, int col)> cellHint, const QString& titleHint);
    void editCell(int row, int col);
    bool isEditing() const;
    // The open cell editor, if any, takes its leave as on leaving the cell: its value goes
    // through the check and write (commitData), and the editor closes unless the value
    // was refused (isEditing() tells).
    void commitEditor();
    // A balloon at a cell for refused input: icon (information, warning, critical), bold
    // title and text. It goes away at the next key or click in the grid.
    enum class BalloonIcon { Information, Warning, Error };
    void showBalloon(int row, int col, BalloonIcon icon, const QString& title, const QString& text);
    void hideBalloon();
    bool balloonVisible() const;
    QString balloonText() const;
    QWidget* balloon() const;

    // --- shown rows, keys, current row ---
    int shownRowCount() const;
    int realRow(int shownRow) const;      // -1 when out of range
    int shownRow(int realRow) const;      // -1 when filtered out
    void setKeyColumn(int col) { keyColumn_ = col; }
    int keyColumn() const { return keyColumn_; }
    QString keyOfShownRow(int shownRow) const;
    int realRowOfKey(const QString& key) const; // -1 when no row has it
    int currentRealRow() const;                 // -1 when none
    int currentRealColumn() const;
    QString currentKey() const;
    void setCurrent(int realRow, int realCol = -1);
    QList<int> selectedRealRows() const; // in shown order
    void setRowSelection(bool rows, bool multi);

    // --- sorting ---
    void sortBy(const QList<SortKey>& keys); // keeps the current row's record current
    void sortBy(int col, Qt::SortOrder order = Qt::AscendingOrder);
    const QList<SortKey>& sortKeys() const;
    void setSortOnTitleClick(bool on) { sortOnTitleClick_ = on; }
    // What a title click does: sorts by the column, turning the order round when it is the
    // first key already; with Shift held, adds the column as a further key.
    void sortByTitle(int col);
    void clearSort();
    // Sort-settings text of the current keys (format in core/sortsettings.h).
    QString sortSettings() const;
    // Sorts by a stored sort-settings text. False, and the sort left as it was, when the
    // text is empty or broken or names a column the grid does not have.
    bool applySortSettings(const QString& settings);

    // --- filtering ---
    QStringList columnValues(int col) const; // distinct texts of all real rows, sorted
    void setColumnFilter(int col, const QStringList& allowed);
    void clearColumnFilter(int col);
    void clearFilters();
    bool filtered() const;
    void setRowFilter(std::function<bool(int realRow)> fn); // nullptr: none
    void setFilterDropDowns(bool on); // header clicks open the value lists
    bool filterDropDowns() const { return filterDropDowns_; }
    static QString allEntryText() { return QStringLiteral("(alle)"); }
    // Opens the value list of a column under its title (what a title click does with the
    // drop-downs on). Ticked values stay; "(alle)" clears the column's filter.
    void showFilterList(int col);
    QWidget* filterList() const;

    // --- search footer ---
    void setSearchFooterVisible(bool visible);
    bool searchFooterVisible() const;
    void setSearchFooterTexts(const SearchFooterTexts& texts);
    QLineEdit* searchEdit() const;
    QWidget* searchFooter() const;
    // Searches shown rows and visible columns (fixed ones too) for cells whose text starts
    // with the search text; moves to the next/previous match. Returns false when none.
    bool findNext();
    bool findPrevious();
    void setHighlightMatches(bool on);
    void setMatchCase(bool on);
    QString searchResultText() const;
    int matchCount() const;

    // --- zoom ---
    void setZoom(int pointSize);
    int zoom() const;
    // Sets the zoom again (after a new application style sheet, which puts back the fonts
    // widgets had before it); nothing when no zoom was set.
    void reapplyZoom();

    // --- output ---
    // What the grid shows: titles, then the shown rows, visible columns in visual order;
    // cell texts through `displayText` when given.
    GridTable shownTable(bool withTitles = true,
                         const std::function<QString(int realRow, int realCol, const QString& text)>& displayText = {}) const;
    // All shown rows over as many pages as needed, title and date on top, page number below
    // (or as the print layout says).
    void setPrintLayout(const GridPrintLayout& layout) { printLayout_ = layout; }
    const GridPrintLayout& printLayout() const { return printLayout_; }
    // '' or a German error text (a PDF file the printer writes is checked and kept whole).
    QString print(QPrinter* printer, const QString& title) const;
    int printPageCount(QPrinter* printer, const QString& title) const;
    // With `place` the preview window opens at its L, T, W, H (when W and H are positive)
    // and leaves its last place there when it closes (the main window's VorschauFenster).
    void printPreview(const QString& title, QWidget* parent = nullptr, tFormular* place = nullptr);

    // --- keyboard ---
    // The grid's menu: opened by a right click on a cell, by the context-menu key and by
    // Shift+F10 (those two at the current cell). Without one, the keys still ask the view
    // for its menu (customContextMenuRequested), as a right click does.
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const;
    // Ctrl+Tab (with Shift: backwards) moves the focus out of the grid to the next control
    // of its window: Tab itself moves between cells.
    bool leaveByKey(bool forward);

    // --- access for windows that need more ---
    QTableView* view() const;
    GridModel* model() const { return model_; }
    GridProxy* proxy() const { return proxy_; }
    QModelIndex viewIndex(int realRow, int realCol) const;

signals:
    void aboutToSort();
    void sorted();
    void currentRowChanged(int realRow);
    void cellClicked(int realRow, int realCol);
    void cellDoubleClicked(int realRow, int realCol);
    void checkToggled(int realRow, int realCol, bool checked);
    void cellEdited(int realRow, int realCol, const QString& oldText, const QString& newText);
    void titleClicked(int realCol);
    void filterChanged();
    void columnMoved(int realCol, int oldVisual, int newVisual);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void onTitleClicked(int col);
    void updateSortIndicator();
    void rebuildMatches();
    bool stepMatch(int dir);
    void updateSearchLabel();
    void buildSearchFooter();
    void openContextMenuByKey();
    void syncFixedColumns();
    void syncFixedRows();
    void placeFixedColumns();
    static void setTitleFont(QHeaderView* header, const QFont& font);
    friend class GridView;
    friend class GridFrozenView;

    GridModel* model_;
    GridProxy* proxy_;
    GridView* view_;
    GridFrozenView* frozen_ = nullptr;
    QPointer<QMenu> contextMenu_;
    GridBalloon* balloon_ = nullptr;
    QWidget* footer_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* prevButton_ = nullptr;
    QPushButton* highlightButton_ = nullptr;
    QCheckBox* caseBox_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QWidget* filterPopup_ = nullptr;
    SearchFooterTexts footerTexts_;
    GridPrintLayout printLayout_;
    QList<QPair<int, int>> matches_; // (real row, real col) in shown reading order
    int matchPos_ = -1;
    int keyColumn_ = 0;
    int fixedColumns_ = 0;
    bool sortOnTitleClick_ = true;
    bool filterDropDowns_ = false;
    bool matchCase_ = false;
    bool highlight_ = false;
    int zoomPt_ = 0; // the point size setZoom was given (0: none)
    std::function<void(int)> fitter_;
    mutable QSet<int> unfitted_; // hidden columns whose width waits for their showing
    void fitUnfitted(int col) const;
};

// Grid font and title font := FontSize of the settings plus zoom points (the grid's
// limits apply; a settings value of 0 or less counts as the default 9), then columns sized
// to their contents with a margin of 4 and rows to theirs.
void ApplyGridFontSize(Grid* grid, int zoom);

// Every grid of the program sets its zoom again (after a new application style sheet, which
// puts back the fonts widgets had before it).
void ReapplyGridZooms();

} // namespace wlq
