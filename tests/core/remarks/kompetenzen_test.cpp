/*
 * Checks the competence-line helpers against fixed tables: putting, replacing or dropping a line's
 * level suffix, building lines from entries, and checking typed values along with the offered
 * value list and the step hints. Each test loops over its cases and streams the input into the
 * failure message, so a failing case names itself.
 */
#include "core/remarks/kompetenzen.h"

#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Separator handed to every helper; because the lines already end in it, a suffix shows up as
// "||KN:step:value".
const QChar K = u'|';

TEST(Kompetenzen, LevelSuffixIsReplacedNeverAdded)
{
    struct Fall {
        const char* zeile;
        int stufe;
        const char* wert;
        const char* erwartet;
    };
    // Steps 0 and 5 and an empty value all give the bare line; in these cases only steps 1 to 4
    // with a value carry a suffix, e.g. step 2 with "X" appends "|KN:2:X".
    const Fall faelle[] = {
        {"D5.1|Deutsch|Sprechen|", 2, "X", "D5.1|Deutsch|Sprechen||KN:2:X"},
        {"D5.1|Deutsch|Sprechen||KN:1:3", 4, "1", "D5.1|Deutsch|Sprechen||KN:4:1"},
        // A stored suffix without ":" is replaced, not followed by a second one.
        {"D5.1|Deutsch|Sprechen||KN:X", 3, "2", "D5.1|Deutsch|Sprechen||KN:3:2"},
        {"D5.1|Deutsch|Sprechen||KN:X", 0, "", "D5.1|Deutsch|Sprechen|"},
        {"D5.1|Deutsch|Sprechen|", 0, "X", "D5.1|Deutsch|Sprechen|"},
        {"D5.1|Deutsch|Sprechen|", 5, "X", "D5.1|Deutsch|Sprechen|"},
        {"D5.1|Deutsch|Sprechen|", 1, "", "D5.1|Deutsch|Sprechen|"},
        // "KN:" without the separator before it is part of the text.
        {"D5.1|Deutsch|Begriffe KN: kennen|", 1, "X", "D5.1|Deutsch|Begriffe KN: kennen||KN:1:X"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(KompetenzZeile(QString::fromUtf8(f.zeile), f.stufe, QString::fromUtf8(f.wert), K),
                  QString::fromUtf8(f.erwartet))
            << f.zeile;
}

TEST(Kompetenzen, LinesAreBuiltInTheirOwnOrderWithTheLastFilledStep)
{
    const QList<KompetenzEintrag> eintraege = {
        {"A|D|eins|", {"", "X", "", ""}},
        {"B|D|zwei|", {"", "", "", ""}},
        {"C|D|drei|", {"1", "", "", "3"}}, // several cells: the last one counts
        {"D|D|vier||KN:7:X", {"", "", "2", ""}},
    };
    // The step is the last filled cell's position plus one: "C" has cells 0 and 3 filled, so it
    // gets KN:4:3. "D" swaps its stored KN:7 for KN:3:2 from cell 2, and "B" has no filled cell,
    // so it stays bare.
    EXPECT_EQ(KompetenzZeilenBauen(eintraege, K),
              (QStringList{"A|D|eins||KN:2:X", "B|D|zwei|", "C|D|drei||KN:4:3", "D|D|vier||KN:3:2"}));
}

TEST(Kompetenzen, TypedValuesAreCheckedAndUpperCased)
{
    struct Fall {
        const char* eingabe;
        bool gueltig;
        const char* wert;
    };
    // Values are trimmed and upper-cased in place even when refused ("xx" becomes "XX"). Blanks
    // pass as an empty value, X, 2 and 3 pass, and 0 and 4 do not.
    const Fall faelle[] = {{"x", true, "X"}, {" 2 ", true, "2"}, {"", true, ""},     {"  ", true, ""},
                           {"3", true, "3"}, {"4", false, "4"},  {"xx", false, "XX"}, {"0", false, "0"}};
    for (const Fall& f : faelle) {
        QString w = QString::fromUtf8(f.eingabe);
        EXPECT_EQ(KompetenzWertGueltig(w), f.gueltig) << f.eingabe;
        EXPECT_EQ(w, QString::fromUtf8(f.wert)) << f.eingabe;
    }
    const QStringList werte = KompetenzWerte();
    ASSERT_EQ(werte.size(), 4);
    EXPECT_EQ(werte[0], QStringLiteral("X") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (ohne Niveaustufe)"));
    EXPECT_EQ(werte[3], QStringLiteral("3") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (Niveaustufe = 3)"));
    EXPECT_EQ(KompetenzStufeHinweis(2), QStringLiteral("Kompetenzstufe: \"Gelingt dir recht gut\""));
    EXPECT_EQ(KompetenzStufeHinweis(5), QString());
}

} // namespace
