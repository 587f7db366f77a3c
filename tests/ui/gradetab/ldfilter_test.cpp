// Filter, sort orders and column choice of the grade grid as plain decisions.
#include "ui/gradetab/ldfilter.h"

#include "shared/textutils.h"
#include "ui/gradetab/ldspalten.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// kFeldTrenner is the separator between the fields of a learning-group line.
const QString T = kFeldTrenner;

// The fields are classes, subject, course type, course, course number and sort, in that order,
// each one followed by the separator, the last one included.
QString gruppe(const QString& klassen, const QString& fach, const QString& art, const QString& kurs,
               const QString& nr, const QString& sort = "10")
{
    return klassen + T + fach + T + art + T + kurs + T + nr + T + sort + T;
}

// Without any part-grade types, the column map keeps the fixed ld* positions.
tSpalten spalten() { return SetLDSpalten(LDSpaltenTitel({})); }

// Learning groups of the year-group kind ("Q1") put their class text into JG and leave Klasse
// empty. Other groups keep their classes. A course number of "-1" becomes an empty KursID. The
// lines are trimmed.
TEST(LDFilter, LearningGroupLineBecomesTheFilter)
{
    struct Fall {
        const char* name;
        QString zeile;
        QString jg, klasse, fach, art, kurs, kursId;
    };
    const Fall faelle[] = {
        {"course number", gruppe("8a,8c", "Französisch", "WPI", "F-WP", "17"), "", "8a,8c", "Französisch", "WPI",
         "F-WP", "17"},
        {"year-group course without number", gruppe("Q1", "Deutsch", "GK,LK", "D-1", "-1"), "Q1", "", "Deutsch",
         "GK,LK", "D-1", ""},
        {"AGGT over two classes", gruppe("7a,8c", "Theater", "AGGT", "TH-AG", "-1"), "", "7a,8c", "Theater", "AGGT",
         "TH-AG", ""},
        {"ZUV keeps its classes", gruppe("9b", "Mathematik", "ZUV", "M-Z", "-1"), "", "9b", "Mathematik", "ZUV",
         "M-Z", ""},
        {"class and subject", gruppe("5a", "Deutsch", "PUK", "", "-1"), "", "5a", "Deutsch", "PUK", "", ""},
        {"blanks trimmed", gruppe(" 5a ", " Deutsch", "PUK ", "", " -1 "), "", "5a", "Deutsch", "PUK", "", ""},
    };
    // The earlier filter carries a year, the check box and a subject list. Each result replaces
    // the year with the group's own value but keeps the check box and the list.
    tLDFilter bisher;
    bisher.JG = "05";
    bisher.OhneNote = true;
    bisher.slFach = {"Deutsch"};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const tLDFilter r = LDFilterAusLerngruppe(f.zeile, bisher);
        EXPECT_EQ(r.JG, f.jg);
        EXPECT_EQ(r.Klasse, f.klasse);
        EXPECT_EQ(r.Fach, f.fach);
        EXPECT_EQ(r.Art, f.art);
        EXPECT_EQ(r.Kurs, f.kurs);
        EXPECT_EQ(r.KursID, f.kursId);
        EXPECT_TRUE(r.OhneNote) << "the check box is not the group's";
        EXPECT_EQ(r.slFach, bisher.slFach);
    }
}

TEST(LDFilter, ConditionsPerColumn)
{
    const tSpalten sp = spalten();
    using B = LDFilterBedingung;
    struct Fall {
        const char* name;
        tLDFilter f;
        QList<B> erwartet;
    };
    const auto filter = [](QString jg, QString klasse, QString fach, QString kurs, QString art, QString kursId,
                           bool ohne) {
        tLDFilter f;
        f.JG = jg;
        f.Klasse = klasse;
        f.Fach = fach;
        f.Kurs = kurs;
        f.Art = art;
        f.KursID = kursId;
        f.OhneNote = ohne;
        return f;
    };
    // A course number makes the other texts irrelevant. "Without grade" adds a condition that the
    // grade column be empty. Class and type lists are split at commas and trimmed. A class text of
    // only a blank counts as no condition at all.
    const QList<Fall> faelle = {
        {"course number alone, other texts ignored", filter("Q1", "5a", "Deutsch", "D-1", "GK", "17", false),
         {B{sp.KursID, {"17"}}}},
        {"course number and without grade", filter("", "", "", "", "", "17", true),
         {B{sp.KursID, {"17"}}, B{sp.Noten, {""}}}},
        {"every text in its column", filter("Q1", "", "Deutsch", "D-1", "GK", "", false),
         {B{sp.JG, {"Q1"}}, B{sp.Fach, {"Deutsch"}}, B{sp.Kurs, {"D-1"}}, B{sp.Art, {"GK"}}}},
        {"classes and course types as alternatives", filter("", "7a, 8c", "", "", "GK,LK", "", false),
         {B{sp.Klasse, {"7a", "8c"}}, B{sp.Art, {"GK", "LK"}}}},
        {"without grade only", filter("", "", "", "", "", "", true), {B{sp.Noten, {""}}}},
        {"nothing", filter("", " ", "", "", "", "", false), {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(LDFilterBedingungen(f.f, sp), f.erwartet);
        // LDFilterLeer must agree with an empty list of conditions, so a blank-only text also
        // counts as an empty filter.
        EXPECT_EQ(LDFilterLeer(f.f), f.erwartet.isEmpty());
    }
}

// Alternatives are OR within their column, the columns AND: a group of classes 5a and 5b in
// "Deutsch" does not show 5a's "Mathematik" rows (an OR of the columns would).
TEST(LDFilter, AlternativesWithinAColumnAllColumnsTogether)
{
    const tSpalten sp = spalten();
    tLDFilter f;
    f.Klasse = "5a,5b";
    f.Fach = "Deutsch";
    f.Art = "PUK,GK";
    const QList<LDFilterBedingung> b = LDFilterBedingungen(f, sp);
    struct Zeile {
        QString klasse, fach, art, note;
        bool gezeigt;
    };
    const Zeile zeilen[] = {
        {"5a", "Deutsch", "PUK", "2", true},
        {"5b", "Deutsch", "GK", "", true},
        {"5a", "Mathematik", "PUK", "", false},
        {"6a", "Deutsch", "PUK", "", false},
        {"5b", "Deutsch", "LK", "", false},
        {"5", "Deutsch", "PUK", "", false}, // exact texts, no part of one
    };
    for (const Zeile& z : zeilen) {
        // The lambda gives the row's text for the four filtered columns and an empty text for
        // every other column.
        const auto zelle = [&](int c) {
            return c == sp.Klasse ? z.klasse : c == sp.Fach ? z.fach : c == sp.Art ? z.art : c == sp.Noten ? z.note : "";
        };
        EXPECT_EQ(LDFilterPasst(b, zelle), z.gezeigt) << qPrintable(z.klasse + "/" + z.fach + "/" + z.art);
    }
    // "Without grade" on top: a cell of blanks counts as empty.
    f.OhneNote = true;
    const QList<LDFilterBedingung> mitOhne = LDFilterBedingungen(f, sp);
    EXPECT_FALSE(LDFilterPasst(mitOhne, [&](int c) { return c == sp.Noten ? QString("2") : c == sp.Klasse ? "5a" : c == sp.Fach ? "Deutsch" : "PUK"; }));
    EXPECT_TRUE(LDFilterPasst(mitOhne, [&](int c) { return c == sp.Noten ? QString(" ") : c == sp.Klasse ? "5b" : c == sp.Fach ? "Deutsch" : "GK"; }));
}

// The lines come out in a fixed order: year, class, subject, course, type, and then the
// without-grade line. The order in which the fields were set plays no part. A filter that holds
// only a course number gives no lines.
TEST(LDFilter, DisplayLinesInTheirOrderWithoutTheCourseNumber)
{
    tLDFilter f;
    f.Art = "GK,LK";
    f.Fach = "Deutsch";
    f.JG = "Q1";
    f.Kurs = "D-1";
    f.Klasse = "Q1a";
    f.KursID = "17";
    f.OhneNote = true;
    EXPECT_EQ(LDFilterAnzeige(f), QStringList({"Jahrg.= Q1", "Klasse= Q1a", "Fach  = Deutsch", "Kurs  = D-1",
                                               "Art   = GK,LK", "Ohne Noteneintrag"}));
    tLDFilter nurNummer;
    nurNummer.KursID = "17";
    EXPECT_TRUE(LDFilterAnzeige(nurNummer).isEmpty());
    // Two empty lines come before the no-filter text. The grade tab's filter box checks that its
    // text ends with this line.
    EXPECT_EQ(LDFilterAnzeigeLeer(), QStringList({"", "", "-- kein Filter gesetzt --"}));
}

TEST(LDFilter, SortOrders)
{
    const tSpalten sp = spalten();
    const auto keys = [](std::initializer_list<int> cols) {
        QList<SortKey> out;
        for (int c : cols)
            out << SortKey{c, Qt::AscendingOrder};
        return out;
    };
    // Every key sorts ascending. Each order is given by its name and ends in the name or the sort
    // column.
    EXPECT_EQ(LDSortSchluessel(LDSortierung::NameFach, sp), keys({ldName, ldSort}));
    EXPECT_EQ(LDSortSchluessel(LDSortierung::FachName, sp), keys({ldSort, ldName}));
    EXPECT_EQ(LDSortSchluessel(LDSortierung::KlasseName, sp), keys({ldKlasse, ldName}));
    EXPECT_EQ(LDSortSchluessel(LDSortierung::KlasseFach, sp), keys({ldKlasse, ldSort, ldName}));
    tSpalten ohneSort = sp;
    // Without a sort column (index -1), the class/subject order drops that key and keeps class and
    // name.
    ohneSort.Sort = -1;
    EXPECT_EQ(LDSortSchluessel(LDSortierung::KlasseFach, ohneSort), keys({ldKlasse, ldName}));
}

TEST(LDFilter, ColumnChoiceOffersTheShownColumnsAndAppliesTheChoice)
{
    // Fixed columns are never offered; part-grade headers keep their marker.
    const QList<LDSpaltenStand> stand = {
        {"#", true, false},       {"Klasse", true, false},         {"Name", true, false},
        {"Fach", false, false},   {"Note", false, false},          {"FS", false, true},
        {"Pkte.", false, false},  {"Klausur~TLN:3", false, false}, {"Bem. (Klausur)~TLB:3", false, true},
    };
    // Only the columns that are neither fixed nor hidden are listed, each caption followed by ";".
    const QString sichtbar = SichtbareLDSpalten(stand);
    EXPECT_EQ(sichtbar, "Fach;Note;Pkte.;Klausur~TLN:3;");
    EXPECT_TRUE(LDSpaltenListeEnthaelt(sichtbar, "Fach"));
    // Matching is by whole entry: "Fac" is not "Fach", and "Klausur" is not "Klausur~TLN:3".
    EXPECT_FALSE(LDSpaltenListeEnthaelt(sichtbar, "Fac"));
    EXPECT_FALSE(LDSpaltenListeEnthaelt(sichtbar, "Klausur"));
    // The offer is the indexes of the listed columns: 3, 4, 6 and 7.
    EXPECT_EQ(LDSpaltenAngebot(stand, sichtbar), QList<int>({3, 4, 6, 7}));

    using S = LDSpaltenSichtbarkeit;
    // Each offered column is shown exactly when the new choice names it. FS, index 5, is hidden
    // and therefore not offered, so it gets no entry even though the choice names it.
    EXPECT_EQ(LDSpaltenWahlAnwenden(stand, sichtbar, "Note;Klausur~TLN:3;FS;"),
              QList<S>({S{3, false}, S{4, true}, S{6, false}, S{7, true}}))
        << "a column outside the offer (FS) is left as it is";
    EXPECT_TRUE(LDSpaltenWahlAnwenden(stand, sichtbar, "").isEmpty()) << "no choice made";
}

} // namespace
