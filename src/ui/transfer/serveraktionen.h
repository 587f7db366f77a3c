// ui/transfer: the main window's exchange of files with the grade server - upload, download
// and the server initialisation - as thin actions over the workflows of src/exchange.
#pragma once
#include "exchange/serverfenster.h"

#include <QString>

#include <functional>

class QObject;

namespace wlq {

class TFWLQ;
class tFTPConnection;

// The main window's connection object; made and set up from the connection data when the
// start-up has not made it yet, with the trust question of a changed certificate. Once the
// program ends by signal or by the session's end it comes cancelled: whatever would still
// start on it fails at once and quietly.
tFTPConnection& Verbindung(TFWLQ& window);

// Server work of the main window for as long as the object lives (TFWLQ::ServerArbeiten):
// an end the system asks for meanwhile cancels the connection's running operation and ends
// the program only once the action has returned (TFWLQ::SitzungBeenden); so does the
// window's close box (TFWLQ::SchliessenNachServerArbeit), also while a transfer holds the
// input back.
class ServerArbeit {
public:
    explicit ServerArbeit(TFWLQ& window);
    ~ServerArbeit();
    ServerArbeit(const ServerArbeit&) = delete;
    ServerArbeit& operator=(const ServerArbeit&) = delete;

private:
    TFWLQ& w;
    std::function<void(QObject*)> vorher_;
};

// Connects a main-window action that works on the grade server: `fn` gets the connection
// (Verbindung) and runs as server work (ServerArbeit).
void ServerAktionVerbinden(TFWLQ& window, const QString& action, std::function<void(tFTPConnection&)> fn);

// The trust check against the connection data of WLQDat; "Ja" writes IniPath + "wlq_vd.ini".
bool ServerZertifikatPruefen(tFTPConnection& con);

// What the workflows need of the window: its actions, the grade file's close and open,
// status bar, please-wait panel, step window, class-overview button and its fields.
ServerFenster ServerFensterFuer(TFWLQ& window);

// Connects "Upload" (and the other server actions as they are built) to their workflows.
void InstallServerAktionen(TFWLQ& window);

} // namespace wlq
