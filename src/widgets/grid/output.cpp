/*
 * Turns the grid's current view into a printable table and sends it to PaintGridTable for
 * printing, page counting and a print preview. shownTable takes the visible columns in header
 * order and the shown rows in the proxy's order. print paints every page onto the printer's device
 * and returns an error text, or an empty string on success. printPageCount runs the same layout on
 * a one-pixel image and paints nothing. printPreview connects the preview dialog to print and
 * writes the dialog's final geometry back into the caller's tFormular.
 */
#include "widgets/grid/grid.h"

#include "core/services/dialogs.h"
#include "shared/speicher.h"
#include "widgets/druckausgabe.h"
#include "widgets/formstate.h"
#include "widgets/grid/model.h"
#include "widgets/grid/view.h"
#include "widgets/styling.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace wlq {

// --- output ---

GridTable Grid::shownTable(bool withTitles,
                           const std::function<QString(int, int, const QString&)>& displayText) const {
    GridTable t;
    // One header row makes the painter draw the first row as titles on every page, in bold on
    // grey.
    t.headerRows = withTitles ? 1 : 0;
    QList<int> cols;
    // Real column indices are collected in view order: if real column 2 was dragged to the front,
    // cols is {2, 0, 1}.
    for (int v = 0; v < columnCount(); ++v)
        if (!isColumnHidden(realColumn(v)))
            cols << realColumn(v);
    for (int c : cols)
        t.columnWidths << columnWidth(c);
    if (withTitles) {
        QList<GridExportCell> row;
        for (int c : cols) {
            GridExportCell x;
            x.text = title(c);
            x.bold = true;
            row << x;
        }
        t.rows << row;
    }
    // Only rows the proxy shows, in its order, so the printout follows the current filter and
    // sort.
    for (int s = 0; s < shownRowCount(); ++s) {
        const int r = realRow(s);
        QList<GridExportCell> row;
        for (int c : cols) {
            const GridModel::Cell& cell = model_->cell(r, c);
            GridExportCell x;
            // The hook gets the real row and column together with the stored text.
            x.text = displayText ? displayText(r, c, cell.text) : cell.text;
            if (cell.checked.has_value() || model_->column(c).checkBoxes) {
                // A check box goes out as a mark, so exports and printouts keep the ticks.
                const bool on = cell.checked.value_or(false);
                // A box cell with text of its own keeps that text; a cell in a check-box column
                // with no value counts as unticked and prints empty.
                if (cell.text.isEmpty())
                    x.text = on ? QStringLiteral("X") : QString();
            }
            x.background = cell.background;
            x.foreground = cell.foreground;
            // Only boldness and italics carry over from a cell font; the family and size come from
            // the print layout.
            if (cell.font) {
                x.bold = cell.font->bold();
                x.italic = cell.font->italic();
            }
            x.align = model_->column(c).align;
            row << x;
        }
        t.rows << row;
    }
    return t;
}

QString Grid::print(QPrinter* printer, const QString& title) const {
    // Onto the printer, or into the PDF file it was set to write (checked, as every file).
    const int dpi = printer->resolution();
    return DruckeAuf(*printer, [&](QPagedPaintDevice& device) {
        QPainter p;
        if (!p.begin(&device))
            return QStringLiteral("Die Druckausgabe lässt sich nicht beginnen.");
        const QRect area(QPoint(0, 0), device.pageLayout().paintRectPixels(dpi).size());
        // Page index -1 paints every page and calls newPage between pages.
        PaintGridTable(&p, area, shownTable(true, printLayout_.displayText), title, [&device] { device.newPage(); },
                        -1, printLayout_);
        return p.end() ? QString() : QStringLiteral("Die Druckausgabe lässt sich nicht abschließen.");
    });
}

int Grid::printPageCount(QPrinter* printer, const QString& title) const {
    QImage dummy(1, 1, QImage::Format_RGB32);
    // A meter is 0.0254 of an inch, so at 1200 dpi this gives int(47244.09) = 47244 dots per
    // meter, and fonts are measured as on the printer.
    dummy.setDotsPerMeterX(int(printer->resolution() / 0.0254));
    dummy.setDotsPerMeterY(int(printer->resolution() / 0.0254));
    QPainter p(&dummy);
    const QRect area(QPoint(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());
    // No page has index 1 << 30, so nothing is drawn and newPage is never called; only the page
    // count comes back.
    return PaintGridTable(&p, area, shownTable(true, printLayout_.displayText), title, {}, 1 << 30, printLayout_);
}

void Grid::printPreview(const QString& title, QWidget* parent, tFormular* place) {
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(printLayout_.jobName.isEmpty() ? title : printLayout_.jobName);
        if (printLayout_.landscape)
            printer.setPageOrientation(QPageLayout::Landscape);
        QPrintPreviewDialog dlg(&printer, parent ? parent : this);
        dlg.setWindowTitle(printLayout_.previewCaption.isEmpty() ? QStringLiteral("Druckvorschau")
                                                                : printLayout_.previewCaption);
        // The button is added only if the dialog has a tool bar; findChild returns the first one.
        if (auto* leiste = dlg.findChild<QToolBar*>()) {
            // Closing has a button of its own, as in the program's other previews (Escape and
            // the close box do the same).
            leiste->addSeparator();
            QAction* schliessen = leiste->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                                    QStringLiteral("Schließen"));
            schliessen->setToolTip(QStringLiteral("Vorschau schließen"));
            connect(schliessen, &QAction::triggered, &dlg, &QDialog::reject);
            if (auto* knopf = qobject_cast<QToolButton*>(leiste->widgetForAction(schliessen)))
                knopf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            GanzeWerkzeugleiste(&dlg, leiste);
        }
        EinSymbolJeAktion(&dlg);
        PlaceFormular(&dlg, place ? *place : tFormular(), ErsteGroesse::Inhalt, QSize(1000, 900));
        // Each time the preview asks for pages it repaints them through print; a failure shows its
        // text in an error box.
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, title](QPrinter* pr) {
            if (const QString fehler = print(pr, title); !fehler.isEmpty())
                ShowMessageDlg(fehler, mtError, mbOK);
        });
        dlg.exec();
        // The geometry is written back only after exec returns, that is, once the dialog has
        // closed.
        if (place) {
            place->L = dlg.pos().x();
            place->T = dlg.pos().y();
            place->W = dlg.width();
            place->H = dlg.height();
        }
    }
    // The preview held every page (a list of thousands of rows: hundreds of pages); they are
    // freed with it, and the memory goes back to the system.
    ReleaseFreedMemory();
}

} // namespace wlq
