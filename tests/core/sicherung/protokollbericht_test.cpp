// The protocol report's tables from a fixture state: section values, the grade files here and
// on the server, and the action log read back cell by cell.
#include "core/log/actionlog.h"
#include "core/sicherung/protokollbericht.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Writes the bytes over any earlier content of the file. A failed open records a fatal failure and
// returns from this helper only, so the calling test goes on.
void schreibe(const QString& fn, const QByteArray& bytes)
{
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Collects cell c of every row. QStringList::value gives an empty string for a row too short to
// have that cell, so short rows add "" instead of failing.
QStringList spalte(const ProtokollTabelle& t, int c)
{
    QStringList out;
    for (const QStringList& z : t)
        out << z.value(c);
    return out;
}

// Every case starts and ends with a fresh global WLQDat. The clock is fixed so that the date and
// time cells the report takes from it can be compared exactly. TearDown resets the clock so later
// tests see real time again.
class Protokoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        WLQDat = TWLQDat();
        Clock::setFixed(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)));
    }
    void TearDown() override
    {
        Clock::reset();
        WLQDat = TWLQDat();
    }
    QString dir;
};

TEST_F(Protokoll, UserSectionAndLocksAsThePageShowsThem)
{
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.Lehrer.Nachname = QStringLiteral("Müller");
    WLQDat.Lehrer.Vorname = QStringLiteral("Anna");
    WLQDat.Lehrer.EMailDienstlich = QStringLiteral("a.mueller@schule.de");
    const ProtokollTabelle benutzer = FillProtokollBenutzer();
    // Cell 1 of the user table lists, in this order: the fixed clock's date, then its time, then
    // the code, last name, first name and e-mail.
    EXPECT_EQ(spalte(benutzer, 1), (QStringList{QStringLiteral("07.03.2026"), QStringLiteral("08:05:09"),
                                                QStringLiteral("MUE"), QStringLiteral("Müller"), QStringLiteral("Anna"),
                                                QStringLiteral("a.mueller@schule.de")}));

    // Edit locks are shown as whether editing is allowed. A set FZ lock reads NEIN under
    // Fehlzeiteneingabe, unset locks read JA, and the read-only flag reads JA directly. An unset
    // filter reads "./.", and a set one appears verbatim, trailing semicolon included.
    WLQDat.LAPara.NoEdit.FZ = true;
    WLQDat.LAPara.NoEdit.RO = true;
    WLQDat.LAPara.KlassenFilter = QStringLiteral("5a;5b;");
    const ProtokollTabelle e = FillProtokollEinstellungen();
    EXPECT_EQ(spalte(e, 0), (QStringList{QStringLiteral("Fehlzeiteneingabe"), QStringLiteral("Nur Lesemodus"),
                                         QStringLiteral("Mahnungseingabe"), QStringLiteral("Zuweisungseingabe"),
                                         QStringLiteral("Kompetenzeneingabe"), QStringLiteral("Jahrgangsfilter"),
                                         QStringLiteral("KlassenFilter"), QStringLiteral("FächerFilter"),
                                         QStringLiteral("KurseFilter")}));
    EXPECT_EQ(spalte(e, 1), (QStringList{QStringLiteral("NEIN"), QStringLiteral("JA"), QStringLiteral("JA"),
                                         QStringLiteral("JA"), QStringLiteral("JA"), QStringLiteral("./."),
                                         QStringLiteral("5a;5b;"), QStringLiteral("./."), QStringLiteral("./.")}));
    // With the default section data the table still has four rows.
    EXPECT_EQ(FillProtokollAbschnittsdaten().size(), 4);
}

TEST_F(Protokoll, KeyFilesAndFingerprintShowWhatExists)
{
    WLQDat.PubKeySchuleFN = dir + QStringLiteral("/schule.pkr");
    ProtokollServer server;
    // Row 2 holds the school key path only while that file exists, otherwise "Nicht vorhanden".
    // Row 3 holds the server's fingerprint, or "./." while it is empty.
    ProtokollTabelle t = FillProtokollSicherheit(server);
    EXPECT_EQ(t[2][1], QStringLiteral("Nicht vorhanden"));
    EXPECT_EQ(t[3][1], QStringLiteral("./."));
    // Only the file's existence counts, not its content.
    schreibe(WLQDat.PubKeySchuleFN, "k");
    server.sha1Fingerprint = QStringLiteral("ab:cd");
    t = FillProtokollSicherheit(server);
    EXPECT_EQ(t[2][1], WLQDat.PubKeySchuleFN);
    EXPECT_EQ(t[3][1], QStringLiteral("ab:cd"));
}

TEST_F(Protokoll, GradeFilesRowsTheServerAnswerAndTheBaFilesSortedByName)
{
    WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
    QDir().mkpath(WLQDat.NotenPath);
    WLQDat.NotenDateiFN = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");
    for (const char* n : {"mue.ba2", "mue.ba1", "Mue.BA3", "mue.bak2", "mue.rzt"})
        schreibe(WLQDat.NotenPath + QString::fromLatin1(n), "x");
    // A default ProtokollServer has no notendateiAufServer callback, so row 1 reports that no
    // grade file is on the server.
    ProtokollServer server;
    ProtokollTabelle t = FillProtokollNotendateien(server);
    EXPECT_EQ(t[1][1], QStringLiteral("Keine Notendatei auf dem Notenserver vorhanden"));
    // Only the .baN files appear, whatever their case; mue.bak2 and mue.rzt are left out. They are
    // ordered so that mue.ba1 is the first and Mue.BA3 the third backup.
    EXPECT_EQ(spalte(t, 0).mid(2), (QStringList{QStringLiteral("1. Lokale Sicherungsdatei"),
                                               QStringLiteral("2. Lokale Sicherungsdatei"),
                                               QStringLiteral("3. Lokale Sicherungsdatei")}));
    // Each backup cell is the full path followed by " vom " and a timestamp that depends on the
    // file, so only the start is compared.
    EXPECT_TRUE(t[2][1].startsWith(WLQDat.NotenPath + QStringLiteral("mue.ba1 vom "))) << t[2][1].toStdString();
    EXPECT_TRUE(t[4][1].startsWith(WLQDat.NotenPath + QStringLiteral("Mue.BA3 vom "))) << t[4][1].toStdString();

    QString gefragt;
    // The callback is asked with the full grade file path and fills in the date. Row 1 then shows
    // only the file name, the date and "vorhanden".
    server.notendateiAufServer = [&gefragt](const QString& datei, QString& datum) {
        gefragt = datei;
        datum = QStringLiteral("01.03.2026 10:00:00");
        return true;
    };
    t = FillProtokollNotendateien(server);
    EXPECT_EQ(gefragt, WLQDat.NotenDateiFN);
    EXPECT_EQ(t[1][1], QStringLiteral("mue_2025_1.rzt vom 01.03.2026 10:00:00 vorhanden"));
}

TEST_F(Protokoll, TheLogIsReadBackTagByTagWithTheMessageAsLogged)
{
    WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 1;
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    // The entry is stamped with the fixed clock, school year, section and user code. On reading
    // back, markup and an embedded "</m>" stay in the message as text, and CRLF becomes <br>.
    WriteProtokoll(QStringLiteral("Fehler: <script>alert(1)</script> </m> Zeile1\r\nZeile2 ä"));
    // A line written by someone else, with a tag missing.
    AppendLineToFile(QStringLiteral("<d>01.01.2026 / 00:00:00</d><m>ohne Jahr</m>"), WLQDat.LProtFN);
    // Row 0 is the header. A line missing tags gives empty cells in their columns instead of
    // shifting the others.
    const ProtokollTabelle t = FillProtokollLokal(WLQDat.LProtFN);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0], (QStringList{QStringLiteral("Datum/Zeit"), QStringLiteral("Sj."), QStringLiteral("A."),
                                 QStringLiteral("Nachricht"), QStringLiteral("Ben.")}));
    EXPECT_EQ(t[1], (QStringList{QStringLiteral("07.03.2026 / 08:05:09"), QStringLiteral("2025"), QStringLiteral("1"),
                                 QStringLiteral("Fehler: <script>alert(1)</script> </m> Zeile1<br>Zeile2 ä"),
                                 QStringLiteral("MUE")}));
    EXPECT_EQ(t[2], (QStringList{QStringLiteral("01.01.2026 / 00:00:00"), QString(), QString(),
                                 QStringLiteral("ohne Jahr"), QString()}));
    // A missing log gives an empty table, header included.
    EXPECT_TRUE(FillProtokollLokal(dir + QStringLiteral("/fehlt")).isEmpty());

    const QList<ProtokollAbschnitt> a = ProtokollAbschnitte(ProtokollServer{});
    // The local log is the sixth section only while its file exists. Removing the file drops the
    // count to five.
    ASSERT_EQ(a.size(), 6);
    EXPECT_EQ(a[5].ueberschrift, QStringLiteral("Lokales Protokoll"));
    QFile::remove(WLQDat.LProtFN);
    EXPECT_EQ(ProtokollAbschnitte(ProtokollServer{}).size(), 5) << "no log, no section";
}

} // namespace
