/*
 * Asks for a new password in a modal dialog and checks it. ShowPasswortEdit builds a
 * TfPasswortEdit over the active window and calls setup with the expected old password, the policy
 * flag and the label. It runs the dialog through the installed runner or exec(). It then hands
 * back the new field's text, whatever the outcome. speichern accepts only after the old password,
 * the policy and the confirmation pass, in that order. pruefen checks the policy alone, and every
 * edit of the new field refreshes the quality bar while the policy is on.
 */
#include "widgets/passwortdialog.h"

#include "core/services/dialogs.h"
#include "core/services/passwortpolicy.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {
// Empty until SetPasswortDialogRunner installs a runner. An empty runner means exec().
PasswortDialogRunner& runnerSlot()
{
    static PasswortDialogRunner r;
    return r;
}

QLineEdit* maskedEdit(QWidget* parent, const QString& name, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Every password field takes at most 20 characters.
    e->setMaxLength(20);
    e->setEchoMode(QLineEdit::Password);
    e->setToolTip(hint);
    return e;
}
} // namespace

PasswortDialogRunner SetPasswortDialogRunner(PasswortDialogRunner runner)
{
    PasswortDialogRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

TfPasswortEdit::TfPasswortEdit(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfPasswortEdit"));
    setWindowTitle(QStringLiteral("Passworteingabe"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lPWalt = new QLabel(this);
    aePWalt = maskedEdit(this, QStringLiteral("aePWalt"), QString());
    aePWneu = maskedEdit(this, QStringLiteral("aePWneu"), QStringLiteral("Eingabe des Passwortes"));
    aePWneuCheck = maskedEdit(this, QStringLiteral("aePWneuCheck"), QStringLiteral("Bestätigung des Passwortes"));
    grid->addWidget(lPWalt, 0, 0);
    grid->addWidget(aePWalt, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Passwort eingeben:"), this), 1, 0);
    grid->addWidget(aePWneu, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Passwort bestätigen:"), this), 2, 0);
    grid->addWidget(aePWneuCheck, 2, 1);
    apbPQ = new QProgressBar(this);
    apbPQ->setObjectName(QStringLiteral("apbPQ"));
    apbPQ->setRange(0, 100);
    apbPQ->setValue(0);
    apbPQ->setTextVisible(false);
    apbPQ->setToolTip(QStringLiteral("Passphrasequalität"));
    apbPQ->setVisible(false);
    grid->addWidget(apbPQ, 3, 1);
    btnPruefen = new QPushButton(QStringLiteral("Prüfen"), this);
    btnPruefen->setToolTip(QStringLiteral("Passwort-Richtlinie: Passwort prüfen"));
    btnPruefen->setAutoDefault(false);
    grid->addWidget(btnPruefen, 3, 0);
    cbZeigen = new QCheckBox(QStringLiteral("Zeige Passwörter"), this);
    grid->addWidget(cbZeigen, 4, 1);
    root->addLayout(grid);

    auto* bar = new QToolBar(this);
    btnSpeichern = new QToolButton(this);
    btnSpeichern->setText(QStringLiteral("Speichern"));
    btnSpeichern->setToolTip(QStringLiteral("Passwortvergabe bestätigen - Dialog schließen"));
    btnAbbrechen = new QToolButton(this);
    btnAbbrechen->setText(QStringLiteral("Abbrechen"));
    btnAbbrechen->setToolTip(QStringLiteral("Dialog abbrechen"));
    SvgImageList* images = CreateWindowImages(this, QStringLiteral("TfPasswortEdit"));
    images->bind(btnSpeichern, QStringLiteral("Speichern"));
    images->bind(btnAbbrechen, QStringLiteral("Abbrechen"));
    // Caption beside the image (the bar's style reaches only buttons it makes itself).
    btnSpeichern->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnAbbrechen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(btnSpeichern);
    bar->addWidget(btnAbbrechen);
    root->addWidget(bar);

    connect(btnPruefen, &QPushButton::clicked, this, &TfPasswortEdit::pruefen);
    connect(btnSpeichern, &QToolButton::clicked, this, &TfPasswortEdit::speichern);
    connect(btnAbbrechen, &QToolButton::clicked, this, &QDialog::reject);
    connect(aePWneu, &QLineEdit::textChanged, this, &TfPasswortEdit::neuGeaendert);
    // Only the two new-password fields follow the checkbox. The old-password field stays masked.
    connect(cbZeigen, &QCheckBox::toggled, this, [this](bool on) {
        const auto mode = on ? QLineEdit::Normal : QLineEdit::Password;
        aePWneu->setEchoMode(mode);
        aePWneuCheck->setEchoMode(mode);
    });
    // Empty defaults keep the dialog usable without ShowPasswortEdit: the old field is disabled
    // and the policy is off.
    setup(QString(), false, QString());
    resize(360, 200);
}

void TfPasswortEdit::setup(const QString& pwAlt, bool pwCheck, const QString& altLabel)
{
    PWalt = pwAlt;
    PWCheck = pwCheck;
    // An empty label falls back to the default text, which also becomes the old field's tooltip.
    const QString label = altLabel.isEmpty() ? QStringLiteral("Altes Passwort eingeben") : altLabel;
    lPWalt->setText(label);
    aePWalt->setToolTip(label);
    btnPruefen->setVisible(pwCheck);
    // A later setup without the policy also hides a bar that an earlier call showed.
    if (!pwCheck)
        apbPQ->setVisible(false);
    // With no expected old password, the old field is disabled, skipped by speichern, and the
    // focus starts in the new field.
    aePWalt->setEnabled(!PWalt.isEmpty());
    (PWalt.isEmpty() ? aePWneu : aePWalt)->setFocus();
}

bool TfPasswortEdit::event(QEvent* event)
{
    // Each activation moves the focus to the same field setup chose, for example after a message
    // box closes.
    if (event->type() == QEvent::WindowActivate)
        (PWalt.isEmpty() ? aePWneu : aePWalt)->setFocus();
    return QDialog::event(event);
}

void TfPasswortEdit::neuGeaendert()
{
    if (!PWCheck)
        return;
    // PasswortBalkenPosition maps the strength onto the bar, whose range is 0 to 100. The bar
    // appears on the first edit.
    apbPQ->setValue(PasswortBalkenPosition(GetPasswordStrength(aePWneu->text(), 8.0)));
    apbPQ->setVisible(true);
}

void TfPasswortEdit::pruefen()
{
    QString msg;
    double strength = 0;
    // The policy check fills msg with the reasons shown on failure. The strength is not used here.
    if (CheckStandardPasswordPolicy(aePWneu->text(), msg, strength)) {
        ShowMessageDlg(QStringLiteral("Die Sicherheitsrichtlinie für das Passwort wird eingehalten!"), mtInformation,
                       mbOK);
    } else {
        ShowTaskMessageDlg(QStringLiteral("Passwortprüfung"), QStringLiteral("Sicherheitsrichtlinie nicht eingehalten!"),
                           msg, mtError, mbOK);
        aePWneu->setFocus();
    }
}

void TfPasswortEdit::speichern()
{
    // The first failing check shows its message and returns, leaving the dialog open. A wrong old
    // password is reported before any policy or confirmation problem.
    if (!PWalt.isEmpty() && aePWalt->text() != PWalt) {
        ShowMessageDlg(QStringLiteral("Fehler bei der Eingabe des bisherigen Passwortes!"), mtError, mbOK);
        return;
    }
    if (PWCheck) {
        QString msg;
        double strength = 0;
        // Applies only while the policy is on. On failure, the focus returns to the new password.
        if (!CheckStandardPasswordPolicy(aePWneu->text(), msg, strength)) {
            ShowTaskMessageDlg(QStringLiteral("Neues Passwort"), QStringLiteral("Sicherheitsrichtlinie nicht eingehalten"),
                               msg, mtError, mbOK);
            aePWneu->setFocus();
            return;
        }
    }
    // Compared only after the policy passes, so a mismatch is reported for an otherwise acceptable
    // password.
    if (aePWneuCheck->text() != aePWneu->text()) {
        ShowMessageDlg(QStringLiteral("Fehler bei der Eingabe der Bestätigung des Passwortes!"), mtError, mbOK);
        return;
    }
    accept();
}

bool ShowPasswortEdit(QString& newPassword, const QString& expectedOld, const QString& caption, bool policy,
                      const QString& altLabel)
{
    // The active window may be null, and the dialog then has no owner.
    QWidget* owner = QApplication::activeWindow();
    TfPasswortEdit dlg(owner);
    StyleForm(&dlg, false);
    if (!caption.isEmpty())
        dlg.setWindowTitle(caption);
    dlg.setup(expectedOld, policy, altLabel);
    const int r = runnerSlot() ? runnerSlot()(dlg) : dlg.exec();
    // Written even when the dialog is cancelled, so callers must go by the return value.
    newPassword = dlg.aePWneu->text();
    return r == QDialog::Accepted;
}

} // namespace wlq
