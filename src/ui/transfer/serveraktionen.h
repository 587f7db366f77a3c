// ui/transfer: the main window's exchange of files with the grade server - upload, download
// and the server initialisation - as thin actions over the workflows of src/exchange.
#pragma once
#include "exchange/serverfenster.h"

namespace wlq {

class TFWLQ;
class tFTPConnection;

// The main window's connection object; made and set up from the connection data when the
// start-up has not made it yet, with the trust question of a changed certificate.
tFTPConnection& Verbindung(TFWLQ& window);

// The trust check against the connection data of WLQDat; "Ja" writes IniPath + "wlq_vd.ini".
bool ServerZertifikatPruefen(tFTPConnection& con);

// What the workflows need of the window: its actions, the grade file's close and open,
// status bar, please-wait panel, step window, class-overview button and its fields.
ServerFenster ServerFensterFuer(TFWLQ& window);

// Connects "Upload" (and the other server actions as they are built) to their workflows.
void InstallServerAktionen(TFWLQ& window);

} // namespace wlq
