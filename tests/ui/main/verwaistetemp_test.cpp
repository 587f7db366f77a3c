// What the file writer of a killed run leaves (a whole protected copy that was not yet renamed
// over the grade file, part of one cut off mid-write, a settings file, a key ring, a backup,
// a report ...) goes at the next start, in every folder the program writes; a temporary file
// that a writer still holds (here one of this process) stays and is put in place afterwards,
// and files of another name form stay.
#include "shared/atomicfile.h"
#include "support/configfixture.h"
#include "support/demolauf.h"
#include "support/protectfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

class VerwaisteTemp : public wlqtest::DemoLauf {
protected:
    void SetUp() override { legeDemoAn(QStringLiteral("verwaistetemp/")); }
};

TEST_F(VerwaisteTemp, TheStartRemovesWhatAKilledWriterLeftAndKeepsWhatAWriterHolds)
{
    const QByteArray geschuetzt = wlqtest::readBytes(rzt);
    ASSERT_GT(geschuetzt.size(), 4096);
    struct Rest {
        QString datei;
        QByteArray inhalt;
    };
    const QList<Rest> reste{
        {QStringLiteral("/Noten/.wlqtmp-Ganz0001"), geschuetzt},
        {QStringLiteral("/Noten/.wlqtmp-Halb0001"), geschuetzt.left(geschuetzt.size() / 3)},
        {QStringLiteral("/Ini/.wlqtmp-IniDatei"), "[Einstellungen]"},
        {QStringLiteral("/Key/.wlqtmp-Schlues1"), "Schlüsselring"},
        {QStringLiteral("/Key/alt/.wlqtmp-Schlues2"), "früherer Schlüsselring"},
        {QStringLiteral("/Temp/.wlqtmp-Kopie001"), geschuetzt},
        {QStringLiteral("/Prot/.wlqtmp-Protokol"), "Protokoll"},
        {QStringLiteral("/Sicherung/.wlqtmp-Sicher01"), geschuetzt},
        {QStringLiteral("/Reports/.wlqtmp-Report01"), "%PDF-1.4"},
        {QStringLiteral("/Vorlagen/.wlqtmp-Vorlage1"), "Vorlage"},
        {QStringLiteral("/Hilfe/.wlqtmp-Hilfe001"), "<html>"},
        {QStringLiteral("/.wlqtmp-Daten001"), "Daten"},
    };
    for (const Rest& r : reste) {
        QDir().mkpath(QFileInfo(sv + r.datei).path());
        wlqtest::writeAll(sv + r.datei, r.inhalt);
    }
    const QStringList andere{QStringLiteral("/Noten/.wlqtmp-kurz"), QStringLiteral("/Noten/wlqtmp-Ganz0001"),
                             QStringLiteral("/Noten/.wlqtmp-Ganz0001.alt")};
    for (const QString& a : andere)
        wlqtest::writeAll(sv + a, "fremd");
    // A writer of this process at work in the grade folder.
    AtomicFile schreiber(sv + QStringLiteral("/Noten/mue_2025_2.rzt"), 0600);
    ASSERT_TRUE(schreiber.open());
    ASSERT_EQ(schreiber.write(geschuetzt), geschuetzt.size());
    const QStringList gehalten = QDir(sv + QStringLiteral("/Noten"))
                                     .entryList({QStringLiteral(".wlqtmp-*")}, QDir::Files | QDir::Hidden)
                                     .filter(QRegularExpression(QStringLiteral("^\\.wlqtmp-[A-Za-z0-9]{8}$")));
    ASSERT_EQ(gehalten.size(), 3) << "the two left and the writer's";

    ASSERT_TRUE(start());
    for (const Rest& r : reste)
        EXPECT_FALSE(QFileInfo::exists(sv + r.datei)) << qPrintable(r.datei);
    for (const QString& a : andere)
        EXPECT_EQ(wlqtest::readBytes(sv + a), QByteArray("fremd")) << qPrintable(a);
    QStringList bleibt = gehalten;
    bleibt.removeAll(QStringLiteral(".wlqtmp-Ganz0001"));
    bleibt.removeAll(QStringLiteral(".wlqtmp-Halb0001"));
    ASSERT_EQ(bleibt.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(sv + QStringLiteral("/Noten/") + bleibt.value(0))) << "the writer's file";

    EXPECT_TRUE(schreiber.commit()) << qPrintable(schreiber.errorDetail());
    EXPECT_EQ(wlqtest::readBytes(sv + QStringLiteral("/Noten/mue_2025_2.rzt")), geschuetzt);
    WLQDat.NotenCheck = false;
    window->close();
}

} // namespace
