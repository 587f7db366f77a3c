/*
 * Tests the log window. The LogSink singleton sends log() lines to the actions list and
 * serverLog() lines to the server list of the window that is currently shown. Each row carries the
 * clock time, the text and an image index stored under Qt::UserRole. The fixture fixes Clock so
 * that times are predictable, resets the global WLQDat record, and closes and deletes any window
 * still open. LogZeileAnzeigen and ServerLogBild are checked as standalone rules, and the last
 * test covers how closing stores the window's place in WLQDat.LogFenster and how reopening uses
 * it.
 */
#include "core/config/icondb.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/png.h"
#include "widgets/logwindow.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// One list row: the texts of columns 0 and 1, plus the image index read from column 0's
// Qt::UserRole.
struct Row {
    QString time, text;
    int image;
};

QList<Row> rows(QTreeWidget* l)
{
    QList<Row> out;
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = l->topLevelItem(i);
        out.append({it->text(0), it->text(1), it->data(0, Qt::UserRole).toInt()});
    }
    return out;
}

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed clock makes row times come out as "09:15:42"; a test can move it to check that
        // each row takes the time at which it was logged.
        Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(9, 15, 42)));
        // Starts from an empty record, so a window place stored by an earlier test cannot change
        // where this test's window opens.
        WLQDat = TWLQDat{};
    }
    void TearDown() override
    {
        // The window is closed before it is deleted, because closing is what stores its place and
        // cuts it off from the sink.
        if (TFLogFenster* w = CurrentLogFenster()) {
            w->close();
            delete w;
        }
        Clock::reset();
        WLQDat = TWLQDat{};
    }
};

TEST_F(LogWindowTest, SinkFillsBothListsWithImagesAndFilter)
{
    TFLogFenster* w = ShowLogFenster();
    ASSERT_EQ(CurrentLogFenster(), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aktionen"));

    LogSink& sink = LogSink::instance();
    sink.log(QStringLiteral("Programm wird initialisiert ..."));
    sink.log(QStringLiteral("FTP: Verbindung zu notenserver.schule.de hergestellt"));
    // Lines containing "/test.dat" in any letter case are hidden from the actions list, as the
    // cases in FilterAndImageRules show.
    sink.log(QStringLiteral("FTP: Upload /lehrer/abc/test.dat"));        // connection test: not shown
    // The second argument marks the line as an error, which gives it image 1 instead of 0.
    sink.log(QStringLiteral("FTP: Fehler: Anmeldung abgelehnt"), true);
    Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(9, 15, 43)));
    sink.serverLog(QStringLiteral("FTP: >>> STOR /lehrer/abc/test.dat")); // not shown
    sink.serverLog(QStringLiteral("FTP: >>> STOR /lehrer/abc/Noten_ABC.wlq"));
    sink.serverLog(QStringLiteral("FTP: <<< 226 Transfer complete"));
    sink.serverLog(QStringLiteral("SFTP: <<< Datei gespeichert"));

    const QList<Row> actions = rows(w->lvLog());
    // Three rows, not four, because the test.dat upload is filtered out.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0].time, QStringLiteral("09:15:42"));
    EXPECT_EQ(actions[0].text, QStringLiteral("Programm wird initialisiert ..."));
    EXPECT_EQ(actions[0].image, 0);
    EXPECT_EQ(actions[2].text, QStringLiteral("FTP: Fehler: Anmeldung abgelehnt"));
    EXPECT_EQ(actions[2].image, 1);
    EXPECT_EQ(w->lvLog()->currentItem(), w->lvLog()->topLevelItem(2)); // last row selected

    const QList<Row> server = rows(w->lvServerLog());
    ASSERT_EQ(server.size(), 3);
    EXPECT_EQ(server[0].text, QStringLiteral("FTP: >>> STOR /lehrer/abc/Noten_ABC.wlq"));
    // Sent commands (">>>") get image 3, while replies and other lines, the SFTP one included, get
    // 2.
    EXPECT_EQ(server[0].image, 3);
    EXPECT_EQ(server[1].image, 2);
    EXPECT_EQ(server[2].image, 2);
    // This row was logged after the clock moved on, so it shows 09:15:43.
    EXPECT_EQ(server[2].time, QStringLiteral("09:15:43"));

    EXPECT_EQ(w->lvLog()->headerItem()->text(0), QStringLiteral("Zeit"));
    EXPECT_EQ(w->lvServerLog()->headerItem()->text(1), QStringLiteral("Nachricht"));
    EXPECT_FALSE(w->imgLog()->icon(3).isNull());
    wlqtest::savePng(w, QStringLiteral("logfenster_aktionen"));

    // The two popup commands clear one list each.
    w->apmi_ServerMitteilungenLoeschen()->trigger();
    EXPECT_EQ(w->lvServerLog()->topLevelItemCount(), 0);
    EXPECT_EQ(w->lvLog()->topLevelItemCount(), 3);
    w->apmi_NachrichtenLoeschen()->trigger();
    EXPECT_EQ(w->lvLog()->topLevelItemCount(), 0);
}

TEST_F(LogWindowTest, FilterAndImageRules)
{
    // shown is the expected filter result and serverImage the expected index in the server list.
    // The last case shows that "test.dat" without a slash before it passes the filter.
    const struct {
        const char* text;
        bool shown;
        int serverImage;
    } cases[] = {
        {"FTP: >>> RETR /x/test.dat", false, 3},
        {"FTP: >>> RETR /x/TEST.DAT", false, 3},
        {"FTP: >>> RETR /x/noten.dat", true, 3},
        {"FTP: <<< 150 Opening", true, 2},
        {"test.dat ohne Schrägstrich", true, 2},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(LogZeileAnzeigen(t), c.shown) << c.text;
        EXPECT_EQ(ServerLogBild(t), c.serverImage) << c.text;
    }
}

// Closing stores the place and cuts the window off the sink; the next window is new, empty
// and opens where the last one was.
TEST_F(LogWindowTest, CloseHidesStoresPlaceAndNextWindowIsNew)
{
    TFLogFenster* first = ShowLogFenster();
    QCoreApplication::processEvents();
    // The record's L is compared with the frame's left edge, which move() sets here.
    first->move(120, 80); // the frame's place, as the record keeps it
    first->resize(500, 300);
    LogSink::instance().log(QStringLiteral("eins"));
    // close() only hides the window, so first stays a valid object for the checks that follow.
    ASSERT_TRUE(first->close());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(CurrentLogFenster(), nullptr);
    EXPECT_EQ(WLQDat.LogFenster.L, 120);
    EXPECT_EQ(WLQDat.LogFenster.W, 500);
    EXPECT_EQ(WLQDat.LogFenster.H, 300);

    // With no window open the sink drops the line, so the old window keeps its single row.
    LogSink::instance().log(QStringLiteral("geht an kein Fenster"));
    EXPECT_EQ(first->lvLog()->topLevelItemCount(), 1);

    // The second split value becomes the height of the server list in the next window that opens.
    WLQDat.LogFenster.Aufteilung[1] = 120;
    TFLogFenster* second = ShowLogFenster();
    QCoreApplication::processEvents();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->lvLog()->topLevelItemCount(), 0);
    EXPECT_EQ(second->frameGeometry().topLeft(), QPoint(120, 80));
    EXPECT_EQ(second->size(), QSize(500, 300));
    EXPECT_EQ(second->lvServerLog()->height(), 120);
    LogSink::instance().log(QStringLiteral("zwei"));
    EXPECT_EQ(second->lvLog()->topLevelItemCount(), 1);
    EXPECT_EQ(first->lvLog()->topLevelItemCount(), 1);
    // Showing again while open keeps the same window.
    EXPECT_EQ(ShowLogFenster(), second);
    // TearDown deletes only the current window, so the first, already closed window has to be
    // deleted here.
    delete first;
}

} // namespace
