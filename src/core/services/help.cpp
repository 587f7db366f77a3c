/*
 * Maps topic names to built-in HTML help pages, copies those pages from the Qt resources into a
 * help folder, and opens a topic from that folder or online. OpenHelp reads the help mode and
 * folder from WLQDat, looks the page up through HelpPage and hands the result to ShellOpenFiles.
 * Mode 0 finds local pages only after InstallHelpPages has filled the folder.
 */
#include "core/services/help.h"

#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcHelp, "wlq.help", QtInfoMsg)

// Built into the program by the core library's resources (prefix /hilfe).
const QString kResourceFolder = QStringLiteral(":/hilfe/");
const QString kStartPage = QStringLiteral("index.htm");

} // namespace

const std::vector<HelpTopic>& HelpTopics()
{
    static const std::vector<HelpTopic> topics = {
        {"index", "index.htm"},
        {"Daten-Import", "daten-import.htm"},
        {"Dateneingabe_Klassenlehrer", "dateneingabe_klassenlehrer.htm"},
        {"Dateneingabe_Zentrale_Pruefung", "dateneingabe_zentrale_pruefung.htm"},
        {"Einstellungen", "einstellungen.htm"},
        {"Klassenuebersicht", "klassenuebersicht.htm"},
        {"Leistungsdaten_Filtern", "leistungsdaten_filtern.htm"},
        {"Lernabschnittsdaten", "lernabschnittsdaten.htm"},
        {"Report-Explorer", "report-explorer.htm"},
        {"Sicherheit", "sicherheit.htm"},
        {"Updates_durchfuehren", "updates_durchfuehren.htm"},
    };
    return topics;
}

QString HelpPage(const QString& topic)
{
    // Linear, case-insensitive search: "daten-import" finds "daten-import.htm". An unknown or
    // empty topic falls through to the start page.
    for (const HelpTopic& t : HelpTopics())
        if (topic.compare(QLatin1String(t.topic), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.page);
    qCWarning(lcHelp) << "no help page for topic" << topic << "- showing the start page";
    return kStartPage;
}

QString HelpStartPage(const QString& helpFolder)
{
    return helpFolder + kStartPage;
}

QStringList HelpFiles()
{
    return QDir(kResourceFolder).entryList(QDir::Files, QDir::Name);
}

QByteArray HelpFileContent(const QString& name)
{
    // A name with a slash would reach outside the resource folder, so it gets the same empty
    // result as a missing file.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    QFile f(kResourceFolder + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString OnlineHelpUrl(const QString& topic)
{
    // The whole address is lower-cased, topic included, so "Daten-Import" ends in
    // "index.html?daten-import.htm".
    return (QString::fromLatin1(kOnlineHelpHost) + QStringLiteral("/wlq/hilfe/index.html?") + topic +
            QStringLiteral(".htm"))
        .toLower();
}

void OpenHelp(const QString& topic)
{
    int mode = WLQDat.HelpModus;
    if (mode == 0) {
        const QString page = WLQDat.HelpPath + HelpPage(topic);
        if (QFileInfo(page).isFile()) {
            ShellOpenFiles(page);
            return;
        }
        // A missing local page switches to the online page instead of showing nothing.
        mode = 1;
    }
    if (mode == 1)
        ShellOpenFiles(OnlineHelpUrl(topic));
}

QStringList InstallHelpPages(const QString& helpFolder)
{
    QStringList failed;
    const QStringList files = HelpFiles();
    // With no built-in files at all, the start page is reported as failed, so the caller never
    // gets the empty list that means complete.
    if (files.isEmpty()) {
        qCWarning(lcHelp) << "the program carries no help pages";
        return {kStartPage};
    }
    if (!QDir().mkpath(helpFolder)) {
        qCWarning(lcHelp) << "cannot create help folder" << helpFolder;
        return files;
    }
    const QDir dir(helpFolder);
    for (const QString& name : files) {
        const QString target = dir.filePath(name);
        // An existing file counts as installed and is left unchanged, whatever its content.
        if (QFileInfo::exists(target))
            continue;
        if (!AtomicFile::writeWhole(target, HelpFileContent(name))) {
            qCWarning(lcHelp) << "cannot write help page" << target; // the reason: wlq.file
            failed << name;
        }
    }
    return failed;
}

} // namespace wlq
