// The support-measure window on a generated grade file: the pupil's measures as the file
// holds them, browse and edit state (pictured), saving with a cleared date, new measures of
// both kinds, deletion, the question about unsaved changes, a failing write, the read-only
// file, and the remark editor shown read-only outside edit mode. Read back with mdb-export.
#include "ui/classteacher/fmregeln.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "widgets/datumfeld.h"
#include "widgets/grid/grid.h"

#include "klassenleitungtest.h"
#include "support/png.h"
#include "support/gridbreiten.h"

#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace wlq;

namespace {

// Fixture on a generated grade file whose first pupil has one measure; SetUp finds that pupil's
// grade row, zeige opens the window on it, and massnahmen reads the file back after the window has
// closed.
class Foerdermassnahmen : public wlqtest::KlassenleitungDatei {
protected:
    void SetUp() override
    {
        KlassenleitungDatei::SetUp();
        // A fatal failure in the base SetUp means the file may not exist, so the rest of SetUp
        // returns before it reads schueler or WLQDat.
        if (HasFatalFailure())
            return;
        // The grade row of the first pupil (the sample gives the first three one measure each).
        pupil = schueler[0];
        // A linear search in which the first row with the pupil's S_GUID wins; if no row matches,
        // index stays -1 and the assertion below ends the test before its body runs.
        for (int i = 0; i < WLQDat.lstLeistungen.size(); ++i)
            if (WLQDat.lstLeistungen[i].S_GUID == pupil.S_GUID) {
                leistung = WLQDat.lstLeistungen[i];
                index = i;
                break;
            }
        ASSERT_GE(index, 0);
    }
    void TearDown() override
    {
        // The installed runner captures this fixture and fn by reference, so it is cleared before
        // the base teardown; a later test then cannot reach a lambda whose captures are gone.
        SetFoerderMassnahmenRunner({});
        KlassenleitungDatei::TearDown();
    }
    // The runner shows the window and processes events, so the first load and layout are done
    // before fn inspects it; klassenLehrer true opens it as class teacher, false as subject
    // teacher.
    void zeige(bool klassenLehrer, const std::function<void(TfFM&)>& fn)
    {
        SetFoerderMassnahmenRunner([&](TfFM& d) {
            d.show();
            QApplication::processEvents();
            fn(d);
        });
        // The stored window record is passed in, so the window's size and split can be written
        // back to WLQDat.FoerderMassnahmenFenster, as the first test checks.
        ShowFoerderMassnahmen(FMMetaAusLeistung(leistung, index, klassenLehrer), WLQDat.FoerderMassnahmenFenster);
    }
    // Returns every row of the table for this pupil in export order, or an empty list if there is
    // none; it is read from the file, not from the window.
    QList<QHash<QString, QString>> massnahmen()
    {
        QList<QHash<QString, QString>> out;
        for (const auto& z : zeilen(QStringLiteral("Foerdermassnahmen")))
            if (z.value(QStringLiteral("S_GUID")) == pupil.S_GUID)
                out << z;
        return out;
    }
    TKSchueler pupil;
    tLeistung leistung;
    int index = -1;
};

TEST_F(Foerdermassnahmen, BrowseEditAndSaveWithAClearedDate)
{
    // The sample gives this pupil exactly one measure; its GU_ID is the key the window must
    // select.
    const auto vorher = massnahmen();
    ASSERT_EQ(vorher.size(), 1);
    const QString guid = vorher[0].value(QStringLiteral("GU_ID"));
    // Written through the data module just before: the window reads the file as it is now.
    TDictionary<QString, tFoerderMassnahme> dic;
    // This changes the subjects through the data module before the window opens, so the checks
    // below prove the window reads the file as it is now and holds no older copy.
    ASSERT_TRUE(dm->GetDicFoerderMassnahmen(dic, pupil.S_GUID));
    tFoerderMassnahme fm = dic.Items(guid);
    fm.Faecher = QStringLiteral("D, M");
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'e'));
    zeige(true, [&](TfFM& d) {
        EXPECT_EQ(d.aeFaecher->text(), QStringLiteral("D, M"));
        // Column 2 of the list holds the subjects.
        EXPECT_EQ(d.asgFoerderMassnahmen->cell(0, 2), QStringLiteral("D, M"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Fördermaßnahmen - ") + pupil.NachVorName);
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), 1);
        EXPECT_EQ(d.FM_akt.GU_ID, guid);
        EXPECT_EQ(d.mInhaltl_Prozessbez_Komp->toPlainText(), QStringLiteral("Rechtschreibung unsicher"));
        EXPECT_TRUE(d.mInhaltl_Prozessbez_Komp->isReadOnly());
        // The sample leaves the review date empty and sets the frame's end; the clearing below
        // relies on that end being set.
        EXPECT_TRUE(d.adpUeberpruefung_Datum->leer());
        EXPECT_FALSE(d.adpZeitrahmen_bis_Datum->leer());
        EXPECT_FALSE(d.agbSpeichern->isVisible());
        wlqtest::savePng(&d, QStringLiteral("foerdermassnahmen_browse"));
        // A control's hint shows in the caption while the pointer is on it; one without a
        // hint of its own shows the window's.
        const QString titel = QStringLiteral("Fördermaßnahmen - ") + pupil.NachVorName;
        // A synthetic enter event at local point (1,1) goes straight to the widget, so the caption
        // changes through the widget's event handling alone, without any real pointer movement.
        const auto betreten = [](QWidget* w) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(w, &enter);
        };
        betreten(d.agbAnlegen);
        EXPECT_EQ(d.windowTitle(), titel + QStringLiteral(" - Neue Fördermaßnahme anlegen"));
        betreten(d.gbListe);
        EXPECT_EQ(d.windowTitle(), titel + QStringLiteral(" - Liste aller Fördermaßnahmen"));
        QEvent verlassen(QEvent::Leave);
        QApplication::sendEvent(d.gbListe, &verlassen);
        EXPECT_EQ(d.windowTitle(), titel);

        // Edit mode makes the memos writable and swaps Schliessen for Speichern.
        d.Bearbeiten();
        EXPECT_TRUE(d.EditModus);
        EXPECT_FALSE(d.mInhaltl_Prozessbez_Komp->isReadOnly());
        EXPECT_TRUE(d.agbSpeichern->isVisible());
        EXPECT_FALSE(d.agbSchliessen->isVisible());
        d.mMethodische_Komp->setPlainText(QStringLiteral("Heft führen"));
        // leeren() gives the date field's clear button; the cleared end date must reach the file
        // as NULL, which shows as an empty export value below.
        d.adpZeitrahmen_bis_Datum->leeren()->click();
        d.aocbEingabeFertig->setChecked(false);
        wlqtest::savePng(&d, QStringLiteral("foerdermassnahmen_bearbeiten"));
        // On success Speichern returns true and leaves edit mode, and the list's column 5 follows
        // the unchecked box.
        EXPECT_TRUE(d.Speichern());
        EXPECT_FALSE(d.EditModus);
        EXPECT_FALSE(d.asgFoerderMassnahmen->isChecked(0, 5));
    });
    const auto nachher = massnahmen();
    ASSERT_EQ(nachher.size(), 1);
    EXPECT_EQ(nachher[0].value(QStringLiteral("Methodische_Komp")), QStringLiteral("Heft führen"));
    EXPECT_EQ(nachher[0].value(QStringLiteral("Zeitrahmen_bis_Datum")), QString()); // NULL
    // The unchecked box is exported as "-".
    EXPECT_EQ(nachher[0].value(QStringLiteral("EingabeFertig")), QStringLiteral("-"));
    // The start date was not touched and must keep its stored value.
    EXPECT_EQ(nachher[0].value(QStringLiteral("Zeitrahmen_von_Datum")), vorher[0].value(QStringLiteral("Zeitrahmen_von_Datum")));
    EXPECT_EQ(logMeldungen().last(), QStringLiteral("Fördermaßnahme: Bearbeiten:  Fach: Deutsch Fächer: D, M LK: "));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // These are written when the window closes, so they are checked after zeige has returned.
    EXPECT_GT(WLQDat.FoerderMassnahmenFenster.W, 0);
    EXPECT_GT(WLQDat.FoerderMassnahmenFenster.Aufteilung[1], 0);
}

// The subjects field takes no more than its column of the open file holds; that much is
// saved.
TEST_F(Foerdermassnahmen, TheSubjectsFieldTakesAtMostItsColumnsSize)
{
    // The limit is read from the open file's column definition; the bounds make sure that 300
    // typed characters exceed it.
    const int laenge = dm->TextSpaltenLaenge(QStringLiteral("Foerdermassnahmen"), QStringLiteral("Faecher"));
    ASSERT_GT(laenge, 0);
    ASSERT_LT(laenge, 300);
    QString getippt;
    // Builds "Fach0, Fach1, …" (7 characters per item at first) until the text reaches at least
    // 300 characters, then cuts it to exactly 300.
    for (int i = 0; getippt.size() < 300; ++i)
        getippt += QStringLiteral("Fach%1, ").arg(i);
    getippt.truncate(300);
    zeige(true, [&](TfFM& d) {
        d.Bearbeiten();
        ASSERT_TRUE(d.EditModus);
        d.aeFaecher->setFocus();
        d.aeFaecher->selectAll();
        // keyClicks types one character at a time, so the field's length limit drops everything
        // past the column size, leaving exactly the prefix.
        QTest::keyClicks(d.aeFaecher, getippt);
        ASSERT_EQ(d.aeFaecher->text(), getippt.left(laenge));
        EXPECT_TRUE(d.Speichern());
    });
    EXPECT_TRUE(dialogs.shown().isEmpty());
    const auto nachher = massnahmen();
    ASSERT_EQ(nachher.size(), 1);
    EXPECT_EQ(nachher[0].value(QStringLiteral("Faecher")), getippt.left(laenge));
}

// Dates typed as a teacher types them reach the file: into an empty field, and over a day
// after Home; Tab goes on to the next date field.
// The list of measures has no zoom of its own: its titles stand whole at the window's font,
// also with a column's sort arrow beside its title.
TEST_F(Foerdermassnahmen, ListTitlesAreWhole)
{
    zeige(true, [&](TfFM& d) {
        Grid* g = d.asgFoerderMassnahmen;
        // abgeschnitteneTitel lists the titles that do not fit their column; an empty list means
        // every title is whole.
        EXPECT_EQ(wlqtest::abgeschnitteneTitel(*g), QStringList());
        for (int c = 0; c < g->columnCount(); ++c) {
            // A hidden column shows no title, so it is skipped.
            if (g->isColumnHidden(c))
                continue;
            // A sort arrow takes room beside the title, so each visible column is checked again
            // while it is sorted.
            g->sortBy(c, Qt::AscendingOrder);
            QApplication::processEvents();
            EXPECT_EQ(wlqtest::abgeschnitteneTitel(*g), QStringList()) << "sorted by " << c;
        }
        wlqtest::savePng(&d, QStringLiteral("foerdermassnahmen_titel"));
    });
}

TEST_F(Foerdermassnahmen, TypedDatesAreSavedAsTyped)
{
    zeige(true, [&](TfFM& d) {
        // Focus and Tab movement need the window to be active.
        QApplication::setActiveWindow(&d);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.Bearbeiten();
        ASSERT_TRUE(d.EditModus);
        ASSERT_TRUE(d.adpUeberpruefung_Datum->leer());
        ASSERT_FALSE(d.adpZeitrahmen_bis_Datum->leer());
        // The start date is cleared first, so the digits go into an empty field.
        d.adpZeitrahmen_von_Datum->leeren()->click();
        // "Zeitrahmen für Umsetzung", empty: digits only; Tab to the frame's end.
        d.adpZeitrahmen_von_Datum->setFocus();
        // Eight digits without dots are day, month and year: 01022026 gives 1 February 2026,
        // exported as 02/01/26.
        QTest::keyClicks(d.adpZeitrahmen_von_Datum->editor(), QStringLiteral("01022026"));
        QTest::keyClick(d.adpZeitrahmen_von_Datum->editor(), Qt::Key_Tab);
        EXPECT_TRUE(d.adpZeitrahmen_bis_Datum->editor()->hasFocus());
        // The frame's end holds a day: Home, then the new day with its dots.
        QTest::keyClick(d.adpZeitrahmen_bis_Datum->editor(), Qt::Key_Home);
        QTest::keyClicks(d.adpZeitrahmen_bis_Datum->editor(), QStringLiteral("30.06.2026"));
        QTest::keyClick(d.adpZeitrahmen_bis_Datum->editor(), Qt::Key_Tab);
        // "Überprüfung bis", empty: with dots.
        d.adpUeberpruefung_Datum->setFocus();
        QTest::keyClicks(d.adpUeberpruefung_Datum->editor(), QStringLiteral("15.05.2026"));
        QTest::keyClick(d.adpUeberpruefung_Datum->editor(), Qt::Key_Tab);
        wlqtest::savePng(&d, QStringLiteral("foerdermassnahmen_daten"));
        EXPECT_TRUE(d.Speichern());
    });
    const auto nachher = massnahmen();
    ASSERT_EQ(nachher.size(), 1);
    // mdb-export writes date-times as month/day/year.
    EXPECT_TRUE(nachher[0].value(QStringLiteral("Zeitrahmen_von_Datum")).startsWith(QStringLiteral("02/01/26")))
        << qPrintable(nachher[0].value(QStringLiteral("Zeitrahmen_von_Datum")));
    EXPECT_TRUE(nachher[0].value(QStringLiteral("Zeitrahmen_bis_Datum")).startsWith(QStringLiteral("06/30/26")))
        << qPrintable(nachher[0].value(QStringLiteral("Zeitrahmen_bis_Datum")));
    EXPECT_TRUE(nachher[0].value(QStringLiteral("Ueberpruefung_Datum")).startsWith(QStringLiteral("05/15/26")))
        << qPrintable(nachher[0].value(QStringLiteral("Ueberpruefung_Datum")));
}

TEST_F(Foerdermassnahmen, NewMeasuresOfBothKindsAndDeletion)
{
    // EchteSchuelerID is asked only when dicLSchueler holds pupils; otherwise -1 fails the
    // assertion.
    const int idEcht = WLQDat.dicLSchueler.Count() ? EchteSchuelerID(pupil.S_GUID) : -1;
    ASSERT_GT(idEcht, 0);
    zeige(true, [&](TfFM& d) {
        // press sets the answer for the next dialog; cancelling the kind question creates nothing,
        // so one row remains.
        dialogs.press(QStringLiteral("abbrechen"));
        d.Anlegen();
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Konferenzmodul"));
        EXPECT_EQ(dialogs.last().content, QStringLiteral("Allgemein oder Fachbezogen?"));

        dialogs.press(QStringLiteral("Allgemein"));
        d.Anlegen();
        EXPECT_TRUE(d.EditModus);
        EXPECT_EQ(d.aeFaecher->text(), QString());
        // Abbrechen leaves edit mode but keeps the created row: after the second creation the list
        // holds the original, the general and the subject-related measure, three rows.
        d.Abbrechen();
        dialogs.press(QStringLiteral("Fachbezogen"));
        d.Anlegen();
        EXPECT_EQ(d.aeFaecher->text(), leistung.FachBez);
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), 3);
        d.Abbrechen();

        // Deleting the shown (new) one after the question.
        const QString weg = d.FM_akt.GU_ID;
        dialogs.press(QStringLiteral("Nein"));
        d.Loeschen();
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), 3);
        dialogs.press(QStringLiteral("Ja"));
        d.Loeschen();
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), 2);
        // realRowOfKey gives -1 once the key is no longer in the list.
        EXPECT_EQ(d.asgFoerderMassnahmen->realRowOfKey(weg), -1);
    });
    const auto m = massnahmen();
    // Left are the original and the general measure; the original has subjects, so the one with
    // empty Faecher is the new one.
    ASSERT_EQ(m.size(), 2);
    const auto& neu = m[0].value(QStringLiteral("Faecher")).isEmpty() ? m[0] : m[1]; // the general one
    EXPECT_EQ(neu.value(QStringLiteral("Lehrer_ID")), QStringLiteral("42")); // the class teacher
    EXPECT_EQ(neu.value(QStringLiteral("Fach_ID")), QString());
    // The file's own id of the pupil is expected here, not the pupil's place in the list.
    EXPECT_EQ(neu.value(QStringLiteral("Schueler_ID")), QString::number(idEcht)); // not the list position
    EXPECT_EQ(neu.value(QStringLiteral("SchulnrEigner")), QString());
    EXPECT_EQ(neu.value(QStringLiteral("EingabeFertig")), QStringLiteral("-"));
    const QStringList log = logMeldungen();
    ASSERT_GE(log.size(), 3);
    // The last three entries are the two creations and the deletion; the general measure is logged
    // with empty subjects.
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{QStringLiteral("Fördermaßnahme: Aufnehmen: Fach:  Fächer:  LK: Müller, Eva"),
                           QStringLiteral("Fördermaßnahme: Aufnehmen: Fach:  Fächer: ") + leistung.FachBez + QStringLiteral(" LK: Müller, Eva"),
                           QStringLiteral("Fördermaßnahme: Löschen:  Fach:  Fächer: ") + leistung.FachBez + QStringLiteral(" LK: Müller, Eva")}));
}

TEST_F(Foerdermassnahmen, SubjectTeacherCreatesWithoutAskingAndUnsavedChangesAreAsked)
{
    zeige(false, [&](TfFM& d) {
        // As subject teacher, Anlegen goes straight to a subject-related measure, making two rows.
        d.Anlegen(); // no question: a subject-related measure at once
        ASSERT_EQ(d.asgFoerderMassnahmen->rowCount(), 2);
        const QString neu = d.FM_akt.GU_ID;
        d.mLern_Arbeitsverhalten->setPlainText(QStringLiteral("Pausen einhalten"));
        // Another row: asked; Cancel keeps the row and the edit.
        const int andere = d.asgFoerderMassnahmen->realRowOfKey(neu) == 0 ? 1 : 0;
        // escape answers the next dialog as cancelled.
        dialogs.escape();
        // Moving the current row while the edit is unsaved raises the question; cancelling keeps
        // the row, the edit mode and the typed text.
        d.asgFoerderMassnahmen->setCurrent(andere, 0);
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fördermaßnahme wurde geändert - Speichern?!"));
        EXPECT_EQ(d.asgFoerderMassnahmen->currentKey(), neu);
        EXPECT_TRUE(d.EditModus);
        EXPECT_EQ(d.mLern_Arbeitsverhalten->toPlainText(), QStringLiteral("Pausen einhalten"));
        // No: the change is dropped and the other row shown.
        dialogs.press(QStringLiteral("Nein"));
        d.asgFoerderMassnahmen->setCurrent(andere, 0);
        EXPECT_FALSE(d.EditModus);
        EXPECT_NE(d.FM_akt.GU_ID, neu);
        // Yes on closing saves.
        d.asgFoerderMassnahmen->setCurrent(d.asgFoerderMassnahmen->realRowOfKey(neu), 0);
        // Edit mode ended with the No above, so it is entered again before the text is typed once
        // more.
        d.Bearbeiten();
        d.mLern_Arbeitsverhalten->setPlainText(QStringLiteral("Pausen einhalten"));
        dialogs.press(QStringLiteral("Ja"));
        d.close();
    });
    const auto m = massnahmen();
    ASSERT_EQ(m.size(), 2);
    // Exactly one row may hold the text, and it must carry the subject name and the Fach_ID of the
    // grade row.
    int gefunden = 0;
    for (const auto& z : m)
        if (z.value(QStringLiteral("Lern_Arbeitsverhalten")) == QStringLiteral("Pausen einhalten")) {
            ++gefunden;
            EXPECT_EQ(z.value(QStringLiteral("Faecher")), leistung.FachBez);
            EXPECT_EQ(z.value(QStringLiteral("Fach_ID")), QString::number(leistung.Fach_ID));
        }
    EXPECT_EQ(gefunden, 1);
}

TEST_F(Foerdermassnahmen, FailedSaveStaysInEditMode)
{
    // This export is compared afterwards to prove that the final save did change the table.
    const QString vorher = export_(QStringLiteral("Foerdermassnahmen"));
    zeige(true, [&](TfFM& d) {
        d.Bearbeiten();
        d.mMassn_Methodische_Komp->setPlainText(QStringLiteral("Lerntagebuch"));
        // The engine cannot commit: its journal's place is taken by a folder.
        ASSERT_TRUE(QDir().mkpath(rzt + QStringLiteral("-journal")));
        // OK dismisses the error message that the failed save shows.
        dialogs.answer(mrOK);
        // A failed save returns false and stays in edit mode with the text kept, so nothing typed
        // is lost.
        EXPECT_FALSE(d.Speichern());
        EXPECT_TRUE(d.EditModus);
        EXPECT_EQ(d.mMassn_Methodische_Komp->toPlainText(), QStringLiteral("Lerntagebuch"));
        EXPECT_EQ(dialogs.last().instruction,
                  QStringLiteral("Tabelle 'SchuelerFoerderempfehlungen' konnte nicht geöffnet werden"));
        // The question about the changes: Yes fails again, so the caller may not go on.
        dialogs.press(QStringLiteral("Ja")).answer(mrOK);
        EXPECT_FALSE(d.CheckEditModus());
        EXPECT_TRUE(d.EditModus);
        // With the folder gone, the next save succeeds, and the text reaches the file.
        ASSERT_TRUE(QDir(rzt + QStringLiteral("-journal")).removeRecursively());
        EXPECT_TRUE(d.Speichern());
    });
    EXPECT_NE(export_(QStringLiteral("Foerdermassnahmen")), vorher);
    EXPECT_EQ(massnahmen().value(0).value(QStringLiteral("Massn_Methodische_Komp")), QStringLiteral("Lerntagebuch"));
}

TEST_F(Foerdermassnahmen, FailedCreationAddsNothing)
{
    const QString vorher = export_(QStringLiteral("Foerdermassnahmen"));
    zeige(false, [&](TfFM& d) {
        // The row count before the failure; a failed creation must neither add a row nor enter
        // edit mode.
        const int zeilen = d.asgFoerderMassnahmen->rowCount();
        ASSERT_TRUE(QDir().mkpath(rzt + QStringLiteral("-journal")));
        dialogs.answer(mrOK);
        d.Anlegen();
        EXPECT_EQ(dialogs.last().instruction,
                  QStringLiteral("Tabelle 'SchuelerFoerderempfehlungen' konnte nicht geöffnet werden"));
        EXPECT_FALSE(d.EditModus);
        EXPECT_EQ(d.asgFoerderMassnahmen->rowCount(), zeilen);
        ASSERT_TRUE(QDir(rzt + QStringLiteral("-journal")).removeRecursively());
    });
    EXPECT_EQ(export_(QStringLiteral("Foerdermassnahmen")), vorher);
    // A creation that failed writes no log entry.
    EXPECT_FALSE(logMeldungen().join('\n').contains(QStringLiteral("Fördermaßnahme: Aufnehmen:")));
}

TEST_F(Foerdermassnahmen, ReadOnlyFileAndTextsOutsideEditMode)
{
    // NoEdit.RO is set before the window opens, so the window starts read-only.
    WLQDat.LAPara.NoEdit.RO = true;
    const QString vorher = export_(QStringLiteral("Foerdermassnahmen"));
    int editor = 0;
    // The editor runner counts its calls, checks that it opened read-only with saving hidden, then
    // makes its memo writable and saves anyway; the window must still keep its old text.
    SetKaltorMemoRunner([&](TFEditKaltorMemo& m) {
        ++editor;
        EXPECT_TRUE(m.Memo->isReadOnly());
        EXPECT_FALSE(m.agbSave->isVisibleTo(&m));
        EXPECT_EQ(m.Memo->toPlainText(), QStringLiteral("Rechtschreibung unsicher"));
        m.Memo->setReadOnly(false);
        m.Memo->setPlainText(QStringLiteral("geändert"));
        m.Speichern();
    });
    zeige(true, [&](TfFM& d) {
        // The three buttons are disabled, and calling their handlers directly does nothing either:
        // no edit mode and no dialog.
        for (QToolButton* b : {d.agbAnlegen, d.agbBearbeiten, d.agbLoeschen})
            EXPECT_FALSE(b->isEnabled()) << qPrintable(b->text());
        d.Anlegen();
        d.Bearbeiten();
        d.Loeschen();
        EXPECT_FALSE(d.EditModus);
        // A double click still opens the remark editor (counted once), only for reading.
        d.MemoDoppelklick(d.mInhaltl_Prozessbez_Komp);
        EXPECT_EQ(d.mInhaltl_Prozessbez_Komp->toPlainText(), QStringLiteral("Rechtschreibung unsicher"));
    });
    EXPECT_EQ(editor, 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // The file is the same as before, so the forced save in the editor wrote nothing.
    EXPECT_EQ(export_(QStringLiteral("Foerdermassnahmen")), vorher);
}

} // namespace

namespace {

// Ctrl+Tab and Ctrl+Shift+Tab lead out of the list of measures to the window's other
// controls.
TEST_F(Foerdermassnahmen, CtrlTabLeadsOutOfTheList)
{
    // gelaufen shows that the runner ran; otherwise none of the checks inside would have been made
    // and the test would pass unseen.
    bool gelaufen = false;
    zeige(true, [&](TfFM& d) {
        gelaufen = true;
        QApplication::setActiveWindow(&d);
        // view() is the grid's inner table, which takes the key presses.
        QTableView* v = d.asgFoerderMassnahmen->view();
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Tab, Qt::ControlModifier);
        QWidget* danach = QApplication::focusWidget();
        ASSERT_NE(danach, nullptr);
        // isAncestorOf is false for the grid itself and for every child of it, so focus has left
        // the list while staying in the same window.
        EXPECT_FALSE(d.asgFoerderMassnahmen->isAncestorOf(danach));
        EXPECT_EQ(danach->window(), &d);
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_FALSE(d.asgFoerderMassnahmen->isAncestorOf(QApplication::focusWidget()));
        // Closing the window lets zeige return.
        d.close();
    });
    EXPECT_TRUE(gelaufen);
}

} // namespace
