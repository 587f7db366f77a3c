#pragma once
// The program's help: German HTML pages built into the program (folder "hilfe" beside this
// file), installed into the help folder and opened there by topic. The topics are the names
// the windows ask for ("Daten-Import" ...); each has its page.
#include <QString>
#include <QStringList>

#include <vector>

namespace wlq {

struct HelpTopic {
    const char* topic; // as the windows ask for it
    const char* page;  // file in the help folder
};

// Every topic the program asks for, with its page.
const std::vector<HelpTopic>& HelpTopics();
// The page of a topic (any case); the start page "index.htm" for a topic without a page.
QString HelpPage(const QString& topic);
// The start page of the help in a help folder ("index.htm").
QString HelpStartPage(const QString& helpFolder);
// Every file the help consists of (pages and style sheet), as built into the program.
QStringList HelpFiles();
// The built-in text of one help file; empty for a name that is none.
QByteArray HelpFileContent(const QString& name);
// Where the online help lives (the publisher's secure web server): the fallback when the
// pages are not in the help folder, and help mode 1.
inline constexpr const char* kOnlineHelpHost = "https://www.zensurwerker.de";
// The lower-cased address of a topic's online page.
QString OnlineHelpUrl(const QString& topic);
// Shows a help topic: with help mode 0 the topic's page in the help folder (opened with the
// desktop's browser) when it is there, else the online page; mode 1 the online page; any
// other mode nothing.
void OpenHelp(const QString& topic);

// Writes every help file that the folder lacks (creating the folder); files already there
// are left as they are. Each file is written whole or not at all. Returns the names that
// could not be written (empty: the help is complete).
QStringList InstallHelpPages(const QString& helpFolder);

} // namespace wlq
