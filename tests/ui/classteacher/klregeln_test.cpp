// The class-teacher window's decisions without the window: which cells may be edited, the
// absence and grade checks with their balloons, the quick entry, the hints; and the
// support-measure window's: a new measure of each kind, the form comparison, the log line.
#include "core/state/wlqdat.h"
#include "ui/classteacher/fmregeln.h"
#include "ui/classteacher/klregeln.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Every test works on the global WLQDat. It is replaced with a default state before and after each
// test, so the lock flags and models set by one test, such as NoEdit.RO in NewMeasureOfEachKind,
// cannot reach another.
class KLRegeln : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        WLQDat.LAPara.FZS1Modell = 2; // lower levels: the class teacher keeps the absences
        WLQDat.LAPara.FZS2Modell = 0; // upper levels: per subject
    }
    void TearDown() override { WLQDat = TWLQDat(); }
};

TEST_F(KLRegeln, EditableCellsFollowTheLocksAndTheAbsenceModel)
{
    // One case: a column, the year level as text, the FZ and RO locks, and whether the cell may be
    // edited.
    struct Fall {
        int spalte;
        const char* jg;
        bool fz, ro, erwartet;
    };
    // With model 2 for the lower levels, absence columns are editable in "07" but not in "EF". The
    // FZ lock closes absence columns but not a grade column such as klNW in "EF". RO closes
    // everything. Name, ASV and Nr are never editable.
    const Fall faelle[] = {
        {klAL, "07", false, false, true},   {klNW, "EF", true, false, true},    {klFS, "07", false, false, true},
        {klUFS, "07", false, false, true},  {klFS, "07", true, false, false},   {klFS, "EF", false, false, false},
        {klAL, "07", false, true, false},   {klFS, "07", false, true, false},   {klName, "07", false, false, false},
        {klASV, "07", false, false, false}, {klNr, "07", false, false, false},
    };
    for (const Fall& f : faelle) {
        // Both flags are set on every pass, because WLQDat keeps the previous case's values.
        WLQDat.LAPara.NoEdit.FZ = f.fz;
        WLQDat.LAPara.NoEdit.RO = f.ro;
        // The streamed values name the failing case, since the failure itself points only at this
        // line.
        EXPECT_EQ(KLDarfBearbeiten(f.spalte, QString::fromLatin1(f.jg)), f.erwartet)
            << f.spalte << " " << f.jg << " FZ=" << f.fz << " RO=" << f.ro;
    }
}

TEST_F(KLRegeln, AbsencesAreWholeNumbersWithinTheirBounds)
{
    struct Fall {
        int spalte;
        const char *wert, *fs, *ufs;
        bool ok;
        const char* gespeichert; // or the value in the balloon title
    };
    // Traced bounds: the unexcused sum may not exceed the total, so FS "2" against UFS "3" and UFS
    // "11" against FS "10" fail. Empty saves "0", spaces are trimmed, and 9999 passes but 10000
    // fails. Signs, a decimal comma, words and exponents are refused.
    const Fall faelle[] = {
        {klFS, "12", "", "3", true, "12"},        {klFS, "", "5", "", true, "0"},        {klFS, " 7 ", "", "", true, "7"},
        {klUFS, "4", "10", "", true, "4"},        {klUFS, "", "10", "2", true, "0"},     {klFS, "9999", "", "9999", true, "9999"},
        {klFS, "2", "", "3", false, "2"},         {klUFS, "11", "10", "", false, "11"},  {klFS, "10000", "", "", false, "10000"},
        {klFS, "-1", "", "", false, "-1"},        {klUFS, "-2", "5", "", false, "-2"},   {klFS, "3,5", "", "", false, "3,5"},
        {klFS, "zwölf", "", "", false, "zwölf"}, {klUFS, "1e3", "5000", "", false, "1e3"}, {klFS, "+3", "", "", false, "+3"},
        {klUFS, "3", "", "", false, "3"}, // FS empty counts as 0
    };
    for (const Fall& f : faelle) {
        // The input goes through fromUtf8 because one case holds "zwölf"; the sums are plain
        // digits.
        const KLPruefung p = PruefeFehlstunden(f.spalte, QString::fromUtf8(f.wert), QString::fromLatin1(f.fs),
                                               QString::fromLatin1(f.ufs));
        SCOPED_TRACE(f.wert);
        EXPECT_EQ(p.ok, f.ok);
        if (f.ok) {
            EXPECT_EQ(p.wert, QString::fromLatin1(f.gespeichert));
        } else {
            // The title quotes the input as entered, and the text is the same for every refusal.
            EXPECT_EQ(p.titel, QStringLiteral("Ungültige Eingabe: '") + QString::fromUtf8(f.gespeichert) + QLatin1Char('\''));
            EXPECT_EQ(p.text, QStringLiteral("Wert wurde nicht gespeichert"));
        }
    }
    // An apostrophe in the value is doubled inside the quotes.
    EXPECT_EQ(KLBalloonTitel(QStringLiteral("o'k")), QStringLiteral("Ungültige Eingabe: 'o''k'"));
}

TEST_F(KLRegeln, GradesComeFromTheCatalogueOrThePickList)
{
    // Builds a catalogue line as code, FeldTrenner, description; the pick-list lambda below finds
    // a line by that prefix.
    const auto l = [](const char* code, const char* bez) { return QString::fromUtf8(code) + FeldTrenner + QString::fromUtf8(bez); };
    const QStringList noten = {l("1", "sehr gut"), l("2+", "gut plus"), l("2", "gut"), l("3", "befriedigend"),
                               l("6", "ungenügend")};
    struct Fall {
        const char* wert;
        const char* wahl; // the pick list's choice; nullptr: the list must not open; "": cancelled
        bool ok;
        const char* gespeichert;
    };
    // "2" and " 3 " are catalogue codes and are saved, trimmed, without the list. Empty is
    // accepted as empty. "9", "2+" and "gut" open the list: a cancel refuses them, choosing "6" or
    // "2" saves that code, and "2+" is refused even when "2+" is chosen.
    const Fall faelle[] = {
        {"2", nullptr, true, "2"},  {" 3 ", nullptr, true, "3"}, {"", nullptr, true, ""},
        {"9", "", false, "9"},      {"9", "6", true, "6"},        {"2+", "", false, "2+"},
        {"2+", "2+", false, "2+"},  {"gut", "2", true, "2"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wert);
        // geoeffnet counts how often the list opened; vorgabe keeps the value it was opened with.
        int geoeffnet = 0;
        QString vorgabe;
        // The callback plays the pick list: it returns false for a cancel, otherwise sets zeile to
        // the catalogue line for the chosen code and returns true.
        const KLPruefung p = PruefeBereichsnote(QString::fromUtf8(f.wert), noten, [&](const QString& v, QString& zeile) {
            ++geoeffnet;
            vorgabe = v;
            if (!f.wahl || !*f.wahl)
                return false;
            for (const QString& n : noten)
                if (n.startsWith(QString::fromUtf8(f.wahl) + FeldTrenner))
                    zeile = n;
            return true;
        });
        // A case with a choice, even the empty cancel, expects exactly one opening; a nullptr
        // choice expects none.
        EXPECT_EQ(geoeffnet, f.wahl ? 1 : 0);
        if (f.wahl) {
            // The list is preset with the trimmed input.
            EXPECT_EQ(vorgabe, QString::fromUtf8(f.wert).trimmed());
        }
        EXPECT_EQ(p.ok, f.ok);
        if (f.ok)
            EXPECT_EQ(p.wert, QString::fromUtf8(f.gespeichert));
        else
            EXPECT_EQ(p.text, QStringLiteral("Note wurde nicht gespeichert"));
    }
}

TEST_F(KLRegeln, QuickEntryTakesTwoDigitsAndEndsWhenUsed)
{
    KLSchnellEingabe s;
    // Each text is refused and leaves the entry inactive; "27" shows that two digits alone are not
    // enough.
    for (const char* keine : {"27", "2+", "123", "7", "", "a2", "0 1"}) {
        EXPECT_FALSE(s.Aenderung(3, QString::fromLatin1(keine))) << keine;
        EXPECT_FALSE(s.aktiv);
    }
    // Spaces around the digits are trimmed, and the two digits are kept apart as v1 and v2.
    ASSERT_TRUE(s.Aenderung(3, QStringLiteral(" 23 ")));
    EXPECT_EQ(s.v1, QStringLiteral("2"));
    EXPECT_EQ(s.v2, QStringLiteral("3"));
    // Another row's check does not take it, and ends it all the same.
    QString wert = QStringLiteral("5");
    // The row number does not match, so the value is left as it was, yet the entry is ended.
    EXPECT_FALSE(s.Nimm(4, wert));
    EXPECT_EQ(wert, QStringLiteral("5"));
    EXPECT_FALSE(s.aktiv);
    // In its row it gives the first digit once.
    ASSERT_TRUE(s.Aenderung(3, QStringLiteral("23")));
    // In the entry's row, Nimm puts v1 into the value and ends the entry. The second call
    // therefore leaves "4" alone.
    EXPECT_TRUE(s.Nimm(3, wert));
    EXPECT_EQ(wert, QStringLiteral("2"));
    wert = QStringLiteral("4");
    EXPECT_FALSE(s.Nimm(3, wert));
    EXPECT_EQ(wert, QStringLiteral("4"));
    // A later change of the editor's text drops an unused quick entry.
    ASSERT_TRUE(s.Aenderung(3, QStringLiteral("23")));
    // A change that is not itself a quick entry still clears the pending one.
    EXPECT_FALSE(s.Aenderung(3, QStringLiteral("2")));
    EXPECT_FALSE(s.aktiv);
}

TEST_F(KLRegeln, HintsNameThePupilAndTheValue)
{
    const QString name = QStringLiteral("Muster, Anna");
    // A hint is the name, a colon, an empty line, then the label and value; the absence sum adds
    // "Stunde(n)".
    EXPECT_EQ(KLHinweis(klFS, true, name, QStringLiteral("12"), {}),
              QStringLiteral("Muster, Anna: \n\nFehlstundensumme: 12 Stunde(n)"));
    // With an empty value the label stands alone, without the unit.
    EXPECT_EQ(KLHinweis(klUFS, true, name, QString(), {}),
              QStringLiteral("Muster, Anna: \n\nSumme der unentschuldigten Fehlstunden: "));
    // A grade code is shown by its word: "2" becomes "gut".
    EXPECT_EQ(KLHinweis(klNW, true, name, QStringLiteral("2"), {}),
              QStringLiteral("Muster, Anna: \n\nBereichsnote Naturwissenschaft: gut"));
    // For a remark, the fifth argument's text follows after an empty line, followed by the key
    // help; the fourth argument "x" does not appear.
    EXPECT_EQ(KLHinweis(klZB, true, name, QStringLiteral("x"), QStringLiteral("Versetzt.")),
              QStringLiteral("Muster, Anna: \n\nZeugnisbemerkung: \n\nVersetzt.\n\nBearbeiten: Taste: F2 o. Enter o. Einfg.\nLöschen: Taste: Entf."));
    // The name column gives a fixed caption instead of a pupil's hint.
    EXPECT_EQ(KLHinweis(klName, true, name, name, {}), QStringLiteral("Angabe zu Fehlstunden, Lernbereichsnoten, Bemerkungen"));
    // With false, the name line is left out and only the label remains.
    EXPECT_EQ(KLHinweis(klAL, false, {}, {}, {}), QStringLiteral("Bereichsnote Arbeitslehre: "));
}

TEST_F(KLRegeln, NewMeasureOfEachKind)
{
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 2;
    WLQDat.Lehrer.Name = QStringLiteral("Müller, Eva");
    WLQDat.Lehrer.ID = 42;
    tLeistung l;
    l.S_GUID = QStringLiteral("{S-1}");
    l.NachVorName = QStringLiteral("Muster, Anna");
    l.Klasse = QStringLiteral("7a");
    l.FachBez = QStringLiteral("Deutsch");
    l.KurzBez = QStringLiteral("D-7a");
    l.Fach_ID = 3;
    // The pupil id 17 is passed through. The class-teacher id is the teacher's 42 only when the
    // third argument is true, else -1. CanEdit follows the RO lock, as the next lines show.
    const tFMMeta m = FMMetaAusLeistung(l, 17, true);
    EXPECT_EQ(m.Schueler_ID, 17);
    EXPECT_EQ(m.SchulnrEigner, -1);
    EXPECT_EQ(m.KLehrer_ID, 42);
    EXPECT_EQ(m.Kurs_ID, -1);
    EXPECT_TRUE(m.CanEdit);
    EXPECT_EQ(FMMetaAusLeistung(l, 17, false).KLehrer_ID, -1);
    WLQDat.LAPara.NoEdit.RO = true;
    EXPECT_FALSE(FMMetaAusLeistung(l, 17, true).CanEdit);

    // A general measure keeps the given pupil id 5012 and has no subject, course or grade row.
    // EingabeFertig starts as "-".
    const tFoerderMassnahme a = NeueFoerderMassnahme(m, FMArt::Allgemein, QStringLiteral("{G}"), 46000.5, 5012);
    EXPECT_EQ(a.Schueler_ID, 5012);
    EXPECT_EQ(a.Lehrer_ID, 42);
    EXPECT_EQ(a.Fach_ID, -1);
    EXPECT_EQ(a.Kurs_ID, -1);
    EXPECT_EQ(a.Leistung_ID, -1);
    EXPECT_EQ(a.Faecher, QString());
    EXPECT_EQ(a.EingabeFertig, QStringLiteral("-"));
    // Checks year and section in one comparison: 2025*10+2 = 20252.
    EXPECT_EQ(a.Jahr * 10 + a.Abschnitt, 20252);
    // A subject measure takes the subject and course name from the grade row. With -7 passed, its
    // pupil id reads -1.
    const tFoerderMassnahme f = NeueFoerderMassnahme(m, FMArt::Fachbezogen, QStringLiteral("{F}"), 46000.5, -7);
    EXPECT_EQ(f.Schueler_ID, -1);
    EXPECT_EQ(f.Fach_ID, 3);
    EXPECT_EQ(f.Faecher, QStringLiteral("Deutsch"));
    EXPECT_EQ(f.Fach, QString());
    EXPECT_EQ(f.Kurs, QStringLiteral("D-7a"));

    // '+' writes "Aufnehmen:" followed by one space, '-' and 'e' write "Löschen:" and
    // "Bearbeiten:" followed by two spaces. The course teacher is the current teacher.
    EXPECT_EQ(ProtFMText(f, u'+'), QStringLiteral("Fördermaßnahme: Aufnehmen: Fach:  Fächer: Deutsch LK: Müller, Eva"));
    EXPECT_EQ(ProtFMText(f, u'-'), QStringLiteral("Fördermaßnahme: Löschen:  Fach:  Fächer: Deutsch LK: Müller, Eva"));
    EXPECT_EQ(ProtFMText(f, u'e'), QStringLiteral("Fördermaßnahme: Bearbeiten:  Fach:  Fächer: Deutsch LK: Müller, Eva"));
    // A new GUID is 8-4-4-4-12 uppercase hex digits in braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(NeueGUID())
                    .hasMatch());
}

TEST_F(KLRegeln, FormComparisonCoversEveryEditableField)
{
    tFoerderMassnahme fm;
    fm.EingabeFertig = QStringLiteral("-");
    fm.Lehrer = QStringLiteral("Müller, Eva");
    // Each lambda changes exactly one field that the form shows. One comparison per field shows
    // that none of them is left out.
    const std::function<void(tFoerderMassnahme&)> aenderungen[] = {
        [](auto& f) { f.Faecher = QStringLiteral("D"); },
        [](auto& f) { f.Inhaltl_Prozessbez_Komp = QStringLiteral("x"); },
        [](auto& f) { f.Methodische_Komp = QStringLiteral("x"); },
        [](auto& f) { f.Lern_Arbeitsverhalten = QStringLiteral("x"); },
        [](auto& f) { f.Massn_Inhaltl_Prozessbez_Komp = QStringLiteral("x"); },
        [](auto& f) { f.Massn_Methodische_Komp = QStringLiteral("x"); },
        [](auto& f) { f.Massn_Lern_Arbeitsverhalten = QStringLiteral("x"); },
        [](auto& f) { f.Verantwortlichkeit_Eltern = QStringLiteral("x"); },
        [](auto& f) { f.Verantwortlichkeit_Schueler = QStringLiteral("x"); },
        [](auto& f) { f.Zeitrahmen_von_Datum = 46000; },
        [](auto& f) { f.Zeitrahmen_bis_Datum = 46000; },
        [](auto& f) { f.Ueberpruefung_Datum = 46000; },
        [](auto& f) { f.Naechstes_Beratungsgespraech = 46000; },
        [](auto& f) { f.EingabeFertig = QStringLiteral("+"); },
    };
    int i = 0;
    for (const auto& aendern : aenderungen) {
        // A fresh copy on every pass, so each change is tested alone.
        tFoerderMassnahme form = fm;
        aendern(form);
        EXPECT_TRUE(MassnahmeGeaendert(form, fm)) << i;
        tFoerderMassnahme neu = fm;
        // UebernimmFormular copies the form's fields into neu, after which the comparison must
        // find no difference. Lehrer must keep the stored teacher.
        UebernimmFormular(form, neu);
        // The index only grows in the last message, so both messages of a pass name the same
        // lambda.
        EXPECT_FALSE(MassnahmeGeaendert(form, neu)) << i++;
        EXPECT_EQ(neu.Lehrer, fm.Lehrer);
    }
    // Fields the form does not show are no change; an empty flag reads as not finished.
    tFoerderMassnahme form = fm;
    form.Lehrer = QStringLiteral("Anders");
    form.EingabeFertig.clear();
    // Lehrer is not compared, and an empty EingabeFertig equals the stored "-".
    EXPECT_FALSE(MassnahmeGeaendert(form, fm));
}

} // namespace
