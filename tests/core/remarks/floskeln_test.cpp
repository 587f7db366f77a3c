/*
 * Tests the remark-phrase functions: filling pupil placeholders, picking gender groups, scanning
 * "#" abbreviations, expanding them from phrase lines, filtering by group, subject and year, group
 * colours and the character counter. Phrase and group lines are built by zeile from separate
 * fields, and pupils by schueler with fixed surname, class and year that the expected texts rely
 * on. The fixture puts a recording choice callback in place through SetFloskelAuswahl before each
 * test and restores the previous one afterwards, so expansion with several matches can be steered
 * by antwort and checked through the recorded arguments. TearDown also resets the global WLQDat.
 */
#include "core/remarks/floskeln.h"

#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Joins the fields with FeldTrenner into one line in the form the tested functions parse; for
// phrases the fields are abbreviation, text, group, subject, an empty fifth field and year, so the
// column title checked below names the first five.
QString zeile(std::initializer_list<const char*> felder)
{
    QStringList l;
    for (const char* f : felder)
        l << QString::fromUtf8(f);
    return l.join(FeldTrenner);
}

// The expected strings depend on these values: $Name$ becomes "Muster", $Klasse$ "5a" and $JG$
// "05".
tKaltorSchueler schueler(const char* vorname, int geschlecht)
{
    tKaltorSchueler s;
    s.Vorname = QString::fromUtf8(vorname);
    s.NachName = QStringLiteral("Muster");
    s.Klasse = QStringLiteral("5a");
    s.ASDJahrgang = QStringLiteral("05");
    s.Geschlecht = geschlecht;
    return s;
}

// Records what the phrase choice was offered and answers with a set index.
class FloskelnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetFloskelAuswahl returns the callback in place before, kept in vorher_ so TearDown can
        // put it back and no test leaks this stub into the next.
        vorher_ = SetFloskelAuswahl([this](const QStringList& zeilen, const QString& caption, const QString& vorgabe,
                                           const QString& titel) {
            ++auswahlAufrufe;
            angeboten = zeilen;
            this->caption = caption;
            this->vorgabe = vorgabe;
            this->titel = titel;
            return antwort;
        });
    }
    void TearDown() override
    {
        SetFloskelAuswahl(vorher_);
        // Replaces the global WLQDat with a default one so state one test leaves there cannot
        // reach the next.
        WLQDat = TWLQDat{};
    }

    // Index the stub returns; -1 makes the expansion keep the typed text, as the "#Lesen" cancel
    // case shows.
    int antwort = -1;
    int auswahlAufrufe = 0;
    QStringList angeboten;
    QString caption, vorgabe, titel;

    // Lesen1 and Lesen2 share the prefix "Lesen", so "#Lesen" matches two lines and the choice is
    // asked; "Team Arbeit" holds a blank and can only be reached by a quoted abbreviation.
    const QStringList floskeln = {
        zeile({"#A1", "$Vorname$ arbeitet sorgfältig.", "ASV", "", "", ""}),
        zeile({"B2", "$Vorname$ hilft anderen.", "ASV", "", "", ""}),
        zeile({"Lesen1", "$Vorname$ liest flüssig.", "FACH", "D", "", "05"}),
        zeile({"Lesen2", "$Vorname$ liest sinnerfassend.", "FACH", "D", "", "05"}),
        zeile({"Team Arbeit", "$Vorname$ arbeitet gern im Team.", "ASV", "", "", ""}),
    };

private:
    FloskelAuswahlFn vorher_;
};

// Code 3 gives the male forms and every other code the female ones, for example Kolleg$EIn$
// becomes "Kollege" for 3 but "Kollegin" for 4 and 0, and &lacht%lächelt& picks its first or
// second part the same way.
TEST_F(FloskelnTest, PlaceholdersBySexCode)
{
    const QString text = QStringLiteral("$Name$ zeigt $seinihr$ Können; $SeinIhr$ Heft und $seineihre$ Mappe. "
                                        "$ErSie$ ist Kolleg$EIn$, Klassensprecher$weibl$ der $Klasse$ ($JG$). "
                                        "$Anrede$ Eltern, $anrede$ Noten, $SeineIhre$ Art: $ersie$ &lacht%lächelt&.");
    struct Fall {
        int geschlecht;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {3, "Muster zeigt sein Können; Sein Heft und seine Mappe. Er ist Kollege, Klassensprecher der 5a (05). "
            "Seine Eltern, seine Noten, Seine Art: er lacht."},
        {4, "Muster zeigt ihr Können; Ihr Heft und ihre Mappe. Sie ist Kollegin, Klassensprecherin der 5a (05). "
            "Ihre Eltern, ihre Noten, Ihre Art: sie lächelt."},
        // Any code but 3 takes the female forms, gender groups included, and ends.
        {0, "Muster zeigt ihr Können; Ihr Heft und ihre Mappe. Sie ist Kollegin, Klassensprecherin der 5a (05). "
            "Ihre Eltern, ihre Noten, Ihre Art: sie lächelt."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ReplaceSchuelerPlaceholders(text, schueler("Anna", f.geschlecht), false), QString::fromUtf8(f.erwartet))
            << f.geschlecht;
}

// A blank is put in where a placeholder directly follows a letter, digit, punctuation mark, "#" or
// another placeholder, but not after "("; the ending placeholders $EIn$ and $weibl$ stay glued and
// match in any case, while the others match only as written.
TEST_F(FloskelnTest, PlaceholderSpacingAndMatching)
{
    struct Fall {
        const char* text;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"Keine Platzhalter, keine #-Zeichen? Bleibt so.", "Keine Platzhalter, keine #-Zeichen? Bleibt so."},
        {"Schüler$Name$", "Schüler Muster"},         // glued to a word
        {"3$Name$", "3 Muster"},                      // to a digit
        {"a,$Name$;$Klasse$.$JG$", "a, Muster; 5a. 05"},
        {"$Name$$Klasse$", "Muster 5a"},              // to the placeholder before
        {"#$Name$", "# Muster"},
        {"($Name$)", "(Muster)"},                     // other characters stay as typed
        {"$Name$ ist da", "Muster ist da"},           // at the start no blank
        {"Schüler$EIn$ Schüler$weibl$", "Schülerin Schülerin"}, // word endings stay attached
        {"Schüler$ein$ Schüler$WEIBL$", "Schülerin Schülerin"}, // the endings in any case
        {"$name$ und $ERSIE$", "$name$ und $ERSIE$"}, // the others only as written
        {"Preis: 5 $", "Preis: 5 $"},                 // a lone "$"
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ReplaceSchuelerPlaceholders(QString::fromUtf8(f.text), schueler("Anna", 4), false),
                  QString::fromUtf8(f.erwartet))
            << f.text;
}

// With the once flag the first $Vorname$ gives the name and later ones a pronoun, capitalised
// after ".", "!" or "?" and lower case after a comma; if the first name already stands in the text
// before the first placeholder, even that placeholder becomes a pronoun. Without the flag every
// spelling gives the name.
TEST_F(FloskelnTest, FirstNameOnceThenPronouns)
{
    struct Fall {
        const char* text;
        const char* vorname;
        int geschlecht;
        bool einmal;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"$Vorname$ liest gern. $vorname$ schreibt, und $VORNAME$ rechnet.", "Anna", 4, false,
         "Anna liest gern. Anna schreibt, und Anna rechnet."},
        {"$Vorname$ liest gern. $Vorname$ schreibt, und $Vorname$ rechnet.", "Anna", 4, true,
         "Anna liest gern. Sie schreibt, und sie rechnet."},
        {"$Vorname$ liest gern! $Vorname$ schreibt? $Vorname$ rechnet.", "Ben", 3, true,
         "Ben liest gern! Er schreibt? Er rechnet."},
        // Already written before the first placeholder: no second mention.
        {"Ben ist neu. $Vorname$ lernt schnell.", "Ben", 3, true, "Ben ist neu. Er lernt schnell."},
        {"Das ist $Vorname$, $Vorname$ lacht.", "Ben", 3, true, "Das ist Ben, er lacht."},
        // Sex code 0 takes the female forms.
        {"$Vorname$ liest. $Vorname$ schreibt.", "Kim", 0, true, "Kim liest. Sie schreibt."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ReplaceSchuelerPlaceholders(QString::fromUtf8(f.text), schueler(f.vorname, f.geschlecht), f.einmal),
                  QString::fromUtf8(f.erwartet))
            << f.text;
}

// Only a group of two "&" around exactly one "%" is replaced: three parts, an unclosed group, "&&"
// and lone ampersands stay as typed, and an empty part is allowed, so "&%in&" gives nothing for
// code 3. Codes 4 and 7 both take the female part.
TEST_F(FloskelnTest, OnlyWellFormedGenderGroupsArePicked)
{
    struct Fall {
        const char* text;
        const char* maennlich;
        const char* weiblich;
    };
    const Fall faelle[] = {
        {"Kunst & Musik & Sport", "Kunst & Musik & Sport", "Kunst & Musik & Sport"},
        {"&er%sie& und &er%sie&", "er und er", "sie und sie"},
        {"Schüler&%in& & Lehrer", "Schüler & Lehrer", "Schülerin & Lehrer"},
        {"A & 50% B & C", "A & 50% B & C", "A & 50% B & C"},
        {"Kunst & Musik: &Er%Sie& malt.", "Kunst & Musik: Er malt.", "Kunst & Musik: Sie malt."},
        {"&a%b%c& bleibt", "&a%b%c& bleibt", "&a%b%c& bleibt"},
        {"offen &er%sie", "offen &er%sie", "offen &er%sie"},
        {"&&", "&&", "&&"},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(ResolveGenderGroups(QString::fromUtf8(f.text), 3), QString::fromUtf8(f.maennlich)) << f.text;
        EXPECT_EQ(ResolveGenderGroups(QString::fromUtf8(f.text), 4), QString::fromUtf8(f.weiblich)) << f.text;
        EXPECT_EQ(ResolveGenderGroups(QString::fromUtf8(f.text), 7), QString::fromUtf8(f.weiblich)) << f.text;
    }
}

// An abbreviation runs from "#" to the next blank or "#", keeping characters such as ( ) % & * +
// §, though "#C-3." yields "C-3" without the full stop; a quoted one runs to its closing quote,
// quotes and blank included, or to the end if unclosed, and a "#" followed by a blank yields
// nothing.
TEST_F(FloskelnTest, AbbreviationsAreScannedAsWritten)
{
    struct Fall {
        const char* text;
        QStringList kuerzel;
    };
    const Fall faelle[] = {
        {"ohne", {}},
        {"#A1", {"A1"}},
        {"#A1#B2 und #C-3.", {"A1", "B2", "C-3"}},
        {"#\"Team Arbeit\" ok", {"\"Team Arbeit\""}},
        {"# leer #", {}},
        {"x#ab(c)%&*+§ y", {"ab(c)%&*+§"}},
        {"#\"offen bis zum Ende", {"\"offen bis zum Ende"}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(FloskelKuerzel(QString::fromUtf8(f.text)), f.kuerzel) << f.text;
}

// Each abbreviation is replaced by its phrase with placeholders filled and the name used once, so
// "#A1#B2" gives "Anna ... Sie hilft"; a line is found regardless of case, one match is taken
// directly, several ask the callback, and a cancel or no match leaves the text as typed.
TEST_F(FloskelnTest, ExpansionTakesOneMatchAndAsksAmongSeveral)
{
    struct Fall {
        const char* text;
        int antwort;
        const char* erwartet;
        int fragen;
    };
    const Fall faelle[] = {
        {"#A1", -1, "Anna arbeitet sorgfältig.", 0},              // its own line by "#A1"
        {"#a1 Gut.", -1, "Anna arbeitet sorgfältig. Gut.", 0},    // any case
        {"#B2", -1, "Anna hilft anderen.", 0},                    // the one line holding "B2"
        {"#\"team arbeit\"", -1, "Anna arbeitet gern im Team.", 0}, // quoted, with a blank
        {"#A1#B2", -1, "Anna arbeitet sorgfältig. Sie hilft anderen.", 0},
        {"#Lesen", 1, "Anna liest sinnerfassend.", 1},            // two lines: the teacher picks
        {"#Lesen", -1, "#Lesen", 1},                              // ... or cancels
        {"#XYZ bleibt", -1, "#XYZ bleibt", 0},
    };
    for (const Fall& f : faelle) {
        antwort = f.antwort;
        auswahlAufrufe = 0;
        EXPECT_EQ(ExpandFloskeln(QString::fromUtf8(f.text), schueler("Anna", 4), floskeln, true),
                  QString::fromUtf8(f.erwartet))
            << f.text;
        EXPECT_EQ(auswahlAufrufe, f.fragen) << f.text;
    }
    // Runs the two-match expansion again to check what the callback receives: the matching lines
    // in list order, the abbreviation without "#" as default, and the caption and column title.
    antwort = 0;
    ExpandFloskeln(QStringLiteral("#Lesen"), schueler("Anna", 4), floskeln, false);
    EXPECT_EQ(caption, QStringLiteral("Floskel wählen"));
    EXPECT_EQ(vorgabe, QStringLiteral("Lesen"));
    EXPECT_EQ(titel, QStringLiteral("Ken;Text;Grp.;Fach;Niv."));
    EXPECT_EQ(angeboten, (QStringList{floskeln[2], floskeln[3]}));
}

// Without a callback several matches give an empty result, as does an empty quoted abbreviation,
// while a single exact match still returns its phrase text.
TEST_F(FloskelnTest, WithoutAChoiceInstalledSeveralMatchesStayAsTyped)
{
    SetFloskelAuswahl(nullptr);
    EXPECT_EQ(SelectFloskel(QStringLiteral("Lesen"), floskeln), QString());
    EXPECT_EQ(SelectFloskel(QStringLiteral("\"\""), floskeln), QString());
    EXPECT_EQ(SelectFloskel(QStringLiteral("Lesen1"), floskeln), QStringLiteral("$Vorname$ liest flüssig."));
}

TEST_F(FloskelnTest, GroupFilterComparesWholeItems)
{
    // The list parse drops brackets and empty items; the text form ends every item with a comma;
    // EnthaeltGruppe compares whole items ignoring case, so "BASV" does not hold "ASV" but "asv"
    // does.
    EXPECT_EQ(FloskelGruppenListe(QStringLiteral("[ASV], FACH,,BASV")), (QStringList{"ASV", "FACH", "BASV"}));
    EXPECT_EQ(FloskelGruppenText({"ASV", "FACH"}), QStringLiteral("ASV,FACH,"));
    EXPECT_FALSE(EnthaeltGruppe({"BASV"}, QStringLiteral("ASV")));
    EXPECT_TRUE(EnthaeltGruppe({"BASV", "asv"}, QStringLiteral("ASV")));

    struct Speichern {
        QStringList tags;
        const char* extra;
        const char* erwartet;
    };
    // Items equal to the extra group in any case are left out, for example {"BASV","asv","FACH"}
    // with "ASV" gives "BASV,FACH,"; an empty list gives an empty text.
    const Speichern speichern[] = {
        {{"BASV", "ASV"}, "ASV", "BASV,"},
        {{"BASV", "asv", "FACH"}, "ASV", "BASV,FACH,"},
        {{"ASVX"}, "ASV", "ASVX,"},
        {{"ASV"}, "", "ASV,"},
        {{}, "FACH", ""},
    };
    for (const Speichern& s : speichern)
        EXPECT_EQ(FloskelGruppenSpeichern(s.tags, QString::fromUtf8(s.extra)), QString::fromUtf8(s.erwartet)) << s.extra;

    struct Bedingung {
        QStringList tags;
        const char* weg;
        const char* dazu;
        QStringList erwartet;
    };
    // The first text is removed and the second added only when no item already equals it in any
    // case.
    const Bedingung bedingungen[] = {
        {{"BASV"}, "", "ASV", {"BASV", "ASV"}}, // "BASV" does not hide "ASV"
        {{"ASV", "FACH"}, "", "asv", {"ASV", "FACH"}},
        {{"ASV", "FACH"}, "asv", "", {"FACH"}},
        {{"ASV"}, "ASV", "", {}},
        {{}, "", "", {}},
    };
    for (const Bedingung& b : bedingungen)
        EXPECT_EQ(FloskelGruppenBedingung(b.tags, QString::fromUtf8(b.weg), QString::fromUtf8(b.dazu)), b.erwartet)
            << b.weg << "/" << b.dazu;
}

// Every set condition must hold: groups and subject ignore case ("fach" passes "FACH", "d" passes
// "D"), the year is compared with the sixth field, an empty filter passes every line and an
// unknown group passes none.
TEST_F(FloskelnTest, PhraseFilterTable)
{
    const QString asv = zeile({"A1", "Text", "ASV", "", "", ""});
    const QString basv = zeile({"B1", "Text", "BASV", "", "", ""});
    const QString deutsch5 = zeile({"F1", "Text", "FACH", "D", "", "05"});
    const QString mathe6 = zeile({"F2", "Text", "fach", "M", "", "06"});
    struct Fall {
        FloskelFilter filter;
        std::vector<bool> passt; // asv, basv, deutsch5, mathe6
    };
    const Fall faelle[] = {
        {{}, {true, true, true, true}},
        {{{"ASV"}, {}, {}}, {true, false, false, false}},
        {{{"asv", "FACH"}, {}, {}}, {true, false, true, true}},
        {{{"FACH"}, "d", {}}, {false, false, true, false}},
        {{{}, {}, "06"}, {false, false, false, true}},
        {{{"FACH"}, "D", "06"}, {false, false, false, false}},
        {{{"GIBTSNICHT"}, {}, {}}, {false, false, false, false}},
    };
    for (const Fall& f : faelle) {
        const QStringList zeilen = {asv, basv, deutsch5, mathe6};
        for (int i = 0; i < zeilen.size(); ++i)
            EXPECT_EQ(FloskelPasst(zeilen[i], f.filter), f.passt[i])
                << f.filter.gruppen.join(u'^').toStdString() << " " << f.filter.fach.toStdString() << " "
                << f.filter.jahrgang.toStdString() << " line " << i;
    }
}

// The colour field is read as a Windows colour number with red in the low byte: 12639424 is
// 0xC0DCC0, giving red 192, green 220, blue 192, and 255 gives pure red. The group name is trimmed
// and matched ignoring case; a non-numeric field, 0 or an unknown group give white.
TEST_F(FloskelnTest, GroupColourIsAWindowsColourNumber)
{
    const QStringList gruppen = {zeile({"ASV", "Arbeits- und Sozialverhalten", "ALLG", "12639424"}),
                                 zeile({"FACH", "Fachbezogene Bemerkungen", "", "clCream"}),
                                 zeile({"NULL", "Null", "", "0"}), zeile({"ROT", "Rot", "", "255"})};
    EXPECT_EQ(GetFloskelGruppeFarbe(QStringLiteral(" asv "), gruppen), QColor(192, 220, 192));
    EXPECT_EQ(GetFloskelGruppeFarbe(QStringLiteral("ROT"), gruppen), QColor(255, 0, 0));
    EXPECT_EQ(GetFloskelGruppeFarbe(QStringLiteral("FACH"), gruppen), QColor(Qt::white));
    EXPECT_EQ(GetFloskelGruppeFarbe(QStringLiteral("NULL"), gruppen), QColor(Qt::white));
    EXPECT_EQ(GetFloskelGruppeFarbe(QStringLiteral("XYZ"), gruppen), QColor(Qt::white));
}

TEST_F(FloskelnTest, CounterCountsLineBreaksTwiceAndTurnsRedAtTheMaximum)
{
    // A line break counts as two characters whether written as "\n" or "\r\n": four letters plus
    // two give 6.
    EXPECT_EQ(ZeichenZahl(QStringLiteral("ab\ncd")), 6);
    EXPECT_EQ(ZeichenZahl(QStringLiteral("ab\r\ncd")), 6);
    EXPECT_EQ(ZeichenZahl(QString()), 0);
    EXPECT_EQ(MitCRLF(QStringLiteral("a\nb\r\nc\rd")), QStringLiteral("a\r\nb\r\nc\r\nd"));
    EXPECT_EQ(MitLF(QStringLiteral("a\r\nb\rc")), QStringLiteral("a\nb\nc"));

    struct Fall {
        int n, max;
        const char* text;
        QColor hintergrund, schrift;
    };
    // Below the maximum the counter is light green on black, at or above it red with white text; a
    // maximum of 0 or less shows no limit and leaves the background an invalid QColor.
    const Fall faelle[] = {
        {499, 500, "499 Zeichen (max. 500)", QColor(192, 220, 192), QColor(Qt::black)},
        {500, 500, "500 Zeichen (max. 500)", QColor(255, 0, 0), QColor(Qt::white)},
        {612, 500, "612 Zeichen (max. 500)", QColor(255, 0, 0), QColor(Qt::white)},
        {12, 0, "12 Zeichen", QColor(), QColor(Qt::black)},
        {12, -1, "12 Zeichen", QColor(), QColor(Qt::black)},
    };
    for (const Fall& f : faelle) {
        const ZeichenAnzeige a = ZeichenZahlAnzeige(f.n, f.max);
        EXPECT_EQ(a.text, QString::fromUtf8(f.text));
        EXPECT_EQ(a.hintergrund, f.hintergrund) << f.text;
        EXPECT_EQ(a.schrift, f.schrift) << f.text;
    }
}

} // namespace
