// The report explorer's decisions: grid rows, the selection of a print, its checks and the
// name of a new report file.
#include "core/report/druckauswahl.h"
#include "core/state/wlqdat.h"
#include "support/listenzeile.h"
#include "support/png.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;
using namespace wlq::report;

namespace {
// Sets only class, name, missed hours, Gesamtnote_GS and ASV, so every other column of a
// class-teacher grid row comes from a default-constructed TKSchueler.
TKSchueler schueler(const char* klasse, const char* name, int fs, int al, const char* asv)
{
    TKSchueler s;
    s.Klasse = QString::fromUtf8(klasse);
    s.NachVorName = QString::fromUtf8(name);
    s.SumFehlstd = fs;
    s.Gesamtnote_GS = al;
    s.ASV = QString::fromUtf8(asv);
    return s;
}
} // namespace

TEST(ReportDruckAuswahl, GridRows)
{
    // Each expected grid row puts a 1-based running number before the six fields of its line and a
    // final column after them, "0" for the 5a group and "1" for the Q1 course.
    const QStringList lg = {wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"}), wlqtest::listenZeile({"Q1", "Mathe", "LK1", "M-LK1", "911", "0020"})};
    EXPECT_EQ(LGGridZeilen(lg), (QList<QStringList>{{"1", "5a", "Deutsch", "PUK", "", "-1", "0010", "0"},
                                                    {"2", "Q1", "Mathe", "LK1", "M-LK1", "911", "0020", "1"}}));
    // An empty list still yields one row, eight empty cells wide, the same width as a filled row
    // (number, six fields, final column).
    EXPECT_EQ(LGGridZeilen({}), (QList<QStringList>{QStringList(8, QString())})) << "one blank row";

    // Added out of order on purpose: the expected rows come back sorted by class, then name (7a
    // Berg, 7a Zorn, 7b Alt). A zero in missed hours or in Gesamtnote_GS shows as a blank cell, a
    // non-empty ASV as "X", and the dictionary key ends the row.
    TDictionary<QString, TKSchueler> kl;
    kl.Add(QStringLiteral("{G1}"), schueler("7b", "Alt, Eva", 0, 2, ""));
    kl.Add(QStringLiteral("{G2}"), schueler("7a", "Zorn, Udo", 12, 0, "Fleißig."));
    kl.Add(QStringLiteral("{G3}"), schueler("7a", "Berg, Ole", 3, 1, ""));
    EXPECT_EQ(KLGridZeilen(kl), (QList<QStringList>{{"1", "7a", "Berg, Ole", "3", "", "1", "", "", "", "", "{G3}"},
                                                    {"2", "7a", "Zorn, Udo", "12", "", "", "", "X", "", "", "{G2}"},
                                                    {"3", "7b", "Alt, Eva", "", "", "2", "", "", "", "", "{G1}"}}));
}

TEST(ReportDruckAuswahl, SelectionOfAPrint)
{
    // The IDs are 0-based positions in this list, so "2" picks "c" and "1" picks "b"; "7" lies
    // past the end and "x" is no number.
    const QStringList lg = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Grid order (sorted by the user) decides the order; blank and unknown IDs count nothing.
    EXPECT_EQ(LDAuswahl({{true, "2"}, {false, "0"}, {true, "1"}, {true, ""}, {true, "7"}, {true, "x"}}, lg),
              (QStringList{"c", "b"}));
    // With no ticked row the selection is empty.
    EXPECT_TRUE(LDAuswahl({{false, "0"}}, lg).isEmpty());
    // This is the single blank row that LGGridZeilen gives for an empty list, ticked with an empty
    // ID.
    EXPECT_TRUE(LDAuswahl({{true, ""}}, {}).isEmpty()) << "the blank row of an empty list is never a group";

    TDictionary<QString, TKSchueler> kl;
    kl.Add(QStringLiteral("{A}"), schueler("7a", "A", 0, 0, ""));
    kl.Add(QStringLiteral("{B}"), schueler("7a", "B", 0, 0, ""));
    // Worked: "{B}" takes 1, the ticked but missing "{weg}" uses up 2, the unticked "{A}" is
    // skipped, and the ticked "{A}" takes 3.
    const TDictionary<int, TKSchueler> k = KLAuswahl({{true, "{B}"}, {true, "{weg}"}, {false, "{A}"}, {true, "{A}"}}, kl);
    EXPECT_EQ(k.Keys(), (QList<int>{1, 3})) << "the counter runs over ticked rows, found or not";
    EXPECT_EQ(k.Find(1)->NachVorName, QStringLiteral("B"));
    EXPECT_EQ(k.Find(3)->NachVorName, QStringLiteral("A"));
}

TEST(ReportDruckAuswahl, ChecksBeforePrintingAndNewFileNames)
{
    // The second argument says whether the selection is empty; with a selection there is no
    // message, without one the text depends on the print mode.
    EXPECT_EQ(AuswahlFehler(dmLeistungsdaten, false), QString());
    EXPECT_TRUE(AuswahlFehler(dmLeistungsdaten, true).startsWith(QStringLiteral("Es wurde noch keine Lerngruppe gewählt.")));
    EXPECT_TRUE(AuswahlFehler(dmKlassenLeitung, true).startsWith(QStringLiteral("Es wurde noch kein Schüler gewählt.")));

    // An empty file is enough, since only its existence is checked.
    const QString dir = wlqtest::freshDir(QStringLiteral("report-auswahl"));
    const QString file = dir + QStringLiteral("/liste.rLG");
    QFile(file).open(QIODevice::WriteOnly);
    // Starts true so the test sees the call reset it on success.
    bool error = true;
    EXPECT_EQ(ReportdateiFehler(file, &error), QString());
    EXPECT_FALSE(error);
    // An empty path gives a hint to create a file, yet the error flag stays false.
    EXPECT_EQ(ReportdateiFehler(QString(), &error),
              QStringLiteral("Es wurde noch keine Reportdatei festgelegt. Klicken Sie auf \"Neu\" und legen eine neue Reportdatei fest."));
    EXPECT_FALSE(error) << "information, not an error";
    // A path that names no existing file is an error.
    EXPECT_EQ(ReportdateiFehler(dir + QStringLiteral("/fehlt.rLG"), &error), QStringLiteral("Reportdatei nicht gefunden!"));
    EXPECT_TRUE(error);
    EXPECT_EQ(ReportdateiFehler(dir, &error), QStringLiteral("Reportdatei nicht gefunden!")) << "a folder is no file";

    struct Case {
        const char* chosen;
        tDruckModus modus;
        const char* name;
    };
    // Whatever ending the user typed is replaced by the mode's ending: none is appended, ".txt"
    // and the lower-case ".rlg" become ".rLG", a ".rLG" chosen for class-teacher printing becomes
    // ".rKL", and the dot in the folder "/r.v" is not taken for an ending.
    for (const Case& c : {Case{"/r/Liste", dmLeistungsdaten, "/r/Liste.rLG"}, Case{"/r/Liste.txt", dmLeistungsdaten, "/r/Liste.rLG"},
                          Case{"/r/Liste.rlg", dmLeistungsdaten, "/r/Liste.rLG"}, Case{"/r/Bogen.rLG", dmKlassenLeitung, "/r/Bogen.rKL"},
                          Case{"/r.v/Bogen", dmKlassenLeitung, "/r.v/Bogen.rKL"}})
        EXPECT_EQ(ReportdateiMitEndung(QString::fromUtf8(c.chosen), c.modus), QString::fromUtf8(c.name)) << c.chosen;
    // The message carries the full template path given to it.
    EXPECT_EQ(VorlageFehltText(QStringLiteral("/v/Lerngruppen_Rpt.Vorlage")),
              QStringLiteral("Vorlagendatei /v/Lerngruppen_Rpt.Vorlage nicht gefunden. Führen Sie entweder eine vollständige "
                             "Installation durch oder kopieren Sie die Datei in den Vorlagenordner."));
}
