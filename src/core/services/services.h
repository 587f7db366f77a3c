// core/services: the core's ways to the user and the system - the one dialog service, the
// window hooks, program services, password policy, sign-on logic, file messages.
#pragma once
// Services that deal with the world outside the program's windows: stopping the program,
// the busy cursor, opening files and web pages, starting other programs, the
// install-location record of the self-update, the help, and the report of exceptions that
// escape an event handler. The widget side (application object, please-wait panel, search
// bar texts) is widgets/widgetservices.h.
#include <QString>
#include <Qt>

#include <exception>

class QUrl;
class QWidget;

namespace wlq {


// ---- stopping --------------------------------------------------------------------------------

// Exit code of a program that was stopped by StopProgram.
constexpr int kStoppedExitCode = 1;

// Shows the message (error, OK) unless it is empty, then ends the main loop after the
// current event: no close query runs and nothing is saved on the way out. Called before the
// main loop runs, it makes Application::run() return at once instead of entering it.
void StopProgram(QWidget* form, const QString& message);
// True once StopProgram was called (until ResetStopRequest).
bool StopRequested();
void ResetStopRequest();

// ---- cursor ------------------------------------------------------------------------------------
// The screen cursor has one saved slot: SetHourGlassCursor saves the current screen cursor
// before it shows the hourglass, so two calls in a row save the hourglass itself.

void SetHourGlassCursor();
void SetDefaultCursor();   // arrow, and the saved slot becomes the arrow too
void RestoreCursor();      // back to the saved cursor
Qt::CursorShape ScreenCursor(); // the arrow when no override is active

// ---- input held back while network work runs ------------------------------------------------

// While network work holds the teacher's input back (exchange/netzlauf.h), the mouse still
// reaches a window and a control that carry this dynamic property set to true: the step
// window's "Abbrechen", which cancels the work as Escape does.
inline constexpr char kDurchEingabesperre[] = "wlqDurchEingabesperre";

// ---- desktop -------------------------------------------------------------------------------

// The address an entry of ShellOpenFiles stands for: a text with a scheme ("https:",
// "mailto:", "file:") is an address, anything else a local file.
QUrl DesktopUrl(const QString& entry);
// Opens every ";"-separated entry (files or addresses) with its default program; empty
// entries are skipped. An entry that cannot be opened is reported. Returns how many opened.
int ShellOpenFiles(const QString& list);

// Starts a program. commandLine names the program: a path naming a file is used exactly as
// given (double quotes in folder names included); otherwise it is trimmed and one pair of
// double quotes around the whole is removed. parameters
// are split like a command line (blanks separate, double quotes group) and passed as an
// argument list: no shell ever sees them. With wait, blocks until the program ends.
// A program that cannot be started is reported ("Fehler beim Starten von ..."); the result
// says whether it started.
bool RunProgram(const QString& commandLine, const QString& parameters, bool wait);

// ---- install-location record of the self-update ----------------------------------------------

// A small store of named string values under keys, standing in for the system registry.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    virtual bool keyExists(const QString& key) const = 0;
    // Empty when the key or value does not exist.
    virtual QString readString(const QString& key, const QString& name) const = 0;
    // False when the store cannot be written.
    virtual bool writeString(const QString& key, const QString& name, const QString& value) = 0;
};

// The store kept as an INI file (default: "registry.ini" in the user's configuration folder
// of the program): one section per key, named as the key ("[Software\...\Uninstall\x]"),
// one "name=value" line per value; keys and names do not depend on case.
class IniRegistryStore : public RegistryStore {
public:
    explicit IniRegistryStore(QString path = defaultPath());
    static QString defaultPath();
    const QString& path() const { return m_path; }

    bool keyExists(const QString& key) const override;
    QString readString(const QString& key, const QString& name) const override;
    bool writeString(const QString& key, const QString& name, const QString& value) override;

private:
    QString m_path;
};

// Key of the uninstall record of the program, and the names of its two location values.
inline constexpr const char* kUninstallAppKey = "WLQ-Zensurwerker_is1";
QString UninstallKey(const QString& appKey);
inline constexpr const char* kInstallLocationValue = "InstallLocation";
inline constexpr const char* kInnoAppPathValue = "Inno Setup: App Path";

// After the program was moved: when the recorded install location differs (without regard
// to case) from currentFolder, and currentFolder holds exeName, tells the user and records
// currentFolder in both location values. Returns true when it changed the record.
bool UpdateInstallLocation(RegistryStore& store, const QString& appKey, const QString& exeName,
                           const QString& currentFolder);

// ---- exceptions that escape an event handler ------------------------------------------------

// Shows "Fehlermeldung:" with the exception's text. Never throws.
void ReportEscapedException(std::exception_ptr error);

} // namespace wlq
