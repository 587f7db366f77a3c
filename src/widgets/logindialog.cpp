/*
 * Runs the modal sign-on. ShowLogin builds one TfLoginDlg and loops over attempts: it refills the
 * fields, runs a round either through the installed runner or through exec(), and compares the
 * typed values. It counts the failures up to kMaxLoginVersuche. runnerSlot holds the one runner
 * shared by all calls. The dialog itself only accepts or rejects: Enter and "Anmelden" accept
 * without checking, and Escape and "Abbrechen" reject only after a confirmation.
 */
#include "widgets/logindialog.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {
// Empty until SetLoginDialogRunner installs a runner. An empty runner means ShowLogin uses exec().
LoginDialogRunner& runnerSlot()
{
    static LoginDialogRunner r;
    return r;
}
} // namespace

LoginDialogRunner SetLoginDialogRunner(LoginDialogRunner runner)
{
    // The previous runner is moved out and returned, so a caller can put it back afterwards.
    LoginDialogRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

TfLoginDlg::TfLoginDlg(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TfLoginDlg"));
    setWindowTitle(QStringLiteral(" Zugangskontrolle"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    EBN = new QLineEdit(this);
    EBN->setObjectName(QStringLiteral("EBN"));
    // Both fields take at most 20 characters.
    EBN->setMaxLength(20);
    EBN->setToolTip(QStringLiteral("Eingabe der Benutzerkennung"));
    EPW = new QLineEdit(this);
    EPW->setObjectName(QStringLiteral("EPW"));
    EPW->setMaxLength(20);
    EPW->setEchoMode(QLineEdit::Password);
    EPW->setToolTip(QStringLiteral("Eingabe des Passwortes"));
    auto* lBN = new QLabel(QStringLiteral("Benutzer&kennung:"), this);
    lBN->setBuddy(EBN);
    auto* lPW = new QLabel(QStringLiteral("&Passwort:"), this);
    lPW->setBuddy(EPW);
    grid->addWidget(lBN, 0, 0);
    grid->addWidget(EBN, 0, 1);
    grid->addWidget(lPW, 1, 0);
    grid->addWidget(EPW, 1, 1);
    root->addLayout(grid);

    auto* bar = new QToolBar(this);
    btnAnmelden = new QToolButton(this);
    btnAnmelden->setText(QStringLiteral("Anmelden"));
    btnAnmelden->setToolTip(QStringLiteral("Zugangsversuch mit den zuvor angegebenen Daten"));
    btnAbbrechen = new QToolButton(this);
    btnAbbrechen->setText(QStringLiteral("Abbrechen"));
    btnAbbrechen->setToolTip(QStringLiteral("Verlassen der Zugangskontrolle - Programmende!"));
    SvgImageList* images = CreateWindowImages(this, QStringLiteral("TfLoginDlg"));
    images->bind(btnAnmelden, QStringLiteral("Anmelden"));
    images->bind(btnAbbrechen, QStringLiteral("Abbrechen"));
    // Caption beside the image (the bar's style reaches only buttons it makes itself).
    btnAnmelden->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnAbbrechen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(btnAnmelden);
    bar->addWidget(btnAbbrechen);
    root->addWidget(bar);
    // Accepts without checking anything. The comparison happens in ShowLogin after the round ends.
    connect(btnAnmelden, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnAbbrechen, &QToolButton::clicked, this, &TfLoginDlg::abbrechen);
    resize(320, 120);
}

void TfLoginDlg::abbrechen()
{
    // Rejects only on Yes. On No the dialog stays open for another entry.
    if (ShowMessageDlg(QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"), mtConfirmation,
                       mbYes | mbNo) == mrYes)
        reject();
}

void TfLoginDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere confirms; the key goes no further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The tool buttons are not dialog default buttons, so Enter is handled here. It accepts
        // from either field.
        event->accept();
        accept();
        return;
    }
    // QDialog would reject on Escape at once. Here the key goes through the confirmation instead.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        abbrechen();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect o = parentWidget()->frameGeometry();
        // Centres the dialog on the owner's frame. Without an owner it stays where the window
        // system puts it.
        move(o.center() - rect().center());
    }
    raise();
    activateWindow();
}

bool TfLoginDlg::event(QEvent* event)
{
    // Every activation puts the focus back in the id field, for example after a message box
    // closes.
    if (event->type() == QEvent::WindowActivate)
        EBN->setFocus();
    return QDialog::event(event);
}

bool ShowLogin(QWidget* owner, const QString& expectedId, const QString& expectedPassword)
{
    TfLoginDlg dlg(owner);
    StyleForm(&dlg, false);
    int fehler = 0;
    for (;;) {
        // Refilled before every attempt, so a failed entry is replaced by the command-line values
        // again.
        dlg.EPW->setText(WLQDat.StartPW);
        dlg.EBN->setText(WLQDat.StartBN);
        dlg.EBN->setFocus();
        const int r = runnerSlot() ? runnerSlot()(dlg) : dlg.exec();
        if (r != QDialog::Accepted)
            return false;
        // The id is compared with both sides upper-cased and the password exactly. Example:
        // expected "Abc" with typed "aBC" and the right password passes, but a password differing
        // only in case fails.
        const bool passt = !expectedPassword.isEmpty() && dlg.EPW->text() == expectedPassword &&
                           dlg.EBN->text().toUpper() == expectedId.toUpper();
        if (passt)
            return true;
        ShowMessageDlg(QStringLiteral("IDENTIFIKATIONSFEHLER"), mtError, mbOK);
        // The counter is checked after the message. With kMaxLoginVersuche 5, the fifth failure
        // shows both messages and ends with false.
        if (++fehler >= kMaxLoginVersuche) {
            ShowMessageDlg(QStringLiteral("IDENTIFIKATIONSFEHLER - Programmabbruch"), mtError, mbOK);
            return false;
        }
    }
}

} // namespace wlq
