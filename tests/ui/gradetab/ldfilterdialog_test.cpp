// The filter dialog of the grade grid, driven through its real widgets.
#include "ui/gradetab/ldfilterdialog.h"

#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "support/urlrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// The lists are the values the dialog offers. Fach preselects a subject, and KursID stands for a
// value that the dialog has no field for.
struct LDFilterDialogTest : ::testing::Test {
    tLDFilter filter;
    void SetUp() override
    {
        filter.slJG = {"05", "07", "Q1"};
        filter.slKlasse = {"5a", "7a", "Q1"};
        filter.slFach = {"Deutsch", "Geschichte"};
        filter.slKurs = {"D-LK1", "TH-AG"};
        filter.slArt = {"AGGT", "LK1", "PUK"};
        filter.Fach = "Deutsch";
        filter.KursID = "911"; // from an earlier learning-group filter
    }
    void TearDown() override
    {
        // Clearing the runner means no later test drives a dialog through this test's lambda.
        // HelpModus is restored because WLQDat is global.
        SetLDFilterDialogRunner({});
        WLQDat.HelpModus = helpModus;
    }
    // This is initialised when the fixture is built, before the test body runs, so it holds the
    // value the F1 test later changes.
    const int helpModus = WLQDat.HelpModus; // the F1 test changes it
};

TEST_F(LDFilterDialogTest, OffersTheFileValuesAndTakesWhatWasChosenOrTyped)
{
    // The runner takes the place of running the dialog modally. It gets the dialog, drives its
    // widgets and returns the dialog's result, and ShowLDFilter turns that result into its return
    // value.
    SetLDFilterDialogRunner([](TfLDFilter& d) {
        EXPECT_EQ(d.windowTitle(), "Filter für Leistungsdaten festlegen");
        EXPECT_EQ(d.cbKlasse->count(), 3);
        EXPECT_EQ(d.cbFach->currentText(), "Deutsch");
        EXPECT_EQ(d.cbJG->currentText(), "");
        EXPECT_EQ(d.cbJG->toolTip(), "Jahrgang wählen, auf den gefiltert werden soll");
        EXPECT_EQ(d.cbArt->toolTip(), "Kursart wählen, auf die gefiltert werden soll");
        EXPECT_TRUE(d.btnFiltern->isDefault());
        EXPECT_FALSE(d.cbOhneNote->font().bold());
        d.show();
        // Index 1 of slKlasse is "7a".
        d.cbKlasse->setCurrentIndex(1); // chosen
        d.cbArt->lineEdit()->setText("GK,LK"); // typed
        d.cbFach->setEditText("");
        QTest::mouseClick(d.cbOhneNote, Qt::LeftButton);
        EXPECT_TRUE(d.cbOhneNote->font().bold()) << "bold while ticked";
        wlqtest::savePng(&d, "ldfilter_dialog");
        QTest::mouseClick(d.btnFiltern, Qt::LeftButton);
        return d.result();
    });
    // After OK, the filter holds what was chosen or typed, the option lists are left as they were,
    // and the course number is gone.
    ASSERT_TRUE(ShowLDFilter(filter));
    EXPECT_EQ(filter.Klasse, "7a");
    EXPECT_EQ(filter.Art, "GK,LK");
    EXPECT_EQ(filter.Fach, "");
    EXPECT_TRUE(filter.OhneNote);
    EXPECT_EQ(filter.KursID, "") << "the dialog does not show the course number, so OK drops it";
    EXPECT_EQ(filter.slKurs, QStringList({"D-LK1", "TH-AG"}));
}

TEST_F(LDFilterDialogTest, CancelAndEscapeChangeNothing)
{
    const tLDFilter vorher = filter;
    // Both the Cancel button and the Escape key run against the same filter. Comparing the whole
    // filter with its earlier copy covers every field, including the lists.
    for (const bool esc : {false, true}) {
        SetLDFilterDialogRunner([esc](TfLDFilter& d) {
            d.cbKlasse->setEditText("9z");
            d.show();
            if (esc)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(d.btnAbbrechen, Qt::LeftButton);
            return d.result();
        });
        EXPECT_FALSE(ShowLDFilter(filter));
        EXPECT_EQ(filter, vorher);
    }
}

TEST_F(LDFilterDialogTest, F1OpensTheFilterHelpAndKeepsTheDialog)
{
    // The UrlRecorder collects the URLs the help would open, so nothing is actually opened.
    WLQDat.HelpModus = 1; // the online page: no help folder in this test
    wlqtest::UrlRecorder desktop;
    SetLDFilterDialogRunner([](TfLDFilter& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_F1);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.btnAbbrechen, Qt::LeftButton);
        return d.result();
    });
    EXPECT_FALSE(ShowLDFilter(filter));
    // One F1 press must open exactly one URL: the online page for the filter topic.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(OnlineHelpUrl(QStringLiteral("Leistungsdaten_Filtern")))});
}

} // namespace
