// The class-teacher window on a generated grade file: what it shows of the file (also what
// the data module wrote just before), typed values written or refused with the balloon, the
// two-digit quick entry, the remarks through the remark editor, the read-only file, and the
// copy for print and export. Pictured with a balloon.
#include "core/data/kopfnoten.h"
#include "core/data/notendatei.h"
#include "shared/textutils.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/dialogs/auswahl.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"

#include "../remarks/remarkstest.h"
#include "klassenleitungtest.h"
#include "support/gehaltenetaste.h"
#include "support/bildschirme.h"
#include "support/gridbreiten.h"
#include "support/pdfwoerter.h"
#include "support/png.h"
#include "support/urlrecorder.h"

#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QLabel>
#include <QSlider>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <vector>

using namespace wlq;
using wlqtest::onModal;

namespace {

class Klassenleitung : public wlqtest::KlassenleitungDatei {
protected:
    void TearDown() override
    {
        SetKlassenLeitungRunner({});
        KlassenleitungDatei::TearDown();
    }
    // Opens the window as the main window's action does and runs `fn` in it.
    bool zeige(const std::function<void(TFKL&)>& fn)
    {
        SetKlassenLeitungRunner([&](TFKL& d) {
            d.show();
            QApplication::processEvents();
            fn(d);
        });
        return ShowKlassenLeitung();
    }
    static QLineEdit* editor(TFKL& d)
    {
        QTableView* v = d.asgKL->view();
        return qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
    }
    // Types into a cell and leaves it with Enter.
    static void tippe(TFKL& d, int zeile, int spalte, const QString& text)
    {
        Grid* g = d.asgKL;
        g->setCurrent(zeile, spalte);
        g->view()->setFocus();
        g->editCell(zeile, spalte);
        QApplication::processEvents();
        QLineEdit* ed = editor(d);
        ASSERT_TRUE(ed) << "no editor at " << zeile << "," << spalte;
        ed->selectAll();
        QTest::keyClick(ed, Qt::Key_Delete);
        QTest::keyClicks(ed, text);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
    }
    static int zeileVon(TFKL& d, const TKSchueler& s) { return d.ZeileVon(s.S_GUID); }
    QString kopfnote(const TKSchueler& s, const char* feld)
    {
        return zeile(QStringLiteral("Kopfnoten"), QStringLiteral("S_GUID"), s.S_GUID).value(QString::fromLatin1(feld));
    }
};

TEST_F(Klassenleitung, ShowsTheFileAsTheDataModuleLastWroteItAndPicturesABalloon)
{
    const TKSchueler s = schueler[1];
    ASSERT_TRUE(SaveKopfnote({s.S_GUID, s.Klasse, s.NachVorName}, QStringLiteral("SumFehlstd"), QStringLiteral("23")));
    ASSERT_TRUE(SaveKopfnote({s.S_GUID, s.Klasse, s.NachVorName}, QStringLiteral("SumFehlstdU"), QStringLiteral("0")));
    ASSERT_TRUE(SaveKLBemerkung(s.Abschnitt_ID, QStringLiteral("ZeugnisBem"), QStringLiteral("Nahm an der Mathe-Olympiade teil."),
                                QStringLiteral("Test: ")));
    ASSERT_TRUE(SaveKLBemerkung(s.Abschnitt_ID, QStringLiteral("ASV"), QString(), QStringLiteral("Test: ")));
    const QString vorher = export_(QStringLiteral("Kopfnoten"));
    WLQDat.LBNotenAnzeigen = true;
    EXPECT_TRUE(zeige([&](TFKL& d) {
        Grid* g = d.asgKL;
        // Only the teacher's own class, sorted by class and name, numbered as shown.
        EXPECT_EQ(g->rowCount(), schueler.size());
        QStringList namen;
        for (int i = 0; i < g->shownRowCount(); ++i) {
            namen << g->cell(g->realRow(i), klName);
            EXPECT_EQ(g->cell(g->realRow(i), klNr), QString::number(i + 1));
        }
        QStringList sortiert = namen;
        std::sort(sortiert.begin(), sortiert.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        EXPECT_EQ(namen, sortiert);
        EXPECT_TRUE(g->isColumnHidden(klID));
        EXPECT_TRUE(g->isColumnHidden(klJg));
        EXPECT_FALSE(g->isColumnHidden(klAL));
        const int r = zeileVon(d, s);
        ASSERT_GE(r, 0);
        EXPECT_EQ(g->cell(r, klFS), QStringLiteral("23"));
        EXPECT_EQ(g->cell(r, klUFS), QString()); // 0 shows empty
        EXPECT_EQ(g->cell(r, klZB), KLBemerkungsMarke());
        EXPECT_EQ(g->cell(r, klASV), QString());
        g->setCurrent(r, klZB);
        EXPECT_EQ(d.mZB->toPlainText(), QStringLiteral("Nahm an der Mathe-Olympiade teil."));
        EXPECT_EQ(d.mASV->toPlainText(), QString());
        EXPECT_EQ(d.sbPanel1->text(), GetNotendateiInfo());

        // Fewer absences than unexcused ones: refused with the balloon, the cell as stored.
        g->setCurrent(r, klUFS);
        tippe(d, r, klUFS, QStringLiteral("3"));
        tippe(d, r, klFS, QStringLiteral("2"));
        QApplication::processEvents();
        EXPECT_TRUE(g->balloonVisible());
        EXPECT_EQ(g->cell(r, klFS), QStringLiteral("23"));
        wlqtest::savePngWithPopups(&d, QStringLiteral("klassenleitung_balloon"));
        tippe(d, r, klFS, QStringLiteral("12a"));
        QApplication::processEvents();
        EXPECT_TRUE(g->balloonVisible());
        EXPECT_TRUE(g->balloonText().contains(QStringLiteral("Wert wurde nicht gespeichert")))
            << qPrintable(g->balloonText());
        EXPECT_EQ(g->cell(r, klFS), QStringLiteral("23"));
    }));
    EXPECT_EQ(kopfnote(s, "SumFehlstd"), QStringLiteral("23"));
    EXPECT_EQ(kopfnote(s, "SumFehlstdU"), QStringLiteral("3"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Nothing else of the table changed.
    EXPECT_EQ(export_(QStringLiteral("Kopfnoten")).count(QLatin1Char('\n')), vorher.count(QLatin1Char('\n')));
}

TEST_F(Klassenleitung, TypedValuesAreWrittenOnceAndLogged)
{
    WLQDat.LBNotenAnzeigen = true;
    const TKSchueler s = schueler[0];
    const int logVorher = logMeldungen().size();
    EXPECT_TRUE(zeige([&](TFKL& d) {
        const int r = zeileVon(d, s);
        tippe(d, r, klFS, QStringLiteral("31"));
        tippe(d, r, klUFS, QStringLiteral(" 4 "));
        tippe(d, r, klAL, QStringLiteral("2"));
        tippe(d, r, klNW, QStringLiteral("5"));
        tippe(d, r, klNW, QStringLiteral("5")); // the same again: nothing written
        EXPECT_EQ(d.asgKL->cell(r, klUFS), QStringLiteral("4"));
        EXPECT_TRUE(d.Geaendert);
        // A grade outside the catalogue beeps and offers the pick list; cancelled: refused.
        auto abbruch = onModal<TFAusWahl>([](TFAusWahl& a) {
            EXPECT_EQ(a.windowTitle(), QStringLiteral("Noten"));
            a.cancel();
        });
        tippe(d, r, klAL, QStringLiteral("9"));
        EXPECT_EQ(abbruch->runs, 1);
        QApplication::processEvents();
        EXPECT_TRUE(d.asgKL->balloonText().contains(QStringLiteral("Note wurde nicht gespeichert")));
        EXPECT_EQ(d.asgKL->cell(r, klAL), QStringLiteral("2"));
    }));
    const auto z = zeile(QStringLiteral("Kopfnoten"), QStringLiteral("S_GUID"), s.S_GUID);
    EXPECT_EQ(z.value(QStringLiteral("SumFehlstd")), QStringLiteral("31"));
    EXPECT_EQ(z.value(QStringLiteral("SumFehlstdU")), QStringLiteral("4"));
    EXPECT_EQ(z.value(QStringLiteral("Gesamtnote_GS")), QStringLiteral("2"));
    EXPECT_EQ(z.value(QStringLiteral("Gesamtnote_NW")), QStringLiteral("5"));
    EXPECT_EQ(z.value(QStringLiteral("Modifiziert")), QStringLiteral("1"));
    const QString kopf = s.Klasse + QStringLiteral(": ") + s.NachVorName + QStringLiteral(": Klassendaten ändern");
    const auto alt = [](int n) { return QString::number(n); };
    QStringList erwartet = {kopf + QStringLiteral("SumFehlstd: ") + alt(s.SumFehlstd) + QStringLiteral(" -> 31"),
                            kopf + QStringLiteral("SumFehlstdU: ") + alt(s.SumFehlstdU) + QStringLiteral(" -> 4"),
                            kopf + QStringLiteral("Gesamtnote_GS: ") + alt(s.Gesamtnote_GS) + QStringLiteral(" -> 2"),
                            kopf + QStringLiteral("Gesamtnote_NW: ") + alt(s.Gesamtnote_NW) + QStringLiteral(" -> 5")};
    // A value that was already stored logs nothing either.
    erwartet.erase(std::remove_if(erwartet.begin(), erwartet.end(),
                                  [](const QString& l) {
                                      const QStringList t = l.split(QStringLiteral(": "));
                                      const QStringList w = t.last().split(QStringLiteral(" -> "));
                                      return w[0] == w[1];
                                  }),
                   erwartet.end());
    EXPECT_EQ(logMeldungen().mid(logVorher), erwartet);
}

TEST_F(Klassenleitung, PickListOffersOnlyTheGradesTheCellStores)
{
    WLQDat.LBNotenAnzeigen = true;
    const TKSchueler s = schueler[0];
    // The catalogue has grades with tendencies, which the whole-number cells cannot store.
    bool mitTendenz = false;
    for (const QString& n : WLQDat.slNoten2)
        mitTendenz = mitTendenz || ListLineField1(n) == u"2+";
    ASSERT_TRUE(mitTendenz);
    EXPECT_TRUE(zeige([&](TFKL& d) {
        const int r = zeileVon(d, s);
        for (const char* getippt : {"2+", "9"}) {
            QStringList angeboten;
            auto wahl = onModal<TFAusWahl>([&](TFAusWahl& a) {
                for (int i = 0; i < a.sgAuswahl->rowCount(); ++i)
                    angeboten << a.dataColumn(i, 1);
                // The offered "2" is taken.
                const int zwei = int(angeboten.indexOf(QStringLiteral("2")));
                ASSERT_GE(zwei, 0);
                a.sgAuswahl->setCurrent(zwei, a.sgAuswahl->currentRealColumn() < 0 ? 0 : a.sgAuswahl->currentRealColumn());
                a.choose();
            });
            tippe(d, r, klNW, QString::fromUtf8(getippt));
            EXPECT_EQ(wahl->runs, 1) << getippt;
            EXPECT_EQ(angeboten, (QStringList{"1", "2", "3", "4", "5", "6"})) << getippt;
            QApplication::processEvents();
            EXPECT_FALSE(d.asgKL->balloonVisible()) << qPrintable(d.asgKL->balloonText());
            EXPECT_EQ(d.asgKL->cell(r, klNW), QStringLiteral("2")) << getippt;
        }
    }));
    EXPECT_EQ(kopfnote(s, "Gesamtnote_NW"), QStringLiteral("2"));
}

TEST_F(Klassenleitung, QuickEntrySplitsTwoDigitsAndEndsInTheLastRow)
{
    WLQDat.LBNotenAnzeigen = true;
    EXPECT_TRUE(zeige([&](TFKL& d) {
        Grid* g = d.asgKL;
        const int erste = g->realRow(0), zweite = g->realRow(1);
        const int letzte = g->realRow(g->shownRowCount() - 1);
        // "23" in a row: 2 here, the editor one row down holds 3.
        g->setCurrent(erste, klAL);
        g->view()->setFocus();
        g->editCell(erste, klAL);
        QApplication::processEvents();
        ASSERT_TRUE(editor(d));
        editor(d)->selectAll();
        QTest::keyClicks(editor(d), QStringLiteral("23"));
        QApplication::processEvents();
        EXPECT_EQ(g->cell(erste, klAL), QStringLiteral("2"));
        EXPECT_EQ(g->currentRealRow(), zweite);
        ASSERT_TRUE(editor(d));
        EXPECT_EQ(editor(d)->text(), QStringLiteral("3"));
        EXPECT_FALSE(editor(d)->hasSelectedText());
        QTest::keyClick(editor(d), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(g->cell(zweite, klAL), QStringLiteral("3"));
        EXPECT_FALSE(d.nse.aktiv);

        // In the last row it stays there; the next edit of that row is an edit of its own.
        g->setCurrent(letzte, klNW);
        g->editCell(letzte, klNW);
        QApplication::processEvents();
        editor(d)->selectAll();
        QTest::keyClicks(editor(d), QStringLiteral("45"));
        QApplication::processEvents();
        EXPECT_EQ(g->currentRealRow(), letzte);
        EXPECT_EQ(editor(d)->text(), QStringLiteral("4"));
        QTest::keyClick(editor(d), Qt::Key_Escape); // left without storing
        QApplication::processEvents();
        tippe(d, letzte, klNW, QStringLiteral("1"));
        EXPECT_EQ(g->cell(letzte, klNW), QStringLiteral("1"));
        d.Geaendert = true;
    }));
    // Read back: the two rows of the quick entry and the last row's own edit.
    ASSERT_TRUE(dm->GetdicKSchueler(WLQDat.dicKSchueler));
    QList<TKSchueler> sortiert;
    for (const auto& e : WLQDat.dicKSchueler)
        sortiert << e.second;
    std::sort(sortiert.begin(), sortiert.end(), [](const TKSchueler& a, const TKSchueler& b) {
        return a.NachVorName.compare(b.NachVorName, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(sortiert[0].Gesamtnote_GS, 2);
    EXPECT_EQ(sortiert[1].Gesamtnote_GS, 3);
    EXPECT_EQ(sortiert.last().Gesamtnote_NW, 1);
}

TEST_F(Klassenleitung, RemarksGoThroughTheEditorAndAreDeletedAfterTheQuestion)
{
    WLQDat.LoeschenBestaetigen = true;
    WLQDat.RZTUserDat.MaxASV = 300;
    const TKSchueler s = schueler[1];
    const QString text = QStringLiteral("Arbeitet sorgfältig.\r\nHilft anderen.");
    int aufrufe = 0;
    SetKaltorMemoRunner([&](TFEditKaltorMemo& m) {
        ++aufrufe;
        EXPECT_EQ(m.windowTitle().contains(s.NachVorName + QStringLiteral(": Arbeits- und Sozialverhalten: ")), true)
            << qPrintable(m.windowTitle());
        EXPECT_EQ(m.FGZusatzFilter, QStringLiteral("ASV"));
        EXPECT_EQ(m.MaxZeichen, 300);
        m.Memo->setPlainText(QStringLiteral("Arbeitet sorgfältig.\nHilft anderen."));
        m.Speichern();
    });
    EXPECT_TRUE(zeige([&](TFKL& d) {
        const int r = zeileVon(d, s);
        d.asgKL->setCurrent(r, klASV);
        d.asgKL->view()->setFocus();
        QTest::keyClick(d.asgKL->view(), Qt::Key_F2);
        EXPECT_EQ(aufrufe, 1);
        EXPECT_EQ(d.asgKL->cell(r, klASV), KLBemerkungsMarke());
        EXPECT_EQ(d.mASV->toPlainText(), QStringLiteral("Arbeitet sorgfältig.\nHilft anderen."));
        // Delete asks first; No keeps the text.
        dialogs.press(QStringLiteral("Nein"));
        QTest::keyClick(d.asgKL->view(), Qt::Key_Delete);
        EXPECT_EQ(d.asgKL->cell(r, klASV), KLBemerkungsMarke());
        dialogs.press(QStringLiteral("Ja"));
        QTest::keyClick(d.asgKL->view(), Qt::Key_Delete);
        EXPECT_EQ(d.asgKL->cell(r, klASV), QString());
        EXPECT_EQ(d.mASV->toPlainText(), QString());
        EXPECT_EQ(WLQDat.dicKSchueler.Items(s.S_GUID).ASV, QString());
    }));
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Bemerkung löschen?"));
    EXPECT_EQ(zeile(QStringLiteral("SchuelerLD_PSFachBem"), QStringLiteral("Abschnitt_ID"), s.Abschnitt_ID).value(QStringLiteral("ASV")),
              QString());
    EXPECT_EQ(logMeldungen().mid(logMeldungen().size() - 2),
              (QStringList{s.NachVorName + QStringLiteral(": Arbeits- und Sozialverhalten: ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("<br>")),
                           s.NachVorName + QStringLiteral(": Löschen: Arbeits- und Sozialverhalten<gelöscht>")}));
}

TEST_F(Klassenleitung, ARemarkThatCannotBeStoredStaysInTheEditor)
{
    const TKSchueler s = schueler[0]; // the sample file has no remark row for this pupil
    WLQDat.RZTUserDat.MaxZB = 0;
    const QString text = QStringLiteral("Wird nach Klasse 8 versetzt.");
    const QString vorher = export_(QStringLiteral("SchuelerLD_PSFachBem"));
    TFEditKaltorMemo::Ergebnis nachSpeichern = TFEditKaltorMemo::Ergebnis::OK;
    QString imEditor;
    bool sichtbar = false;
    int maximum = -1;
    SetKaltorMemoRunner([&](TFEditKaltorMemo& m) {
        maximum = m.MaxZeichen;
        m.show();
        m.Memo->setPlainText(text);
        dialogs.answer(mrOK); // "Schüler nicht gefunden (Bemerkungen)"
        QTest::keyClick(m.Memo, Qt::Key_F11);
        nachSpeichern = m.ergebnis();
        imEditor = m.Memo->toPlainText();
        sichtbar = m.isVisible();
        // The teacher has copied the text and leaves without saving.
        dialogs.press(QStringLiteral("Nein"));
        m.Abbrechen();
    });
    EXPECT_TRUE(zeige([&](TFKL& d) {
        const int r = zeileVon(d, s);
        d.asgKL->setCurrent(r, klZB);
        d.asgKL->view()->setFocus();
        QTest::keyClick(d.asgKL->view(), Qt::Key_F2);
        EXPECT_EQ(d.asgKL->cell(r, klZB), QString());
        EXPECT_EQ(d.mZB->toPlainText(), QString());
        d.Geaendert = true;
    }));
    EXPECT_EQ(maximum, 0) << "a memo column adds no maximum";
    ASSERT_GE(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].content, QStringLiteral("Schüler nicht gefunden (Bemerkungen)"));
    EXPECT_EQ(nachSpeichern, TFEditKaltorMemo::Ergebnis::Offen);
    EXPECT_TRUE(sichtbar);
    EXPECT_EQ(imEditor, text);
    EXPECT_EQ(WLQDat.dicKSchueler.Items(s.S_GUID).ZB, QString());
    EXPECT_EQ(export_(QStringLiteral("SchuelerLD_PSFachBem")), vorher);
}

TEST_F(Klassenleitung, ReadOnlyFileAllowsNoEditAtAll)
{
    WLQDat.LAPara.NoEdit.RO = true;
    WLQDat.LBNotenAnzeigen = true;
    WLQDat.LoeschenBestaetigen = false;
    const QString vorher = export_(QStringLiteral("Kopfnoten")) + export_(QStringLiteral("SchuelerLD_PSFachBem"));
    int aufrufe = 0;
    SetKaltorMemoRunner([&](TFEditKaltorMemo& m) {
        ++aufrufe;
        m.Speichern();
    });
    EXPECT_FALSE(zeige([&](TFKL& d) {
        Grid* g = d.asgKL;
        const int r = zeileVon(d, schueler[1]);
        for (int c = 0; c < klSpaltenZahl; ++c)
            EXPECT_FALSE(g->isCellEditable(r, c)) << c;
        d.EditKLBemerkung(klASV, r);
        d.DeleteKLBemerkung(klASV, r);
        QString wert = QStringLiteral("7");
        d.pruefe(r, klFS, wert); // even a direct check writes nothing
        EXPECT_EQ(g->cell(r, klASV), KLBemerkungsMarke());
    }));
    EXPECT_EQ(aufrufe, 0);
    EXPECT_EQ(export_(QStringLiteral("Kopfnoten")) + export_(QStringLiteral("SchuelerLD_PSFachBem")), vorher);
}

TEST_F(Klassenleitung, PrintCopyShowsRemarkTextsWithoutIdAndLevel)
{
    WLQDat.LBNotenAnzeigen = false;
    EXPECT_FALSE(zeige([&](TFKL& d) {
        d.FillDruckKopie();
        const GridTable t = d.asgKL2->shownTable();
        ASSERT_EQ(t.rows.size(), d.asgKL->shownRowCount() + 1);
        EXPECT_EQ(t.rowTexts(0), (QStringList{"#", "Klasse", "Name", "FS", "uFS", "ASV", "AuE", "ZB"}));
        const int r = d.asgKL->realRow(0);
        const TKSchueler& s = WLQDat.dicKSchueler.Items(d.GuidVonZeile(r));
        EXPECT_EQ(t.rowTexts(1)[2], s.NachVorName);
        EXPECT_EQ(t.rowTexts(1)[5], s.ASV);
    }));
}

// Escape closes what is open on top first: the balloon of a refused value, the pick list of
// a grade, the print preview; only an Escape with nothing open closes the window.
TEST_F(Klassenleitung, EscapeClosesBalloonPickListAndPreviewBeforeTheWindow)
{
    WLQDat.LBNotenAnzeigen = true;
    const TKSchueler s = schueler[0];
    EXPECT_FALSE(zeige([&](TFKL& d) {
        QApplication::setActiveWindow(&d);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        Grid* g = d.asgKL;
        const int r = zeileVon(d, s);
        // A refused absence shows its balloon; Escape takes it away, the window stays.
        tippe(d, r, klFS, QStringLiteral("12a"));
        QApplication::processEvents();
        ASSERT_TRUE(g->balloonVisible());
        QTest::keyClick(g->view(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(g->balloonVisible());
        EXPECT_TRUE(d.isVisible()) << "the balloon's Escape closed the window";

        // The pick list of a grade outside the catalogue: Escape cancels it (the value is
        // refused with its balloon); the window stays.
        auto liste = onModal<TFAusWahl>([](TFAusWahl& a) { QTest::keyClick(a.windowHandle(), Qt::Key_Escape); });
        tippe(d, r, klAL, QStringLiteral("9"));
        EXPECT_EQ(liste->runs, 1);
        QApplication::processEvents();
        EXPECT_TRUE(d.isVisible()) << "the pick list's Escape closed the window";
        if (g->balloonVisible()) {
            QTest::keyClick(g->view(), Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_TRUE(d.isVisible());

        // The print preview: Escape closes the preview alone.
        bool vorschauOffen = false;
        auto vorschau = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& p) {
            QTest::keyClick(p.windowHandle(), Qt::Key_Escape);
            vorschauOffen = p.isVisible();
        });
        d.agb_Print->click();
        QApplication::processEvents();
        EXPECT_EQ(vorschau->runs, 1);
        EXPECT_FALSE(vorschauOffen);
        EXPECT_TRUE(d.isVisible()) << "the preview's Escape closed the window";

        // Nothing open: Escape closes the window.
        g->view()->setFocus();
        QTest::keyClick(g->view(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
    }));
}

// Escape held down: the first press closes what is open on top (balloon, pick list,
// preview); the key's auto-repeated presses and its release, which reach the class-teacher
// window once that is gone, leave the window open. Only a further press closes it.
TEST_F(Klassenleitung, EscapeHeldDownClosesOnlyWhatTookTheFirstPress)
{
    WLQDat.LBNotenAnzeigen = true;
    const TKSchueler s = schueler[0];
    struct Fall {
        const char* name;
        // Opens the thing on top and gives it the first press of Escape.
        std::function<void(TFKL&, int zeile)> oeffneUndDruecke;
    };
    const std::vector<Fall> faelle = {
        {"balloon",
         [](TFKL& d, int r) {
             tippe(d, r, klFS, QStringLiteral("12a"));
             QApplication::processEvents();
             ASSERT_TRUE(d.asgKL->balloonVisible());
             wlqtest::drueckeTaste(d.windowHandle(), Qt::Key_Escape);
             QApplication::processEvents();
             EXPECT_FALSE(d.asgKL->balloonVisible());
         }},
        {"pick list",
         [](TFKL& d, int r) {
             auto liste = onModal<TFAusWahl>(
                 [](TFAusWahl& a) { wlqtest::drueckeTaste(a.windowHandle(), Qt::Key_Escape); });
             tippe(d, r, klAL, QStringLiteral("9"));
             EXPECT_EQ(liste->runs, 1);
         }},
        {"preview",
         [](TFKL& d, int) {
             bool vorschauOffen = true;
             auto vorschau = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& p) {
                 wlqtest::drueckeTaste(p.windowHandle(), Qt::Key_Escape);
                 vorschauOffen = p.isVisible();
             });
             d.agb_Print->click();
             EXPECT_EQ(vorschau->runs, 1);
             EXPECT_FALSE(vorschauOffen);
         }},
    };
    using wlqtest::Wiederholung;
    for (const Fall& f : faelle)
        for (Wiederholung art : {Wiederholung::Markiert, Wiederholung::AlsPaarDesX11}) {
            SCOPED_TRACE(std::string(f.name) + (art == Wiederholung::Markiert ? ", marked repeats" : ", X's pairs"));
            zeige([&](TFKL& d) {
                QApplication::setActiveWindow(&d);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                const int r = zeileVon(d, s);
                f.oeffneUndDruecke(d, r);
                QApplication::processEvents();
                ASSERT_TRUE(d.isVisible());
                // The desktop gives the focus back to the window beneath.
                d.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                ASSERT_EQ(QGuiApplication::focusWindow(), d.windowHandle());
                wlqtest::halteTasteUndLass(Qt::Key_Escape, art);
                EXPECT_TRUE(d.isVisible()) << "the held key closed the class-teacher window";
                // Further presses: a refused value's balloon goes first, then the window.
                for (int i = 0; i < 2 && d.isVisible(); ++i) {
                    wlqtest::drueckeTaste(d.windowHandle(), Qt::Key_Escape);
                    QApplication::processEvents();
                }
                EXPECT_FALSE(d.isVisible());
            });
        }
}

// "Drucken" previews the full-text copy, "Export" writes it in the format the teacher picks
// (remark texts, no GUID or level), F1 opens the window's help page. Pictured: the preview.
TEST_F(Klassenleitung, PrintExportAndHelpUseTheFullTextCopy)
{
    WLQDat.LBNotenAnzeigen = true;
    WLQDat.HelpModus = 1; // the online page: an address the recorder takes
    wlqtest::UrlRecorder adressen;
    const QString datei = dir + QStringLiteral("/klassenleitung");
    SetExportFormatChooser([&](tExportFormat& f) {
        f.Format = u'C';
        f.FileName = datei;
    });
    QString titel, job;
    int seiten = 0;
    EXPECT_FALSE(zeige([&](TFKL& d) {
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            titel = dlg->windowTitle();
            job = dlg->printer()->docName();
            if (auto* w = dlg->findChild<QPrintPreviewWidget*>())
                seiten = w->pageCount();
            wlqtest::savePng(dlg, QStringLiteral("klassenleitung_druckvorschau"));
            dlg->close();
        });
        d.agb_Print->click();
        dialogs.answer(mrOK); // "Daten wurden gespeichert"
        d.agb_Export->click();
        d.asgKL->view()->setFocus();
        QTest::keyClick(d.asgKL->view(), Qt::Key_F1);
    }));
    SetExportFormatChooser({});
    EXPECT_EQ(titel, QStringLiteral("Vorschau"));
    EXPECT_EQ(job, QStringLiteral("Klassenleitung"));
    EXPECT_GE(seiten, 1);

    QFile csv(datei + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString inhalt = QString::fromUtf8(csv.readAll());
    const QStringList zeilenTexte = inhalt.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(zeilenTexte.value(0).startsWith(QStringLiteral("#;Klasse;Name;FS;uFS;AL;NW;ASV;AuE;ZB")))
        << qPrintable(zeilenTexte.value(0));
    EXPECT_FALSE(zeilenTexte.value(0).contains(QStringLiteral("Jg."))) << "no year level";
    for (const TKSchueler& s : schueler) {
        EXPECT_FALSE(inhalt.contains(s.S_GUID)) << "no GUID";
        if (!s.ZB.isEmpty()) {
            EXPECT_TRUE(inhalt.contains(s.ZB)) << qPrintable(s.ZB);
        }
    }
    ASSERT_EQ(adressen.opened.size(), 1);
    EXPECT_TRUE(adressen.opened[0].toString().contains(QStringLiteral("dateneingabe_klassenlehrer")))
        << qPrintable(adressen.opened[0].toString());
}

// The printout read back from its PDF: every cell's whole text, two-digit numbers and
// absences, full names and a remark of several lines and paragraphs (its row grows).
TEST_F(Klassenleitung, PrintedCellsShowTheirWholeText)
{
    WLQDat.LBNotenAnzeigen = true;
    const QString langeBemerkung = QStringLiteral(
        "Engagiert sich in der Schülervertretung und vertritt die Anliegen der Klasse mit Umsicht.\r\n"
        "Arbeitet im Unterricht aufmerksam mit, erledigt die Hausaufgaben zuverlässig und hilft anderen "
        "gern.\r\nZweiter Absatz: nimmt an der Arbeitsgemeinschaft Robotik teil. Schlusswort");
    const QString pdf = dir + QStringLiteral("/klassenleitung.pdf");
    int zeilen = 0;
    EXPECT_FALSE(zeige([&](TFKL& d) {
        zeilen = d.asgKL->shownRowCount();
        // The window reads the file's pupils when it opens; the first one gets a long name,
        // two-digit absences and a long remark of several paragraphs in what it prints.
        const int r = d.ZeileVon(schueler[0].S_GUID);
        ASSERT_GE(r, 0);
        d.asgKL->setCell(r, klName, QStringLiteral("Großmann, Amelie-Sophie"));
        d.asgKL->setCell(r, klFS, QStringLiteral("24"));
        d.asgKL->setCell(r, klUFS, QStringLiteral("23"));
        TKSchueler* erster = WLQDat.dicKSchueler.Find(schueler[0].S_GUID);
        ASSERT_TRUE(erster);
        erster->AuE = langeBemerkung;
        auto vorschau = onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& v) {
            v.printer()->setOutputFormat(QPrinter::PdfFormat);
            v.printer()->setOutputFileName(pdf);
            if (auto* seiten = v.findChild<QPrintPreviewWidget*>())
                seiten->print();
            v.close();
        });
        d.agb_Print->click();
        EXPECT_EQ(vorschau->runs, 1);
    }));
    EXPECT_FALSE(wlqtest::pdfPagePng(pdf, 1, QStringLiteral("klassenleitung_druck_seite1")).isEmpty());
    EXPECT_EQ(wlqtest::pdfUeberstehendeWoerter(pdf), QStringList()) << "every text whole in its cell";
    const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const QStringList worte = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int n = 1; n <= zeilen; ++n)
        EXPECT_TRUE(worte.contains(QString::number(n))) << "row number " << n;
    for (const char* t : {"24", "23", "#", "Klasse", "Name", "FS", "uFS", "AL", "NW", "ASV", "AuE", "ZB"})
        EXPECT_TRUE(worte.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(text.contains(QStringLiteral("Großmann, Amelie-Sophie"))) << qPrintable(text);
    for (const QString& w : QString(langeBemerkung).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).split(u' '))
        EXPECT_TRUE(worte.contains(w)) << qPrintable(w);
    for (const TKSchueler& s : schueler) {
        for (const QString& w : s.ASV.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(worte.contains(w)) << qPrintable(w);
        }
    }
}

// Every column title of the class grid stands whole at each step of the zoom slider, also
// with a column's sort arrow beside its title.
TEST_F(Klassenleitung, TitlesAreWholeAtEveryZoom)
{
    for (const int sortSpalte : {-1, int(klFS)}) {
        SCOPED_TRACE(sortSpalte);
        zeige([&](TFKL& d) {
            if (sortSpalte >= 0)
                d.asgKL->sortBy(sortSpalte, Qt::AscendingOrder);
            EXPECT_EQ(wlqtest::abgeschnitteneTitelBeiJedemZoom(*d.atb_Zoom, {d.asgKL}), QStringList());
            d.atb_Zoom->setValue(-5);
            QApplication::processEvents();
            wlqtest::savePng(&d, QStringLiteral("klassenleitung_zoom_minus5_%1").arg(QLatin1String(sortSpalte < 0 ? "unsortiert" : "sortiert")));
            d.atb_Zoom->setValue(0);
        });
    }
}

// At the window's first size on each screen: the status bar shows the grade file's date and
// time (the whole text where the window has room for it, the path shortened in its middle
// where the screen is too narrow) and the grid every pupil's name whole.
TEST_F(Klassenleitung, FirstSizeCutsNoNameAndNotTheFilesDateAndTime)
{
    const QString info = GetNotendateiInfo();
    const qsizetype vom = info.lastIndexOf(QStringLiteral(" vom "));
    ASSERT_GT(vom, 0) << qPrintable(info);
    const QString datumZeit = info.mid(vom);
    const tFormular erststart = WLQDat.KlassenArbeitenFenster;
    for (const wlqtest::Bildschirm& b : wlqtest::kBildschirme) {
        SCOPED_TRACE(b.name);
        WLQDat.KlassenArbeitenFenster = erststart; // no place of an earlier round
        QWidget owner;
        wlqtest::besitzerInDerMitte(&owner, wlqtest::bildschirm(b.groesse));
        QApplication::setActiveWindow(&owner);
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        zeige([&](TFKL& d) {
            EXPECT_EQ(d.screen(), owner.screen());
            EXPECT_EQ(wlqtest::gezeigterText(*d.sbPanel0), d.sbPanel0->text());
            const QString gezeigt = wlqtest::gezeigterText(*d.sbPanel1);
            EXPECT_TRUE(gezeigt.endsWith(datumZeit)) << qPrintable(gezeigt);
            if (d.frameGeometry().width() + kFensterRahmen.width() < d.screen()->availableGeometry().width())
            {
                EXPECT_EQ(gezeigt, info) << "the window had room for the whole text";
            }
            EXPECT_EQ(wlqtest::abgeschnitteneSpalten(*d.asgKL), QStringList());
            wlqtest::savePng(&d, QStringLiteral("klassenleitung_erste_groesse_%1").arg(QLatin1String(b.name)));
        });
    }
}

// A value far too long (300 digits typed into an absence cell) is refused with a balloon that
// stays within the screen, the echoed value shortened in its middle.
TEST_F(Klassenleitung, ABalloonForAVeryLongValueStaysWithinTheScreen)
{
    const tFormular erststart = WLQDat.KlassenArbeitenFenster;
    const QString getippt(300, QLatin1Char('7'));
    std::vector<wlqtest::Bildschirm> bildschirme(std::begin(wlqtest::kBildschirme), std::end(wlqtest::kBildschirme));
    bildschirme.push_back({"mittel", wlqtest::kMittlererBildschirm.size()});
    for (const wlqtest::Bildschirm& b : bildschirme) {
        SCOPED_TRACE(b.name);
        WLQDat.KlassenArbeitenFenster = erststart;
        QWidget owner;
        wlqtest::besitzerInDerMitte(&owner, wlqtest::bildschirm(b.groesse));
        zeige([&](TFKL& d) {
            Grid* g = d.asgKL;
            const int r = g->realRow(0);
            const QString vorher = g->cell(r, klFS);
            tippe(d, r, klFS, getippt);
            QApplication::processEvents();
            ASSERT_TRUE(g->balloonVisible());
            EXPECT_EQ(g->cell(r, klFS), vorher);
            const QRect ort = g->balloon()->frameGeometry();
            const QRect frei = d.screen()->availableGeometry();
            EXPECT_TRUE(frei.contains(ort)) << "balloon " << ort.x() << "," << ort.y() << " " << ort.width() << "x"
                                            << ort.height() << " on a screen of " << frei.width() << "x" << frei.height();
            QString titel;
            for (const QLabel* l : g->balloon()->findChildren<QLabel*>())
                if (l->font().bold())
                    titel = l->text();
            EXPECT_TRUE(titel.startsWith(QStringLiteral("Ungültige Eingabe: '777"))) << qPrintable(titel);
            EXPECT_TRUE(titel.endsWith(QStringLiteral("777'"))) << qPrintable(titel);
            EXPECT_TRUE(titel.contains(QChar(0x2026))) << qPrintable(titel);
            EXPECT_TRUE(g->balloonText().contains(QStringLiteral("Wert wurde nicht gespeichert")));
            wlqtest::savePngWithPopups(&d, QStringLiteral("klassenleitung_ballon_langer_wert_%1").arg(QLatin1String(b.name)));
        });
    }
}

TEST_F(Klassenleitung, ZoomHintsAndWindowRecord)
{
    WLQDat.KlassenArbeitenFenster.ZoomFaktor = 1;
    EXPECT_FALSE(zeige([&](TFKL& d) {
        EXPECT_EQ(d.atb_Zoom->value(), 1);
        const int vorher = d.asgKL->view()->font().pointSize();
        d.asgKL->view()->setFocus();
        QTest::keyClick(d.asgKL->view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(d.atb_Zoom->value(), 2);
        EXPECT_EQ(d.asgKL->view()->font().pointSize(), vorher + 1);
        EXPECT_EQ(d.mZB->font().pointSize(), d.asgKL->view()->font().pointSize());
        // The caption names the pupil and the value under the cell.
        const int r = d.asgKL->realRow(0);
        emit d.asgKL->cellClicked(r, klFS);
        EXPECT_TRUE(d.windowTitle().startsWith(QStringLiteral("Angaben zur Klasse - ") + d.asgKL->cell(r, klName)))
            << qPrintable(d.windowTitle());
        EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Fehlstundensumme:")));
        d.resize(700, 500);
    }));
    EXPECT_EQ(WLQDat.KlassenArbeitenFenster.ZoomFaktor, 2);
    EXPECT_EQ(WLQDat.KlassenArbeitenFenster.W, 700);
    EXPECT_EQ(WLQDat.KlassenArbeitenFenster.H, 500);
}

} // namespace


namespace {

// Tab walks the cells and stays in the grid (Enter-as-Tab entry); Ctrl+Tab leaves it for the
// window's next control and Ctrl+Shift+Tab for the one before, so the keyboard never
// traps a teacher in the grid.
TEST_F(Klassenleitung, CtrlTabLeadsOutOfTheGrid)
{
    bool gelaufen = false;
    zeige([&](TFKL& d) {
        gelaufen = true;
        QApplication::setActiveWindow(&d);
        QTableView* v = d.asgKL->view();
        d.asgKL->setCurrent(d.asgKL->realRow(0), -1);
        v->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(v, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), v);
        QTest::keyClick(v, Qt::Key_Tab, Qt::ControlModifier);
        QWidget* danach = QApplication::focusWidget();
        ASSERT_NE(danach, nullptr);
        EXPECT_FALSE(d.asgKL->isAncestorOf(danach));
        EXPECT_EQ(danach->window(), &d);
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_FALSE(d.asgKL->isAncestorOf(QApplication::focusWidget()));
        d.close();
    });
    EXPECT_TRUE(gelaufen);
}

} // namespace
