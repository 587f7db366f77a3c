// The data module on grade files made by tools/wlq-sample: opening with decryption,
// reading every list, the missing-grades question, support measures seen by mdbtools,
// failure paths that must leave the file protected.
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/rc4.h"
#include "jet/rowreader.h"
#include "jet/writer.h"
#include "shared/fileutils.h"
#include "shared/textcodec.h"
#include "support/configfixture.h"
#include "support/kleinesdateisystem.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Test-Passphrase-1");

QString readFile(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The action log is written in Windows-1252.
QString readLog(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
}

// The first two lines of a file.
QStringList headLines(const QString& fn)
{
    QFile f(fn);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString a = QString::fromLatin1(f.readLine()).trimmed();
    const QString b = QString::fromLatin1(f.readLine()).trimmed();
    return {a, b};
}

using wlqtest::isPlainJet;

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        WLQDat.KeyPath = dir + QStringLiteral("/Key/");
        WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        rzt = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");
        dm = std::make_unique<TdmWLQ>();
    }
    void TearDown() override
    {
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        WLQDat = TWLQDat{};
        TabellenListe.clear();
        SetDBPasswoerter(TDBPasswoerter{});
    }
    // Writes the sample folder; extra arguments e.g. --plain, --db-password.
    void generate(QStringList extra = {})
    {
        int code = -1;
        const QString out = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                                QStringList{QStringLiteral("--out"), dir, QStringLiteral("--passphrase"), kPassphrase} + extra, &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
    }
    QString mdbExport(const QString& file, const QString& table)
    {
        int code = -1;
        const QString out = wlqtest::runProgram(QStringLiteral("mdb-export"), {file, table}, &code);
        EXPECT_EQ(code, 0) << qPrintable(out);
        return out;
    }
    // Gives every shown row a grade except the first `missing` ones.
    void leaveGradesMissing(int missing)
    {
        jet::Database db(rzt.toStdString(), GetDBPasswoerter().aktuell.toStdString());
        leaveGradesMissing(db, missing);
    }
    // The same through an open connection (the data module's, as the grade tab writes).
    static void leaveGradesMissing(jet::Database& db, int missing)
    {
        jet::ResultSet rs = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Zeigen = '+' ORDER BY Leistung_ID");
        jet::Writer w(db);
        int n = 0;
        for (const jet::ResultRow& r : rs.rows())
            w.update("SchuelerLeistungsDaten", r.address, {{"NotenKrz", jet::Value::text(n++ < missing ? "" : "2")}});
    }
    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
};

// Every reader's output as text, in a stable order.
QString dumpAll(TdmWLQ& dm)
{
    QString s;
    QTextStream o(&s);
    QList<tLeistung> ld;
    dm.GetlstLeistungsdaten(ld);
    o << "Leistungen " << ld.size() << "\n";
    for (const tLeistung& l : ld)
        o << l.Leistung_ID << "|" << l.Klasse << "|" << l.NachVorName << "|" << l.FachBez << "|" << l.Fach_ID << "|" << l.Sortierung
          << "|" << l.KurzBez << "|" << l.Kurs_ID << "|" << l.Kursartkrz << "|" << l.NotenKrz << "|" << l.Punkte << "|" << l.FehlStd
          << "|" << l.uFehlStd << "|" << l.Warnung << "|" << l.Zuweisung << "|" << l.ASDJahrgang << "|" << l.Geschlecht << "|"
          << l.AOSF << l.ZDL << l.Modifiziert << "|" << l.Lernentw << "\n";
    const tLDFilter& f = WLQDat.LDFilter;
    o << "Filter " << f.slJG.join(",") << " / " << f.slKlasse.join(",") << " / " << f.slFach.join(",") << " / "
      << f.slKurs.join(",") << " / " << f.slArt.join(",") << "\n";
    QList<tTeilLeistung> tl;
    dm.GetlstTeilLeistungsdaten(tl);
    o << "Teilleistungen " << tl.size() << "\n";
    for (const tTeilLeistung& t : tl)
        o << t.ID << "|" << t.Leistung_ID << "|" << t.Art_ID << "|" << t.Datum << "|" << t.Lehrer_ID << "|" << t.NotenKrz << "|"
          << t.Bemerkung << "|" << t.Modifiziert << "\n";
    TDictionary<int, tZPLeistung> zp;
    dm.GetdicZPLeistungsdaten(zp);
    o << "ZP " << zp.Count() << "\n";
    for (const auto& [id, z] : zp)
        o << id << "|" << z.Schueler_ID << "|" << z.Name << "|" << z.Klasse << "|" << z.ASDJG << "|" << z.FachKrz << "|"
          << z.Fachlehrer << "|" << z.Vornote << "|" << z.NoteSchriftlich << "|" << z.MdlPruefung << z.MdlPruefungFW
          << z.FachSchriftlich << z.FachSchriftlichBA << "\n";
    TDictionary<QString, TKSchueler> ks;
    EXPECT_TRUE(dm.GetdicKSchueler(ks));
    o << "Klassenleitung " << ks.Count() << "\n";
    for (const auto& [g, k] : ks)
        o << g << "|" << k.Nachname << "|" << k.Vorname << "|" << k.Klasse << "|" << k.Gesamtnote_GS << "|" << k.SumFehlstd << "|"
          << k.ASV << "|" << k.AuE << "|" << k.ZB << "\n";
    o << "Schueler " << WLQDat.dicLSchueler.Count() << "\n";
    o << "Jahrgaenge";
    for (const auto& [id, j] : WLQDat.dicJahrgaenge)
        o << " " << id << ":" << j.ASDJahrgang << ":" << j.SekStufe << ":" << j.ASDBezeichnung;
    o << "\n";
    QStringList faecher, gruppen, floskeln, noten, noten2, punkte, arten;
    dm.GetRZTslFaecher(faecher);
    EXPECT_TRUE(dm.GetslFloskeln(gruppen, floskeln));
    EXPECT_TRUE(GetslNoten(dm.conRZT, true, noten));
    EXPECT_TRUE(GetslNoten(dm.conRZT, false, noten2));
    EXPECT_TRUE(GetslNotenPunkte(dm.conRZT, punkte));
    EXPECT_TRUE(GetslTeilleistungsarten(dm.conRZT, arten));
    for (const auto& [name, list] : {std::pair{"Faecher", &faecher}, {"Floskelgruppen", &gruppen}, {"Floskeln", &floskeln},
                                     {"Noten", &noten}, {"Noten2", &noten2}, {"Punkte", &punkte}, {"TLArten", &arten}})
        o << name << "\n  " << list->join("\n  ") << "\n";
    TRZTUserDat u;
    EXPECT_TRUE(dm.GetRZTUserDat(u));
    o << "User " << u.LoginName << "|" << u.Schulform << "|" << u.VonJG << "-" << u.BisJG << "|" << u.FSM_S1 << u.FSM_S2 << "|"
      << u.Lehrer_ID << "|" << u.MaxASV << "|" << u.ZuweisungErlaubt << u.ZeigeKopfnoten << u.MahnungenSperren << "\n";
    TDictionary<QString, tFoerderMassnahme> fm;
    EXPECT_TRUE(dm.GetDicFoerderMassnahmen(fm, QString()));
    o << "Foerdermassnahmen " << fm.Count() << "\n";
    for (const auto& [g, m] : fm)
        o << m.S_GUID << "|" << m.Klasse << "|" << m.Fach_ID << "|" << m.Leistung_ID << "|" << m.Lehrer_ID << "|"
          << m.Zeitrahmen_von_Datum << "|" << m.Ueberpruefung_Datum << "|" << m.Methodische_Komp << "|" << m.Verantwortlichkeit_Eltern << "\n";
    return s;
}

TEST_F(DataModuleTest, OpensReadsEveryListAndProtectsAgainOnClose)
{
    generate();
    ASSERT_TRUE(IsPGPDatei(rzt));
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_TRUE(isPlainJet(rzt)); // decrypted in place while open
    EXPECT_EQ(dm->OffeneDatei(), rzt);
    const QString dump = dumpAll(*dm);

    const QString golden = QStringLiteral(WLQ_SOURCE_DIR "/tests/core/data/datamodule_golden.txt");
    if (!QFile::exists(golden)) {
        QFile g(golden);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(dump.toUtf8());
        FAIL() << "golden dump written, check it in: " << qPrintable(golden);
    }
    EXPECT_EQ(dump, readFile(golden));

    // The engine's view agrees with mdbtools: the same shown rows with the same grades.
    int code = -1;
    const QString tsv = wlqtest::runProgram(QStringLiteral("mdb-export"), {QStringLiteral("-d"), QStringLiteral("\t"), QStringLiteral("-Q"), rzt,
                                                          QStringLiteral("SchuelerLeistungsDaten")},
                            &code);
    ASSERT_EQ(code, 0) << qPrintable(tsv);
    const QStringList lines = tsv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 1);
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    const int colId = header.indexOf(QStringLiteral("Leistung_ID"));
    const int colNote = header.indexOf(QStringLiteral("NotenKrz"));
    const int colZeigen = header.indexOf(QStringLiteral("Zeigen"));
    ASSERT_TRUE(colId >= 0 && colNote >= 0 && colZeigen >= 0);
    QMap<int, QString> expected;
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), header.size()) << qPrintable(line);
        if (f[colZeigen] == QLatin1String("+"))
            expected.insert(f[colId].toInt(), f[colNote]);
    }
    QList<tLeistung> ld;
    dm->GetlstLeistungsdaten(ld);
    QMap<int, QString> got;
    for (const tLeistung& l : ld)
        got.insert(l.Leistung_ID, l.NotenKrz);
    EXPECT_EQ(got, expected);

    EXPECT_EQ(dm->CloseDBRZT(true), TSchliessErgebnis::Geschlossen);
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_EQ(headLines(rzt), QStringList({QStringLiteral("-----BEGIN PGP MESSAGE-----"), QStringLiteral("Version: WLQ-Admin")}));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(DataModuleTest, LegacyPasswordOpensWithoutMessage)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--db-password"), QStringLiteral("pelrit")});
    ScriptedDialogResponder dialogs; // no dialog expected
    ASSERT_TRUE(OpenRZTDatenbank(rzt, dm->conRZT));
    EXPECT_TRUE(HasTabelle(QStringLiteral("schuelerleistungsdaten")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(readLog(WLQDat.LProtFN).contains(QStringLiteral("pelrit")));
}

TEST_F(DataModuleTest, NeitherPasswordReportsAndLeavesTheFileProtected)
{
    generate({QStringLiteral("--db-password"), QStringLiteral("Fremd-Kennwort")});
    ASSERT_TRUE(IsPGPDatei(rzt));
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK).answer(mrOK);
    // The compaction after the failed open cannot read the file either; the opening shows
    // that too, and nothing leaves it as an exception.
    bool offen = true;
    EXPECT_NO_THROW(offen = dm->OpenDBRZT(rzt));
    EXPECT_FALSE(offen);
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].instruction, QStringLiteral("Fehler beim Öffnen der Notendatei '") + rzt + u'\'');
    const QString text = QStringLiteral("RZT-Datenbank '") + rzt + QStringLiteral("' konnte nicht geöffnet werden!");
    EXPECT_EQ(dialogs.shown()[0].instruction, text);
    EXPECT_TRUE(readLog(WLQDat.LProtFN).contains(text));
    EXPECT_FALSE(readLog(WLQDat.LProtFN).contains(GetDBPasswoerter().aktuell));
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(IsPGPDatei(rzt)); // protected again on the failure path
    EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
}

TEST_F(DataModuleTest, DatabasePasswordsComeFromTheSettingsAndNeverReachTheLog)
{
    // The administrator moved the school's files to new database passwords.
    const QString neu = QStringLiteral("Schul-Kennwort-2026!");
    const QString altNeu = QStringLiteral("vorgaenger-7");
    WLQDat.IniPath = dir + QStringLiteral("/Ini/");
    ASSERT_TRUE(QDir().mkpath(WLQDat.IniPath));
    wlqtest::toolEnc(QStringLiteral("[Datenbank]\r\nPasswort=%1\r\nAltPasswort=%2\r\n")
                         .arg(wlqtest::toolStr(neu), wlqtest::toolStr(altNeu)),
                     SettingsFileName(WLQDat));
    bool istNeu = true;
    ReadEinstellungen(WLQDat, istNeu);
    ASSERT_EQ(GetDBPasswoerter().aktuell, neu);

    struct Case {
        const char* dbPassword;
        bool opens;
    };
    const Case cases[] = {
        {"Schul-Kennwort-2026!", true}, // the current password of the settings
        {"vorgaenger-7", true},         // the legacy one of the settings
        {"Qvt7Lmpa0Rxw3#", false},      // the built-in values no longer apply
        {"pelrit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbPassword);
        QDir(WLQDat.NotenPath).removeRecursively();
        QDir(WLQDat.KeyPath).removeRecursively();
        generate({QStringLiteral("--db-password"), QString::fromUtf8(c.dbPassword)});
        ScriptedDialogResponder dialogs;
        if (c.opens) {
            ASSERT_TRUE(dm->OpenDBRZT(rzt));
            EXPECT_TRUE(dialogs.shown().isEmpty());
            EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        } else {
            dialogs.answer(mrOK).answer(mrOK);
            // The compaction with the current password cannot read the file either; shown,
            // never thrown.
            bool offen = true;
            EXPECT_NO_THROW(offen = dm->OpenDBRZT(rzt));
            EXPECT_FALSE(offen);
            EXPECT_FALSE(dm->IsOpen());
            ASSERT_FALSE(dialogs.shown().isEmpty());
            EXPECT_TRUE(dialogs.shown()[0].instruction.endsWith(QStringLiteral("konnte nicht geöffnet werden!")));
        }
        EXPECT_TRUE(IsPGPDatei(rzt));
        // No password is shown, and none reaches the log.
        const QString log = readLog(WLQDat.LProtFN);
        for (const QString& pw : {neu, altNeu, QStringLiteral("Qvt7Lmpa0Rxw3#"), QStringLiteral("pelrit")}) {
            EXPECT_FALSE(log.contains(pw)) << qPrintable(pw);
            for (const auto& d : dialogs.shown())
                EXPECT_FALSE(d.title.contains(pw) || d.instruction.contains(pw) || d.content.contains(pw));
        }
    }
}

TEST_F(DataModuleTest, RequiredAndOptionalTables)
{
    struct Case {
        const char* ohne;  // table left out of the file
        bool opens;
        int dialogs;       // messages of the opening (a missing part-grade table is silent)
    };
    const Case cases[] = {
        {"Teilleistungen", false, 0},
        {"EigeneSchule_Jahrgaenge", false, 1},
        {"SchuelerBKFaecher", true, 0},
        {"Foerdermassnahmen", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ohne);
        QDir(WLQDat.NotenPath).removeRecursively();
        QDir(WLQDat.KeyPath).removeRecursively();
        generate({QStringLiteral("--without-table"), QString::fromLatin1(c.ohne)});
        ScriptedDialogResponder dialogs;
        for (int i = 0; i < c.dialogs; ++i)
            dialogs.answer(mrOK);
        EXPECT_EQ(dm->OpenDBRZT(rzt), c.opens);
        EXPECT_EQ(dialogs.shown().size(), qsizetype(c.dialogs));
        EXPECT_FALSE(HasTabelle(QString::fromLatin1(c.ohne).toLower()));
        if (c.opens) {
            // The central-exam list keeps what it held; support measures cannot be read.
            TDictionary<int, tZPLeistung> zp;
            zp.AddOrSetValue(-99, tZPLeistung{});
            dm->GetdicZPLeistungsdaten(zp);
            if (QLatin1String(c.ohne) == QLatin1String("SchuelerBKFaecher")) {
                EXPECT_EQ(zp.Count(), 1);
                EXPECT_TRUE(zp.ContainsKey(-99));
            } else {
                EXPECT_FALSE(zp.ContainsKey(-99));
                EXPECT_GT(zp.Count(), 0);
            }
            QList<tLeistung> ld;
            dm->GetlstLeistungsdaten(ld);
            EXPECT_FALSE(ld.isEmpty());
        }
        // Whether it opened or not, the file does not stay plain once closed.
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        EXPECT_TRUE(IsPGPDatei(rzt));
    }
}

TEST_F(DataModuleTest, RowValuesOfOlderAndOddFiles)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys")});
    int nichtGezeigt = 0, leer = 0, kursNull = 0, ohneKomma = 0;
    QString doppelt;
    {
        jet::Database db(rzt.toStdString(), GetDBPasswoerter().aktuell.toStdString());
        jet::Writer w(db);
        const jet::ResultSet rs =
            db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Zeigen = '+' AND Kurs_ID > 0 ORDER BY Leistung_ID");
        ASSERT_GE(rs.rows().size(), 3u);
        // A shown row without a grade that is hidden: neither listed nor missing a grade.
        nichtGezeigt = int(rs.rows()[0].values[rs.def().columnIndex("Leistung_ID")].toInteger());
        w.update("SchuelerLeistungsDaten", rs.rows()[0].address, {{"Zeigen", jet::Value::text("")}, {"NotenKrz", jet::Value::text("")}});
        kursNull = int(rs.rows()[1].values[rs.def().columnIndex("Leistung_ID")].toInteger());
        w.update("SchuelerLeistungsDaten", rs.rows()[1].address, {{"Kurs_ID", jet::Value::integer(0)}});
        ohneKomma = int(rs.rows()[2].values[rs.def().columnIndex("Leistung_ID")].toInteger());
        // A name without ", " on every row of one pupil.
        const jet::Value schueler = rs.rows()[2].values[rs.def().columnIndex("Schueler_ID")];
        const jet::ResultSet pupilRows = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Schueler_ID = ?", {schueler});
        for (const jet::ResultRow& r : pupilRows.rows())
            w.update("SchuelerLeistungsDaten", r.address, {{"Name", jet::Value::text("Mononym")}});
        // Only the file's two absence models are valid: 1 becomes 2 (lower) and 0 (upper).
        const jet::ResultSet users = db.query("SELECT * FROM Users");
        w.update("Users", users.rows()[0].address, {{"FSM_S1", jet::Value::integer(1)}, {"FSM_S2", jet::Value::integer(1)}});
        // A second class-teacher row of a pupil.
        const jet::ResultSet kn = db.query("SELECT * FROM Kopfnoten");
        const jet::ResultRow* kl = nullptr;
        for (const jet::ResultRow& r : kn.rows())
            if (!kl && r.values[kn.def().columnIndex("IstKlassenlehrer")].toBoolean())
                kl = &r;
        ASSERT_NE(kl, nullptr);
        doppelt = QString::fromStdString(kl->values[kn.def().columnIndex("S_GUID")].toText());
        jet::ColumnValues copy;
        for (std::size_t i = 0; i < kn.columnCount(); ++i)
            copy.push_back({kn.columnName(i), kl->values[i]});
        w.insert("Kopfnoten", copy);
        const jet::ResultSet missing = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Zeigen = '+' AND NotenKrz = ''");
        leer = int(missing.rows().size());
    }
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    QList<tLeistung> ld;
    dm->GetlstLeistungsdaten(ld);
    bool gelistet = false;
    for (const tLeistung& l : ld) {
        gelistet |= l.Leistung_ID == nichtGezeigt;
        if (l.Leistung_ID == kursNull) {
            EXPECT_EQ(l.Kurs_ID, -1);
        }
    }
    EXPECT_FALSE(gelistet);
    bool pupilFound = false;
    for (const auto& [id, s] : WLQDat.dicLSchueler) {
        if (s.NachVorName == QLatin1String("Mononym")) {
            pupilFound = true;
            EXPECT_EQ(s.Nachname, QString());
            EXPECT_EQ(s.Vorname, QString());
        }
    }
    EXPECT_TRUE(pupilFound);
    WLQDat.lstLeistungen = ld;
    for (int i = 0; i < ld.size(); ++i)
        if (ld[i].Leistung_ID == ohneKomma) {
            tKaltorSchueler k;
            ASSERT_TRUE(GetLeistungSchueler(i, k));
            EXPECT_EQ(k.NachVorName, QStringLiteral("Mononym"));
            EXPECT_EQ(k.NachName, QString());
        }

    TRZTUserDat u;
    ASSERT_TRUE(dm->GetRZTUserDat(u));
    EXPECT_EQ(u.FSM_S1, 2);
    EXPECT_EQ(u.FSM_S2, 0);

    dialogs.answer(mrOK);
    TDictionary<QString, TKSchueler> ks;
    EXPECT_FALSE(dm->GetdicKSchueler(ks));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Fehler beim Zugriff auf die Tabelle \"Kopfnoten\""));
    EXPECT_TRUE(readLog(WLQDat.LProtFN).contains(QStringLiteral("Fehler beim Zugriff auf die Tabelle \"Kopfnoten\" - Fehlermeldung: ")));
    EXPECT_TRUE(ks.ContainsKey(doppelt)); // the rows read before the second one stay

    // The hidden row without a grade is not counted as missing.
    WLQDat.NotenCheck = true;
    dialogs.answer(mrNo);
    EXPECT_EQ(dm->CloseDBRZT(true), TSchliessErgebnis::Abgelehnt);
    // (`leer` counted the shown rows without a grade after the row was hidden.)
    const QString want = leer == 1 ? QStringLiteral("Es fehlt noch insgesamt 1 Note!")
                                   : QStringLiteral("Es fehlen noch insgesamt %1 Noten!").arg(leer);
    EXPECT_EQ(dialogs.last().instruction, want);
    WLQDat.NotenCheck = false;
    EXPECT_EQ(dm->CloseDBRZT(true), TSchliessErgebnis::Geschlossen);
}

TEST_F(DataModuleTest, OptionalColumnsOfOlderFiles)
{
    struct Case {
        QStringList ohne; // "Table.Column" left out
        std::function<void(TdmWLQ&, ScriptedDialogResponder&)> check;
    };
    auto userDat = [](TdmWLQ& dm) {
        TRZTUserDat u;
        EXPECT_TRUE(dm.GetRZTUserDat(u));
        return u;
    };
    const Case cases[] = {
        // Neither password column: the file is not usable.
        {{"Users.Password", "Users.US_PasswordHash"},
         [](TdmWLQ& dm, ScriptedDialogResponder& dialogs) {
             dialogs.answer(mrOK);
             TRZTUserDat u;
             EXPECT_FALSE(dm.GetRZTUserDat(u));
             ASSERT_EQ(dialogs.shown().size(), 1);
             EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Dateiprüfung"));
             EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Fehler bei der Überprüfung der Notendatei!"));
             EXPECT_EQ(dialogs.shown()[0].content, QStringLiteral("Passwortfeld fehlt!"));
         }},
        // One of the two is enough.
        {{"Users.Password"}, [&](TdmWLQ& dm, ScriptedDialogResponder&) { EXPECT_TRUE(userDat(dm).Password.isEmpty()); }},
        {{"Users.Lehrer_ID", "Users.FSM_S1", "Users.FSM_S2"},
         [&](TdmWLQ& dm, ScriptedDialogResponder&) {
             const TRZTUserDat u = userDat(dm);
             EXPECT_EQ(u.Lehrer_ID, -1);
             EXPECT_EQ(u.FSM_S1, 2);
             EXPECT_EQ(u.FSM_S2, 0);
         }},
        {{"SchuelerLeistungsDaten.Kurs_ID", "SchuelerLeistungsDaten.AOSF", "SchuelerLeistungsDaten.ZieldifferentesLernen"},
         [](TdmWLQ& dm, ScriptedDialogResponder&) {
             QList<tLeistung> ld;
             dm.GetlstLeistungsdaten(ld);
             ASSERT_FALSE(ld.isEmpty());
             for (const tLeistung& l : ld) {
                 EXPECT_EQ(l.Kurs_ID, -1);
                 EXPECT_FALSE(l.AOSF || l.ZDL);
             }
         }},
        {{"Teilleistungen.Modifiziert"},
         [](TdmWLQ& dm, ScriptedDialogResponder&) {
             QList<tTeilLeistung> tl;
             dm.GetlstTeilLeistungsdaten(tl);
             ASSERT_FALSE(tl.isEmpty());
             for (const tTeilLeistung& t : tl)
                 EXPECT_FALSE(t.Modifiziert);
         }},
        // A column every reader of grade rows needs: the list read reports it (the opening
        // itself reads only the pupils' columns).
        {{"SchuelerLeistungsDaten.FachBez"},
         [](TdmWLQ& dm, ScriptedDialogResponder& dialogs) {
             dialogs.answer(mrOK);
             QList<tLeistung> ld;
             EXPECT_FALSE(dm.GetlstLeistungsdaten(ld));
             ASSERT_EQ(dialogs.shown().size(), 1);
             EXPECT_EQ(dialogs.shown()[0].instruction,
                       QStringLiteral("Fehler beim Zugriff auf die Tabelle \"SchuelerLeistungsDaten\""));
             EXPECT_TRUE(ld.isEmpty());
         }},
        {{"Teilleistungen.NotenKrz"},
         [](TdmWLQ& dm, ScriptedDialogResponder& dialogs) {
             dialogs.answer(mrOK);
             QList<tTeilLeistung> tl;
             EXPECT_FALSE(dm.GetlstTeilLeistungsdaten(tl));
             ASSERT_EQ(dialogs.shown().size(), 1);
             EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Fehler beim Zugriff auf die Tabelle \"Teilleistungen\""));
         }},
        // Without the column Sichtbar every year level counts, the expired one too.
        {{"EigeneSchule_Jahrgaenge.Sichtbar"},
         [](TdmWLQ&, ScriptedDialogResponder&) {
             bool abgelaufen = false;
             for (const auto& [id, j] : WLQDat.dicJahrgaenge)
                 abgelaufen |= j.ASDBezeichnung == QLatin1String("ausgelaufener Jahrgang");
             EXPECT_TRUE(abgelaufen);
         }},
        {{},
         [](TdmWLQ&, ScriptedDialogResponder&) {
             for (const auto& [id, j] : WLQDat.dicJahrgaenge)
                 EXPECT_NE(j.ASDBezeichnung, QLatin1String("ausgelaufener Jahrgang"));
         }},
    };
    // Closing protects the file: the teacher's key pair is needed.
    ASSERT_TRUE(QDir().mkpath(WLQDat.KeyPath));
    ScriptedDialogResponder keine; // any dialog here fails the test instead of waiting
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ohne.join(QLatin1Char(',')).toStdString());
        QDir(WLQDat.NotenPath).removeRecursively();
        QStringList args{QStringLiteral("--plain"), QStringLiteral("--no-keys")};
        for (const QString& o : c.ohne)
            args << QStringLiteral("--without-column") << o;
        generate(args);
        ScriptedDialogResponder dialogs;
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        c.check(*dm, dialogs);
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    }
}

// A pupil has a row per subject: the pupils' dictionary takes each pupil's values from its
// last row as the table is read, and keeps the pupils in the order they first appear.
TEST_F(DataModuleTest, PupilsTakeTheirLastRowInTheOrderTheyFirstAppear)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys")});
    std::vector<int> reihenfolge; // pupils in the order of their first row
    int schueler = 0;
    QString letzteKlasse;
    {
        jet::Database db(rzt.toStdString(), GetDBPasswoerter().aktuell.toStdString());
        const jet::ResultSet alle = db.query("SELECT * FROM SchuelerLeistungsDaten");
        const int sid = alle.columnIndex("Schueler_ID");
        // The pupil with the most rows: each row a class of its own.
        std::map<int, int> zeilenJe;
        for (const jet::ResultRow& r : alle.rows())
            ++zeilenJe[int(r.values[std::size_t(sid)].toInteger())];
        schueler = std::max_element(zeilenJe.begin(), zeilenJe.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        const jet::Value key = jet::Value::integer(schueler);
        const jet::ResultSet zeilen = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Schueler_ID = ?", {key});
        ASSERT_GE(zeilen.rowCount(), 3u);
        jet::Writer w(db);
        int n = 0;
        for (const jet::ResultRow& r : zeilen.rows())
            w.update("SchuelerLeistungsDaten", r.address, {{"Klasse", jet::Value::text("K" + std::to_string(n++))}});
        // Where the rows are now (a longer row may have moved): the last one read counts.
        const jet::ResultSet danach = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Schueler_ID = ?", {key});
        letzteKlasse = QString::fromStdString(danach.rows().back().values[std::size_t(danach.columnIndex("Klasse"))].toText());
        const jet::ResultSet neu = db.query("SELECT * FROM SchuelerLeistungsDaten");
        for (const jet::ResultRow& r : neu.rows()) {
            const int id = int(r.values[std::size_t(sid)].toInteger());
            if (std::find(reihenfolge.begin(), reihenfolge.end(), id) == reihenfolge.end())
                reihenfolge.push_back(id);
        }
    }
    ASSERT_TRUE(QDir().mkpath(WLQDat.KeyPath));
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    std::vector<int> gelesen;
    for (const auto& [id, s] : WLQDat.dicLSchueler) {
        gelesen.push_back(id);
        EXPECT_EQ(s.Schueler_ID, id);
    }
    EXPECT_EQ(gelesen, reihenfolge);
    const TLSchueler* s = WLQDat.dicLSchueler.Find(schueler);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Klasse, letzteKlasse);
    EXPECT_NE(letzteKlasse, QStringLiteral("K0"));
    EXPECT_FALSE(s->S_GUID.isEmpty());
    EXPECT_FALSE(s->Nachname.isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The tables a grade file opens with are read on two threads; a damaged row in any of
// them (the grade rows' in their last page, read by the second thread) still gives the one
// message the table's own read gives, for the first damaged table in the order grade rows,
// head grades, remarks, part grades, exams; the opening leaves nothing open, and the pupils
// stay as they were read before the failure.
TEST_F(DataModuleTest, ADamagedTableFailsTheOpeningWithItsOwnMessage)
{
    struct Case {
        std::vector<const char*> beschaedigt; // tables with a damaged last row
        const char* gemeldet;                 // the table the message names
        bool schuelerGelesen;
    };
    const Case cases[] = {
        {{"SchuelerLeistungsDaten"}, "SchuelerLeistungsDaten", false},
        {{"Kopfnoten"}, "Kopfnoten", true},
        {{"SchuelerLD_PSFachBem"}, "SchuelerLD_PSFachBem", true},
        {{"Teilleistungen", "SchuelerBKFaecher"}, "Teilleistungen", true},
        {{"SchuelerBKFaecher"}, "SchuelerBKFaecher", true},
        {{"SchuelerBKFaecher", "SchuelerLeistungsDaten", "Kopfnoten"}, "SchuelerLeistungsDaten", false},
    };
    const std::string pw = GetDBPasswoerter().aktuell.toStdString();
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QStringLiteral("600")});
    ASSERT_TRUE(QDir().mkpath(WLQDat.KeyPath));
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    const QString heil = dir + QStringLiteral("/heil.rzt");
    ASSERT_TRUE(QFile::copy(rzt, heil));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gemeldet);
        QFile::remove(rzt);
        ASSERT_TRUE(QFile::copy(heil, rzt));
        for (const char* t : c.beschaedigt) {
            // The last row's slot gets an offset beyond its page.
            std::uint32_t page = 0, key = 0;
            int slot = -1;
            {
                jet::Database db(rzt.toStdString(), pw);
                jet::RowScanner scan(db.file(), *db.tableDef(t));
                while (scan.next()) {
                    page = scan.dataAddress().page;
                    slot = scan.dataAddress().row;
                }
                key = db.header().databaseKey;
            }
            ASSERT_GE(slot, 0) << t;
            QFile f(rzt);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(qint64(page) * qint64(jet::kPageSize)));
            QByteArray bytes = f.read(qint64(jet::kPageSize));
            auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
            if (key != 0)
                jet::rc4WithKey32(key ^ page, data, jet::kPageSize);
            data[14 + 2 * slot] = 0xFF;
            data[15 + 2 * slot] = 0x1F;
            if (key != 0)
                jet::rc4WithKey32(key ^ page, data, jet::kPageSize);
            ASSERT_TRUE(f.seek(qint64(page) * qint64(jet::kPageSize)));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        // What reading the named table alone throws.
        std::optional<jet::JetError> fehler;
        try {
            jet::Database db(rzt.toStdString(), pw);
            db.query(std::string("SELECT * FROM ") + c.gemeldet);
        } catch (const jet::JetError& e) {
            fehler = e;
        }
        ASSERT_TRUE(fehler.has_value());
        ASSERT_EQ(fehler->kind(), jet::ErrorKind::Corrupt);

        QFile::remove(WLQDat.LProtFN);
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        EXPECT_FALSE(dm->OpenDBRZT(rzt));
        ASSERT_EQ(dialogs.shown().size(), 1);
        const QString kontext = TabellenZugriffText(QString::fromLatin1(c.gemeldet));
        const QString text = FehlerText(*fehler, rzt);
        EXPECT_EQ(dialogs.shown()[0].instruction, kontext);
        EXPECT_EQ(dialogs.shown()[0].raw.content, QStringLiteral("Fehlermeldung:\r\r") + text);
        const QString log = readLog(WLQDat.LProtFN);
        EXPECT_TRUE(log.contains(kontext + QStringLiteral(" - Fehlermeldung: ") + MitDetail(text, FehlerDetail(*fehler))))
            << qPrintable(log);
        EXPECT_FALSE(dm->IsOpen());
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        EXPECT_FALSE(InAnderemFensterGeoeffnet(rzt)); // the engine's lock is gone
        EXPECT_TRUE(isPlainJet(rzt));                 // a plain file is left plain
        EXPECT_EQ(WLQDat.dicLSchueler.Count() > 0, c.schuelerGelesen);
        WLQDat.dicLSchueler.Clear();
    }
}

// A second instance on the same data folder says once, in German, that the file is open in
// another window, and touches nothing (it used to try a compaction and show two errors).
TEST_F(DataModuleTest, SecondOpenerIsRefusedAndTheOpenFileStaysUsable)
{
    generate();
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    const int rechte = FileModeOf(rzt);
    TdmWLQ second;
    dialogs.answer(mrOK);
    EXPECT_FALSE(second.OpenDBRZT(rzt));
    EXPECT_FALSE(second.IsOpen());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction,
              QStringLiteral("Die Notendatei 'mue_2025_1.rzt' ist bereits in einem anderen Fenster des Programms geöffnet."));
    // The second module decrypted nothing, so it must not have touched the open file.
    EXPECT_TRUE(isPlainJet(rzt));
    EXPECT_EQ(FileModeOf(rzt), rechte);
    EXPECT_TRUE(OffenMarkeVorhanden(rzt)) << "the first instance still has it open";
    QList<tLeistung> ld;
    dm->GetlstLeistungsdaten(ld);
    EXPECT_FALSE(ld.isEmpty());
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_FALSE(OffenMarkeVorhanden(rzt));
}

// While open, the plain grade file is readable by its owner only; the protected file keeps
// the owner's part of the access rights it had, and nobody else gets any (a grade file is the
// teacher's alone, protected or not). Copies in the clear are the owner's alone too.
TEST_F(DataModuleTest, PlainContentIsReadableByItsOwnerOnly)
{
    generate({QStringLiteral("--rows"), QStringLiteral("60")});
    ScriptedDialogResponder dialogs;
    for (const int vorher : {0644, 0640, 0600}) {
        SCOPED_TRACE(vorher);
        ASSERT_TRUE(SetFileMode(rzt, vorher));
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        EXPECT_TRUE(isPlainJet(rzt));
        EXPECT_EQ(FileModeOf(rzt), 0600);
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_EQ(FileModeOf(rzt), 0600);
    }
    // A decrypted copy elsewhere (upload, class overview, "Entschlüsseln").
    ASSERT_TRUE(SetFileMode(rzt, 0644));
    const QString kopie = dir + QStringLiteral("/kopie.rzt");
    ASSERT_TRUE(DecryptNotendatei(rzt, kopie));
    EXPECT_TRUE(isPlainJet(kopie));
    EXPECT_EQ(FileModeOf(kopie), 0600);
    // A plain file found plain (given to the program so) and its copy.
    ASSERT_TRUE(DecryptNotendatei(rzt));
    ASSERT_TRUE(SetFileMode(rzt, 0644));
    const QString kopie2 = dir + QStringLiteral("/kopie2.rzt");
    ASSERT_TRUE(DecryptNotendatei(rzt, kopie2));
    EXPECT_EQ(FileModeOf(kopie2), 0600);
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(FileModeOf(rzt), 0600);
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_EQ(FileModeOf(rzt), 0600);
    // The copy a compaction makes is the file's plain content as well.
    ASSERT_TRUE(DecryptNotendatei(rzt));
    ASSERT_TRUE(SetFileMode(rzt, 0600));
    CompactDatenbank(rzt, GetDBPasswoerter().aktuell);
    EXPECT_EQ(FileModeOf(rzt), 0600);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The filter lists hold each class and subject once, compared trimmed and without regard to
// case (umlauts too), in the order of the first row that brings it; a list read again
// starts afresh.
TEST_F(DataModuleTest, FilterListsTakeEachValueOnceWithoutRegardToCase)
{
    generate({QStringLiteral("--rows"), QStringLiteral("60")});
    ASSERT_TRUE(DecryptNotendatei(rzt));
    const QStringList klassen = {QStringLiteral("Ü1"), QStringLiteral("ü1"), QStringLiteral(" ü1 "),
                                 QStringLiteral("5A"), QStringLiteral("5a\t"), QStringLiteral("Neu")};
    const QStringList faecher = {QStringLiteral("ÖKONOMIE"), QStringLiteral("Ökonomie"), QStringLiteral("ökonomie "),
                                 QStringLiteral("deutsch"), QStringLiteral("Deutsch"), QStringLiteral("Deutsc")};
    {
        jet::Database db(rzt.toStdString(), GetDBPasswoerter().aktuell.toStdString());
        jet::Writer w(db);
        const jet::ResultSet rs = db.query("SELECT * FROM SchuelerLeistungsDaten WHERE Zeigen = '+' ORDER BY Leistung_ID");
        ASSERT_GE(rs.rows().size(), std::size_t(klassen.size()));
        for (qsizetype i = 0; i < klassen.size(); ++i)
            w.update("SchuelerLeistungsDaten", rs.rows()[std::size_t(i)].address,
                     {{"Klasse", jet::Value::text(klassen[i].toStdString())},
                      {"FachBez", jet::Value::text(faecher[i].toStdString())}});
    }
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        QList<tLeistung> ld;
        ASSERT_TRUE(dm->GetlstLeistungsdaten(ld));
        const tLDFilter& f = WLQDat.LDFilter;
        // Each value once, whatever its case or blanks around it.
        for (const QStringList* list : {&f.slKlasse, &f.slFach, &f.slJG, &f.slKurs, &f.slArt}) {
            QStringList schluessel;
            for (const QString& v : *list)
                schluessel << v.trimmed().toLower();
            schluessel.removeDuplicates();
            EXPECT_EQ(schluessel.size(), list->size()) << list->join(u'|').toStdString();
        }
        // Which spelling stays is the first row's in the file; values differing in a letter
        // are values of their own.
        const auto einmal = [](const QStringList& list, const QString& key) {
            return std::count_if(list.begin(), list.end(),
                                 [&key](const QString& v) { return v.trimmed().toLower() == key; });
        };
        for (const QString& key : {QStringLiteral("ü1"), QStringLiteral("5a"), QStringLiteral("neu")})
            EXPECT_EQ(einmal(f.slKlasse, key), 1) << key.toStdString() << ": " << f.slKlasse.join(u'|').toStdString();
        for (const QString& key : {QStringLiteral("ökonomie"), QStringLiteral("deutsch"), QStringLiteral("deutsc")})
            EXPECT_EQ(einmal(f.slFach, key), 1) << key.toStdString() << ": " << f.slFach.join(u'|').toStdString();
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// An interrupted protection step leaves "<name>.rzt_tmp" (or ".kd_tmp") alone: every search
// of the grade folder puts it back first, so the file is found by its name.
TEST_F(DataModuleTest, SearchesFindAFileLeftAsTmp)
{
    generate();
    QStringList kds;
    ASSERT_TRUE(FindKlassenUebersichten(kds, QStringLiteral("MUE"))); // the sample has class overviews
    const QString kd = kds.first();
    struct Fall {
        const char* name;
        QString datei, tmp;
    };
    const QString gross = WLQDat.NotenPath + QStringLiteral("MUE_2025_1.RZT"); // as the server may name it
    const Fall faelle[] = {
        {"grade file", rzt, rzt + QStringLiteral("_tmp")},
        {"grade file named in capitals", gross, gross + QStringLiteral("_tmp")},
        {"class overview", kd, kd + QStringLiteral("_tmp")},
    };
    ScriptedDialogResponder dialogs;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString vorher = f.datei == gross ? rzt : f.datei;
        ASSERT_TRUE(QFile::rename(vorher, f.tmp));
        QString gewaehlt;
        if (f.datei == kd) {
            const QStringList vorher = kds;
            EXPECT_TRUE(FindKlassenUebersichten(kds, QStringLiteral("MUE")));
            EXPECT_EQ(kds, vorher);
        } else {
            EXPECT_TRUE(SelectNotendatei(gewaehlt, true));
            EXPECT_EQ(gewaehlt, f.datei);
        }
        EXPECT_TRUE(QFile::exists(f.datei));
        EXPECT_FALSE(QFile::exists(f.tmp));
        if (f.datei == gross) {
            ASSERT_TRUE(QFile::rename(gross, rzt));
        }
    }
    // Both there (killed after the new file was complete): the search leaves them to the
    // next protection step, which knows which one is complete.
    QFile stale(rzt + QStringLiteral("_tmp"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("alt");
    stale.close();
    QString gewaehlt;
    EXPECT_TRUE(SelectNotendatei(gewaehlt, true));
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(DataModuleTest, MissingGradesQuestion)
{
    // A small file: every case rewrites its grades.
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QStringLiteral("40")});
    struct Case {
        int missing;
        bool check, notenCheck;
        int answer; // mrNone: no dialog expected
        const char* instruction;
        TSchliessErgebnis result;
    };
    const Case cases[] = {
        {3, true, true, mrNo, "Es fehlen noch insgesamt 3 Noten!", TSchliessErgebnis::Abgelehnt},
        {3, true, true, mrYes, "Es fehlen noch insgesamt 3 Noten!", TSchliessErgebnis::Geschlossen},
        {1, true, true, mrCancel, "Es fehlt noch insgesamt 1 Note!", TSchliessErgebnis::Abgelehnt},
        {1, true, false, mrNone, "", TSchliessErgebnis::Geschlossen},
        {1, false, true, mrNone, "", TSchliessErgebnis::Geschlossen},
        {0, true, true, mrNone, "", TSchliessErgebnis::Geschlossen},
    };
    // Without keys the plain file cannot be encrypted at close; give it keys first.
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    for (const Case& c : cases) {
        if (IsPGPDatei(rzt)) {
            ASSERT_TRUE(DecryptNotendatei(rzt));
        }
        leaveGradesMissing(c.missing);
        WLQDat.NotenCheck = c.notenCheck;
        ScriptedDialogResponder dialogs;
        ASSERT_TRUE(dm->OpenDBRZT(rzt)) << c.missing;
        if (c.answer != mrNone)
            dialogs.answer(c.answer);
        EXPECT_EQ(dm->CloseDBRZT(c.check), c.result) << c.missing << " " << c.answer;
        if (c.answer == mrNone) {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        } else {
            ASSERT_EQ(dialogs.shown().size(), 1);
            EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Notendatei schließen"));
            EXPECT_EQ(dialogs.shown()[0].instruction, QString::fromUtf8(c.instruction));
            EXPECT_EQ(dialogs.shown()[0].content, QStringLiteral("Soll die Notendatei dennoch geschlossen werden?"));
        }
        if (c.result == TSchliessErgebnis::Abgelehnt) {
            EXPECT_TRUE(dm->IsOpen());
            EXPECT_TRUE(isPlainJet(rzt));
            WLQDat.NotenCheck = false;
            EXPECT_EQ(dm->CloseDBRZT(true), TSchliessErgebnis::Geschlossen);
        }
        EXPECT_TRUE(IsPGPDatei(rzt));
    }
}

TEST_F(DataModuleTest, MissingGradesCountSeesGradesWrittenWhileOpen)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys")});
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    leaveGradesMissing(3);
    WLQDat.NotenCheck = true;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    // Grades typed after opening go straight into the file; the count at close must see them.
    leaveGradesMissing(dm->conRZT.Db(), 1);
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrYes);
    EXPECT_EQ(dm->CloseDBRZT(true), TSchliessErgebnis::Geschlossen);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Es fehlt noch insgesamt 1 Note!"));
}

TEST_F(DataModuleTest, SupportMeasuresInsertEditDeleteSeenByMdbtools)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys")});
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    tFoerderMassnahme fm;
    fm.GU_ID = QStringLiteral("{NEU-1}' OR '1'='1"); // a key with quotes stays a value
    fm.S_GUID = QStringLiteral("{S-NEU}");
    fm.Schueler_ID = 5099;
    fm.Klasse = QStringLiteral("7a");
    fm.Fach_ID = -1;
    fm.Leistung_ID = 100001;
    fm.Kurs_ID = -1;
    fm.Lehrer_ID = 42;
    fm.Jahr = 2025;
    fm.Abschnitt = 1;
    fm.Inhaltl_Prozessbez_Komp = QStringLiteral("Leseverständnis üben");
    fm.Zeitrahmen_bis_Datum = 45900;
    fm.EingabeFertig = QString();
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'+'));
    EXPECT_FALSE(dm->EditFoerderMassnahme(fm, u'+')); // exists already: nothing written
    QString csv = mdbExport(rzt, QStringLiteral("Foerdermassnahmen"));
    ASSERT_TRUE(csv.contains(QStringLiteral("{NEU-1}' OR '1'='1"))) << qPrintable(csv);
    EXPECT_TRUE(csv.contains(QStringLiteral("Leseverständnis üben")));

    TDictionary<QString, tFoerderMassnahme> dic;
    ASSERT_TRUE(dm->GetDicFoerderMassnahmen(dic, QStringLiteral("{S-NEU}")));
    ASSERT_EQ(dic.Count(), 1);
    const tFoerderMassnahme got = dic.Items(fm.GU_ID);
    EXPECT_EQ(got.Fach_ID, -1);           // written as NULL
    EXPECT_EQ(got.Methodische_Komp, QString());
    EXPECT_DOUBLE_EQ(got.Zeitrahmen_bis_Datum, 45900);
    EXPECT_DOUBLE_EQ(got.Zeitrahmen_von_Datum, 0); // 0 is not written

    fm.Methodische_Komp = QStringLiteral("Heftführung");
    fm.Zeitrahmen_bis_Datum = 0; // cleared in the form: no date stored any more
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'e'));
    ASSERT_TRUE(dm->GetDicFoerderMassnahmen(dic, QStringLiteral("{S-NEU}")));
    EXPECT_EQ(dic.Items(fm.GU_ID).Methodische_Komp, QStringLiteral("Heftführung"));
    EXPECT_DOUBLE_EQ(dic.Items(fm.GU_ID).Zeitrahmen_bis_Datum, 0);
    EXPECT_TRUE(mdbExport(rzt, QStringLiteral("Foerdermassnahmen")).contains(QStringLiteral("Heftführung")));

    tFoerderMassnahme fehlt = fm;
    fehlt.GU_ID = QStringLiteral("{GIBT-ES-NICHT}");
    EXPECT_FALSE(dm->EditFoerderMassnahme(fehlt, u'e'));
    EXPECT_FALSE(dm->EditFoerderMassnahme(fehlt, u'-'));
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'-'));
    EXPECT_FALSE(mdbExport(rzt, QStringLiteral("Foerdermassnahmen")).contains(QStringLiteral("{NEU-1}")));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // A value the table refuses (a class longer than its column): the write of the fields
    // fails, whether inserted or edited, with the table's text; nothing is written.
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'+'));
    const QString vorher = mdbExport(rzt, QStringLiteral("Foerdermassnahmen"));
    for (const QChar modus : {QChar(u'+'), QChar(u'e')}) {
        SCOPED_TRACE(modus.toLatin1());
        tFoerderMassnahme zuLang = fm;
        zuLang.GU_ID = modus == u'+' ? QStringLiteral("{NEU-2}") : fm.GU_ID;
        zuLang.Klasse = QStringLiteral("Klasse mit sehr langem Namen");
        dialogs.clearShown();
        dialogs.answer(mrOK);
        EXPECT_FALSE(dm->EditFoerderMassnahme(zuLang, modus));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Tabelle 'SchuelerFoerderempfehlungen' konnte nicht geöffnet werden"));
        EXPECT_EQ(dialogs.last().raw.content,
                  QStringLiteral("Fehlermeldung:\r\rEin Wert passt nicht zu seinem Feld in der Notendatei 'mue_2025_1.rzt'."));
        EXPECT_EQ(mdbExport(rzt, QStringLiteral("Foerdermassnahmen")), vorher);
    }
}

// A file the program had open when it ended abnormally lies plain on disk: the next opening
// protects it at once, tells the teacher once and notes it in the action log.
TEST_F(DataModuleTest, FileLeftOpenByAKilledProgramOpensAgain)
{
    generate();
    {
        ScriptedDialogResponder dialogs;
        TdmWLQ killed;
        ASSERT_TRUE(killed.OpenDBRZT(rzt));
        // The module goes away without closing: the file stays plain on disk, as after a kill.
    }
    EXPECT_TRUE(isPlainJet(rzt));
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction,
              QStringLiteral("Die Notendatei 'mue_2025_1.rzt' wurde nach einem unerwarteten Programmende ungeschützt "
                             "vorgefunden."));
    EXPECT_EQ(dialogs.last().content, QStringLiteral("Sie ist jetzt wieder verschlüsselt."));
    EXPECT_TRUE(readLog(WLQDat.LProtFN)
                    .contains(QStringLiteral("Notendatei 'mue_2025_1.rzt' nach einem unerwarteten Programmende "
                                             "ungeschützt vorgefunden und wieder geschützt")));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    ASSERT_TRUE(IsPGPDatei(rzt));
    // Once: the next opening has nothing to say.
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_EQ(dialogs.shown().size(), 1);
    // A file that came plain (not left by the program) opens as it is, without a word.
    ASSERT_TRUE(DecryptNotendatei(rzt));
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_EQ(dialogs.shown().size(), 1);
    // Killed in the middle of in-place work: only "<file>_tmp" is left.
    ASSERT_TRUE(QFile::rename(rzt, rzt + QStringLiteral("_tmp")));
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_FALSE(OffenMarkeVorhanden(rzt));
}

TEST_F(DataModuleTest, ClassOverviewClosesTheGradeFileAndReadsTheOverview)
{
    generate();
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    QStringList kd;
    ASSERT_TRUE(FindKlassenUebersichten(kd, QStringLiteral("MUE"))) ;
    ASSERT_EQ(kd.size(), 1);
    TKlassenUebersichtsdaten data;
    ASSERT_TRUE(dm->GetRZTKlassenUebersicht(kd.first(), data));
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(IsPGPDatei(rzt));        // the grade file was protected when the overview opened
    EXPECT_TRUE(IsPGPDatei(kd.first())); // and the overview after reading
    EXPECT_EQ(data.KD.Kuerzel, QStringLiteral("7a"));
    EXPECT_EQ(data.KD.KlassenlehrerKrz, QStringLiteral("MUE"));
    // Subjects in the order of AlleFaecher, only those the class has.
    EXPECT_EQ(data.Faecher, QStringLiteral("Deutsch|Mathematik|Englisch|Geschichte|Biologie|Kunst|Sport|Theater-AG|"));
    EXPECT_GT(data.dicLS.Count(), 0);
    EXPECT_GT(data.dicLD.Count(), data.dicLS.Count());
}

} // namespace

namespace {

int tableRows(const QString& file, const QString& table)
{
    int code = -1;
    const QString out = wlqtest::runProgram(QStringLiteral("mdb-export"), {file, table}, &code);
    return code == 0 ? int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 1 : -1;
}

TEST_F(DataModuleTest, CompactionAndRepairReplaceTheFileByRename)
{
    generate({QStringLiteral("--plain"), QStringLiteral("--no-keys"), QStringLiteral("--rows"), QStringLiteral("60")});
    const int before = tableRows(rzt, QStringLiteral("SchuelerLeistungsDaten"));
    ASSERT_EQ(before, 60);
    // A stale temporary copy and lock file of an earlier run are cleared first.
    QFile stale(WLQDat.NotenPath + QStringLiteral("mue_2025_1.temp.mdb"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("alt");
    stale.close();
    CompactDatenbank(rzt, GetDBPasswoerter().aktuell);
    EXPECT_FALSE(QFile::exists(stale.fileName()));
    EXPECT_EQ(tableRows(rzt, QStringLiteral("SchuelerLeistungsDaten")), before);
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(OpenRZTDatenbank(rzt, dm->conRZT)); // still the current password
    CloseADOVerbindung(dm->conRZT);

    // Compaction with a wrong password raises and leaves the file as it was.
    EXPECT_ANY_THROW(CompactDatenbank(rzt, QStringLiteral("falsch")));
    EXPECT_EQ(tableRows(rzt, QStringLiteral("SchuelerLeistungsDaten")), before);
    EXPECT_FALSE(QFile::exists(stale.fileName()));

    // Repair with the password of the file, through an open connection that is reopened.
    ASSERT_TRUE(OpenRZTDatenbank(rzt, dm->conRZT));
    EXPECT_TRUE(RepairDatenbank(rzt, &dm->conRZT, GetDBPasswoerter().aktuell));
    EXPECT_TRUE(dm->conRZT.Connected());
    EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("x")));
    CloseADOVerbindung(dm->conRZT);
    // With the legacy password this file cannot be read: false, the file unchanged.
    EXPECT_FALSE(RepairDatenbank(rzt, nullptr, GetDBPasswoerter().alt));
    EXPECT_EQ(tableRows(rzt, QStringLiteral("SchuelerLeistungsDaten")), before);
    EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("x")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace

namespace {

TEST_F(DataModuleTest, FailedEncryptionAtCloseIsLoggedAndReturned)
{
    generate();
    ScriptedDialogResponder dialogs;
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    // The teacher's public key has gone: the file cannot be protected again.
    ASSERT_TRUE(QFile::rename(WLQDat.KeyPath + QStringLiteral("MUE.pkr"), WLQDat.KeyPath + QStringLiteral("weg.pkr")));
    dialogs.answer(mrOK); // the protection layer reports its failure
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::NichtGeschuetzt);
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(isPlainJet(rzt));
    EXPECT_TRUE(readLog(WLQDat.LProtFN).contains(QStringLiteral("Notendatei ") + rzt + QStringLiteral(" konnte nicht verschlüsselt werden!")));
    // With the key back, the next opening and closing protect it as usual.
    ASSERT_TRUE(QFile::rename(WLQDat.KeyPath + QStringLiteral("weg.pkr"), WLQDat.KeyPath + QStringLiteral("MUE.pkr")));
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(IsPGPDatei(rzt));
}

// The grade folder full when the file is closed: it cannot be protected and stays plain, its
// marker with it, so that it is not taken for a closed file. Once there is space, the next
// start protects it; or, in the same run, opening it again goes on from the plain file
// without calling it left by an unexpected end, and closing protects it.
TEST_F(DataModuleTest, AProtectionThatFailsOnAFullDiskKeepsTheMarkerUntilTheFileIsProtected)
{
    generate();
    for (const bool naechsterStart : {true, false}) {
        SCOPED_TRACE(naechsterStart ? "next start" : "opened again");
        const QString noten = dir + (naechsterStart ? QStringLiteral("/start") : QStringLiteral("/wieder"));
        ASSERT_TRUE(QDir().mkpath(noten));
        ASSERT_TRUE(QFile::copy(rzt, noten + QStringLiteral("/mue_2025_1.rzt")));
        QString fehler;
        const auto fs = wlqtest::kleinesDateisystemStatt(noten, 3 * 1024 * 1024, &fehler);
        ASSERT_TRUE(fs) << qPrintable(fehler);
        const QString datei = noten + QStringLiteral("/mue_2025_1.rzt");
        ScriptedDialogResponder dialogs;
        ASSERT_TRUE(dm->OpenDBRZT(datei));
        ASSERT_TRUE(fs->fill());
        dialogs.answer(mrOK);
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::NichtGeschuetzt);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Verschlüsseln der Datei"));
        EXPECT_TRUE(isPlainJet(datei));
        EXPECT_TRUE(OffenMarkeVorhanden(datei)) << "the plain file keeps its marker";
        fs->release();
        if (naechsterStart) {
            EXPECT_EQ(SchuetzeVerlasseneDateienBeimStart(noten, WLQDat.KeyPath), QStringList{datei});
        } else {
            ASSERT_TRUE(dm->OpenDBRZT(datei)) << "no question, no message";
            EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        }
        EXPECT_TRUE(IsPGPDatei(datei));
        EXPECT_FALSE(OffenMarkeVorhanden(datei));
        EXPECT_EQ(dialogs.shown().size(), 1);
    }
}

// A file a crash left plain, with its marker, that cannot be protected now (its public key
// gone) and then does not open: the failed opening leaves it plain, so its marker stays for
// the next start.
TEST_F(DataModuleTest, ALeftPlainFileThatCannotBeProtectedKeepsItsMarkerWhenItsOpeningFails)
{
    generate();
    {
        QFile f(rzt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x')); // plain, but no database
    }
    SetzeOffenMarke(rzt, true);
    ASSERT_TRUE(QFile::rename(WLQDat.KeyPath + QStringLiteral("MUE.pkr"), WLQDat.KeyPath + QStringLiteral("weg.pkr")));
    ScriptedDialogResponder dialogs;
    // The key is missing (twice: before opening and after it failed), the file does not open.
    for (int i = 0; i < 4; ++i)
        dialogs.answer(mrOK);
    EXPECT_FALSE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(dialogs.shown().size(), 4);
    EXPECT_FALSE(IsPGPDatei(rzt));
    EXPECT_TRUE(OffenMarkeVorhanden(rzt));
}

} // namespace
