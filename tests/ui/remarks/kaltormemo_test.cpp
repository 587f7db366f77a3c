// The remark editor driven through its own widgets: keys, the phrase filter by group tags,
// subject and year level, the counter, phrase insertion and choice, the stored settings.
#include "ui/remarks/kaltormemo.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/remarkstest.h"
#include "widgets/grid/grid.h"
#include "widgets/tokenedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wlq;
using wlqtest::onModal;

namespace {

// Caption passed to ShowEditKaltorMemo by every test through zeige. No test here reads the window
// title, so these words only need to stay the same across calls.
const QString kCaption = QStringLiteral("Schüler: 5a Muster, Anna, Fach: D: ");

// The fixture rebuilds the global WLQDat before and after each test. Settings the editor writes
// back (group filter, sort, boxes, window record) therefore cannot carry over into the next test.
// Every test starts with the phrase area switched on.
class KaltorMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start from a default record, then set only the window record, the phrase display and the
        // two colours the editor reads when it opens.
        WLQDat = TWLQDat();
        WLQDat.KaltorMemoFenster = {};
        WLQDat.KaltorMemoFenster.L = 60;
        WLQDat.KaltorMemoFenster.T = 40;
        WLQDat.KaltorMemoFenster.W = 640;
        WLQDat.KaltorMemoFenster.H = 589;
        // With FloskelAnzeige on, the phrase grid and its filter controls are shown unless the
        // caller's group or an empty phrase list hides them.
        WLQDat.FloskelEinstellung.FloskelAnzeige = true;
        WLQDat.ZeilenwechselFarbe = 0xF4F0EC; // the settings' kind of colours
        WLQDat.MarkierungsbalkenFarbe = 0xABFEFA;
    }
    void TearDown() override
    {
        // zeige installs a runner lambda that captures its locals and fn by reference. Replacing
        // it with an empty function means no later ShowEditKaltorMemo call can reach captures of a
        // call that has already returned. The phrase choice hook set by
        // PhrasesAreInsertedAndChosen is cleared for the same reason.
        SetKaltorMemoRunner({});
        SetFloskelAuswahl({});
        // Reset again, so settings the editor stored on closing do not reach the next test.
        WLQDat = TWLQDat();
    }

    // Opens the editor on `text`, runs `fn` on the shown window and returns the result.
    bool zeige(QString& text, const QString& extra, const tLGInfo& kontext, int max,
               const std::function<void(TFEditKaltorMemo&)>& fn, QStringList floskeln = wlqtest::floskeln(),
               QStringList gruppen = wlqtest::floskelgruppen())
    {
        // Counts how often the runner fires. The check after the call expects exactly one run, so
        // a window that was never shown, or shown twice, fails the test.
        int runs = 0;
        // The runner receives the editor that ShowEditKaltorMemo builds. It shows the window and
        // processes pending events, so layout and visibility are settled before fn reads widgets.
        // fn must close the window itself, by key, button or close(), in every test.
        SetKaltorMemoRunner([&](TFEditKaltorMemo& d) {
            ++runs;
            d.show();
            QApplication::processEvents();
            fn(d);
        });
        // text is read and written in place. extra is the caller's group, kontext holds subject
        // and year level, and max is the character limit for the counter; 0 shows no maximum, as
        // ATextAboveTheMaximumIsSaved checks. The return value says whether the text was saved.
        const bool ok = ShowEditKaltorMemo(kCaption, text, gruppen, floskeln, wlqtest::anna(), extra, kontext, max, -1);
        EXPECT_EQ(runs, 1);
        return ok;
    }

    // Reads column 1 of each row the filter leaves visible, in display order. realRow maps a shown
    // position back to its model row, so the list follows sorting as well as filtering.
    static QStringList gezeigteKuerzel(const TFEditKaltorMemo& d)
    {
        QStringList out;
        for (int s = 0; s < d.asgFloskeln->shownRowCount(); ++s)
            out << d.asgFloskeln->cell(d.asgFloskeln->realRow(s), 1);
        return out;
    }
};

// Table of cases. Each starts the editor on a start text, runs an action, answers the scripted
// questions in order, then checks the return value, the final text, and that the save question
// came up exactly as often as answers were queued.
TEST_F(KaltorMemoTest, KeysOfTheEditor)
{
    // Expansion of the abbreviation #A1 in the default phrase list of wlqtest::floskeln(). Several
    // cases compare the memo or the result against it.
    const QString a1 = QStringLiteral("Anna arbeitet stets konzentriert und sorgfältig.");
    struct Fall {
        const char* name;
        const char* start;
        std::function<void(TFEditKaltorMemo&)> tun;
        std::vector<int> antworten; // answers to the question, in order
        bool ok;
        QString text;
    };
    // Moves the caret to the end before typing, so typed text always appends, wherever the editor
    // left the cursor on opening.
    auto tippe = [](TFEditKaltorMemo& d, const QString& s) {
        d.Memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.Memo, s);
    };
    const Fall faelle[] = {
        {"Shift+Enter breaks the line, F11 expands and saves", "Zeile 1",
         [&](TFEditKaltorMemo& d) {
             // An empty keyClicks types nothing; this call only puts the caret after "Zeile 1", so
             // the Shift+Enter break lands at the end.
             tippe(d, QString());
             // Shift+Enter inserts a line break. The saved text carries it as "\r\n", as the
             // expected value shows, though the memo holds a plain break.
             QTest::keyClick(d.Memo, Qt::Key_Return, Qt::ShiftModifier);
             tippe(d, QStringLiteral("#A1"));
             // F11 expands "#A1" and saves, giving "Zeile 1\r\n" followed by a1.
             QTest::keyClick(d.Memo, Qt::Key_F11);
         },
         {}, true, QStringLiteral("Zeile 1\r\n") + a1},
        {"Enter expands without a line break, Ctrl+S saves", "",
         [&](TFEditKaltorMemo& d) {
             tippe(d, QStringLiteral("#A1"));
             // Plain Enter expands the abbreviation in place and inserts no newline. The caret
             // ends after the expansion, with nothing selected.
             QTest::keyClick(d.Memo, Qt::Key_Return);
             EXPECT_EQ(d.Memo->toPlainText(), a1);
             EXPECT_EQ(d.Memo->textCursor().position(), a1.size());
             EXPECT_FALSE(d.Memo->textCursor().hasSelection());
             // Keypad Enter behaves the same way: the text stays a1, with no line break added.
             QTest::keyClick(d.Memo, Qt::Key_Enter, Qt::KeypadModifier);
             EXPECT_EQ(d.Memo->toPlainText(), a1);
             QTest::keyClick(d.Memo, Qt::Key_S, Qt::ControlModifier);
         },
         {}, true, a1},
        {"Ctrl+Shift+S saves too, from the phrase grid", "x",
         [&](TFEditKaltorMemo& d) { QTest::keyClick(d.asgFloskeln->view(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); },
         {}, true, QStringLiteral("x")},
        {"Escape on an unchanged text closes without a question", "alt\r\nText",
         [&](TFEditKaltorMemo& d) { QTest::keyClick(d.Memo, Qt::Key_Escape); }, {}, false, "alt\r\nText"},
        {"Escape on a changed text, Yes: the text unexpanded", "alt",
         [&](TFEditKaltorMemo& d) {
             // With Yes after Escape, the text is saved as typed: " #A1" is not expanded, unlike
             // the F11 and Speichern paths, so the result is "alt #A1".
             tippe(d, QStringLiteral(" #A1"));
             QTest::keyClick(d.Memo, Qt::Key_Escape);
         },
         {mrYes}, true, QStringLiteral("alt #A1")},
        {"Escape on a changed text, No", "alt",
         [&](TFEditKaltorMemo& d) {
             tippe(d, QStringLiteral(" neu"));
             QTest::keyClick(d.Memo, Qt::Key_Escape);
         },
         {mrNo}, false, QStringLiteral("alt")},
        {"Close box on a changed text, No", "alt",
         [&](TFEditKaltorMemo& d) {
             tippe(d, QStringLiteral(" neu"));
             // Closing the window asks the same question as Escape. No returns false and leaves
             // the caller's text as it was.
             d.close();
         },
         {mrNo}, false, QStringLiteral("alt")},
        {"Abbrechen on an unchanged text", "alt", [&](TFEditKaltorMemo& d) { d.agbAbort->click(); }, {}, false,
         QStringLiteral("alt")},
        {"Speichern expands", "#G1", [&](TFEditKaltorMemo& d) { d.agbSave->click(); }, {}, true,
         QStringLiteral("Versetzt.")},
    };
    for (const Fall& f : faelle) {
        // A fresh responder per case, so its list of shown questions holds only this case's
        // dialogs.
        ScriptedDialogResponder dialoge;
        // Answers are queued before the editor opens, because the question is asked while the
        // action closes the window inside zeige.
        for (int a : f.antworten)
            dialoge.answer(a);
        QString text = QString::fromUtf8(f.start);
        // No caller group, empty context and max 0: the counter shows no maximum, and the phrase
        // grid is not filtered by subject or year.
        EXPECT_EQ(zeige(text, QString(), {}, 0, f.tun), f.ok) << f.name;
        EXPECT_EQ(text, f.text) << f.name;
        // An ASSERT ends the whole test on a mismatch, so shown()[0] below is only read when the
        // recorded count matches the queued answers.
        ASSERT_EQ(dialoge.shown().size(), f.antworten.size()) << f.name;
        if (!f.antworten.empty()) {
            // Only the first question is checked, since no case queues more than one answer.
            EXPECT_EQ(dialoge.shown()[0].instruction, QStringLiteral("Text wurde geändert - Speichern?"));
            EXPECT_EQ(dialoge.shown()[0].icon, tiWarning);
        }
    }
}

// Enter in the group tag line belongs to the tag editor. It turns "BASV" into a tag and expands
// nothing in the memo, which still holds "#A1".
TEST_F(KaltorMemoTest, EnterInAnEditLineStaysThere)
{
    QString text = QStringLiteral("#A1");
    EXPECT_FALSE(zeige(text, QString(), {}, 0, [](TFEditKaltorMemo& d) {
        d.aleFloskelGruppen->lineEdit()->setFocus();
        d.aleFloskelGruppen->lineEdit()->setText(QStringLiteral("BASV"));
        QTest::keyClick(d.aleFloskelGruppen->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(d.aleFloskelGruppen->values(), QStringList{"BASV"});
        EXPECT_EQ(d.Memo->toPlainText(), QStringLiteral("#A1"));
        // With the single tag BASV, the visible phrases narrow to B1.
        EXPECT_EQ(gezeigteKuerzel(d), QStringList{"B1"});
        // Escape from the tag line closes the editor as cancelled. The memo is unchanged, and no
        // answers are scripted here, so zeige returns false.
        QTest::keyClick(d.aleFloskelGruppen->lineEdit(), Qt::Key_Escape);
    }));
    // Cancelled: the stored settings stay.
    EXPECT_EQ(WLQDat.FloskelEinstellung.FGFilter, QString());
}

TEST_F(KaltorMemoTest, FilteredByTagsWithTheCounterRed)
{
    // FGFilter stores tags separated by commas. On opening, the brackets around "[ASV]" are
    // stripped from the stored value. The caller's group FACH becomes a further tag but is not
    // written into FGFilter.
    tFloskelEinstellung& e = WLQDat.FloskelEinstellung;
    e.FGFilter = QStringLiteral("[ASV],");
    e.FachFilter = true;
    e.SuchenAnzeige = true;
    QString text = QStringLiteral("Anna liest gern und viel.\r\nSie schreibt schon sehr sauber.");
    // "Anna liest gern und viel." has 25 characters, CRLF counts 2, and the second sentence has
    // 31: 58 in all. This equals the max passed below, so the counter sits at its limit.
    ASSERT_EQ(text.size(), 58);
    // The context gives subject D and year 05, so both the subject box and the year box are shown.
    EXPECT_FALSE(zeige(text, QStringLiteral("FACH"), {QStringLiteral("D"), QStringLiteral("05")}, 58,
                       [&](TFEditKaltorMemo& d) {
                           // The stored brackets are gone; the caller's group is a further tag.
                           EXPECT_EQ(e.FGFilter, QStringLiteral("ASV,"));
                           EXPECT_EQ(d.aleFloskelGruppen->values(), (QStringList{"ASV", "FACH"}));
                           EXPECT_TRUE(d.aocbFachFilter->isVisible());
                           EXPECT_TRUE(d.aocbJgFilter->isVisible());
                           EXPECT_TRUE(d.asgFloskeln->searchFooterVisible());
                           // ASV or FACH, and the subject D.
                           EXPECT_EQ(gezeigteKuerzel(d), (QStringList{"F1", "F2"}));
                           // At 58 of a maximum of 58 the counter is already red: a count equal to
                           // the maximum is shown like one above it.
                           EXPECT_EQ(d.lZeichenZahl->text(), QStringLiteral("58 Zeichen (max. 58)"));
                           EXPECT_TRUE(d.lZeichenZahl->styleSheet().contains(QStringLiteral("#ff0000")));
                           // The group's colour behind the abbreviation and on the tag.
                           EXPECT_EQ(d.asgFloskeln->viewIndex(3, 1).data(Qt::BackgroundRole).value<QColor>(),
                                     QColor(0xFF, 0xFF, 0xCC));
                           EXPECT_EQ(d.aleFloskelGruppen->chips()->item(0)->background().color(),
                                     QColor(192, 220, 192));
                           d.Memo->setFocus();
                           wlqtest::savePng(&d, QStringLiteral("kaltormemo_gefiltert"));

                           // With the year box ticked, year 05 from the context narrows F1 and F2
                           // down to F1.
                           d.aocbJgFilter->setChecked(true);
                           EXPECT_EQ(gezeigteKuerzel(d), QStringList{"F1"});
                           d.aocbJgFilter->setChecked(false);
                           // Tags are alternatives, while the subject box narrows on top of them.
                           // With FACH removed, only ASV together with subject D is left, and no
                           // phrase matches both.
                           d.aleFloskelGruppen->removeValue(1); // FACH: ASV with subject D
                           EXPECT_TRUE(gezeigteKuerzel(d).isEmpty());
                           // With no tag left, only the subject filter applies, so F1 and F2 come
                           // back.
                           d.aleFloskelGruppen->removeValue(0); // the last tag: subject D only
                           EXPECT_EQ(gezeigteKuerzel(d), (QStringList{"F1", "F2"}));
                           // With the subject box off as well, all seven phrases of the default
                           // list are shown.
                           d.aocbFachFilter->setChecked(false);
                           EXPECT_EQ(d.asgFloskeln->shownRowCount(), 7);
                           // A tag added by hand is kept even when no phrase carries it, so
                           // nothing is shown. A caller's unknown group, by contrast, is dropped
                           // (see TheCallersGroupIsOfferedButNotStored).
                           d.aleFloskelGruppen->addValue(QStringLiteral("GIBTSNICHT"));
                           EXPECT_EQ(d.asgFloskeln->shownRowCount(), 0);

                           // Typing keeps counting: a line break counts twice, below the maximum green.
                           d.Memo->setPlainText(QStringLiteral("ab\ncd"));
                           EXPECT_EQ(d.lZeichenZahl->text(), QStringLiteral("6 Zeichen (max. 58)"));
                           EXPECT_TRUE(d.lZeichenZahl->styleSheet().contains(QStringLiteral("#c0dcc0")));
                           // Putting the start text back, with plain breaks, makes the memo equal
                           // to what it opened with. Escape then cancels without a question, and
                           // zeige returns false.
                           d.Memo->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                           QTest::keyClick(d.Memo, Qt::Key_Escape);
                       }));
    // Cancelled, so FGFilter keeps only what opening wrote: brackets stripped, no FACH.
    EXPECT_EQ(e.FGFilter, QStringLiteral("ASV,")); // not saved
}

// Exceeding the maximum does not block saving. 80 characters against a maximum of 50 are counted,
// and all 80 are handed back.
TEST_F(KaltorMemoTest, ATextAboveTheMaximumIsSaved)
{
    QString text = QString(80, u'x');
    EXPECT_TRUE(zeige(text, QString(), {}, 50, [](TFEditKaltorMemo& d) {
        EXPECT_EQ(d.lZeichenZahl->text(), QStringLiteral("80 Zeichen (max. 50)"));
        QTest::keyClick(d.Memo, Qt::Key_F11);
    }));
    EXPECT_EQ(text.size(), 80);
    text = QStringLiteral("kurz");
    // With max 0 the counter shows only the count, without "(max. …)".
    EXPECT_TRUE(zeige(text, QString(), {}, 0, [](TFEditKaltorMemo& d) {
        EXPECT_EQ(d.lZeichenZahl->text(), QStringLiteral("4 Zeichen"));
        d.agbSave->click();
    }));
}

TEST_F(KaltorMemoTest, TheCallersGroupIsOfferedButNotStored)
{
    // gespeichert is FGFilter before opening, extra is the caller's group, tags are the tags
    // expected after opening, and danach is FGFilter after saving with F11.
    struct Fall {
        const char* gespeichert;
        const char* extra;
        QStringList tags;
        const char* danach;
    };
    const Fall faelle[] = {
        {"BASV,", "ASV", {"BASV", "ASV"}, "BASV,"},      // "BASV" does not hide "ASV"
        {"ASV,FACH,", "asv", {"ASV", "FACH"}, "FACH,"},  // present already: no second tag
        {"FACH,", "XYZ", {"FACH"}, "FACH,"},             // an unknown group is no tag
        {"", "AS", {"ASV"}, ""},                          // a known group's prefix gives its code
    };
    // Each case saves with F11. Saving never writes the caller's group into the stored filter,
    // even when it was stored before: in the second case the stored "ASV" matches "asv" regardless
    // of case and is dropped.
    for (const Fall& f : faelle) {
        WLQDat.FloskelEinstellung.FGFilter = QString::fromUtf8(f.gespeichert);
        QString text;
        EXPECT_TRUE(zeige(text, QString::fromUtf8(f.extra), {}, 0, [&](TFEditKaltorMemo& d) {
            EXPECT_EQ(d.aleFloskelGruppen->values(), f.tags) << f.extra;
            QTest::keyClick(d.Memo, Qt::Key_F11);
        }));
        EXPECT_EQ(WLQDat.FloskelEinstellung.FGFilter, QString::fromUtf8(f.danach)) << f.extra;
    }
}

TEST_F(KaltorMemoTest, WithoutPhraseAreaPhrasesStillExpand)
{
    QString text = QStringLiteral("#A2");
    // With the caller's group "kF", the phrase group box, the display checkbox, the first-name
    // option and the splitter handle are all hidden. F11 still expands #A2 on saving.
    EXPECT_TRUE(zeige(text, QStringLiteral("kF"), {QStringLiteral("D"), QStringLiteral("05")}, 0,
                      [](TFEditKaltorMemo& d) {
                          EXPECT_FALSE(d.agbFloskeln->isVisible());
                          EXPECT_FALSE(d.aocbFloskelanzeige->isVisible());
                          EXPECT_FALSE(d.aocbVornameMehrfachVermeiden->isVisible());
                          EXPECT_FALSE(d.asFloskeln->handle(1)->isVisible());
                          QTest::keyClick(d.Memo, Qt::Key_F11);
                      }));
    // The expansion of #A2 is saved with the student's first name filled in.
    EXPECT_EQ(text, QStringLiteral("Anna hält sich an die vereinbarten Regeln."));
    // The next editor offers every phrase again.
    text.clear();
    // Hiding the area for "kF" is not stored. The next editor, opened with ASV, shows the area
    // again, and removing the ASV tag lists all seven phrases.
    EXPECT_FALSE(zeige(text, QStringLiteral("ASV"), {}, 0, [](TFEditKaltorMemo& d) {
        EXPECT_TRUE(d.agbFloskeln->isVisible());
        d.aleFloskelGruppen->removeValue(0);
        EXPECT_EQ(d.asgFloskeln->shownRowCount(), 7);
        d.agbAbort->click();
    }));
}

TEST_F(KaltorMemoTest, WithoutPhrasesTheStoredGroupsStay)
{
    // The brackets around FACH must be gone from the stored value after saving, even though the
    // phrase area is never shown here.
    WLQDat.FloskelEinstellung.FGFilter = QStringLiteral("ASV,[FACH],");
    WLQDat.FloskelEinstellung.SortierEinstellung = QStringLiteral("1#2:0");
    QString text = QStringLiteral("Text");
    // The last argument is an empty phrase list, which hides the phrase controls. Saving still
    // writes back the stored groups, only without brackets, and leaves SortierEinstellung
    // unchanged.
    EXPECT_TRUE(zeige(
        text, QString(), {}, 0,
        [](TFEditKaltorMemo& d) {
            EXPECT_FALSE(d.aocbFloskelanzeige->isVisible());
            EXPECT_FALSE(d.aocbVornameMehrfachVermeiden->isVisible());
            EXPECT_FALSE(d.agbFloskeln->isVisible());
            QTest::keyClick(d.Memo, Qt::Key_F11);
        },
        {}));
    EXPECT_EQ(WLQDat.FloskelEinstellung.FGFilter, QStringLiteral("ASV,FACH,"));
    EXPECT_EQ(WLQDat.FloskelEinstellung.SortierEinstellung, QStringLiteral("1#2:0"));
}

TEST_F(KaltorMemoTest, ContextDecidesTheSubjectAndYearBoxes)
{
    // The gap after the "..." button to the next box: "Jg." takes the place of "Fach".
    int lueckeFach = -1, lueckeJg = -1;
    QString text;
    zeige(text, QString(), {QStringLiteral("D"), QStringLiteral("05")}, 0, [&](TFEditKaltorMemo& d) {
        lueckeFach = d.aocbFachFilter->x() - d.agb_FloskelGruppenWaehlen->geometry().right();
        EXPECT_GT(d.aocbJgFilter->x(), d.aocbFachFilter->x());
        d.agbAbort->click();
    });
    // An empty subject with year 05: the subject box is hidden and the year box is shown.
    zeige(text, QString(), {QString(), QStringLiteral("05")}, 0, [&](TFEditKaltorMemo& d) {
        EXPECT_FALSE(d.aocbFachFilter->isVisible());
        EXPECT_TRUE(d.aocbJgFilter->isVisible());
        lueckeJg = d.aocbJgFilter->x() - d.agb_FloskelGruppenWaehlen->geometry().right();
        d.agbAbort->click();
    });
    EXPECT_GT(lueckeFach, 0);
    EXPECT_EQ(lueckeJg, lueckeFach);
    // Without both, the group tags alone filter, whatever the stored boxes say.
    WLQDat.FloskelEinstellung.FachFilter = WLQDat.FloskelEinstellung.JGFilter = true;
    WLQDat.FloskelEinstellung.FGFilter = QStringLiteral("FACH,");
    zeige(text, QString(), {}, 0, [&](TFEditKaltorMemo& d) {
        EXPECT_FALSE(d.aocbFachFilter->isVisible());
        EXPECT_FALSE(d.aocbJgFilter->isVisible());
        EXPECT_EQ(gezeigteKuerzel(d), (QStringList{"F1", "F2", "F3"}));
        d.agbAbort->click();
    });
}

TEST_F(KaltorMemoTest, PhrasesAreInsertedAndChosen)
{
    // Installed for the ambiguous expansion of "#sicher" below; TearDown resets it to empty.
    SetFloskelAuswahl(FloskelAuswahlDialog());
    QString text = QStringLiteral("Anfang Ende");
    EXPECT_TRUE(zeige(text, QString(), {}, 0, [](TFEditKaltorMemo& d) {
        // The phrase of the current row replaces the selection.
        QTextCursor c = d.Memo->textCursor();
        // Positions 7 to 11 select "Ende" in "Anfang Ende": "Anfang" is positions 0 to 5 and the
        // space is 6.
        c.setPosition(7);
        c.setPosition(11, QTextCursor::KeepAnchor);
        d.Memo->setTextCursor(c);
        // Row 6 holds the phrase "Versetzt.", which replaces the selected "Ende".
        d.asgFloskeln->setCurrent(6, 1);
        d.agbInsertFloskel->click();
        EXPECT_EQ(d.Memo->toPlainText(), QStringLiteral("Anfang Versetzt."));
        // A double click on a phrase inserts it at the caret.
        d.Memo->moveCursor(QTextCursor::End);
        d.Memo->insertPlainText(QStringLiteral(" "));
        d.asgFloskeln->setCurrent(2, 1);
        // A double click inserts the row's phrase as stored. $Vorname$ stays in the memo and is
        // only replaced on saving, as the final text shows.
        emit d.asgFloskeln->cellDoubleClicked(2, 1);
        EXPECT_EQ(d.Memo->toPlainText(), QStringLiteral("Anfang Versetzt. $Vorname$ bringt eigene Ideen ein."));
        // Several phrases hold "sicher": the teacher picks the second.
        d.Memo->insertPlainText(QStringLiteral(" #sicher"));
        // The handler is registered before Enter, because the choice dialog opens inside that key
        // press. Two phrases contain "sicher", and choosing row 1 inserts the second one.
        auto wahl = onModal<TFAusWahl>([](TFAusWahl& a) {
            EXPECT_EQ(a.windowTitle(), QStringLiteral("Floskel wählen"));
            EXPECT_EQ(a.sgAuswahl->rowCount(), 2);
            a.sgAuswahl->setCurrent(1, 2);
            a.choose();
        });
        QTest::keyClick(d.Memo, Qt::Key_Return);
        EXPECT_EQ(wahl->runs, 1);
        QTest::keyClick(d.Memo, Qt::Key_F11);
    }));
    // On saving, $Vorname$ in the phrase inserted by double click becomes "Anna", as does the one
    // in the phrase chosen for "#sicher".
    EXPECT_EQ(text, QStringLiteral("Anfang Versetzt. Anna bringt eigene Ideen ein. Anna beherrscht die Bruchrechnung sicher."));
}

TEST_F(KaltorMemoTest, GroupChoiceSettingsAndWindowRecord)
{
    tFloskelEinstellung& e = WLQDat.FloskelEinstellung;
    e.FGFilter = QStringLiteral("ASV,");
    // With this option on, a repeated $Vorname$ becomes "Sie" instead of the name again:
    // "$Vorname$ lacht. $Vorname$ singt." is saved as "Anna lacht. Sie singt.".
    e.VornameMehrfachVermeiden = true;
    QString text = QStringLiteral("$Vorname$ lacht. $Vorname$ singt.");
    // Subject D without a year, so only the subject box applies to the filtering.
    EXPECT_TRUE(zeige(text, QString(), {QStringLiteral("D"), QString()}, 0, [](TFEditKaltorMemo& d) {
        // "..." opens the multiple choice with the tags ticked; FACH is ticked as well.
        auto wahl = onModal<TFAusWahl>([](TFAusWahl& a) {
            EXPECT_EQ(a.windowTitle(), QStringLiteral("Floskelgruppen wählen"));
            // Row 1, column 0 is ticked for the stored ASV tag. Toggling row 3 adds FACH, as the
            // tags after the choice show.
            EXPECT_TRUE(a.sgAuswahl->isChecked(1, 0));
            a.toggleRow(3);
            a.choose();
        });
        d.agb_FloskelGruppenWaehlen->click();
        EXPECT_EQ(wahl->runs, 1);
        EXPECT_EQ(d.aleFloskelGruppen->values(), (QStringList{"ASV", "FACH"}));
        // Tags ASV or FACH, and the subject box is off in the stored settings, so subject D does
        // not narrow the list: A1, A2, F1, F2, F3.
        EXPECT_EQ(gezeigteKuerzel(d), (QStringList{"A1", "A2", "F1", "F2", "F3"}));
        // A double click beside the tags opens it too; cancelled, nothing changes.
        auto abbruch = onModal<TFAusWahl>([](TFAusWahl& a) { a.cancel(); });
        emit d.aleFloskelGruppen->editorDoubleClicked();
        EXPECT_EQ(abbruch->runs, 1);
        EXPECT_EQ(d.aleFloskelGruppen->values(), (QStringList{"ASV", "FACH"}));
        d.aocbFachFilter->setChecked(true);
        d.aocbSuchen->setChecked(true);
        // Sorting the abbreviations in descending order is stored in SortierEinstellung. The next
        // editor applies it and shows F3 first.
        d.asgFloskeln->sortBy(1, Qt::DescendingOrder);
        d.move(90, 70);
        // The size is written to KaltorMemoFenster when the window closes, and checked below as W
        // 700 and H 600.
        d.resize(700, 600);
        QTest::keyClick(d.Memo, Qt::Key_F11);
    }));
    EXPECT_EQ(text, QStringLiteral("Anna lacht. Sie singt."));
    EXPECT_EQ(e.FGFilter, QStringLiteral("ASV,FACH,"));
    EXPECT_TRUE(e.FachFilter);
    EXPECT_TRUE(e.SuchenAnzeige);
    EXPECT_TRUE(e.VornameMehrfachVermeiden);
    EXPECT_TRUE(e.FloskelAnzeige);
    EXPECT_FALSE(e.SortierEinstellung.isEmpty());
    EXPECT_EQ(WLQDat.KaltorMemoFenster.W, 700);
    EXPECT_EQ(WLQDat.KaltorMemoFenster.H, 600);

    // The next editor sorts as stored; hiding the phrases is kept too, and the place is
    // stored on every close.
    text.clear();
    EXPECT_TRUE(zeige(text, QString(), {}, 0, [](TFEditKaltorMemo& d) {
        EXPECT_EQ(d.asgFloskeln->cell(d.asgFloskeln->realRow(0), 1), QStringLiteral("F3"));
        // Unticking the display hides the phrase group box at once. The choice is stored as
        // FloskelAnzeige false when the window is saved.
        d.aocbFloskelanzeige->setChecked(false);
        EXPECT_FALSE(d.agbFloskeln->isVisible());
        d.resize(610, 500);
        d.agbSave->click();
    }));
    EXPECT_FALSE(e.FloskelAnzeige);
    EXPECT_EQ(WLQDat.KaltorMemoFenster.W, 610);
    // Even when cancelled with Abbrechen, the window record is stored: W becomes 620.
    EXPECT_FALSE(zeige(text, QString(), {}, 0, [](TFEditKaltorMemo& d) {
        d.resize(620, 510);
        d.agbAbort->click();
    }));
    EXPECT_EQ(WLQDat.KaltorMemoFenster.W, 620);
}

} // namespace
