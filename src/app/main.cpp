// Program entry: the application object, the keys of the encrypted files, the main window.
// The main window runs the start-up itself once it is on screen.
#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/qttranslation.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"
#include "widgets/widgetservices.h"

int main(int argc, char** argv)
{
    // The application object shows an exception that escapes an event handler as an error
    // message instead of ending the program.
    wlq::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WLQ-Zensurwerker"));
    // Qt's own dialogs and menus (file dialogs, the text fields' context menu) in German.
    wlq::InstallQtTranslations();
    // Messages, sign-on dialogs and designs are shown by the widgets.
    wlq::InstallWidgetServices();
    // The keys of the encrypted files, from the key configuration, before any file is read.
    try {
        wlq::InitSchluessel();
    } catch (const wlq::KeyConfigError& e) {
        wlq::ShowMessageDlg(e.text(), wlq::mtError, wlq::mbOK);
        return 1;
    }
    // The data module lives as long as the main window that uses it.
    wlq::TdmWLQ dataModule;
    wlq::dmWLQ = &dataModule;
    wlq::TFWLQ window;
    wlq::VerbindeProgrammteile(window);
    window.show();
    // Run(): a stop requested during start-up ends the program without entering the loop.
    const int code = wlq::Application::run();
    // An unlock of the secret key still running ahead ends before the libraries go away;
    // so does an opening's decryption worker (closing the file waited for it already).
    wlq::EntschluesselungenAbwarten();
    wlq::pgp::forgetUnlockedKeys();
    return code;
}
