/*
 * Checks how single fields of a grade row and of a part-grade row are written back through an
 * LDDatensatzZugriff, here an in-memory store of two tables. A save reads the stored value first,
 * writes nothing when the value is unchanged, converts between grade and points through the
 * context's two callbacks, marks the row as modified, and appends one line per change to the log
 * file named in WLQDat.LProtFN. Failures show a single dialog, which ScriptedDialogResponder
 * records and answers, write one log line and leave the rows as they were. Each test sets the
 * global WLQDat and a fixed Clock, and TearDown resets both.
 */
#include "ui/gradetab/ldschreiben.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace wlq;

namespace {

// Rows of two tables in memory; `failOnWrite` makes the next write throw like a database
// error (a write is atomic: nothing changes then).
struct Speicher : LDDatensatzZugriff {
    // The map goes from table name to row id to field name to value.
    std::map<QString, std::map<qint64, QHash<QString, QVariant>>> tables;
    bool offen = true;
    QString failOnWrite;
    int writes = 0;
    bool verbunden() const override { return offen; }
    // lese returns false when the row is missing. For each requested field it appends the stored
    // value, found without regard to case, and a null value gives an empty text. A requested field
    // that the row lacks adds nothing, so werte can be shorter than felder.
    bool lese(const QString& t, const QString&, qint64 id, const QStringList& felder, QStringList& werte) override
    {
        werte.clear();
        auto& rows = tables[t];
        auto it = rows.find(id);
        if (it == rows.end())
            return false;
        for (const QString& f : felder) {
            for (auto c = it->second.cbegin(); c != it->second.cend(); ++c)
                if (c.key().compare(f, Qt::CaseInsensitive) == 0)
                    werte << (c.value().isValid() ? c.value().toString() : QString());
        }
        return true;
    }
    // The throw comes before anything changes, so writes counts only completed writes. A key
    // already stored under another case keeps its stored spelling, and a new key is added as
    // given.
    void schreibe(const QString& t, const QString&, qint64 id, const QList<QPair<QString, QVariant>>& werte) override
    {
        if (!failOnWrite.isEmpty())
            throw std::runtime_error(failOnWrite.toStdString());
        ++writes;
        auto& row = tables[t][id];
        for (const auto& [k, v] : werte) {
            QString key = k;
            for (auto c = row.cbegin(); c != row.cend(); ++c)
                if (c.key().compare(k, Qt::CaseInsensitive) == 0)
                    key = c.key();
            row[key] = v;
        }
    }
};

struct WriteBackFixture : ::testing::Test {
    Speicher db;
    LDSchreibKontext k;
    QString logFile;
    void SetUp() override
    {
        WLQDat = TWLQDat();
        // One folder per test: ctest runs the tests of this fixture side by side.
        const QString dir = wlqtest::freshDir(
            QStringLiteral("ldschreiben_") + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        logFile = dir + "/LProt.Dat";
        WLQDat.LProtFN = logFile;
        WLQDat.LAPara.SchulJahr = 2026;
        WLQDat.LAPara.Abschnitt = 1;
        WLQDat.Lehrer.Kuerzel = "abc";
        // The fixed time is what the part-grade date stamp must equal.
        Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0)));
        // Grade row 7 starts with an empty grade and empty points, "+" in Warnung and "alt" in
        // Lernentw. Part-grade row 3 starts with grade "2" and the remark "gut".
        db.tables["SchuelerLeistungsDaten"][7] = {{"Leistung_ID", 7}, {"NotenKrz", ""}, {"Punkte", ""},
                                                  {"FehlStd", "0"}, {"Warnung", "+"}, {"Lernentw", "alt"},
                                                  {"Modifiziert", false}};
        db.tables["Teilleistungen"][3] = {{"ID", 3}, {"NotenKrz", "2"}, {"Bemerkung", "gut"},
                                          {"Datum", QVariant()}, {"Lehrer_ID", 1}, {"Modifiziert", false}};
        k.zugriff = &db;
        k.zeilenText = "Schüler: 5a Adler, Anna, Fach: Deutsch: ";
        // punkteZuNote maps "2" to "11", noteZuPunkte maps "11" to "2", and every other text maps
        // to an empty text.
        k.punkteZuNote = [](const QString& n) { return n == "2" ? QString("11") : QString(); };
        k.noteZuPunkte = [](const QString& p) { return p == "11" ? QString("2") : QString(); };
    }
    void TearDown() override
    {
        Clock::reset();
        WLQDat = TWLQDat();
    }
    // Takes the text between <m> and </m> on each line. A missing log file gives an empty list.
    QStringList logMessages() const
    {
        QFile f(logFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QString s = QString::fromLatin1(line);
            const int a = s.indexOf("<m>"), b = s.indexOf("</m>");
            if (a >= 0 && b > a)
                out << QString::fromLatin1(line.mid(a + 3, b - a - 3));
        }
        return out;
    }
    // operator[] gives a null QVariant for a field the row does not hold.
    QVariant field(const QString& t, qint64 id, const QString& f) { return db.tables[t][id][f]; }
};

} // namespace

TEST_F(WriteBackFixture, GradeWritesCounterpartModifiedAndLogLine)
{
    ScriptedDialogResponder dialogs;
    QString gegen;
    // The last argument receives the counterpart value that was written along with the field.
    ASSERT_TRUE(SaveLeistungsdatenFeld(k, "NotenKrz", "2", 7, &gegen));
    EXPECT_EQ(gegen, "11");
    EXPECT_EQ(field("SchuelerLeistungsDaten", 7, "NotenKrz").toString(), "2");
    EXPECT_EQ(field("SchuelerLeistungsDaten", 7, "Punkte").toString(), "11");
    EXPECT_TRUE(field("SchuelerLeistungsDaten", 7, "Modifiziert").toBool());
    // Points "11" set the first grade code with these points.
    ASSERT_TRUE(SaveLeistungsdatenFeld(k, "Punkte", "", 7, &gegen));
    EXPECT_EQ(field("SchuelerLeistungsDaten", 7, "NotenKrz").toString(), "");
    EXPECT_EQ(gegen, "");
    // One line per change. An empty old or new value shows as "x", as in "x -> 2" and "11 -> x".
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 2);
    // The log file is Windows-1252, which Latin-1 reads alike for these letters.
    EXPECT_TRUE(log[0].endsWith("Leistungsdaten ändern: NotenKrz: x -> 2")) << log[0].toStdString();
    EXPECT_TRUE(log[0].startsWith("Schüler: 5a Adler, Anna, Fach: Deutsch: "));
    EXPECT_TRUE(log[1].endsWith("Punkte: 11 -> x"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// Writing the value already stored still succeeds, but it leaves the table and the log untouched.
TEST_F(WriteBackFixture, UnchangedValueWritesAndLogsNothing)
{
    ScriptedDialogResponder dialogs;
    EXPECT_TRUE(SaveLeistungsdatenFeld(k, "Warnung", "+", 7));
    EXPECT_EQ(db.writes, 0);
    EXPECT_TRUE(logMessages().isEmpty());
}

TEST_F(WriteBackFixture, EmptyRemarkStoresNullOtherFieldsEmptyText)
{
    ScriptedDialogResponder dialogs;
    // A remark of blanks only is stored as null. Warnung with an empty text is stored as an empty
    // text, not as null.
    ASSERT_TRUE(SaveLeistungsdatenFeld(k, "Lernentw", "  ", 7));
    EXPECT_FALSE(field("SchuelerLeistungsDaten", 7, "Lernentw").isValid());
    ASSERT_TRUE(SaveLeistungsdatenFeld(k, "Warnung", "", 7));
    EXPECT_TRUE(field("SchuelerLeistungsDaten", 7, "Warnung").isValid());
    EXPECT_EQ(field("SchuelerLeistungsDaten", 7, "Warnung").toString(), "");
}

TEST_F(WriteBackFixture, MissingIdOrClosedFileWritesNothingSilently)
{
    ScriptedDialogResponder dialogs;
    // An id of -1 or a closed store makes the save return false with no dialog, no write and no
    // log line.
    EXPECT_FALSE(SaveLeistungsdatenFeld(k, "NotenKrz", "2", -1));
    db.offen = false;
    EXPECT_FALSE(SaveLeistungsdatenFeld(k, "NotenKrz", "2", 7));
    EXPECT_FALSE(SaveTeilLeistungFeld(k, "NotenKrz", "2", 3, 9));
    EXPECT_EQ(db.writes, 0);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_TRUE(logMessages().isEmpty());
}

TEST_F(WriteBackFixture, FailuresReportAndChangeNothing)
{
    struct Case {
        const char* what;
        bool teil;
        qint64 id;
        QString fail;
        QString instruction;
        QString content;
        QString logEnd;
    };
    const Case cases[] = {
        {"grade record missing", false, 8, "", "Leistungsdaten ändern", "Schülerdaten nicht gefunden",
         "Leistungsdaten ändern - Schülerdaten nicht gefunden"},
        {"grade database error", false, 7, "Datei gesperrt", "Leistungsdaten ändern", "Fehlermeldung:\r\rDatei gesperrt",
         "Leistungsdaten ändern - Fehlermeldung: Datei gesperrt"},
        {"part grade missing", true, 4, "", "Teilleistungsdaten ändern", "Datensatz nicht gefunden",
         "Teilleistungsdaten ändern - Datensatz nicht gefunden"},
        {"part grade database error", true, 3, "kaputt", "Teilleistungsdaten ändern", "Fehlermeldung:\r\rkaputt",
         "Teilleistungsdaten ändern - Fehlermeldung: kaputt"},
    };
    for (const Case& c : cases) {
        // Removing the log file before each case leaves it holding only that case's line.
        QFile::remove(logFile);
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        db.failOnWrite = c.fail;
        // The missing cases use ids 8 and 4, which the store does not hold. The failing cases use
        // the stored ids 3 and 7, together with a failOnWrite text.
        const bool ok = c.teil ? SaveTeilLeistungFeld(k, "NotenKrz", "4", int(c.id), 9)
                               : SaveLeistungsdatenFeld(k, "NotenKrz", "4", int(c.id));
        EXPECT_FALSE(ok) << c.what;
        ASSERT_EQ(dialogs.shown().size(), 1) << c.what;
        // The dialog title is the context's row text. The log line joins the instruction and the
        // content with " - ", and the content's line breaks become one space.
        EXPECT_EQ(dialogs.shown()[0].title, k.zeilenText) << c.what;
        EXPECT_EQ(dialogs.shown()[0].instruction, c.instruction) << c.what;
        // The content's \n is turned into \r so the expected texts can write each break one way.
        EXPECT_EQ(QString(dialogs.shown()[0].content).replace("\n", "\r"), c.content) << c.what;
        const QStringList log = logMessages();
        ASSERT_EQ(log.size(), 1) << c.what;
        EXPECT_TRUE(log[0].endsWith(c.logEnd)) << c.what << ": " << log[0].toStdString();
        EXPECT_EQ(db.writes, 0) << c.what;
    }
    // After all four cases the grade row and the part-grade row still hold their first values.
    EXPECT_EQ(field("SchuelerLeistungsDaten", 7, "NotenKrz").toString(), "");
    EXPECT_EQ(field("Teilleistungen", 3, "NotenKrz").toString(), "2");
}

TEST_F(WriteBackFixture, PartGradeStampsDateAndTeacherEvenForRemark)
{
    ScriptedDialogResponder dialogs;
    // Even a remark write stamps the clock's date and the given teacher id, 42, and marks the row
    // as modified.
    ASSERT_TRUE(SaveTeilLeistungFeld(k, "Bemerkung", "", 3, 42));
    EXPECT_EQ(field("Teilleistungen", 3, "Bemerkung").toString(), "");
    EXPECT_EQ(field("Teilleistungen", 3, "Datum").toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0)));
    EXPECT_EQ(field("Teilleistungen", 3, "Lehrer_ID").toInt(), 42);
    EXPECT_TRUE(field("Teilleistungen", 3, "Modifiziert").toBool());
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith("Teilleistungsdaten ändern: Bemerkung: gut -> x")) << log[0].toStdString();
}
