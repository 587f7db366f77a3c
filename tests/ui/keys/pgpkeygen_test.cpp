// The passphrase and key-generation dialog: the order of its checks, the quality bar, the
// masking switch, the hint in the caption, and what reaches the caller and the key folder.
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/services/dialogs.h"
#include "shared/clock.h"
#include "ui/keys/pgpkeygen.h"

#include "support/png.h"
#include "support/testdir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Meets the passphrase policy in every case below, while its lower-cased form serves as a
// confirmation that differs only in case, which the dialog must still refuse.
const QString kGut = QStringLiteral("Zeugnis#2026");

// Each test works in its own folder from caseDir(), so key rings written by one test never count
// as generated in another.
class PGPKeyGenTest : public ::testing::Test {
protected:
    void SetUp() override { dir = wlqtest::caseDir(); }
    // The runner lambda captures this, so it is cleared before the fixture is destroyed; any later
    // ShowPGPKeyGen then does not reach a dead fixture.
    void TearDown() override { SetPGPKeyGenRunner({}); }
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    QStringList dateien() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    // A runner that types the passphrase and its confirmation and presses "Erzeugen" (or
    // "Abbrechen"), then "Abbrechen" when the dialog stayed open, as a teacher would.
    void tippe(const QString& pass, const QString& bestaetigung, bool erzeugen = true)
    {
        // The caller of ShowPGPKeyGen gets the built TfPKG through this runner instead of a user;
        // the lambda returns dlg.result() as the dialog's outcome.
        SetPGPKeyGenRunner([=, this](TfPKG& dlg) {
            dlg.show();
            // Recorded before any typing, so the check on titel sees the mode the dialog opened in
            // and no hint appended to the caption.
            titel = dlg.windowTitle();
            dlg.aePassphrase->setText(pass);
            dlg.aePPBestaetigung->setText(bestaetigung);
            (erzeugen ? dlg.agb_KeyGen : dlg.agb_Abbrechen)->click();
            // True only when the button press left the dialog shown and unaccepted, which is how a
            // refused check looks: its message box was answered and the dialog waits for new
            // input.
            offenGeblieben = dlg.isVisible() && dlg.result() != QDialog::Accepted;
            // Taken before the fallback "Abbrechen" click, so it names the field the refusal put
            // the cursor in, such as aePPBestaetigung after a confirmation mismatch.
            fokus = dlg.focusWidget() ? dlg.focusWidget()->objectName() : QString();
            // A dialog still open is cancelled, so dlg.result() below becomes Rejected and
            // ShowPGPKeyGen returns false.
            if (offenGeblieben)
                dlg.agb_Abbrechen->click();
            return dlg.result();
        });
    }

    // titel and fokus are written by the runner on each ShowPGPKeyGen and read back by the test
    // right after it.
    QString dir, titel, fokus;
    bool offenGeblieben = false;
    // Every expected message needs an answer queued with dialogs.answer before the dialog runs.
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

// The cases show the order of the checks: the policy is checked before the confirmation ("kurz"
// against "anders" reports the policy), and "Abbrechen" shows nothing and returns false.
TEST_F(PGPKeyGenTest, ChecksRunInOrderAndOnlyAnAcceptedPassphraseReachesTheCaller)
{
    const QString policy = QStringLiteral("Sicherheitsrichtlinie nicht eingehalten");
    const QString ungleich = QStringLiteral("Bestätigung ist nicht gleich Passphrase");
    struct Case {
        const char* what;
        bool erzeugeModus;
        QString pass, bestaetigung;
        bool erzeugen;          // "Erzeugen" (else "Abbrechen")
        QString meldung;        // instruction of the message shown ('' = none)
        QString fokus;          // field focused after the refusal
        bool ok;
    } cases[] = {
        {"policy: too short", true, QStringLiteral("Ab#1"), QStringLiteral("Ab#1"), true, policy, "aePassphrase", false},
        {"policy: no special character", false, QStringLiteral("Zeugnis2026"), QStringLiteral("Zeugnis2026"), true, policy,
         "aePassphrase", false},
        {"policy before confirmation", true, QStringLiteral("kurz"), QStringLiteral("anders"), true, policy, "aePassphrase",
         false},
        {"confirmation differs in case", true, kGut, kGut.toLower(), true, ungleich, "aePPBestaetigung", false},
        {"confirmation empty", false, kGut, QString(), true, ungleich, "aePPBestaetigung", false},
        {"cancelled", true, kGut, kGut, false, QString(), QString(), false},
        {"passphrase mode accepted", false, kGut, kGut, true, QString(), QString(), true},
        {"generate mode accepted", true, kGut, kGut, true, QString(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a subfolder named after its description, e.g. "policy: too short" becomes
        // "policy_too_short", so the ring check below sees only this case's files.
        const QString sub = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(':'));
        ASSERT_TRUE(QDir(dir).mkpath(sub));
        const QString base = path(sub + QStringLiteral("/ABC"));
        // Only the current case's messages are compared, and one OK is queued only when a refusal
        // message is expected, since the responder fails on any unasked dialog.
        dialogs.clearShown();
        if (!c.meldung.isEmpty())
            dialogs.answer(mrOK);
        tippe(c.pass, c.bestaetigung, c.erzeugen);
        // A sentinel value: a refused or cancelled dialog must leave the caller's string exactly
        // as it was.
        QString passphrase = QStringLiteral("vorher");
        // Generate mode gets a key name and a base path for the rings; passphrase mode gets two
        // empty strings and only returns the passphrase.
        const bool ok = c.erzeugeModus ? ShowPGPKeyGen(passphrase, QStringLiteral("ABC"), base)
                                       : ShowPGPKeyGen(passphrase, QString(), QString());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(passphrase, c.ok ? c.pass : QStringLiteral("vorher"));
        EXPECT_EQ(titel, c.erzeugeModus ? QStringLiteral("Schlüsselerzeugung") : QStringLiteral("Passphrase festlegen"));
        // The dialog stays open exactly in the cases that show a message; an accepted or cancelled
        // dialog is closed by its own button.
        EXPECT_EQ(offenGeblieben, !c.meldung.isEmpty());
        ASSERT_EQ(dialogs.shown().size(), c.meldung.isEmpty() ? 0 : 1);
        if (!c.meldung.isEmpty()) {
            EXPECT_EQ(dialogs.last().instruction, c.meldung);
            EXPECT_EQ(fokus, c.fokus);
        }
        // Generated before the dialog closed, and only then.
        const bool ringe = QFileInfo::exists(base + QStringLiteral(".pkr")) && QFileInfo::exists(base + QStringLiteral(".skr"));
        // Both .pkr and .skr exist only for an accepted dialog in generate mode; a refusal or
        // "Abbrechen" writes no ring.
        EXPECT_EQ(ringe, c.ok && c.erzeugeModus);
        if (ringe) {
            // The generated secret ring opens with the passphrase that was typed.
            EXPECT_TRUE(PruefePassphrase(base + QStringLiteral(".skr"), c.pass));
        }
    }
}

// With a secret ring as fourth argument the dialog checks the passphrase against that ring, not
// against the policy, so a weak old passphrase is accepted while a strong wrong one is refused.
TEST_F(PGPKeyGenTest, PassphraseForAnExistingKeyMustOpenItWhateverThePolicy)
{
    // A pair from before today's policy: its passphrase is too weak for a new pair.
    Clock::setFixed(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Generated under a fixed clock with a passphrase far below the policy; the clock is reset at
    // once so later code sees real time.
    const pgp::Result gen = pgp::generateKeyPair(QStringLiteral("alt"), QStringLiteral("MUE"), path(QStringLiteral("MUE")));
    Clock::reset();
    ASSERT_TRUE(gen.ok) << gen.error.toStdString();
    const QString ring = path(QStringLiteral("MUE.skr"));
    // The refusal text when the typed passphrase does not open the ring.
    const QString passt = QStringLiteral("Passphrase passt nicht zum Schlüsselpaar");
    struct Case {
        const char* what;
        QString pass, bestaetigung;
        QString meldung;
        bool ok;
    } cases[] = {
        {"wrong passphrase meeting the policy", kGut, kGut, passt, false},
        {"old weak passphrase, confirmation differs", QStringLiteral("alt"), QStringLiteral("Alt"),
         QStringLiteral("Bestätigung ist nicht gleich Passphrase"), false},
        {"old weak passphrase", QStringLiteral("alt"), QStringLiteral("alt"), QString(), true},
    };
    // The confirmation is still checked in this mode: "alt" against "Alt" is refused with the
    // mismatch message before the ring is tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clearShown();
        if (!c.meldung.isEmpty())
            dialogs.answer(mrOK);
        tippe(c.pass, c.bestaetigung);
        QString passphrase;
        EXPECT_EQ(ShowPGPKeyGen(passphrase, QString(), QString(), ring), c.ok);
        // On refusal the out parameter stays empty, as it was passed in.
        EXPECT_EQ(passphrase, c.ok ? c.pass : QString());
        ASSERT_EQ(dialogs.shown().size(), c.meldung.isEmpty() ? 0 : 1);
        if (!c.meldung.isEmpty()) {
            EXPECT_EQ(dialogs.last().instruction, c.meldung);
        }
    }
    // Only the pair made above is in the folder: checking against an existing ring never generates
    // a new pair.
    EXPECT_EQ(dateien(), (QStringList{QStringLiteral("MUE.pkr"), QStringLiteral("MUE.skr")})); // nothing generated
}

TEST_F(PGPKeyGenTest, QualityBarMaskingAndCaptionHint)
{
    // Set up directly, without ShowPGPKeyGen, so the controls can be driven one by one.
    TfPKG dlg;
    dlg.setup(QStringLiteral("ABC"), path(QStringLiteral("ABC")), QString());
    dlg.show();
    // The quality bar appears only after the first edit of the passphrase field.
    EXPECT_FALSE(dlg.apbPQ->isVisible()); // hidden until the first change
    wlqtest::savePng(&dlg, QStringLiteral("keys_pgpkeygen_erzeugung_leer"));

    // Each text is expected to score at one end of the scale, so its bar must carry the same
    // colour as score 0 or score 100.
    struct Stufe {
        QString text;
        QString farbe;
    } stufen[] = {
        {QStringLiteral("a"), TfPKG::BalkenFarbe(0)},
        {QStringLiteral("Zeugnis#2026!xY"), TfPKG::BalkenFarbe(100)},
    };
    for (const Stufe& s : stufen) {
        dlg.aePassphrase->setText(s.text);
        EXPECT_TRUE(dlg.apbPQ->isVisible());
        EXPECT_TRUE(dlg.apbPQ->styleSheet().contains(s.farbe)) << s.text.toStdString();
    }
    EXPECT_LE(dlg.apbPQ->value(), 100);
    // Two fixed colours at 50 and 75, and score 60 gives a third colour, different from both.
    EXPECT_EQ(TfPKG::BalkenFarbe(50), QStringLiteral("#d0312d"));
    EXPECT_EQ(TfPKG::BalkenFarbe(75), QStringLiteral("#2e9d3a"));
    EXPECT_NE(TfPKG::BalkenFarbe(60), TfPKG::BalkenFarbe(50));
    EXPECT_NE(TfPKG::BalkenFarbe(60), TfPKG::BalkenFarbe(75));

    // "Zeige Passwort" unmasks both fields and masks them again.
    for (bool an : {true, false, true}) {
        // Switched on, off and on again, so the switch must work in both directions more than
        // once, and always for both fields together.
        dlg.aocbZeigePassPhrasePasswort->setChecked(an);
        const auto mode = an ? QLineEdit::Normal : QLineEdit::Password;
        EXPECT_EQ(dlg.aePassphrase->echoMode(), mode);
        EXPECT_EQ(dlg.aePPBestaetigung->echoMode(), mode);
    }
    dlg.aePPBestaetigung->setText(QStringLiteral("Zeugnis#2026!xY"));

    // Moving over a control puts its hint after the title.
    QStatusTipEvent tip(dlg.aocbZeigePassPhrasePasswort->statusTip());
    QCoreApplication::sendEvent(&dlg, &tip);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Schlüsselerzeugung - Zeigt / Versteckt die Passphrase"));
    dlg.DisplayHint(QString());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Schlüsselerzeugung"));
    // The generate button's hint is the mode's title itself.
    EXPECT_EQ(dlg.agb_KeyGen->statusTip(), QStringLiteral("Schlüsselerzeugung"));
    wlqtest::savePng(&dlg, QStringLiteral("keys_pgpkeygen_erzeugung"));

    // Empty key name and path open the passphrase mode, shown by its own title.
    TfPKG pass;
    pass.setup(QString(), QString(), QString());
    pass.show();
    pass.aePassphrase->setText(QStringLiteral("Zeugnis1"));
    pass.aePPBestaetigung->setText(QStringLiteral("Zeugnis1"));
    EXPECT_EQ(pass.windowTitle(), QStringLiteral("Passphrase festlegen"));
    wlqtest::savePng(&pass, QStringLiteral("keys_pgpkeygen_passphrase"));
}
