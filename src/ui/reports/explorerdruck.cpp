/*
 * The Report-Explorer dialog, with one tab for Leistungsdaten and one for Klassenleitung, each
 * holding a report file field, a browse button and a grid of rows to tick. Switching tabs sets
 * ReportModus, and every action works on the edit and grid of that mode. Print and Designer both
 * go through PreparePrint, which turns the ticked rows into daten_ and checks the file, and then
 * PrepareLayout, which loads the layout and checks its sub-report pipelines. Tests can swap out
 * the file dialogs and the modal loop through the two static hooks. ShowExplorerDruck writes both
 * file names back to WLQDat once the window has closed.
 */
#include "ui/reports/explorerdruck.h"

#include "core/data/notendatei.h"
#include "core/report/designdokument.h"
#include "core/report/druckauswahl.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/fileutils.h"
#include "shared/wincolor.h"
#include "ui/reports/designer/reportdesigner.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/imagenames.h"
#include "widgets/statustext.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// Holds the file-choice replacements set by SetExplorerDruckDialoge; while a member is empty,
// chooseFile and Action_AddReportExecute open a real QFileDialog instead.
ExplorerDruckDialoge& dialoge()
{
    static ExplorerDruckDialoge d;
    return d;
}
// When this is set, ShowExplorerDruck shows the window, hands it to the runner and closes it,
// instead of running exec().
ExplorerDruckRunner& runner()
{
    static ExplorerDruckRunner r;
    return r;
}

const QString kTitel = QStringLiteral("Report-Explorer");
const QString kGridHint = QStringLiteral("Klassen markieren, für die der Ausdruck erfolgen soll");
// The checkbox column's title doubles as its state: toggleAll compares the title with kAlleEin to
// decide whether the next click ticks or clears.
const QString kAlleAus = QStringLiteral("☐");
const QString kAlleEin = QStringLiteral("☑");

// Reads the grid rows as the print sees them: top to bottom as shown.
QList<report::AuswahlZeile> auswahlZeilen(const Grid* grid, int idColumn)
{
    QList<report::AuswahlZeile> out;
    // Only rows counted by shownRowCount are read, in view order; realRow maps each one back to
    // its model row, so the tick and the hidden ID come from the same row.
    for (int r = 0; r < grid->shownRowCount(); ++r) {
        const int real = grid->realRow(r);
        out.append({grid->isChecked(real, 0), grid->cell(real, idColumn)});
    }
    return out;
}

QString dateiFilter(tDruckModus modus)
{
    // The filter lists the extension in lower, upper and mixed case, so every spelling is offered.
    return modus == dmLeistungsdaten ? QStringLiteral("Lerngruppen-Reportdatei (*.rLG *.rlg *.RLG)")
                                     : QStringLiteral("Klassenleitung-Reportdatei (*.rKL *.rkl *.RKL)");
}

} // namespace

void SetExplorerDruckDialoge(ExplorerDruckDialoge d) { dialoge() = std::move(d); }
void SetExplorerDruckRunner(ExplorerDruckRunner r) { runner() = std::move(r); }

TfWLQExplorerDruck::TfWLQExplorerDruck(bool showKlassenleitung, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfWLQExplorerDruck"));
    setWindowTitle(kTitel);
    setSizeGripEnabled(true);
    images_ = CreateWindowImages(this, QStringLiteral("TfWLQExplorerDruck"), QSize(24, 24));

    // Each action is added to the dialog itself, and its shortcut has window context, so Ctrl+P
    // works wherever the focus is in this window, not only in a tool bar.
    const auto action = [&](const QString& text, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    Action_StartPrint = action(QStringLiteral("Drucken"), QStringLiteral("Ausgabe auf einen Drucker"),
                               QKeySequence(Qt::CTRL | Qt::Key_P));
    Action_ShowDesigner = action(QStringLiteral("Designer"), QStringLiteral("Report-Designer aufrufen"), {});
    Action_AddReport = action(QStringLiteral("Neu"), QStringLiteral("Neue Reportdatei anlegen"), {});
    Action_Close = action(QStringLiteral("Schließen"), QStringLiteral("Dialog schließen"), {});
    images_->bind(Action_StartPrint, QStringLiteral("Drucken"));
    images_->bind(Action_ShowDesigner, QStringLiteral("Designer"));
    images_->bind(Action_AddReport, QStringLiteral("Neu"));
    images_->bind(Action_Close, QStringLiteral("Abbrechen"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 0);
    lay->setSpacing(4);
    aopDruckoptionen = new QTabWidget(this);
    // makePage fills the edit, button and grid pointers through its out-parameters, so these
    // members exist once both pages are built.
    aopLeistungsdaten = makePage(dmLeistungsdaten, &afneLDReportDatei, &afneLDButton, &asgLG);
    aopKlassenarbeiten = makePage(dmKlassenLeitung, &afneKLReportDatei, &afneKLButton, &asgKL);
    aopDruckoptionen->addTab(aopLeistungsdaten, QStringLiteral("Leistungsdaten"));
    aopDruckoptionen->addTab(aopKlassenarbeiten, QStringLiteral("Klassenleitung"));
    lay->addWidget(aopDruckoptionen, 1);

    auto* status = new QStatusBar(this);
    statusPanel0 = new QLabel(GetLernabschnittText(), status);
    // The file's path with its date and time: whole at first size where the screen has room
    // (PlaceFormular), its path shortened in the middle where not.
    statusPanel1 = new StatusText(status);
    statusPanel1->setText(GetNotendateiInfo());
    zoomSlider = new QSlider(Qt::Horizontal, status);
    // The zoom range is -5 to 5, starting at 1; eventFilter keeps the keypad zoom within the same
    // bounds.
    zoomSlider->setRange(-5, 5);
    zoomSlider->setValue(1);
    zoomSlider->setFixedWidth(120);
    zoomSlider->setToolTip(QStringLiteral("Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"));
    zoomSlider->setStatusTip(zoomSlider->toolTip());
    status->addWidget(statusPanel0);
    status->addWidget(statusPanel1, 1);
    status->addPermanentWidget(zoomSlider);
    status->setSizeGripEnabled(false);
    lay->addWidget(status);

    SetupasgLG();
    // Without Klassenleitung, the second tab is hidden and asgKL is never filled by SetupasgKD,
    // although ApplyZoom still touches it.
    aopDruckoptionen->setTabVisible(1, showKlassenleitung);
    if (showKlassenleitung)
        SetupasgKD();
    aopDruckoptionen->setCurrentIndex(0);
    // This is set here as well because currentChanged fires only on later tab changes.
    ReportModus = dmLeistungsdaten;
    afneLDReportDatei->setText(WLQDat.LDReportDateiFN);
    afneKLReportDatei->setText(WLQDat.KLReportDateiFN);

    connect(aopDruckoptionen, &QTabWidget::currentChanged, this,
            [this](int page) { ReportModus = page == 1 ? dmKlassenLeitung : dmLeistungsdaten; });
    connect(Action_StartPrint, &QAction::triggered, this, &TfWLQExplorerDruck::Action_StartPrintExecute);
    connect(Action_ShowDesigner, &QAction::triggered, this, &TfWLQExplorerDruck::Action_ShowDesignerExecute);
    connect(Action_AddReport, &QAction::triggered, this, &TfWLQExplorerDruck::Action_AddReportExecute);
    connect(Action_Close, &QAction::triggered, this, &QDialog::close);
    connect(zoomSlider, &QSlider::valueChanged, this, &TfWLQExplorerDruck::ApplyZoom);
    connect(afneLDButton, &QToolButton::clicked, this, [this] { chooseFile(dmLeistungsdaten); });
    connect(afneKLButton, &QToolButton::clicked, this, [this] { chooseFile(dmKlassenLeitung); });
    // An application-wide filter sees key presses before the focused child does; the destructor
    // removes it again.
    qApp->installEventFilter(this);

    resize(720, 520);
    StyleForm(this, false);
    // The slider's initial value was set before valueChanged was connected, so the first zoom has
    // to be applied by hand.
    ApplyZoom(zoomSlider->value());
}

TfWLQExplorerDruck::~TfWLQExplorerDruck() { qApp->removeEventFilter(this); }

QWidget* TfWLQExplorerDruck::makePage(tDruckModus modus, QLineEdit** edit, QToolButton** button, Grid** grid)
{
    const bool ld = modus == dmLeistungsdaten;
    auto* page = new QWidget(aopDruckoptionen);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Both pages show the same action objects, so a shortcut or an enabled state is shared by both
    // tool bars.
    bar->addActions({Action_StartPrint, Action_ShowDesigner, Action_AddReport});
    bar->addSeparator();
    bar->addAction(Action_Close);
    v->addWidget(bar);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(ld ? QStringLiteral("&Lerngruppen - Reportdatei") : QStringLiteral("&Klassenleitung - Reportdatei"), page);
    *edit = new QLineEdit(page);
    (*edit)->setObjectName(ld ? QStringLiteral("afneLDReportDatei") : QStringLiteral("afneKLReportDatei"));
    (*edit)->setToolTip(ld ? QStringLiteral("Lerngruppen - Reportdatei") : QStringLiteral("Klassenleitung - Reportdatei"));
    (*edit)->setStatusTip((*edit)->toolTip());
    label->setBuddy(*edit);
    *button = new QToolButton(page);
    (*button)->setText(QStringLiteral("…"));
    images_->bind(*button, QStringLiteral("Oeffnen"));
    (*button)->setToolTip(ld ? QStringLiteral("Auswahl einer Lerngruppen-Reportdatei")
                             : QStringLiteral("Auswahl einer Klassenleitung-Reportdatei"));
    row->addWidget(label);
    row->addWidget(*edit, 1);
    row->addWidget(*button);
    v->addLayout(row);
    *grid = new Grid(page);
    (*grid)->setObjectName(ld ? QStringLiteral("asgLG") : QStringLiteral("asgKL"));
    (*grid)->setToolTips({}, kGridHint);
    (*grid)->setStatusTip(kGridHint);
    v->addWidget(*grid, 1);
    Grid* g = *grid;
    g->setSortOnTitleClick(false);
    // The grid's own title sorting is off: clicking column 0 toggles every tick, and any other
    // column sorts through sortByTitle.
    connect(g, &Grid::titleClicked, this, [this, g](int col) {
        if (col == 0)
            toggleAll(g);
        else
            g->sortByTitle(col);
    });
    return page;
}

void TfWLQExplorerDruck::setupGrid(Grid* grid, const QStringList& titles, const QList<QStringList>& rows,
                                   int idColumn)
{
    // Column 0 is an extra checkbox column, and each row gets an empty text in front of its data.
    // For example, the eight texts of a Lerngruppen row become nine cells under nine titles.
    grid->clear(int(rows.size()), int(titles.size()));
    grid->setTitles(titles);
    grid->setCheckBoxColumn(0);
    grid->setFixedColumns(1);
    grid->setKeyColumn(idColumn);
    grid->setEditable(false);
    for (int r = 0; r < rows.size(); ++r) {
        grid->setRowTexts(r, QStringList{QString()} + rows[r]);
        // GetZeilenFarbe is given the 1-based row number, so model row 0 is coloured as row 1.
        const QColor bg = colorFromWin(GetZeilenFarbe(r + 1, false, 0xFFFFFF));
        grid->setRowColors(r, bg);
    }
    // Every data column is read-only, so only the checkboxes in column 0 can change.
    for (int c = 1; c < titles.size(); ++c)
        grid->setColumnReadOnly(c, true);
    grid->setColumnHidden(idColumn, true);
}

void TfWLQExplorerDruck::SetupasgLG()
{
    const QList<QStringList> rows = report::LGGridZeilen(WLQDat.slLerngruppen);
    setupGrid(asgLG, {kAlleAus, QStringLiteral("#"), QStringLiteral("Klasse(n)"), QStringLiteral("Fach"),
                      QStringLiteral("Art"), QStringLiteral("Kurs"), QStringLiteral("Nr."), QStringLiteral("Sort."),
                      QStringLiteral("ID")},
              rows, LDIDSpalte);
    // Besides the ID column, column 6 ("Nr.") is hidden too, though it still sorts as a number.
    asgLG->setColumnHidden(6, true);
    for (int c : {1, 6, 7})
        asgLG->setColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 1; c <= 7; ++c)
        asgLG->setSortStyle(c, c == 1 || c == 6 ? SortStyle::Number : SortStyle::Text);
    // Only the first group starts ticked.
    for (int r = 0; r < asgLG->rowCount(); ++r)
        asgLG->setChecked(r, 0, r == 0 && !WLQDat.slLerngruppen.isEmpty());
    // When there are no groups, row 0's checkbox stays clear and read-only, so toggleAll skips it
    // as well.
    if (WLQDat.slLerngruppen.isEmpty())
        asgLG->setCellReadOnly(0, 0, true);
}

void TfWLQExplorerDruck::SetupasgKD()
{
    const QList<QStringList> rows = report::KLGridZeilen(WLQDat.dicKSchueler);
    setupGrid(asgKL, {kAlleEin, QStringLiteral("#"), QStringLiteral("Klasse"), QStringLiteral("Name"),
                      QStringLiteral("FS"), QStringLiteral("uFS"), QStringLiteral("AL"), QStringLiteral("NW"),
                      QStringLiteral("ASV"), QStringLiteral("AuE"), QStringLiteral("ZB"), QStringLiteral("ID")},
              rows, KLIDSpalte);
    for (int c : {1, 2})
        asgKL->setColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 4; c <= 10; ++c)
        asgKL->setColumnAlignment(c, Qt::AlignCenter);
    for (int c : {1, 4, 5, 6, 7})
        asgKL->setSortStyle(c, SortStyle::Number);
    // Every pupil starts ticked, which matches the kAlleEin title given to this grid.
    for (int r = 0; r < asgKL->rowCount(); ++r)
        asgKL->setChecked(r, 0, true);
}

void TfWLQExplorerDruck::toggleAll(Grid* grid)
{
    // If the title is anything other than kAlleEin, the click ticks all rows. For example, the
    // Lerngruppen grid starts with ☐, so the first click ticks every editable row and sets the
    // title to ☑.
    const bool on = grid->title(0) != kAlleEin;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (!grid->model()->cell(r, 0).readOnly)
            grid->setChecked(r, 0, on);
    grid->setTitle(0, on ? kAlleEin : kAlleAus);
}

void TfWLQExplorerDruck::ApplyZoom(int zoom)
{
    ApplyGridFontSize(asgLG, zoom);
    ApplyGridFontSize(asgKL, zoom);
    // Columns as wide as their contents plus 10 pixels.
    asgLG->autoSizeColumns(10);
    asgKL->autoSizeColumns(10);
}

QLineEdit* TfWLQExplorerDruck::currentEdit() const
{
    return ReportModus == dmLeistungsdaten ? afneLDReportDatei : afneKLReportDatei;
}

bool TfWLQExplorerDruck::PreparePrint(QString* file)
{
    // The ticked rows, in view order, are filtered against WLQDat's data into daten_. When nothing
    // remains, an information message is shown and neither the file nor the pipelines are touched.
    bool nichts = false;
    if (ReportModus == dmLeistungsdaten) {
        daten_.slLDLerngruppenAuswahl = report::LDAuswahl(auswahlZeilen(asgLG, LDIDSpalte), WLQDat.slLerngruppen);
        nichts = daten_.slLDLerngruppenAuswahl.isEmpty();
    } else {
        daten_.dicKLSchuelerLeistung = report::KLAuswahl(auswahlZeilen(asgKL, KLIDSpalte), WLQDat.dicKSchueler);
        nichts = daten_.dicKLSchuelerLeistung.isEmpty();
    }
    if (nichts) {
        ShowMessageDlg(report::AuswahlFehler(ReportModus, true), mtInformation, mbOK);
        return false;
    }
    *file = currentEdit()->text();
    bool isError = false;
    // An empty text means the file can be used; otherwise isError chooses between the error icon
    // and the information icon.
    const QString fehler = report::ReportdateiFehler(*file, &isError);
    if (!fehler.isEmpty()) {
        ShowMessageDlg(fehler, isError ? mtError : mtInformation, mbOK);
        return false;
    }
    // The pipelines are set up only after both checks have passed, and only for the current mode.
    daten_.PipeLineSetup(ReportModus);
    return true;
}

bool TfWLQExplorerDruck::PrepareLayout(QString* file, report::ReportLayout* layout)
{
    // Loading needs PreparePrint to run first, because the sub-report check reads the pipelines
    // that PipeLineSetup has just built.
    if (!PreparePrint(file))
        return false;
    QString error;
    if (!report::loadLayoutFile(*file, layout, &error)) {
        ShowMessageDlg(error, mtError, mbOK);
        return false;
    }
    if (const QString e = report::subReportPipelineError(*layout, report::pipelineInfos(daten_.pipelines()));
        !e.isEmpty()) {
        ShowMessageDlg(QStringLiteral("Die Reportdatei '%1' lässt sich so nicht drucken: %2").arg(*file, e), mtError,
                       mbOK);
        return false;
    }
    return true;
}

void TfWLQExplorerDruck::Action_StartPrintExecute()
{
    QString file;
    report::ReportLayout layout;
    if (!PrepareLayout(&file, &layout))
        return;
    // The layout is handed to daten_ before the document is built, with a wait cursor shown only
    // while it builds.
    daten_.DataPipeLinesUsage(layout);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const report::Document doc = report::buildDocument(layout, daten_.pipelines(), daten_.mainPipeline());
    QApplication::restoreOverrideCursor();
    // The preview keeps its window geometry in WLQDat.ReportExplorerfenster.
    ShowReportVorschau(doc, &WLQDat.ReportExplorerfenster, this);
}

void TfWLQExplorerDruck::Action_ShowDesignerExecute()
{
    QString file;
    report::ReportLayout layout;
    if (!PrepareLayout(&file, &layout))
        return;
    // The designer may have saved the layout under another name.
    currentEdit()->setText(ShowReportDesigner(layout, file, daten_, this));
}

void TfWLQExplorerDruck::Action_AddReportExecute()
{
    // The mode is read once, so the template, title, filter and edit all belong to the same tab.
    const tDruckModus modus = ReportModus;
    const QString vorlage = WLQDat.VorlagenPath + report::VorlageName(modus);
    if (!QFileInfo(vorlage).isFile()) {
        ShowMessageDlg(report::VorlageFehltText(vorlage), mtError, mbOK);
        return;
    }
    const bool ld = modus == dmLeistungsdaten;
    const QString title = ld ? QStringLiteral("Leistungsdaten: Neue Reportdatei festlegen ...")
                             : QStringLiteral("Klassenleitung: Neue Reportdatei festlegen ...");
    const QString filter = ld ? QStringLiteral("Lerngruppen - Reports (*.rLG)") : QStringLiteral("Klassenleitung - Reports (*.rKL)");
    QLineEdit* edit = currentEdit();
    const QFileInfo current(edit->text());
    // The dialog opens in the folder of the current file when the edit is not empty and that
    // folder exists; otherwise it opens in WLQDat.ReportPath.
    const QString folder = !edit->text().isEmpty() && current.absoluteDir().exists() ? current.absolutePath()
                                                                                      : WLQDat.ReportPath;
    QString chosen;
    if (dialoge().neu) {
        chosen = dialoge().neu(title, folder, filter);
    } else {
        QFileDialog dlg(this, title, folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // An existing name is chosen, not replaced, so the dialog need not ask.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    // The mode's extension is applied to the chosen name. An existing file is left as it is and
    // just taken over; the template is copied only when the target is missing.
    const QString target = report::ReportdateiMitEndung(chosen, modus);
    if (!QFileInfo::exists(target) && !CopyFileChecked(vorlage, target, false))
        ShowMessageDlg(QStringLiteral("Die Reportdatei %1 konnte nicht angelegt werden.").arg(target), mtError, mbOK);
    // The edit changes only when the target exists afterwards, so a failed copy leaves the
    // previous name in place.
    if (QFileInfo(target).isFile())
        edit->setText(target);
}

void TfWLQExplorerDruck::chooseFile(tDruckModus modus)
{
    const bool ld = modus == dmLeistungsdaten;
    QLineEdit* edit = ld ? afneLDReportDatei : afneKLReportDatei;
    const QString title = ld ? QStringLiteral("Auswahl einer Lerngruppen-Reportdatei")
                             : QStringLiteral("Auswahl einer Klassenleitung-Reportdatei");
    QString chosen;
    if (dialoge().oeffnen) {
        // The file choice always starts in WLQDat.ReportPath, whatever the edit holds, and it is
        // accepted only when it names an existing file.
        chosen = dialoge().oeffnen(title, WLQDat.ReportPath, dateiFilter(modus));
    } else {
        QFileDialog dlg(this, title, WLQDat.ReportPath, dateiFilter(modus));
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first();
    }
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile())
        edit->setText(chosen);
}

bool TfWLQExplorerDruck::event(QEvent* ev)
{
    // Status tips go into the window title instead of a status bar, and returning true stops the
    // default handling. For example, hovering over Drucken gives "Report-Explorer - Ausgabe auf
    // einen Drucker".
    if (ev->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(ev)->tip();
        setWindowTitle(tip.isEmpty() ? kTitel : kTitel + QStringLiteral(" - ") + tip);
        return true;
    }
    return QDialog::event(ev);
}

bool TfWLQExplorerDruck::eventFilter(QObject* obj, QEvent* ev)
{
    // The window sees its keys first: F1 help, Ctrl + keypad plus/minus zoom.
    if (ev->type() == QEvent::KeyPress && obj->isWidgetType() && static_cast<QWidget*>(obj)->window() == this) {
        const auto* k = static_cast<QKeyEvent*>(ev);
        // The keypad flag is removed before the modifiers are compared, so F1 counts with or
        // without it. Zoom, however, needs the keypad flag and exactly Ctrl. At 5, Ctrl and keypad
        // plus is still consumed but changes nothing.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
            OpenHelp(QStringLiteral("Report-Explorer"));
            return true;
        }
        if ((k->modifiers() & Qt::KeypadModifier) && mods == Qt::ControlModifier
            && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
            const int v = zoomSlider->value();
            if (k->key() == Qt::Key_Plus && v < 5)
                zoomSlider->setValue(v + 1);
            else if (k->key() == Qt::Key_Minus && v > -5)
                zoomSlider->setValue(v - 1);
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

void TfWLQExplorerDruck::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // The window is placed only on its first show; later shows keep where it is.
    if (!FensterIstAusgerichtet) {
        FensterIstAusgerichtet = true;
        const tFormular& f = WLQDat.ExplorerdruckFenster;
        // Without a stored size: the designed one, centred on the owner, within the screen.
        PlaceFormular(this, f, ErsteGroesse::Inhalt, QSize(720, 520));
    }
}

void TfWLQExplorerDruck::done(int result)
{
    // The bounds are stored in WLQDat.ExplorerdruckFenster only on the first done(), however often
    // it is called.
    if (!stored_) {
        stored_ = true;
        GetFormBounds(WLQDat.ExplorerdruckFenster, this);
    }
    QDialog::done(result);
}

void ShowExplorerDruck(bool showKlassenleitung, QWidget* parent)
{
    TfWLQExplorerDruck w(showKlassenleitung, parent);
    if (runner()) {
        w.show();
        runner()(w);
        w.close();
    } else {
        w.exec();
    }
    // Both file names are written back however the window was closed, including names changed by
    // the designer or by "Neu".
    WLQDat.LDReportDateiFN = w.afneLDReportDatei->text();
    WLQDat.KLReportDateiFN = w.afneKLReportDatei->text();
}

} // namespace wlq
