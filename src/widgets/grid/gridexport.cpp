/*
 * Turns a GridTable (title rows first, then cells with text and looks) into CSV, a whole HTML page
 * or an HTML fragment, tab-separated clipboard text, RTF, an Excel workbook via libxlsxwriter, or
 * a PDF drawn by PaintGridTable. ExportTable is the entry point: it stores the format letter and
 * file name in the global ExportFormat and asks the chooser when no name was given, except for the
 * clipboard letters X and Z. It then adds a default extension, checks the target, writes, and
 * reports in a dialog. Byte outputs are replaced whole through writeBytes with mode 0600, and an
 * Excel workbook is first built and checked in a scratch file. WriteGridAsHtml builds a separate
 * HTML page from a string grid with header, footer and text blocks, and two small helpers search
 * or number a Grid's rows.
 */
#include "widgets/grid/gridexport.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/services/fileutils_ui.h"
#include "core/state/wlqdat.h"
#include "shared/atomicfile.h"
#include "shared/fileutils.h"
#include "shared/pdfdatei.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace wlq {

namespace {

// Category for the export's warnings; with QtInfoMsg as threshold, debug messages of this category
// are off by default.
Q_LOGGING_CATEGORY(lcExport, "wlq.export", QtInfoMsg)

ExportFormatChooser& chooser() {
    // Made on first use; SetExportFormatChooser swaps it and ExportTable calls it when no file
    // name was given.
    static ExportFormatChooser c;
    return c;
}

// True without asking when the file does not exist yet; otherwise the teacher's Yes decides.
// ExportTable asks this only for the letters E and R.
bool askOverwrite(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return true;
    return ShowMessageDlg(QStringLiteral("Exportdatei ") + QFileInfo(fileName).fileName() +
                              QStringLiteral(" bereits vorhanden - Überschreiben?"),
                          mtConfirmation, mbYes | mbNo, 0, mrNo) == mrYes;
}

// Exports show pupils' data: the teacher's alone, whatever the umask. An existing file is
// replaced only by a whole new one.
constexpr int kExportMode = 0600;

// Every byte output of this file ends here: CSV, HTML, RTF, the finished Excel bytes and
// WriteGridAsHtml.
bool writeBytes(const QString& fileName, const QByteArray& bytes) {
    return AtomicFile::writeWhole(fileName, bytes, kExportMode);
}

// "#rrggbb": any alpha of the colour is dropped.
QString cssColor(const QColor& c) { return c.name(QColor::HexRgb); }

// Text for the HTML and clipboard outputs: escaped, line breaks as <br>.
QString htmlCellText(const QString& text) {
    // Escaping comes first so the <br> tags put in below stay markup; "\r\n" is replaced before
    // the single characters so a Windows line break gives one <br>, not two.
    QString t = HtmlEscape(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return t;
}

} // namespace

// The letters with a file behind them; the clipboard letters X and Z are not among them.
bool IsFileExportFormat(QChar letter) {
    return QStringLiteral("CEHPRW").contains(letter) && !letter.isNull();
}

// An unknown letter gives an empty extension, so WithDefaultExtension then leaves the name as it
// is.
QString DefaultExportExtension(QChar letter) {
    switch (letter.unicode()) {
    case 'C': return QStringLiteral(".csv");
    case 'E': return QStringLiteral(".xlsx");
    case 'H': return QStringLiteral(".htm");
    case 'P': return QStringLiteral(".pdf");
    case 'R': return QStringLiteral(".rtf");
    case 'W': return QStringLiteral(".doc");
    default: return {};
    }
}

// Example: "noten" with 'C' becomes "noten.csv"; "noten.txt" keeps its own suffix; an empty name
// stays empty.
QString WithDefaultExtension(const QString& fileName, QChar letter) {
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + DefaultExportExtension(letter);
}

// Returns the chooser that was set before, so a caller can put it back later.
ExportFormatChooser SetExportFormatChooser(ExportFormatChooser c) { return std::exchange(chooser(), std::move(c)); }

QString ExportPublisher() {
    return QStringLiteral("WLQ-Zensurwerker");
}

// Only &, <, > and the double quote are replaced; everything else, the apostrophe too, is copied
// as is.
QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += ch;
        }
    }
    return out;
}

// --- CSV ----------------------------------------------------------------------------------

QString GuardSpreadsheetFormula(const QString& text) {
    // A text starting with =, +, -, @, a tab or CR gets an apostrophe in front, unless it is a
    // lone sign or a plain number. Example: "=SUMME(A1)" becomes "'=SUMME(A1)", "-1,5" stays,
    // "-1e5" becomes "'-1e5".
    if (text.isEmpty() || !QStringLiteral("=+-@\t\r").contains(text.front()))
        return text;
    if (text == QLatin1String("+") || text == QLatin1String("-"))
        return text;
    // ASCII digits only: a spreadsheet reads these as a number, never as a formula.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    // At most one decimal part, with point or comma: "+2,5" passes, "1.2.3" does not.
    if (number.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

// Semicolon-separated records ending in CRLF, every cell guarded against formulas before it is
// quoted.
QByteArray TableToCsv(const GridTable& table) {
    QString out;
    for (const auto& row : table.rows) {
        QStringList cells;
        for (const GridExportCell& c : row) {
            // Every cell is text (titles, names, remarks alike): one that a spreadsheet
            // opening the file would run as a formula goes behind an apostrophe.
            QString t = GuardSpreadsheetFormula(c.text);
            // Empty cells and cells with quotes are quoted as always; a cell holding the
            // delimiter or a line break must be quoted too, or it would split the record.
            if (t.isEmpty() || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char(';')) ||
                t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
                // Inner quotes are doubled: He said "hi" becomes "He said ""hi""" once the outer
                // quotes are added.
                t.replace(QLatin1String("\""), QLatin1String("\"\""));
                t = QLatin1Char('"') + t + QLatin1Char('"');
            }
            cells << t;
        }
        out += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    // The UTF-8 byte order mark goes in front of the UTF-8 text, marking the file's encoding to
    // the program that opens it.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

// --- HTML document and clipboard ------------------------------------------------------------

static QString cellStyle(const GridExportCell& c, bool header) {
    // Builds an inline style attribute with a leading blank, or an empty string when the cell has
    // no look of its own. Bold is left out in title cells, which th already sets. Right alignment
    // wins over centre.
    QStringList css;
    if (c.background.isValid())
        css << QStringLiteral("background-color:") + cssColor(c.background);
    if (c.foreground.isValid())
        css << QStringLiteral("color:") + cssColor(c.foreground);
    if (c.bold && !header)
        css << QStringLiteral("font-weight:bold");
    if (c.italic)
        css << QStringLiteral("font-style:italic");
    if (c.align & Qt::AlignRight)
        css << QStringLiteral("text-align:right");
    else if (c.align & Qt::AlignHCenter)
        css << QStringLiteral("text-align:center");
    return css.isEmpty() ? QString() : QStringLiteral(" style=\"") + css.join(QLatin1Char(';')) + QLatin1Char('"');
}

// Rows below table.headerRows become th cells, the others td; each cell's style comes from
// cellStyle.
QString TableToHtmlFragment(const GridTable& table) {
    QString out = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\r\n");
    for (int r = 0; r < table.rows.size(); ++r) {
        const bool header = r < table.headerRows;
        out += QLatin1String("<tr>");
        for (const GridExportCell& c : table.rows[r]) {
            const char* tag = header ? "th" : "td";
            out += QLatin1Char('<') + QLatin1String(tag) + cellStyle(c, header) + QLatin1Char('>') +
                   htmlCellText(c.text) + QLatin1String("</") + QLatin1String(tag) + QLatin1Char('>');
        }
        out += QLatin1String("</tr>\r\n");
    }
    out += QLatin1String("</table>\r\n");
    return out;
}

QByteArray TableToHtmlDocument(const GridTable& table) {
    // The embedded style gives title cells a grey background and left alignment; the charset meta
    // matches the toUtf8 encoding below.
    QString out = QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Export</title>\r\n"
        "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
        "th{background-color:#e0e0e0;text-align:left}</style>\r\n</head>\r\n<body>\r\n");
    out += TableToHtmlFragment(table);
    out += QLatin1String("</body>\r\n</html>\r\n");
    return out.toUtf8();
}

// Tabs and line breaks inside a cell become blanks, so each row stays one line and a tab always
// separates columns when the text is pasted.
QString TableToText(const GridTable& table) {
    QString out;
    for (const auto& row : table.rows) {
        QStringList cells;
        for (const GridExportCell& c : row) {
            QString t = c.text;
            t.replace(QLatin1Char('\t'), QLatin1Char(' '));
            t.replace(QLatin1String("\r\n"), QLatin1String(" "));
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
            t.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cells << t;
        }
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

// The caller owns the returned object; ExportTable hands it to the clipboard, which takes it over.
// Plain text is always set, HTML only for the letter X.
QMimeData* TableToMimeData(const GridTable& table, bool html) {
    auto* mime = new QMimeData;
    mime->setText(TableToText(table));
    if (html)
        mime->setHtml(QStringLiteral("<html><body>\r\n") + TableToHtmlFragment(table) +
                      QStringLiteral("</body></html>"));
    return mime;
}

// --- RTF ------------------------------------------------------------------------------------

namespace {

QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\r') {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // Unicode with a Windows-1252 fallback for old readers (\uc1).
            const QByteArray fb = encodeWindows1252(QStringView(text).mid(i, 1), '?');
            out += "\\u" + QByteArray::number(qint16(u)) + ' ';
            // A character that Windows-1252 cannot encode falls back to '?'.
            const unsigned char b = fb.isEmpty() ? '?' : static_cast<unsigned char>(fb[0]);
            if (b < 0x80)
                out += char(b);
            else
                out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
        }
    }
    return out;
}

} // namespace

// Every colour is collected before any output, so the colour table can be written in front. Index
// 0 stays "auto", the header grey is always 1, and cell colours follow in the order first met. The
// later colourIndex calls find their colour and return its index without adding one.
QByteArray TableToRtf(const GridTable& table) {
    // Colour table: index 0 is "auto"; colours of the cells follow.
    QList<QColor> colours;
    auto colourIndex = [&colours](const QColor& c) {
        // An invalid colour, meaning none set, maps to 0, the default colour.
        if (!c.isValid())
            return 0;
        const QColor rgb = c.toRgb();
        for (int i = 0; i < colours.size(); ++i)
            if (colours[i].rgb() == rgb.rgb())
                return i + 1;
        colours << rgb;
        return int(colours.size());
    };
    const QColor headerGrey(0xE0, 0xE0, 0xE0);
    colourIndex(headerGrey);
    for (const auto& row : table.rows)
        for (const GridExportCell& c : row) {
            colourIndex(c.background);
            colourIndex(c.foreground);
        }

    // Widths in twips, from the longest text of each column: at least 4 and at most 60 characters,
    // 120 twips each, plus 240. Example: a longest text of 10 characters gives 1440 twips. Every
    // row is expected to have columnCount() cells.
    const int cols = table.columnCount();
    QList<int> widths(cols, 0); // twips
    for (int c = 0; c < cols; ++c) {
        int chars = 4;
        for (const auto& row : table.rows)
            chars = std::max(chars, int(row[c].text.size()));
        widths[c] = std::min(chars, 60) * 120 + 240;
    }

    // The header names the cp1252 code page used by the fallback bytes, and Arial as font 0. The
    // colour table opens with ';', which is the auto entry 0.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl;";
    for (const QColor& c : colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    // \fs20 sets 10-point text (RTF counts half-points).
    out += "}\r\n\\viewkind4\\pard\\plain\\f0\\fs20\r\n";
    for (int r = 0; r < table.rows.size(); ++r) {
        const bool header = r < table.headerRows;
        const auto& row = table.rows[r];
        // \trhdr marks title rows, which RTF readers repeat at the top of each page.
        out += "\\trowd\\trgaph70\\trleft0";
        if (header)
            out += "\\trhdr";
        int x = 0;
        for (int c = 0; c < cols; ++c) {
            out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            const QColor bg = header ? headerGrey : row[c].background;
            if (bg.isValid())
                out += "\\clcbpat" + QByteArray::number(colourIndex(bg));
            // \cellx takes the right edge of the cell, so the widths add up: 1440 and 960 give
            // \cellx1440 and \cellx2400.
            x += widths[c];
            out += "\\cellx" + QByteArray::number(x);
        }
        out += "\r\n";
        for (int c = 0; c < cols; ++c) {
            const GridExportCell& cell = row[c];
            // Body cells keep their alignment; title cells stay left-aligned.
            out += "\\pard\\intbl";
            if (!header && (cell.align & Qt::AlignRight))
                out += "\\qr";
            else if (!header && (cell.align & Qt::AlignHCenter))
                out += "\\qc";
            out += ' ';
            QByteArray group;
            if (header || cell.bold)
                group += "\\b";
            if (cell.italic)
                group += "\\i";
            if (cell.foreground.isValid())
                group += "\\cf" + QByteArray::number(colourIndex(cell.foreground));
            // The braces keep bold, italic and colour inside this cell.
            out += '{';
            if (!group.isEmpty())
                out += group + ' '; // the blank ends the control word and is not text
            out += rtfText(cell.text);
            out += "}\\cell\r\n";
        }
        out += "\\row\r\n";
    }
    out += "\\pard\\par\r\n}\r\n";
    return out;
}

// --- Excel ----------------------------------------------------------------------------------

namespace {

// The library writes the workbook's parts into temporary files of `scratchFolder` (and
// removes them) before it packs them into `fileName`. LXW_NO_ERROR or its error; *cellsOk
// false when the library refused a cell (left out of the file: the export has failed).
lxw_error buildXlsx(const GridTable& table, const QString& fileName, const QString& scratchFolder,
                    QList<XlsxCutCell>* cut, bool* cellsOk) {
    // options.tmpdir points into tmpdir's buffer, so tmpdir has to live until workbook_close at
    // the end of this function.
    const QByteArray path = QFile::encodeName(fileName);
    QByteArray tmpdir = QFile::encodeName(scratchFolder);
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        workbook_close(wb);
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    // One format per look (bold, italic, colours, alignment), made once.
    std::map<std::tuple<bool, bool, QRgb, QRgb, int, bool>, lxw_format*> formats;
    auto formatFor = [&](const GridExportCell& c, bool header) {
        const bool bold = header || c.bold;
        const QRgb bg = header ? qRgb(0xE0, 0xE0, 0xE0) : (c.background.isValid() ? c.background.rgb() : 0);
        const QRgb fg = c.foreground.isValid() ? c.foreground.rgb() : 0;
        // Alignment code: 0 left (always for titles), 1 right, 2 centred.
        const int align = header ? 0 : (c.align & Qt::AlignRight ? 1 : (c.align & Qt::AlignHCenter ? 2 : 0));
        const bool hasBg = header || c.background.isValid();
        const auto key = std::make_tuple(bold, c.italic, bg, fg, align, hasBg);
        auto it = formats.find(key);
        if (it != formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(wb);
        // Every format wraps text, aligns it to the top and draws a thin border.
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        format_set_border(f, LXW_BORDER_THIN);
        if (bold)
            format_set_bold(f);
        if (c.italic)
            format_set_italic(f);
        if (hasBg) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            // The library takes 0xRRGGBB, so the alpha byte of the QRgb is masked off.
            format_set_bg_color(f, bg & 0xFFFFFF);
        }
        if (c.foreground.isValid())
            format_set_font_color(f, fg & 0xFFFFFF);
        if (align == 1)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else if (align == 2)
            format_set_align(f, LXW_ALIGN_CENTER);
        formats[key] = f;
        return f;
    };
    const int cols = table.columnCount();
    // Column widths in characters: at least 4 and at most 60 per cell, plus 2. Example: a longest
    // text of 80 characters gives a width of 62.
    QList<int> chars(cols, 4);
    // A cell libxlsxwriter refuses is left out of the file: the export has then failed.
    bool cellsWritten = true;
    for (int r = 0; r < table.rows.size(); ++r) {
        const bool header = r < table.headerRows;
        for (int c = 0; c < cols; ++c) {
            const GridExportCell& cell = table.rows[r][c];
            chars[c] = std::max(chars[c], int(std::min(cell.text.size(), qsizetype(60))));
            QStringView text(cell.text);
            // Text over kXlsxCellLimit UTF-16 units is cut to that limit. If the last kept unit is
            // a high surrogate, it is dropped too, so no half character is written. The cell's
            // table position and full length go into `cut`.
            if (text.size() > kXlsxCellLimit) {
                qsizetype n = kXlsxCellLimit;
                if (text.at(n - 1).isHighSurrogate())
                    --n; // the character's other half lies beyond the limit
                text = text.left(n);
                if (cut)
                    cut->append({r, c, cell.text.size()});
            }
            lxw_format* f = formatFor(cell, header);
            lxw_error rc;
            // An empty cell is written blank so it still gets its border and background.
            if (text.isEmpty())
                rc = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
            else
                rc = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), f);
            // A refused cell does not stop the loop; the result is reported through *cellsOk.
            cellsWritten = cellsWritten && rc == LXW_NO_ERROR;
        }
    }
    for (int c = 0; c < cols; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(chars[c], 60) + 2, nullptr);
    // The title rows stay frozen at the top while the sheet scrolls.
    if (table.headerRows > 0)
        worksheet_freeze_panes(ws, lxw_row_t(table.headerRows), 0);
    *cellsOk = cellsWritten;
    // Packing the workbook happens here, so its error is the function's result.
    return workbook_close(wb);
}

// Why the library failed in `folder`: its calls leave errno of the step that failed (a full
// disk shows as the folder's file system without a free block, whatever errno says).
int buildErrno(const QString& folder, int err) {
    // A free space of 0 in the folder counts as a full disk, whatever errno says; otherwise a zero
    // errno counts as EIO.
    if (FreierPlatz(folder) == 0)
        return ENOSPC;
    return err != 0 ? err : EIO;
}

// The folder the workbook is put together in: the data folder's Temp folder (0700, made
// again when it went missing), else, without a data folder, the target's own folder. '' with
// *err set when it cannot be had.
QString xlsxBuildFolder(const QString& target, bool* temp, int* err) {
    *temp = !WLQDat.TempPath.isEmpty();
    const QString folder = *temp ? WLQDat.TempPath : QFileInfo(target).absolutePath();
    const QByteArray path = QFile::encodeName(folder);
    if (*temp && !QFileInfo(folder).isDir()) {
        // EEXIST is accepted, and chmod sets 0700 whether mkdir made the folder or found it
        // already there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *err = errno;
            return {};
        }
        ::chmod(path.constData(), 0700);
    }
    return folder;
}

} // namespace

bool WriteTableXlsx(const GridTable& table, const QString& fileName, QList<XlsxCutCell>* cut, QString* error) {
    // The library writes straight to a file name: the workbook (and the parts it is packed
    // from) goes to the data folder's Temp folder first, under a locked scratch name, and
    // replaces the target only when it is whole.
    if (error)
        error->clear();
    // Copies the name, which the failed lambda below captures by reference.
    const QString ziel = fileName;
    bool inTemp = false;
    int err = 0;
    const QString folder = xlsxBuildFolder(fileName, &inTemp, &err);
    // Where it fails: in the Temp folder the teacher is told so, with the cause; in the
    // target's folder the caller's message about the target fits.
    const auto failed = [&](const QString& cause, const QString& detail) {
        qCWarning(lcExport).noquote() << "Excel workbook for" << ziel << "not built in" << folder << "-" << detail;
        if (error && inTemp)
            *error = QStringLiteral("Die Excel-Datei\r") + ziel
                     + QStringLiteral("\rkann nicht erstellt werden: Im Ordner für temporäre Dateien\r") + folder
                     + QStringLiteral("\rkann sie nicht zusammengestellt werden: ") + cause;
        return false;
    };
    // An empty folder comes only from a Temp folder that is missing and cannot be made.
    if (folder.isEmpty()) {
        const QString missing = WLQDat.TempPath;
        qCWarning(lcExport).noquote() << "no folder" << missing << "for the Excel workbook:" << std::strerror(err);
        if (error)
            *error = QStringLiteral("Die Excel-Datei\r") + ziel
                     + QStringLiteral("\rkann nicht erstellt werden: Der Ordner für temporäre Dateien\r") + missing
                     + QStringLiteral("\rfehlt und kann nicht angelegt werden: ") + AtomicFile::errorText(err);
        return false;
    }
    const ScratchFile built(folder);
    if (!built.ok())
        return failed(built.errorString(), built.errorDetail());
    // errno is cleared before the build and read right after it, so the cause given belongs to the
    // library's calls and not to an earlier or later step.
    errno = 0;
    bool cellsOk = false;
    const lxw_error rc = buildXlsx(table, built.fileName(), folder, cut, &cellsOk);
    const int buildErr = errno;
    if (rc != LXW_NO_ERROR) {
        const int cause = buildErrno(folder, buildErr);
        return failed(AtomicFile::errorText(cause),
                      QString::fromLatin1(lxw_strerror(rc)) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(cause)));
    }
    QFile f(built.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return failed(AtomicFile::errorText(EIO), f.errorString());
    const QByteArray bytes = f.readAll();
    // A complete zip archive ends with its end-of-central-directory record.
    if (f.error() != QFileDevice::NoError || bytes.size() < 22 || !bytes.right(22).startsWith("PK\x05\x06")) {
        const int cause = buildErrno(folder, 0);
        return failed(AtomicFile::errorText(cause), QStringLiteral("the workbook is cut short (%1 bytes)").arg(bytes.size()));
    }
    // A refused cell fails the export even though the workbook itself is complete.
    if (!cellsOk)
        return failed(QStringLiteral("Eine Zelle lässt sich nicht schreiben."), QStringLiteral("a cell was refused"));
    // Only the checked bytes reach the target, replacing it whole.
    return writeBytes(fileName, bytes);
}

// --- PDF ------------------------------------------------------------------------------------

bool WriteTablePdf(const GridTable& table, const QString& fileName) {
    // The lambda returns an empty string on success or a German error text; WritePdfFile passes
    // that text on, and an empty one means true.
    return WritePdfFile(fileName, [&](QPdfWriter& pdf) {
               pdf.setCreator(ExportPublisher());
               pdf.setTitle(QStringLiteral("Standard PDF-Export: ") + fileName);
               pdf.setPageSize(QPageSize(QPageSize::A4));
               pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
               // At 300 dpi, the paint rectangle below is counted in device pixels of that
               // resolution.
               pdf.setResolution(300);
               QPainter p;
               if (!p.begin(&pdf))
                   return QStringLiteral("Die Ausgabe lässt sich nicht beginnen.");
               const QRect area(QPoint(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
               // PaintGridTable calls the lambda whenever it needs a new page. The title is the
               // file name without its last extension: "liste.2024.pdf" gives "liste.2024".
               PaintGridTable(&p, area, table, QFileInfo(fileName).completeBaseName(), [&pdf] { pdf.newPage(); });
               return p.end() ? QString() : QStringLiteral("Die Ausgabe lässt sich nicht abschließen.");
           }).isEmpty();
}

// --- ExportGrid -----------------------------------------------------------------------------

namespace {

// How the teacher finds a cell: the sheet's row number with the row's first cell (a name,
// mostly) and the column's title, each cut to a readable length.
QString cutCellPlace(const GridTable& table, const XlsxCutCell& c) {
    // Blanks are collapsed; a text over 40 characters keeps 39 plus an ellipsis.
    auto kurz = [](const QString& text) {
        const QString t = text.simplified();
        return t.size() > 40 ? t.left(39) + QChar(0x2026) : t;
    };
    QString place = QStringLiteral("Zeile ") + QString::number(c.row + 1);
    // The row's first cell is named only when the cut cell is not itself that first cell; the
    // column title only when the table has title rows and the cut cell is not in row 0. Example:
    // row 4, column 3 gives "Zeile 5 (Klasse 7a), Spalte „Bemerkung“".
    const QString rowTitle = c.col > 0 ? kurz(table.rows[c.row][0].text) : QString();
    if (!rowTitle.isEmpty())
        place += QStringLiteral(" (") + rowTitle + QLatin1Char(')');
    const QString colTitle = table.headerRows > 0 && c.row > 0 ? kurz(table.rows[0][c.col].text) : QString();
    place += QStringLiteral(", Spalte ");
    if (colTitle.isEmpty())
        place += QString::number(c.col + 1);
    else
        place += QChar(0x201E) + colTitle + QChar(0x201C);
    return place;
}

QString zeichen(qsizetype n) {
    // German digit grouping: 12345 gives "12.345 Zeichen".
    return QLocale(QLocale::German).toString(n) + QStringLiteral(" Zeichen");
}

// The message's list stays short; the action log names every cell.
QString cutCellsMessage(const GridTable& table, const QList<XlsxCutCell>& cut) {
    // At most 20 cells are listed; with 23 cut cells, 20 lines follow plus "und 3 weitere". Lines
    // are joined with '\r' like the other messages of this file.
    constexpr int shown = 20;
    QStringList lines{QStringLiteral("Texte mit mehr als ") + zeichen(kXlsxCellLimit) +
                      QStringLiteral(" passen nicht in eine Excel-Zelle; diese Zellen wurden gekürzt:")};
    for (int i = 0; i < cut.size() && i < shown; ++i)
        lines << QStringLiteral("  - ") + cutCellPlace(table, cut[i]) + QStringLiteral(": ") + zeichen(cut[i].length);
    if (cut.size() > shown)
        lines << QStringLiteral("  - und %1 weitere (siehe Protokoll)").arg(cut.size() - shown);
    return lines.join(QLatin1Char('\r'));
}

void logCutCells(const GridTable& table, const QList<XlsxCutCell>& cut, const QString& target) {
    // One log line for each cut cell, with no limit.
    for (const XlsxCutCell& c : cut)
        WriteProtokoll(QStringLiteral("Excel-Export ") + target + QStringLiteral(": ") + cutCellPlace(table, c) +
                       QStringLiteral(" auf ") + zeichen(kXlsxCellLimit) + QStringLiteral(" gekürzt (von ") +
                       zeichen(c.length) + QLatin1Char(')'));
}

} // namespace

bool ExportGrid(const Grid& grid, QChar format, const QString& fileName) {
    // Exports what the grid shows: titles, shown rows and visible columns, with unchanged cell
    // texts.
    return ExportTable(grid.shownTable(), format, fileName);
}

bool ExportTable(const GridTable& table, QChar format, const QString& fileName) {
    // A blank format keeps the stored letter and an empty name keeps the stored file name. Either
    // way the global ExportFormat keeps what is set here, even when the export fails later.
    if (format != QLatin1Char(' '))
        ExportFormat.Format = format;
    if (!fileName.isEmpty())
        ExportFormat.FileName = fileName;
    if (fileName.isEmpty() && format != QLatin1Char('X') && format != QLatin1Char('Z')) {
        // Without a chooser the export ends quietly. Otherwise the letter and name are read back
        // from ExportFormat after the chooser call.
        if (!chooser())
            return false; // nobody to ask: nothing chosen
        chooser()(ExportFormat);
    }
    const QChar letter = ExportFormat.Format;
    if (IsFileExportFormat(letter)) {
        // The name stays as given (a case-sensitive file system keeps upper-case letters).
        const QString target = WithDefaultExtension(ExportFormat.FileName, letter);
        ExportFormat.FileName = target;
        // A target that is in use or refused by IsValidTargetFile ends the export without writing.
        if (IsFileInUse(target, QString(), true))
            return false;
        if (!IsValidTargetFile(target))
            return false;
        if ((letter == QLatin1Char('E') || letter == QLatin1Char('R')) && !askOverwrite(target))
            return false;
        bool written = false;
        QList<XlsxCutCell> cut;
        // Only WriteTableXlsx fills this, and only for a failure in the Temp folder.
        QString fehler; // a cause other than the target
        switch (letter.unicode()) {
        case 'C': written = writeBytes(target, TableToCsv(table)); break;
        case 'E': written = WriteTableXlsx(table, target, &cut, &fehler); break;
        case 'H': written = writeBytes(target, TableToHtmlDocument(table)); break;
        case 'P': written = WriteTablePdf(table, target); break;
        case 'R':
        case 'W': written = writeBytes(target, TableToRtf(table)); break;
        default: break;
        }
        // Cut Excel cells turn the success note into a warning that lists them.
        if (written && !cut.isEmpty()) {
            ShowTaskMessageDlg(QStringLiteral("Datenexport"), QStringLiteral("Daten wurden gespeichert"),
                               target + QStringLiteral("\r\r") + cutCellsMessage(table, cut), mtWarning, mbOK);
        } else if (written) {
            ShowTaskMessageDlg(QStringLiteral("Datenexport"), QStringLiteral("Daten wurden gespeichert"), target,
                               mtInformation, mbOK);
        } else if (!fehler.isEmpty()) { // as is the target
            ShowMessageDlg(fehler, mtError, mbOK);
        } else { // an existing file stays as it was
            ShowMessageDlg(QStringLiteral("Die Datei\r") + target + QStringLiteral("\rkann nicht geschrieben werden!"),
                           mtError, mbOK);
        }
        // Cut cells are logged only for a written file, after the teacher has seen the dialog.
        if (written)
            logCutCells(table, cut, target);
        return written;
    }
    // Z puts plain text on the clipboard, X text and HTML; there is no failure case, so the result
    // is true.
    if (letter == QLatin1Char('Z') || letter == QLatin1Char('X')) {
        QApplication::clipboard()->setMimeData(TableToMimeData(table, letter == QLatin1Char('X')));
        ShowMessageDlg(QStringLiteral("Daten wurden in die Zwischenablage kopiert"), mtInformation, mbOK);
        return true;
    }
    // A letter that names neither a file nor the clipboard writes nothing and shows no message.
    return false;
}

// --- HTML table writer ----------------------------------------------------------------------

namespace {

// Our own text goes out as ASCII: anything beyond it as a numeric entity, so the file reads
// the same in any code page the header file was written in.
QByteArray asciiHtml(const QString& text) {
    // Works on UCS-4 code points, so a character outside the BMP becomes one entity: € gives
    // "&#8364;".
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> ucs = text.toUcs4();
    for (uint u : ucs) {
        if (u < 0x80)
            out += char(u);
        else
            out += "&#" + QByteArray::number(u) + ';';
    }
    return out;
}

void writeLine(QByteArray& out, const QByteArray& line) {
    out += line;
    out += "\r\n";
}

void writeTextBlock(QByteArray& out, const QString& block) {
    // A block is trimmed first, and an empty one writes nothing. "<hr>" alone becomes "<hr />".
    // "~n" writes n line breaks ("~3" gives three; a non-number gives none). Otherwise the first
    // '~' after the first character becomes <br>: "a~b~c" gives "a<br>b~c".
    const QString t = ConvertToHtmlEntities(block).trimmed();
    if (t.isEmpty())
        return;
    if (t == QLatin1String("<hr>")) {
        writeLine(out, "<hr />");
        return;
    }
    if (t.startsWith(QLatin1Char('~'))) {
        bool ok = false;
        int n = t.mid(1).trimmed().toInt(&ok);
        if (!ok)
            n = 0;
        for (int i = 0; i < n; ++i)
            writeLine(out, "<br>");
        return;
    }
    QString line = t;
    const int tilde = line.indexOf(QLatin1Char('~'), 1);
    if (tilde > 0)
        line.replace(tilde, 1, QLatin1String("<br>"));
    writeLine(out, asciiHtml(line));
}

// Escaped cell text; a "<br>" the program put into a message (and a real line break) stays
// a line break, nothing else in the data becomes markup.
QString escapedCellText(const QString& text) {
    // The data is escaped first; the pattern then turns an escaped <br>, <br/> or <BR /> back into
    // a real <br>.
    QString t = ConvertToHtmlEntities(HtmlEscape(text));
    static const QRegularExpression br(QStringLiteral("&lt;br\\s*/?&gt;"), QRegularExpression::CaseInsensitiveOption);
    t.replace(br, QStringLiteral("<br>"));
    t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return t;
}

} // namespace

bool WriteGridAsHtml(const QList<QStringList>& grid, const QString& fileName, const QString& headerFile,
                     const QString& footerFile, const QString& text1, const QString& text2,
                     const QString& text3, bool append, const QSet<int>& rightColumns,
                     const QSet<int>& centerColumns, bool headerRow,
                     const std::function<bool(int row, int col)>& cellCodes) {
    // The widest row sets the column count; cellAt gives an empty text past the end of a shorter
    // row.
    const int rows = int(grid.size());
    int cols = 0;
    for (const QStringList& r : grid)
        cols = std::max(cols, int(r.size()));
    auto cellAt = [&grid](int r, int c) { return c < grid[r].size() ? grid[r][c] : QString(); };

    QList<bool> emptyRow(rows, false), emptyCol(cols, false);
    // Only rows and columns 0 to 255 are checked for being wholly blank; later ones are always
    // written.
    for (int r = 0; r < rows && r <= 255; ++r) {
        bool empty = true;
        for (int c = 0; c < cols && empty; ++c)
            empty = cellAt(r, c).trimmed().isEmpty();
        emptyRow[r] = empty;
    }
    for (int c = 0; c < cols && c <= 255; ++c) {
        bool empty = true;
        for (int r = 0; r < rows && empty; ++r)
            empty = cellAt(r, c).trimmed().isEmpty();
        emptyCol[c] = empty;
    }

    // The earlier content is read before the file is created anew.
    QByteArray before;
    // With `append`, the existing file's lines are read before the file is replaced. The new page
    // then runs: header file, old content, text1, text2, table, text3, footer file.
    if (append && QFileInfo::exists(fileName)) {
        QBuffer buf(&before);
        buf.open(QIODevice::WriteOnly);
        AppendFileLines(buf, fileName);
    }

    QByteArray out;
    QBuffer sink(&out);
    // The buffer appends to `out`, and it is closed before the direct appends below so those do
    // not clash with it. The footer buffer likewise opens in Append mode at the current end.
    sink.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!headerFile.isEmpty())
        AppendFileLines(sink, headerFile);
    sink.write(before);
    sink.close();
    writeTextBlock(out, text1);
    writeTextBlock(out, text2);
    writeLine(out, "<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\">");
    for (int r = 0; r < rows; ++r) {
        if (emptyRow[r])
            continue;
        writeLine(out, "<tr>");
        for (int c = 0; c < cols; ++c) {
            if (emptyCol[c])
                continue;
            const bool codes = cellCodes && cellCodes(r, c);
            QString raw = cellAt(r, c).trimmed();
            QString id, style;
            // With cell codes, "~id~" gives the cell an id (an empty "~~" gives none) and "td:"
            // sets a style up to the next ';'. Whatever comes before that style is dropped.
            // Example: "~n3~td: class=x;Text" gives id "n3", style " class=x" and the text "Text".
            // A "td:" with no ';' leaves nothing, so the cell shows &nbsp;.
            if (codes) {
                const int a = raw.indexOf(QLatin1Char('~'));
                const int b = a >= 0 ? raw.indexOf(QLatin1Char('~'), a + 1) : -1;
                if (b > a + 1) {
                    id = raw.mid(a + 1, b - a - 1);
                    raw.remove(QLatin1Char('~') + id + QLatin1Char('~'));
                }
                const int td = raw.indexOf(QLatin1String("td:"));
                if (td >= 0) {
                    const int semi = raw.indexOf(QLatin1Char(';'), td + 3);
                    style = semi >= 0 ? raw.mid(td + 3, semi - td - 3) : raw.mid(td + 3);
                    const int at = raw.indexOf(style + QLatin1Char(';'));
                    raw = at >= 0 ? raw.mid(at + style.size() + 1) : QString();
                }
            }
            QString text = escapedCellText(raw).trimmed();
            // An empty cell gets &nbsp; so the browser still draws its border.
            if (text.isEmpty())
                text = QStringLiteral("&nbsp;");
            // Only row 0 becomes a title row, and only when headerRow is set.
            const bool th = headerRow && r == 0;
            QString line = th ? QStringLiteral("<th ") : QStringLiteral("<td ");
            if (rightColumns.contains(c))
                line += QLatin1String("align=\"right\"");
            if (centerColumns.contains(c))
                line += QLatin1String("align=\"center\"");
            if (!id.isEmpty())
                line += QLatin1String(" id=") + HtmlEscape(id);
            line += style;
            line += QLatin1Char('>') + text + (th ? QLatin1String("</th>") : QLatin1String("</td>"));
            // The whole tag line goes out as ASCII with numeric entities.
            writeLine(out, asciiHtml(line));
        }
        writeLine(out, "</tr>");
    }
    writeLine(out, "</table>");
    writeTextBlock(out, text3);
    if (!footerFile.isEmpty()) {
        QBuffer tail(&out);
        tail.open(QIODevice::WriteOnly | QIODevice::Append);
        AppendFileLines(tail, footerFile);
    }

    // The page is written whole; on failure an existing file stays as it was.
    return writeBytes(fileName, out);
}

// Searches real rows, filtered-out ones too, for an exact match in `col`; the first hit wins, and
// -1 means none.
int FindGridRow(const Grid& grid, const QString& text, int col) {
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.cell(r, col) == text)
            return r;
    return -1;
}

void NumberGridRows(Grid& grid, int col) {
    // Repainting is held off while each shown row gets its number, 1 to n in shown order, in `col`
    // of its real row; filtered-out rows are left untouched.
    grid.view()->setUpdatesEnabled(false);
    for (int s = 0; s < grid.shownRowCount(); ++s)
        grid.setCell(grid.realRow(s), col, QString::number(s + 1));
    grid.view()->setUpdatesEnabled(true);
}

} // namespace wlq
