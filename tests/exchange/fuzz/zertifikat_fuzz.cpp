// Feeds arbitrary bytes as a server certificate's DER encoding to the certificate texts:
// the fields read from the parsed certificate (dates, serial, algorithms, names) and every
// text the certificate window, the trust question and the pin are made of. Whatever the
// bytes, the texts keep their shapes.
#include "exchange/x509certutils.h"

#include <QByteArray>

#include <cstdlib>

using namespace wlq;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hexPaare(const QString& s, int bytes, bool upper)
{
    if (s.size() != bytes * 3 - 1)
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (i % 3 == 2) {
            if (c != QLatin1Char(':'))
                return false;
        } else if (!(c.isDigit() || (upper ? (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
                                           : (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TX509Zertifikat cert(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(hexPaare(GetCertSHA1Fingerprint(cert), 20, false));
    check(hexPaare(GetCertMD5Fingerprint(cert), 16, false));
    const QString fp = GetCertSignaturFingerprint(cert);
    check(fp == QLatin1String("unbestimmt") || hexPaare(fp, 16, true) || hexPaare(fp, 20, true)
          || hexPaare(fp, 28, true) || hexPaare(fp, 32, true) || hexPaare(fp, 48, true) || hexPaare(fp, 64, true));
    (void)GetCertPublicKeyAlgorithmus(cert);
    const QString serial = GetCertSeriennummer(cert);
    check(serial.toUpper() == serial);
    const QList<TZertifikatsZeile> details = GetCertDetailZeilen(cert);
    check(details.size() == 6 || details.size() == 7);
    check(GetCertNamensZeilen(cert.Issuer()).size() == 7 && GetCertNamensZeilen(cert.Subject()).size() == 7);
    (void)GetCertDatumGespeichert(cert.ValidFrom());
    (void)GetCertDatumText(cert.ValidTo());
    return 0;
}
