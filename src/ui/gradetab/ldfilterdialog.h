#pragma once
// The filter dialog of the grade grid: year group, class, subject, course and course type
// chosen from the values of the open file or typed, and "rows without a grade only".
#include "core/state/records.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace wlq {

class TfLDFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfLDFilter(QWidget* parent = nullptr);

    // Offers and current texts of the filter (the course number is not shown).
    void setFilter(const tLDFilter& f);
    // The texts as chosen or typed, into `f`; the offers and the course number stay.
    void getFilter(tLDFilter& f) const;

    QComboBox* cbJG;
    QComboBox* cbKlasse;
    QComboBox* cbFach;
    QComboBox* cbKurs;
    QComboBox* cbArt;
    QCheckBox* cbOhneNote;
    QPushButton* btnFiltern;
    QPushButton* btnAbbrechen;

protected:
    void keyPressEvent(QKeyEvent* ev) override;
};

// Runs one modal round of the dialog and answers QDialog::Accepted or Rejected. The program
// uses exec(); tests install a runner that chooses in the real widgets.
using LDFilterDialogRunner = std::function<int(TfLDFilter&)>;
// Installs a runner (empty: exec()); returns the one installed before.
LDFilterDialogRunner SetLDFilterDialogRunner(LDFilterDialogRunner runner);

// Shows the dialog with the texts of `filter`. OK ("Filtern"): the five texts and
// "without grade" are taken over, the course number of an earlier learning-group filter is
// cleared (the dialog does not show it, so it must not keep filtering), and the result is
// true. Cancel: false, nothing changed.
bool ShowLDFilter(tLDFilter& filter, QWidget* parent = nullptr);

} // namespace wlq
