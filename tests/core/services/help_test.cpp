// The help pages built into the program: one page for every topic the windows ask for,
// links between the pages that all arrive, and the installation into the help folder.
#include "core/services/help.h"

#include "support/png.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// An unreadable file gives an empty string, which the callers treat as a missing page.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Installs into a Hilfe folder that does not exist yet. The returned list holds the files that
// could not be written, so it must be empty.
QString installed()
{
    const QString dir = wlqtest::freshDir(QStringLiteral("hilfe")) + QStringLiteral("/Hilfe/");
    EXPECT_EQ(InstallHelpPages(dir), QStringList());
    return dir;
}

// Local links of a page: href and src values without a scheme.
QStringList localLinks(const QString& html)
{
    static const QRegularExpression link(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"));
    QStringList out;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!target.contains(u':'))
            out << target;
    }
    return out;
}

QSet<QString> anchors(const QString& html)
{
    // The leading whitespace keeps attributes such as data-id from counting as anchors.
    static const QRegularExpression id(QStringLiteral(R"re(\sid\s*=\s*"([^"]*)")re"));
    QSet<QString> out;
    for (auto it = id.globalMatch(html); it.hasNext();)
        out.insert(it.next().captured(1));
    return out;
}

} // namespace

TEST(HelpPages, EveryTopicHasItsGermanPage)
{
    const QString dir = installed();
    QSet<QString> pages;
    for (const HelpTopic& t : HelpTopics()) {
        SCOPED_TRACE(t.topic);
        const QString html = readText(dir + QString::fromLatin1(t.page));
        ASSERT_FALSE(html.isEmpty()) << "no page " << t.page;
        EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"de\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>")));
        // HelpPage maps each listed topic to the page file the topic list gives.
        EXPECT_EQ(HelpPage(QString::fromLatin1(t.topic)), QString::fromLatin1(t.page));
        pages.insert(QString::fromLatin1(t.page));
    }
    // Topics are matched without regard to case; a topic without a page shows the start page.
    EXPECT_EQ(HelpPage(QStringLiteral("daten-IMPORT")), QStringLiteral("daten-import.htm"));
    EXPECT_EQ(HelpPage(QStringLiteral("Gibt_es_nicht")), QStringLiteral("index.htm"));
    // The start page is the folder path joined directly to index.htm, so the folder path must end
    // in a slash.
    EXPECT_EQ(HelpStartPage(dir), dir + QStringLiteral("index.htm"));
    EXPECT_TRUE(pages.contains(QStringLiteral("index.htm")));
}

TEST(HelpPages, LinksArriveAndEveryPageIsReachedFromTheStartPage)
{
    const QString dir = installed();
    const QStringList files = QDir(dir).entryList(QDir::Files);
    // The folder must hold exactly the files of HelpFiles, in the order QDir lists them, so
    // nothing is missing or left over.
    ASSERT_EQ(files, HelpFiles());
    QHash<QString, QString> html;
    for (const QString& f : files)
        if (f.endsWith(QStringLiteral(".htm")))
            html.insert(f, readText(dir + f));
    ASSERT_GE(html.size(), 15);

    for (auto it = html.cbegin(); it != html.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Text a teacher reads: no marks of an unfinished page, no stray English headings.
        for (const char* word : {"TODO", "FIXME", "Lorem", "TBD"})
            EXPECT_FALSE(it.value().contains(QLatin1String(word))) << word;
        for (const QString& link : localLinks(it.value())) {
            // "seite.htm#teil" splits into file and fragment; without "#" the fragment is empty. A
            // bare "#teil" gives an empty file name, which fails as a dead link.
            const QString file = link.section(u'#', 0, 0);
            const QString fragment = link.section(u'#', 1);
            ASSERT_TRUE(files.contains(file)) << "dead link " << link.toStdString();
            if (!fragment.isEmpty()) {
                EXPECT_TRUE(anchors(html.value(file)).contains(fragment)) << "dead anchor " << link.toStdString();
            }
        }
    }

    // A depth-first walk from index.htm. Links to files that are not pages, such as images, are
    // skipped, and the reached set stops cycles.
    QSet<QString> reached;
    QStringList todo{QStringLiteral("index.htm")};
    while (!todo.isEmpty()) {
        const QString page = todo.takeLast();
        if (reached.contains(page) || !html.contains(page))
            continue;
        reached.insert(page);
        for (const QString& link : localLinks(html.value(page)))
            todo << link.section(u'#', 0, 0);
    }
    for (const QString& page : html.keys())
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not reached from index.htm";
}

TEST(HelpPages, EveryTopicTheProgramAsksForHasAPage)
{
    // Windows ask for their topic with a literal: OpenHelp(QStringLiteral("Daten-Import")).
    static const QRegularExpression call(
        QStringLiteral(R"re(OpenHelp\s*\(\s*(?:QStringLiteral\s*\(\s*|QString::fromUtf8\s*\(\s*|u)?"([^"]+)")re"));
    QSet<QString> asked;
    // Every .cpp and .h file under the source tree is scanned. The pattern takes the literal from
    // OpenHelp with a plain, QStringLiteral, fromUtf8 or u"" string.
    QDirIterator it(QStringLiteral(WLQ_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = readText(it.next());
        for (auto m = call.globalMatch(source); m.hasNext();)
            asked.insert(m.next().captured(1));
    }
    // A match on "index" shows the scan found the calls at all.
    ASSERT_TRUE(asked.contains(QStringLiteral("index"))) << "the manual action asks for the start page";
    QSet<QString> known;
    for (const HelpTopic& t : HelpTopics())
        known.insert(QString::fromLatin1(t.topic));
    // Topics are compared here with their exact case, though HelpPage ignores case.
    for (const QString& topic : asked)
        EXPECT_TRUE(known.contains(topic)) << "topic without a page: " << topic.toStdString();
}

TEST(HelpPages, InstallFillsGapsAndLeavesExistingFilesAlone)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("hilfe")) + QStringLiteral("/Hilfe/");
    // The folder is made first so the school's own index.htm can be placed before installing.
    QDir().mkpath(dir);
    {
        QFile own(dir + QStringLiteral("index.htm"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("<html>von der Schule angepasst</html>");
    }
    // The kept index.htm is not reported as a failure.
    EXPECT_EQ(InstallHelpPages(dir), QStringList());
    EXPECT_EQ(readText(dir + QStringLiteral("index.htm")), QStringLiteral("<html>von der Schule angepasst</html>"));
    for (const QString& f : HelpFiles()) {
        if (f == QStringLiteral("index.htm"))
            continue;
        // Only sizes are compared, which is enough to tell a written page from an empty or cut-off
        // one.
        EXPECT_EQ(QFileInfo(dir + f).size(), HelpFileContent(f).size()) << f.toStdString();
    }
    // No temporary files are left beside the pages.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), HelpFiles().size());

    // A help folder that cannot be made (a file stands in its place) reports every file.
    const QString blocked = wlqtest::freshDir(QStringLiteral("hilfe-blockiert")) + QStringLiteral("/Hilfe");
    {
        // A plain file takes the folder's name, so the folder cannot be created.
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Every file fails, and the list comes back in HelpFiles order.
    EXPECT_EQ(InstallHelpPages(blocked + QStringLiteral("/")), HelpFiles());
    // A name with a path part gives no content.
    EXPECT_TRUE(HelpFileContent(QStringLiteral("../index.htm")).isEmpty());
}
