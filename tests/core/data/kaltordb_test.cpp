/*
 * Tests the Kaltor database helpers: composing statements, filling the grade, point and
 * part-grade-kind lists and the year-level and support-measure dictionaries from hand-built result
 * sets, and opening, compacting and repairing real files. The readers take a TRZTQuery whose rs is
 * set from makeResult, so no database is needed for them. The fixture sends the action log to a
 * per-case folder, and TearDown resets WLQDat, TabellenListe and the database passwords so no case
 * sees another's state. copySample gives the file cases a writable private copy of a shipped
 * sample database.
 */
#include "core/data/kaltordb.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "support/testdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

using jet::Value;

// A result as the engine hands it out, built from column names and rows.
jet::ResultSet makeResult(const std::vector<std::string>& columns, const std::vector<std::vector<Value>>& rows)
{
    // Columns are numbered 0, 1, 2… in the order given, so each row's value vector lines up with
    // the column names by position.
    auto def = std::make_shared<jet::TableDef>();
    std::uint16_t n = 0;
    for (const std::string& c : columns) {
        jet::ColumnDef cd;
        cd.name = c;
        cd.number = n++;
        def->columns.push_back(cd);
    }
    // The row address stays default; the readers under test only look at the values.
    std::vector<jet::ResultRow> out;
    for (const auto& r : rows)
        out.push_back(jet::ResultRow{jet::RowAddress{}, r});
    return jet::ResultSet(def, out);
}

// One-letter helpers keep the row tables below short enough to read as tables.
Value t(const char* s) { return Value::text(s); }
Value i(qint64 v) { return Value::integer(v); }

// The action log is written in Windows-1252.
QString readLog(const QString& fn)
{
    // A log that was never written reads as an empty string, so a contains() check fails instead
    // of erroring.
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
}

class KaltorDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log path points into the case folder before any case code runs, so every error line
        // a helper writes lands where readLog finds it.
        dir = wlqtest::caseDir();
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    }
    void TearDown() override
    {
        // WLQDat, TabellenListe and the passwords are process-wide, so they are reset here.
        WLQDat = TWLQDat{};
        TabellenListe.clear();
        SetDBPasswoerter(TDBPasswoerter{});
    }
    QString copySample(const char* name)
    {
        const QString target = dir + QLatin1Char('/') + QString::fromLatin1(name);
        // QFile::copy does not overwrite, so a leftover target from an earlier run is removed
        // first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(WLQ_SHARED_DIR "/jet-samples/") + QString::fromLatin1(name), target));
        // The copy gets owner read and write, since opening and compacting need to write the file
        // whatever the source's permissions were.
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }
    QString dir;
};

// An empty where or order part adds no line; a non-empty one becomes its own line with exactly one
// leading space, whether or not it already had one (" Where x = ?" stays " Where x = ?").
TEST_F(KaltorDBTest, StatementLines)
{
    struct {
        const char* where;
        const char* order;
        QStringList lines;
    } cases[] = {
        {"", "", {QStringLiteral("SELECT * FROM Noten")}},
        {"Where (Sichtbar = '+')", "ORDER BY Sortierung",
         {QStringLiteral("SELECT * FROM Noten"), QStringLiteral(" Where (Sichtbar = '+')"), QStringLiteral(" ORDER BY Sortierung")}},
        {" Where x = ?", "", {QStringLiteral("SELECT * FROM Noten"), QStringLiteral(" Where x = ?")}},
        {"", "Order By S_GUID", {QStringLiteral("SELECT * FROM Noten"), QStringLiteral(" Order By S_GUID")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeSQL(QStringLiteral("SELECT * FROM Noten"), QString::fromUtf8(c.where), QString::fromUtf8(c.order)), c.lines);
}

// The grade line joins Krz, Bezeichnung, Zeugnisnotenbez and Punkte with FeldTrenner; a NULL or
// empty field stays as an empty slot, so "AT" gives "AT", s, "attestiert", s, s, "--".
TEST_F(KaltorDBTest, GradeLinesKeepEmptyFieldsAndSkipDashPoints)
{
    const std::vector<std::string> cols = {"Krz", "Bezeichnung", "Zeugnisnotenbez", "Punkte", "Sichtbar", "Art", "Sortierung"};
    const std::vector<std::vector<Value>> rows = {
        {t("1"), t("sehr gut"), t("sehr gut"), t("14"), t("+"), t("N"), i(1)},
        {t("AT"), t("attestiert"), Value(), t("--"), t("+"), t("A"), i(2)},
        {t("E1"), t("teilgenommen"), t(""), t(""), t("+"), t("E"), i(3)},
    };
    TRZTQuery q;
    q.rs = makeResult(cols, rows);
    QStringList noten;
    FillNotenListe(q, noten);
    const QString s = FeldTrenner;
    EXPECT_EQ(noten, QStringList({QStringLiteral("1") + s + QStringLiteral("sehr gut") + s + QStringLiteral("sehr gut") + s + QStringLiteral("14"),
                                  QStringLiteral("AT") + s + QStringLiteral("attestiert") + s + s + QStringLiteral("--"),
                                  QStringLiteral("E1") + s + QStringLiteral("teilgenommen") + s + s}));
    // A fresh result set, because the grade list above has read the first one to its end.
    q.rs = makeResult(cols, rows);
    QStringList punkte;
    FillNotenPunkteListe(q, punkte);
    // The point list reverses the field order (Punkte first, Krz last) and drops the "--" row; the
    // empty-point "E1" row stays, starting with an empty field.
    EXPECT_EQ(punkte, QStringList({QStringLiteral("14") + s + QStringLiteral("sehr gut") + s + QStringLiteral("sehr gut") + s + QStringLiteral("1"),
                                   s + QStringLiteral("teilgenommen") + s + s + QStringLiteral("E1")}));
}

TEST_F(KaltorDBTest, YearLevels)
{
    struct Case {
        const char* what;
        std::vector<std::string> cols;
        std::vector<std::vector<Value>> rows;
        std::vector<std::pair<int, const char*>> expected; // ID, ASDBezeichnung
    };
    const Case cases[] = {
        {"no Sichtbar column: every row",
         {"ID", "InternKrz", "ASDJahrgang", "SekStufe", "ASDBezeichnung"},
         {{i(1), t("5"), t("05"), t("SI"), t("Jahrgang 5")}, {Value(), t("X"), t("X"), t("SI"), t("ohne ID")}},
         {{1, "Jahrgang 5"}, {-1, "ohne ID"}}},
        {"Sichtbar column: only '+'; Beschreibung wins over ASDBezeichnung",
         {"ID", "InternKrz", "ASDJahrgang", "SekStufe", "ASDBezeichnung", "Beschreibung", "Sichtbar"},
         {{i(7), t("EF"), t("EF"), t("SII"), t("A"), t("Einführungsphase"), t("+")},
          {i(8), t("Q1"), t("Q1"), t("SII"), t("B"), t("Q1"), t("-")},
          {i(9), t("Q2"), t("Q2"), t("SII"), t("C"), Value(), t("+")}},
         {{7, "Einführungsphase"}, {9, ""}}},
    };
    for (const Case& c : cases) {
        TRZTQuery q;
        q.rs = makeResult(c.cols, c.rows);
        // The preloaded id 99 is absent from every expected list, so LoadJahrgaenge must clear the
        // dictionary before filling it.
        TDictionary<int, tJahrgang> dic;
        dic.Add(99, tJahrgang{});
        // In the first case a NULL ID is loaded under -1, and every loaded entry has Sichtbar true
        // even without the column. In the second, the "-" row 8 is skipped, and row 9 gets "" from
        // its NULL Beschreibung, not "C".
        ASSERT_TRUE(LoadJahrgaenge(q, dic)) << c.what;
        ASSERT_EQ(dic.Count(), qsizetype(c.expected.size())) << c.what;
        for (const auto& [id, bez] : c.expected) {
            ASSERT_TRUE(dic.ContainsKey(id)) << c.what << " " << id;
            EXPECT_EQ(dic.Items(id).ASDBezeichnung, QString::fromUtf8(bez)) << c.what;
            EXPECT_TRUE(dic.Items(id).Sichtbar);
        }
    }
}

TEST_F(KaltorDBTest, PartGradeKindsAreTrimmedAndBadRowsReported)
{
    TRZTQuery q;
    // The name "  Referat " is trimmed, and the line is the ID, FeldTrenner, then the name.
    q.rs = makeResult({"ID", "Bezeichnung", "Sortierung"}, {{i(4), t("  Referat "), i(1)}});
    QStringList list;
    ASSERT_TRUE(FillIDBezeichnungListe(q, list, QStringLiteral("Teilleistungsarten")));
    EXPECT_EQ(list, QStringList({QStringLiteral("4") + FeldTrenner + QStringLiteral("Referat")}));

    ScriptedDialogResponder dialogs;
    // The scripted answer takes the place of a user closing the error dialog, so the failing call
    // does not block.
    dialogs.answer(mrOK);
    q.rs = makeResult({"ID", "Name"}, {{i(4), t("x")}}); // no column Bezeichnung
    // A missing Bezeichnung column makes the fill return false, show exactly one dialog naming the
    // table, and write the same text to the action log.
    EXPECT_FALSE(FillIDBezeichnungListe(q, list, QStringLiteral("Teilleistungsarten")));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Fehler beim Zugriff auf die Tabelle Teilleistungsarten"));
    EXPECT_TRUE(dialogs.shown()[0].content.startsWith(QStringLiteral("Fehlermeldung:")));
    EXPECT_TRUE(readLog(WLQDat.LProtFN).contains(QStringLiteral("Fehler beim Zugriff auf die Tabelle Teilleistungsarten - Fehlermeldung: ")));
}

TEST_F(KaltorDBTest, SupportMeasuresPupilFilter)
{
    const std::vector<std::string> base = {"GU_ID", "DatumAngelegt", "Jahr", "Abschnitt", "Lehrer_ID",
                                           "Inhaltl_Prozessbez_Komp", "Methodische_Komp", "Lern_Arbeitsverhalten",
                                           "Massn_Inhaltl_Prozessbez_Komp", "Massn_Methodische_Komp",
                                           "Massn_Lern_Arbeitsverhalten", "Verantwortlichkeit_Eltern",
                                           "Verantwortlichkeit_Schueler", "Zeitrahmen_von_Datum", "Zeitrahmen_bis_Datum",
                                           "Ueberpruefung_Datum", "Naechstes_Beratungsgespraech", "EingabeFertig",
                                           "Faecher", "Abgeschlossen"};
    // Each row is the 20 values matching base, followed by the values for whatever columns the
    // case appends.
    auto row = [](const char* gu, std::vector<Value> front) {
        std::vector<Value> r{t(gu), Value::dateTime(45000.5), i(2025), i(1), Value(), t("Lesen"), Value(), t(""),
                             t(""), t(""), t(""), t(""), t(""), Value(), Value(), Value(), Value(), t("+"), t("D"), t("")};
        r.insert(r.end(), front.begin(), front.end());
        return r;
    };
    // Without S_GUID: the filter compares the Schueler_ID as text.
    std::vector<std::string> cols = base;
    for (const char* c : {"Schueler_ID", "SchulnrEigner", "Kurs_ID", "Leistung_ID", "Fach_ID", "Klasse", "Kurs", "DatumAenderungKaltor"})
        cols.push_back(c);
    TRZTQuery q;
    q.rs = makeResult(cols, {row("{A}", {i(17), i(1), Value(), Value(), i(3), t("7a"), t(""), Value()}),
                             row("{B}", {i(18), i(1), Value(), Value(), i(3), t("7a"), t(""), Value()})});
    TDictionary<QString, tFoerderMassnahme> dic;
    // Without S_GUID, "17" is compared with the Schueler_ID read as text, so only {A} (id 17) is
    // loaded.
    LoadFoerderMassnahmen(q, dic, QStringLiteral("17"));
    ASSERT_EQ(dic.Count(), 1);
    const tFoerderMassnahme& fm = dic.Items(QStringLiteral("{A}"));
    // NULL Lehrer_ID and Kurs_ID read as -1. A column that is absent, like Fach, gives an empty
    // string, and the dateTime value comes back as the same double.
    EXPECT_EQ(fm.Schueler_ID, 17);
    EXPECT_EQ(fm.Lehrer_ID, -1); // NULL
    EXPECT_EQ(fm.Kurs_ID, -1);
    EXPECT_EQ(fm.Fach_ID, 3);
    EXPECT_EQ(fm.Fach, QString()); // no column Fach
    EXPECT_DOUBLE_EQ(fm.DatumAngelegt, 45000.5);
    EXPECT_EQ(fm.Inhaltl_Prozessbez_Komp, QStringLiteral("Lesen"));

    // With S_GUID the filter compares it exactly; an empty filter passes everything.
    cols = base;
    cols.push_back("S_GUID");
    q.rs = makeResult(cols, {row("{A}", {t("{S1}")}), row("{B}", {t("{S2}")}), row("{C}", {t("{S1}")})});
    // The keys come out in row order, and only {A} and {C} remain; the earlier {A} entry is
    // replaced, so the dictionary is rebuilt on each load.
    LoadFoerderMassnahmen(q, dic, QStringLiteral("{S1}"));
    EXPECT_EQ(dic.Keys(), QList<QString>({QStringLiteral("{A}"), QStringLiteral("{C}")}));
    // The previous load read the result to its end, so it is rewound before it is read again.
    q.rs.rewind();
    // "{s1}" differs from "{S1}" only in case and matches no row, so the S_GUID compare is
    // case-sensitive.
    LoadFoerderMassnahmen(q, dic, QStringLiteral("{s1}"));
    EXPECT_EQ(dic.Count(), 0);
    q.rs.rewind();
    LoadFoerderMassnahmen(q, dic, QString());
    EXPECT_EQ(dic.Count(), 3);
}

TEST_F(KaltorDBTest, OpeningMissingForeignAndSampleFiles)
{
    ScriptedDialogResponder dialogs;
    TRZTVerbindung con;
    dialogs.answer(mrOK);
    // The apostrophe in the path appears doubled in the dialog text ("fehlt''s").
    EXPECT_FALSE(OpenRZTDatenbank(dir + QStringLiteral("/fehlt's.rzt"), con));
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("RZT-Datenbank '") + dir + QStringLiteral("/fehlt''s.rzt' nicht gefunden!"));

    const QString kaputt = dir + QStringLiteral("/kaputt.rzt");
    QFile f(kaputt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but is no database, so the open fails for a
    // different reason than above.
    f.write(QByteArray(4096, 'x'));
    f.close();
    dialogs.answer(mrOK);
    EXPECT_FALSE(OpenRZTDatenbank(kaputt, con));
    EXPECT_FALSE(con.Connected());
    const QString text = QStringLiteral("RZT-Datenbank '") + kaputt + QStringLiteral("' konnte nicht geöffnet werden!");
    EXPECT_EQ(dialogs.last().instruction, text);
    EXPECT_TRUE(readLog(WLQDat.LProtFN).contains(text));
    // The passwords never reach the log.
    EXPECT_FALSE(readLog(WLQDat.LProtFN).contains(GetDBPasswoerter().aktuell));
    EXPECT_FALSE(readLog(WLQDat.LProtFN).contains(GetDBPasswoerter().alt));

    const QString sample = copySample("testV2000.mdb");
    ASSERT_TRUE(OpenRZTDatenbank(sample, con));
    EXPECT_TRUE(IsADOVerbunden(&con));
    EXPECT_FALSE(TabellenListe.isEmpty());
    // TabellenListe comes back sorted case-insensitively, and HasTabelle finds every listed name
    // in upper or lower case.
    QStringList sorted = TabellenListe;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(TabellenListe, sorted);
    for (const QString& name : TabellenListe) {
        EXPECT_TRUE(HasTabelle(name.toUpper())) << qPrintable(name);
        EXPECT_TRUE(HasTabelle(name.toLower())) << qPrintable(name);
    }
    EXPECT_FALSE(HasTabelle(QStringLiteral("SchuelerLeistungsDaten")));
    // Names not listed, including system tables, are not found.
    EXPECT_FALSE(HasTabelle(QStringLiteral("MSysObjects"))); // no system tables

    // A second opener is refused while the first holds the file.
    TRZTVerbindung second;
    dialogs.answer(mrOK);
    EXPECT_FALSE(OpenRZTDatenbank(sample, second));
    EXPECT_TRUE(dialogs.last().instruction.endsWith(QStringLiteral("konnte nicht geöffnet werden!")));
    // Once the first connection closes, the same second connection opens the file.
    CloseADOVerbindung(con);
    EXPECT_FALSE(IsADOVerbunden(&con));
    // A null connection counts as not connected.
    EXPECT_FALSE(IsADOVerbunden(nullptr));
    EXPECT_TRUE(OpenRZTDatenbank(sample, second));
}

TEST_F(KaltorDBTest, CompactionWaitsForExclusiveAccessThenRaises)
{
    const QString sample = copySample("testV2000.mdb");
    TRZTVerbindung holder;
    // The holder opens the file with an empty password and keeps it open, so the compaction cannot
    // get exclusive access.
    holder.Open(sample, QString());
    QElapsedTimer timer;
    timer.start();
    try {
        CompactDatenbank(sample, QStringLiteral("pw"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Fehler beim exklusiven Öffnen von %1.").arg(sample));
    }
    // The call keeps retrying for at least 800 ms but gives up in under 5 s, and then throws a
    // runtime_error with the file name.
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(QFile::exists(sample)); // the only good copy stays
}

TEST_F(KaltorDBTest, RepairChecksTheExtension)
{
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    // A path ending in .accdb is refused with this message and a false result; the file does not
    // need to exist.
    EXPECT_FALSE(RepairDatenbank(dir + QStringLiteral("/x.accdb"), nullptr, QStringLiteral("pw")));
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Datenbank ist keine MS-Access-Datei!"));
}

TEST_F(KaltorDBTest, SortedListLookup)
{
    // The list is in case-insensitive order; the lookup ignores case ("KOPFNOTEN" finds
    // "kopfnoten"), needs the whole name ("Note" fails), and an empty list never matches.
    const QStringList list = {QStringLiteral("Faecher"), QStringLiteral("kopfnoten"), QStringLiteral("Noten")};
    EXPECT_TRUE(IsInSortierteListe(QStringLiteral("KOPFNOTEN"), list));
    EXPECT_TRUE(IsInSortierteListe(QStringLiteral("noten"), list));
    EXPECT_FALSE(IsInSortierteListe(QStringLiteral("Note"), list));
    EXPECT_FALSE(IsInSortierteListe(QStringLiteral("Noten"), {}));
}

} // namespace
