#pragma once
// Moving grid contents out of the program: files (CSV, Excel, HTML, PDF, RTF, Word), the
// clipboard, and the HTML table writer that the protocol report is built with.
#include "core/state/records.h"
#include "widgets/grid/grid.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;

namespace wlq {

// Format letters: C CSV, E Excel (.xlsx), H HTML, P PDF, R RTF, W Word (RTF content under
// ".doc"), X clipboard as HTML (with a plain-text copy), Z clipboard as text.
bool IsFileExportFormat(QChar letter); // C E H P R W
// Default extension with its dot ("" for other letters).
QString DefaultExportExtension(QChar letter);
// The name with the letter's default extension added when it has none; a name with any
// extension keeps it whatever the format.
QString WithDefaultExtension(const QString& fileName, QChar letter);

// Asks the user for format and file (the export-format dialog installs itself here).
// Leaves "~" in the letter when the user closes without choosing.
using ExportFormatChooser = std::function<void(tExportFormat&)>;
// Returns the one installed before.
ExportFormatChooser SetExportFormatChooser(ExportFormatChooser chooser);

// The publisher named in the document information of PDF files.
QString ExportPublisher();

// Exports what the grid shows (titles, shown rows, visible columns in visual order).
// format ' ' keeps the last letter (ExportFormat.Format); a non-empty fileName replaces the
// last file name. Without a file name, and for a file letter, the export-format dialog asks.
// Returns true when a file was written or the clipboard filled. The file is written under
// its name as given.
bool ExportGrid(const Grid& grid, QChar format, const QString& fileName);
bool ExportTable(const GridTable& table, QChar format, const QString& fileName);

// The text of a CSV cell as no spreadsheet runs it: a text starting with "=", "+", "-",
// "@", TAB or CR gets a leading apostrophe. A plain number ("-2", "+1,5") and a lone "+" or
// "-" (a warning mark) stay as they are: spreadsheets read them as a number or as text.
QString GuardSpreadsheetFormula(const QString& text);

// Excel holds at most this many characters (UTF-16 units, as Excel counts) in a cell.
inline constexpr qsizetype kXlsxCellLimit = 32767;
// A cell whose text the Excel writer cut to kXlsxCellLimit: row and column in the table,
// and the length of the whole text.
struct XlsxCutCell {
    int row = 0;
    int col = 0;
    qsizetype length = 0;
};

// The writers (no questions, no messages). Errors as false.
QByteArray TableToCsv(const GridTable& table);          // UTF-8 with BOM, ";", CR LF, formulas guarded
QByteArray TableToHtmlDocument(const GridTable& table); // UTF-8, colours and fonts kept
QByteArray TableToRtf(const GridTable& table);          // RTF 1, Windows-1252 + \u escapes
QString TableToText(const GridTable& table);            // TAB between cells, LF between rows
QString TableToHtmlFragment(const GridTable& table);    // a <table> for the clipboard
// Every cell as text; a text longer than kXlsxCellLimit is cut to it (never inside a
// character) and listed in *cut. The workbook is put together in the data folder's Temp
// folder (0700; made again when missing), without a data folder in the target's folder, and
// then replaces the target whole. When it cannot be put together in the Temp folder, *error
// says so with the cause (German); a failure at the target leaves it empty.
bool WriteTableXlsx(const GridTable& table, const QString& fileName, QList<XlsxCutCell>* cut = nullptr,
                    QString* error = nullptr);
bool WriteTablePdf(const GridTable& table, const QString& fileName);
QMimeData* TableToMimeData(const GridTable& table, bool html);

// & < > " as entities.
QString HtmlEscape(const QString& text);

// The HTML table writer. grid[r][c] is the text of row r, column c (rows may differ in
// length; missing cells are empty). Writes, with CR LF line ends: the header file's lines,
// in append mode the lines the file held before, Text1 and Text2 as text blocks, the table,
// Text3 and the footer file's lines. Rows and columns 0..255 whose cells are all blank are
// left out. Cell texts are escaped; a "<br>" in them (and any line break) becomes a line
// break, nothing else becomes markup. Only cells for which cellCodes answers true read the
// program's own codes: "~id~" anywhere in the text gives the cell that id, and "td:" style
// ";" puts the style text into the opening tag. Text blocks are the caller's markup.
// False when the file cannot be created.
bool WriteGridAsHtml(const QList<QStringList>& grid, const QString& fileName, const QString& headerFile,
                     const QString& footerFile, const QString& text1, const QString& text2,
                     const QString& text3, bool append, const QSet<int>& rightColumns,
                     const QSet<int>& centerColumns, bool headerRow,
                     const std::function<bool(int row, int col)>& cellCodes = {});

// First data row (0-based real row) whose cell in column col equals text exactly; -1 when none.
int FindGridRow(const Grid& grid, const QString& text, int col);
// Writes 1, 2, ... into column col of the shown rows, top down; rows filtered out keep theirs.
void NumberGridRows(Grid& grid, int col);

} // namespace wlq
