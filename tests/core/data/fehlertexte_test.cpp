// Engine errors reach the teacher in German, naming the grade file by its own name; the
// English detail goes to the action log.
#include "core/data/fehlertexte.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "jet/error.h"
#include "shared/textcodec.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

// Reads the whole log and decodes it from Windows-1252. If the file cannot be opened it returns an
// empty string, so a missing log makes the later contains() check fail instead of throwing.
QString readLog(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
}

// Words of the engine's English messages that must never reach the teacher.
bool klingtEnglisch(const QString& s)
{
    // The match ignores case and looks for substrings. " not " keeps its blanks so that German
    // words such as "Notendatei" do not count as English.
    for (const char* w : {"database", "table", "column", "named", "file", "error", "damaged", "password", " not "})
        if (s.contains(QString::fromLatin1(w), Qt::CaseInsensitive))
            return true;
    return false;
}

TEST(Fehlertexte, EveryEngineErrorKindHasItsGermanSentenceNamingTheFile)
{
    // This is a full path with directories. Each German sentence must name only the last part, so
    // "/home" may never appear in it.
    const QString datei = QStringLiteral("/home/lehrer/WLQ/Noten/mue_2025_1.rzt");
    struct Fall {
        jet::ErrorKind kind;
        const char* englisch;
        // Only a part of the sentence is checked, not the whole text.
        const char* erwartet; // a part of the German sentence
    };
    // There is one case per error kind. Some English messages quote other paths, such as a "_tmp"
    // file, but the name in the German text must come from `datei` and not from the English
    // message.
    const Fall faelle[] = {
        {jet::ErrorKind::FileNotFound, "file not found: '/x/mue_2025_1.rzt_tmp'", "wurde nicht gefunden"},
        {jet::ErrorKind::Io, "cannot read '/x/y': Input/output error", "kann nicht zugegriffen werden"},
        {jet::ErrorKind::Locked, "the database is in use by another program: '/x'", "in einem anderen Fenster"},
        {jet::ErrorKind::EmptyFile, "the file is empty (0 bytes): '/x'", "enthält keine Daten"},
        {jet::ErrorKind::NotJet, "not a Jet database (no Jet file signature)", "keine Access-Datenbank"},
        {jet::ErrorKind::UnsupportedVersion, "a Jet 3 database (Access 97) was found", "Datenbankformat"},
        {jet::ErrorKind::Corrupt, "damaged database: page 3 should hold rows but is of type 28", "ist beschädigt"},
        {jet::ErrorKind::WrongPassword, "wrong database password for '/x'", "Datenbankkennwort"},
        {jet::ErrorKind::NoSuchTable, "no table named 'Teilleistungen'", "fehlt die Tabelle 'Teilleistungen'"},
        {jet::ErrorKind::NoSuchColumn, "the result has no column named 'Zeigen'", "fehlt die Spalte 'Zeigen'"},
        {jet::ErrorKind::QuerySyntax, "unexpected word at position 9", "Abfrage"},
        {jet::ErrorKind::QueryParameter, "the statement has 1 parameter(s) but 0 were given", "fehlt ein Wert"},
        {jet::ErrorKind::Conversion, "value for column 'NotenKrz': text too long", "passt nicht zu seinem Feld"},
        {jet::ErrorKind::Unsupported, "the change would put the same value twice into a unique index",
         "nicht verarbeiten"},
        {jet::ErrorKind::NoPrimaryRow,
         "the write breaks the enforced relationship 'KlassenSchueler': the table named 'Klassen' has no row with the key "
         "a row of 'Schueler' names",
         "da ein Datensatz in der Tabelle 'Klassen' mit diesem Datensatz in Beziehung stehen muss"},
        {jet::ErrorKind::RelatedRowsExist,
         "the write breaks the enforced relationship 'KlassenSchueler': the table named 'Schueler' holds rows related to "
         "the row of 'Klassen'",
         "da die Tabelle 'Schueler' mit ihm in Beziehung stehende Datensätze enthält"},
    };
    // Collects the distinct sentences. Two kinds that give the same text shrink the set and fail
    // the size check after the loop.
    QSet<QString> texte;
    for (const Fall& f : faelle) {
        // Names the kind in any failure message, since the cases have no other label.
        SCOPED_TRACE(jet::errorKindName(f.kind));
        const jet::JetError e(f.kind, f.englisch);
        const QString text = FehlerText(e, datei);
        EXPECT_TRUE(text.contains(QString::fromUtf8(f.erwartet))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Notendatei 'mue_2025_1.rzt'"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("_tmp")));
        EXPECT_FALSE(text.contains(QStringLiteral("/home")));
        EXPECT_FALSE(klingtEnglisch(text)) << qPrintable(text);
        // The detail is the English message, unchanged, whatever German text was made from it.
        EXPECT_EQ(FehlerDetail(e), QString::fromUtf8(f.englisch));
        texte.insert(text);
    }
    // For example, 16 cases must give 16 different sentences.
    EXPECT_EQ(texte.size(), int(std::size(faelle))) << "each kind says something of its own";
    // A class overview is called so; a message without a name still reads well.
    EXPECT_EQ(EngineFehlerText(jet::ErrorKind::Corrupt, QString(), QStringLiteral("mue_ku_2025_1.KD")),
              QStringLiteral("Die Klassenübersicht 'mue_ku_2025_1.KD' ist beschädigt."));
    // The English text quotes no column name, so the sentence falls back to "eine Spalte" rather
    // than naming one.
    EXPECT_EQ(EngineFehlerText(jet::ErrorKind::NoSuchColumn, QStringLiteral("column index 9 out of range"), datei),
              QStringLiteral("In der Notendatei 'mue_2025_1.rzt' fehlt eine Spalte, die das Programm braucht."));
    // The program's own exceptions speak German already and have no detail.
    const std::runtime_error eigene("Fehler beim exklusiven Öffnen von x.rzt.");
    // A plain std::runtime_error passes through word for word.
    EXPECT_EQ(FehlerText(eigene, datei), QString::fromUtf8(eigene.what()));
    EXPECT_TRUE(FehlerDetail(eigene).isEmpty());
    // An out-of-memory exception gets its own sentence, which mentions Arbeitsspeicher.
    EXPECT_TRUE(FehlerText(std::bad_alloc(), datei).contains(QStringLiteral("Arbeitsspeicher")));
}

// The fixture makes an unencrypted sample grade file with "--plain". It then resets the global
// WLQDat and TabellenListe after each test so that no state carries over.
class FehlertexteEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        QString error;
        rzt = wlqtest::makeSampleData(dir + QStringLiteral("/sv"), QStringLiteral("Fehler-Pass-1"),
                                      {QStringLiteral("--plain")}, &error);
        // Stops the test here when the sample could not be made, and shows the reason.
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        ASSERT_TRUE(wlqtest::isPlainJet(rzt));
    }
    void TearDown() override
    {
        // Clears the global settings the tests change, such as the log path.
        WLQDat = TWLQDat{};
        TabellenListe.clear();
    }
    // Writes the bytes to a file in the case folder and returns its path. A failed open is
    // recorded, but the path is still returned.
    QString schreibe(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir + QLatin1Char('/') + name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    QString dir, rzt;
};

// Real failures of the engine, as the teacher meets them, come out in German.
TEST_F(FehlertexteEngine, RealEngineFailuresComeOutInGerman)
{
    QFile original(rzt);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // The first 6000 bytes of a real file keep the Jet signature but lose later pages, so opening
    // it is expected to report a damaged file.
    const QString kurz = schreibe(QStringLiteral("kurz_2025_1.rzt"), bytes.left(6000));
    const QString leer = schreibe(QStringLiteral("leer_2025_1.rzt"), QByteArray());
    // Armour text with no Jet signature stands for a file that was never decrypted.
    const QString text = schreibe(QStringLiteral("text_2025_1.rzt"), "-----BEGIN PGP MESSAGE-----\r\nVersion: WLQ-Admin\r\n");
    // The current database password, so only the file itself can make each open fail.
    const QString pw = GetDBPasswoerter().aktuell;
    // This connection stays open across the loop cases so that a second open can meet the lock.
    TRZTVerbindung gehalten;
    struct Fall {
        const char* name;
        std::function<void()> tun;
        QString datei;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"missing file", [&] { TRZTVerbindung c; c.Open(dir + "/fehlt_2025_1.rzt", pw); }, dir + "/fehlt_2025_1.rzt",
         "Die Notendatei 'fehlt_2025_1.rzt' wurde nicht gefunden."},
        {"empty file", [&] { TRZTVerbindung c; c.Open(leer, pw); }, leer,
         "Die Notendatei 'leer_2025_1.rzt' enthält keine Daten."},
        {"still protected", [&] { TRZTVerbindung c; c.Open(text, pw); }, text,
         "Die Notendatei 'text_2025_1.rzt' ist keine Access-Datenbank."},
        {"cut short", [&] { TRZTVerbindung c; c.Open(kurz, pw); }, kurz,
         "Die Notendatei 'kurz_2025_1.rzt' ist beschädigt."},
        {"wrong password", [&] { TRZTVerbindung c; c.Open(rzt, QStringLiteral("falsch")); }, rzt,
         "Das Datenbankkennwort der Notendatei 'mue_2025_1.rzt' passt nicht."},
        {"open in another window", [&] { TRZTVerbindung c; c.Open(rzt, pw); }, rzt,
         "Die Notendatei 'mue_2025_1.rzt' ist bereits in einem anderen Fenster des Programms oder von einem anderen "
         "Programm geöffnet."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Only the last case opens the file beforehand. The wrong-password case comes earlier and
        // must not meet the lock, so this order matters.
        if (QString::fromLatin1(f.name) == QLatin1String("open in another window"))
            gehalten.Open(rzt, pw);
        try {
            f.tun();
            // Reached only if `tun` returned, which means no exception was thrown.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(FehlerText(e, f.datei), QString::fromUtf8(f.erwartet));
            // Every real engine failure must carry an English detail for the log.
            EXPECT_FALSE(FehlerDetail(e).isEmpty());
        }
    }
    // Releases the lock so that the open below succeeds.
    gehalten.Close();

    // Open: the connection names its file; a missing table and column say which.
    TRZTVerbindung c;
    c.Open(rzt, pw);
    // While a connection is open, its path is what the error texts name.
    EXPECT_EQ(OffeneDatenbank(), rzt);
    try {
        c.Db().query("SELECT * FROM Zeugnisse");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // ExceptionText gets no file argument, yet the expected text names mue_2025_1.rzt, the
        // file of the open connection.
        EXPECT_EQ(ExceptionText(e), QStringLiteral("In der Notendatei 'mue_2025_1.rzt' fehlt die Tabelle 'Zeugnisse'."));
    }
    try {
        jet::ResultSet rs = c.Db().query("SELECT * FROM Users");
        ASSERT_TRUE(rs.next());
        // Asking for a column the row lacks must throw.
        FeldText(rs, "Lieblingsfach");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionText(e), QStringLiteral("In der Notendatei 'mue_2025_1.rzt' fehlt die Spalte 'Lieblingsfach'."));
    }
    c.Close();
    // After Close no file is open, so later messages would name none.
    EXPECT_TRUE(OffeneDatenbank().isEmpty());
}

TEST_F(FehlertexteEngine, DatabaseFailureShowsGermanAndLogsTheEnglishDetail)
{
    // Sends the action log to the case folder so that it can be read back below.
    WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    ScriptedDialogResponder dialogs;
    // Answers the single error dialog expected from ShowDBFehler.
    dialogs.answer(mrOK);
    ShowDBFehler(TabellenZugriffText(QStringLiteral("Kopfnoten")),
                 jet::JetError(jet::ErrorKind::Corrupt, "damaged database: page 3 should hold rows but is of type 28"));
    ASSERT_EQ(dialogs.shown().size(), 1);
    // No file path is given here, so the dialog says "Die Notendatei" without a name. Its lines
    // are separated by CR characters.
    EXPECT_EQ(dialogs.last().raw.content, QStringLiteral("Fehlermeldung:\r\rDie Notendatei ist beschädigt."));
    // The log line joins the table text, the German message and the English detail in parentheses.
    EXPECT_TRUE(readLog(WLQDat.LProtFN)
                    .contains(QStringLiteral("Fehler beim Zugriff auf die Tabelle \"Kopfnoten\" - Fehlermeldung: Die "
                                             "Notendatei ist beschädigt. (Detail: damaged database: page 3 should hold "
                                             "rows but is of type 28)")));
}

} // namespace
