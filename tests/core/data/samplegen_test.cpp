// The data folder written by tools/wlq-sample: every table and column the program reads is
// there and readable by mdbtools with the same rows as our engine sees; the companion files
// read back through the program's own readers.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/protect/cryptutils.h"
#include "core/report/layoutfile.h"
#include "core/state/wlqdat.h"
#include "jet/database.h"
#include "support/process.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Tables and the columns the program reads from them.
struct Tabelle {
    const char* name;
    QStringList spalten;
};
const Tabelle kTabellen[] = {
    {"SchuelerLeistungsDaten",
     {"Leistung_ID", "Schueler_ID", "S_GUID", "Name", "Klasse", "ASDJahrgang", "Jahrgang_ID", "Geschlecht", "FachBez",
      "Fach_ID", "Sortierung", "KurzBez", "Kursartkrz", "KursartBez", "LK", "Kurs_ID", "NotenKrz", "Punkte", "FehlStd",
      "uFehlStd", "Warnung", "Zuweisung", "Lernentw", "Zeigen", "AOSF", "ZieldifferentesLernen", "Modifiziert"}},
    {"Teilleistungen", {"ID", "Leistung_ID", "Art_ID", "Datum", "Lehrer_ID", "NotenKrz", "Bemerkung", "Modifiziert"}},
    {"Kopfnoten",
     {"Abschnitt_ID", "S_GUID", "Name", "Klasse", "ASDJahrgang", "Jahrgang_ID", "Geschlecht", "IstKlassenlehrer",
      "Gesamtnote_GS", "Gesamtnote_NW", "SumFehlstd", "SumFehlstdU", "Modifiziert"}},
    {"SchuelerLD_PSFachBem", {"Abschnitt_ID", "ASV", "LELS", "ZeugnisBem"}},
    {"SchuelerBKFaecher",
     {"ID", "Schueler_ID", "Fach_ID", "FSortierung", "FachKrz", "Fachlehrer", "FachSchriftlich", "FachSchriftlichBA",
      "Vornote", "NoteSchriftlich", "MdlPruefung", "MdlPruefungFW", "NoteMuendlich", "NoteAbschluss", "NotePrfGesamt",
      "NoteAbschlussBA"}},
    {"Foerdermassnahmen",
     {"GU_ID", "S_GUID", "Schueler_ID", "SchulnrEigner", "Klasse", "Kurs", "Fach_ID", "Leistung_ID", "Kurs_ID",
      "DatumAenderungKaltor", "Fach", "DatumAngelegt", "Jahr", "Abschnitt", "Lehrer_ID", "Inhaltl_Prozessbez_Komp",
      "Methodische_Komp", "Lern_Arbeitsverhalten", "Massn_Inhaltl_Prozessbez_Komp", "Massn_Methodische_Komp",
      "Massn_Lern_Arbeitsverhalten", "Verantwortlichkeit_Eltern", "Verantwortlichkeit_Schueler", "Zeitrahmen_von_Datum",
      "Zeitrahmen_bis_Datum", "Ueberpruefung_Datum", "Naechstes_Beratungsgespraech", "EingabeFertig", "Faecher",
      "Abgeschlossen", "Modifiziert"}},
    {"Users",
     {"LoginName", "Password", "Schulform", "VonJG", "BisJG", "ZuweisungErlaubt", "ZeigeFachBem", "ZeigeFehlStd",
      "ZeigeErwNotenSI", "ZeigeKopfnoten", "MahnungenSperren", "ZipPW", "MaxZB", "MaxLELS_AUE", "MaxASV", "MaxESF",
      "FSM_S1", "FSM_S2", "Lehrer_ID"}},
    {"Noten", {"Krz", "Bezeichnung", "Zeugnisnotenbez", "Punkte", "Sichtbar", "Art", "Sortierung"}},
    {"Teilleistungsarten", {"ID", "Bezeichnung", "Sortierung"}},
    {"Faecher", {"FachKrz", "Bezeichnung"}},
    {"Floskelgruppen", {"Kuerzel", "Bezeichnung", "Hauptgruppe", "Farbe"}},
    {"Floskeln", {"Kuerzel", "Floskeltext", "Floskelgruppe", "Floskelfach", "Floskelniveau", "Floskeljahrgang"}},
    {"EigeneSchule", {"AlleFaecher", "Klasse", "ASDKlasse", "Bezeichnung", "KL", "sKL", "Jahrgang_ID"}},
    {"EigeneSchule_Jahrgaenge", {"ID", "InternKrz", "ASDJahrgang", "SekStufe", "Sichtbar"}},
};

class SampleData : public ::testing::Test {
protected:
    void SetUp() override { dir = wlqtest::caseDir(); }
    void TearDown() override { WLQDat = TWLQDat{}; }
    void generate(const QStringList& extra) { generateInto(dir, extra); }
    void generateInto(const QString& out, const QStringList& extra)
    {
        int code = -1;
        const QString text = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"), QStringList{QStringLiteral("--out"), out} + extra, &code);
        ASSERT_EQ(code, 0) << qPrintable(text);
    }
    // Header and data lines of a table as mdb-export writes it (tab separated, no quotes).
    QList<QStringList> mdbExport(const QString& file, const QString& table)
    {
        int code = -1;
        const QString out = wlqtest::runProgram(QStringLiteral("mdb-export"), {QStringLiteral("-d"), QStringLiteral("\t"), QStringLiteral("-Q"),
                                                               QStringLiteral("-R"), QStringLiteral("\x1e"), file, table},
                                &code, false);
        EXPECT_EQ(code, 0) << "mdb-export " << table.toStdString();
        QList<QStringList> lines;
        for (const QString& l : out.split(QChar(0x1e), Qt::SkipEmptyParts))
            lines << l.split(QLatin1Char('\t'));
        return lines;
    }
    QString dir;
};

TEST_F(SampleData, EveryTableAndColumnIsReadableByMdbtoolsWithTheRowsOurEngineReads)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QStringLiteral("120")});
    const QString rzt = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
    const QString kd = dir + QStringLiteral("/Noten/MUE_7a_2025_1.kd");
    // A class overview needs only its grade rows, the school row and the year levels; the
    // other tables are there (the format is the grade file's) and may be empty.
    const QStringList kdGefuellt = {QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("EigeneSchule"),
                                    QStringLiteral("EigeneSchule_Jahrgaenge"), QStringLiteral("Kopfnoten")};
    for (const QString& file : {rzt, kd}) {
        SCOPED_TRACE(file.toStdString());
        const bool overview = file == kd;
        int code = -1;
        const QStringList tables =
            wlqtest::runProgram(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}, &code, false).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(code, 0);
        jet::Database db(file.toStdString(), GetDBPasswoerter().aktuell.toStdString());
        for (const Tabelle& t : kTabellen) {
            const QString name = QString::fromLatin1(t.name);
            SCOPED_TRACE(t.name);
            if (overview && name == QLatin1String("Foerdermassnahmen")) {
                EXPECT_FALSE(tables.contains(name)); // optional, and no overview has it
                continue;
            }
            ASSERT_TRUE(tables.contains(name));
            const QList<QStringList> lines = mdbExport(file, name);
            ASSERT_FALSE(lines.isEmpty());
            const QStringList header = lines.first();
            for (const QString& col : t.spalten)
                EXPECT_TRUE(header.contains(col, Qt::CaseInsensitive)) << col.toStdString();
            for (const QStringList& l : lines.mid(1))
                ASSERT_EQ(l.size(), header.size()) << l.join(QLatin1Char('|')).toStdString();
            const jet::ResultSet rs = db.query("SELECT * FROM " + name.toStdString());
            EXPECT_EQ(qsizetype(rs.rows().size()), lines.size() - 1);
            if (!overview || kdGefuellt.contains(name)) {
                EXPECT_GT(lines.size() - 1, 0) << "empty table";
            }
        }
    }
    // The size option sets the number of grade rows.
    EXPECT_EQ(mdbExport(rzt, QStringLiteral("SchuelerLeistungsDaten")).size() - 1, 120);
}

// --rows N makes exactly N grade rows, also where the courses that only some pupils take
// (the AG) would leave the classes short of N.
TEST_F(SampleData, TheSizeOptionMakesExactlyThatManyGradeRows)
{
    for (const int rows : {1, 17, 500, 2000, 5000}) {
        SCOPED_TRACE(rows);
        const QString out = dir + QStringLiteral("/rows") + QString::number(rows);
        generateInto(out, {QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QString::number(rows)});
        jet::Database db((out + QStringLiteral("/Noten/mue_2025_1.rzt")).toStdString(), GetDBPasswoerter().aktuell.toStdString());
        EXPECT_EQ(db.query("SELECT * FROM SchuelerLeistungsDaten").rows().size(), std::size_t(rows));
    }
}

// Large tables go to the file in pieces through one bulk insert per table, each from its own
// pass over the random sequence: pieces of 7 rows give the same rows, in the same order, as
// one piece, in the grade file and in the class overview written after it.
TEST_F(SampleData, TablesWrittenInPiecesHoldTheSameRows)
{
    const QStringList common = {QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QStringLiteral("150")};
    const QString ganz = dir + QStringLiteral("/ganz");
    const QString stueck = dir + QStringLiteral("/stueck");
    generateInto(ganz, common + QStringList{QStringLiteral("--piece-rows"), QStringLiteral("100000")});
    generateInto(stueck, common + QStringList{QStringLiteral("--piece-rows"), QStringLiteral("7")});
    for (const QString& name : {QStringLiteral("/Noten/mue_2025_1.rzt"), QStringLiteral("/Noten/MUE_7a_2025_1.kd")}) {
        for (const Tabelle& t : kTabellen) {
            if (name.endsWith(QLatin1String(".kd")) && QLatin1String(t.name) == QLatin1String("Foerdermassnahmen"))
                continue;
            SCOPED_TRACE((name + QLatin1Char(' ') + QLatin1String(t.name)).toStdString());
            const QList<QStringList> expected = mdbExport(ganz + name, QString::fromLatin1(t.name));
            EXPECT_EQ(mdbExport(stueck + name, QString::fromLatin1(t.name)), expected);
        }
    }
    EXPECT_EQ(mdbExport(stueck + QStringLiteral("/Noten/mue_2025_1.rzt"), QStringLiteral("SchuelerLeistungsDaten")).size() - 1, 150);
}

TEST_F(SampleData, CompanionFilesReadThroughTheProgramsReaders)
{
    const QString passphrase = QStringLiteral("Probe-Satz 7");
    generate({QStringLiteral("--passphrase"), passphrase, QStringLiteral("--teacher"), QStringLiteral("KRA"),
              QStringLiteral("--server")});
    // Grade file and class overview are protected as the program keeps them.
    const QString rzt = dir + QStringLiteral("/Noten/kra_2025_1.rzt");
    QStringList kd = QDir(dir + QStringLiteral("/Noten")).entryList({QStringLiteral("KRA*_2025_1.kd")}, QDir::Files);
    ASSERT_EQ(kd.size(), 1);
    for (const QString& f : {rzt, dir + QStringLiteral("/Noten/") + kd.first()}) {
        EXPECT_TRUE(IsPGPDatei(f)) << f.toStdString();
        QFile in(f);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readLine().trimmed(), QByteArray("-----BEGIN PGP MESSAGE-----"));
        EXPECT_EQ(in.readLine().trimmed(), QByteArray("Version: WLQ-Admin"));
    }
    for (const char* key : {"/Key/KRA.pkr", "/Key/KRA.skr", "/Key/schule.pkr"})
        EXPECT_TRUE(QFile::exists(dir + QString::fromLatin1(key))) << key;
    // The report templates a new report file is copied from, readable as layouts.
    for (const char* vorlage : {"/Vorlagen/Lerngruppen_Rpt.Vorlage", "/Vorlagen/Klassenleitung_Rpt.Vorlage"}) {
        report::ReportLayout layout;
        QString error;
        EXPECT_TRUE(report::loadLayoutFile(dir + QString::fromLatin1(vorlage), &layout, &error)) << error.toStdString();
    }

    // The teacher's key pair opens the grade file with the given passphrase.
    WLQDat.KeyPath = dir + QStringLiteral("/Key/");
    WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    WLQDat.Lehrer.Kuerzel = QStringLiteral("KRA");
    WLQDat.Lehrer.PGPPassphrase = passphrase;
    ASSERT_TRUE(DecryptNotendatei(rzt));
    EXPECT_FALSE(IsPGPDatei(rzt));

    // Connection file (server variant) and learning-section file.
    tLehrer lehrer;
    tFTPVD ftp;
    ASSERT_TRUE(ReadVerbindungsdatei(dir + QStringLiteral("/Ini/wlq_vd.ini"), GetIniSchluessel(), lehrer, ftp));
    EXPECT_EQ(lehrer.Kuerzel, QStringLiteral("KRA"));
    EXPECT_EQ(ftp.Host, QStringLiteral("127.0.0.1"));
    tLAPara la;
    ASSERT_TRUE(ReadLernabschnittsdatei(dir + QStringLiteral("/Ini/lernabschnittsdaten.dat"), GetIniSchluessel(), la));
    EXPECT_EQ(la.SchulJahr, 2025);
    EXPECT_EQ(la.Abschnitt, 1);

    // Remark list and the six competence lists load with the program's list loaders.
    WLQDat.ASVBemFN = dir + QStringLiteral("/Ini/asv.csv");
    LoadASVBemListe();
    EXPECT_FALSE(WLQDat.slASVBem.isEmpty());
    for (int n = 5; n <= 10; ++n) {
        LoadKompetenzListe(dir + QStringLiteral("/Ini/kompetenzen%1.csv").arg(n), n);
        EXPECT_FALSE(WLQDat.slKompetenzen[n].isEmpty()) << n;
        for (const QString& line : WLQDat.slKompetenzen[n])
            EXPECT_GE(line.count(QLatin1Char('|')), 1) << n << " " << line.toStdString();
    }
    EXPECT_TRUE(HasFachKompetenzen(5, WLQDat.slKompetenzen[5].first().section(QLatin1Char('|'), 1, 1)));
}

} // namespace
