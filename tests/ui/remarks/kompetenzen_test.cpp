// The competence window driven through its grid and keys: levels read from and written into
// the lines, exclusive steps, the pick list of values, read-only mode, the close rules, the
// window record, printing and export.
#include "ui/remarks/kompetenzen.h"

#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/gehaltenetaste.h"
#include "support/gridbreiten.h"
#include "support/png.h"
#include "support/testdir.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/remarkstest.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wlq;
using wlqtest::onModal;

namespace {

// Field separator passed to ShowKompetenzen. The lines in kZeilen use the same '|'.
const QChar K = u'|';

// Three competences of one group, two of another; levels as the grade file holds them.
const QStringList kZeilen = {
    "D5.1|Deutsch|Sprechen und Zuhören||KN:3:2",
    "D5.2|Deutsch|Schreiben|",
    "D5.3|Deutsch|Lesen – mit Texten und Medien umgehen||KN:7:X", // no such step
    "GE5.1|Geschichte|Sachkompetenz||KN:X",                       // broken suffix
    "GE5.2|Geschichte|Urteilskompetenz||KN:1:X",
};

// The fixture keeps its own window record, fenster, which ShowKompetenzen reads and writes back on
// closing. It resets WLQDat and the global LetzteAuswahl after each test.
class KompetenzenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        // Alternate row colour. LevelsAreReadAndSavedUnchanged expects 0xF4F0EC to appear as
        // QColor(0xEC, 0xF0, 0xF4), with the lowest byte read as red.
        WLQDat.ZeilenwechselFarbe = 0xF4F0EC;
        WLQDat.MarkierungsbalkenFarbe = 0xABFEFA;
        // Base font size for the grid: with ZoomFaktor 2, WindowRecordColumnWidthAndZoom expects
        // grid zoom 11, that is 9 + 2.
        WLQDat.FontSize = 9;
        fenster = {};
        fenster.L = 50;
        fenster.T = 30;
        fenster.W = 800;
        fenster.H = 360;
        // SB1 carries the competence column width in and out; WindowRecordColumnWidthAndZoom
        // passes 260 and reads back 310.
        fenster.SB1 = -1;
    }
    void TearDown() override
    {
        SetKompetenzenRunner({});
        WLQDat = TWLQDat();
        // The pick list writes the chosen value into this global, which
        // OtherValuesGoThroughThePickList checks, so it is cleared for the next test.
        LetzteAuswahl.clear();
    }

    // The runner shows and activates the window, lets events settle, then runs fn, which must
    // close it. zeilen is written back in place; ok tells whether the lines were saved.
    bool zeige(QStringList& zeilen, bool nurLesen, const std::function<void(TFKompetenzen&)>& fn)
    {
        int runs = 0;
        SetKompetenzenRunner([&](TFKompetenzen& d) {
            ++runs;
            d.show();
            d.activateWindow();
            QApplication::processEvents();
            fn(d);
        });
        const bool ok = ShowKompetenzen(QStringLiteral("Schüler: 5a Muster, Anna, Fach: Deutsch: "), zeilen, K, nurLesen,
                                        fenster);
        EXPECT_EQ(runs, 1);
        return ok;
    }

    // Types into a step cell through its editor and leaves it with Enter.
    static void tippe(TFKompetenzen& d, int zeile, int spalte, const QString& text)
    {
        Grid* g = d.asgKompetenzen;
        // The current cell is set first, because the editor is later looked up at the view's
        // current index.
        g->setCurrent(zeile, spalte);
        g->editCell(zeile, spalte);
        QApplication::processEvents();
        QTableView* v = g->view();
        // The open editor is found as the index widget at the current index. A failed ASSERT here
        // returns only from this void helper, and the test then goes on.
        auto* ed = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
        ASSERT_TRUE(ed) << "no editor at " << zeile << "," << spalte;
        // Selecting everything makes the typed text replace the cell's content instead of adding
        // to it.
        ed->selectAll();
        // keyClicks with an empty string types nothing, so Delete is what clears the selected
        // content. Return then commits an empty cell.
        if (text.isEmpty())
            QTest::keyClick(ed, Qt::Key_Delete);
        QTest::keyClicks(ed, text);
        // Return commits the edit. This is when the level is checked, moved within its row, or
        // handed to the pick list.
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Columns 3 to 6 are the four step columns, titled sicher, recht gut, unsicher and noch nicht
    // in the export. zeile is a model row, not a shown position.
    static QStringList stufen(const TFKompetenzen& d, int zeile)
    {
        QStringList out;
        for (int c = 3; c <= 6; ++c)
            out << d.asgKompetenzen->cell(zeile, c);
        return out;
    }

    tFormular fenster;
};

TEST_F(KompetenzenTest, LevelsAreReadAndSavedUnchanged)
{
    QStringList zeilen = kZeilen;
    EXPECT_TRUE(zeige(zeilen, false, [](TFKompetenzen& d) {
        Grid* g = d.asgKompetenzen;
        ASSERT_EQ(g->rowCount(), 5);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Kompetenzen: Schüler: 5a Muster, Anna, Fach: Deutsch: "));
        // "KN:3:2" puts the value 2 into the third step column, unsicher.
        EXPECT_EQ(stufen(d, 0), (QStringList{"", "", "2", ""})); // step 3 "unsicher"
        // "KN:7:X" names a step that does not exist, so no step cell shows a value.
        EXPECT_EQ(stufen(d, 2), (QStringList{"", "", "", ""})); // step 7 shows nothing
        // "KN:1:X" puts X into the first step column, sicher.
        EXPECT_EQ(stufen(d, 4), (QStringList{"X", "", "", ""}));
        EXPECT_EQ(g->cell(0, 1), QStringLiteral("Deutsch"));
        // The group name stands only on the first row of each run of equal groups.
        EXPECT_EQ(g->cell(1, 1), QString()); // the group on the first row of its run only
        EXPECT_EQ(g->cell(3, 1), QStringLiteral("Geschichte"));
        // Step cells of data rows are light yellow, on screen and in the printout.
        EXPECT_EQ(g->viewIndex(1, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 254, 210));
        // shownTable is what printing uses. Step cells are light yellow there too, while the
        // competence column follows the alternating rows: row 1 tinted, row 2 white.
        EXPECT_EQ(g->shownTable().rows[2][5].background, QColor(255, 254, 210));
        EXPECT_EQ(g->shownTable().rows[1][2].background, QColor(0xEC, 0xF0, 0xF4));
        EXPECT_EQ(g->shownTable().rows[2][2].background, QColor(Qt::white));
        EXPECT_EQ(d.sbPanel1->text(), GetNotendateiInfo());
        // Speichern returns true even when nothing was changed.
        d.agb_Save->click();
    }));
    // Unchanged, a sound level comes back as it was; step 7 and the broken suffix are gone.
    EXPECT_EQ(zeilen, (QStringList{"D5.1|Deutsch|Sprechen und Zuhören||KN:3:2", "D5.2|Deutsch|Schreiben|",
                                   "D5.3|Deutsch|Lesen – mit Texten und Medien umgehen|", "GE5.1|Geschichte|Sachkompetenz|",
                                   "GE5.2|Geschichte|Urteilskompetenz||KN:1:X"}));
}

TEST_F(KompetenzenTest, StepsAreExclusiveAndSavedInInputOrderAfterSorting)
{
    QStringList zeilen = kZeilen;
    EXPECT_TRUE(zeige(zeilen, false, [](TFKompetenzen& d) {
        Grid* g = d.asgKompetenzen;
        // Sorted by the competence text, descending: the rows move on screen only.
        g->sortBy(2, Qt::DescendingOrder);
        EXPECT_EQ(g->cell(g->realRow(0), 2), QStringLiteral("Urteilskompetenz"));
        // Row 0 held 2 under unsicher. Typing "x" under recht gut moves the level there and stores
        // it as upper case X, giving KN:2:X.
        tippe(d, 0, 4, QStringLiteral("x"));     // "recht gut" in the row with "unsicher"
        EXPECT_EQ(stufen(d, 0), (QStringList{"", "X", "", ""}));
        // " 1 " is taken as 1 once trimmed. Row 3, with the broken suffix, gets it under noch
        // nicht, giving KN:4:1.
        tippe(d, 3, 6, QStringLiteral(" 1 "));   // the broken suffix's row gets one level
        emit g->cellDoubleClicked(1, 3);         // a double click sets "X" ...
        EXPECT_EQ(stufen(d, 1), (QStringList{"X", "", "", ""}));
        emit g->cellDoubleClicked(4, 5);         // ... and moves the row's level
        EXPECT_EQ(stufen(d, 4), (QStringList{"", "", "X", ""}));
        emit g->cellDoubleClicked(2, 2);         // not on the competence text
        // The edits and double clicks above mark the grid as changed.
        EXPECT_TRUE(d.Geaendert());
        wlqtest::savePng(&d, QStringLiteral("kompetenzen"));
        d.agb_Save->click();
    }));
    // The step number in the suffix is the column's place, from 1 for sicher to 4 for noch nicht:
    // KN:2:X, KN:1:X, KN:4:1, KN:3:X.
    EXPECT_EQ(zeilen, (QStringList{"D5.1|Deutsch|Sprechen und Zuhören||KN:2:X", "D5.2|Deutsch|Schreiben||KN:1:X",
                                   "D5.3|Deutsch|Lesen – mit Texten und Medien umgehen|",
                                   "GE5.1|Geschichte|Sachkompetenz||KN:4:1", "GE5.2|Geschichte|Urteilskompetenz||KN:3:X"}));
}

TEST_F(KompetenzenTest, OtherValuesGoThroughThePickList)
{
    QStringList zeilen = kZeilen;
    EXPECT_TRUE(zeige(zeilen, false, [](TFKompetenzen& d) {
        // "4" is no value: the pick list offers the four; the chosen one is taken.
        auto wahl = onModal<TFAusWahl>([](TFAusWahl& a) {
            EXPECT_EQ(a.windowTitle(), QStringLiteral("Kompetenzangaben"));
            EXPECT_EQ(a.sgAuswahl->rowCount(), 4);
            EXPECT_EQ(a.sgAuswahl->title(1), QStringLiteral("Komp."));
            // Row 2 of the list is the value 2. LetzteAuswahl then holds the value and its
            // description, joined by FeldTrenner.
            a.sgAuswahl->setCurrent(2, 1);
            a.choose();
        });
        tippe(d, 1, 3, QStringLiteral("4"));
        EXPECT_EQ(wahl->runs, 1);
        EXPECT_EQ(stufen(d, 1), (QStringList{"2", "", "", ""}));
        EXPECT_EQ(LetzteAuswahl, QStringLiteral("2") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (Niveaustufe = 2)"));
        // Cancelled: the cell keeps what it held.
        auto abbruch = onModal<TFAusWahl>([](TFAusWahl& a) { a.cancel(); });
        // "ja" is not a value either. The pick list is cancelled, so row 0 keeps 2 under unsicher.
        tippe(d, 0, 5, QStringLiteral("ja"));
        EXPECT_EQ(abbruch->runs, 1);
        EXPECT_EQ(stufen(d, 0), (QStringList{"", "", "2", ""}));
        // Emptying a cell removes the level.
        tippe(d, 4, 3, QString());
        EXPECT_EQ(stufen(d, 4), (QStringList{"", "", "", ""}));
        // F11 on the grid saves, so the three checks below read the written lines.
        QTest::keyClick(d.asgKompetenzen->view(), Qt::Key_F11);
    }));
    EXPECT_EQ(zeilen.value(1), QStringLiteral("D5.2|Deutsch|Schreiben||KN:1:2"));
    EXPECT_EQ(zeilen.value(0), QStringLiteral("D5.1|Deutsch|Sprechen und Zuhören||KN:3:2"));
    EXPECT_EQ(zeilen.value(4), QStringLiteral("GE5.2|Geschichte|Urteilskompetenz|"));
}

TEST_F(KompetenzenTest, ReadOnlyChangesNothingAndReturnsTheLinesVerbatim)
{
    QStringList zeilen = kZeilen;
    // Read-only: double click, editCell and typing leave the grid and Geaendert untouched. Saving
    // returns true but hands back the input lines exactly, including the unreadable suffixes that
    // a normal save drops.
    EXPECT_TRUE(zeige(zeilen, true, [](TFKompetenzen& d) {
        Grid* g = d.asgKompetenzen;
        emit g->cellDoubleClicked(1, 3);
        g->setCurrent(1, 3);
        g->editCell(1, 3);
        QApplication::processEvents();
        EXPECT_FALSE(g->isEditing());
        QTest::keyClicks(g->view(), QStringLiteral("x"));
        EXPECT_EQ(stufen(d, 1), (QStringList{"", "", "", ""}));
        EXPECT_FALSE(d.Geaendert());
        d.agb_Save->click();
    }));
    EXPECT_EQ(zeilen, kZeilen);
}

TEST_F(KompetenzenTest, ClosingRules)
{
    struct Fall {
        const char* name;
        bool aendern;
        std::function<void(TFKompetenzen&)> schliessen;
        std::vector<int> antworten;
        bool ok;
    };
    // F11 without a change returns false, while Speichern without a change returns true; both
    // cases are in the table below.
    auto f11 = [](TFKompetenzen& d) { QTest::keyClick(d.asgKompetenzen->view(), Qt::Key_F11); };
    auto escape = [](TFKompetenzen& d) { QTest::keyClick(d.asgKompetenzen->view(), Qt::Key_Escape); };
    const Fall faelle[] = {
        {"F11 unchanged", false, f11, {}, false},
        {"F11 changed", true, f11, {}, true},
        {"Speichern unchanged", false, [](TFKompetenzen& d) { d.agb_Save->click(); }, {}, true},
        {"Abbrechen unchanged", false, [](TFKompetenzen& d) { d.agb_Abort->click(); }, {}, false},
        {"Escape changed, Yes", true, escape, {mrYes}, true},
        {"Escape changed, No", true, escape, {mrNo}, false},
        {"Abbrechen changed, Yes", true, [](TFKompetenzen& d) { d.agb_Abort->click(); }, {mrYes}, true},
        {"close box changed, No", true, [](TFKompetenzen& d) { d.close(); }, {mrNo}, false},
        // Cancel keeps the window open; the teacher then saves.
        {"Escape changed, Cancel, then Speichern", true,
         [&](TFKompetenzen& d) {
             escape(d);
             EXPECT_TRUE(d.isVisible());
             EXPECT_EQ(d.ergebnis(), TFKompetenzen::Ergebnis::Offen);
             d.agb_Save->click();
         },
         {mrCancel}, true},
        {"close box changed, Cancel, then F11", true,
         [&](TFKompetenzen& d) {
             d.close();
             EXPECT_TRUE(d.isVisible());
             f11(d);
         },
         {mrCancel}, true},
        // Escape on an unchanged grid does nothing.
        {"Escape unchanged, then Abbrechen", false,
         [&](TFKompetenzen& d) {
             escape(d);
             EXPECT_TRUE(d.isVisible());
             d.agb_Abort->click();
         },
         {}, false},
    };
    for (const Fall& f : faelle) {
        ScriptedDialogResponder dialoge;
        for (int a : f.antworten)
            dialoge.answer(a);
        // A fresh copy per case, because zeige writes the result back into it.
        QStringList zeilen = kZeilen;
        const bool ok = zeige(zeilen, false, [&](TFKompetenzen& d) {
            if (f.aendern)
                emit d.asgKompetenzen->cellDoubleClicked(1, 6);
            f.schliessen(d);
        });
        EXPECT_EQ(ok, f.ok) << f.name;
        EXPECT_EQ(zeilen.value(1), ok && f.aendern ? QStringLiteral("D5.2|Deutsch|Schreiben||KN:4:X")
                                                   : kZeilen[1])
            << f.name;
        ASSERT_EQ(dialoge.shown().size(), f.antworten.size()) << f.name;
        // Every question asked is the save question with the question icon; the remark editor's
        // question uses a warning icon.
        for (const auto& s : dialoge.shown()) {
            EXPECT_EQ(s.instruction, QStringLiteral("Daten wurden geändert - Speichern?"));
            EXPECT_EQ(s.icon, tiQuestion);
        }
    }
}

TEST_F(KompetenzenTest, WindowRecordColumnWidthAndZoom)
{
    // Zoom 2 on font size 9 gives grid zoom 11. SB1 260 becomes the competence column width.
    fenster.ZoomFaktor = 2;
    fenster.SB1 = 260;
    QStringList zeilen = kZeilen;
    zeige(zeilen, false, [](TFKompetenzen& d) {
        Grid* g = d.asgKompetenzen;
        // The window opens at fenster's L and T, which SetUp set to 50 and 30.
        EXPECT_EQ(d.pos(), QPoint(50, 30));
        EXPECT_EQ(d.atb_Zoom->value(), 2);
        EXPECT_EQ(g->zoom(), 11);
        EXPECT_EQ(g->columnWidth(2), 260);
        // Only the competence column may be resized by the teacher.
        QHeaderView* h = g->view()->horizontalHeader();
        EXPECT_EQ(h->sectionResizeMode(2), QHeaderView::Interactive);
        EXPECT_EQ(h->sectionResizeMode(3), QHeaderView::Fixed);
        EXPECT_EQ(h->sectionResizeMode(1), QHeaderView::Fixed);
        // Sets the width as a drag on the header would, before zooming, to show the width survives
        // zoom changes.
        h->resizeSection(2, 310);
        QTest::keyClick(g->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(g->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(g->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(g->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(d.atb_Zoom->value(), 5); // within the slider's range
        EXPECT_EQ(g->columnWidth(2), 310); // the teacher's width outlasts the zoom
        QTest::keyClick(g->view(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        d.resize(760, 420);
        d.agb_Abort->click();
    });
    // Stored even on Abbrechen: width 310, zoom 4 and size 760×420.
    EXPECT_EQ(fenster.SB1, 310);
    EXPECT_EQ(fenster.ZoomFaktor, 4);
    EXPECT_EQ(fenster.W, 760);
    EXPECT_EQ(fenster.H, 420);
}

// Every column title stands whole at each step of the zoom slider, the lowest among them,
// also with a column's sort arrow beside its title.
TEST_F(KompetenzenTest, TitlesAreWholeAtEveryZoom)
{
    struct Fall {
        const char* name;
        int sortSpalte; // -1: unsorted
    } faelle[] = {{"unsortiert", -1}, {"nach_Nummer", 0}, {"nach_Stufe", 6}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QStringList zeilen = kZeilen;
        zeige(zeilen, false, [&](TFKompetenzen& d) {
            Grid* g = d.asgKompetenzen;
            // A column sorted by sortBy carries a sort arrow in its header, which takes room next
            // to its title.
            if (f.sortSpalte >= 0)
                g->sortBy(f.sortSpalte, Qt::AscendingOrder);
            EXPECT_EQ(wlqtest::abgeschnitteneTitelBeiJedemZoom(*d.atb_Zoom, {g}), QStringList());
            d.atb_Zoom->setValue(-5);
            QApplication::processEvents();
            wlqtest::savePng(&d, QStringLiteral("kompetenzen_zoom_minus5_%1").arg(QLatin1String(f.name)));
            d.agb_Abort->click();
        });
    }
}

// A click writes a hint after the fixed caption. Column 2 shows the competence text, a step column
// shows that step's description, and the number column shows nothing.
TEST_F(KompetenzenTest, HintsInTheCaption)
{
    QStringList zeilen = kZeilen;
    zeige(zeilen, false, [](TFKompetenzen& d) {
        const QString titel = QStringLiteral("Kompetenzen: Schüler: 5a Muster, Anna, Fach: Deutsch: ");
        emit d.asgKompetenzen->cellClicked(1, 2);
        EXPECT_EQ(d.windowTitle(), titel + QStringLiteral("Schreiben"));
        emit d.asgKompetenzen->cellClicked(1, 4);
        EXPECT_EQ(d.windowTitle(), titel + QStringLiteral("Kompetenzstufe: \"Gelingt dir recht gut\""));
        emit d.asgKompetenzen->cellClicked(1, 0);
        EXPECT_EQ(d.windowTitle(), titel);
        // The step description is also the tooltip of step cells; column 6 is noch nicht.
        EXPECT_EQ(d.asgKompetenzen->viewIndex(3, 6).data(Qt::ToolTipRole).toString(),
                  QStringLiteral("Kompetenzstufe: \"Gelingt dir noch nicht\""));
        d.agb_Abort->click();
    });
}

TEST_F(KompetenzenTest, PrintPreviewAndExport)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("kompetenzen_export"));
    const QString datei = dir + QStringLiteral("/kompetenzen.csv");
    // The chooser hook picks CSV ('C') and a file in a fresh directory, so the export writes
    // without asking for a format.
    SetExportFormatChooser([&](tExportFormat& f) {
        f.Format = u'C';
        f.FileName = datei;
    });
    ScriptedDialogResponder dialoge;
    // One OK answer, for the "Daten wurden gespeichert" message that follows the export.
    dialoge.answer(mrOK);
    QStringList zeilen = kZeilen;
    zeige(zeilen, false, [](TFKompetenzen& d) {
        auto vorschau = onModal<QPrintPreviewDialog>([](QPrintPreviewDialog& p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Druckvorschau"));
            // reject closes the preview without printing.
            p.reject();
        });
        d.agb_Print->click();
        EXPECT_EQ(vorschau->runs, 1);
        d.agb_Export->click();
        d.agb_Abort->click();
    });
    // Reset before the checks, because the hook's lambda captures the local datei by reference.
    SetExportFormatChooser({});
    ASSERT_EQ(dialoge.shown().size(), 1u);
    EXPECT_EQ(dialoge.shown()[0].instruction, QStringLiteral("Daten wurden gespeichert"));
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Any byte order mark is dropped before the file is split into lines at CRLF.
    const QStringList csv = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(csv.value(0), QStringLiteral("#;Gruppe;Kompetenz;sicher;recht gut;unsicher;noch nicht"));
    // Empty step cells are written as "" in quotes, a filled one bare: row 1 has 2 under unsicher.
    EXPECT_EQ(csv.value(1), QStringLiteral("1;Deutsch;Sprechen und Zuhören;\"\";\"\";2;\"\""));
}

// Escape in the print preview of a changed grid closes the preview alone: no question about
// saving, the window stays open with its change.
TEST_F(KompetenzenTest, EscapeInThePreviewClosesOnlyThePreview)
{
    // No answers queued: any question would be recorded and fail the check on shown().
    ScriptedDialogResponder dialoge;
    QStringList zeilen = kZeilen;
    zeige(zeilen, false, [&](TFKompetenzen& d) {
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // Makes the grid changed, so an Escape reaching the window would ask the save question.
        tippe(d, 0, 3, QStringLiteral("x"));
        bool vorschauOffen = true;
        auto vorschau = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& p) {
            // Escape goes to the preview's window handle, where a real key press would arrive.
            // vorschauOffen records whether the preview was still visible afterwards.
            QTest::keyClick(p.windowHandle(), Qt::Key_Escape);
            vorschauOffen = p.isVisible();
        });
        d.agb_Print->click();
        QApplication::processEvents();
        EXPECT_EQ(vorschau->runs, 1);
        EXPECT_FALSE(vorschauOffen);
        EXPECT_TRUE(dialoge.shown().isEmpty()) << qPrintable(dialoge.shown().value(0).instruction);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.ergebnis(), TFKompetenzen::Ergebnis::Offen);
        // The answer is queued only now, for the question that Abbrechen on the changed grid asks.
        dialoge.answer(mrNo); // "Daten wurden geändert - Speichern?"
        d.agb_Abort->click();
    });
}

// The same with the window in its own modal loop, as the program runs it.
TEST_F(KompetenzenTest, EscapeInThePreviewOfTheModalWindowClosesOnlyThePreview)
{
    ScriptedDialogResponder dialoge;
    QStringList zeilen = kZeilen;
    bool fensterOffen = false;
    int fragen = -1;
    // No runner is installed, so ShowKompetenzen runs the window in its own modal loop. onModal
    // drives it from inside that loop, and the results are copied out to be checked after the call
    // returns.
    auto treiber = onModal<TFKompetenzen>([&](TFKompetenzen& d) {
        QApplication::setActiveWindow(&d);
        tippe(d, 0, 3, QStringLiteral("x"));
        auto vorschau = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& p) {
            QApplication::setActiveWindow(&p);
            QTest::keyClick(p.windowHandle(), Qt::Key_Escape);
        });
        d.agb_Print->click();
        QApplication::processEvents();
        fensterOffen = d.isVisible();
        // The number of questions asked before Abbrechen; 0 is expected.
        fragen = int(dialoge.shown().size());
        dialoge.answer(mrNo);
        d.agb_Abort->click();
    });
    // Answered No on Abbrechen, so nothing is saved and the call returns false.
    EXPECT_FALSE(ShowKompetenzen(QStringLiteral("Schüler: 5a Muster, Anna, Fach: Deutsch: "), zeilen, K, false, fenster));
    EXPECT_EQ(treiber->runs, 1);
    EXPECT_TRUE(fensterOffen);
    EXPECT_EQ(fragen, 0);
}

// Escape held down in the preview of a changed grid: the first press closes the preview; the
// auto-repeated presses and the release that then reach the window ask nothing and leave it
// open with its change.
TEST_F(KompetenzenTest, EscapeHeldDownInThePreviewLeavesTheWindowAlone)
{
    using wlqtest::Wiederholung;
    // Both kinds of key repeat, each with its own responder and its own copy of the lines.
    for (Wiederholung art : {Wiederholung::Markiert, Wiederholung::AlsPaarDesX11}) {
        SCOPED_TRACE(art == Wiederholung::Markiert ? "marked repeats" : "X's pairs");
        ScriptedDialogResponder dialoge;
        QStringList zeilen = kZeilen;
        zeige(zeilen, false, [&](TFKompetenzen& d) {
            QApplication::setActiveWindow(&d);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            tippe(d, 0, 3, QStringLiteral("x"));
            auto vorschau = onModal<QPrintPreviewDialog>(
                [](QPrintPreviewDialog& p) { wlqtest::drueckeTaste(p.windowHandle(), Qt::Key_Escape); });
            d.agb_Print->click();
            QApplication::processEvents();
            EXPECT_EQ(vorschau->runs, 1);
            // The desktop gives the focus back to the window beneath.
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            ASSERT_EQ(QGuiApplication::focusWindow(), d.windowHandle());
            // The held Escape must neither ask the question nor close the window. The change
            // stays, and the result remains Offen.
            wlqtest::halteTasteUndLass(Qt::Key_Escape, art);
            EXPECT_TRUE(dialoge.shown().isEmpty()) << qPrintable(dialoge.shown().value(0).instruction);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.ergebnis(), TFKompetenzen::Ergebnis::Offen);
            dialoge.answer(mrNo); // "Daten wurden geändert - Speichern?"
            d.agb_Abort->click();
        });
    }
}

} // namespace
