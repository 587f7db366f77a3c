/*
 * Unit tests for the grade-grid cell rules: which cells of a row may be edited, and how typed
 * grades, points, assignments, warnings, absences and two-grade quick entries are checked and
 * normalised. ValidiereLDZelle, which runs a whole edit, is driven through the Lauf fixture.
 * Lauf's callbacks record the titles of pick lists shown, the beeps and the writes instead of
 * storing anything. Each case can then assert on the returned value, the balloon texts and exactly
 * what would be written.
 */
#include "ui/gradetab/celledit.h"

#include "shared/textutils.h"
#include "ui/gradetab/ldspalten.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Field separator inside catalogue entries; entries below are joined with it, so a test never
// depends on its actual character.
const QString T = kFeldTrenner;
// One part-grade type, so SetLDSpalten adds exactly one pair of part-grade columns after the fixed
// ones.
const QStringList kTLArten = {"3" + T + "Klausur"};
// Column indices the tests use for the part-grade column (written as TL:NotenKrz) and the
// part-remark column (written as TL:Bemerkung); they are hard-coded, so they must follow any
// change to the fixed column layout.
constexpr int kTLN = 22;
constexpr int kTLB = 23;

// Rebuilt on every call, so no test shares a column set with another.
tSpalten spalten() { return SetLDSpalten(LDSpaltenTitel(kTLArten)); }

// Lower-secondary catalogue with tendencies, and the upper-level one with points.
const QStringList kNoten = {"1+" + T + "sehr gut plus" + T + "sehr gut" + T + "15",
                            "1" + T + "sehr gut" + T + "sehr gut" + T + "14",
                            "2+" + T + "gut plus" + T + "gut" + T + "12",
                            "2" + T + "gut" + T + "gut" + T + "11",
                            "2-" + T + "gut minus" + T + "gut" + T + "10",
                            "6" + T + "ungenügend" + T + "ungenügend" + T + "0",
                            "E1" + T + "mit besonderem Erfolg" + T + "" + T + ""};
// Catalogue without tendencies; unlike kNoten it contains "3", which the quick-entry validation
// case needs.
const QStringList kNoten2 = {"1" + T + "sehr gut", "2" + T + "gut", "3" + T + "befriedigend", "6" + T + "ungenügend"};
// Points catalogue with points first and the grade code last, the reverse of kNoten.
const QStringList kPunkte = {"15" + T + "sehr gut plus" + T + "sehr gut" + T + "1+",
                             "11" + T + "gut" + T + "gut" + T + "2", "0" + T + "ungenügend" + T + "" + T + "6"};

// Defaults describe a found pupil in a lower-secondary, non-AGGT row, using kNoten and kPunkte;
// each flag can be switched per case.
NotenKontext kontext(bool found = true, bool aggt = false, bool sekI = true, bool oberstufe = false)
{
    NotenKontext k;
    k.schuelerGefunden = found;
    k.aggt = aggt;
    k.sekI = sekI;
    k.oberstufe = oberstufe;
    k.katalog = kNoten;
    k.punkte = kPunkte;
    return k;
}

} // namespace

// Each case changes one fact of an otherwise editable row, so the expected result isolates the
// single rule that decides it.
TEST(CellEdit, CanEditCellRulesInOrder)
{
    const tSpalten sp = spalten();
    struct Case {
        const char* what;
        int col;
        LDEditFakten f;
        bool expected;
    };
    // Read data and subject-related absences make the grade, absences, warning, assignment, remark
    // and competence cells editable in the base case.
    LDEditFakten base;
    base.ldGelesen = true;
    base.fehlstundenFachbezogen = true;
    // Copies base before applying the change, so cases never affect one another.
    const auto with = [&](auto fn) {
        LDEditFakten f = base;
        fn(f);
        return f;
    };
    // Cases show that the RO lock blocks every column, a fixed-row value blocks grade, part grade
    // and points, and a part cell holding "x" is locked. The FK lock stops competences but not the
    // subject remark. Points need the qualification phase, and name, class, sort, KF, AOSF and fix
    // are never editable.
    const Case cases[] = {
        {"grade", ldNote, base, true},
        {"not read yet", ldNote, with([](auto& f) { f.ldGelesen = false; }), false},
        {"read-only section", ldNote, with([](auto& f) { f.noEdit.RO = true; }), false},
        {"read-only other column", ldM, with([](auto& f) { f.noEdit.RO = true; }), false},
        {"fixed row grade", ldNote, with([](auto& f) { f.fixZelle = "x"; }), false},
        {"fixed row part grade", kTLN, with([](auto& f) { f.fixZelle = "x"; f.zelle = "2"; }), false},
        {"absences", ldFS, base, true},
        {"absences locked", lduFS, with([](auto& f) { f.noEdit.FZ = true; }), false},
        {"absences of class teacher", ldFS, with([](auto& f) { f.fehlstundenFachbezogen = false; }), false},
        {"warning", ldM, base, true},
        {"warning locked", ldM, with([](auto& f) { f.noEdit.M = true; }), false},
        {"assignment", ldZuw, base, true},
        {"assignment locked", ldZuw, with([](auto& f) { f.noEdit.ZW = true; }), false},
        {"part grade", kTLN, with([](auto& f) { f.zelle = "2"; }), true},
        {"part grade empty", kTLN, with([](auto& f) { f.zelle = ""; }), true},
        {"part grade x", kTLN, with([](auto& f) { f.zelle = "x"; }), false},
        {"part remark x", kTLB, with([](auto& f) { f.zelle = "x"; }), false},
        {"part grades locked", kTLB, with([](auto& f) { f.noEdit.TL = true; }), false},
        {"subject remark", ldFB, base, true},
        {"competences", ldKomp, base, true},
        {"competences locked", ldKomp, with([](auto& f) { f.noEdit.FK = true; }), false},
        {"subject remark under the competence lock", ldFB, with([](auto& f) { f.noEdit.FK = true; }), true},
        {"points lower level", ldPunkte, base, false},
        {"points qualification phase", ldPunkte, with([](auto& f) { f.qPhase = true; }), true},
        {"points q-phase fixed row", ldPunkte, with([](auto& f) { f.qPhase = true; f.fixZelle = "x"; }), false},
        {"name", ldName, base, false},
        {"class", ldKlasse, base, false},
        {"sort", ldSort, base, false},
        {"KF", ldKF, base, false},
        {"AOSF", ldAOSF, base, false},
        {"fix column", ldFix, base, false},
    };
    // The case name is printed on failure, since the loop hides which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(CanEditCell(sp, c.col, c.f), c.expected) << c.what;
}

TEST(CellEdit, GradeValidationExactPrefixAndAGGT)
{
    struct Case {
        QString typed;
        NotenKontext k;
        bool valid;
        QString stored;
    };
    // IsNoteGueltig matches exactly first, then by case-insensitive prefix: "2" stays "2" although
    // "2+" comes earlier and also starts with "2", while "e" becomes "E1". With aggt set, only the
    // exact codes of the separate list pass.
    const Case cases[] = {
        {"2", kontext(), true, "2"},        // exact before prefix ("2+" comes first)
        {"2+", kontext(), true, "2+"},
        {"e", kontext(), true, "E1"},       // prefix, any case
        {"1", kontext(), true, "1"},
        {"2x", kontext(), false, "2x"},
        {"", kontext(), true, ""},
        {"", kontext(false), true, ""},     // empty is valid even without pupil
        {"2", kontext(false), false, "2"},  // pupil not found
        {"E1", kontext(true, true), true, "E1"},
        {"e1", kontext(true, true), false, "e1"}, // AGGT list is case-sensitive
        {"AT", kontext(true, true), true, "AT"},
        {"2", kontext(true, true), false, "2"},
        {"E", kontext(true, true), false, "E"},   // no prefix matching for AGGT
    };
    for (const Case& c : cases) {
        // Copied because IsNoteGueltig takes the text by reference and can rewrite it; the stored
        // column checks that rewrite.
        QString v = c.typed;
        EXPECT_EQ(IsNoteGueltig(v, c.k), c.valid) << c.typed.toStdString();
        EXPECT_EQ(v, c.stored) << c.typed.toStdString();
    }

    // Only the combination (true, false) yields the second catalogue; both other combinations keep
    // the first.
    EXPECT_EQ(WaehleNotenKatalog(true, false, kNoten, kNoten2), kNoten2);
    EXPECT_EQ(WaehleNotenKatalog(true, true, kNoten, kNoten2), kNoten);
    EXPECT_EQ(WaehleNotenKatalog(false, false, kNoten, kNoten2), kNoten);
}

TEST(CellEdit, PointsValidation)
{
    struct Case {
        QString typed;
        NotenKontext k;
        bool valid;
    };
    // "11" and "0" are in kPunkte and "16" is not. A missing pupil rejects even a valid value, and
    // in an AGGT row only the AGGT codes such as "NT" pass.
    const Case cases[] = {
        {"11", kontext(), true}, {"0", kontext(), true}, {"", kontext(), true},
        {"16", kontext(), false}, {"11", kontext(false), false},
        {"NT", kontext(true, true), true}, {"11", kontext(true, true), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPunkteGueltig(c.typed, c.k), c.valid) << c.typed.toStdString();
}

TEST(CellEdit, PickListsByLevel)
{
    // An AGGT context gets its own list of four code and description rows, ending with "NT".
    auto aggt = NotenAuswahl(kontext(true, true));
    ASSERT_TRUE(aggt);
    EXPECT_EQ(aggt->titel, "Note wählen");
    EXPECT_EQ(aggt->spalten, "Note;Beschreibung");
    ASSERT_EQ(aggt->zeilen.size(), 4);
    EXPECT_EQ(aggt->zeilen[3], "NT" + T + "nicht teilgenommen");
    // The list columns follow the level: three without points for lower secondary, a fourth points
    // column for the upper level, and no list at all for neither level or for a missing pupil.
    EXPECT_EQ(NotenAuswahl(kontext(true, false, true))->spalten, "Krz.;Bezeichnung;Zeugnisbez.");
    EXPECT_EQ(NotenAuswahl(kontext(true, false, false, true))->spalten, "Krz.;Bezeichnung;Zeugnisbez.;Pkte");
    EXPECT_FALSE(NotenAuswahl(kontext(true, false, false, false)));
    EXPECT_FALSE(NotenAuswahl(kontext(false)));
    EXPECT_EQ(PunkteAuswahl(kontext())->spalten, "Pkte.;Bezeichnung;Zeugnisbez.;Krz.");
}

TEST(CellEdit, AssignmentWarningAbsences)
{
    // Mapping trims and uppercases: "f", "fa" and "FAU" become "FFU"; "fu" and "FUA" become "FUF";
    // " e " becomes "E"; unknown text such as "x" is only uppercased to "X".
    const std::pair<QString, QString> zuw[] = {{"f", "FFU"}, {"fa", "FFU"}, {"FAU", "FFU"}, {"fu", "FUF"},
                                               {"FUA", "FUF"}, {" e ", "E"}, {"g", "G"}, {"x", "X"}, {"", ""}};
    for (const auto& [in, out] : zuw)
        EXPECT_EQ(MapZuweisung(in), out) << in.toStdString();
    // Validity is case-sensitive: "E" passes, "e" does not, so input is mapped before it is
    // checked.
    for (const QString ok : {"", "E", "G", "FFU", "FUF"})
        EXPECT_TRUE(IsZuweisungGueltig(ok));
    for (const QString bad : {"X", "EGS1", "e"})
        EXPECT_FALSE(IsZuweisungGueltig(bad));

    for (const QString ok : {"", "+", "-"})
        EXPECT_TRUE(IsWarnungGueltig(ok));
    for (const QString bad : {"++", "x", "1"})
        EXPECT_FALSE(IsWarnungGueltig(bad));

    struct Fs {
        QString in;
        bool ok;
        QString stored;
    };
    // Blank input counts as zero and leading zeros are dropped ("007" stores "7"). Signs, decimal
    // separators, letters and an 11-digit number are refused.
    const Fs fs[] = {{"", true, "0"}, {"  ", true, "0"}, {"0", true, "0"}, {"12", true, "12"}, {"007", true, "7"},
                     {"abc", false, ""}, {"-1", false, ""}, {"1.5", false, ""}, {"1,5", false, ""},
                     {"99999999999", false, ""}, {"+3", false, ""}};
    for (const Fs& c : fs) {
        QString stored;
        EXPECT_EQ(IsFehlstundenWert(c.in, stored), c.ok) << c.in.toStdString();
        // The stored text is only compared for accepted input; for refused input its content is
        // not part of the contract.
        if (c.ok) {
            EXPECT_EQ(stored, c.stored);
        }
    }
}

TEST(CellEdit, QuickEntryParsing)
{
    struct Case {
        QString in;
        std::optional<SchnellEingabe> out;
    };
    // Two grades are split after the first digit and its optional tendency: "2+3" gives "2+" and
    // "3". "6+1" is refused because of the tendency on 6, "27" and "07" because a digit falls
    // outside 1 to 6. Single grades, a trailing tendency and three grades are also refused.
    const Case cases[] = {
        {"34", SchnellEingabe{"3", "4"}}, {"16", SchnellEingabe{"1", "6"}}, {" 23 ", SchnellEingabe{"2", "3"}},
        {"2+3", SchnellEingabe{"2+", "3"}}, {"5-1", SchnellEingabe{"5-", "1"}},
        {"6+1", std::nullopt}, {"2*3", std::nullopt}, {"27", std::nullopt}, {"07", std::nullopt},
        {"3", std::nullopt}, {"", std::nullopt}, {"2+", std::nullopt}, {"2+34", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSchnellEingabe(c.in), c.out) << c.in.toStdString();
}

namespace {

// A validation run with recording callbacks.
struct Lauf {
    LDValidierung v;
    // Each write is recorded with an "LD:" or "TL:" prefix, so a test can tell the two write
    // targets apart.
    QStringList saved;       // "field=value"
    QStringList auswahlen;   // titles of the pick lists shown
    int beeps = 0;
    // Left empty, the pick list acts as cancelled.
    QString pick;            // what the pick list returns
    // Returned by both write callbacks, so a test can simulate a failed database write.
    bool saveOk = true;

    Lauf(int col, const QString& alt, const QString& wert)
    {
        v.col = col;
        v.alt = alt;
        v.wert = wert;
        v.noten = kontext();
        // The punkteZuNote lambda maps "2" to "11"; the noteZuPunkte lambda maps "11" to "2" and
        // "15" to "1+". Points-mode part grades are expected to be written with these grade codes.
        v.punkteZuNote = [](const QString& n) { return n == "2" ? QString("11") : QString(); };
        v.noteZuPunkte = [](const QString& p) { return p == "11" ? QString("2") : p == "15" ? QString("1+") : QString(); };
        v.auswahl = [this](const AuswahlListe& l, const QString&) {
            auswahlen << l.titel;
            return pick;
        };
        v.beep = [this] { ++beeps; };
        v.speichereLD = [this](const QString& f, const QString& w) {
            saved << "LD:" + f + "=" + w;
            return saveOk;
        };
        v.speichereTL = [this](const QString& f, const QString& w) {
            saved << "TL:" + f + "=" + w;
            return saveOk;
        };
    }
    LDValidierungsErgebnis run() { return ValidiereLDZelle(spalten(), v); }
};

} // namespace

TEST(CellEdit, ValidationOfGradesAndPoints)
{
    {
        // Surrounding blanks are trimmed before checking; a stored grade asks for a new
        // distribution and removes any balloon.
        Lauf l(ldNote, "", " 2 ");
        const auto e = l.run();
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(e.wert, "2");
        EXPECT_EQ(l.saved, QStringList{"LD:NotenKrz=2"});
        EXPECT_TRUE(e.verteilungNeu);
        EXPECT_TRUE(e.ballonEntfernen);
        EXPECT_EQ(l.beeps, 0);
    }
    { // invalid, pick list chooses
        // "2x" fails, so one beep sounds, the "Noten" list opens, and the chosen "2-" is written
        // instead.
        Lauf l(ldNote, "3", "2x");
        l.pick = "2-";
        const auto e = l.run();
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(e.wert, "2-");
        EXPECT_EQ(l.beeps, 1);
        EXPECT_EQ(l.auswahlen, QStringList{"Noten"});
        EXPECT_EQ(l.saved, QStringList{"LD:NotenKrz=2-"});
    }
    { // invalid, pick list cancelled: balloon, old value, nothing written
        // With the list cancelled the cell reverts to alt, and the balloon quotes the input with
        // its apostrophe doubled: "2x'" appears as '2x'''.
        Lauf l(ldNote, "3", "2x'");
        const auto e = l.run();
        EXPECT_FALSE(e.valid);
        EXPECT_EQ(e.wert, "3");
        EXPECT_TRUE(e.ballon);
        EXPECT_EQ(e.ballonTitel, "Ungültige Eingabe: '2x'''");
        EXPECT_EQ(e.ballonText, "Note wurde nicht gespeichert");
        EXPECT_TRUE(l.saved.isEmpty());
        EXPECT_FALSE(e.verteilungNeu);
    }
    { // AGGT row: "e1" refused, list offers the AGGT codes
        Lauf l(ldNote, "", "e1");
        l.v.noten = kontext(true, true);
        l.pick = "E1";
        const auto e = l.run();
        EXPECT_EQ(l.auswahlen, QStringList{"Note wählen"});
        EXPECT_EQ(e.wert, "E1");
    }
    { // failed write: refused, old value back, no distribution update
        // A refused write reverts the cell like invalid input, but shows no balloon.
        Lauf l(ldNote, "4", "2");
        l.saveOk = false;
        const auto e = l.run();
        EXPECT_FALSE(e.valid);
        EXPECT_EQ(e.wert, "4");
        EXPECT_FALSE(e.ballon);
        EXPECT_FALSE(e.verteilungNeu);
    }
    { // quick entry of this row takes the first grade
        // The catalogue is switched to kNoten2 because kNoten has no "3"; the row takes the first
        // grade of "34" from schnellV1 and marks the quick entry as used.
        Lauf l(ldNote, "", "34");
        l.v.schnellV1 = "3";
        l.v.noten.katalog = kNoten2;
        const auto e = l.run();
        EXPECT_EQ(e.wert, "3");
        EXPECT_TRUE(e.schnellVerbraucht);
        EXPECT_EQ(l.saved, QStringList{"LD:NotenKrz=3"});
    }
    { // points
        Lauf l(ldPunkte, "", "11");
        const auto e = l.run();
        EXPECT_EQ(l.saved, QStringList{"LD:Punkte=11"});
        EXPECT_TRUE(e.verteilungNeu);
    }
    {
        // "17" is not in kPunkte, so the "Punkte" list opens, is cancelled, and the old "11"
        // stays.
        Lauf l(ldPunkte, "11", "17");
        const auto e = l.run();
        EXPECT_EQ(l.auswahlen, QStringList{"Punkte"});
        EXPECT_EQ(e.ballonText, "Punkte wurden nicht gespeichert");
        EXPECT_EQ(e.wert, "11");
    }
}

TEST(CellEdit, ValidationOfOtherColumns)
{
    struct Case {
        const char* what;
        int col;
        QString alt, typed, fs, ufs;
        bool valid;
        QString wert;
        QString saved;  // "" = nothing written
        QString titel;  // balloon title, "" = none
        QString text;
    };
    const QString fz = "Fehlzeiten wurden nicht gespeichert";
    // The FS and uFS cells are checked against each other: uFS 4 above FS 3 is refused, equality
    // passes, and an FS cell of "abc" also refuses uFS 1. Assignment input is mapped before the
    // message, so "x" is reported as 'X'. A blank old assignment with empty input writes nothing.
    const Case cases[] = {
        {"uFS above FS", lduFS, "1", "4", "3", "1", false, "1", "", "Ungültige Eingabe (FS < uFS): '4'", fz},
        {"uFS equal FS", lduFS, "1", "3", "3", "1", true, "3", "LD:uFehlstd=3", "", ""},
        {"uFS empty", lduFS, "1", "", "3", "1", true, "0", "LD:uFehlstd=0", "", ""},
        {"FS below uFS", ldFS, "5", "2", "5", "3", false, "5", "", "Ungültige Eingabe (FS < uFS): '2'", fz},
        {"FS ok", ldFS, "5", " 8 ", "5", "3", true, "8", "LD:Fehlstd=8", "", ""},
        {"FS not a number", ldFS, "5", "abc", "5", "0", false, "5", "", "Ungültige Eingabe: 'abc'", fz},
        {"FS negative", ldFS, "5", "-2", "5", "0", false, "5", "", "Ungültige Eingabe: '-2'", fz},
        {"uFS with FS cell junk", lduFS, "", "1", "abc", "", false, "", "", "Ungültige Eingabe (FS < uFS): '1'", fz},
        {"warning +", ldM, "", "+", "", "", true, "+", "LD:Warnung=+", "", ""},
        {"warning cleared", ldM, "+", "", "", "", true, "", "LD:Warnung=", "", ""},
        {"warning x", ldM, "", "x", "", "", false, "", "", "Ungültige Eingabe: 'x'", "Erlaubte Eingaben: \"+\", \"-\""},
        {"assignment fa", ldZuw, "", "fa", "", "", true, "FFU", "LD:Zuweisung=FFU", "", ""},
        {"assignment x", ldZuw, "E", "x", "", "", false, "E", "", "Ungültige Eingabe: 'X'",
         "Erlaubte Eingaben: \"E\", \"G\", \"FFU\", \"FUF\""},
        {"assignment cleared", ldZuw, "E", "", "", "", true, "", "LD:Zuweisung=", "", ""},
        {"empty assignment cleared", ldZuw, " ", "", "", "", true, " ", "", "", ""},
        {"part remark", kTLB, "alt", " neu ", "", "", true, "neu", "TL:Bemerkung=neu", "", ""},
        {"name column", ldName, "A", "B", "", "", true, "B", "", "", ""},
    };
    for (const Case& c : cases) {
        Lauf l(c.col, c.alt, c.typed);
        // The current contents of both absences cells, which the FS/uFS comparison reads instead
        // of the typed value.
        l.v.fsZelle = c.fs;
        l.v.ufsZelle = c.ufs;
        const auto e = l.run();
        EXPECT_EQ(e.valid, c.valid) << c.what;
        EXPECT_EQ(e.wert, c.wert) << c.what;
        // Joined with "|", so an empty expected string means nothing was written.
        EXPECT_EQ(l.saved.join("|"), c.saved) << c.what;
        EXPECT_EQ(e.ballonTitel, c.titel) << c.what;
        EXPECT_EQ(e.ballonText, c.text) << c.what;
        // Only grade and points columns refresh the distribution.
        EXPECT_FALSE(e.verteilungNeu) << c.what;
    }
}

TEST(CellEdit, PartGradeInPointsMode)
{
    { // points typed, stored as grade code; the old grade code stays the revert value
        // Typed points "15" are written as grade code "1+", which also becomes the cell value.
        Lauf l(kTLN, "2", "15");
        l.v.punkteModus = true;
        const auto e = l.run();
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(l.saved, QStringList{"TL:NotenKrz=1+"});
        EXPECT_EQ(e.wert, "1+");
        EXPECT_FALSE(e.verteilungNeu);
    }
    { // invalid points, cancelled: the cell keeps the stored grade code, not points
        // The revert value stays the stored grade code "2", although the input was points.
        Lauf l(kTLN, "2", "99");
        l.v.punkteModus = true;
        const auto e = l.run();
        EXPECT_FALSE(e.valid);
        EXPECT_EQ(e.wert, "2");
        EXPECT_EQ(e.ballonText, "Punkte wurden nicht gespeichert");
        EXPECT_EQ(l.auswahlen, QStringList{"Punkte"});
        EXPECT_TRUE(l.saved.isEmpty());
    }
    { // without points mode a grade is checked as a grade
        Lauf l(kTLN, "", "2-");
        const auto e = l.run();
        EXPECT_EQ(l.saved, QStringList{"TL:NotenKrz=2-"});
        EXPECT_EQ(e.wert, "2-");
    }
}

TEST(CellEdit, LogTexts)
{
    // With an empty course no course part appears; with both flags false the text keeps only class
    // and name.
    const QString z = GetZeilenText("5a", "Muster, Max", "Deutsch", "", true, true);
    EXPECT_EQ(z, "Schüler: 5a Muster, Max, Fach: Deutsch: ");
    EXPECT_EQ(GetZeilenText("Q1", "A, B", "Mathe", "M-LK1", true, true),
              "Schüler: Q1 A, B, Fach: Mathe, Kurs: M-LK1: ");
    EXPECT_EQ(GetZeilenText("Q1", "A, B", "Mathe", "M-LK1", false, false), "Schüler: Q1 A, B: ");
    // An empty old value and a blank new value are both shown as "x" in the change text.
    EXPECT_EQ(AenderungsText(z, "Leistungsdaten ändern", "NotenKrz", "", "2"),
              "Schüler: 5a Muster, Max, Fach: Deutsch: Leistungsdaten ändern: NotenKrz: x -> 2");
    EXPECT_EQ(AenderungsText(z, "Teilleistungsdaten ändern", "Bemerkung", "gut", " "),
              "Schüler: 5a Muster, Max, Fach: Deutsch: Teilleistungsdaten ändern: Bemerkung: gut -> x");
}
