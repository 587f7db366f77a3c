#include "exchange/zertifikatvertrauen.h"

#include "core/config/connectionfile.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/zertifikatfelder.h"

#include <QStringList>

namespace wlq {

QString ZertifikatsVergleichText(const TX509Zertifikat& server, const QString& fingerprint, const tFTPCert& gespeichert,
                                 const QString& host)
{
    // The teacher must see that a certificate is not the school server's before trusting it
    // and sending the password there.
    QStringList warnungen;
    if (!server.isEmpty()) {
        if (!ZertifikatPasstZuHost(server, host))
            warnungen << QStringLiteral("Der Name im Zertifikat passt nicht zum Server ") + host + QLatin1Char('.');
        if (!ZertifikatVonBekannterStelle(server))
            warnungen << QStringLiteral("Das Zertifikat ist nicht von einer bekannten Zertifizierungsstelle bestätigt.");
        if (!warnungen.isEmpty())
            warnungen << QString();
    }
    const TZertifikatsName& s = server.Subject();
    const QStringList zeilen = {
        QStringLiteral("Server:"),
        QStringLiteral("  - Host: ") + host,
        QStringLiteral("  - Name: ") + s.CommonName,
        QStringLiteral("  - Organisation: ") + s.Organization,
        QStringLiteral("  - Organisationseinheit: ") + s.OrganizationUnit,
        QStringLiteral("  - E-Mailadresse: ") + s.EMailAddress,
        QStringLiteral("  - Gültig von : ") + GetCertDatumText(server.ValidFrom()),
        QStringLiteral("  - Gültig bis : ") + GetCertDatumText(server.ValidTo()),
        QStringLiteral("  - SHA1-Fingerprint: ") + fingerprint,
        QString(),
        QStringLiteral("Verbindungsdatei:"),
        QStringLiteral("  - Name: ") + gespeichert.SubjectName.CommonName,
        QStringLiteral("  - Organisation: ") + gespeichert.SubjectName.Organization,
        QStringLiteral("  - Organisationseinheit: ") + gespeichert.SubjectName.OrganizationUnit,
        QStringLiteral("  - E-Mailadresse: ") + gespeichert.SubjectName.EMailAddress,
        QStringLiteral("  - Gültig von : ") + gespeichert.ValidFrom,
        QStringLiteral("  - Gültig bis : ") + gespeichert.ValidTo,
        QStringLiteral("  - SHA1-Fingerprint: ") + gespeichert.SHA1FingerPrint,
    };
    return (warnungen + zeilen).join(QLatin1Char('\r'));
}

bool ZertifikatPasst(const tFTPConnection& con, const tFTPVD& vd)
{
    if (!GleicherSha1Fingerprint(con.GetSHA1Fingerprint(), vd.Cert.SHA1FingerPrint))
        return false;
    // SFTP pins the host key alone; FTP/FTPS also the signature hash, when one is stored.
    return vd.Prot != 0 || vd.Cert.FingerPrint.isEmpty() || GetCertSignaturFingerprint(con.GetFTPCert()) == vd.Cert.FingerPrint;
}

bool CheckServerZertifikat(tFTPConnection& con, tFTPVD& vd, const QString& verbindungsdatei)
{
    const QString fp = con.GetSHA1Fingerprint();
    if (ZertifikatPasst(con, vd))
        return true;
    const int antwort = ShowTaskMessageDlg(
        QStringLiteral("Zertifikatsvergleich"),
        QStringLiteral("Achtung: Die vom Server gelieferten Zertifikatsangaben / Fingerprint stimmen nicht mit den "
                       "gespeicherten Angaben überein:\r\rWollen Sie diesen Zertifikatsangaben vertrauen?"),
        ZertifikatsVergleichText(con.GetFTPCert(), fp, vd.Cert, con.ServerHost()), mtConfirmation, mbYes | mbNo | mbCancel,
        0, mrNo);
    if (antwort != mrYes)
        return false;
    UebernimmZertifikat(con.GetFTPCert(), fp, vd.Cert);
    // The pin is in memory now; a file that cannot be written has said so in its dialog.
    // Only the certificate's keys: the teacher's section and the server settings stay as the
    // file holds them (the teacher id's letter case, an absent start password).
    WriteZertifikatInVerbindungsdatei(verbindungsdatei, IniSchluessel, vd.Cert);
    con.RSetVergleichsFingerPrints(vd);
    return true;
}

} // namespace wlq
