// The class teacher's writes on a grade file made by tools/wlq-sample: the Kopfnoten numbers
// with Modifiziert and the remark texts, each read back with mdb-export and by the data
// module's reader; their log lines, unchanged values, missing rows, a failing write, a
// read-only learning section; support measures with unknown ids and cleared dates.
#include "core/data/datamodule.h"
#include "core/data/kopfnoten.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace wlq;

// Readable texts in the failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The same passphrase is given to wlq-sample and to the key pair the fixture creates.
const QString kPassphrase = QStringLiteral("Test-Passphrase-1");

// The messages of the action log, oldest first.
QStringList logMeldungen()
{
    QFile f(WLQDat.LProtFN);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // Each CRLF-separated log line carries its message between <m> and </m>; a line without the
    // tags adds an empty string.
    static const QRegularExpression m(QStringLiteral("<m>(.*)</m>"));
    for (const QString& zeile : decodeWindows1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << m.match(zeile).captured(1);
    return out;
}

class Kopfnoten : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        dir = wlqtest::caseDir();
        int code = -1;
        // The sample file is made fresh for each case; a non-zero exit stops the case and shows
        // the program's output.
        const QString out = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                                                {QStringLiteral("--out"), dir, QStringLiteral("--passphrase"), kPassphrase,
                                                 QStringLiteral("--plain"), QStringLiteral("--no-keys")},
                                                &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        // The run uses --no-keys, so the fixture creates the MUE key pair itself. The teacher code
        // and passphrase match the ones the file was made with.
        WLQDat.KeyPath = dir + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        ASSERT_TRUE(CreatePGPSchluesselpaar(kPassphrase, QStringLiteral("MUE"), WLQDat.KeyPath + QStringLiteral("MUE")));
        // The grade file wlq-sample writes under Noten for teacher MUE, school year 2025, section
        // 1.
        rzt = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
        dm = std::make_unique<TdmWLQ>();
        // The global dmWLQ points at this case's module; TearDown clears it before the module is
        // destroyed.
        dmWLQ = dm.get();
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        ASSERT_TRUE(dm->GetdicKSchueler(WLQDat.dicKSchueler));
        // At least three pupils, because the cases index schueler[0] to schueler[2].
        ASSERT_GE(WLQDat.dicKSchueler.Count(), 3);
        for (const auto& e : WLQDat.dicKSchueler)
            schueler << e.second;
    }
    void TearDown() override
    {
        // The file is closed only if a case left it open; NotenCheck is switched off before
        // closing.
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dmWLQ = nullptr;
        dm.reset();
        WLQDat = TWLQDat();
    }
    QList<QHash<QString, QString>> zeilen(const QString& tabelle)
    {
        QString fehler;
        // The rows come from mdb-export, not from the data module, so the file is checked
        // independently of the code under test.
        const auto rows = wlqtest::mdbExportRows(rzt, tabelle, &fehler);
        EXPECT_FALSE(rows.isEmpty()) << qPrintable(fehler);
        return rows;
    }
    QHash<QString, QString> zeile(const QString& tabelle, const QString& spalte, const QString& wert)
    {
        // The match is exact and case-sensitive. With no match the case fails and the empty hash
        // makes every value() an empty string.
        for (const auto& z : zeilen(tabelle))
            if (z.value(spalte) == wert)
                return z;
        ADD_FAILURE() << "no row " << qPrintable(spalte) << " = " << qPrintable(wert);
        return {};
    }
    static TKLZeile klZeile(const TKSchueler& s) { return {s.S_GUID, s.Klasse, s.NachVorName}; }

    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    QList<TKSchueler> schueler;
    ScriptedDialogResponder dialogs;
};

TEST_F(Kopfnoten, WritesTheFourNumbersWithModifiziertOnlyInThatRow)
{
    const TKSchueler s = schueler[1];
    // S_GUID and class are matched without regard to case.
    const TKLZeile z{s.S_GUID.toLower(), s.Klasse.toUpper(), s.NachVorName};
    // The log prefix uses the class as passed in (upper-cased), not as stored.
    const QString kopf = s.Klasse.toUpper() + QStringLiteral(": ") + s.NachVorName + QStringLiteral(": Klassendaten ändern");
    struct Fall {
        const char* feld;
        QString wert, gespeichert, log;
    };
    // Values that differ from the stored ones (the sample's are random).
    const QString fs = QString::number(s.SumFehlstd + 1), ufs = QString::number(s.SumFehlstdU + 1);
    const Fall faelle[] = {
        {"SumFehlstd", fs, fs, QStringLiteral("SumFehlstd: ") + QString::number(s.SumFehlstd) + QStringLiteral(" -> ") + fs},
        {"SumFehlstdU", ufs, ufs, QStringLiteral("SumFehlstdU: ") + QString::number(s.SumFehlstdU) + QStringLiteral(" -> ") + ufs},
        {"Gesamtnote_GS", QStringLiteral("5"), QStringLiteral("5"),
         QStringLiteral("Gesamtnote_GS: ") + QString::number(s.Gesamtnote_GS) + QStringLiteral(" -> 5")},
        // An empty value stores NULL; the log shows "x" for it.
        {"Gesamtnote_NW", QString(), QString(), QStringLiteral("Gesamtnote_NW: ") + QString::number(s.Gesamtnote_NW) + QStringLiteral(" -> x")},
    };
    QStringList erwartet;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.feld);
        bool geschrieben = false;
        // geschrieben reports whether the call changed the row.
        ASSERT_TRUE(SaveKopfnote(z, QString::fromLatin1(f.feld), f.wert, &geschrieben));
        EXPECT_TRUE(geschrieben);
        erwartet << kopf + f.log;
        // mdb-export shows a NULL column as an empty string, so the cleared Gesamtnote_NW compares
        // equal to QString().
        EXPECT_EQ(zeile(QStringLiteral("Kopfnoten"), QStringLiteral("S_GUID"), s.S_GUID).value(QString::fromLatin1(f.feld)),
                  f.gespeichert);
    }
    EXPECT_EQ(logMeldungen(), erwartet);
    // The value already stored: nothing written, nothing logged.
    bool geschrieben = true;
    EXPECT_TRUE(SaveKopfnote(z, QStringLiteral("SumFehlstd"), fs, &geschrieben));
    EXPECT_FALSE(geschrieben);
    EXPECT_EQ(logMeldungen().size(), erwartet.size());
    // Modifiziert in the written row only.
    for (const auto& r : zeilen(QStringLiteral("Kopfnoten")))
        EXPECT_EQ(r.value(QStringLiteral("Modifiziert")), r.value(QStringLiteral("S_GUID")) == s.S_GUID ? "1" : "0")
            << qPrintable(r.value(QStringLiteral("Name")));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // The data module's reader sees the file as it is now.
    ASSERT_TRUE(dm->GetdicKSchueler(WLQDat.dicKSchueler));
    const TKSchueler neu = WLQDat.dicKSchueler.Items(s.S_GUID);
    EXPECT_EQ(neu.SumFehlstd, s.SumFehlstd + 1);
    EXPECT_EQ(neu.SumFehlstdU, s.SumFehlstdU + 1);
    EXPECT_EQ(neu.Gesamtnote_GS, 5);
    // The NULL stored for Gesamtnote_NW reads back as 0.
    EXPECT_EQ(neu.Gesamtnote_NW, 0);
    EXPECT_TRUE(neu.Modifiziert);
}

TEST_F(Kopfnoten, RefusalsAndFailuresLeaveTheFileAsItWas)
{
    const TKSchueler s = schueler[0];
    // A snapshot of the whole table, compared at the end after all the refused and failed writes.
    const QString vorher = wlqtest::runProgram(QStringLiteral("mdb-export"), {rzt, QStringLiteral("Kopfnoten")});
    const QString titel = s.Klasse + QStringLiteral(": ") + s.NachVorName;

    // A text that is no whole number never reaches the number column.
    dialogs.answer(mrOK);
    // "3a" is rejected before any write; the dialog title is the stored class and name, and the
    // instruction is the action.
    EXPECT_FALSE(SaveKopfnote(klZeile(s), QStringLiteral("SumFehlstd"), QStringLiteral("3a")));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().title, titel);
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Klassendaten ändern"));
    EXPECT_TRUE(dialogs.last().content.startsWith(QStringLiteral("Fehlermeldung:\n\n"))) << qPrintable(dialogs.last().content);

    // A pupil without a row.
    dialogs.answer(mrOK);
    TKLZeile fehlt = klZeile(s);
    fehlt.S_GUID = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(SaveKopfnote(fehlt, QStringLiteral("SumFehlstd"), QStringLiteral("3")));
    // The message names the table in parentheses; the log line is the title, the action, " - ",
    // then the message.
    EXPECT_EQ(dialogs.last().content, QStringLiteral("Schüler nicht gefunden (Kopfnoten)"));
    EXPECT_EQ(logMeldungen().last(), titel + QStringLiteral(": Klassendaten ändern - Schüler nicht gefunden (Kopfnoten)"));

    // The engine cannot commit (its journal's place is taken by a folder): reported, logged,
    // nothing changed.
    ASSERT_TRUE(QDir().mkpath(rzt + QStringLiteral("-journal")));
    dialogs.answer(mrOK);
    EXPECT_FALSE(SaveKopfnote(klZeile(s), QStringLiteral("SumFehlstd"), QStringLiteral("3")));
    EXPECT_TRUE(dialogs.last().content.startsWith(QStringLiteral("Fehlermeldung:\n\n")));
    EXPECT_TRUE(logMeldungen().last().startsWith(titel + QStringLiteral(": Klassendaten ändern - Fehlermeldung: ")))
        << qPrintable(logMeldungen().last());
    dialogs.answer(mrOK);
    // A failed remark write is titled with the program's short name, and its log line is the given
    // prefix plus " - ", so "X: " gives "X:  - " with two spaces.
    EXPECT_FALSE(SaveKLBemerkung(schueler[1].Abschnitt_ID, QStringLiteral("ASV"), QStringLiteral("Neu"), QStringLiteral("X: ")));
    EXPECT_EQ(dialogs.last().title, GetProgrammKurzname());
    EXPECT_TRUE(logMeldungen().last().startsWith(QStringLiteral("X:  - Fehlermeldung: "))) << qPrintable(logMeldungen().last());
    // The folder is removed so that the read-only steps below and TearDown work on a normal file.
    ASSERT_TRUE(QDir(rzt + QStringLiteral("-journal")).removeRecursively());

    // The whole file read-only: refused without a word.
    WLQDat.LAPara.NoEdit.RO = true;
    const int zeilenLog = logMeldungen().size();
    dialogs.clearShown();
    EXPECT_FALSE(SaveKopfnote(klZeile(s), QStringLiteral("SumFehlstd"), QStringLiteral("3")));
    EXPECT_FALSE(SaveKLBemerkung(schueler[1].Abschnitt_ID, QStringLiteral("ASV"), QStringLiteral("Neu"), QStringLiteral("X: ")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(logMeldungen().size(), zeilenLog);

    EXPECT_EQ(wlqtest::runProgram(QStringLiteral("mdb-export"), {rzt, QStringLiteral("Kopfnoten")}), vorher);
}

TEST_F(Kopfnoten, RemarksStoredAsTypedEmptyAsNullAndLogged)
{
    const TKSchueler s = schueler[1]; // the first pupil has no remark row
    const QString log = s.NachVorName + QStringLiteral(": Außerunterrichtliches Engagement: ");
    const QString text = QStringLiteral("Leitet die Schach-AG.\r\nHilft im Schulgarten.");
    bool geschrieben = false;
    // A lower-cased Abschnitt_ID still finds the remark row, and the text is stored with its CRLF
    // as typed.
    ASSERT_TRUE(SaveKLBemerkung(s.Abschnitt_ID.toLower(), QStringLiteral("LELS"), text, log, &geschrieben));
    EXPECT_TRUE(geschrieben);
    EXPECT_EQ(zeile(QStringLiteral("SchuelerLD_PSFachBem"), QStringLiteral("Abschnitt_ID"), s.Abschnitt_ID)
                  .value(QStringLiteral("LELS")),
              text);
    // Writing the same text again succeeds but reports that nothing was written.
    EXPECT_TRUE(SaveKLBemerkung(s.Abschnitt_ID, QStringLiteral("LELS"), text, log, &geschrieben));
    EXPECT_FALSE(geschrieben);
    const TKSchueler s2 = schueler[2];
    const QString log2 = s2.NachVorName + QStringLiteral(": Zeugnisbemerkung: ");
    const QString loeschLog = s2.NachVorName + QStringLiteral(": Löschen: Zeugnisbemerkung: ");
    ASSERT_TRUE(SaveKLBemerkung(s2.Abschnitt_ID, QStringLiteral("ZeugnisBem"), QStringLiteral("Versetzt."), log2));
    // An empty text clears the column, and the log shows "<gelöscht>" instead of a value.
    ASSERT_TRUE(SaveKLBemerkung(s2.Abschnitt_ID, QStringLiteral("ZeugnisBem"), QString(), loeschLog));
    // In the log, the CRLF in the remark becomes "<br>".
    EXPECT_EQ(logMeldungen(), (QStringList{log + QStringLiteral("Leitet die Schach-AG.<br>Hilft im Schulgarten."),
                                           log2 + QStringLiteral("Versetzt."), loeschLog + QStringLiteral("<gelöscht>")}));
    // NULL, not an empty text: mdb-export writes nothing after the last separator.
    const QString csv = wlqtest::runProgram(QStringLiteral("mdb-export"), {rzt, QStringLiteral("SchuelerLD_PSFachBem")});
    // Keeps only the CSV lines that contain the quoted Abschnitt_ID followed by a comma.
    const QStringList zeilen2 = csv.split(QLatin1Char('\n')).filter(QStringLiteral("\"") + s2.Abschnitt_ID + QStringLiteral("\","));
    ASSERT_EQ(zeilen2.size(), 1) << qPrintable(csv);
    EXPECT_TRUE(zeilen2[0].trimmed().endsWith(QLatin1Char(','))) << qPrintable(zeilen2[0]);

    // No remark row: reported under the program's name.
    dialogs.answer(mrOK);
    // schueler[0] has no remark row, so this fails. The dialog's instruction is the log prefix
    // passed in, and its title is the program's short name.
    EXPECT_FALSE(SaveKLBemerkung(schueler[0].Abschnitt_ID, QStringLiteral("ASV"), QStringLiteral("Neu"), log));
    EXPECT_EQ(dialogs.last().title, GetProgrammKurzname());
    EXPECT_EQ(dialogs.last().instruction, log);
    EXPECT_EQ(dialogs.last().content, QStringLiteral("Schüler nicht gefunden (Bemerkungen)"));
    EXPECT_EQ(logMeldungen().last(), log + QStringLiteral(" - Schüler nicht gefunden (Bemerkungen)"));

    ASSERT_TRUE(dm->GetdicKSchueler(WLQDat.dicKSchueler));
    // The data module's reader returns the remark with its CRLF, and the cleared ZeugnisBem as an
    // empty string.
    EXPECT_EQ(WLQDat.dicKSchueler.Items(s.S_GUID).AuE, text);
    EXPECT_EQ(WLQDat.dicKSchueler.Items(s2.S_GUID).ZB, QString());
}

TEST_F(Kopfnoten, SupportMeasureStoresUnknownIdsAndClearedDatesAsNull)
{
    tFoerderMassnahme fm;
    fm.GU_ID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    fm.S_GUID = schueler[0].S_GUID;
    // Ids of -1 are stored as NULL, so mdb-export shows them empty, while Lehrer_ID 42 is stored
    // as given.
    fm.Schueler_ID = -1;
    fm.SchulnrEigner = -1;
    fm.Fach_ID = fm.Kurs_ID = fm.Leistung_ID = -1;
    fm.Lehrer_ID = 42;
    fm.Jahr = 2025;
    fm.Abschnitt = 1;
    // A non-zero date value is stored; setting it to 0 below stores NULL.
    fm.Ueberpruefung_Datum = 46000;
    fm.EingabeFertig = QStringLiteral("-");
    // '+' creates the row under the new GU_ID; 'e' below updates that same row.
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'+'));
    auto r = zeile(QStringLiteral("Foerdermassnahmen"), QStringLiteral("GU_ID"), fm.GU_ID);
    EXPECT_EQ(r.value(QStringLiteral("Schueler_ID")), QString());
    EXPECT_EQ(r.value(QStringLiteral("SchulnrEigner")), QString());
    EXPECT_FALSE(r.value(QStringLiteral("Ueberpruefung_Datum")).isEmpty());
    fm.Ueberpruefung_Datum = 0;
    ASSERT_TRUE(dm->EditFoerderMassnahme(fm, u'e'));
    r = zeile(QStringLiteral("Foerdermassnahmen"), QStringLiteral("GU_ID"), fm.GU_ID);
    EXPECT_EQ(r.value(QStringLiteral("Ueberpruefung_Datum")), QString());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
