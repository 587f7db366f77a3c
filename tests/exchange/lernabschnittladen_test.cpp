// The learning-section file: the change report's texts, the download from the grade server
// (the server's date kept, a damaged or missing file leaving the teacher's data as they
// were) and the grade-file choice afterwards.
#include "exchange/lernabschnittladen.h"
#include "shared/windate.h"
#include "transfertest.h"

using namespace wlq;
using namespace wlqtest;

namespace {

// Builds a value through toWinDate from a local date and time to the minute; for example
// zeit(2026, 1, 5, 8, 0) appears in the reports as "05.01.2026 08:00:00".
double zeit(int j, int m, int t, int h, int min)
{
    return toWinDate(QDateTime(QDate(j, m, t), QTime(h, min)));
}

// Sets only year, section and window on a default tLAPara; in the cases -1 stands for an unknown
// year or section and 0 for an unset window end, which the report prints as "n.d.".
tLAPara abschnitt(int jahr, int abschnitt, double beginn, double ende)
{
    tLAPara p;
    p.SchulJahr = jahr;
    p.Abschnitt = abschnitt;
    p.ZeitFenster = {beginn, ende};
    return p;
}

// Report lines are separated by a lone CR, and blocks by an empty line. With an old year of -1 the
// new numbers and the window are shown plainly, even when the window is unset. With an unknown
// section but the same year and section only the plain window block appears. Otherwise each
// changed part gets its "Geändert..." block with alt and neu, and no change gives an empty string,
// which the second load in the first server test shows as no dialog at all.
TEST(LernabschnittAenderungen, ReportTextsForEachKindOfChange)
{
    const double b = zeit(2026, 1, 5, 8, 0), e = zeit(2026, 1, 23, 18, 0), e2 = zeit(2026, 1, 30, 12, 0);
    struct Fall {
        const char* was;
        tLAPara alt, neu;
        QString bericht;
    } faelle[] = {
        {"first download after installing, window unset", abschnitt(-1, -1, 0, 0), abschnitt(2025, 2, 0, 0),
         QStringLiteral("Lernabschnitt: 2025 / 2\r\rZeitfenster:\r   von : n.d.\r   bis : n.d.")},
        {"unknown before, same numbers: only the window", abschnitt(2025, -1, 0, 0), abschnitt(2025, -1, b, e),
         QStringLiteral("Zeitfenster:\r   von : 05.01.2026 08:00:00\r   bis : 23.01.2026 18:00:00")},
        {"nothing changed", abschnitt(2025, 2, b, e), abschnitt(2025, 2, b, e), QString()},
        {"only the window changed", abschnitt(2025, 2, b, e), abschnitt(2025, 2, b, e2),
         QStringLiteral("Geändertes Zeitfenster:\r  alt: \r   von : 05.01.2026 08:00:00\r   bis : 23.01.2026 18:00:00"
                        "\r  neu: \r   von : 05.01.2026 08:00:00\r   bis : 30.01.2026 12:00:00")},
        {"only the section changed", abschnitt(2025, 1, b, e), abschnitt(2025, 2, b, e),
         QStringLiteral("Geänderte Abschnittsdaten:\r\r  alt: 2025 / 1\r  neu: 2025 / 2")},
        {"section and window changed", abschnitt(2025, 2, b, e), abschnitt(2026, 1, 0, e2),
         QStringLiteral("Geänderte Abschnittsdaten:\r\r  alt: 2025 / 2\r  neu: 2026 / 1\r\r"
                        "Geändertes Zeitfenster:\r  alt: \r   von : 05.01.2026 08:00:00\r   bis : 23.01.2026 18:00:00"
                        "\r  neu: \r   von : n.d.\r   bis : 30.01.2026 12:00:00")},
    };
    for (const Fall& f : faelle) {
        // Names the case in any failure inside this iteration.
        SCOPED_TRACE(f.was);
        EXPECT_EQ(LernabschnittAenderungen(f.alt, f.neu), f.bericht);
    }
}

// Each test runs once for every server kind in the instantiation; a failed ASSERT in SetUp ends
// the test before its body runs.
class LernabschnittLaden : public ::testing::TestWithParam<ServerArt> {
protected:
    void SetUp() override
    {
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(GetParam(), &fehler)) << fehler.toStdString();
        WLQDat.FTPCanAppend = true;
    }
    // Puts a section file on the server, dated as given.
    void serverAbschnitt(int jahr, int abschnitt, const QString& beginn, const QString& ende, const QDateTime& datum)
    {
        // The section file is first written locally in the fixture's folder, then its bytes go to
        // the server under the name the loader fetches, with the given modification date.
        const QString datei = t.u.dir + QStringLiteral("/server-la.dat");
        schreibeLernabschnitt(datei, jahr, abschnitt, beginn, ende);
        t.gs.files().putFile(QStringLiteral("lernabschnittsdaten.dat"), leseDatei(datei), datum);
    }
    bool laden(bool download = true)
    {
        // Uses the test's connection and a close action that only records "schliessen" in
        // t.ablauf, so tests can see whether the old grade file was closed.
        return LoadLernabschnittsdaten(&t.con, WLQDat, download, false, [this] { t.ablauf << QStringLiteral("schliessen"); });
    }
    TransferUmgebung t;
};

// The "alt" values in the expected report, 2025 / 1 and 01.01.2025 to 31.12.2026, are the section
// data the fixture created.
TEST_P(LernabschnittLaden, NewSectionAndWindowAreReadReportedAndKeepTheServerDate)
{
    const QDateTime datum(QDate(2026, 1, 20), QTime(14, 30, 12));
    serverAbschnitt(2025, 2, QStringLiteral("05.01.2026 08:00"), QStringLiteral("23.01.2026 18:00"), datum);
    // Queues the answer for the report dialog that the load shows.
    t.u.dialogs.answer(mrOK);
    ASSERT_TRUE(laden());

    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    const auto& d = t.u.dialogs.shown()[0];
    EXPECT_EQ(d.title, QStringLiteral("Download - Einstellungen"));
    EXPECT_EQ(d.instruction, QStringLiteral("Lernabschnitt / Zeitfenster"));
    EXPECT_EQ(d.icon, tiInformation);
    EXPECT_EQ(d.raw.content,
              QStringLiteral("Geänderte Abschnittsdaten:\r\r  alt: 2025 / 1\r  neu: 2025 / 2\r\r"
                             "Geändertes Zeitfenster:\r  alt: \r   von : 01.01.2025 08:00:00\r   bis : 31.12.2026 18:00:00"
                             "\r  neu: \r   von : 05.01.2026 08:00:00\r   bis : 23.01.2026 18:00:00"));
    EXPECT_EQ(WLQDat.LAPara.Abschnitt, 2);
    EXPECT_EQ(WLQDat.LAPara.ZeitFenster.Ende, toWinDate(QDateTime(QDate(2026, 1, 23), QTime(18, 0))));
    // The local file is the server's, with the server's date; nothing is left beside it.
    EXPECT_EQ(leseDatei(WLQDat.LADatenFN), t.gs.files().readFile(QStringLiteral("lernabschnittsdaten.dat")));
    // Compares whole seconds, so a file system that keeps sub-second times does not fail the
    // check.
    EXPECT_EQ(QFileInfo(WLQDat.LADatenFN).lastModified().toSecsSinceEpoch(), datum.toSecsSinceEpoch());
    EXPECT_FALSE(QFileInfo::exists(WLQDat.LADatenFN + QStringLiteral(".neu")));
    // The grade file was set: nothing chosen, nothing closed.
    EXPECT_EQ(WLQDat.NotenDateiFN, t.rzt);
    EXPECT_TRUE(t.ablauf.isEmpty());

    // The same file again: no report.
    t.u.vergiss();
    ASSERT_TRUE(laden());
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty());
}

TEST_P(LernabschnittLaden, MissingOrDamagedServerFileLeavesTheTeachersDataAsTheyWere)
{
    const tLAPara vorher = WLQDat.LAPara;
    const QByteArray lokal = leseDatei(WLQDat.LADatenFN);
    const QDateTime lokalDatum = QFileInfo(WLQDat.LADatenFN).lastModified();

    // Damaged: not a file of the school's format.
    t.gs.files().putFile(QStringLiteral("lernabschnittsdaten.dat"), zufallsDaten(700, 3));
    t.u.dialogs.answer(mrOK);
    EXPECT_FALSE(laden());
    ASSERT_EQ(t.u.dialogs.shown().size(), 1) << "the reader's own message";
    EXPECT_EQ(WLQDat.LAPara, vorher);
    EXPECT_EQ(leseDatei(WLQDat.LADatenFN), lokal);
    EXPECT_EQ(QFileInfo(WLQDat.LADatenFN).lastModified(), lokalDatum);
    EXPECT_FALSE(QFileInfo::exists(WLQDat.LADatenFN + QStringLiteral(".neu")));
    EXPECT_FALSE(t.con.RConnected() && WLQDat.FTPVD.FTPConTerminate);

    // Missing: the teacher is told, the server protocol and the action log say so.
    t.u.vergiss();
    // Removing the file from the server's root makes it missing; the message must then reach the
    // dialog, the end of the server's prot.dat and the action log.
    QFile::remove(t.gs.files().root() + QStringLiteral("/lernabschnittsdaten.dat"));
    t.u.dialogs.answer(mrOK);
    EXPECT_FALSE(laden());
    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    const auto& d = t.u.dialogs.shown()[0];
    EXPECT_EQ(d.title, QStringLiteral("Lernabschnittsdaten"));
    EXPECT_EQ(d.instruction, QStringLiteral("KEINE Lernabschnittsdaten auf dem Notenserver vorhanden."));
    EXPECT_EQ(d.content, QStringLiteral("Download / Upload von Dateien nicht möglich!"));
    EXPECT_EQ(d.icon, tiError);
    EXPECT_TRUE(QString::fromLatin1(t.gs.files().readFile(QStringLiteral("prot.dat")))
                    .endsWith(QStringLiteral(": Fehler: KEINE Lernabschnittsdaten auf dem Notenserver vorhanden.\n")));
    EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Fehler: KEINE Lernabschnittsdaten auf dem Notenserver vorhanden.")));
    EXPECT_EQ(WLQDat.LAPara, vorher);
    EXPECT_EQ(leseDatei(WLQDat.LADatenFN), lokal);
}

// t.rzt is the section's grade file. Its presence is toggled by renaming it to and from a ".weg"
// name, so the cases run in order: the last one leaves the file moved away. Only the first case,
// with nothing set and the file present, runs the close action.
TEST_P(LernabschnittLaden, GradeFileOfTheSectionIsChosenAfterTheDownload)
{
    struct Fall {
        const char* was;
        QString gesetzt;     // NotenDateiFN before
        bool dateiDa;        // the grade file of the section lies in the grade folder
        bool ergebnis;
        QString danach;
        bool geschlossen;    // the close action ran
    } faelle[] = {
        {"none set, one of the section there: taken at once and the old closed", QString(), true, true, t.rzt, true},
        {"already set: kept", t.rzt, true, true, t.rzt, false},
        {"none set, none of the section there: true without a choice", QString(), false, true, QString(), false},
    };
    const QString weg = t.rzt + QStringLiteral(".weg");
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Clears the recorded actions so "schliessen" is judged per case.
        t.ablauf.clear();
        if (f.dateiDa && !QFileInfo::exists(t.rzt)) {
            ASSERT_TRUE(QFile::rename(weg, t.rzt));
        }
        if (!f.dateiDa && QFileInfo::exists(t.rzt)) {
            ASSERT_TRUE(QFile::rename(t.rzt, weg));
        }
        WLQDat.NotenDateiFN = f.gesetzt;
        EXPECT_EQ(laden(), f.ergebnis);
        EXPECT_EQ(WLQDat.NotenDateiFN, f.danach);
        EXPECT_EQ(t.ablauf.contains(QStringLiteral("schliessen")), f.geschlossen);
        EXPECT_TRUE(t.u.dialogs.shown().isEmpty());
    }
}

// With no connection and download false, only the local file is read: the server log from index
// vorher must show no login.
TEST_P(LernabschnittLaden, WithoutDownloadTheLocalFileIsReadSilently)
{
    // What the start-up does: no server contact, no report, even when the section changed.
    schreibeLernabschnitt(WLQDat.LADatenFN, 2025, 2, QStringLiteral("05.01.2026"), QStringLiteral("23.01.2026"));
    const int vorher = t.gs.serverLog().size();
    ASSERT_TRUE(LoadLernabschnittsdaten(nullptr, WLQDat, false, true));
    EXPECT_EQ(WLQDat.LAPara.Abschnitt, 2);
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty());
    EXPECT_FALSE(t.gs.loginSeit(vorher)) << t.gs.serverLog().mid(vorher).toStdString();

    // A local file that does not read: false, the values stay.
    const tLAPara gelesen = WLQDat.LAPara;
    schreibeDatei(WLQDat.LADatenFN, "kein Lernabschnitt");
    // Queues the answer for the reader's message about the unreadable file; the values read just
    // before must stay.
    t.u.dialogs.answer(mrOK);
    EXPECT_FALSE(LoadLernabschnittsdaten(nullptr, WLQDat, false, true));
    EXPECT_EQ(WLQDat.LAPara, gelesen);

    // No local file: false without a word.
    t.u.vergiss();
    QFile::remove(WLQDat.LADatenFN);
    EXPECT_FALSE(LoadLernabschnittsdaten(nullptr, WLQDat, false, true));
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty());
}

// Runs every test for explicit FTPS and for SFTP with a password; each run is named by
// serverArtName.
INSTANTIATE_TEST_SUITE_P(Server, LernabschnittLaden,
                         ::testing::Values(ServerArt::FtpsExplizit, ServerArt::SftpPasswort),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

} // namespace
