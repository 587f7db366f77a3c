/*
 * Tests the lookup helpers that read the global WLQDat state: level predicates on year codes,
 * absence models, grade, point and subject tables, pattern lists and filters, list-file loading,
 * column predicates, delete confirmation and part-grade lookups. Each test writes the fields it
 * needs straight into WLQDat, often as separator-joined lines built by line(). The fixture resets
 * WLQDat after every test, so no test sees another's tables. The file-loading test first writes
 * Windows-1252 files into a per-test directory and then calls the loaders on them.
 */
#include "core/data/lookups.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "support/testdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

class LookupsTest : public ::testing::Test {
protected:
    // Every lookup here reads the global WLQDat, so tables added by one test would change the
    // results of the next unless the state is reset to a default TWLQDat.
    void TearDown() override { WLQDat = TWLQDat{}; }

    // Registers a visible year under key id in dicJahrgaenge. Once that dictionary has entries,
    // the level predicates are expected to follow SekStufe rather than the year code.
    static void addJahrgang(int id, const QString& code, const QString& sek)
    {
        tJahrgang jg;
        jg.ID = id;
        jg.ASDJahrgang = code;
        jg.SekStufe = sek;
        jg.Sichtbar = true;
        WLQDat.dicJahrgaenge.Add(id, jg);
    }
    // Joins the fields with FeldTrenner, the separator the lookups split table lines at, so the
    // test data has the same shape as the loaded tables.
    static QString line(std::initializer_list<const char*> fields)
    {
        QStringList l;
        for (const char* f : fields)
            l << QString::fromUtf8(f);
        return l.join(FeldTrenner);
    }
    // ASSERT_TRUE in a void helper returns only from the helper, so a failed open skips the write
    // but does not stop the calling test. Encoding as Windows-1252 makes the loaders decode the
    // umlauts themselves.
    static void writeCp1252(const QString& fn, const QString& text)
    {
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeWindows1252(text));
    }
};

// One expected outcome per year code for each of the three level predicates.
struct LevelCase {
    const char* code;
    bool oberstufe, qphase, sekI;
};

TEST_F(LookupsTest, LevelsWithoutYearTableFollowTheCodeCaseSensitively)
{
    // Without a year table the code text decides. "SII-1" and "EF" are upper level but not Q
    // phase. "11" is upper level, while "12" and "13" are also Q phase. "14" and "4" fall in no
    // level, and lower-case "q1" matches nothing.
    const LevelCase cases[] = {
        {"Q1", true, true, false},    {"Q2", true, true, false},   {"EF", true, false, false},
        {"SII-1", true, false, false}, {"SII-2", true, true, false}, {"SII-3", true, true, false},
        {"10", false, false, true},   {"5", false, false, true},   {"11", true, false, false},
        {"12", true, true, false},    {"13", true, true, false},   {"14", false, false, false},
        {"q1", false, false, false},  {"ef", false, false, false}, {"", false, false, false},
        {"4", false, false, false},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        // Streaming the code after each expectation names the failing case in the report.
        EXPECT_EQ(IsOberstufe(code), c.oberstufe) << c.code;
        EXPECT_EQ(IsQPhase(code), c.qphase) << c.code;
        EXPECT_EQ(IsSekI(code), c.sekI) << c.code;
    }
}

TEST_F(LookupsTest, LevelsWithYearTableFollowSekStufe)
{
    addJahrgang(1, QStringLiteral("07"), QStringLiteral("SI"));
    addJahrgang(2, QStringLiteral("EF"), QStringLiteral("SII"));
    addJahrgang(3, QStringLiteral("Q1"), QStringLiteral("SII"));
    addJahrgang(4, QStringLiteral("10"), QStringLiteral("si")); // lower case is not "SI"
    addJahrgang(5, QStringLiteral("11"), QStringLiteral("SI")); // the table overrides the number
    // With a table, a code missing from it, such as "Q2", belongs to no level, although it would
    // count as Q phase without a table.
    const LevelCase cases[] = {
        {"07", false, false, true}, {"EF", true, false, false}, {"Q1", true, true, false},
        {"q1", true, true, false},  // the table is searched without regard to case
        {"10", false, false, false}, {"11", false, false, true}, {"Q2", false, false, false},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(IsOberstufe(code), c.oberstufe) << c.code;
        EXPECT_EQ(IsQPhase(code), c.qphase) << c.code;
        EXPECT_EQ(IsSekI(code), c.sekI) << c.code;
    }
    // GetJahrgangID finds the key by case-insensitive code and returns -1 when given no
    // dictionary. GetSekStufe returns an empty string for an unknown id.
    EXPECT_EQ(GetJahrgangID(QStringLiteral("q1"), &WLQDat.dicJahrgaenge), 3);
    EXPECT_EQ(GetJahrgangID(QStringLiteral("Q1"), nullptr), -1);
    EXPECT_EQ(GetSekStufe(99, &WLQDat.dicJahrgaenge), QString());
}

TEST_F(LookupsTest, AbsenceModelByLevel)
{
    // No year table is set, so levels come from the codes. FZS1Modell decides for lower-level
    // years and FZS2Modell for upper-level ones. With 2 and 0, "7" uses the class-teacher model
    // while "Q2" is counted per subject.
    WLQDat.LAPara.FZS1Modell = 2;
    WLQDat.LAPara.FZS2Modell = 0;
    EXPECT_TRUE(IsFehlstundenKlassenleitung(QStringLiteral("7")));
    EXPECT_FALSE(IsFehlstundenKlassenleitung(QStringLiteral("Q2")));
    EXPECT_TRUE(IsFehlstundenFachbezogen(QStringLiteral("Q2")));
    WLQDat.LAPara.FZS1Modell = 1; // only 2 means the class teacher
    WLQDat.LAPara.FZS2Modell = 2;
    EXPECT_FALSE(IsFehlstundenKlassenleitung(QStringLiteral("7")));
    EXPECT_TRUE(IsFehlstundenKlassenleitung(QStringLiteral("EF")));
}

TEST_F(LookupsTest, GradesAndPoints)
{
    // Each line holds the grade code, two text forms and the points. "X" repeats 13 after "1-",
    // and neither "E1" nor "AT" carries numeric points.
    WLQDat.slNoten = {
        line({"1+", "sehr gut plus", "sehr gut", "15"}),
        line({"1", "sehr gut", "sehr gut", "14"}),
        line({"E1", "ohne Punkte", "", "--"}),
        line({"AT", "attestiert", "", ""}),
        line({"1-", "sehr gut minus", "sehr gut", "13"}),
        line({"X", "zweiter Code für 13", "", "13"}),
    };
    // The grade lookup ignores case and surrounding blanks, so " 1 " and "e1" both match. An
    // unknown or empty grade gives an empty string.
    struct {
        const char* note;
        const char* punkte;
    } notePunkte[] = {{"1+", "15"}, {" 1 ", "14"}, {"e1", "--"}, {"AT", ""}, {"9", ""}, {"", ""}};
    for (const auto& c : notePunkte)
        EXPECT_EQ(GetPunkteZuNote(QString::fromUtf8(c.note)), QString::fromUtf8(c.punkte)) << c.note;

    struct {
        const char* punkte;
        const char* note;
    } punkteNote[] = {{"15", "1+"}, {"13", "1-"}, {"--", ""}, {"7", ""}, {" 14", ""}};
    for (const auto& c : punkteNote)
        EXPECT_EQ(GetNoteZuPunkte(QString::fromUtf8(c.punkte)), QString::fromUtf8(c.note)) << c.punkte;

    WLQDat.slFaecher = {line({"D", "Deutsch"}), line({"M", "Mathematik"})};
    // Subject lookup ignores case, so "m" finds "M", and an absent code gives an empty string.
    // QuoteText wraps non-empty text in double quotes and leaves empty text empty.
    EXPECT_EQ(GetFachBezeichnung(QStringLiteral("m")), QStringLiteral("Mathematik"));
    EXPECT_EQ(GetFachBezeichnung(QStringLiteral("E")), QString());
    EXPECT_EQ(QuoteText(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_EQ(QuoteText(QString()), QString());
}

TEST_F(LookupsTest, PatternsAndPatternLists)
{
    // "?" stands for exactly one character and "*" for any run. Matching is case-sensitive and
    // must cover the whole text. A list may end with the separator or not. Blanks around items are
    // kept, so "  EF ; Q1  " matches nothing. An empty list matches nothing.
    struct {
        const char* text;
        const char* list;
        bool match;
    } cases[] = {
        {"5a", "5?", true},       {"5ab", "5?", false},       {"5ab", "5*", true},
        {"5", "5*", true},        {"5a", "5a", true},         {"5a", "5", false},
        {"5A", "5a", false},      {"Q1", "EF;Q1;", true},     {"Q1", "EF;Q1", true},
        {"Q1", "Q1", true},       {"Q1", "", false},          {"Q1", "  EF ; Q1  ", false},
        {"Q2", "EF;Q?;", true},   {"M-GK1", "*-GK*", true},   {"D", "E;F;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMusterListe(QString::fromUtf8(c.text), QString::fromUtf8(c.list), QStringLiteral(";")), c.match)
            << c.text << " in " << c.list;

    // The result is "x" when the course matches KurseFilter, as "IF-AG" does "*-AG;", and empty
    // for "D-GK1". With JGFilter "0?", the year "07" alone gives "x", even with empty class,
    // subject and course.
    tLAPara para;
    para.KurseFilter = QStringLiteral("*-AG;");
    EXPECT_EQ(CheckLAParaFilter(QStringLiteral("07"), QStringLiteral("7a"), QStringLiteral("Deutsch"), QStringLiteral("IF-AG"), para),
              QStringLiteral("x"));
    EXPECT_EQ(CheckLAParaFilter(QStringLiteral("07"), QStringLiteral("7a"), QStringLiteral("Deutsch"), QStringLiteral("D-GK1"), para),
              QString());
    para.JGFilter = QStringLiteral("0?");
    EXPECT_EQ(CheckLAParaFilter(QStringLiteral("07"), QString(), QString(), QString(), para), QStringLiteral("x"));
}

TEST_F(LookupsTest, ListFilesDropCommentsAndKeepWindows1252Text)
{
    const QString dir = wlqtest::caseDir();
    const QString komp = dir + QStringLiteral("/kompetenzen7.csv");
    // Each line is split at ";" and rejoined with "|". Blank lines and lines starting with ";" are
    // dropped. A line may have fewer fields, as K3 does.
    writeCp1252(komp, QStringLiteral("; Kompetenzen Jahrgang 7\r\n"
                                     "K1;Deutsch;Sprechen und Zuhören;1\r\n"
                                     "\r\n"
                                     ";K9;Deutsch;auskommentiert\r\n"
                                     "K2;Erdkunde, Politik;Räume erschließen;2\r\n"
                                     "K3;Mathematik;Größen\r\n"));
    LoadKompetenzListe(komp, 7);
    EXPECT_EQ(WLQDat.slKompetenzen[7],
              QStringList({QStringLiteral("K1|Deutsch|Sprechen und Zuhören|1"),
                           QStringLiteral("K2|Erdkunde, Politik|Räume erschließen|2"),
                           QStringLiteral("K3|Mathematik|Größen")}));
    // The subject is the second field at the loader's separator; the comma inside a
    // subject name must not make the list look comma-separated.
    EXPECT_TRUE(HasFachKompetenzen(7, QStringLiteral("Erdkunde, Politik")));
    EXPECT_TRUE(HasFachKompetenzen(7, QStringLiteral("Deutsch")));
    // The match is on the whole second field and is case-sensitive. A year with no loaded list (8)
    // or outside the loadable range (4) gives false.
    EXPECT_FALSE(HasFachKompetenzen(7, QStringLiteral("deutsch")));
    EXPECT_FALSE(HasFachKompetenzen(7, QStringLiteral("Sprechen und Zuhören")));
    EXPECT_FALSE(HasFachKompetenzen(8, QStringLiteral("Deutsch")));
    EXPECT_FALSE(HasFachKompetenzen(4, QStringLiteral("Deutsch")));

    LoadKompetenzListe(komp, 11); // outside 5..10: nothing
    // A stale entry makes it visible that the list is cleared rather than kept.
    WLQDat.slKompetenzen[8] = {QStringLiteral("alt")};
    LoadKompetenzListe(dir + QStringLiteral("/fehlt.csv"), 8); // missing file: emptied
    EXPECT_TRUE(WLQDat.slKompetenzen[8].isEmpty());

    WLQDat.ASVBemFN = dir + QStringLiteral("/asv.csv");
    // LF line ends and a last line without a line break are handled like the CRLF lines of the
    // competence file.
    writeCp1252(WLQDat.ASVBemFN, QStringLiteral(";Kopf\nArbeitet zuverlässig;A;1\n\nStört häufig;S;3"));
    LoadASVBemListe();
    EXPECT_EQ(WLQDat.slASVBem, QStringList({QStringLiteral("Arbeitet zuverlässig|A|1"), QStringLiteral("Stört häufig|S|3")}));
}

TEST_F(LookupsTest, ColumnPredicates)
{
    // Column indices are kept per role in WLQDat.Spalten, with TLNs and TLBs as bit sets for
    // part-grade columns. Each predicate is true only for the index stored for its own role.
    tSpalten& s = WLQDat.Spalten;
    s = tSpalten{};
    s.Fach = 2; s.Noten = 5; s.Punkte = 6; s.FS = 7; s.uFS = 8; s.M = 9; s.Zuw = 10; s.Komp = 11;
    s.FB = 12; s.Fix = 13; s.Sort = -1;
    s.TLNs.set(20);
    s.TLBs.set(21);
    EXPECT_TRUE(IsFachSpalte(2));
    EXPECT_TRUE(IsNotenSpalte(5));
    EXPECT_TRUE(IsPunkteSpalte(6));
    EXPECT_TRUE(IsFehlstundenSpalte(7));
    EXPECT_TRUE(IsFehlstundenSpalte(8));
    EXPECT_FALSE(IsFehlstundenSpalte(9));
    EXPECT_TRUE(IsMSpalte(9));
    EXPECT_TRUE(IsZuwSpalte(10));
    EXPECT_TRUE(IsKompSpalte(11));
    EXPECT_TRUE(IsFBSpalte(12));
    EXPECT_TRUE(IsFixSpalte(13));
    EXPECT_FALSE(IsSortSpalte(-1)); // -1 in the map is "no such column", never a match
    EXPECT_TRUE(IsTLNotenSpalte(20));
    EXPECT_TRUE(IsTLBemSpalte(21));
    EXPECT_TRUE(IsTLSpalte(20));
    EXPECT_TRUE(IsTLSpalte(21));
    // IsTLSpalte is true for a bit set in either set. A negative index, or one as large as 256 or
    // 100000, must give false.
    EXPECT_FALSE(IsTLSpalte(22));
    EXPECT_FALSE(IsTLSpalte(-1));
    EXPECT_FALSE(IsTLSpalte(256));
    EXPECT_FALSE(IsTLSpalte(100000));
}

TEST_F(LookupsTest, ConfirmLoeschenAsksOnlyWhenSet)
{
    // The responder records every dialog shown and answers them from the queued results, in order.
    ScriptedDialogResponder dialogs;
    WLQDat.LoeschenBestaetigen = false;
    EXPECT_TRUE(ConfirmLoeschen(QStringLiteral("Löschen?")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    WLQDat.LoeschenBestaetigen = true;
    // With asking on, only mrYes confirms, and mrNo and mrCancel both refuse. Each call shows one
    // dialog whose instruction is the passed text.
    dialogs.answer(mrYes).answer(mrNo).answer(mrCancel);
    EXPECT_TRUE(ConfirmLoeschen(QStringLiteral("Löschen?")));
    EXPECT_FALSE(ConfirmLoeschen(QStringLiteral("Löschen?")));
    EXPECT_FALSE(ConfirmLoeschen(QStringLiteral("Löschen?")));
    ASSERT_EQ(dialogs.shown().size(), 3);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Löschen?"));
}

TEST_F(LookupsTest, PartGradeKindsAndPartGrades)
{
    // GetTeilleistungsartName finds a kind by its numeric id. GetTeilleistungsartID maps a list
    // position to that line's id. It gives 0 for the line whose id "x" is not a number, and -1 for
    // positions past the end or negative.
    WLQDat.slTLArten = {line({"3", "Klassenarbeit"}), line({"7", "Mündlich"}), line({"x", "kaputt"})};
    EXPECT_EQ(GetTeilleistungsartName(7), QStringLiteral("Mündlich"));
    EXPECT_EQ(GetTeilleistungsartName(4), QString());
    EXPECT_EQ(GetTeilleistungsartID(0), 3);
    EXPECT_EQ(GetTeilleistungsartID(2), 0);
    EXPECT_EQ(GetTeilleistungsartID(3), -1);
    EXPECT_EQ(GetTeilleistungsartID(-1), -1);

    auto tl = [](int lid, int art) {
        tTeilLeistung t;
        t.Leistung_ID = lid;
        t.Art_ID = art;
        return t;
    };
    // FindTeilLeistung returns the index of the entry matching both ids, so (10, 7) is index 1. It
    // returns -1 when no entry has both.
    WLQDat.lstTeilLeistungen = {tl(10, 3), tl(10, 7), tl(11, 3), tl(25, 1)};
    EXPECT_EQ(FindTeilLeistung(10, 7), 1);
    EXPECT_EQ(FindTeilLeistung(25, 1), 3);
    EXPECT_EQ(FindTeilLeistung(11, 7), -1);
    EXPECT_EQ(FindTeilLeistung(1, 1), -1);
}

} // namespace
