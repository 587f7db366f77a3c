/*
 * Tests the grade-file helpers against files created in a per-test directory, which SetUp makes
 * the grade path, with teacher id MUE, school year 2025 and section 2. Finding and choosing grade
 * files, class overview files, section texts, the status text, list intersection, pupil lookups,
 * row colours, filters and the busy flag are checked through WLQDat and the dialog hooks. Choosing
 * among several files goes through the function installed by SetAuswahlListeDialog, and messages
 * go through ScriptedDialogResponder. The fixture therefore clears both the hook and WLQDat after
 * each test.
 */
#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

class NotendateiTest : public ::testing::Test {
protected:
    // Grade files are found only when their names start with this id and carry this year and
    // section, so every touched name is chosen against these values.
    void SetUp() override
    {
        dir = wlqtest::caseDir() + QLatin1Char('/');
        WLQDat.NotenPath = dir;
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 2;
    }
    void TearDown() override
    {
        // The list-dialog hook may be a lambda capturing one test's locals by reference, so it
        // must not outlive that test.
        SetAuswahlListeDialog({});
        WLQDat = TWLQDat{};
    }
    // Writes a one-byte file into the test directory. Only the name matters to the searches.
    void touch(const QString& name)
    {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString dir;
};

TEST_F(NotendateiTest, FindsGradeFilesOfTheSectionWithoutRegardToCase)
{
    touch(QStringLiteral("MUE_2025_2_Notendatei.rzt")); // capitals on disk
    touch(QStringLiteral("mue_2025_2.RZT"));
    touch(QStringLiteral("mue_2025_1.rzt"));  // other section
    touch(QStringLiteral("muel_2025_2.rzt")); // other teacher
    touch(QStringLiteral("mue_2025_2.kd"));
    QStringList list;
    // The search ignores case in the id and the extension, skips other sections, longer ids such
    // as "muel" and ".kd" files, and returns bare names as found on disk.
    ASSERT_TRUE(FindNotendateien(list, false));
    list.sort();
    // Names stay as found: the file system is case-sensitive.
    EXPECT_EQ(list, QStringList({QStringLiteral("MUE_2025_2_Notendatei.rzt"), QStringLiteral("mue_2025_2.RZT")}));
}

TEST_F(NotendateiTest, OneFileIsTakenWithoutDialogKeepingItsCase)
{
    // With exactly one match no dialog appears and the old value is replaced by the full path.
    // GetLehrkraftkennung reads the id back from the file name.
    touch(QStringLiteral("MUE_2025_2.rzt"));
    ScriptedDialogResponder dialogs;
    QString fn = QStringLiteral("alt");
    ASSERT_TRUE(SelectNotendatei(fn, true));
    EXPECT_EQ(fn, dir + QStringLiteral("MUE_2025_2.rzt"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(GetLehrkraftkennung(fn), QStringLiteral("MUE"));
}

TEST_F(NotendateiTest, NoFileReportsOnceAndLeavesTheNameEmpty)
{
    // With no match the name is cleared. When the report flag is true, one message names the
    // teacher id and school year.
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    QString fn = QStringLiteral("alt");
    EXPECT_FALSE(SelectNotendatei(fn, true));
    EXPECT_TRUE(fn.isEmpty());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Notendatei(en)"));
    EXPECT_EQ(dialogs.shown()[0].instruction,
              QStringLiteral("Es konnten keine zuteffenden Kaltor-Notendateien auf diesen PC gefunden werden!"));
    EXPECT_TRUE(dialogs.shown()[0].content.contains(QStringLiteral("Lehrkraftkennung: MUE")));
    EXPECT_TRUE(dialogs.shown()[0].content.contains(QStringLiteral("Schuljahr: 2025")));
    EXPECT_FALSE(SelectNotendatei(fn, false)); // silent without the report flag
    EXPECT_EQ(dialogs.shown().size(), 1);
}

TEST_F(NotendateiTest, SeveralFilesAskAndCancelIsReported)
{
    touch(QStringLiteral("mue_2025_2_a.rzt"));
    touch(QStringLiteral("mue_2025_2_b.rzt"));
    QStringList offered;
    QString title, columns;
    bool pick = true;
    // The hook receives the title, the ";"-separated column header and the offered rows. It writes
    // the chosen row when pick is set, and its return value says whether a choice was made.
    SetAuswahlListeDialog([&](const QString& t, const QString& c, const QStringList& rows, QString& chosen) {
        title = t;
        columns = c;
        offered = rows;
        if (pick)
            chosen = rows.last();
        return pick;
    });
    QString fn;
    ASSERT_TRUE(SelectNotendatei(fn, true));
    EXPECT_EQ(title, QStringLiteral("Notendatei wählen"));
    EXPECT_EQ(columns, QStringLiteral("Datei;Datum;Größe"));
    EXPECT_EQ(offered.size(), 2);
    // The chosen row is appended to the grade path to give the file name.
    EXPECT_EQ(fn, dir + offered.last());

    // A hook returning false counts as cancelling: the name is cleared and one message says no
    // file was chosen.
    pick = false;
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    EXPECT_FALSE(SelectNotendatei(fn, true));
    EXPECT_TRUE(fn.isEmpty());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Keine Notendatei gewählt!"));
}

TEST_F(NotendateiTest, ChosenOfThreeFilesIsTheExactNameAndNothingElseIsTaken)
{
    // Names as the school delivers them: capitals, blanks, an extra part after the section.
    const QStringList names = {QStringLiteral("MUE_2025_2.rzt"), QStringLiteral("mue_2025_2 Kopie.rzt"),
                               QStringLiteral("Mue_2025_2_neu.RZT")};
    for (const QString& n : names)
        touch(n);
    touch(QStringLiteral("mue_2025_1.rzt")); // another section: never offered
    QStringList offered;
    QString answer;
    // Whatever the hook writes into chosen is taken as the answer, so the loops can try both
    // offered and unoffered names.
    SetAuswahlListeDialog([&](const QString&, const QString&, const QStringList& rows, QString& chosen) {
        offered = rows;
        chosen = answer;
        return !answer.isEmpty();
    });
    // Each offered line is a whole file name (no date or size fields): picking any of the
    // three yields exactly that file, as found on disk.
    for (const QString& n : names) {
        answer = n;
        QString fn;
        ASSERT_TRUE(SelectNotendatei(fn, true)) << qPrintable(n);
        EXPECT_EQ(fn, dir + n);
        EXPECT_TRUE(QFile::exists(fn));
        // Sorting both lists compares the offered set without depending on the order of the
        // directory listing.
        QStringList sorted = offered;
        sorted.sort();
        QStringList want = names;
        want.sort();
        EXPECT_EQ(sorted, want);
    }
    // An answer that is not one of the offered lines (another folder, another section, a
    // line with extra fields) is not taken as a file name.
    ScriptedDialogResponder dialogs;
    for (const QString& bad : {QStringLiteral("../mue_2025_2.rzt"), QStringLiteral("mue_2025_1.rzt"),
                               names[0] + QStringLiteral(" — 01.01.2025 — 1")}) {
        answer = bad;
        dialogs.answer(mrOK);
        QString fn = QStringLiteral("alt");
        EXPECT_FALSE(SelectNotendatei(fn, true)) << qPrintable(bad);
        EXPECT_TRUE(fn.isEmpty());
        // last() is this round's message, since the responder keeps all earlier ones.
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Keine Notendatei gewählt!"));
    }
}

TEST_F(NotendateiTest, ClassOverviewFiles)
{
    // Overview files are ".kd" files named by id, class, year and section. Only the current
    // section and the exact id count, and FindKlassenUebersichten returns absolute paths.
    touch(QStringLiteral("MUE_5a_2025_2.kd"));
    touch(QStringLiteral("MUE_5a_2025_1.kd"));
    touch(QStringLiteral("ABC_5a_2025_2.kd"));
    QStringList list;
    ASSERT_TRUE(FindKlassenUebersichten(list, QStringLiteral("MUE")));
    EXPECT_EQ(list, QStringList({QDir(dir).absoluteFilePath(QStringLiteral("MUE_5a_2025_2.kd"))}));
    EXPECT_FALSE(HasKlassenUebersichten(QStringLiteral("XYZ")));
    // The id is followed by "_" at once: "AB" does not take the files of "ABC".
    EXPECT_FALSE(HasKlassenUebersichten(QStringLiteral("AB")));
    // Once a file for "AB" exists it is found, and the "ABC" file still is not.
    touch(QStringLiteral("AB_6c_2025_2.kd"));
    ASSERT_TRUE(FindKlassenUebersichten(list, QStringLiteral("AB")));
    EXPECT_EQ(list, QStringList({QDir(dir).absoluteFilePath(QStringLiteral("AB_6c_2025_2.kd"))}));
}

TEST_F(NotendateiTest, SectionTexts)
{
    struct {
        int jahr, abschnitt;
        const char* schuljahr;
        const char* abschnittText;
        const char* lernabschnitt;
    } cases[] = {
        {2021, 2, "2021/22", "2. Abschnitt", "Schuljahr: 2021/22: 2. Abschnitt"},
        {2005, 1, "2005/6", "1. Abschnitt", "Schuljahr: 2005/6: 1. Abschnitt"},
        {2000, 1, "<undefiniert>", "<undefiniert>", "<undefiniert>"},
        {2021, 5, "<undefiniert>", "<undefiniert>", "<undefiniert>"},
        {2021, 0, "<undefiniert>", "<undefiniert>", "<undefiniert>"},
    };
    for (const auto& c : cases) {
        WLQDat.LAPara.SchulJahr = c.jahr;
        WLQDat.LAPara.Abschnitt = c.abschnitt;
        EXPECT_EQ(GetSchuljahrText(), QString::fromUtf8(c.schuljahr));
        EXPECT_EQ(GetAbschnittText(), QString::fromUtf8(c.abschnittText));
        EXPECT_EQ(GetLernabschnittText(), QString::fromUtf8(c.lernabschnitt));
    }
    WLQDat.LAPara.SchulJahr = 2021;
    WLQDat.LAPara.Abschnitt = 2;
    // The section id is "_year_section", and with true it becomes the grade-file pattern. An empty
    // name matches any section.
    EXPECT_EQ(GetLernabschnittsKennung(false), QStringLiteral("_2021_2"));
    EXPECT_EQ(GetLernabschnittsKennung(true), QStringLiteral("*_2021_2*.rzt"));
    EXPECT_TRUE(MatchesLernabschnitt(QString()));
    EXPECT_TRUE(MatchesLernabschnitt(QStringLiteral("x_2021_2.rzt")));
    EXPECT_FALSE(MatchesLernabschnitt(QStringLiteral("x_2021_1.rzt")));
    EXPECT_EQ(GetLehrkraftkennung(QStringLiteral("/a_b/ohneStrich.rzt")), QString());
    // A default time window has no start and shows "n.d.".
    EXPECT_EQ(GetZeitfensterBeginnText(tZeitFenster{}), QStringLiteral("n.d."));
}

TEST_F(NotendateiTest, GradeFileStatusText)
{
    // The status text has three forms: no file set, a set file that does not exist, and an
    // existing file followed by " vom " and further text.
    EXPECT_EQ(GetNotendateiInfo(), QStringLiteral("Notendatei nicht festgelegt"));
    WLQDat.NotenDateiFN = dir + QStringLiteral("mue_2025_2.rzt");
    EXPECT_EQ(GetNotendateiInfo(), QStringLiteral("Notendatei ") + WLQDat.NotenDateiFN + QStringLiteral(" nicht gefunden"));
    touch(QStringLiteral("mue_2025_2.rzt"));
    EXPECT_TRUE(GetNotendateiInfo().startsWith(QStringLiteral("Notendatei: ") + WLQDat.NotenDateiFN + QStringLiteral(" vom ")));
}

TEST_F(NotendateiTest, IntersectListeKeepsOrderAndAnUnterminatedLastItem)
{
    struct {
        const char* ordnung;
        const char* liste;
        const char* result;
    } cases[] = {
        {"D|E|", "E|D|F", "D|E|"},
        {"D|E", "E|D|F", "D|E|"}, // the last item needs no closing separator
        {"D", "E|D|F", "D|"},
        {"", "E|D|F", "E|D|F"},   // no order: the list unchanged
        {"d|X|F|", "E|D|F|", "d|F|"},
        {"D||E|", "E|D", "D|E|"},
        {"DE|", "D|E", ""},      // whole items only
        {"Mathematik|Deutsch|", "Deutsch|Mathe", "Deutsch|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntersectListe(QString::fromUtf8(c.ordnung), QString::fromUtf8(c.liste), u'|'), QString::fromUtf8(c.result))
            << c.ordnung << " / " << c.liste;
}

TEST_F(NotendateiTest, PupilLookups)
{
    // GetLeistungSchueler copies by index from lstLeistungen. The part before the comma becomes
    // the surname, and the rest, without the leading blank, the first names. With no comma, both
    // stay empty.
    tLeistung l;
    l.NachVorName = QStringLiteral("Müller, Anna Lena");
    l.Klasse = QStringLiteral("7b");
    l.S_GUID = QStringLiteral("{G1}");
    l.Geschlecht = 4;
    l.ASDJahrgang = QStringLiteral("07");
    tLeistung ohneKomma = l;
    ohneKomma.NachVorName = QStringLiteral("Cher");
    WLQDat.lstLeistungen = {l, ohneKomma};

    tKaltorSchueler s;
    ASSERT_TRUE(GetLeistungSchueler(0, s));
    EXPECT_EQ(s.NachName, QStringLiteral("Müller"));
    EXPECT_EQ(s.Vorname, QStringLiteral("Anna Lena"));
    EXPECT_EQ(s.GU_ID, QStringLiteral("{G1}"));
    EXPECT_EQ(s.Geschlecht, 4);
    ASSERT_TRUE(GetLeistungSchueler(1, s));
    EXPECT_EQ(s.NachVorName, QStringLiteral("Cher"));
    EXPECT_EQ(s.NachName, QString());
    EXPECT_EQ(s.Vorname, QString());
    EXPECT_FALSE(GetLeistungSchueler(2, s)); // index == count
    EXPECT_FALSE(GetLeistungSchueler(-1, s));
    EXPECT_EQ(s.Klasse, QString()); // cleared on failure

    // dicKSchueler is looked up by its GUID key, and dicLSchueler by the numeric pupil id.
    TKSchueler k;
    k.S_GUID = QStringLiteral("{G1}");
    k.Nachname = QStringLiteral("Müller");
    k.Vorname = QStringLiteral("Anna");
    WLQDat.dicKSchueler.Add(k.S_GUID, k);
    ASSERT_TRUE(GetKSchueler(QStringLiteral("{G1}"), s));
    EXPECT_EQ(s.NachName, QStringLiteral("Müller"));
    EXPECT_FALSE(GetKSchueler(QStringLiteral("{g1}"), s)); // keys compare exactly

    TLSchueler ls;
    ls.Schueler_ID = 5;
    WLQDat.dicLSchueler.Add(5, ls);
    TLSchueler out;
    EXPECT_TRUE(GetLSchueler(5, out));
    EXPECT_FALSE(GetLSchueler(6, out));
}

TEST_F(NotendateiTest, RowColoursFilterAndBusyFlag)
{
    // Row 2 gives 0xFFFFFF and row 3 gives ZeilenwechselFarbe. The passed colour is returned when
    // the flag is set, and for row 0.
    WLQDat.ZeilenwechselFarbe = 0xF0E0D0;
    EXPECT_EQ(GetZeilenFarbe(2, false, 0x123), TColor(0xFFFFFF));
    EXPECT_EQ(GetZeilenFarbe(3, false, 0x123), TColor(0xF0E0D0));
    EXPECT_EQ(GetZeilenFarbe(3, true, 0x123), TColor(0x123));
    EXPECT_EQ(GetZeilenFarbe(0, false, 0x123), TColor(0x123));

    tLDFilter f;
    f.JG = QStringLiteral("07");
    f.OhneNote = true;
    f.slFach = {QStringLiteral("D")};
    // InitLDFilter restores every field to the default filter. ClearLDFilter empties slKurs but
    // keeps Fach.
    InitLDFilter(f);
    EXPECT_EQ(f, tLDFilter{});
    f.slKurs = {QStringLiteral("K")};
    f.Fach = QStringLiteral("D");
    ClearLDFilter(f);
    EXPECT_TRUE(f.slKurs.isEmpty());
    EXPECT_EQ(f.Fach, QStringLiteral("D"));

    // Begin and End set and clear the global VerarbeitungAktiv flag, so each Begin needs a
    // matching End to clear it again.
    VerarbeitungAktiv = false;
    BeginDatenverarbeitung();
    EXPECT_TRUE(VerarbeitungAktiv);
    EndDatenverarbeitung();
    EXPECT_FALSE(VerarbeitungAktiv);
}

} // namespace
