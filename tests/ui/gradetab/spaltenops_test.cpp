// Decisions of the column operations: copying one grade into other rows, the competence
// lines of a row.
#include "ui/gradetab/spaltenops.h"

#include "shared/textutils.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Catalogue entries are a grade code and its text joined by this separator.
const QString T = kFeldTrenner;

TEST(NoteCopy, DecisionPerRow)
{
    // The context in which a copied "2" is allowed: pupil found, lower secondary, and "2" in the
    // catalogue.
    NotenKontext sekI;
    sekI.schuelerGefunden = true;
    sekI.sekI = true;
    sekI.katalog = {"1" + T + "sehr gut", "2+" + T + "gut plus", "2" + T + "gut", "3" + T + "befriedigend"};
    // Holds only tendency forms of 2, so a plain "2" is not completed to one of them and the row
    // counts as another catalogue.
    NotenKontext ohnePlain = sekI; // a catalogue with "2+" but without "2"
    ohnePlain.katalog = {"1" + T + "sehr gut", "2+" + T + "gut plus", "2-" + T + "gut minus"};
    NotenKontext aggt = sekI;
    aggt.aggt = true;
    // The default context means the pupil was not found.
    NotenKontext unbekannt;

    using E = NoteCopyErgebnis;
    struct Fall {
        const char* name;
        QString g;
        bool ueberschreiben;
        QString ziel;
        bool editierbar;
        NotenKontext k;
        E erwartet;
    };
    // A filled row is kept unless overwriting is asked, and the target is trimmed, so " 2 "
    // already equals "2". A lock matters only when something would be written. Deleting ignores
    // the catalogue, and deleting in an empty row is skipped.
    const Fall faelle[] = {
        {"empty row", "2", false, "", true, sekI, E::Schreiben},
        {"graded row, no overwrite", "2", false, "3", true, sekI, E::Auslassen},
        {"graded row, overwrite", "2", true, "3", true, sekI, E::Schreiben},
        {"already that grade", "2", true, " 2 ", true, sekI, E::Auslassen},
        {"locked row", "2", true, "", false, sekI, E::Gesperrt},
        {"locked row keeping its grade", "2", false, "3", false, sekI, E::Auslassen},
        {"AGGT row", "2", true, "", true, aggt, E::AndererKatalog},
        {"no completion to 2+", "2", true, "", true, ohnePlain, E::AndererKatalog},
        {"pupil not found", "2", true, "", true, unbekannt, E::AndererKatalog},
        {"AGGT code into AGGT row", "E1", true, "", true, aggt, E::Schreiben},
        {"delete", "", true, "3", true, sekI, E::Schreiben},
        {"delete an empty row", "", true, "", true, sekI, E::Auslassen},
        {"delete in a locked row", "", true, "3", false, sekI, E::Gesperrt},
        {"delete in another catalogue", "", true, "E1", true, aggt, E::Schreiben},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(NoteCopyEntscheidung(f.g, f.ueberschreiben, f.ziel, f.editierbar, f.k), f.erwartet) << f.name;
}

TEST(NoteCopy, MessageNamesWhatWasLeftOut)
{
    // Nothing left out gives no message. Counts choose "Zeile" or "Zeilen", and parts are joined
    // by "\r". An empty grade switches to the deletion wording.
    EXPECT_EQ(NoteCopyMeldung("2", 0, 0), "");
    EXPECT_EQ(NoteCopyMeldung("2", 1, 3), "Note '2' wurde nicht auf alle Schüler übertragen.\r"
                                          "\r1 Zeile gesperrt (keine Eingabe erlaubt)"
                                          "\r3 Zeilen mit anderem Notenkatalog (Note dort nicht zulässig)");
    EXPECT_EQ(NoteCopyMeldung("", 2, 0), "Nicht alle Noten wurden gelöscht.\r\r2 Zeilen gesperrt (keine Eingabe erlaubt)");
}

TEST(FachKompetenzen, LinesOfTheCellElseTheYearGroupsList)
{
    // Indices run from 5 to 10, one list per year group.
    TRangeArray<QStringList, 5, 10> listen;
    listen[7] = {"1|Deutsch|Lesen|a", "2|Mathe|Rechnen|b", "3|Deutsch|Schreiben|c"};
    listen[10] = {"1|Deutsch|Erörtern|d"};
    struct Fall {
        const char* name;
        QString zelle, fach, jg;
        QStringList erwartet;
    };
    // A filled cell is split at CRLF or LF, dropping a trailing empty line. An empty cell falls
    // back to the year group's lines whose second field equals the subject exactly. A year group
    // outside 5 to 10 or not a number yields nothing.
    const Fall faelle[] = {
        {"stored lines", "1|Deutsch|Lesen|a|KN:1:gut\r\n3|Deutsch|Schreiben|c", "Deutsch", "07",
         {"1|Deutsch|Lesen|a|KN:1:gut", "3|Deutsch|Schreiben|c"}},
        {"lone line feeds", "x\ny\n", "Deutsch", "07", {"x", "y"}},
        {"empty cell: the year group's lines of the subject", "", "Deutsch", "07",
         {"1|Deutsch|Lesen|a", "3|Deutsch|Schreiben|c"}},
        {"year group 10", "", "Deutsch", "10", {"1|Deutsch|Erörtern|d"}},
        {"subject matched exactly", "", "deutsch", "07", {}},
        {"year group 11 has no list", "", "Deutsch", "11", {}},
        {"year group that is no number", "", "Deutsch", "EF", {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(GetFachKompetenzen(f.zelle, f.fach, f.jg, listen, u'|'), f.erwartet) << f.name;
}

} // namespace
