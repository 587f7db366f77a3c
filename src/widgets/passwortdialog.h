#pragma once
// The set/change-password dialog "Passworteingabe": old password (when one is expected), new
// password with confirmation, the strength bar and the policy check.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace wlq {

class TfPasswortEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfPasswortEdit(QWidget* owner = nullptr);

    // Expected old password ('' = none asked) and whether the policy applies.
    void setup(const QString& pwAlt, bool pwCheck, const QString& altLabel);
    QString PWalt;
    bool PWCheck = false;

    QLabel* lPWalt = nullptr;
    QLineEdit* aePWalt = nullptr;
    QLineEdit* aePWneu = nullptr;
    QLineEdit* aePWneuCheck = nullptr;
    QProgressBar* apbPQ = nullptr;
    QPushButton* btnPruefen = nullptr;
    QCheckBox* cbZeigen = nullptr;
    QToolButton* btnSpeichern = nullptr;
    QToolButton* btnAbbrechen = nullptr;

    void pruefen();   // "Prüfen"
    void speichern(); // "Speichern": checks in order, confirms only when all pass

protected:
    bool event(QEvent* event) override;

private:
    void neuGeaendert();
};

// One modal round: answers QDialog::Accepted or Rejected. Default exec(); tests type and press.
using PasswortDialogRunner = std::function<int(TfPasswortEdit&)>;
PasswortDialogRunner SetPasswortDialogRunner(PasswortDialogRunner runner);

// Shows the dialog. newPassword always receives the new-password field; true when confirmed.
// caption: '' keeps "Passworteingabe"; altLabel: '' gives "Altes Passwort eingeben".
bool ShowPasswortEdit(QString& newPassword, const QString& expectedOld, const QString& caption, bool policy,
                      const QString& altLabel);

} // namespace wlq
