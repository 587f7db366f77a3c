#pragma once
// The login dialog " Zugangskontrolle": user id and password, checked against the expected
// values; five failures in a row end the sign-on.
#include <QDialog>

#include <functional>

class QLineEdit;
class QToolButton;

namespace wlq {

class TfLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfLoginDlg(QWidget* owner);

    QLineEdit* EBN = nullptr; // user id
    QLineEdit* EPW = nullptr; // password (masked)
    QToolButton* btnAnmelden = nullptr;
    QToolButton* btnAbbrechen = nullptr;

    // "Abbrechen": asks whether to leave and cancels on Yes.
    void abbrechen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
};

// Runs one modal round of the dialog and answers QDialog::Accepted or Rejected. The program
// uses exec(); tests install a runner that types into the fields and presses buttons.
using LoginDialogRunner = std::function<int(TfLoginDlg&)>;
// Installs a runner (empty: exec()); returns the one installed before.
LoginDialogRunner SetLoginDialogRunner(LoginDialogRunner runner);

// Shows the login until the typed id (without regard to case) and password (exactly) match
// the expected ones. Before every attempt the fields are filled again from the command-line
// values StartBN and StartPW. Cancel: false without a message. Each failure:
// "IDENTIFIKATIONSFEHLER"; the fifth also "IDENTIFIKATIONSFEHLER - Programmabbruch" and false.
// An empty expected password is never accepted.
bool ShowLogin(QWidget* owner, const QString& expectedId, const QString& expectedPassword);

// Number of failed attempts that ends the sign-on.
constexpr int kMaxLoginVersuche = 5;

} // namespace wlq
