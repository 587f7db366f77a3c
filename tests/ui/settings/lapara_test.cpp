// The learning-section values window in its read-only view: the values shown, every change
// undone at once, dead save and file shortcuts, and a record that never changes.
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/windate.h"
#include "ui/settings/lapara.h"
#include "widgets/tokenedit.h"

#include "support/png.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Fixed "now" for every test; the time-window test expects both date pickers to show exactly this
// value when the record holds no window.
const QDateTime kJetzt(QDate(2026, 3, 7), QTime(8, 5, 9));

// A filled learning section whose values the first test reads back in the window, e.g. "05;06;" as
// the two entries 05 and 06 (the trailing ";" gives no empty entry) and the "~" in Hinweise as a
// line break.
tLAPara abschnitt()
{
    tLAPara p;
    p.SchulJahr = 2025;
    p.Abschnitt = 2;
    p.ZeitFenster.Beginn = toWinDate(QDateTime(QDate(2026, 1, 10), QTime(7, 30, 0)));
    p.ZeitFenster.Ende = toWinDate(QDateTime(QDate(2026, 1, 24), QTime(18, 0, 0)));
    // With ZW and TL set, the first test expects exactly lock boxes 1 and 5 of the six to be
    // ticked.
    p.NoEdit.ZW = true;
    p.NoEdit.TL = true;
    p.JGFilter = QStringLiteral("05;06;");
    p.KlassenFilter = QStringLiteral("5a;");
    p.FaecherFilter = QString();
    p.KurseFilter = QStringLiteral("D-GK1;M-LK2;");
    // Model 0 shows as "Fach" and model 2 as "Summe", which the first test finds as button id 1.
    p.FZS1Modell = 0;
    p.FZS2Modell = 2;
    p.Hinweise = QStringLiteral("Zeugniskonferenz am 27.01.~Bitte Fehlzeiten prüfen.");
    return p;
}

class LAPara : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kJetzt); }
    void TearDown() override
    {
        // Clearing the runner after each test means no later test inherits this fixture's lambda.
        SetLAParaRunner({});
        Clock::reset();
    }
    // One read-only round with `fn` acting on the shown window.
    bool runde(tLAPara& p, tFormular& f, std::function<void(TfLAPara&)> fn)
    {
        // The runner receives the window, shows it and processes its events before fn runs, so fn
        // sees the loaded values; if fn left it open, agbClose ends the round.
        SetLAParaRunner([fn](TfLAPara& w) {
            w.show();
            QApplication::processEvents();
            fn(w);
            if (w.isVisible())
                w.agbClose->click();
        });
        return ShowLAPara(p, QStringLiteral("/ini/"), QStringLiteral("schluessel"), f, true);
    }
};

TEST_F(LAPara, ShowsTheValuesReadOnlyAndUndoesEveryChangeAtOnce)
{
    tLAPara p = abschnitt();
    // Copy taken before the round so the whole record can be compared afterwards: nothing done in
    // the window may reach it.
    const tLAPara vorher = p;
    tFormular f;
    // A read-only round is expected to return false.
    EXPECT_FALSE(runde(p, f, [](TfLAPara& w) {
        // With no status tip shown, the caption ends in " - " with nothing after it; the last test
        // fills that gap.
        EXPECT_EQ(w.windowTitle(),
                  QStringLiteral("Lernabschnittswerte -  Einstellungen können nicht verändert werden - "));
        EXPECT_EQ(w.seSchuljahr->value(), 2025);
        EXPECT_EQ(w.seAbschnitt->value(), 2);
        EXPECT_EQ(w.dtBeginn->dateTime(), QDateTime(QDate(2026, 1, 10), QTime(7, 30, 0)));
        EXPECT_EQ(w.rgFZS1->checkedButton()->text(), QStringLiteral("Fach"));
        EXPECT_EQ(w.rgFZS2->checkedButton()->text(), QStringLiteral("Summe"));
        const bool erwartet[] = {false, true, false, false, false, true};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(w.cbSperren[i]->isChecked(), erwartet[i]) << i;
        EXPECT_EQ(w.leSperrlisten[0]->values(), (QStringList{QStringLiteral("05"), QStringLiteral("06")}));
        EXPECT_EQ(w.leSperrlisten[3]->values(), (QStringList{QStringLiteral("D-GK1"), QStringLiteral("M-LK2")}));
        EXPECT_EQ(w.mHinweise->toPlainText(), QStringLiteral("Zeugniskonferenz am 27.01.\nBitte Fehlzeiten prüfen."));
        EXPECT_TRUE(w.seSchuljahr->isReadOnly());
        EXPECT_TRUE(w.mHinweise->isReadOnly());
        // The save, load and store buttons are hidden in this view; the matching actions are
        // checked as disabled below.
        for (QToolButton* b : {w.agbSave, w.agbLoad, w.agbStore})
            EXPECT_FALSE(b->isVisible());
        wlqtest::savePng(&w, QStringLiteral("lernabschnittswerte"));

        // Ticking a lock, choosing another model or another date: undone at once.
        w.cbSperren[0]->click();
        EXPECT_FALSE(w.cbSperren[0]->isChecked());
        // Button 0 is not the shown model; the click is reverted and id 1, "Summe", stays checked.
        w.rgFZS2->button(0)->click();
        EXPECT_EQ(w.rgFZS2->checkedId(), 1);
        w.dtEnde->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        EXPECT_EQ(w.dtEnde->dateTime(), QDateTime(QDate(2026, 1, 24), QTime(18, 0, 0)));

        // Ctrl+S, Ctrl+Alt+L and Ctrl+Alt+S do nothing.
        for (QAction* a : {w.Action_Save, w.Action_Load, w.Action_Store})
            EXPECT_FALSE(a->isEnabled());
        // If any of these shortcuts still acted, the window would close or count as saved, and the
        // two checks below would fail.
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.gespeichert());
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible()) << "Esc closes";
    }));
    EXPECT_EQ(p, vorher);
    // Even read-only, the window's bounds are written back into the form record.
    EXPECT_GT(f.W, 0) << "the window record keeps the bounds";
}

TEST_F(LAPara, AMissingTimeWindowShowsNowInThePickersOnlyAndTheRecordKeepsItsZero)
{
    tLAPara p = abschnitt();
    p.ZeitFenster = tZeitFenster{};
    p.FZS1Modell = 2;
    p.Hinweise.clear();
    // Stored on the large screen (1600×1000 right of the small one), where it fits whole.
    tFormular f;
    // Left edge beyond x=1024 with a 780×820 size; the window is expected to open at exactly that
    // stored size.
    f.L = 1024 + 40;
    f.T = 30;
    f.W = 780;
    f.H = 820;
    runde(p, f, [](TfLAPara& w) {
        // A zero Beginn and Ende are shown as the fixed clock time.
        EXPECT_EQ(w.dtBeginn->dateTime(), kJetzt);
        EXPECT_EQ(w.dtEnde->dateTime(), kJetzt);
        EXPECT_EQ(w.rgFZS1->checkedButton()->text(), QStringLiteral("Summe"));
        EXPECT_TRUE(w.mHinweise->toPlainText().isEmpty());
        EXPECT_EQ(w.size(), QSize(780, 820)) << "the stored bounds";
    });
    // The pickers' "now" never reaches the record: both ends stay 0.0 after the round.
    EXPECT_EQ(p.ZeitFenster.Beginn, 0.0);
    EXPECT_EQ(p.ZeitFenster.Ende, 0.0);
    EXPECT_EQ(p.FZS1Modell, 2);
}

TEST_F(LAPara, TheCaptionShowsTheHintAfterTheTitle)
{
    tLAPara p = abschnitt();
    tFormular f;
    runde(p, f, [](TfLAPara& w) {
        // A status tip event carrying the spin box's tip, sent to the window itself, is appended
        // to the caption after its trailing " - ".
        QStatusTipEvent tip(w.seAbschnitt->statusTip());
        QApplication::sendEvent(&w, &tip);
        EXPECT_EQ(w.windowTitle(),
                  QStringLiteral("Lernabschnittswerte -  Einstellungen können nicht verändert werden - Lernabschnitt"));
    });
}

} // namespace
