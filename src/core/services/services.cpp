#include "core/services/services.h"
#include "core/data/fehlertexte.h"
#include "core/log/actionlog.h"

#include "core/config/inifile.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/atomicfile.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace wlq {

// ---- stopping --------------------------------------------------------------------------------

namespace {
bool g_stopRequested = false;
}

void StopProgram(QWidget* /*form*/, const QString& message)
{
    if (!message.isEmpty())
        ShowMessageDlg(message, mtError, mbOK, 0);
    g_stopRequested = true;
    // exit(), not quit(): quit() would ask the windows whether they may close.
    // Only while a loop runs: exit() without one leaves a pending "quit now" behind that
    // makes the next loop (a message dialog, say) return at once. Before the main loop the
    // flag alone is enough: Application::run() never enters it.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(kStoppedExitCode);
}

bool StopRequested() { return g_stopRequested; }
void ResetStopRequest() { g_stopRequested = false; }

// ---- cursor ------------------------------------------------------------------------------------

namespace {

Qt::CursorShape g_savedCursor = Qt::ArrowCursor;

void setScreenCursor(Qt::CursorShape shape)
{
    // One override at most: the screen cursor is a single value, not a stack.
    if (shape == Qt::ArrowCursor) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
}

} // namespace

Qt::CursorShape ScreenCursor()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

void SetHourGlassCursor()
{
    g_savedCursor = ScreenCursor();
    setScreenCursor(Qt::WaitCursor);
}

void SetDefaultCursor()
{
    setScreenCursor(Qt::ArrowCursor);
    g_savedCursor = Qt::ArrowCursor;
}

void RestoreCursor() { setScreenCursor(g_savedCursor); }

// ---- desktop -------------------------------------------------------------------------------

QUrl DesktopUrl(const QString& entry)
{
    // Two letters at least, so that a Windows drive ("C:") is never taken for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(entry).hasMatch())
        return QUrl(entry);
    if (entry.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("https://") + entry);
    return QUrl::fromLocalFile(QFileInfo(entry).absoluteFilePath());
}

int ShellOpenFiles(const QString& list)
{
    int opened = 0;
    const QStringList entries = (list.trimmed() + u';').split(u';');
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        if (QDesktopServices::openUrl(DesktopUrl(entry)))
            ++opened;
        else
            ShowMessageDlg(QString::fromUtf8("Fehler beim Öffnen von \"%1\"").arg(entry), mtError, mbOK, 0);
    }
    return opened;
}

bool RunProgram(const QString& commandLine, const QString& parameters, bool wait)
{
    // The program named is the program started: a path that names a file goes in as it is
    // (a folder may be called q"x). Only a path written in one pair of double quotes, as a
    // command line would have it, loses those two.
    QString program = commandLine;
    if (!QFileInfo::exists(program)) {
        program = program.trimmed();
        if (program.size() >= 2 && program.startsWith(u'"') && program.endsWith(u'"'))
            program = program.mid(1, program.size() - 2);
    }
    const QStringList arguments = QProcess::splitCommand(parameters);
    const QString quoted = u'"' + program + u'"';

    bool started = false;
    if (!program.isEmpty()) {
        if (wait) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setWorkingDirectory(QDir::currentPath());
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.setStandardInputFile(QProcess::nullDevice());
            process.start();
            started = process.waitForStarted(-1);
            if (started)
                process.waitForFinished(-1);
        } else {
            started = QProcess::startDetached(program, arguments, QDir::currentPath());
        }
    }
    if (!started)
        ShowMessageDlg(QStringLiteral("Fehler beim Starten von ") + quoted, mtError, mbOK, 0);
    return started;
}

// ---- install-location record -----------------------------------------------------------------

namespace {

IniDocument readStore(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return IniDocument::fromText(QString::fromUtf8(f.readAll()));
}

} // namespace

IniRegistryStore::IniRegistryStore(QString path) : m_path(std::move(path)) {}

QString IniRegistryStore::defaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config/WLQ-Zensurwerker");
    return folder + QStringLiteral("/registry.ini");
}

bool IniRegistryStore::keyExists(const QString& key) const
{
    return readStore(m_path).SectionExists(key);
}

QString IniRegistryStore::readString(const QString& key, const QString& name) const
{
    return readStore(m_path).ReadString(key, name, QString());
}

bool IniRegistryStore::writeString(const QString& key, const QString& name, const QString& value)
{
    IniDocument doc = readStore(m_path);
    doc.WriteString(key, name, value);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // Replaced whole or not at all: a failed or interrupted write keeps the old record.
    return AtomicFile::writeWhole(m_path, doc.toText().toUtf8());
}

QString UninstallKey(const QString& appKey)
{
    return QStringLiteral("Software\\Microsoft\\Windows\\Currentversion\\Uninstall\\") + appKey;
}

bool UpdateInstallLocation(RegistryStore& store, const QString& appKey, const QString& exeName,
                           const QString& currentFolder)
{
    const QString key = UninstallKey(appKey);
    if (!store.keyExists(key))
        return false;
    QString location = store.readString(key, QString::fromLatin1(kInstallLocationValue));
    if (location.isEmpty())
        return false;
    if (!location.endsWith(u'/'))
        location += u'/';
    QString current = currentFolder;
    if (!current.endsWith(u'/'))
        current += u'/';
    if (!QFileInfo::exists(current + exeName))
        return false;
    if (current.compare(location, Qt::CaseInsensitive) == 0)
        return false;
    ShowTaskMessageDlg(QStringLiteral("Update"), QString::fromUtf8("Zielverzeichnis geändert:"),
                       QString::fromUtf8("Der ursprüngliche Installationspfad") + u'\r' + location + u'\r' + u'\r' +
                           QString::fromUtf8("wurde geändert auf") + u'\r' + current,
                       mtInformation, mbOK, 0);
    const bool a = store.writeString(key, QString::fromLatin1(kInstallLocationValue), current);
    const bool b = store.writeString(key, QString::fromLatin1(kInnoAppPathValue), current);
    return a && b;
}

// ---- exceptions ------------------------------------------------------------------------------------

void ReportEscapedException(std::exception_ptr error)
{
    QString text;
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Engine errors in German, naming the grade file; the English detail to the log.
        text = FehlerText(e, OffeneDatenbank());
        detail = FehlerDetail(e);
    } catch (...) {
        text = QStringLiteral("Unbekannter Fehler");
    }
    if (!detail.isEmpty())
        WriteProtokoll(QStringLiteral("Fehlermeldung: ") + MitDetail(text, detail));
    try {
        ShowMessageDlg(QStringLiteral("Fehlermeldung:\r") + text, mtError, mbOK, 0);
    } catch (...) {
        // The report itself failed: it must not take the program down with it.
        std::fprintf(stderr, "Fehlermeldung: %s\n", qPrintable(text));
    }
}

} // namespace wlq
