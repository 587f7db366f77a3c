// The seven pipelines of the program's forms: names per mode, the field values from memory,
// which rows belong to a learning group, and the grade distribution.
#include "core/report/druckdaten.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include "support/listenzeile.h"

#include <gtest/gtest.h>

using namespace wlq;
using namespace wlq::report;

namespace {

// The defaults describe a plain class subject: no course number (-1), no course name, kind "PUK",
// year group "05".
tLeistung row(const char* name, const char* klasse, const char* fach, const char* note, int kursId = -1,
              const char* kurs = "", const char* art = "PUK", const char* jg = "05")
{
    tLeistung l;
    l.NachVorName = QString::fromUtf8(name);
    l.Klasse = QString::fromUtf8(klasse);
    l.FachBez = QString::fromUtf8(fach);
    l.NotenKrz = QString::fromUtf8(note);
    l.Kurs_ID = kursId;
    l.KurzBez = QString::fromUtf8(kurs);
    l.Kursartkrz = QString::fromUtf8(art);
    l.ASDJahrgang = QString::fromUtf8(jg);
    return l;
}

// WLQDat is a global, so it is reset both before and after each test to keep one test's data out
// of the next.
struct DruckDatenTest : ::testing::Test {
    void SetUp() override
    {
        WLQDat = TWLQDat();
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        // School year 2021 appears in the forms as "2021/22", and section 2 as "2".
        WLQDat.LAPara.SchulJahr = 2021;
        WLQDat.LAPara.Abschnitt = 2;
        // With this set, the learning-group test below expects ZeigeZuweisungen to be false.
        WLQDat.LAPara.NoEdit.ZW = true;
        // The part-grade kinds 3 and 7 of the tTeilLeistung rows below are looked up in this list
        // for their names.
        WLQDat.slTLArten = {wlqtest::listenZeile({"3", "Klassenarbeit"}), wlqtest::listenZeile({"7", "Mündlich"})};
    }
    void TearDown() override { WLQDat = TWLQDat(); }

    // Reads a field from the current record of the pipeline found by name; if the name is unknown
    // the check fails and an invalid QVariant is returned, so the caller's comparison fails too
    // instead of dereferencing null.
    static QVariant v(DruckDaten& d, const char* pipeline, const char* field)
    {
        DataPipeline* p = d.pipelines().find(QString::fromUtf8(pipeline));
        EXPECT_NE(p, nullptr) << pipeline;
        return p ? p->value(QString::fromUtf8(field)) : QVariant();
    }
};

// The selection line for class 5a, Deutsch, kind PUK, no course and course number -1.
QString deutsch5a() { return wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"}); }

} // namespace

TEST_F(DruckDatenTest, LearningGroupFieldsFromMemory)
{
    // Anna's odd field texts test the conversions: Punkte "--" reads as 0, FehlStd "4" as 4,
    // uFehlStd "x" as 0, and Warnung "+" as true.
    tLeistung anna = row("Müller, Anna", "5a", "Deutsch", "2-");
    anna.Punkte = QStringLiteral("--");
    anna.FehlStd = QStringLiteral("4");
    anna.uFehlStd = QStringLiteral("x");
    anna.Warnung = QStringLiteral("+");
    anna.Lernentw = QStringLiteral("Liest gern vor.");
    anna.Modifiziert = true;
    anna.Leistung_ID = 11;
    anna.Zuweisung = QStringLiteral("E");
    // Has no ", " in the name and no grade, but Punkte "12".
    tLeistung madonna = row("Madonna", "5a", "Deutsch", "");
    madonna.Punkte = QStringLiteral("12");
    madonna.Leistung_ID = 12;
    // The extra blanks around the first name are dropped when the name is split.
    tLeistung ben = row("Schmidt,  Ben ", "5a", "Deutsch", "1");
    ben.Leistung_ID = 13;
    // Ida is in 6b and so outside the 5a Deutsch group, which leaves three pupils.
    WLQDat.lstLeistungen = {anna, madonna, ben, row("Weber, Ida", "6b", "Deutsch", "3")};
    // Both part grades belong to Anna (Leistung_ID 11); their kinds 7 and 3 give "Mündlich" and
    // "Klassenarbeit".
    tTeilLeistung muendlich{1, 0, 0, 7, QStringLiteral("Referat"), 11, QStringLiteral("1-"), true};
    tTeilLeistung arbeit{2, 0, 0, 3, QString(), 11, QStringLiteral("2"), false};
    WLQDat.lstTeilLeistungen = {arbeit, muendlich}; // sorted by row, then kind

    DruckDaten d;
    d.slLDLerngruppenAuswahl = {deutsch5a()};
    d.MitSubReports = true;
    // MitSubReports must be set before PipeLineSetup for the pupil pipeline to be filled; records
    // are 1-based, so moveTo 1 selects the first group.
    d.PipeLineSetup(dmLeistungsdaten);
    d.pipelines().moveTo(d.mainPipeline(), 1);

    struct Case {
        const char* pipeline;
        const char* field;
        QVariant value;
    };
    // Worked values: the designation joins the line's fields with blanks, so the empty course
    // gives two blanks before "-1". Of three pupils (NV_Sum) two have a grade (NV_Anz): "2-"
    // counts as a 2 and "1" as a 1, so the average is (1 + 2) / 2 = 1.5. Both spellings of Kursart
    // and Geändert read the same value.
    const QList<Case> gruppe = {
        {"Lerngruppen", "Bezeichnung", QStringLiteral("5a Deutsch PUK  -1")},
        {"Lerngruppen", "Klassen", QStringLiteral("5a")},
        {"Lerngruppen", "FachKrz", QStringLiteral("Deutsch")},
        {"Lerngruppen", "KursBez", QString()},
        {"Lerngruppen", "LehrerKrz", QStringLiteral("MUE")},
        {"Lerngruppen", "Schuljahr", QStringLiteral("2021/22")},
        {"Lerngruppen", "Abschnitt", QStringLiteral("2")},
        {"Lerngruppen", "NV_Sum", 3},
        {"Lerngruppen", "NV_Anz", 2},
        {"Lerngruppen", "NV_N1", 1},
        {"Lerngruppen", "NV_N2", 1},
        {"Lerngruppen", "NV_Schnitt", 1.5},
        {"Lerngruppen", "ZeigeZuweisungen", false},
        {"Lerngruppen", "ZeigeWarnungen", true},
        {"Lerngruppen", "ZeigeFehlstunden", true},
        {"LerngruppenSchueler", "VornameNachname", QStringLiteral("Anna Müller")},
        {"LerngruppenSchueler", "NachnameVorname", QStringLiteral("Müller, Anna")},
        {"LerngruppenSchueler", "Vorname", QStringLiteral("Anna")},
        {"LerngruppenSchueler", "Nachname", QStringLiteral("Müller")},
        {"LerngruppenSchueler", "Klasse", QStringLiteral("5a")},
        {"SchuelerLeistungen", "Kursart", QStringLiteral("PUK")},
        {"SchuelerLeistungen", "KursArt", QStringLiteral("PUK")},
        {"SchuelerLeistungen", "NotenKrz", QStringLiteral("2-")},
        {"SchuelerLeistungen", "Punkte", 0},
        {"SchuelerLeistungen", "FSG", 4},
        {"SchuelerLeistungen", "FSU", 0},
        {"SchuelerLeistungen", "ASDJg", QStringLiteral("05")},
        {"SchuelerLeistungen", "Zuweisung", QStringLiteral("E")},
        {"SchuelerLeistungen", "Warnung", true},
        {"SchuelerLeistungen", "Fachbemerkung", QStringLiteral("Liest gern vor.")},
        {"SchuelerLeistungen", "Geändert", true},
        {"SchuelerLeistungen", "Geaendert", true},
        {"LeistungenTeilLeistungen", "NotenKrz", QStringLiteral("2")},
        {"LeistungenTeilLeistungen", "Art", QStringLiteral("Klassenarbeit")},
        {"LeistungenTeilLeistungen", "Geändert", false},
    };
    // On failure the actual value is printed next to the pipeline and field name.
    for (const Case& c : gruppe) {
        const QVariant got = v(d, c.pipeline, c.field);
        EXPECT_EQ(got, c.value) << c.pipeline << "." << c.field << ": " << got.toString().toStdString();
    }
    EXPECT_EQ(d.ppPLLDLerngruppenSchueler->recordCount(), 3);
    EXPECT_EQ(d.ppPLLeistungenTeilLeistungen->recordCount(), 2) << "one per kind, in the order of the kinds";
    // The second part record is the kind 7 one, carrying Anna's remark.
    d.pipelines().moveTo(d.ppPLLeistungenTeilLeistungen, 2);
    EXPECT_EQ(v(d, "LeistungenTeilLeistungen", "Art"), QStringLiteral("Mündlich"));
    EXPECT_EQ(v(d, "LeistungenTeilLeistungen", "Bemerkung"), QStringLiteral("Referat"));

    // A name without ", " gives empty parts and a single blank; the second pupil has no part grades.
    d.pipelines().moveTo(d.ppPLLDLerngruppenSchueler, 2);
    EXPECT_EQ(v(d, "LerngruppenSchueler", "Vorname"), QString());
    EXPECT_EQ(v(d, "LerngruppenSchueler", "Nachname"), QString());
    EXPECT_EQ(v(d, "LerngruppenSchueler", "VornameNachname"), QStringLiteral(" "));
    // Madonna's Punkte text "12" reads as the number 12.
    EXPECT_EQ(v(d, "SchuelerLeistungen", "Punkte"), 12);
    // Part grades follow the current pupil: Madonna's row 12 has none.
    EXPECT_EQ(d.ppPLLeistungenTeilLeistungen->recordCount(), 0);
    d.pipelines().moveTo(d.ppPLLDLerngruppenSchueler, 3);
    // "Schmidt,  Ben " splits into trimmed parts.
    EXPECT_EQ(v(d, "LerngruppenSchueler", "Vorname"), QStringLiteral("Ben"));
    EXPECT_EQ(v(d, "LerngruppenSchueler", "Nachname"), QStringLiteral("Schmidt"));

    // Unknown fields and records outside the data are empty.
    EXPECT_FALSE(v(d, "Lerngruppen", "Unbekannt").isValid());
    // Record 4 lies past the three pupils.
    d.pipelines().moveTo(d.ppPLLDLerngruppenSchueler, 4);
    EXPECT_FALSE(v(d, "LerngruppenSchueler", "Vorname").isValid());

    // Names of this mode only: the class-teacher pipelines are invisible under their second names.
    EXPECT_EQ(d.pipelines().find(QStringLiteral("SchuelerAbschnittsdaten")), nullptr);
    EXPECT_EQ(d.pipelines().find(QStringLiteral("KLLerngruppen")), nullptr);
    // The class-teacher pipeline object exists, only under its own name.
    EXPECT_EQ(d.ppPLKLLerngruppenSchueler->name(), QStringLiteral("KLLerngruppenSchueler"));
    // Lookup ignores case, and in this mode the name "Lerngruppen" resolves to the learning-group
    // pipeline.
    EXPECT_EQ(d.pipelines().find(QStringLiteral("lerngruppen")), d.ppPLLDLerngruppen);
}

TEST_F(DruckDatenTest, ClassTeacherFieldsFromMemory)
{
    // Ole has no Gesamtnote_GS and no full missed hours but has an ASV remark; Eva, copied from
    // him, keeps the rest and instead gets a grade of 2, a ZB remark and no ASV.
    TKSchueler a;
    a.Klasse = QStringLiteral("7a");
    a.NachVorName = QStringLiteral("Berg, Ole");
    a.Vorname = QStringLiteral("Ole");
    a.Nachname = QStringLiteral("Berg");
    a.ASDJahrgang = QStringLiteral("07");
    a.Gesamtnote_GS = 0;
    a.Gesamtnote_NW = 3;
    a.SumFehlstd = 0;
    a.SumFehlstdU = 2;
    a.ASV = QStringLiteral("Arbeitet zuverlässig.");
    a.Modifiziert = true;
    TKSchueler b = a;
    b.NachVorName = QStringLiteral("Alt, Eva");
    b.Vorname = QStringLiteral("Eva");
    b.Nachname = QStringLiteral("Alt");
    b.ASV.clear();
    b.ZB = QStringLiteral("Nahm am Vorlesewettbewerb teil.");
    b.Gesamtnote_GS = 2;

    DruckDaten d;
    d.dicKLSchuelerLeistung.Add(1, a);
    d.dicKLSchuelerLeistung.Add(2, b);
    // The chosen pupils must be in dicKLSchuelerLeistung before PipeLineSetup; the main pipeline
    // is then the class-teacher group and its pupils are the dictionary's two entries.
    d.PipeLineSetup(dmKlassenLeitung);
    d.pipelines().moveTo(d.mainPipeline(), 1);
    EXPECT_EQ(d.mainPipeline(), d.ppPLKLLerngruppen);
    EXPECT_EQ(d.ppPLKLLerngruppenSchueler->recordCount(), 2);

    struct Case {
        const char* field;
        QVariant first, second;
    };
    // Worked values: Gesamtnote_GS 0 gives an empty Note_AL while 2 gives "2"; SumFehlstd 0 still
    // reads as the number 0; the flags ASV and ZB are true just where the matching remark text is
    // non-empty, and AuE stays false.
    const QList<Case> cases = {
        {"VornameNachname", QStringLiteral("Ole Berg"), QStringLiteral("Eva Alt")},
        {"NachnameVorname", QStringLiteral("Berg, Ole"), QStringLiteral("Alt, Eva")},
        {"ASDJg", QStringLiteral("07"), QStringLiteral("07")},
        {"Geändert", true, true},
        {"Note_AL", QString(), QStringLiteral("2")},
        {"Note_NW", QStringLiteral("3"), QStringLiteral("3")},
        {"FSG", 0, 0},
        {"FSU", 2, 2},
        {"ASV_Bem", QStringLiteral("Arbeitet zuverlässig."), QString()},
        {"ZB_Bem", QString(), QStringLiteral("Nahm am Vorlesewettbewerb teil.")},
        {"ASV", true, false},
        {"AuE", false, false},
        {"ZB", false, true},
    };
    for (int r = 1; r <= 2; ++r) {
        d.pipelines().moveTo(d.ppPLKLLerngruppenSchueler, r);
        for (const Case& c : cases) {
            // Fields starting with "Vorname" or "Nachname" are read from LerngruppenSchueler, all
            // others from SchuelerAbschnittsdaten, which this mode can find by name.
            const bool schueler = QByteArray(c.field).startsWith("Vorname") || QByteArray(c.field).startsWith("Nachname");
            const QVariant got = v(d, schueler ? "LerngruppenSchueler" : "SchuelerAbschnittsdaten", c.field);
            EXPECT_EQ(got, r == 1 ? c.first : c.second) << c.field << " record " << r;
        }
    }
    // In this mode the group's designation is the pupils' class, while the school year and teacher
    // come from WLQDat as in the other mode.
    EXPECT_EQ(v(d, "Lerngruppen", "Bezeichnung"), QStringLiteral("7a"));
    EXPECT_EQ(v(d, "Lerngruppen", "Schuljahr"), QStringLiteral("2021/22"));
    EXPECT_EQ(v(d, "Lerngruppen", "LehrerKrz"), QStringLiteral("MUE"));
    EXPECT_EQ(d.pipelines().find(QStringLiteral("LDLerngruppen")), nullptr);
    EXPECT_EQ(d.pipelines().find(QStringLiteral("SchuelerLeistungen")), nullptr);

    // Setting up again with no pupil leaves the designation empty.
    d.dicKLSchuelerLeistung.Clear();
    d.PipeLineSetup(dmKlassenLeitung);
    d.pipelines().moveTo(d.mainPipeline(), 1);
    EXPECT_EQ(v(d, "Lerngruppen", "Bezeichnung"), QString()) << "empty when no pupil is chosen";
}

TEST_F(DruckDatenTest, RowsOfALearningGroup)
{
    struct Case {
        const char* what;
        const char* klassen;
        const char* fach;
        const char* kurs;
        qint64 nr;
        tLeistung row;
        bool in;
    };
    // Worked rules: with a course number (17) only Kurs_ID decides, whatever the class, subject or
    // course name; with -1 and no course name, class and subject must match and the row must have
    // no course; a course name with a year group matches on ASDJahrgang ("EF" takes class "EF2");
    // for AG and ZUV rows the class must be a whole entry of the comma list, so "8" does not match
    // "8c".
    const QList<Case> cases = {
        {"course number: any class", "Q1", "Deutsch", "D-LK1", 17, row("a", "Q1b", "Mathe", "", 17, "x"), true},
        {"course number: another course", "Q1", "Deutsch", "D-LK1", 17, row("a", "Q1", "Deutsch", "", 18, "D-LK1"), false},
        {"class and subject", "5a", "Deutsch", "", -1, row("a", "5a", "Deutsch", ""), true},
        {"class, subject, but a course", "5a", "Deutsch", "", -1, row("a", "5a", "Deutsch", "", -1, "D-F"), false},
        {"another class", "5a", "Deutsch", "", -1, row("a", "5b", "Deutsch", ""), false},
        {"another subject", "5a", "Deutsch", "", -1, row("a", "5a", "Englisch", ""), false},
        {"course by year group", "EF", "Deutsch", "D-GK1", -1, row("a", "EF2", "Deutsch", "", -1, "D-GK1", "GKS", "EF"), true},
        {"course in another year group", "EF", "Deutsch", "D-GK1", -1, row("a", "EF", "Deutsch", "", -1, "D-GK1", "GKS", "Q1"), false},
        {"AG: a class of its list", "7a,8c", "Theater", "TH-AG", -1, row("a", "8c", "Theater", "", -1, "TH-AG", "AGGT", "08"), true},
        {"AG: first class of its list", "7a,8c", "Theater", "TH-AG", -1, row("a", "7a", "Theater", "", -1, "TH-AG", "AGGT", "07"), true},
        {"AG: a class not in its list", "7a,8c", "Theater", "TH-AG", -1, row("a", "8", "Theater", "", -1, "TH-AG", "AGGT", "08"), false},
        {"AG: another course", "7a,8c", "Theater", "TH-AG", -1, row("a", "7a", "Theater", "", -1, "CH-AG", "AGGT", "07"), false},
        {"ZUV: a class of its list", "9b,10a", "Förder", "FÖ", -1, row("a", "10a", "Förder", "", -1, "FÖ", "ZUV", "10"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLeistungInLerngruppe(QString::fromUtf8(c.klassen), QString::fromUtf8(c.fach),
                                         QString::fromUtf8(c.kurs), c.nr, c.row),
                  c.in)
            << c.what;
}

TEST_F(DruckDatenTest, GradeDistribution)
{
    // Every row has the same name, class and subject; only the grade text changes.
    const auto nv = [](std::initializer_list<const char*> noten) {
        QList<tLeistung> rows;
        for (const char* n : noten)
            rows << row("a", "5a", "D", n);
        return BestimmeNotenverteilung(rows);
    };
    // Worked: all six rows count as pupils and five as graded; "2+", "2-" and "E2" each count as a
    // 2, and "NT" is graded but not averaged, so the average is (1 + 2 + 2 + 2) / 4 = 1.75.
    const tNotenverteilung a = nv({"1", "2+", "2-", "E2", "NT", ""});
    EXPECT_EQ(a.GAnzahl, 6);
    EXPECT_EQ(a.NAnzahl, 5);
    EXPECT_EQ(a.Verteilung[1], 1);
    EXPECT_EQ(a.Verteilung[2], 3);
    EXPECT_DOUBLE_EQ(a.Schnitt, 1.75);

    // Blank and whitespace-only grades count as pupils but not as graded, and with no grade the
    // average is 0.
    const tNotenverteilung b = nv({"", " ", ""});
    EXPECT_EQ(b.GAnzahl, 3);
    EXPECT_EQ(b.NAnzahl, 0);
    EXPECT_DOUBLE_EQ(b.Schnitt, 0);

    // "E3" counts as a 3 here; "E" alone and "AT" only as graded.
    const tNotenverteilung c = nv({"E3", "E", "AT", "6", " 4 "});
    // " 4 " is trimmed and counts as a 4; only E3, 4 and 6 are averaged: (3 + 4 + 6) / 3 = 13/3.
    EXPECT_EQ(c.NAnzahl, 5);
    EXPECT_EQ(c.Verteilung[3], 1);
    EXPECT_EQ(c.Verteilung[4], 1);
    EXPECT_EQ(c.Verteilung[6], 1);
    EXPECT_DOUBLE_EQ(c.Schnitt, 13.0 / 3);
}

// Pupils are filled only for a layout with a sub-report on "LerngruppenSchueler"; the
// distribution for every layout.
TEST_F(DruckDatenTest, PupilsOnlyWithThePupilSubReportTheDistributionAlways)
{
    // Of these rows only Alt (1) and Berg (3) are in 5a Deutsch, so two grades average to 2.
    WLQDat.lstLeistungen = {row("Alt, Eva", "5a", "Deutsch", "1"), row("Weber, Ida", "6b", "Deutsch", "3"),
                            row("Berg, Ole", "5a", "Deutsch", "3"), row("Cem, Ali", "5a", "Englisch", "2")};
    // Builds a minimal layout with Lerngruppen as the main pipeline and one detail band holding
    // the given lines; a parse error fails the check and is printed.
    const auto layout = [](const char* detail) {
        ReportLayout l;
        QString error;
        EXPECT_TRUE(parseLayout(QByteArray("WLQ-Report 1\nreport pipeline=Lerngruppen\nband kind=detail height=30\n")
                                    + detail + "end\nend\n",
                                &l, &error))
            << error.toStdString();
        return l;
    };
    // Here the pupil field sits directly in the main band, so it is no sub-report on
    // LerngruppenSchueler.
    const ReportLayout ohne = layout(R"(field x=0 y=0 w=40 h=5 field=Lerngruppen.Bezeichnung
field x=50 y=0 w=20 h=5 field=Lerngruppen.NV_Anz
field x=80 y=0 w=20 h=5 field=Lerngruppen.NV_Schnitt format=0.00
field x=0 y=10 w=60 h=5 field=LerngruppenSchueler.NachnameVorname
)");
    const ReportLayout mit = layout(R"(field x=0 y=0 w=40 h=5 field=Lerngruppen.Bezeichnung
field x=50 y=0 w=20 h=5 field=Lerngruppen.NV_Anz
field x=80 y=0 w=20 h=5 field=Lerngruppen.NV_Schnitt format=0.00
subreport name=Liste x=0 y=10 w=100 h=5 pipeline=LerngruppenSchueler
band kind=detail height=5
field x=0 y=0 w=60 h=5 field=LerngruppenSchueler.NachnameVorname
field x=70 y=0 w=10 h=5 field=SchuelerLeistungen.NotenKrz
end
end
)");
    // DataPipeLinesUsage must run before PipeLineSetup, since it sets MitSubReports from the
    // layout; only non-empty texts of the first page are collected, which drops fields that stay
    // empty.
    const auto print = [&](const ReportLayout& l, bool* mitSub) {
        DruckDaten d;
        d.slLDLerngruppenAuswahl = {deutsch5a()};
        d.DataPipeLinesUsage(l);
        *mitSub = d.MitSubReports;
        d.PipeLineSetup(dmLeistungsdaten);
        const Document doc = buildDocument(l, d.pipelines(), d.mainPipeline());
        QStringList out;
        for (const DrawItem& i : doc.pages.value(0).items)
            if (i.kind == ItemKind::Text && !i.text.isEmpty())
                out << i.text;
        return out;
    };
    bool sub = true;
    // Without the sub-report the pupil name prints nothing, and the average 2 is formatted as
    // "2,00" with a decimal comma.
    EXPECT_EQ(print(ohne, &sub), (QStringList{"5a Deutsch PUK  -1", "2", "2,00"}));
    EXPECT_FALSE(sub);
    // With the sub-report each pupil of the group prints with their grade, in the order of the
    // rows.
    EXPECT_EQ(print(mit, &sub), (QStringList{"5a Deutsch PUK  -1", "2", "2,00", "Alt, Eva", "1", "Berg, Ole", "3"}));
    EXPECT_TRUE(sub);
}
