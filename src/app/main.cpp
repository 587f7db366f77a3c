// Program entry. The main window is still being built; until it exists the program shows
// a placeholder window that says so.
#include "core/dialogs.h"
#include "core/keyconfig.h"
#include "core/services.h"

#include <QLabel>

int main(int argc, char** argv)
{
    // The application object shows an exception that escapes an event handler as an error
    // message instead of ending the program.
    wlq::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WLQ-Zensurwerker"));
    // The keys of the encrypted files, from the key configuration, before any file is read.
    try {
        wlq::InitSchluessel();
    } catch (const wlq::KeyConfigError& e) {
        wlq::ShowMessageDlg(e.text(), wlq::mtError, wlq::mbOK);
        return 1;
    }
    QLabel label(QStringLiteral("WLQ-Zensurwerker\n\nDas Hauptfenster ist noch im Aufbau."));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QStringLiteral("WLQ-Zensurwerker"));
    label.resize(480, 200);
    label.show();
    // Run(): a stop requested during start-up ends the program without entering the loop.
    return wlq::Application::run();
}
