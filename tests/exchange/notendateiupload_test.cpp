// The upload of the grade file: the school's copy (fresh, private, protected for the school's
// key, readable by the school with gpg), the delivery checks before anything in "sicherung"
// changes, the nine backup generations there, and the grade file reopened on every path.
#include "exchange/notendateiupload.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/windate.h"
#include "transfertest.h"

#include <sys/stat.h>

using namespace wlq;
using namespace wlqtest;

namespace {

// Gives the permission bits of a file as stat reports them, or -1 when stat fails, so a test can
// demand an exact mode such as 0600.
int modeOf(const QString& path)
{
    struct stat st {};
    // The 07777 mask keeps the setuid, setgid and sticky bits along with rwx, so a copy that kept
    // special bits from an old file would not compare equal to 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A fixed moment inside the delivery window. The upload fixture sets the clock to it, and the
// window table uses it as a point between the begin and the end.
QDateTime inDerAbgabezeit() { return QDateTime(QDate(2026, 1, 12), QTime(10, 15, 0)); }

// Both ends count as inside the window. A window with neither end set never matches. A window with
// only the end set (begin 0) accepts any earlier moment, even three years before.
TEST(ImZeitfenster, BothEndsBelongToTheWindow)
{
    const QDateTime b(QDate(2026, 1, 5), QTime(8, 0)), e(QDate(2026, 1, 23), QTime(18, 0));
    // The window holds the values from toWinDate, not QDateTime; the default-constructed
    // tZeitFenster below is the unset case.
    const tZeitFenster zf{toWinDate(b), toWinDate(e)};
    struct Fall {
        const char* was;
        tZeitFenster fenster;
        QDateTime jetzt;
        bool drin;
    } faelle[] = {
        {"at the begin", zf, b, true},
        {"at exactly the end", zf, e, true},
        {"inside", zf, inDerAbgabezeit(), true},
        {"a millisecond before the begin", zf, b.addMSecs(-1), false},
        {"a second after the end", zf, e.addSecs(1), false},
        {"unset window (0 to 0)", tZeitFenster{}, inDerAbgabezeit(), false},
        {"no begin: open to the end", tZeitFenster{0, toWinDate(e)}, b.addYears(-3), true},
    };
    for (const Fall& f : faelle) {
        // Labels each failure with the case text, because the loop itself gives no case name.
        SCOPED_TRACE(f.was);
        EXPECT_EQ(ImZeitfenster(f.fenster, f.jetzt), f.drin);
    }
}

// The base drops the directory and cuts the file name at its first dot, so "mue_2025_1.v2.rzt"
// still gives "mue_2025_1". A dot in a directory name does not count: "/a.b/mue_2025_1" has no dot
// in its file name and gives an empty base.
TEST(SicherungsBasis, NameUpToTheFirstDot)
{
    EXPECT_EQ(SicherungsBasis(QStringLiteral("/x/Noten/mue_2025_1.rzt")), QStringLiteral("mue_2025_1"));
    EXPECT_EQ(SicherungsBasis(QStringLiteral("mue_2025_1.v2.rzt")), QStringLiteral("mue_2025_1"));
    EXPECT_EQ(SicherungsBasis(QStringLiteral("/a.b/mue_2025_1")), QString());
}

// ---- the school's copy, without a server ------------------------------------------------------

class UploadKopie : public ::testing::Test {
protected:
    // Every test starts from freshly created sample data. The copy goes to the temp folder under
    // the grade file's own name.
    void SetUp() override
    {
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        kopie = WLQDat.TempPath + QStringLiteral("mue_2025_1.rzt");
    }
    TransferUmgebung t;
    QString kopie;
};

TEST_F(UploadKopie, FreshPrivateAndReadableByTheSchoolOnly)
{
    // Left-overs of an interrupted earlier upload, readable by everyone.
    schreibeDatei(kopie, "alte Kopie");
    // A plain-text "_tmp" file left from an earlier run must be removed by the next copy, not
    // reused.
    schreibeDatei(kopie + QStringLiteral("_tmp"), "alter Klartext");
    // In Qt's permission flags this value is owner read/write plus read for group and others, so
    // the copy must lose that wide mode.
    QFile::setPermissions(kopie, QFileDevice::Permissions(0x6644));

    // The stale copy is in place with wide permissions; the call must still produce a new
    // protected file at the same path.
    ASSERT_TRUE(ErzeugeUploadKopie(t.rzt, kopie, WLQDat.PubKeySchuleFN));
    EXPECT_TRUE(IsPGPDatei(kopie));
    // 0600 even though the old file at this path was group- and world-readable.
    EXPECT_EQ(modeOf(kopie), 0600);
    EXPECT_FALSE(QFileInfo::exists(kopie + QStringLiteral("_tmp")));
    // The school reads it with its own secret key as a database; the teacher's key does not open it.
    EXPECT_TRUE(t.schuleLiest(leseDatei(kopie)).contains(QStringLiteral("SchuelerLeistungsDaten")));
    // Decrypting with the wrong key shows one dialog, so one OK is queued in advance. Otherwise
    // the scripted dialogs would have no answer.
    t.u.dialogs.answer(mrOK);
    EXPECT_FALSE(DecryptPGPDatei(kopie, t.u.dir + QStringLiteral("/lehrer.mdb"), GetSecretKeyDatei(),
                                 kLehrerPassphrase));
    // The grade file itself is untouched and still protected.
    EXPECT_TRUE(IsPGPDatei(t.rzt));
}

// A plain grade file is refused without any dialog. A missing school key or a wrong teacher
// passphrase is refused with one dialog each. In every case no temp file is left behind.
TEST_F(UploadKopie, PlainOrUnreadableGradeFileGivesNoCopy)
{
    struct Fall {
        const char* was;
        std::function<void()> vorbereiten;
        int dialoge;
    } faelle[] = {
        {"grade file plain (left open or protection failed)",
         [&] { ASSERT_TRUE(DecryptNotendatei(t.rzt)); }, 0},
        {"school key missing", [&] { QFile::remove(WLQDat.PubKeySchuleFN); }, 1},
        {"teacher's passphrase wrong", [&] { WLQDat.Lehrer.PGPPassphrase = QStringLiteral("falsch"); }, 1},
    };
    // The key bytes are kept so that each case can restore the key after the "school key missing"
    // case has deleted it.
    const QByteArray schulSchluessel = leseDatei(WLQDat.PubKeySchuleFN);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Back to the state of the sample: grade file protected, key there, passphrase right.
        WLQDat.Lehrer.PGPPassphrase = kLehrerPassphrase;
        schreibeDatei(WLQDat.PubKeySchuleFN, schulSchluessel);
        // Only the "plain" case leaves the grade file unprotected, so encryption is redone only
        // when it is needed.
        if (!IsPGPDatei(t.rzt)) {
            ASSERT_TRUE(EncryptNotendatei(t.rzt));
        }
        // Clears the recorded dialogs, so the count checked below belongs to this case alone.
        t.u.vergiss();
        f.vorbereiten();
        // One OK is queued per expected dialog. A case that shows more dialogs than expected would
        // find no answer and fail the size check.
        for (int i = 0; i < f.dialoge; ++i)
            t.u.dialogs.answer(mrOK);
        EXPECT_FALSE(ErzeugeUploadKopie(t.rzt, kopie, WLQDat.PubKeySchuleFN));
        EXPECT_EQ(t.u.dialogs.shown().size(), f.dialoge);
        // Even a failed copy must clean up its temp files. The joined list names any that remain.
        EXPECT_TRUE(t.tempDateien().isEmpty()) << t.tempDateien().join(QLatin1Char(' ')).toStdString();
    }
}

// ---- against the grade servers -------------------------------------------------------------------

class NotendateiUpload : public ::testing::TestWithParam<ServerArt> {
protected:
    // Starts a server of the kind under test and freezes the clock inside the delivery window, so
    // the time check passes unless a case moves the clock.
    void SetUp() override
    {
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(GetParam(), &fehler)) << fehler.toStdString();
        Clock::setFixed(inDerAbgabezeit());
        name = QFileInfo(t.rzt).fileName();
    }
    // Answers the question with Ja and the success message with OK.
    void hochladen()
    {
        // Answers are used in the order the dialogs appear: Yes for the question, then OK for the
        // success message.
        t.u.dialogs.answer(mrYes).answer(mrOK);
        Action_NotendateiUploadExecute(t.con, t.fenster());
    }
    // The server's "sicherung" folder: every file with its bytes.
    QMap<QString, QByteArray> sicherung() const
    {
        // The map is keyed by file name and sorted, so two snapshots compare equal exactly when
        // the same names hold the same bytes.
        QMap<QString, QByteArray> m;
        for (const QString& f : t.serverDateien(QStringLiteral("sicherung")))
            m[f] = t.gs.files().readFile(QStringLiteral("sicherung/") + f);
        return m;
    }
    // A new protected state of the grade file (as after a day of editing): other bytes.
    void neuGeschuetzt()
    {
        ASSERT_TRUE(DecryptNotendatei(t.rzt));
        ASSERT_TRUE(EncryptNotendatei(t.rzt));
    }
    TransferUmgebung t;
    QString name;
};

// Each round stores the newly protected bytes, then checks the dialogs, the window's steps and
// that no temp file remains. At the end, the contents of "sicherung" are matched against those
// stored bytes.
TEST_P(NotendateiUpload, TenUploadsKeepNineGenerationsAndTheSchoolReadsItsCopy)
{
    // vsftpd (slow to connect) only checks the delivery without date setting; the generations
    // are the same code on every kind of server.
    const int uploads = GetParam() == ServerArt::FtpsImplizit ? 2 : 10;
    QList<QByteArray> stand;
    for (int i = 0; i < uploads; ++i) {
        SCOPED_TRACE(i);
        // Fresh bytes on each round make every generation tell apart from its neighbours. stand[i]
        // records what upload i sent.
        neuGeschuetzt();
        stand << leseDatei(t.rzt);
        t.u.vergiss();
        t.ablauf.clear();
        hochladen();
        ASSERT_EQ(t.u.dialogs.shown().size(), 2);
        // The question quotes the local file's date. Its default is No, so pressing Enter never
        // starts an upload.
        EXPECT_EQ(t.u.dialogs.shown()[0].raw.instruction,
                  QStringLiteral("Notendatei vom ") + GetFileDateText(t.rzt) + QStringLiteral("\r\rauf den Server laden?"));
        EXPECT_EQ(t.u.dialogs.shown()[0].defaultResult, mrNo);
        const auto& ok = t.u.dialogs.shown()[1];
        EXPECT_EQ(ok.title, QStringLiteral("Upload"));
        EXPECT_EQ(ok.instruction, QStringLiteral("Ihre Notendatei wurde erfolgreich gespeichert."));
        EXPECT_EQ(ok.raw.content, QStringLiteral("Hinweis:\rDer Inhalt der Notendatei auf dem Notenserver\rkann mit "
                                                 "Hilfe des Befehls\rOnline -> Zeige Leistungsdaten auf dem "
                                                 "Notenserver\reingesehen werden."));
        // The grade file is closed with a check before anything is sent, and reopened under the
        // same name after the wait panel goes away. The status bar is refreshed last.
        EXPECT_EQ(t.ablauf, QStringList({QStringLiteral("schliessen(pruefen)"),
                                         QStringLiteral("panel Notendatei wird auf den Server gespeichert - Bitte warten ..."),
                                         QStringLiteral("panel aus"), QStringLiteral("oeffnenDb ") + name,
                                         QStringLiteral("statusbar")}));
        // The last switch is true: the actions are on again once the upload is done.
        EXPECT_EQ(t.schaltungen.takeLast(), true);
        EXPECT_TRUE(t.tempDateien().isEmpty());
    }
    // vsftpd cannot set file dates: the delivery succeeds all the same, with the warning.
    if (GetParam() == ServerArt::FtpsImplizit) {
        EXPECT_EQ(t.u.aktionen.filter(QStringLiteral("(MFMT wird nicht unterstützt)")).size(), 2);
    }
    EXPECT_TRUE(t.NDAufServerGesichert);
    EXPECT_EQ(t.serverDateien(QStringLiteral("upload")), QStringList{name});

    // sicherung: the last delivery and up to nine generations, newest first; after ten
    // uploads the first is gone.
    const QMap<QString, QByteArray> s = sicherung();
    // Generation n must hold stand[uploads - 1 - n], so ba1 is always the delivery just before the
    // last one.
    const int generationen = std::min(uploads - 1, 9);
    QStringList erwartet{name};
    for (int n = 1; n <= generationen; ++n)
        erwartet << QStringLiteral("mue_2025_1.ba%1").arg(n);
    // QMap::keys() comes back sorted, so the expected list is sorted the same way before it is
    // compared.
    erwartet.sort();
    EXPECT_EQ(s.keys(), erwartet);
    EXPECT_EQ(s.value(name), stand.last());
    for (int n = 1; n <= generationen; ++n)
        EXPECT_EQ(s.value(QStringLiteral("mue_2025_1.ba%1").arg(n)), stand[uploads - 1 - n]) << "generation " << n;

    // The school's copy: protected for the school's key, a database once the school opens it.
    const QByteArray schulKopie = t.gs.files().readFile(QStringLiteral("upload/") + name);
    EXPECT_TRUE(schulKopie.startsWith("-----BEGIN PGP MESSAGE-----"));
    EXPECT_NE(schulKopie, stand.last());
    EXPECT_TRUE(t.schuleLiest(schulKopie).contains(QStringLiteral("SchuelerLeistungsDaten")));
    // The teacher's copy keeps its date (where the server lets the date be set).
    if (GetParam() != ServerArt::FtpsImplizit) {
        // Compared in whole seconds, because the transfer of a file date does not carry
        // milliseconds.
        EXPECT_EQ(t.gs.files().modified(QStringLiteral("sicherung/") + name).toSecsSinceEpoch(),
                  QFileInfo(t.rzt).lastModified().toSecsSinceEpoch());
    }
    // One protocol line per delivery.
    const QString prot = QString::fromLatin1(t.gs.files().readFile(QStringLiteral("prot.dat")));
    // (The line ends are the server's: the protocol goes in text mode.)
    EXPECT_EQ(prot.count(QStringLiteral(": Upload: Notendatei: mue_2025_1.rzt")), uploads) << prot.toStdString();
}

// Each refusal, whether section, window or missing section file, must happen before "sicherung" is
// rotated. The file and its one generation stay byte for byte, nothing arrives in "upload", and
// the grade file is reopened.
TEST_P(NotendateiUpload, RefusedOrFailedDeliveryLeavesSicherungAsItWas)
{
    // A delivery before: "sicherung" holds the file and one generation.
    hochladen();
    // A second protected state and a second upload produce a generation, so a wrong rotation would
    // show up as a changed ba1.
    neuGeschuetzt();
    hochladen();
    ASSERT_EQ(t.serverDateien(QStringLiteral("sicherung")).size(), 2);
    // The school's copy from the earlier deliveries is removed, so an empty "upload" later proves
    // that no refused case delivered anything.
    QFile::remove(t.gs.files().root() + QStringLiteral("/upload/") + name);
    const QMap<QString, QByteArray> vorher = sicherung();
    // The server's section file is saved, so each case can start from the original window after a
    // case has replaced it or deleted it.
    const QByteArray laServer = t.gs.files().readFile(QStringLiteral("lernabschnittsdaten.dat"));
    const QString laDatei = t.u.dir + QStringLiteral("/la.dat");

    // Writes a section file for 2025 with the given section and window, and puts it on the server
    // in place of the original.
    auto serverAbschnitt = [&](int abschnitt, const QString& beginn, const QString& ende) {
        schreibeLernabschnitt(laDatei, 2025, abschnitt, beginn, ende);
        t.gs.files().putFile(QStringLiteral("lernabschnittsdaten.dat"), leseDatei(laDatei));
    };
    struct Fall {
        const char* was;
        std::function<void()> vorbereiten;
        QString titel, anweisung, inhalt; // the refusal (after the section report, if any)
    } faelle[] = {
        {"grade file of another section",
         [&] { serverAbschnitt(2, QStringLiteral("01.01.2025 08:00"), QStringLiteral("31.12.2026 18:00")); },
         QStringLiteral("Upload"), QStringLiteral("Upload der Notendatei nicht möglich"),
         QStringLiteral("Notendatei:\r") + t.rzt + QStringLiteral("\rpasst nicht zum vorgegebenen Abschnitt: 2")},
        {"after the end of the window",
         [&] { Clock::setFixed(QDateTime(QDate(2027, 1, 1), QTime(0, 0))); },
         QStringLiteral("Upload der Notendatei nicht möglich"),
         QStringLiteral("Abgabezeitpunkt außerhalb des vorgegebenen Zeitraums"),
         QStringLiteral("  vorgegebener Zeitraum:\r    Beginn: 01.01.2025 08:00:00\r    Ende  : 31.12.2026 18:00:00")},
        {"window unset", [&] { serverAbschnitt(1, QString(), QString()); },
         QStringLiteral("Upload der Notendatei nicht möglich"),
         QStringLiteral("Abgabezeitpunkt außerhalb des vorgegebenen Zeitraums"),
         QStringLiteral("  vorgegebener Zeitraum:\r    Beginn: n.d.\r    Ende  : n.d.")},
        {"no section file on the server",
         [&] { QFile::remove(t.gs.files().root() + QStringLiteral("/lernabschnittsdaten.dat")); },
         QStringLiteral("Lernabschnittsdaten"), QStringLiteral("KEINE Lernabschnittsdaten auf dem Notenserver vorhanden."),
         QStringLiteral("Download / Upload von Dateien nicht möglich!")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Server file, local copy, parsed section data and clock are all restored first, because
        // each case changes one of them and the next case must see the original.
        t.gs.files().putFile(QStringLiteral("lernabschnittsdaten.dat"), laServer);
        schreibeDatei(WLQDat.LADatenFN, laServer);
        ASSERT_TRUE(ReadLernabschnittsdatei(WLQDat.LADatenFN, IniSchluessel, WLQDat.LAPara));
        Clock::setFixed(inDerAbgabezeit());
        f.vorbereiten();
        t.u.vergiss();
        t.ablauf.clear();
        t.NDAufServerGesichert = false;
        // Question; perhaps the section report; the refusal; "NICHT gespeichert".
        t.u.dialogs.answer(mrYes);
        // Only the two cases that replace the server's section file get the extra section report.
        // They are told apart by the start of their description text.
        const bool bericht = QString::fromLatin1(f.was).startsWith(QLatin1String("grade file of another"))
                             || QString::fromLatin1(f.was).startsWith(QLatin1String("window unset"));
        if (bericht)
            t.u.dialogs.answer(mrOK);
        // The two OKs are for the refusal and for the final "NICHT gespeichert" message.
        t.u.dialogs.answer(mrOK).answer(mrOK);
        Action_NotendateiUploadExecute(t.con, t.fenster());
        const auto& shown = t.u.dialogs.shown();
        ASSERT_EQ(shown.size(), bericht ? 4 : 3);
        // The refusal is always second to last, whether or not the section report came before it.
        const auto& r = shown[shown.size() - 2];
        EXPECT_EQ(r.title, f.titel);
        EXPECT_EQ(r.instruction, f.anweisung);
        EXPECT_EQ(r.raw.content, f.inhalt);
        EXPECT_EQ(r.icon, tiError);
        EXPECT_EQ(shown.last().instruction, QStringLiteral("Notendatei konnte NICHT auf den Server gespeichert werden"));
        // The same snapshot as before the loop: no refusal rotated or replaced anything.
        EXPECT_EQ(sicherung(), vorher);
        EXPECT_TRUE(t.serverDateien(QStringLiteral("upload")).isEmpty());
        EXPECT_FALSE(t.NDAufServerGesichert);
        EXPECT_TRUE(t.ablauf.contains(QStringLiteral("oeffnenDb ") + name));
        EXPECT_TRUE(t.tempDateien().isEmpty());
    }
}

// Failed preconditions show one "Upload" message and leave the actions untouched. Declining the
// question, or refusing to close the file, ends the upload before any login. After No or Cancel
// the grade file is reopened.
TEST_P(NotendateiUpload, NothingReachesTheServerBeforeTheTeacherSaysYes)
{
    // The log length is taken now, so the check after the loop sees only the logins made by these
    // cases.
    const int logVorher = t.gs.serverLog().size();
    struct Fall {
        const char* was;
        std::function<void()> vorbereiten;
        QString inhalt;          // the precondition's message; '' when the question is asked
        QList<int> antworten;    // the teacher's answers
        QStringList ablauf;      // what the window was asked to do
    } faelle[] = {
        {"no grade file set", [] { WLQDat.NotenDateiFN.clear(); }, QStringLiteral("Notendatei nicht festgelegt."),
         {mrOK}, {}},
        {"grade file missing", [&] { WLQDat.NotenDateiFN = t.rzt + QStringLiteral("x"); },
         QStringLiteral("Notendatei\r") + t.rzt + QStringLiteral("x\rnicht vorhanden."), {mrOK}, {}},
        {"school key missing", [] { WLQDat.PubKeySchuleFN += QStringLiteral(".fehlt"); },
         QStringLiteral("Öffentlicher Schlüssel der Schule\r") + WLQDat.PubKeySchuleFN + QStringLiteral(".fehlt\rnicht vorhanden"),
         {mrOK}, {}},
        {"teacher keeps the file open at the missing-grades question", [&] { t.schliessenErlaubt = false; }, QString(),
         {}, {QStringLiteral("schliessen(pruefen)")}},
        {"answer Nein", [] {}, QString(), {mrNo},
         {QStringLiteral("schliessen(pruefen)"), QStringLiteral("oeffnenDb mue_2025_1.rzt"), QStringLiteral("statusbar")}},
        {"answer Abbrechen", [] {}, QString(), {mrCancel},
         {QStringLiteral("schliessen(pruefen)"), QStringLiteral("oeffnenDb mue_2025_1.rzt"), QStringLiteral("statusbar")}},
    };
    // Kept so every case starts with the real key path, after the "school key missing" case has
    // changed it.
    const QString schule = WLQDat.PubKeySchuleFN;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        WLQDat.NotenDateiFN = t.rzt;
        WLQDat.PubKeySchuleFN = schule;
        t.schliessenErlaubt = true;
        t.u.vergiss();
        t.ablauf.clear();
        t.schaltungen.clear();
        f.vorbereiten();
        for (int a : f.antworten)
            t.u.dialogs.answer(a);
        Action_NotendateiUploadExecute(t.con, t.fenster());
        if (!f.inhalt.isEmpty()) {
            ASSERT_EQ(t.u.dialogs.shown().size(), 1);
            EXPECT_EQ(t.u.dialogs.shown()[0].title, QStringLiteral("Upload"));
            EXPECT_EQ(t.u.dialogs.shown()[0].instruction, QStringLiteral("Upload der Notendatei nicht möglich!"));
            EXPECT_EQ(t.u.dialogs.shown()[0].raw.content, f.inhalt);
            EXPECT_TRUE(t.schaltungen.isEmpty()) << "the actions are not touched";
        } else {
            // When the question is reached, the actions are switched off and then back on, even if
            // the teacher declines.
            EXPECT_EQ(t.schaltungen, QList<bool>({false, true}));
        }
        EXPECT_EQ(t.ablauf, f.ablauf);
        EXPECT_TRUE(t.tempDateien().isEmpty());
        EXPECT_FALSE(VerarbeitungAktiv);
    }
    // No case may log into the server. loginSeit looks only at log entries written after
    // logVorher.
    EXPECT_FALSE(t.gs.loginSeit(logVorher)) << t.gs.serverLog().mid(logVorher).toStdString();

    // Actions already off (another workflow): they stay off.
    t.aktionenAn = false;
    t.schaltungen.clear();
    t.u.dialogs.answer(mrNo);
    Action_NotendateiUploadExecute(t.con, t.fenster());
    EXPECT_TRUE(t.schaltungen.isEmpty());
    // Busy: nothing at all.
    VerarbeitungAktiv = true;
    t.ablauf.clear();
    Action_NotendateiUploadExecute(t.con, t.fenster());
    VerarbeitungAktiv = false;
    EXPECT_TRUE(t.ablauf.isEmpty());
}

// The upload tests run on explicit FTPS, SFTP with password and implicit FTPS. The test names come
// from serverArtName.
INSTANTIATE_TEST_SUITE_P(Server, NotendateiUpload,
                         ::testing::Values(ServerArt::FtpsExplizit, ServerArt::SftpPasswort, ServerArt::FtpsImplizit),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

// ---- rotation on its own -------------------------------------------------------------------------

class Rotation : public ::testing::Test {
protected:
    // Only a server and a connection, with no grade data, so the rotation is tested without the
    // upload around it.
    void SetUp() override
    {
        ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    }
    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

// Only files with the grade file's base move up one number. A gap stays a gap (ba3 becomes ba4,
// and no ba3 appears). With ba1 to ba9 present, ba9 is dropped. The new file becomes ba1, and a
// name without a dot gives generations named ".baN".
TEST_F(Rotation, GenerationsMoveUpOneWithGapsAndNamesWithoutDot)
{
    struct Fall {
        const char* was;
        QString datei;
        QStringList vorher, nachher; // "name=content"
    } faelle[] = {
        {"no copy of that name: nothing is renamed", QStringLiteral("a_2025_1.rzt"),
         {QStringLiteral("a_2025_1.ba1=g1"), QStringLiteral("b_2025_1.rzt=b")},
         {QStringLiteral("a_2025_1.ba1=g1"), QStringLiteral("b_2025_1.rzt=b")}},
        {"gap between generations", QStringLiteral("a_2025_1.rzt"),
         {QStringLiteral("a_2025_1.rzt=neu"), QStringLiteral("a_2025_1.ba1=g1"), QStringLiteral("a_2025_1.ba3=g3")},
         {QStringLiteral("a_2025_1.ba1=neu"), QStringLiteral("a_2025_1.ba2=g1"), QStringLiteral("a_2025_1.ba4=g3")}},
        {"all nine: the oldest is dropped", QStringLiteral("a_2025_1.rzt"),
         {QStringLiteral("a_2025_1.rzt=neu"), QStringLiteral("a_2025_1.ba1=g1"), QStringLiteral("a_2025_1.ba2=g2"),
          QStringLiteral("a_2025_1.ba3=g3"), QStringLiteral("a_2025_1.ba4=g4"), QStringLiteral("a_2025_1.ba5=g5"),
          QStringLiteral("a_2025_1.ba6=g6"), QStringLiteral("a_2025_1.ba7=g7"), QStringLiteral("a_2025_1.ba8=g8"),
          QStringLiteral("a_2025_1.ba9=g9")},
         {QStringLiteral("a_2025_1.ba1=neu"), QStringLiteral("a_2025_1.ba2=g1"), QStringLiteral("a_2025_1.ba3=g2"),
          QStringLiteral("a_2025_1.ba4=g3"), QStringLiteral("a_2025_1.ba5=g4"), QStringLiteral("a_2025_1.ba6=g5"),
          QStringLiteral("a_2025_1.ba7=g6"), QStringLiteral("a_2025_1.ba8=g7"), QStringLiteral("a_2025_1.ba9=g8")}},
        {"name without a dot: generations of an empty base", QStringLiteral("ohnepunkt"),
         {QStringLiteral("ohnepunkt=neu"), QStringLiteral(".ba1=g1")},
         {QStringLiteral(".ba1=neu"), QStringLiteral(".ba2=g1")}},
    };
    const QString ordner = gs.files().root() + QStringLiteral("/sicherung");
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Each case starts with an empty "sicherung", so files from the previous case cannot mix
        // in.
        QDir(ordner).removeRecursively();
        gs.files().makeDir(QStringLiteral("sicherung"));
        // Each entry is "name=content", split at the first '='.
        for (const QString& v : f.vorher)
            gs.files().putFile(QStringLiteral("sicherung/") + v.section(QLatin1Char('='), 0, 0),
                               v.section(QLatin1Char('='), 1).toUtf8());
        // A local path is passed; only its file name decides which generations move.
        EXPECT_TRUE(RotateServerSicherung(con, QStringLiteral("sicherung"), QStringLiteral("/lokal/Noten/") + f.datei));
        QStringList ist;
        // QDir::Hidden is needed, because the generations of an empty base such as ".ba1" are dot
        // files.
        for (const QString& n : QDir(ordner).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            ist << n + QLatin1Char('=') + QString::fromUtf8(gs.files().readFile(QStringLiteral("sicherung/") + n));
        QStringList soll = f.nachher;
        soll.sort();
        ist.sort();
        EXPECT_EQ(ist, soll);
    }
    // The rotation works without any dialog, even for unusual names.
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

} // namespace
