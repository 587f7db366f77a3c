#pragma once
// The export-format dialog: the user picks a format letter and a file before a grid is
// exported. It only chooses; the export itself is the grid export's work.
#include "core/state/records.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wlq {

// One entry of the format list, in the order shown.
struct ExportFormatItem {
    const char* caption;
    char letter;
    const char* extension;   // with dot, "" for the clipboard
    const char* description; // file type in the save dialog
};
const QList<ExportFormatItem>& ExportFormatItems();
// Item of a letter, -1 for an unknown one.
int ExportFormatItemOf(QChar letter);

class TFSaveTo : public QDialog {
    Q_OBJECT
public:
    explicit TFSaveTo(QWidget* parent = nullptr);

    tExportFormat ExpFor;

    // Takes the record: selects its letter's item (none for an unknown letter) and shows its
    // file name.
    void load(const tExportFormat& format);
    // Selecting an item as the user does (-1: none).
    void chooseFormat(int item);
    int selectedItem() const;
    // "Export", "Datei" and "Schließen".
    void exportClicked();
    void saveAsClicked();
    void closeClicked();

    // The save dialog; tests replace it. Gets the current file name and the item's index,
    // returns the chosen file or an empty text when cancelled.
    using SaveDialog = std::function<QString(const QString& current, int item)>;
    static SaveDialog setSaveDialog(SaveDialog dialog); // returns the one set before

    QPushButton* agb_Export;
    QPushButton* agb_SaveAs;
    QPushButton* agb_Close;
    QGroupBox* aorgFormat;
    QLabel* fileLabel;
    QLineEdit* E_FN;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // Escape and the close box cancel like "Schließen": nothing is exported.
    void reject() override;

private:
    QString runSaveDialog(const QString& current, int item);
    QButtonGroup* group_;
    QList<QRadioButton*> items_;
};

// Shows the dialog with the record's letter and file preselected; returns the letter and file
// as they stand when it closes ("~" when closed with "Schließen").
void SelectExportFormat(tExportFormat& format);

// Makes the grid export ask through this dialog.
void InstallExportFormatDialog();

} // namespace wlq
