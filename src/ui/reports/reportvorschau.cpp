/*
 * Builds and drives the print preview of a finished report. The constructor lays out a tool bar, a
 * list of thumbnails and a scroll area holding one label that shows the current page as a rendered
 * picture. Every way of moving between pages (buttons, spin box, thumbnails, keys) goes through
 * showPage, which clamps the index, updates the controls with their signals blocked and calls
 * render. Zoom changes go through setZoom, and the two fitting zooms render again when the visible
 * area is resized. Printing and PDF saving first ask a hook a test may set and otherwise open the
 * Qt dialogs. The window's place is written back once, on close or on destruction.
 */
#include "ui/reports/reportvorschau.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/speicher.h"
#include "widgets/druckausgabe.h"
#include "widgets/imagenames.h"
#include "widgets/formstate.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace wlq {

namespace {

// Function-local statics: each hook exists from first use to the end of the program and starts
// empty, so the real dialogs are used until a test sets one.
TfReportVorschau::PrinterHook& printerHook()
{
    static TfReportVorschau::PrinterHook hook;
    return hook;
}
TfReportVorschau::PdfFileHook& pdfFileHook()
{
    static TfReportVorschau::PdfFileHook hook;
    return hook;
}
ReportVorschauRunner& vorschauRunner()
{
    static ReportVorschauRunner runner;
    return runner;
}

// Shown alone, or followed by the current status tip (see event()).
const QString kTitel = QStringLiteral("Druckvorschau");
constexpr int kPaper = 12; // pixels of grey around the page

} // namespace

void TfReportVorschau::setPrinterHook(PrinterHook hook) { printerHook() = std::move(hook); }
void TfReportVorschau::setPdfFileHook(PdfFileHook hook) { pdfFileHook() = std::move(hook); }
void SetReportVorschauRunner(ReportVorschauRunner runner) { vorschauRunner() = std::move(runner); }

// place_ may be null; then no place is stored, and placement starts from a default-constructed
// record.
TfReportVorschau::TfReportVorschau(report::Document doc, tFormular* place, QWidget* parent)
    : QDialog(parent), doc_(std::move(doc)), place_(place)
{
    setObjectName(QStringLiteral("TfReportVorschau"));
    setWindowTitle(kTitel);
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    images_ = CreateWindowImages(this, QStringLiteral("TfReportVorschau"), QSize(24, 24));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(toolbar);

    // Each action is owned by the dialog, and its hint is both tooltip and status tip, so hovering
    // it puts the hint into the window title through event(). An empty key sequence leaves the
    // action without a shortcut.
    const auto action = [&](const QString& text, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    actDrucken = action(QStringLiteral("Drucken"), QStringLiteral("Report auf einem Drucker ausgeben (Strg+P)"),
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    actPdf = action(QStringLiteral("Als PDF speichern"), QStringLiteral("Report als PDF-Datei speichern (Strg+S)"),
                    QKeySequence(Qt::CTRL | Qt::Key_S));
    actErste = action(QStringLiteral("Erste"), QStringLiteral("Erste Seite (Pos1)"), {});
    actZurueck = action(QStringLiteral("Zurück"), QStringLiteral("Vorige Seite (Bild auf)"), {});
    actWeiter = action(QStringLiteral("Weiter"), QStringLiteral("Nächste Seite (Bild ab)"), {});
    actLetzte = action(QStringLiteral("Letzte"), QStringLiteral("Letzte Seite (Ende)"), {});
    actSchliessen = action(QStringLiteral("Schließen"), QStringLiteral("Vorschau schließen"), {});
    images_->bind(actDrucken, QStringLiteral("Drucken"));
    images_->bind(actPdf, QStringLiteral("Speichern"));
    images_->bind(actErste, QStringLiteral("SeiteErste"));
    images_->bind(actZurueck, QStringLiteral("SeiteZurueck"));
    images_->bind(actWeiter, QStringLiteral("SeiteWeiter"));
    images_->bind(actLetzte, QStringLiteral("SeiteLetzte"));
    images_->bind(actSchliessen, QStringLiteral("Abbrechen"));

    toolbar->addAction(actDrucken);
    toolbar->addAction(actPdf);
    toolbar->addSeparator();
    toolbar->addAction(actErste);
    toolbar->addAction(actZurueck);
    seite = new QSpinBox(this);
    // With no pages the range is still 1..1, so the maximum never falls below the minimum.
    seite->setRange(1, std::max(1, pageCount()));
    seite->setToolTip(QStringLiteral("Seite wählen"));
    seite->setStatusTip(seite->toolTip());
    toolbar->addWidget(seite);
    seitenText = new QLabel(QStringLiteral(" von %1 ").arg(pageCount()), this);
    toolbar->addWidget(seitenText);
    toolbar->addAction(actWeiter);
    toolbar->addAction(actLetzte);
    toolbar->addSeparator();
    zoomBox = new QComboBox(this);
    zoomBox->addItems({QStringLiteral("Ganze Seite"), QStringLiteral("Seitenbreite"), QStringLiteral("50 %"),
                       QStringLiteral("75 %"), QStringLiteral("100 %"), QStringLiteral("150 %"), QStringLiteral("200 %")});
    zoomBox->setToolTip(QStringLiteral("Größe der Anzeige"));
    zoomBox->setStatusTip(zoomBox->toolTip());
    toolbar->addWidget(zoomBox);
    toolbar->addSeparator();
    toolbar->addAction(actSchliessen);

    auto* split = new QSplitter(Qt::Horizontal, this);
    miniaturen = new QListWidget(split);
    miniaturen->setViewMode(QListView::IconMode);
    miniaturen->setFlow(QListView::TopToBottom);
    miniaturen->setWrapping(false);
    miniaturen->setMovement(QListView::Static);
    miniaturen->setIconSize(QSize(84, 119));
    miniaturen->setSpacing(4);
    miniaturen->setToolTip(QStringLiteral("Seitenübersicht"));
    // The scale is 84.0 / page width, so every thumbnail is 84 pixels wide whatever the paper; a
    // page 210 wide renders at 0.4 pixels per unit.
    for (int i = 0; i < pageCount(); ++i) {
        QImage thumb = report::renderPage(doc_, i, 84.0 / doc_.page.width());
        {
            QPainter frame(&thumb);
            frame.setPen(QColor(0x80, 0x80, 0x80));
            // The adjusted rectangle keeps the one-pixel frame inside the image; the full
            // rectangle would put its right and bottom edges one pixel outside.
            frame.drawRect(thumb.rect().adjusted(0, 0, -1, -1));
        }
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QStringLiteral("Seite %1").arg(i + 1));
        miniaturen->addItem(item);
    }
    flaeche = new QScrollArea(split);
    flaeche->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    flaeche->setBackgroundRole(QPalette::Dark);
    // The label is created without a parent; setWidget makes the scroll area its owner.
    blatt = new QLabel;
    blatt->setAlignment(Qt::AlignCenter);
    blatt->setContentsMargins(kPaper, kPaper, kPaper, kPaper);
    flaeche->setWidget(blatt);
    // The label keeps the size of its pixmap, so a large zoom gives scroll bars instead of a
    // squeezed page.
    flaeche->setWidgetResizable(false);
    split->addWidget(miniaturen);
    split->addWidget(flaeche);
    // The thumbnail column keeps its width and the page area takes any extra room.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({130, 800});
    lay->addWidget(split, 1);
    // The fitting zooms follow the visible area.
    flaeche->viewport()->installEventFilter(this);

    // showPage clamps, so "Zurück" on the first page or "Weiter" on the last one lands on the same
    // page.
    connect(actErste, &QAction::triggered, this, [this] { showPage(0); });
    connect(actZurueck, &QAction::triggered, this, [this] { showPage(page_ - 1); });
    connect(actWeiter, &QAction::triggered, this, [this] { showPage(page_ + 1); });
    connect(actLetzte, &QAction::triggered, this, [this] { showPage(pageCount() - 1); });
    connect(actDrucken, &QAction::triggered, this, &TfReportVorschau::print);
    connect(actPdf, &QAction::triggered, this, &TfReportVorschau::savePdf);
    connect(actSchliessen, &QAction::triggered, this, &QDialog::close);
    // The spin box counts from 1, the pages from 0.
    connect(seite, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    // currentRowChanged reports -1 when the list has no current row; that value is ignored.
    connect(miniaturen, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showPage(row);
    });
    connect(zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The table follows the order of zoomBox's items. The fitting modes ignore the percentage,
        // so their entries are 0, which setZoom clamps to 10. Example: index 3 ("75 %") gives
        // Prozent at 75.
        static const int percents[] = {0, 0, 50, 75, 100, 150, 200};
        setZoom(i == 0 ? Zoom::GanzeSeite : i == 1 ? Zoom::Seitenbreite : Zoom::Prozent, percents[std::clamp(i, 0, 6)]);
    });

    // First size: a page at full height next to its thumbnails, at least the whole tool
    // bar, within the screen; a stored one is pulled onto its screen.
    StyleForm(this, false);
    GanzeWerkzeugleiste(this, toolbar);
    // At least 1000 pixels wide, or the tool bar's width plus 40 when that is more (a tool bar
    // 1100 wide gives 1140 by 900).
    const QSize erste(std::max(1000, toolbar->sizeHint().width() + 40), 900);
    PlaceFormular(this, place_ ? *place_ : tFormular(), ErsteGroesse::Inhalt, erste);
    // Renders the first page and sets the navigation buttons for it.
    showPage(0);
}

// Also covers a window that is destroyed without a close event; stored_ makes a second call do
// nothing.
TfReportVorschau::~TfReportVorschau() { storePlace(); }

// The usable area is the viewport minus the grey paper margin on each side and 4 more pixels.
// "Ganze Seite" takes the smaller of the two ratios, so width and height both fit: a viewport of
// 800 by 600 leaves 772 by 572, and a page of 210 by 297 gives min(3.68, 1.93) = 1.93.
// "Seitenbreite" also leaves room for a vertical scroll bar. Both fitting modes never go below
// 0.5.
double TfReportVorschau::pixelsPerMm() const
{
    const QSize view = flaeche->viewport()->size() - QSize(2 * kPaper + 4, 2 * kPaper + 4);
    const double full = logicalDpiX() / 25.4;
    switch (zoom_) {
    case Zoom::GanzeSeite:
        return std::max(0.5, std::min(view.width() / doc_.page.width(), view.height() / doc_.page.height()));
    case Zoom::Seitenbreite:
        return std::max(0.5, (view.width() - flaeche->verticalScrollBar()->sizeHint().width()) / doc_.page.width());
    // logicalDpiX / 25.4 is the real size in pixels per millimetre: at 96 dpi that is 3.78, and at
    // 150 % it becomes 5.67.
    case Zoom::Prozent:
        return full * percent_ / 100.0;
    }
    // Only reached with a value outside the three enumerators.
    return full;
}

void TfReportVorschau::setZoom(Zoom mode, int percent)
{
    zoom_ = mode;
    // Kept between 10 and 400: a request for 500 becomes 400.
    percent_ = std::clamp(percent, 10, 400);
    render();
}

void TfReportVorschau::showPage(int index)
{
    if (pageCount() == 0)
        return;
    // An index outside the document lands on its first or last page: -1 becomes 0.
    page_ = std::clamp(index, 0, pageCount() - 1);
    // Without blocking, setValue and setCurrentRow would fire their connections and call showPage
    // again.
    const QSignalBlocker b1(seite), b2(miniaturen);
    seite->setValue(page_ + 1);
    miniaturen->setCurrentRow(page_);
    actErste->setEnabled(page_ > 0);
    actZurueck->setEnabled(page_ > 0);
    actWeiter->setEnabled(page_ < pageCount() - 1);
    actLetzte->setEnabled(page_ < pageCount() - 1);
    render();
}

void TfReportVorschau::render()
{
    if (pageCount() == 0)
        return;
    // Rendering at the device pixel ratio and tagging the image with it gives a sharp picture on
    // high-density screens while the label keeps its logical size; at ratio 2 each side has twice
    // the pixels.
    const qreal dpr = devicePixelRatioF();
    QImage img = report::renderPage(doc_, page_, pixelsPerMm() * dpr);
    img.setDevicePixelRatio(dpr);
    blatt->setPixmap(QPixmap::fromImage(img));
    // The label must be resized by hand because the scroll area does not resize it.
    blatt->adjustSize();
    // Each rendered page is shown from its top.
    flaeche->verticalScrollBar()->setValue(0);
}

void TfReportVorschau::print()
{
    // setFromTo preselects every page in the printer dialog; full-page mode leaves the report's
    // own margins untouched.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(doc_.title);
    printer.setFullPage(true);
    printer.setFromTo(1, pageCount());
    bool go = false;
    if (printerHook()) {
        go = printerHook()(printer);
    } else {
        QPrintDialog dlg(&printer, this);
        dlg.setWindowTitle(QStringLiteral("Drucken"));
        dlg.setMinMax(1, pageCount());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        go = dlg.exec() == QDialog::Accepted;
    }
    if (!go)
        return;
    // The dialog may have changed the paper: the report keeps its own size and margins.
    printer.setFullPage(true);
    // Outside a chosen page range both bounds stay 0, the value QPrinter itself uses for no range.
    const int from = printer.printRange() == QPrinter::PageRange ? printer.fromPage() : 0;
    const int to = printer.printRange() == QPrinter::PageRange ? printer.toPage() : 0;
    // A printer the dialog set to write a PDF file goes through the program's checked writer.
    const QString error =
        DruckeAuf(printer, [&](QPagedPaintDevice& device) { return report::printDocument(doc_, device, from, to); });
    // An empty answer means success; any other text is shown to the user.
    if (!error.isEmpty())
        ShowMessageDlg(QStringLiteral("Der Report konnte nicht gedruckt werden: ") + error, mtError, mbOK);
}

void TfReportVorschau::savePdf()
{
    // Suggests "<title>.pdf" in the report folder, or in the home folder when no report folder is
    // set.
    const QString folder = WLQDat.ReportPath.isEmpty() ? QDir::homePath() : WLQDat.ReportPath;
    const QString suggested = QDir(folder).filePath(doc_.title + QStringLiteral(".pdf"));
    QString file;
    if (pdfFileHook()) {
        file = pdfFileHook()(suggested);
    } else {
        QFileDialog dlg(this, QStringLiteral("Report als PDF speichern"), suggested,
                        QStringLiteral("PDF-Dateien (*.pdf)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        dlg.selectFile(suggested);
        // selectedFiles is checked so first() is never called on an empty list.
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            file = dlg.selectedFiles().first();
    }
    if (file.isEmpty())
        return;
    // Also covers names from the hook, which bypass the dialog's default suffix: "bericht" becomes
    // "bericht.pdf", while "bericht.txt" is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    const QString error = report::writePdf(doc_, file);
    if (!error.isEmpty())
        ShowMessageDlg(QStringLiteral("Der Report konnte nicht als PDF gespeichert werden: ") + error, mtError, mbOK);
}

void TfReportVorschau::storePlace()
{
    // The first call wins, so a close event followed by the destructor writes the place only once.
    if (!place_ || stored_)
        return;
    stored_ = true;
    place_->L = pos().x();
    place_->T = pos().y();
    place_->W = width();
    place_->H = height();
}

void TfReportVorschau::closeEvent(QCloseEvent* ev)
{
    storePlace();
    QDialog::closeEvent(ev);
}

bool TfReportVorschau::eventFilter(QObject* obj, QEvent* ev)
{
    // Only the fitting zooms depend on the viewport's size; a fixed percentage does not.
    if (obj == flaeche->viewport() && ev->type() == QEvent::Resize && zoom_ != Zoom::Prozent) {
        const QSize now = flaeche->viewport()->size();
        // Rendering changes the scroll bars, which resizes the viewport again: render once
        // per size only.
        if (now != renderedFor_) {
            renderedFor_ = now;
            render();
        }
    }
    return QDialog::eventFilter(obj, ev);
}

void TfReportVorschau::keyPressEvent(QKeyEvent* ev)
{
    // The keypad modifier is accepted so the keypad's Home, End and page keys work as well; keys
    // with other modifiers go on to QDialog.
    if (ev->modifiers() == Qt::NoModifier || ev->modifiers() == Qt::KeypadModifier) {
        switch (ev->key()) {
        case Qt::Key_PageDown: showPage(page_ + 1); return;
        case Qt::Key_PageUp: showPage(page_ - 1); return;
        case Qt::Key_Home: showPage(0); return;
        case Qt::Key_End: showPage(pageCount() - 1); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(ev);
}

bool TfReportVorschau::event(QEvent* ev)
{
    // The dialog has no status bar, so status tips go into the window title; an empty tip restores
    // the plain title. Returning true stops the event here.
    if (ev->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(ev)->tip();
        setWindowTitle(tip.isEmpty() ? kTitel : kTitel + QStringLiteral(" - ") + tip);
        return true;
    }
    return QDialog::event(ev);
}

void ShowReportVorschau(const report::Document& doc, tFormular* place, QWidget* parent)
{
    {
        // The block ends the window's life (and its destructor's storePlace) before the memory is
        // released. Under a runner the window is shown without a modal loop, and the final close()
        // stores its place.
        TfReportVorschau w(doc, place, parent);
        if (vorschauRunner()) {
            w.show();
            vorschauRunner()(w);
            w.close();
        } else {
            w.exec();
        }
    }
    // Its pages and their pictures are freed with it: the memory goes back to the system.
    ReleaseFreedMemory();
}

} // namespace wlq
