// ui/certificates: what secures the connection to the grade server - the FTPS server's
// certificate ("Zertifikatsdetails") and the SFTP session's algorithms and host-key
// fingerprints ("SFTP - Sicherheitsdetails"), and the main window's action "Zertifikat".
#pragma once
#include "exchange/x509certutils.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QToolButton;

namespace wlq {

class Grid;
class SvgImageList;
class tFTPConnection;
struct ServerFenster;

// Tool window with three two-column grids (label 160 wide, value 450): "&Details",
// "&Herausgeber des Zertifikats", "&Betreff des Zertifikats". F1 opens the help topic
// "Sicherheit".
class TfX509CertDetails : public QDialog {
    Q_OBJECT
public:
    explicit TfX509CertDetails(QWidget* owner = nullptr);

    // Takes the certificate and fills the grids.
    void setZertifikat(const TX509Zertifikat& cert);
    void asgDetailsSetup();

    Grid* asgDetails = nullptr;
    Grid* asgHerausgeber = nullptr;
    Grid* asgBetreffDesZertifikats = nullptr;
    QToolButton* agb_Abbrechen = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TX509Zertifikat X509Cert;
    SvgImageList* images_ = nullptr;
};

// The eleven items of the SFTP window (HTML): protocol, key exchange, public-key algorithm,
// the two host-key fingerprints, the two MAC algorithms, with empty items between.
QStringList SFTPCertDetailEintraege(const tFTPConnection& con);

// Resizable tool window with the items of SFTPCertDetailEintraege in an HTML list.
class TfSFTPCertDetails : public QDialog {
    Q_OBJECT
public:
    explicit TfSFTPCertDetails(QWidget* owner = nullptr);

    void setVerbindung(const tFTPConnection& con);
    void amDetailsSetup();

    QListWidget* hlbCertDetails = nullptr;
    QToolButton* agb_Abbrechen = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const tFTPConnection* FTPCon = nullptr;
    SvgImageList* images_ = nullptr;
};

// One modal showing of a certificate window: default exec(); tests look and close.
using ZertifikatsFensterRunner = std::function<int(QDialog&)>;
ZertifikatsFensterRunner SetZertifikatsFensterRunner(ZertifikatsFensterRunner runner);

void ShowX509CertDetails(const TX509Zertifikat& cert);
void ShowSFTPCertDetails(const tFTPConnection& con);

// "Zertifikat": connect (with the fingerprint check) and show the window of the protocol;
// plain FTP has no certificate to show.
void Action_ZertifikatsdetailsZeigenExecute(tFTPConnection& con, const ServerFenster& fenster);

} // namespace wlq
