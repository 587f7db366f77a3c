/*
 * Gives tests a shown LeistungsdatenWidget wired to in-memory settings instead of a grade file.
 * SetUp resets the global WLQDat, fills the grade lists and six records, copies the records into
 * `stored`, then replaces the widget's environment callbacks before filling the grid. TearDown
 * destroys the widget before resetting WLQDat again. Tests edit cells through the real editor with
 * startEdit and type, find rows by Leistung_ID with rowOf, and read learning-group cells with
 * lgCell. The callbacks read the fixture's fields, so set `pick` before any action that opens a
 * pick list.
 */
#pragma once
// The grade grid on grade data in memory: a few pupils in three classes, two part-grade
// kinds, settings that show every column, and a record store that plays the database
// (writes land in `stored` by Leistung_ID and in `log`). Pick lists answer `pick`.
#include "ui/gradetab/leistungsdaten.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace gradegrid {

using namespace wlq;

// The settings lines below join their fields with this separator, e.g. code, text, text, points
// for a grade line.
inline const QString T = kFeldTrenner;

// Opens the real editor of a cell, its text selected (null when none opened).
inline QLineEdit* startEdit(Grid& g, int row, int col)
{
    // The cell is made current before editCell, and events are processed so the editor can be
    // created and take focus. The editor is found only as the focused QLineEdit, so any other
    // focused widget gives null.
    g.setCurrent(row, col);
    g.editCell(row, col);
    QApplication::processEvents();
    auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (ed)
        ed->selectAll();
    return ed;
}

// Types into a cell through the real editor and leaves it with Enter (unless the editor
// closed itself on the way, as a refused value's pick list does).
inline void type(Grid& g, int row, int col, const QString& text)
{
    // ASSERT_TRUE in a void helper returns only from this helper, so the caller's test goes on
    // after a missing editor.
    QLineEdit* ed = startEdit(g, row, col);
    ASSERT_TRUE(ed) << "no editor at " << row << "," << col;
    QTest::keyClicks(ed, text);
    QApplication::processEvents();
    // Focus is checked again after typing because a refused value's pick list can close the
    // editor; Return is sent only while a line edit still has focus.
    if (QWidget* now = QApplication::focusWidget(); qobject_cast<QLineEdit*>(now))
        QTest::keyClick(now, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
}

// Defaults: sort "10", no course (Kurs_ID -1), course kind "PUK", and both absence counts "0";
// every other field keeps its tLeistung default.
inline tLeistung leistung(int id, QString klasse, QString name, QString fach, QString jg, QString note,
                          QString sort = "10", QString kurs = {}, int kursId = -1, QString art = "PUK")
{
    tLeistung l;
    l.Leistung_ID = id;
    l.Klasse = klasse;
    l.NachVorName = name;
    l.FachBez = fach;
    l.ASDJahrgang = jg;
    l.NotenKrz = note;
    l.Sortierung = sort;
    l.KurzBez = kurs;
    l.Kurs_ID = kursId;
    l.Kursartkrz = art;
    l.FehlStd = "0";
    l.uFehlStd = "0";
    return l;
}

// Grade file contents in memory, the settings that show every column, and a record store
// that plays the database: writes land in `stored` by Leistung_ID.
struct GradeGridFixture : ::testing::Test {
    QHash<int, tLeistung> stored;
    QStringList log;
    QStringList pickLists;
    QString pick;
    std::unique_ptr<LeistungsdatenWidget> w;

    void SetUp() override
    {
        // Starting from fresh settings keeps anything an earlier test set from leaking in.
        WLQDat = TWLQDat();
        WLQDat.slNoten = {"1" + T + "sehr gut" + T + "sehr gut" + T + "14", "2+" + T + "gut" + T + "gut" + T + "12",
                          "2" + T + "gut" + T + "gut" + T + "11", "2-" + T + "gut" + T + "gut" + T + "10",
                          "3" + T + "befriedigend" + T + "befriedigend" + T + "8",
                          "4" + T + "ausreichend" + T + "ausreichend" + T + "5",
                          "5" + T + "mangelhaft" + T + "mangelhaft" + T + "2",
                          "6" + T + "ungenügend" + T + "ungenügend" + T + "0"};
        WLQDat.slNoten2 = WLQDat.slNoten;
        WLQDat.slPunkte = {"14" + T + "sehr gut" + T + "" + T + "1", "11" + T + "gut" + T + "" + T + "2"};
        WLQDat.slTLArten = {"3" + T + "Klausur", "4" + T + "Mündlich"};
        // Five lower-secondary rows in 5a and 5b, and one AG row of kind "AGGT" in 7a; Anna Adler
        // has two rows, Deutsch (101) and Mathe (105).
        WLQDat.lstLeistungen = {
            leistung(101, "5a", "Adler, Anna", "Deutsch", "05", "2", "10"),
            leistung(102, "5a", "Berg, Ben", "Deutsch", "05", "", "10"),
            leistung(103, "5a", "Cramer, Cleo", "Deutsch", "05", "5", "10"),
            leistung(104, "5b", "Dorn, Dana", "Deutsch", "05", "3", "10"),
            leistung(105, "5a", "Adler, Anna", "Mathe", "05", "1", "20"),
            leistung(106, "7a", "Eck, Emil", "Chor", "07", "E1", "90", "AG", -1, "AGGT"),
        };
        // The 101 and 103 here match Leistung_IDs above, and 3 and 4 match the kinds in slTLArten.
        WLQDat.lstTeilLeistungen = {{1, 0, 0, 3, "gut gemacht", 101, "2", false},
                                    {2, 0, 0, 4, "", 101, "1", false},
                                    {3, 0, 0, 3, "", 103, "5", false}};
        WLQDat.PunktSpalteAnzeigen = WLQDat.FSSpaltenAnzeigen = WLQDat.MSpalteAnzeigen = true;
        WLQDat.ZuwSpalteAnzeigen = WLQDat.KursSpalteAnzeigen = WLQDat.KursArtSpalteAnzeigen = true;
        WLQDat.TLSpaltenAnzeigen = WLQDat.TLBemSpaltenAnzeigen = WLQDat.FixSpalteAnzeigen = true;
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
        WLQDat.NotenHGFarbe = 0x00E0FFFF;
        WLQDat.TLSperrFarbe = 0x00C0C0C0;
        WLQDat.NotenSchnellEingeben = true;
        // `stored` starts as a copy, so a test can check that a write changed only the fields it
        // should.
        for (const tLeistung& l : WLQDat.lstLeistungen)
            stored.insert(l.Leistung_ID, l);

        w = std::make_unique<LeistungsdatenWidget>();
        LDUmgebung& e = w->umgebung();
        // Year groups 05 to 10 count as numbers; "EF" and "Q1" give 0 from toInt and so are not
        // lower secondary.
        e.isSekI = [](const QString& jg) { return jg.toInt() >= 5 && jg.toInt() <= 10; };
        e.isOberstufe = [](const QString& jg) { return jg.startsWith('Q') || jg == "EF"; };
        e.isQPhase = [](const QString& jg) { return jg.startsWith('Q'); };
        e.fehlstundenFachbezogen = [](const QString&) { return true; };
        // Takes a grade code, looks up its line in slNoten and returns the points field, e.g. "3"
        // gives "8".
        e.punkteZuNote = [](const QString& n) { return GetField(4, kFeldTrenner, WLQDat.slNoten.value(FindInList(n, WLQDat.slNoten, 1, true))); };
        // Reverse lookup: the first line whose trimmed points field equals p gives its trimmed
        // code, e.g. "8" gives "3"; unknown points give an empty string.
        e.noteZuPunkte = [](const QString& p) {
            for (const QString& l : WLQDat.slNoten)
                if (TrimText(GetField(4, kFeldTrenner, l)) == p)
                    return TrimText(ListLineField1(l));
            return QString();
        };
        e.beep = [] {};
        // Records each pick list's title in pickLists and answers with whatever `pick` holds.
        e.auswahl = [this](const AuswahlListe& l, const QString&) {
            pickLists << l.titel;
            return pick;
        };
        // Only NotenKrz changes the stored record: its points are set from the grade and handed
        // back through `gegen` as the counterpart cell. Writing "3" to 101 stores Punkte "8" and
        // logs "101:NotenKrz=3". Any other field is only logged. A row without a record refuses
        // the write.
        e.speichereLD = [this](const QString& feld, const QString& wert, int zeile, QString& gegen) {
            tLeistung l;
            if (!w->GetLeistung(zeile, l))
                return false;
            tLeistung& s = stored[l.Leistung_ID];
            if (feld == "NotenKrz") {
                s.NotenKrz = wert;
                s.Punkte = w->umgebung().punkteZuNote(wert);
                gegen = s.Punkte;
            }
            log << QString::number(l.Leistung_ID) + ":" + feld + "=" + wert;
            return true;
        };
        // Part-grade writes are only logged as "TL <id>:<field>=<value>"; the column is ignored
        // and the GetLeistung result is not checked.
        e.speichereTL = [this](const QString& feld, const QString& wert, int zeile, int) {
            tLeistung l;
            w->GetLeistung(zeile, l);
            log << "TL " + QString::number(l.Leistung_ID) + ":" + feld + "=" + wert;
            return true;
        };
        // The widget is shown before the grid is filled so that editors can open and take focus in
        // tests.
        w->resize(1300, 560);
        w->show();
        w->FillLDGrid();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The widget goes first, while the settings it was filled from are still in place.
        w.reset();
        WLQDat = TWLQDat();
    }

    Grid* g() const { return w->asgLeistungsdaten; }
    // Linear search by record id; returns -1 when no shown row carries that id.
    int rowOf(int leistungId) const
    {
        for (int r = 0; r < g()->rowCount(); ++r) {
            tLeistung l;
            if (w->GetLeistung(r, l) && l.Leistung_ID == leistungId)
                return r;
        }
        return -1;
    }
    QLineEdit* startEdit(int row, int col) { return gradegrid::startEdit(*g(), row, col); }
    void type(int row, int col, const QString& text) { gradegrid::type(*g(), row, col, text); }
    QString lgCell(const QString& klassen, const QString& fach, int col) const
    {
        // A group is matched by its class list in column 1 and its subject in column 2; "?" for no
        // match makes a missing group fail a comparison instead of reading as an empty cell.
        Grid* lg = w->asgLerngruppen;
        for (int r = 0; r < lg->rowCount(); ++r)
            if (lg->cell(r, 1) == klassen && lg->cell(r, 2) == fach)
                return lg->cell(r, col);
        return "?";
    }
};

} // namespace gradegrid
