/*
 * Shows the modal passphrase dialog in one of three modes: set a passphrase, create a key pair
 * with it, or check it against an existing pair. setup chooses the mode from its three arguments.
 * agb_KeyGenClick, also run by Enter, checks the passphrase either against PruefRing or against
 * the standard policy, then checks the confirmation, and accepts, creating the pair first when a
 * key ring file and user name are given. ShowPGPKeyGen runs the dialog through a replaceable
 * runner kept in a function-local static, falling back to exec, and returns the typed passphrase
 * on acceptance.
 */
#include "ui/keys/pgpkeygen.h"

#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/passwortpolicy.h"
#include "shared/textutils.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

const QString kHilfeZeile = QStringLiteral("Drücken Sie F1, um die Hilfe anzuzeigen.");

// A single runner for the whole program. ShowPGPKeyGen tests it for truth; while it tests false,
// the dialog runs with exec.
PGPKeyGenRunner& runnerSlot()
{
    static PGPKeyGenRunner r;
    return r;
}

// Hint in the caption (status tip) and as tooltip with the help line below it.
void setHint(QWidget* w, const QString& hint)
{
    // The status tip reaches event() as a StatusTip event and is shown in the window title, not in
    // a status bar.
    w->setStatusTip(hint);
    w->setToolTip(hint + QStringLiteral("\n\n") + kHilfeZeile);
}

QLineEdit* passwortFeld(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

// Installs a runner and hands back the one before, so the caller can put it back afterwards.
PGPKeyGenRunner SetPGPKeyGenRunner(PGPKeyGenRunner runner)
{
    PGPKeyGenRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

TfPKG::TfPKG(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfPKG"));
    setModal(true);
    images_ = CreateWindowImages(this, QStringLiteral("TfPKG"), QSize(32, 32));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Head: what the passphrase is for.
    pPassphraseTop = new QWidget(this);
    pPassphraseTop->setObjectName(QStringLiteral("pPassphraseTop"));
    pPassphraseTop->setAutoFillBackground(true);
    QPalette kopf = pPassphraseTop->palette();
    kopf.setColor(QPalette::Window, Qt::white);
    kopf.setColor(QPalette::WindowText, Qt::black);
    pPassphraseTop->setPalette(kopf);
    auto* kopfLayout = new QHBoxLayout(pPassphraseTop);
    kopfLayout->setContentsMargins(12, 8, 12, 8);
    auto* kopfTexte = new QVBoxLayout;
    pPassphraseTopTitel = new QLabel(QStringLiteral("Passphrase"), pPassphraseTop);
    pPassphraseTopTitel->setObjectName(QStringLiteral("pPassphraseTopTitel"));
    QFont fett = pPassphraseTopTitel->font();
    fett.setBold(true);
    pPassphraseTopTitel->setFont(fett);
    pPassphraseTopBeschreibung =
        new QLabel(QStringLiteral("Ihr privater Schlüssel wird durch eine Passphrase gesichert."), pPassphraseTop);
    pPassphraseTopBeschreibung->setObjectName(QStringLiteral("pPassphraseTopBeschreibung"));
    pPassphraseTopBeschreibung->setWordWrap(true);
    kopfTexte->addWidget(pPassphraseTopTitel);
    kopfTexte->addWidget(pPassphraseTopBeschreibung);
    kopfLayout->addLayout(kopfTexte, 1);
    root->addWidget(pPassphraseTop);

    auto* linie = new QFrame(this);
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Sunken);
    root->addWidget(linie);

    auto* mitte = new QGridLayout;
    mitte->setContentsMargins(12, 10, 12, 6);
    mitte->setHorizontalSpacing(8);
    mitte->setVerticalSpacing(6);
    pPassphraseHinweis = new QLabel(QStringLiteral("Passphrase eingeben und bestätigen"), this);
    pPassphraseHinweis->setObjectName(QStringLiteral("pPassphraseHinweis"));
    apbPQ = new QProgressBar(this);
    apbPQ->setObjectName(QStringLiteral("apbPQ"));
    apbPQ->setRange(0, 100);
    apbPQ->setTextVisible(false);
    apbPQ->setFixedHeight(12);
    setHint(apbPQ, QStringLiteral("Passphrasequalität"));
    // Hidden until the first change of the passphrase field calls ZeigePWQ.
    apbPQ->setVisible(false);
    mitte->addWidget(pPassphraseHinweis, 0, 0, 1, 2);
    mitte->addWidget(apbPQ, 0, 2);

    aePassphrase = passwortFeld(this, QStringLiteral("aePassphrase"));
    setHint(aePassphrase, QStringLiteral("Mindestens: 8 Zeichen / 1 Großbuchstabe / 1 Kleinbuchstabe / 1 Ziffer / 1 Sonderzeichen"));
    auto* lPassphrase = new QLabel(QStringLiteral("&Passphrase:"), this);
    lPassphrase->setBuddy(aePassphrase);
    aePPBestaetigung = passwortFeld(this, QStringLiteral("aePPBestaetigung"));
    auto* lBestaetigung = new QLabel(QStringLiteral("&Bestätigung:"), this);
    lBestaetigung->setBuddy(aePPBestaetigung);
    mitte->addWidget(lPassphrase, 1, 0);
    mitte->addWidget(aePassphrase, 1, 1, 1, 2);
    mitte->addWidget(lBestaetigung, 2, 0);
    mitte->addWidget(aePPBestaetigung, 2, 1, 1, 2);
    aocbZeigePassPhrasePasswort = new QCheckBox(QStringLiteral("Zeige Passwort"), this);
    aocbZeigePassPhrasePasswort->setObjectName(QStringLiteral("aocbZeigePassPhrasePasswort"));
    setHint(aocbZeigePassPhrasePasswort, QStringLiteral("Zeigt / Versteckt die Passphrase"));
    mitte->addWidget(aocbZeigePassPhrasePasswort, 3, 1, 1, 2);
    mitte->setColumnStretch(1, 1);
    mitte->setColumnStretch(2, 1);
    root->addLayout(mitte);
    root->addStretch(1);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("atbPKG"));
    bar->setIconSize(QSize(32, 32));
    auto* links = new QWidget(bar);
    links->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(links);
    agb_KeyGen = new QToolButton(this);
    agb_KeyGen->setObjectName(QStringLiteral("agb_KeyGen"));
    agb_KeyGen->setText(QStringLiteral("Erzeugen"));
    agb_Abbrechen = new QToolButton(this);
    agb_Abbrechen->setObjectName(QStringLiteral("agb_Abbrechen"));
    agb_Abbrechen->setText(QStringLiteral("Abbrechen"));
    setHint(agb_Abbrechen, QStringLiteral("Dialog schließen"));
    images_->bind(agb_KeyGen, QStringLiteral("SchluesselErzeugen"));
    images_->bind(agb_Abbrechen, QStringLiteral("Abbrechen"));
    for (QToolButton* b : {agb_KeyGen, agb_Abbrechen}) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
        b->setMinimumWidth(72);
        bar->addWidget(b);
    }
    root->addWidget(bar);

    connect(agb_KeyGen, &QToolButton::clicked, this, &TfPKG::agb_KeyGenClick);
    // Abbrechen rejects directly, so ShowPGPKeyGen returns false and leaves the passphrase
    // untouched.
    connect(agb_Abbrechen, &QToolButton::clicked, this, &QDialog::reject);
    connect(aePassphrase, &QLineEdit::textChanged, this, &TfPKG::aePassphraseChange);
    connect(aocbZeigePassPhrasePasswort, &QCheckBox::toggled, this, &TfPKG::aocbZeigePassPhrasePasswortClick);

    // Starts in the "Passphrase festlegen" mode, so the title and button hint are set before
    // ShowPGPKeyGen calls setup with its real arguments.
    setup(QString(), QString(), QString());
    resize(348, 249);
}

void TfPKG::setup(const QString& username, const QString& keyRingFN, const QString& pruefRing)
{
    PGPKeyRingFN = keyRingFN;
    Username = username;
    PruefRing = pruefRing;
    // A user name or key ring file means key generation; neither means the passphrase is only set
    // or checked. PruefRing alone switches agb_KeyGenClick to checking.
    FensterTitel = (!username.isEmpty() || !keyRingFN.isEmpty()) ? QStringLiteral("Schlüsselerzeugung")
                                                                 : QStringLiteral("Passphrase festlegen");
    setWindowTitle(FensterTitel);
    setHint(agb_KeyGen, FensterTitel);
}

void TfPKG::aePassphraseChange()
{
    ZeigePWQ();
}

void TfPKG::ZeigePWQ()
{
    // PasswortBalkenPosition turns the measured strength into a position on the 0..100 bar. The
    // stylesheet is rebuilt on every keystroke so that the chunk colour follows BalkenFarbe.
    const int pos = PasswortBalkenPosition(GetPasswordStrength(aePassphrase->text(), 8.0));
    apbPQ->setValue(pos);
    apbPQ->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #8c8c8c; background: #f0f0f0; }"
                                        "QProgressBar::chunk { background-color: %1; }")
                             .arg(BalkenFarbe(pos)));
    apbPQ->setVisible(true);
}

// Three bands: up to 50, 75 and above, and 51 to 74 in between. Example: 60 gives the middle
// colour.
QString TfPKG::BalkenFarbe(int position)
{
    if (position <= 50)
        return QStringLiteral("#d0312d");
    if (position >= 75)
        return QStringLiteral("#2e9d3a");
    return QStringLiteral("#e3a21a");
}

void TfPKG::aocbZeigePassPhrasePasswortClick()
{
    // Both fields share one echo mode, so the confirmation is shown or hidden together with the
    // passphrase.
    const auto mode = aocbZeigePassPhrasePasswort->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    aePassphrase->setEchoMode(mode);
    aePPBestaetigung->setEchoMode(mode);
}

void TfPKG::agb_KeyGenClick()
{
    const QString passphrase = aePassphrase->text();
    // Without a key ring but with a check ring, the passphrase must open the existing secret key.
    // In every other case it must meet the standard policy. Each failure shows why, focuses the
    // field and keeps the dialog open.
    if (PGPKeyRingFN.isEmpty() && !PruefRing.isEmpty()) {
        // A pair exists: the passphrase is right when it opens its secret key.
        if (!PruefePassphrase(PruefRing, passphrase)) {
            ShowTaskMessageDlg(QStringLiteral("Passphrase"), QStringLiteral("Passphrase passt nicht zum Schlüsselpaar"),
                               QStringLiteral("Die Passphrase öffnet den privaten Schlüssel %1 nicht.\r"
                                              "Bitte geben Sie die Passphrase erneut ein.")
                                   .arg(QuotedStr(QFileInfo(PruefRing).fileName())),
                               mtError, mbOK);
            aePassphrase->setFocus();
            aePassphrase->selectAll();
            return;
        }
    } else {
        QString msg;
        double strength = 0;
        if (!CheckStandardPasswordPolicy(passphrase, msg, strength)) {
            ShowTaskMessageDlg(QStringLiteral("Passphrase"), QStringLiteral("Sicherheitsrichtlinie nicht eingehalten"), msg,
                               mtError, mbOK);
            aePassphrase->setFocus();
            return;
        }
    }
    // Checked after strength or fit, so those are reported first even when the confirmation also
    // differs.
    if (aePPBestaetigung->text() != passphrase) {
        ShowMessageDlg(QStringLiteral("Bestätigung ist nicht gleich Passphrase"), mtError, mbOK);
        aePPBestaetigung->setFocus();
        return;
    }
    // No key ring file: the dialog only hands back the passphrase, with nothing created.
    if (PGPKeyRingFN.isEmpty()) {
        accept();
        return;
    }
    // An empty user name accepts without creating a pair, even when a key ring file is given.
    if (Username.isEmpty() || CreatePGPSchluesselpaar(passphrase, Username, PGPKeyRingFN))
        accept();
    // A failed generation has told why; the teacher may try again or cancel.
}

void TfPKG::DisplayHint(const QString& hint)
{
    // Uses the text after the first '|', or the whole hint when there is none. An empty result
    // restores the bare title. Example: "a|Zeigt" in generation mode gives "Schlüsselerzeugung -
    // Zeigt".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString lang = bar >= 0 ? hint.mid(bar + 1) : hint;
    setWindowTitle(lang.isEmpty() ? FensterTitel : FensterTitel + QStringLiteral(" - ") + lang);
}

bool TfPKG::event(QEvent* event)
{
    // Returning true ends the handling here, so the tip goes only to the title.
    if (event->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TfPKG::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is removed, so keypad Enter and F1 count as unmodified keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
        OpenHelp(QStringLiteral("Sicherheit"));
        return;
    }
    // Enter confirms as "Erzeugen" does (the dialog has no default push button).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        agb_KeyGenClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowPGPKeyGen(QString& passphrase, const QString& username, const QString& keyRingFN, const QString& pruefRing)
{
    TfPKG dlg(QApplication::activeWindow());
    StyleForm(&dlg, false);
    dlg.setup(username, keyRingFN, pruefRing);
    // A runner replaces exec and must return the dialog's result code. Anything but Accepted
    // leaves passphrase unchanged.
    const int r = runnerSlot() ? runnerSlot()(dlg) : dlg.exec();
    if (r != QDialog::Accepted)
        return false;
    passphrase = dlg.aePassphrase->text();
    return true;
}

void InstallAltePassphraseEingabe()
{
    // The dialog asks for the passphrase of an existing secret ring. setup receives only the check
    // ring, so it accepts only a passphrase that opens that ring and is confirmed.
    SetAltePassphraseEingabe([](const QString& secretRing, QString& passphrase) {
        return ShowPGPKeyGen(passphrase, QString(), QString(), secretRing);
    });
}

} // namespace wlq
