// ui/keys: the teacher's OpenPGP key pair - the passphrase and key-generation dialog, the
// key actions of the main window (generate, upload, test), the view of the grade file kept
// on the server, and the key check of the start-up.
#pragma once
// The dialog in which the teacher chooses the passphrase of the secret key, in two modes:
// "Schlüsselerzeugung" (a user name and a key-ring name given: the pair is generated once
// the passphrase is accepted) and "Passphrase festlegen" (only the passphrase is taken, for
// a pair that exists).
//
// Checks of "Erzeugen", in this order, each keeping the dialog open with its message:
// - new pair: the password policy (8 characters, one upper-case and one lower-case letter,
//   one digit, one special character), then the confirmation (exact, letter case
//   included), then the generation (which reports its own failure);
// - passphrase for an existing pair (a secret ring to check against is given): the
//   passphrase must open that secret key (whatever today's policy says: the policy is for
//   new pairs, and an old key must stay usable), then the confirmation.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

namespace wlq {

class SvgImageList;

class TfPKG : public QDialog {
    Q_OBJECT
public:
    explicit TfPKG(QWidget* owner = nullptr);

    // Mode and title from the names: both empty = "Passphrase festlegen".
    // pruefRing: the secret ring a passphrase for an existing pair must open ('' = none).
    void setup(const QString& username, const QString& keyRingFN, const QString& pruefRing);

    QWidget* pPassphraseTop = nullptr;
    QLabel* pPassphraseTopTitel = nullptr;
    QLabel* pPassphraseTopBeschreibung = nullptr;
    QLabel* pPassphraseHinweis = nullptr;
    QProgressBar* apbPQ = nullptr;
    QLineEdit* aePassphrase = nullptr;
    QLineEdit* aePPBestaetigung = nullptr;
    QCheckBox* aocbZeigePassPhrasePasswort = nullptr;
    QToolButton* agb_KeyGen = nullptr;
    QToolButton* agb_Abbrechen = nullptr;

    void agb_KeyGenClick();
    void aePassphraseChange();
    void aocbZeigePassPhrasePasswortClick();
    void ZeigePWQ();
    // Caption := title + " - " + the hint (the title alone for no hint).
    void DisplayHint(const QString& hint);

    // The bar's colour for a position: red up to 50, green from 75, amber between.
    static QString BalkenFarbe(int position);

    QString PGPKeyRingFN;
    QString Username;
    QString FensterTitel;
    QString PruefRing;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SvgImageList* images_ = nullptr;
};

// One modal round of the dialog: answers QDialog::Accepted or Rejected. Default exec();
// tests type into the fields and press the buttons.
using PGPKeyGenRunner = std::function<int(TfPKG&)>;
PGPKeyGenRunner SetPGPKeyGenRunner(PGPKeyGenRunner runner);

// Shows the dialog. True when it closed with OK: passphrase then holds the text typed (and
// in generate mode the two key-ring files were written); otherwise passphrase stays as it
// was. pruefRing: see TfPKG::setup.
bool ShowPGPKeyGen(QString& passphrase, const QString& username, const QString& keyRingFN,
                   const QString& pruefRing = QString());

// Installs the dialog, in passphrase mode against the kept ring, as the entry of the
// passphrase of an earlier key pair (keyrings.h).
void InstallAltePassphraseEingabe();

} // namespace wlq
