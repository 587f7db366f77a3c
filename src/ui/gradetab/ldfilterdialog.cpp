/*
 * Builds the modal filter dialog with five editable combo boxes and a "without grade" box, fills
 * it from a tLDFilter and reads it back. ShowLDFilter runs one round: setFilter, then either the
 * installed runner or exec(), and on acceptance getFilter followed by clearing the course number.
 * The runner sits in one function-local static, so a single runner holds for the whole program
 * until SetLDFilterDialogRunner replaces it.
 */
#include "ui/gradetab/ldfilterdialog.h"

#include "core/services/help.h"
#include "widgets/styling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

LDFilterDialogRunner& runnerSlot()
{
    // Created on first use and empty until a runner is installed; while it is empty, ShowLDFilter
    // falls back to exec().
    static LDFilterDialogRunner r;
    return r;
}

QComboBox* auswahlBox(QWidget* parent, const char* name, const char* hinweis)
{
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    cb->setEditable(true);
    // Editable with NoInsert: a typed text stays in the edit line but is not added to the offers.
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setMinimumWidth(220);
    if (hinweis)
        cb->setToolTip(QString::fromUtf8(hinweis));
    return cb;
}

void fuelle(QComboBox* cb, const QStringList& angebot, const QString& text)
{
    cb->clear();
    cb->addItems(angebot);
    // Clearing the index first keeps the box from showing the first offer. The edit text is then
    // set even when it matches none of the offers, or is empty.
    cb->setCurrentIndex(-1);
    cb->setEditText(text);
}

} // namespace

LDFilterDialogRunner SetLDFilterDialogRunner(LDFilterDialogRunner runner)
{
    // The slot is moved out before the new runner moves in, so the caller gets back the runner
    // installed before and can restore it later.
    LDFilterDialogRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

TfLDFilter::TfLDFilter(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfLDFilter"));
    setWindowTitle(QStringLiteral("Filter für Leistungsdaten festlegen"));
    setModal(true);

    cbJG = auswahlBox(this, "cbJG", "Jahrgang wählen, auf den gefiltert werden soll");
    cbKlasse = auswahlBox(this, "cbKlasse", "Klasse wählen, auf die gefiltert werden soll");
    cbFach = auswahlBox(this, "cbFach", nullptr);
    cbKurs = auswahlBox(this, "cbKurs", nullptr);
    cbArt = auswahlBox(this, "cbArt", "Kursart wählen, auf die gefiltert werden soll");
    cbOhneNote = new QCheckBox(QStringLiteral("Nur Datensätze ohne Noteneintrag anzeigen"), this);
    cbOhneNote->setObjectName(QStringLiteral("cbOhneNote"));
    // The caption is bold while the box is ticked.
    connect(cbOhneNote, &QCheckBox::toggled, this, [this](bool an) {
        QFont f = cbOhneNote->font();
        f.setBold(an);
        cbOhneNote->setFont(f);
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Jahrgang"), cbJG);
    form->addRow(QStringLiteral("Klasse"), cbKlasse);
    form->addRow(QStringLiteral("Fach"), cbFach);
    form->addRow(QStringLiteral("Kurs"), cbKurs);
    form->addRow(QStringLiteral("Kursart"), cbArt);

    btnFiltern = new QPushButton(QStringLiteral("Filtern"), this);
    btnFiltern->setObjectName(QStringLiteral("btnFiltern"));
    btnFiltern->setToolTip(QStringLiteral("Filterdialog beenden - Filter anwenden"));
    btnFiltern->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    btnAbbrechen->setToolTip(QStringLiteral("Filterdialog beenden - Filterbedingung nicht ändern"));
    auto* knoepfe = new QDialogButtonBox(this);
    knoepfe->addButton(btnFiltern, QDialogButtonBox::AcceptRole);
    knoepfe->addButton(btnAbbrechen, QDialogButtonBox::RejectRole);
    connect(btnFiltern, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(cbOhneNote);
    root->addSpacing(6);
    root->addWidget(knoepfe);
    StyleForm(this, false);
    adjustSize();
}

void TfLDFilter::setFilter(const tLDFilter& f)
{
    fuelle(cbJG, f.slJG, f.JG);
    fuelle(cbKlasse, f.slKlasse, f.Klasse);
    fuelle(cbFach, f.slFach, f.Fach);
    fuelle(cbKurs, f.slKurs, f.Kurs);
    fuelle(cbArt, f.slArt, f.Art);
    cbOhneNote->setChecked(f.OhneNote);
}

void TfLDFilter::getFilter(tLDFilter& f) const
{
    // What stands in the box counts, chosen or typed.
    f.JG = cbJG->currentText();
    f.Klasse = cbKlasse->currentText();
    f.Fach = cbFach->currentText();
    f.Kurs = cbKurs->currentText();
    f.Art = cbArt->currentText();
    f.OhneNote = cbOhneNote->isChecked();
}

void TfLDFilter::keyPressEvent(QKeyEvent* ev)
{
    // Only plain F1 opens the help topic; F1 with a modifier goes on to QDialog like any other
    // key.
    if (ev->key() == Qt::Key_F1 && ev->modifiers() == Qt::NoModifier) {
        OpenHelp(QStringLiteral("Leistungsdaten_Filtern"));
        return;
    }
    QDialog::keyPressEvent(ev); // Esc cancels, Enter presses "Filtern"
}

bool ShowLDFilter(tLDFilter& filter, QWidget* parent)
{
    TfLDFilter dlg(parent);
    dlg.setFilter(filter);
    // Any result other than Accepted, also one from a runner, counts as cancel and leaves the
    // filter untouched.
    const int r = runnerSlot() ? runnerSlot()(dlg) : dlg.exec();
    if (r != QDialog::Accepted)
        return false;
    dlg.getFilter(filter);
    // getFilter leaves the course number as it was, so it is cleared here.
    filter.KursID.clear();
    return true;
}

} // namespace wlq
