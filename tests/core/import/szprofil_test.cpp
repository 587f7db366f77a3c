// Column profiles: the assignment rows, profile text to columns and back, and "*.szp"
// files as encrypted INI files (read back by wlq-inicrypt, the way a person would look).
#include "core/import/szprofil.h"

#include "core/config/keyconfig.h"
#include "core/state/wlqdat.h"
#include "support/configfixture.h"
#include "support/png.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

// With a single part-grade entry ("1" and the type joined by FeldTrenner), SZFelder gives 15 rows.
// The entry's type is the last row, at index 14, with the remark "Teilleistung"; fixed fields such
// as Name at 1 and Warnung at 12 come before it.
TEST(SZProfil, ProfileTextSpreadOverTheRowsAndBuiltBack)
{
    const QList<SZFeld> felder = SZFelder({QStringLiteral("1") + FeldTrenner + QStringLiteral("Klassenarbeit/Klausur")});
    ASSERT_EQ(felder.size(), 15);
    EXPECT_EQ(felder[1].Feld, "Name");
    EXPECT_EQ(felder[1].Bemerkung, "Nachname, Vorname");
    EXPECT_EQ(felder[12].Feld, "Warnung");
    EXPECT_EQ(felder[14].Feld, "Klassenarbeit/Klausur");
    EXPECT_EQ(felder[14].Bemerkung, "Teilleistung");

    // One profile text, the (row, column) pairs SZSpalten must set, and the text SZText must build
    // back from those columns.
    struct Fall {
        QString sz;
        QList<QPair<int, int>> gesetzt; // row, column; all others -1
        QString zurueck;
    };
    // Rows used here: Klasse 0, Name 1, Fach 4, Pkte. 8, and the part-grade type 14. A value that
    // is no number, or is -1, sets no column, so nothing of it comes back.
    const QList<Fall> faelle = {
        {"Klasse=2;Name=1;", {{0, 2}, {1, 1}}, "Klasse=2;Name=1;"},
        // A field no row has (a part-grade type gone) is ignored; order follows the rows.
        {"Fach=4;Referat=9;Klasse=2;", {{0, 2}, {4, 4}}, "Klasse=2;Fach=4;"},
        {"Klassenarbeit/Klausur=7;Pkte.=5;", {{8, 5}, {14, 7}}, "Pkte.=5;Klassenarbeit/Klausur=7;"},
        {"Note=x;Kurs=-1;", {}, ""},
        {"", {}, ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.sz.toStdString());
        // Every row starts at -1 and then the case's pairs are set. For example,
        // "Klasse=2;Name=1;" gives soll[0]=2 and soll[1]=1.
        QList<int> soll(felder.size(), -1);
        for (const auto& [r, c] : f.gesetzt)
            soll[r] = c;
        const QList<int> spalten = SZSpalten(f.sz, felder);
        EXPECT_EQ(spalten, soll);
        EXPECT_EQ(SZText(felder, spalten), f.zurueck);
    }
    // SZSpaltenWert trims its input, gives "-1" for a blank one and upper-cases letters.
    EXPECT_EQ(SZSpaltenWert("  "), "-1");
    EXPECT_EQ(SZSpaltenWert(" 3 "), "3");
    EXPECT_EQ(SZSpaltenWert("x"), "X");
}

TEST(SZProfil, ProfileFileRoundTripIsEncryptedAndFailuresAreFalse)
{
    // The program-wide key as the program sets it at start, put back afterwards.
    struct Schluessel {
        // IniSchluessel is global. Its value before the test is kept here and put back by the
        // destructor however the test ends, so later tests see it unchanged.
        QString alt = IniSchluessel;
        ~Schluessel() { IniSchluessel = alt; }
    } schluessel;
    InitSchluessel();
    const QString dir = wlqtest::freshDir(QStringLiteral("szprofil"));
    const QString fn = dir + QStringLiteral("/mein profil.szp");
    ASSERT_TRUE(SaveSZProfil(fn, QStringLiteral("Klasse=2;Name=1;Fach=4;"), true));
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw file must not show the section name in plain text.
    EXPECT_FALSE(f.readAll().contains("SZ-Profil")) << "stored encrypted";
    // Decrypted outside the program through the helper tool with "dec", so this check does not
    // depend on LoadSZProfil.
    const QString klartext = QString::fromUtf8(wlqtest::inicrypt({QStringLiteral("dec"), fn}));
    EXPECT_TRUE(klartext.contains("[SZ-Profil]")) << qPrintable(klartext);
    EXPECT_TRUE(klartext.contains("SZ=Klasse=2;Name=1;Fach=4;")) << qPrintable(klartext);
    EXPECT_TRUE(klartext.contains("UseSZ=1")) << qPrintable(klartext);

    QString sz;
    bool use = false;
    ASSERT_TRUE(LoadSZProfil(fn, sz, use));
    EXPECT_EQ(sz, "Klasse=2;Name=1;Fach=4;");
    EXPECT_TRUE(use);
    // Saving an empty profile with UseSZ off overwrites the file, and loading gives both values
    // back.
    ASSERT_TRUE(SaveSZProfil(fn, QString(), false));
    ASSERT_TRUE(LoadSZProfil(fn, sz, use));
    EXPECT_EQ(sz, "");
    EXPECT_FALSE(use);

    const QString kaputt = dir + QStringLiteral("/kaputt.szp");
    QFile k(kaputt);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    // A plain, unencrypted INI with the right section is refused. So are a missing file, a folder
    // and a path through folders that do not exist.
    k.write("[SZ-Profil]\r\nSZ=Klasse=1;\r\n");
    k.close();
    EXPECT_FALSE(LoadSZProfil(kaputt, sz, use));
    EXPECT_FALSE(LoadSZProfil(dir + QStringLiteral("/fehlt.szp"), sz, use));
    EXPECT_FALSE(LoadSZProfil(dir, sz, use)) << "a folder is no profile";
    EXPECT_FALSE(SaveSZProfil(dir + QStringLiteral("/gibt/es/nicht.szp"), sz, use));
}
