// File routines that report to the user: the messages go through the dialog service.
#include "core/services/dialogs.h"
#include "core/services/fileutils_ui.h"
#include "support/png.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

TEST(FileUtilsUi, FileInUseShowsTheConflictMessage)
{
    const QString dir = wlqtest::freshDir("fileutils_ui_inuse");
    // The space in the name must appear unchanged in the conflict message below.
    const QString f = dir + "/Noten 2025.rzt";
    {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScriptedDialogResponder dialogs;
    // A free file returns false and shows no dialog, even when showing is allowed.
    EXPECT_FALSE(IsFileInUse(f, QString(), true)); // free: no message
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // The test holds an exclusive lock itself, so the file counts as in use.
    FileLock held;
    ASSERT_TRUE(held.lock(f, FileLock::Exclusive));
    struct Case { QString title; bool show; QString shownTitle; };
    // An empty title falls back to "Konflikt". When showing is off, the call still reports the
    // file as in use but shows nothing.
    const Case cases[] = {
        {QString(), true, "Konflikt"},
        {"Sicherung", true, "Sicherung"},
        {QString(), false, QString()},
    };
    for (const Case& c : cases) {
        // Clearing the record for each case makes the size check count only this case's dialog.
        dialogs.clearShown();
        if (c.show)
            dialogs.answer(mrOK);
        EXPECT_TRUE(IsFileInUse(f, c.title, c.show));
        ASSERT_EQ(dialogs.shown().size(), c.show ? 1 : 0);
        if (c.show) {
            const auto& d = dialogs.last();
            EXPECT_EQ(d.title, c.shownTitle);
            EXPECT_EQ(d.instruction, "Fehler: Gemeinsamer Dateizugriff!");
            EXPECT_EQ(d.content, "Die Datei Noten 2025.rzt wird bereits verwendet!");
            EXPECT_EQ(d.icon, tiError);
            EXPECT_EQ(d.captions(), QStringList({"OK"}));
        }
    }
}

TEST(FileUtilsUi, OpenTextFileByMode)
{
    const QString dir = wlqtest::freshDir("fileutils_ui_open");
    const QString f = dir + "/liste.txt";
    ScriptedDialogResponder dialogs;
    QFile file;

    // Reading a missing file fails with the message naming it.
    dialogs.answer(mrOK);
    // Mode 1 opens for reading, so a missing file fails and the message shows its full path
    // between line breaks.
    EXPECT_FALSE(OpenTextFile(f, file, 1));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, "Die Datei\n" + f + "\nkann nicht geöffnet werden!");
    EXPECT_EQ(dialogs.last().icon, tiError);

    // Other modes create or overwrite.
    ASSERT_TRUE(OpenTextFile(f, file, 0));
    file.write("alt und lang");
    file.close();
    // Mode 2 truncates: "neu" replaces "alt und lang", as the read-back shows.
    ASSERT_TRUE(OpenTextFile(f, file, 2));
    file.write("neu");
    file.close();
    ASSERT_TRUE(OpenTextFile(f, file, 1));
    EXPECT_EQ(file.readAll(), "neu");
    file.close();
    // Only the failed read showed a message; creating and overwriting stayed silent.
    EXPECT_EQ(dialogs.shown().size(), 1);

    // Mode 2 refuses a file in use, with the conflict message titled "Datei öffnen"; the
    // file keeps its content.
    {
        FileLock held;
        // A shared lock is enough for mode 2 to refuse the file.
        ASSERT_TRUE(held.lock(f, FileLock::Shared));
        dialogs.answer(mrOK);
        EXPECT_FALSE(OpenTextFile(f, file, 2));
        ASSERT_EQ(dialogs.shown().size(), 2);
        EXPECT_EQ(dialogs.last().title, "Datei öffnen");
        EXPECT_EQ(dialogs.last().instruction, "Fehler: Gemeinsamer Dateizugriff!");
    }
    // With the lock released, reading shows the refused open left the content as it was.
    ASSERT_TRUE(OpenTextFile(f, file, 1));
    EXPECT_EQ(file.readAll(), "neu");
}

} // namespace
