#include "ui/main/programm.h"

#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/anzeigewaechter.h"
#include "core/services/dialogs.h"
#include "core/services/qttranslation.h"
#include "core/services/signalwaechter.h"
#include "core/state/commandline.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"
#include "widgets/widgetservices.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <sys/stat.h>

namespace wlq {

int RunWLQ(int& argc, char** argv, const std::function<void(TFWLQ&)>& anpassen)
{
    // The sign-on password of the command line leaves the arguments every local user reads
    // before anything else happens; the start-up reads the arguments as taken here.
    UebernimmArgumente(argc, argv);
    // The application object shows an exception that escapes an event handler as an error
    // message instead of ending the program.
    // Whatever the program writes (grade files, keys, settings with passwords, exports with
    // pupils' grades, the action log) is its user's alone, whatever the session's umask.
    ::umask(077);
    // X11 first where an X server is named (XWayland under a Wayland compositor): there the
    // loss of the display is met by the guard below; Qt's Wayland client ends the process
    // without running any code of the program (core/services/anzeigewaechter.h).
    const QByteArray plattform = AnzeigeplattformVorgabe(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!plattform.isEmpty())
        qputenv("QT_QPA_PLATFORM", plattform);
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WLQ-Zensurwerker"));
    // A logout, shutdown or Ctrl+C before the window exists ends the program as usual; from
    // here on it ends like "Beenden" (the window connects below).
    SignalWaechter signale;
    // Qt's own dialogs and menus (file dialogs, the text fields' context menu) in German.
    InstallQtTranslations();
    // Messages, sign-on dialogs and designs are shown by the widgets.
    InstallWidgetServices();
    // The keys of the encrypted files, from the key configuration, before any file is read.
    try {
        InitSchluessel();
    } catch (const KeyConfigError& e) {
        ShowMessageDlg(e.text(), mtError, mbOK);
        return 1;
    }
    // The data module lives as long as the main window that uses it.
    TdmWLQ dataModule;
    dmWLQ = &dataModule;
    TFWLQ window;
    VerbindeProgrammteile(window);
    QObject::connect(&signale, &SignalWaechter::beendenAngefordert, &window, [&window](int) { window.SitzungBeenden(); });
    // The session manager's end of the session (logout): the same end, before the session
    // goes.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.SitzungBeenden(); });
    // The display lost (the X server gone): Qt ends the process from within its event loop;
    // the guard ends the session first, as a signal does, without waiting for anything.
    AnzeigeWaechter anzeige([&window] { window.AnzeigeVerloren(); });
    if (anpassen)
        anpassen(window);
    window.show();
    // Run(): a stop requested during start-up ends the program without entering the loop.
    const int code = Application::run();
    // An unlock of the secret key still running ahead ends before the libraries go away;
    // so does an opening's decryption worker (closing the file waited for it already).
    EntschluesselungenAbwarten();
    pgp::forgetUnlockedKeys();
    dmWLQ = nullptr;
    return code;
}

} // namespace wlq
