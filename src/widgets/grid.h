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
#include "core/config/sortsettings.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// How a column compares its cells when sorted.
enum class SortStyle {
    Text,   // without regard to case
    Number, // German or English decimal mark; empty and non-numbers sort before numbers
    Date,   // d.M.yyyy (also yy) or ISO yyyy-MM-dd; empty and non-dates sort first
};

// Compares two cell texts in the given style: <0, 0, >0.
int CompareCells(const QString& a, const QString& b, SortStyle style);

// One cell of what a grid shows, as handed to exports and the printout.
struct GridExportCell {
    QString text;
    QColor background; // invalid: default
    QColor foreground; // invalid: default
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

// A rectangular table of shown cells; row 0 holds the titles when headerRows is 1.
struct GridTable {
    QList<QList<GridExportCell>> rows;
    int headerRows = 1;
    QList<int> columnWidths; // pixels on screen, one per column (may be empty)
    int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }
    QStringList rowTexts(int r) const;
    // A plain text table from lists of strings (row 0 = titles when headerRows is 1).
    static GridTable fromTexts(const QList<QStringList>& rows, int headerRows = 1);
};

// The width of the widest of many texts in one font, without asking the text engine about
// each: every text is first estimated from the advances of its characters (measured once
// per character); only texts whose estimate comes near the widest so far are measured,
// each distinct text once, the 32 highest estimates at most (a column of numbers has
// thousands of equal estimates; beyond the first few they add nothing). Kerning and shaping
// change a text's width by far less than the margin left for them.
class WidestText {
public:
    explicit WidestText(const QFontMetrics& fm) : fm_(fm), genau_(fm) {}
    void add(const QString& text);
    // The width of the widest text added since the last call, at least `atLeast`: its exact
    // advance rounded up to whole pixels (a cell draws its text to a fraction of a pixel and
    // cuts it with "…" where it is wider by any fraction).
    int take(int atLeast = 0);

private:
    int estimate(const QString& text);
    const QFontMetrics& fm_;
    const QFontMetricsF genau_;
    std::array<int, 256> latin1_{}; // advance + 1 of each Latin-1 character seen (0: not yet)
    QHash<char16_t, int> chars_;    // the others
    std::vector<std::pair<int, QString>> candidates_;
    int highest_ = 0;
};

// The store behind a Grid: real rows and columns of text cells with their looks.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Cell {
        QString text;
        // Set: an editor starts with this instead of the shown text (a cell showing more
        // than the value it edits); a stored edit or setCell drops it.
        std::optional<QString> editText;
        std::optional<bool> checked; // set: the cell shows a check box
        QColor background, foreground;
        std::optional<QFont> font;
        bool readOnly = false;
    };
    struct Column {
        QString title;
        SortStyle sortStyle = SortStyle::Text;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        bool readOnly = false;
        bool checkBoxes = false; // every row of this column shows a check box
        int maxLength = 0;       // characters a cell editor takes (0: as many as it likes)
    };

    explicit GridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset(int rows, int columns);
    void setColumnCountKeep(int columns);
    void setRowCountKeep(int rows);
    void insertColumnAt(int col);
    void insertRowAt(int row);
    void removeRowAt(int row);

    Cell& cell(int row, int col) { return rows_[row][col]; }
    const Cell& cell(int row, int col) const { return rows_[row][col]; }
    const QList<Cell>& row(int row) const { return rows_[row]; }
    Column& column(int col) { return columns_[col]; }
    const Column& column(int col) const { return columns_[col]; }
    void cellChanged(int row, int col, int role = -1);
    void headerChanged(int col);

    // Called for every user edit before it is stored: may change the value, false refuses.
    std::function<bool(int row, int col, QString& value)> validator;
    // Extra edit permission on top of the read-only flags (e.g. the window's own rules).
    std::function<bool(int row, int col)> canEdit;
    // Hint over a cell and over the titles.
    std::function<QString(int row, int col)> toolTip;
    QString titleToolTip;
    // Highlighted cells of the search (real row, real column).
    QSet<QPair<int, int>> highlighted;
    QSet<int> fixedColumns; // real columns drawn in the title colour
    bool editable = false;
    bool showFilterMarks = false;

signals:
    void checkToggled(int row, int col, bool checked);
    void cellEdited(int row, int col, const QString& oldText, const QString& newText);

private:
    QList<QList<Cell>> rows_;
    QList<Column> columns_;
};

// Sorting by several keys with each column's sort style, and filtering by allowed values
// per column plus an optional row predicate. Sorting is stable: ties keep the real order.
class GridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridProxy(GridModel* model, QObject* parent = nullptr);
    ~GridProxy() override;
    void setSortKeys(const QList<SortKey>& keys);
    const QList<SortKey>& sortKeys() const { return keys_; }
    void setColumnFilter(int col, const QSet<QString>& allowed); // empty set: no filter
    void clearFilters();
    const QHash<int, QSet<QString>>& columnFilters() const { return filters_; }
    std::function<bool(int realRow)> rowFilter;
    // Filters again (after the row predicate's conditions changed) and sorts again by the
    // keys, so rows shown again stand in the chosen order.
    void refilter();

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GridModel* model_;
    QList<SortKey> keys_;
    QHash<int, QSet<QString>> filters_;
    // Each row's place in the order of the sort that setSortKeys starts, worked out from the
    // sort columns' texts parsed and collated once each (a comparison would otherwise parse
    // numbers and collate texts again each time); empty outside it, so a sort Qt starts by
    // itself compares the cells as they are then.
    struct SortCache;
    std::unique_ptr<SortCache> cache_;
};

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

// How a grid prints, where a window wants more than the plain table.
struct GridPrintLayout {
    QString jobName;              // the print job's name ('' = the title)
    QString fontFamily;           // '' = the standard print font
    bool dateBottomRight = false; // the date in the footer's right corner, not beside the title
    bool dateTimeBottom = false;  // the date in the footer's left corner and the time in its right
    bool landscape = false;       // pages in landscape (wide tables)
    QString previewCaption;       // the preview window's caption ('' = "Druckvorschau")
    // Background of a printed row (0 = the first row below the titles) where its cell sets
    // none, as a window's delegate paints alternating rows; unset: white.
    std::function<QColor(int bodyRow)> rowBackground;
    // What a cell prints (real row, real column, stored text); unset: the stored text.
    std::function<QString(int realRow, int realCol, const QString& text)> displayText;
};

// Paints a table on pages of `area`: title and date on top, the title rows repeated on every
// page, "Seite n von m" below. Every cell shows its whole text: columns as wide as their
// widest text, long texts wrapped where the page is too narrow, rows as high as their
// tallest cell, and a table still too wide drawn smaller as a whole. Paints page `onlyPage`, or all pages (calling newPage between
// them) when onlyPage < 0; returns the number of pages.
int PaintGridTable(QPainter* painter, const QRect& area, const GridTable& table, const QString& title,
                   const std::function<void()>& newPage, int onlyPage = -1, const GridPrintLayout& layout = {});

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

} // namespace wlq
