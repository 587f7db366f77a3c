// Program services: stopping, cursor slot, desktop opening, program start without a shell,
// the install-location store and help addresses.
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "support/mainloop.h"
#include "support/testdir.h"
#include "support/urlrecorder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace wlq;

namespace {


// Counts close requests and ignores each one, so an ordinary close would leave the window open.
// The test then expects zero, which shows the stop does not go through closeEvent.
class CloseCounter : public QWidget {
public:
    int closeQueries = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closeQueries;
        e->ignore();
    }
};

} // namespace

using wlqtest::UrlRecorder;

// ---- stopping --------------------------------------------------------------------------------

TEST(StopProgram, EndsTheRunningLoopWithoutCloseQuery)
{
    // StopProgram shows one error message before the loop ends, and this queued OK answers it.
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    CloseCounter window;
    window.show();
    bool laterEventRan = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] { laterEventRan = true; });
    // The stop is queued with zero delay so it runs inside exec(); a loop that is not running yet
    // could not be ended.
    QTimer::singleShot(0, [&] {
        StopProgram(&window, QStringLiteral("Programm beendet!"));
        // Code after the call still runs to its end; the loop ends after this event.
        later.start(50);
    });
    const int rc = QCoreApplication::exec();
    EXPECT_EQ(rc, kStoppedExitCode);
    EXPECT_EQ(window.closeQueries, 0);
    EXPECT_FALSE(laterEventRan);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, "Programm beendet!");
    EXPECT_EQ(dialogs.last().icon, tiError);
    EXPECT_EQ(dialogs.last().captions(), QStringList{"OK"});
    // The stop request is cleared last, so later tests that run the event loop do not inherit it.
    ResetStopRequest();
}

// ---- cursor ------------------------------------------------------------------------------------

TEST(Cursor, OneSavedSlot)
{
    // H, D and R stand for SetHourGlassCursor, SetDefaultCursor and RestoreCursor. Each hourglass
    // call saves whatever cursor is current, so H, H, R restores the hourglass saved by the second
    // call.
    enum Step { H, D, R };
    const struct {
        const char* name;
        std::vector<Step> steps;
        Qt::CursorShape expected;
    } cases[] = {
        {"hourglass, restore", {H, R}, Qt::ArrowCursor},
        {"hourglass twice, restore once: the second call saved the hourglass", {H, H, R}, Qt::WaitCursor},
        {"default resets the slot", {H, H, D, R}, Qt::ArrowCursor},
        {"default then hourglass, restore", {H, D, H, R}, Qt::ArrowCursor},
        {"restore alone", {R}, Qt::ArrowCursor},
        {"hourglass stays until restored", {H}, Qt::WaitCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the default cursor. Afterwards the default is set again and no
        // override cursor may remain.
        SetDefaultCursor();
        for (Step s : c.steps)
            s == H ? SetHourGlassCursor() : s == D ? SetDefaultCursor() : RestoreCursor();
        EXPECT_EQ(ScreenCursor(), c.expected);
        SetDefaultCursor();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // never a stack of overrides
    }
}

// ---- desktop ----------------------------------------------------------------------------------

TEST(ShellOpenFiles, OpensEachEntryOnce)
{
    // The blank in the file name checks that a path with spaces becomes one file URL and is not
    // split.
    const QString file = wlqtest::caseDir() + QStringLiteral("/Liste mit Blank.pdf");
    const struct {
        const char* name;
        QString list;
        QList<QUrl> expected;
    } cases[] = {
        {"two addresses", "https://a.example/x;https://b.example/y?q=1",
         {QUrl("https://a.example/x"), QUrl("https://b.example/y?q=1")}},
        {"empty list opens nothing", "", {}},
        {"only separators and blanks", "  ; ;  ", {}},
        {"trimmed, no final separator", "  mailto:lehrer@schule.example  ", {QUrl("mailto:lehrer@schule.example")}},
        {"a file with blanks", file, {QUrl::fromLocalFile(file)}},
        {"a web host without scheme", "www.schule.example", {QUrl("https://www.schule.example")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is created inside the loop, so each case starts with an empty list of
        // opened URLs.
        UrlRecorder recorder;
        EXPECT_EQ(ShellOpenFiles(c.list), c.expected.size());
        EXPECT_EQ(recorder.opened, c.expected);
    }
}

TEST(ShellOpenFiles, AnEntryThatCannotBeOpenedIsReported)
{
    UrlRecorder recorder;
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    // The first entry opens and the unknown scheme fails. The count is therefore 1, and a single
    // error dialog names the failing entry in double quotes.
    EXPECT_EQ(ShellOpenFiles(QStringLiteral("https://a.example/;wlqtest:nichts")), 1);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, QString::fromUtf8("Fehler beim Öffnen von \"wlqtest:nichts\""));
}

// ---- program start ----------------------------------------------------------------------------

namespace {

// A program that writes its argument count and arguments, one per line, to out.txt.
QString writeEchoProgram(const QString& dir)
{
    // The blank in the script's name tests that a path with a space is taken as one program. The
    // script writes to out.tmp and then renames it, so a reader waiting for out.txt never sees a
    // half-written file.
    const QString path = dir + QStringLiteral("/mein programm.sh");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > out.tmp\n"
            "mv out.tmp out.txt\n");
    f.close();
    // Owner-only permissions, including execute, are enough for the test user to start the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A trailing newline leaves an empty last element after the split, and it is dropped so the
    // lines compare equal to the expected lists.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// In the shell-syntax case the text is split only at blanks into 6 literal arguments. The pwned
// files must not exist afterwards, which proves no shell interpreted $( ), ;, backticks or |.
TEST(RunProgram, PassesParametersAsArgumentsNeverThroughAShell)
{
    const QString dir = wlqtest::caseDir();
    const QString program = writeEchoProgram(dir);
    const struct {
        const char* name;
        QString commandLine;
        QString parameters;
        QStringList expected; // count, then the arguments
    } cases[] = {
        {"quoted path, no parameters: no arguments", u'"' + program + u'"', "", {"0"}},
        {"blanks and quotes group", program, "eins \"zwei drei\"", {"2", "eins", "zwei drei"}},
        {"shell syntax stays text", u'"' + program + u'"', "$(touch pwned) ;touch pwned2 `id` |",
         {"6", "$(touch", "pwned)", ";touch", "pwned2", "`id`", "|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir + "/out.txt");
        ScriptedDialogResponder dialogs;
        // Waiting is true, so out.txt is complete when RunProgram returns and can be read at once.
        EXPECT_TRUE(RunProgram(c.commandLine, c.parameters, true));
        EXPECT_EQ(readLines(dir + "/out.txt"), c.expected);
    }
    EXPECT_FALSE(QFile::exists(dir + "/pwned"));
    EXPECT_FALSE(QFile::exists(dir + "/pwned2"));
}

// Without waiting, the output file is polled every 20 ms for up to 10 s.
TEST(RunProgram, WithoutWaitReturnsAtOnceAndTheProgramRuns)
{
    const QString dir = wlqtest::caseDir();
    const QString program = writeEchoProgram(dir);
    ScriptedDialogResponder dialogs;
    EXPECT_TRUE(RunProgram(program, QStringLiteral("x"), false));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(dir + "/out.txt") && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(readLines(dir + "/out.txt"), QStringList({"1", "x"}));
}

// The program started is the file named, double quotes in its folder names and all; a
// folder beside it named without the quotes holds another program that must not run.
TEST(RunProgram, StartsExactlyTheFileNamedAlsoWithQuotesInItsPath)
{
    // Each case makes two folders, each with its own echo program. falsch is the name with the
    // quotes removed, so stripping quotes from the path would start the wrong program and leave
    // out.txt there.
    const QString dir = wlqtest::caseDir();
    const struct {
        const char* name;
        QString ordner;  // holds the program meant
        QString falsch;  // the same name without its quotes: holds another one
        bool inAnfuehrungszeichen; // the whole path given in one pair of double quotes
    } cases[] = {
        {"quote inside a folder name", "q\"x", "qx", false},
        {"folder name starting with a quote", "\"anfang", "anfang", false},
        {"folder name ending with a quote", "ende\"", "ende", false},
        {"the whole path quoted once more", "in\"nen", "innen", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString richtig = dir + u'/' + c.ordner;
        const QString falsch = dir + u'/' + c.falsch;
        ASSERT_TRUE(QDir().mkpath(richtig));
        ASSERT_TRUE(QDir().mkpath(falsch));
        const QString program = writeEchoProgram(richtig);
        writeEchoProgram(falsch);
        ScriptedDialogResponder dialogs;
        // In the last case the whole path is wrapped in one more pair of quotes. Only that outer
        // pair may be removed, leaving the quote inside the folder name.
        EXPECT_TRUE(RunProgram(c.inAnfuehrungszeichen ? u'"' + program + u'"' : program, QStringLiteral("a"), true));
        EXPECT_EQ(readLines(richtig + QStringLiteral("/out.txt")), QStringList({"1", "a"}));
        EXPECT_FALSE(QFile::exists(falsch + QStringLiteral("/out.txt"))) << "the other program ran";
        // No dialog appeared, so the start was not reported as a failure.
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

TEST(RunProgram, AProgramThatCannotStartIsReported)
{
    const QString dir = wlqtest::caseDir();
    QFile plain(dir + "/nicht ausfuehrbar.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The program name is shown in double quotes whether or not it was given quoted. A command
    // line of blanks around "" trims to an empty name, shown as "".
    const struct { QString commandLine; bool wait; QString shown; } cases[] = {
        {"\"/gibt/es/nicht\"", true, "\"/gibt/es/nicht\""},
        {"/gibt/es/nicht", false, "\"/gibt/es/nicht\""},
        {plain.fileName(), true, u'"' + plain.fileName() + u'"'},
        {"  \"\" ", false, "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        EXPECT_FALSE(RunProgram(c.commandLine, QString(), c.wait));
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler beim Starten von ") + c.shown);
        EXPECT_EQ(dialogs.last().icon, tiError);
    }
}

// ---- install-location record -------------------------------------------------------------------

TEST(IniRegistryStore, KeepsValuesPerKeyAcrossInstances)
{
    const QString path = wlqtest::caseDir() + "/sub/registry.ini";
    const QString key = UninstallKey(kUninstallAppKey);
    {
        IniRegistryStore store(path);
        EXPECT_FALSE(store.keyExists(key));
        EXPECT_EQ(store.readString(key, kInstallLocationValue), "");
        EXPECT_TRUE(store.writeString(key, kInstallLocationValue, "/opt/wlq/"));
        EXPECT_TRUE(store.writeString(key, kInnoAppPathValue, "/opt/wlq/"));
        EXPECT_TRUE(store.writeString("Software\\Anderes", "InstallLocation", "/anders/"));
    }
    IniRegistryStore store(path);
    EXPECT_TRUE(store.keyExists(key));
    // Key lookups ignore case, and value names do too, as the lower-case "installlocation" read
    // shows.
    EXPECT_TRUE(store.keyExists(key.toUpper())); // keys do not depend on case
    EXPECT_EQ(store.readString(key, kInnoAppPathValue), "/opt/wlq/");
    EXPECT_EQ(store.readString(key, "installlocation"), "/opt/wlq/");
    EXPECT_EQ(store.readString("Software\\Anderes", "InstallLocation"), "/anders/");
    // The parent part of "Software\Anderes" does not count as a key of its own.
    EXPECT_FALSE(store.keyExists("Software"));
    // Writing under another case changes the one value, it does not add a second.
    EXPECT_TRUE(store.writeString(key.toLower(), "INSTALLLOCATION", "/neu/"));
    EXPECT_EQ(IniRegistryStore(path).readString(key, kInstallLocationValue), "/neu/");
}

TEST(UpdateInstallLocation, RecordsTheNewFolderOnlyWhenTheProgramMoved)
{
    // alt and Neu each hold a file named "wlq", the program name passed below; leer holds none.
    const QString root = wlqtest::caseDir();
    QDir().mkpath(root + "/alt");
    QDir().mkpath(root + "/Neu");
    QDir().mkpath(root + "/leer");
    QFile(root + "/Neu/wlq").open(QIODevice::WriteOnly);
    QFile(root + "/alt/wlq").open(QIODevice::WriteOnly);
    const QString key = UninstallKey(kUninstallAppKey);

    const struct {
        const char* name;
        bool keyExists;
        QString recorded;
        QString current;
        // The location is left alone in four cases: there is no key, the location is empty, it
        // names the current folder apart from case or a final slash, or the program file is
        // missing from the current folder.
        bool changes;
    } cases[] = {
        {"no record", false, "", root + "/Neu", false},
        {"empty location", true, "", root + "/Neu", false},
        {"runs from the recorded folder (other case, no final slash)", true, root + "/neu", root + "/Neu", false},
        {"program file missing in the current folder", true, root + "/alt/", root + "/leer", false},
        {"moved", true, root + "/alt", root + "/Neu", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/registry.ini";
        // Removing the ini file gives each case an empty store.
        QFile::remove(path);
        IniRegistryStore store(path);
        if (c.keyExists)
            store.writeString(key, kInstallLocationValue, c.recorded);
        ScriptedDialogResponder dialogs;
        // A dialog answer is queued only when a change is expected; unchanged cases must show
        // nothing.
        if (c.changes)
            dialogs.answer(mrOK);
        EXPECT_EQ(UpdateInstallLocation(store, kUninstallAppKey, "wlq", c.current), c.changes);
        // Unchanged cases read back what was written, which is "" when no key was ever made.
        if (!c.changes) {
            EXPECT_EQ(store.readString(key, kInstallLocationValue), c.recorded);
            continue;
        }
        const auto& s = dialogs.last();
        EXPECT_EQ(s.title, "Update");
        EXPECT_EQ(s.instruction, QString::fromUtf8("Zielverzeichnis geändert:"));
        // Both folders are shown with a slash appended, so "root/alt" appears as "root/alt/". Both
        // stored values receive the new folder with its slash.
        EXPECT_EQ(s.content, QString::fromUtf8("Der ursprüngliche Installationspfad\n%1/\n\nwurde geändert auf\n%2/")
                                 .arg(c.recorded, c.current));
        EXPECT_EQ(s.icon, tiInformation);
        IniRegistryStore reread(path);
        EXPECT_EQ(reread.readString(key, kInstallLocationValue), c.current + "/");
        EXPECT_EQ(reread.readString(key, kInnoAppPathValue), c.current + "/");
    }
}

// ---- help ---------------------------------------------------------------------------------------

TEST(OpenHelp, TopicPageInTheHelpFolderElseTheOnlinePageLowerCased)
{
    // The online address lower-cases the topic and appends ".htm" after the query mark.
    EXPECT_EQ(OnlineHelpUrl("Dateneingabe_Zentrale_Pruefung"),
              "https://www.zensurwerker.de/wlq/hilfe/index.html?dateneingabe_zentrale_pruefung.htm");

    const QString base = wlqtest::caseDir();
    const QString withPages = base + "/Hilfe/";
    // The help pages must install without an error list before the cases can rely on them.
    ASSERT_EQ(InstallHelpPages(withPages), QStringList());
    const QString without = withPages + "fehlt/";
    const QString onlyStart = base + "/NurStart/";
    QDir().mkpath(onlyStart);
    QFile(onlyStart + "index.htm").open(QIODevice::WriteOnly);
    // The global settings are saved here and restored at the end, because every case changes
    // HelpModus and HelpPath.
    const TWLQDat saved = WLQDat;
    const QUrl online("https://www.zensurwerker.de/wlq/hilfe/index.html?daten-import.htm");

    const struct {
        const char* name;
        int mode;
        QString folder;
        const char* topic;
        QList<QUrl> expected;
    } cases[] = {
        {"page of the topic", 0, withPages, "Daten-Import", {QUrl::fromLocalFile(withPages + "daten-import.htm")}},
        {"topic in another case", 0, withPages, "DATEN-import", {QUrl::fromLocalFile(withPages + "daten-import.htm")}},
        {"unknown topic: start page", 0, withPages, "Gibt_es_nicht", {QUrl::fromLocalFile(withPages + "index.htm")}},
        {"pages missing: online", 0, without, "Daten-Import", {online}},
        {"topic page missing: online", 0, onlyStart, "Daten-Import", {online}},
        {"online mode", 1, withPages, "Daten-Import", {online}},
        {"unknown mode shows nothing", 2, withPages, "Daten-Import", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WLQDat.HelpModus = c.mode;
        WLQDat.HelpPath = c.folder;
        UrlRecorder recorder;
        OpenHelp(QString::fromLatin1(c.topic));
        EXPECT_EQ(recorder.opened, c.expected);
    }
    WLQDat = saved;
}
