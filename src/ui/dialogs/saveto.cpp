/*
 * Builds and runs the export-format dialog: a row of buttons, one radio button per entry of the
 * fixed format list, and a file-name field shown only for formats that write a file. load copies a
 * record into the widgets, and clicks go through chooseFormat, saveAsClicked and exportClicked.
 * ExpFor holds the result, which SelectExportFormat copies back to the caller after exec returns;
 * cancelling sets its letter to "~". Choosing a save file goes through a process-wide replaceable
 * hook, with a QFileDialog when none is set.
 */
#include "ui/dialogs/saveto.h"

#include "shared/fileutils.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace wlq {

namespace {

// The hook is a function-local static, created on first use; while it holds no function,
// runSaveDialog shows the real file dialog.
TFSaveTo::SaveDialog& saveDialogHook() {
    static TFSaveTo::SaveDialog hook;
    return hook;
}

// Both parts are HTML-escaped, so characters such as "<" in a title or text show literally in the
// rich-text tooltip.
QString hint(const QString& title, const QString& text) {
    return QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + text.toHtmlEscaped();
}

// Gives false for -1 and for out-of-range indexes, so callers can pass the button group's
// checkedId unchecked.
bool isFileItem(int item) {
    return item >= 0 && item < ExportFormatItems().size() && IsFileExportFormat(QChar(ExportFormatItems()[item].letter));
}

} // namespace

// Built once. Its order is the order of the radio buttons and of their button-group ids, so an
// item index and a button id are the same number throughout the dialog.
const QList<ExportFormatItem>& ExportFormatItems() {
    // Excel files are written as Office Open XML, so the list offers ".xlsx".
    static const QList<ExportFormatItem> items = {
        {"Html", 'H', ".htm", "Dateien im Html-Format"},
        {"MS-Word", 'W', ".doc", "Dateien im MS-Word-Format"},
        {"MS-Excel", 'E', ".xlsx", "Dateien im MS-Excel-Format"},
        {"CSV", 'C', ".csv", "Dateien im CSV-Format"},
        {"RTF", 'R', ".rtf", "Dateien im RTF-Format"},
        {"PDF", 'P', ".pdf", "Dateien im PDF-Format"},
        {"Zwischenablage", 'Z', "", ""},
        {"Zwischenablage (Html-Format)", 'X', "", ""},
    };
    return items;
}

// Linear scan over the list; for example 'C' gives 3 and '~' gives -1.
int ExportFormatItemOf(QChar letter) {
    const auto& items = ExportFormatItems();
    for (int i = 0; i < items.size(); ++i)
        if (QChar(items[i].letter) == letter)
            return i;
    return -1;
}

TFSaveTo::SaveDialog TFSaveTo::setSaveDialog(SaveDialog dialog)
{
    // std::exchange stores the new hook and returns the previous one, so a test can put the old
    // one back afterwards.
    return std::exchange(saveDialogHook(), std::move(dialog));
}

TFSaveTo::TFSaveTo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFSaveTo"));
    setWindowTitle(QStringLiteral("Export-Format wählen"));
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    agb_Export = new QPushButton(QStringLiteral("E&xport"), this);
    agb_Export->setToolTip(hint(QStringLiteral("Export"), QStringLiteral("Exportieren und Dialog beenden")));
    agb_Export->setDefault(true);
    agb_SaveAs = new QPushButton(QStringLiteral("Datei"), this);
    agb_SaveAs->setToolTip(hint(QStringLiteral("Datei"), QStringLiteral("Dateiauswahldialog aufrufen")));
    // Without auto-default, Enter still reaches Export even while this button has focus.
    agb_SaveAs->setAutoDefault(false);
    agb_Close = new QPushButton(QStringLiteral("&Schließen"), this);
    agb_Close->setToolTip(hint(QStringLiteral("Schließen"), QStringLiteral("Dialog schließen - NICHT Exportieren")));
    agb_Close->setAutoDefault(false);
    SvgImageList* images = CreateWindowImages(this, QStringLiteral("TFSaveTo"));
    images->bind(agb_Export, QStringLiteral("Export"));
    images->bind(agb_SaveAs, QStringLiteral("Speichern"));
    images->bind(agb_Close, QStringLiteral("Abbrechen"));
    bar->addWidget(agb_Export);
    bar->addWidget(agb_SaveAs);
    bar->addStretch(1);
    bar->addWidget(agb_Close);
    lay->addLayout(bar);

    aorgFormat = new QGroupBox(QStringLiteral("&Format"), this);
    aorgFormat->setToolTip(QStringLiteral("Liste der möglichen Exportformate"));
    auto* gl = new QVBoxLayout(aorgFormat);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < ExportFormatItems().size(); ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(ExportFormatItems()[i].caption), aorgFormat);
        // The id i ties each button to the entry at index i in ExportFormatItems.
        group_->addButton(rb, i);
        gl->addWidget(rb);
        items_ << rb;
    }
    lay->addWidget(aorgFormat);

    fileLabel = new QLabel(QStringLiteral("&Dateiname"), this);
    E_FN = new QLineEdit(this);
    E_FN->setToolTip(QStringLiteral("Dateiname - Doppelklick um Auswahldialog zu starten"));
    E_FN->setMinimumWidth(320);
    fileLabel->setBuddy(E_FN);
    E_FN->installEventFilter(this);
    lay->addWidget(fileLabel);
    lay->addWidget(E_FN);

    connect(agb_Export, &QPushButton::clicked, this, &TFSaveTo::exportClicked);
    connect(agb_SaveAs, &QPushButton::clicked, this, &TFSaveTo::saveAsClicked);
    connect(agb_Close, &QPushButton::clicked, this, &TFSaveTo::closeClicked);
    connect(group_, &QButtonGroup::idClicked, this, &TFSaveTo::chooseFormat);
    // idToggled fires for checks made in code too, so Export's enabled state follows load as well
    // as the user.
    connect(group_, &QButtonGroup::idToggled, this, [this] { agb_Export->setEnabled(selectedItem() >= 0); });
}

void TFSaveTo::load(const tExportFormat& format) {
    ExpFor = format;
    const int item = ExportFormatItemOf(format.Format);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while all
    // are cleared; otherwise an unknown letter would leave the previous choice checked.
    group_->setExclusive(false);
    for (auto* rb : items_)
        rb->setChecked(false);
    group_->setExclusive(true);
    if (item >= 0)
        items_[item]->setChecked(true);
    E_FN->setText(format.FileName);
    // Without a format "Export" (the default button, Enter) has nothing to do.
    agb_Export->setEnabled(item >= 0);
    // With no item selected, the file field stays visible so the stored name can still be edited.
    const bool file = item < 0 || isFileItem(item);
    fileLabel->setVisible(file);
    E_FN->setVisible(file);
    agb_SaveAs->setVisible(file);
}

int TFSaveTo::selectedItem() const { return group_->checkedId(); }

void TFSaveTo::chooseFormat(int item) {
    // Checks the button when called from code; on a user click it is already checked.
    if (item >= 0 && item < items_.size() && !items_[item]->isChecked())
        items_[item]->setChecked(true);
    agb_Export->setEnabled(selectedItem() >= 0);
    const bool file = isFileItem(item);
    fileLabel->setVisible(file);
    E_FN->setVisible(file);
    agb_SaveAs->setVisible(file);
    // Only a name that IsValidTargetFile accepts is rewritten: the text after the last dot becomes
    // the item's extension, e.g. "out/report.csv" with PDF becomes "out/report.pdf". A name
    // without a suffix gets the extension appended.
    if (file && IsValidTargetFile(E_FN->text())) {
        // The name follows the chosen format.
        const QFileInfo fi(E_FN->text());
        const QString base = fi.suffix().isEmpty() ? E_FN->text()
                                                   : E_FN->text().left(E_FN->text().size() - fi.suffix().size() - 1);
        E_FN->setText(base + QString::fromLatin1(ExportFormatItems()[item].extension));
    }
}

QString TFSaveTo::runSaveDialog(const QString& current, int item) {
    if (saveDialogHook())
        return saveDialogHook()(current, item);
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setWindowTitle(QStringLiteral("Exportdatei wählen"));
    if (!current.isEmpty()) {
        const QFileInfo fi(current);
        // The directory is only set when it exists; otherwise the dialog keeps its default
        // directory.
        if (QFileInfo(fi.absolutePath()).isDir())
            dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
    if (isFileItem(item)) {
        const ExportFormatItem& it = ExportFormatItems()[item];
        dlg.setNameFilter(QString::fromUtf8(it.description) + QStringLiteral(" (*") + QString::fromLatin1(it.extension) +
                          QLatin1Char(')'));
        // The suffix is the extension without its dot (".pdf" gives "pdf"), added when the user
        // types a name without one.
        dlg.setDefaultSuffix(QString::fromLatin1(it.extension).mid(1));
    }
    // Cancel or an empty selection gives an empty text, which callers treat as keeping the current
    // name.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

void TFSaveTo::saveAsClicked() {
    const QString chosen = runSaveDialog(E_FN->text(), selectedItem());
    if (!chosen.isEmpty())
        E_FN->setText(chosen);
}

void TFSaveTo::exportClicked() {
    const int item = selectedItem();
    if (item < 0) {
        // No format chosen: nothing to export; the window stays open for the choice.
        if (!items_.isEmpty())
            items_.first()->setFocus();
        return;
    }
    ExpFor.Format = item >= 0 ? QChar(ExportFormatItems()[item].letter) : QChar(' ');
    ExpFor.FileName = E_FN->text();
    // "~" is the short form of a scratch file in the temporary folder.
    if (ExpFor.FileName == QLatin1String("~"))
        ExpFor.FileName = QDir::temp().filePath(QStringLiteral("test"));
    // Clipboard items need no file, so they close the dialog at once, whatever the name field
    // holds.
    if (!isFileItem(item)) {
        accept();
        return;
    }
    // A name that IsValidTargetFile accepts closes the dialog. Otherwise the save dialog asks for
    // a file, and its choice replaces both the record and the field.
    if (IsValidTargetFile(ExpFor.FileName)) {
        accept();
        return;
    }
    const QString chosen = runSaveDialog(ExpFor.FileName, item);
    if (chosen.isEmpty())
        return; // cancelled: the window stays open
    ExpFor.FileName = chosen;
    E_FN->setText(chosen);
    accept();
}

void TFSaveTo::closeClicked() { reject(); }

void TFSaveTo::reject() {
    // "~" marks a cancelled choice; SelectExportFormat hands it back in the record.
    ExpFor.Format = QLatin1Char('~');
    QDialog::reject();
}

bool TFSaveTo::eventFilter(QObject* obj, QEvent* ev) {
    // A double-click in the file field opens the save dialog; returning true consumes the event.
    if (obj == E_FN && ev->type() == QEvent::MouseButtonDblClick) {
        saveAsClicked();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}

// Runs modally and overwrites the caller's record whichever way the dialog closed.
void SelectExportFormat(tExportFormat& format) {
    TFSaveTo dlg;
    StyleForm(&dlg, false);
    dlg.load(format);
    dlg.exec();
    format = dlg.ExpFor;
}

// Registers SelectExportFormat as the chooser that the grid export calls.
void InstallExportFormatDialog() { SetExportFormatChooser([](tExportFormat& f) { SelectExportFormat(f); }); }

} // namespace wlq
