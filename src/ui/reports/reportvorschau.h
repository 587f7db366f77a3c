#pragma once
// Report printing: the print preview of a finished report (pages, zoom, print, save as PDF).
#include "core/report/engine.h"
#include "core/state/records.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace wlq {

class SvgImageList;

// The preview of a report: the pages on white paper, page navigation (also thumbnails at the
// left), zoom, printing and saving as PDF. Its place on the screen is kept in a window
// record (left, top, client width and height).
class TfReportVorschau : public QDialog {
    Q_OBJECT
public:
    TfReportVorschau(report::Document doc, tFormular* place, QWidget* parent = nullptr);
    ~TfReportVorschau() override;

    const report::Document& document() const { return doc_; }
    int pageCount() const { return int(doc_.pages.size()); }
    int currentPage() const { return page_; } // from 0
    void showPage(int index);

    // Zoom: fit the whole page, fit the page width, or a percentage of the real size.
    enum class Zoom { GanzeSeite, Seitenbreite, Prozent };
    void setZoom(Zoom mode, int percent = 100);
    double pixelsPerMm() const;

    // "Drucken": the printer dialog, then every page (or the chosen range) to the printer.
    void print();
    // "Als PDF speichern": a file name, then the PDF; a failure is reported.
    void savePdf();

    // The printer dialog and the file choice; tests replace them. The printer hook gets a
    // printer set up for the report and answers whether to print; the file hook gets the
    // suggested name and answers the chosen one ('' cancels).
    using PrinterHook = std::function<bool(QPrinter& printer)>;
    using PdfFileHook = std::function<QString(const QString& suggested)>;
    static void setPrinterHook(PrinterHook hook);
    static void setPdfFileHook(PdfFileHook hook);

    QToolBar* toolbar;
    QAction* actErste;
    QAction* actZurueck;
    QAction* actWeiter;
    QAction* actLetzte;
    QAction* actDrucken;
    QAction* actPdf;
    QAction* actSchliessen;
    QSpinBox* seite;
    QLabel* seitenText;
    QComboBox* zoomBox;
    QListWidget* miniaturen;
    QScrollArea* flaeche;
    QLabel* blatt;

protected:
    void closeEvent(QCloseEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool event(QEvent* ev) override;

private:
    void render();
    void storePlace();
    report::Document doc_;
    tFormular* place_;
    SvgImageList* images_;
    int page_ = 0;
    Zoom zoom_ = Zoom::GanzeSeite;
    int percent_ = 100;
    bool stored_ = false;
    QSize renderedFor_;
};

// Shows the preview modally (a runner set for tests gets the window instead and closes it).
void ShowReportVorschau(const report::Document& doc, tFormular* place, QWidget* parent = nullptr);
using ReportVorschauRunner = std::function<void(TfReportVorschau& window)>;
void SetReportVorschauRunner(ReportVorschauRunner runner);

} // namespace wlq
