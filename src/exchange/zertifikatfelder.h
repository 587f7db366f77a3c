#pragma once
// A server certificate's fields as the connection data keep them (tFTPCert): what the
// connection object hands to the connection test and what "Ja" to the trust question stores.
#include "core/state/records.h"
#include "exchange/x509certutils.h"

#include <QString>

namespace wlq {

// Stores the certificate fields of the server into cert (SHA-1 := fingerprint).
void UebernimmZertifikat(const TX509Zertifikat& server, const QString& fingerprint, tFTPCert& cert);

} // namespace wlq
