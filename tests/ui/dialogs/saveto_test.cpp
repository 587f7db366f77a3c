/*
 * Exercises the export-format dialog TFSaveTo directly through load, chooseFormat, exportClicked
 * and saveAsClicked, and modally through SelectExportFormat. The fixture swaps the save dialog for
 * a lambda that records each call as "file|item" and returns saveDialogAnswer, so no real file
 * dialog opens; TearDown passes an empty function again. The modal tests queue their steps with a
 * zero-delay timer, which fires inside the modal loop that SelectExportFormat starts, and they
 * then close the dialog in the way under test.
 */
#include "support/png.h"
#include "ui/dialogs/saveto.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

struct SaveToFixture : ::testing::Test {
    QString dir;
    QStringList saveDialogCalls;
    QString saveDialogAnswer;
    void SetUp() override {
        dir = wlqtest::freshDir("saveto");
        // Each call is logged as the current file and the item, joined by "|". For example, the
        // 'R' case below logs dir + "/a.rtf|4".
        TFSaveTo::setSaveDialog([this](const QString& current, int item) {
            saveDialogCalls << current + "|" + QString::number(item);
            // An empty answer stands for a cancelled dialog, as the cases at 343 use it.
            return saveDialogAnswer;
        });
    }
    void TearDown() override { TFSaveTo::setSaveDialog({}); }
};

} // namespace

// Each case loads a letter and a file, clicks an item (or none), and checks whether the file
// controls are visible and what the file box holds. For example, "to pdf" clicks item 5 on
// Liste.CSV and expects the upper-case extension to be replaced, giving Liste.pdf. Items 6 and 7
// hide the file controls and keep the name.
TEST_F(SaveToFixture, FormatChoiceFollowsTheExtensionRule) {
    struct Case {
        const char* name;
        char startLetter;
        QString startFile;
        int click; // item clicked, -1 none
        bool fileControlsVisible;
        QString fileAfter;
    } cases[] = {
        {"same format again", 'C', dir + "/liste.txt", 3, true, dir + "/liste.csv"},
        {"to pdf", 'C', dir + "/Liste.CSV", 5, true, dir + "/Liste.pdf"},
        {"excel", 'H', dir + "/liste", 2, true, dir + "/liste.xlsx"},
        {"folder missing keeps name", 'C', dir + "/fehlt/liste.txt", 0, true, dir + "/fehlt/liste.txt"},
        {"clipboard hides file", 'C', dir + "/liste.txt", 6, false, dir + "/liste.txt"},
        {"clipboard html hides file", 'C', dir + "/liste.txt", 7, false, dir + "/liste.txt"},
    };
    for (const Case& c : cases) {
        TFSaveTo dlg;
        dlg.load({QChar(c.startLetter), c.startFile});
        // The window is shown first because isVisible() on a child is false while its window is
        // hidden, so the visibility checks need it.
        dlg.show();
        dlg.chooseFormat(c.click);
        EXPECT_EQ(dlg.E_FN->isVisible(), c.fileControlsVisible) << c.name;
        EXPECT_EQ(dlg.agb_SaveAs->isVisible(), c.fileControlsVisible) << c.name;
        EXPECT_EQ(dlg.fileLabel->isVisible(), c.fileControlsVisible) << c.name;
        EXPECT_EQ(dlg.E_FN->text(), c.fileAfter) << c.name;
    }
}

// Each case records whether Export closed the window with Accepted, the ExpFor it left, and how
// often the save dialog was asked. Only the missing-folder cases ask once, and a cancelled answer
// there keeps the window open.
TEST_F(SaveToFixture, ExportCloseAndTheSaveDialog) {
    struct Case {
        const char* name;
        tExportFormat start;
        int click;            // -2: keep the preselection
        QString answer;       // what the save dialog answers ("" = cancel)
        bool closes;
        tExportFormat result; // ExpFor afterwards
        int saveDialogs;
    } cases[] = {
        {"valid file closes", {'C', dir + "/a.csv"}, -2, "", true, {'C', dir + "/a.csv"}, 0},
        {"clipboard keeps the name", {'C', dir + "/a.csv"}, 6, "", true, {'Z', dir + "/a.csv"}, 0},
        {"no item does nothing", {'q', dir + "/a.csv"}, -2, "", false, {'q', dir + "/a.csv"}, 0},
        {"missing folder, cancelled", {'P', dir + "/x/a.pdf"}, -2, "", false, {'P', dir + "/x/a.pdf"}, 1},
        {"missing folder, chosen", {'P', dir + "/x/a.pdf"}, -2, dir + "/b.pdf", true, {'P', dir + "/b.pdf"}, 1},
        {"tilde is a temporary file", {'H', "~"}, -2, "", true, {'H', QDir::temp().filePath("test")}, 0},
    };
    for (const Case& c : cases) {
        saveDialogCalls.clear();
        saveDialogAnswer = c.answer;
        TFSaveTo dlg;
        dlg.load(c.start);
        dlg.show();
        // -2 skips chooseFormat, so the item preselected by load is exported.
        if (c.click != -2)
            dlg.chooseFormat(c.click);
        dlg.exportClicked();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.closes) << c.name;
        EXPECT_EQ(dlg.isVisible(), !c.closes) << c.name;
        EXPECT_EQ(dlg.ExpFor.Format, c.result.Format) << c.name;
        EXPECT_EQ(dlg.ExpFor.FileName, c.result.FileName) << c.name;
        EXPECT_EQ(saveDialogCalls.size(), c.saveDialogs) << c.name;
    }

    // "Datei" puts the chosen file into the box; a cancelled dialog changes nothing.
    TFSaveTo dlg;
    dlg.load({'R', dir + "/a.rtf"});
    saveDialogAnswer = dir + "/neu.rtf";
    // The save dialog gets the box's current file and the item of letter 'R' (4), and its answer
    // replaces the box's text.
    dlg.saveAsClicked();
    EXPECT_EQ(dlg.E_FN->text(), dir + "/neu.rtf");
    EXPECT_EQ(saveDialogCalls.last(), dir + "/a.rtf|4");
    // A cleared answer means cancel, so the second call must leave "neu.rtf" in the box.
    saveDialogAnswer.clear();
    dlg.saveAsClicked();
    EXPECT_EQ(dlg.E_FN->text(), dir + "/neu.rtf");
}

TEST_F(SaveToFixture, SelectExportFormatReturnsWhatTheWindowLeft) {
    // Every way out but "Export" cancels with "~", whatever was chosen, also after an Export
    // whose save dialog was cancelled; the file name stays as it was. (Escape and the close
    // box used to hand back the last export's letter, so the caller rewrote that file.)
    struct Fall {
        const char* name;
        std::function<void(TFSaveTo*)> schliessen;
        bool exportVersucht;
    };
    const Fall faelle[] = {
        {"Schließen", [](TFSaveTo* d) { d->agb_Close->click(); }, false},
        {"Escape", [](TFSaveTo* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"close box", [](TFSaveTo* d) { d->close(); }, false},
        {"close box after a cancelled save dialog", [](TFSaveTo* d) { d->close(); }, true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // The folder "x" does not exist in the fresh directory. Export therefore opens the save
        // dialog, whose empty answer keeps the window open for the last case.
        tExportFormat f{'C', dir + "/x/a.csv"};
        saveDialogAnswer.clear();
        // The lambda captures fall by reference; it is still alive because SelectExportFormat
        // below does not return until the dialog is closed. The ASSERT in it only leaves the
        // lambda.
        QTimer::singleShot(0, [&fall] {
            auto* dlg = qobject_cast<TFSaveTo*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Export-Format wählen");
            // Letter 'C' preselects item 3.
            EXPECT_EQ(dlg->selectedItem(), 3);
            dlg->chooseFormat(5);
            if (fall.exportVersucht) {
                dlg->agb_Export->click();
                EXPECT_TRUE(dlg->isVisible());
            }
            wlqtest::savePng(dlg, "saveto_dialog");
            fall.schliessen(dlg);
        });
        SelectExportFormat(f);
        // Every way out yields "~" even though item 5 was chosen, and the file name is left as
        // given.
        EXPECT_EQ(f.Format, QChar('~'));
        EXPECT_EQ(f.FileName, dir + "/x/a.csv");
    }
}

TEST_F(SaveToFixture, EnterWithoutAFormatKeepsTheWindowOpen) {
    // Enter presses the default button "Export"; without a chosen format it did close the
    // window with a blank letter, and the caller exported nothing without a word.
    tExportFormat f{' ', dir + "/a.csv"};
    // exportAktiv starts true, so if the timer's check never ran, EXPECT_FALSE below would fail.
    bool offenNachEnter = false, exportAktiv = true;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TFSaveTo*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // A blank letter selects no item.
        EXPECT_EQ(dlg->selectedItem(), -1);
        exportAktiv = dlg->agb_Export->isEnabled();
        QTest::keyClick(dlg, Qt::Key_Return);
        QApplication::processEvents();
        offenNachEnter = dlg->isVisible();
        dlg->chooseFormat(3);
        EXPECT_TRUE(dlg->agb_Export->isEnabled());
        QTest::keyClick(dlg, Qt::Key_Return);
        QApplication::processEvents();
        // If the second Enter did not close the window, it is closed here so that
        // SelectExportFormat returns instead of waiting.
        if (dlg->isVisible())
            dlg->agb_Close->click();
    });
    SelectExportFormat(f);
    EXPECT_FALSE(exportAktiv);
    EXPECT_TRUE(offenNachEnter);
    // The result shows that the second Enter, with item 3 chosen, exported as 'C'.
    EXPECT_EQ(f.Format, QChar('C'));
    EXPECT_EQ(f.FileName, dir + "/a.csv");
}
