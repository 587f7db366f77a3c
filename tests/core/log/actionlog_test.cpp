/*
 * Tests the action log that WriteProtokoll appends to the file named in WLQDat.LProtFN. Each event
 * becomes one line with the tags d (clock time), s (school year), a (section), m (escaped message)
 * and b (teacher abbreviation), written in Windows-1252 and ended by CR LF. SetUp fixes Clock so
 * the timestamps are known. TearDown resets Clock and the global WLQDat, which WriteProtokoll
 * reads, so no state passes from one test to the next. useContext sets the global fields a line is
 * built from, and the tests read the file back as raw bytes.
 */
#include "core/log/actionlog.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Gives "<missing>" instead of empty bytes, so a file that was never written fails a comparison
// with an expected empty or short content.
QByteArray readAll(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ActionLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test writes to its own case directory. The fixed time, 08:05:09 on 07.03.2026, is
        // the one the expected lines show.
        dir = wlqtest::caseDir();
        file = dir + QStringLiteral("/LProt.Dat");
        Clock::setFixed(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)));
    }
    void TearDown() override
    {
        Clock::reset();
        // WriteProtokoll reads this global, so it is cleared after each test.
        WLQDat = TWLQDat{};
    }
    void useContext(int jahr, int abschnitt, const QString& kuerzel)
    {
        WLQDat.LProtFN = file;
        WLQDat.LAPara.SchulJahr = jahr;
        WLQDat.LAPara.Abschnitt = abschnitt;
        WLQDat.Lehrer.Kuerzel = kuerzel;
    }
    QString dir, file;
};

TEST_F(ActionLogTest, AppendsTaggedWindows1252LinesWithCrLf)
{
    useContext(2025, 2, QStringLiteral("MÜL"));
    WriteProtokoll(QStringLiteral("Notendatei geöffnet: Größe 5 €"));
    Clock::setFixed(QDateTime(QDate(2026, 3, 7), QTime(14, 30, 0)));
    // CR LF, LF and a lone CR all become <br>, and angle brackets are escaped, so the "</m>"
    // inside the text cannot end the message field.
    WriteProtokoll(QStringLiteral("Fehler: Zeile 1\r\nZeile 2\nZeile 3\rEnde </m> danach"));

    // Non-ASCII letters and the euro sign appear as single bytes, not UTF-8 sequences. The second
    // line carries the clock moved to 14:30:00.
    const QByteArray expected =
        "<d>07.03.2026 / 08:05:09</d><s>2025</s><a>2</a><m>Notendatei ge\xF6" "ffnet: Gr\xF6\xDF" "e 5 \x80</m><b>M\xDCL</b>\r\n"
        "<d>07.03.2026 / 14:30:00</d><s>2025</s><a>2</a><m>Fehler: Zeile 1<br>Zeile 2<br>Zeile 3<br>Ende &lt;/m&gt; danach</m><b>M\xDCL</b>\r\n";
    EXPECT_EQ(readAll(file), expected);
}

TEST_F(ActionLogTest, NoSectionWritesMinusOneAndFileHasNoBom)
{
    // Before any learning section is known (the program state as the start finds it), and
    // after a section file without one.
    for (const bool frisch : {true, false}) {
        // Two starting points: a default TWLQDat with only the file name, and a context set
        // explicitly to -1 with no abbreviation. Both must write -1 for year and section and an
        // empty b tag.
        SCOPED_TRACE(frisch ? "state of the start" : "no section read");
        QFile::remove(file);
        WLQDat = TWLQDat{};
        if (frisch)
            WLQDat.LProtFN = file;
        else
            useContext(-1, -1, QString());
        WriteProtokoll(QStringLiteral("Programmstart"));
        const QByteArray bytes = readAll(file);
        EXPECT_EQ(bytes, QByteArray("<d>07.03.2026 / 08:05:09</d><s>-1</s><a>-1</a><m>Programmstart</m><b></b>\r\n"));
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    }
}

TEST_F(ActionLogTest, ExistingFileOnlyGrows)
{
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alte Zeile\r\n");
    }
    useContext(2025, 1, QStringLiteral("AB"));
    // AppendProtokollZeile adds a finished line as it is, with only CR LF appended, after what the
    // file already holds.
    AppendProtokollZeile(QStringLiteral("fertige Zeile"));
    EXPECT_EQ(readAll(file), QByteArray("alte Zeile\r\nfertige Zeile\r\n"));
}

TEST_F(ActionLogTest, UnwritableLogLosesTheLineSilently)
{
    // The folder "fehlt" does not exist, so the open fails. WriteProtokoll must neither create it
    // nor report anything.
    const QString missing = dir + QStringLiteral("/fehlt/LProt.Dat");
    useContext(1, 1, QString());
    WLQDat.LProtFN = missing;
    WriteProtokoll(QStringLiteral("geht verloren"));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(AppendLineToFile(QStringLiteral("x"), missing));
    EXPECT_FALSE(AppendLineToFile(QStringLiteral("x"), QString()));
    // Without a log file name nothing is written anywhere and nothing breaks.
    WLQDat.LProtFN.clear();
    WriteProtokoll(QStringLiteral("ohne Protokolldatei"));
    EXPECT_FALSE(QFile::exists(file));
}

// Each event, whatever its message, must come back from the file as exactly one line
// whose <m> field (text up to the next closing tag) is the whole message.
TEST_F(ActionLogTest, EveryEventStaysOneParseableLine)
{
    // Each message tries to break the line format: an embedded CR LF, bare LFs, closing tags in
    // both cases, a trailing CR and a nested tag.
    const QString messages[] = {
        QStringLiteral("a\r\nb"), QStringLiteral("\n\n"), QStringLiteral("x</m>y</M>z"),
        QStringLiteral("ende\r"), QStringLiteral("<m>verschachtelt</m>"),
    };
    useContext(2025, 1, QStringLiteral("K"));
    for (const QString& m : messages)
        WriteProtokoll(m);
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Splitting at LF gives one element per line plus an empty one after the last LF, so 5
    // messages give 6 elements.
    ASSERT_EQ(lines.size(), std::size(messages) + 1); // last element is after the final LF
    for (size_t i = 0; i < std::size(messages); ++i) {
        const QByteArray& line = lines[int(i)];
        ASSERT_TRUE(line.endsWith('\r')) << line.constData();
        // Exactly one CR, the one before the LF, shows that every CR inside the message was
        // escaped.
        EXPECT_EQ(line.count('\r'), 1) << line.constData();
        const int open = line.indexOf("<m>");
        // The escaped message holds no "</m>", so the first one after the opening tag is the real
        // end of the field.
        const int close = line.indexOf("</m>", open);
        EXPECT_EQ(QString::fromLatin1(line.mid(open + 3, close - open - 3)), EscapeProtokollText(messages[i]));
        EXPECT_TRUE(line.mid(close).startsWith("</m><b>K</b>")) << line.constData();
    }
}

} // namespace
