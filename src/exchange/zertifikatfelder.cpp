/*
 * Copies a received certificate's fields into a connection's stored certificate record (tFTPCert).
 * For an empty certificate the dates and the signature fingerprint become empty texts.
 */
#include "exchange/zertifikatfelder.h"

namespace wlq {

void UebernimmZertifikat(const TX509Zertifikat& server, const QString& fingerprint, tFTPCert& cert)
{
    cert.SHA1FingerPrint = fingerprint;
    // Without a certificate there is no fingerprint to store (plain FTP).
    cert.FingerPrint = server.isEmpty() ? QString() : GetCertSignaturFingerprint(server);
    cert.ValidFrom = GetCertDatumGespeichert(server.ValidFrom());
    cert.ValidTo = GetCertDatumGespeichert(server.ValidTo());
    // Only these four subject fields are stored; the issuer, the country, the state and the
    // locality are not.
    cert.SubjectName.CommonName = server.Subject().CommonName;
    cert.SubjectName.Organization = server.Subject().Organization;
    cert.SubjectName.OrganizationUnit = server.Subject().OrganizationUnit;
    cert.SubjectName.EMailAddress = server.Subject().EMailAddress;
}

} // namespace wlq
