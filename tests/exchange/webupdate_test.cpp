// The update's download into a file on a full disk (a filled tmpfs; an injected ENOSPC
// without root): the transfer fails and the file that was there stays as it was, with
// nothing left beside it.
#include "exchange/webupdate.h"
#include "exchangetest.h"
#include "support/servers.h"
#include "support/vollerordner.h"

#include <gtest/gtest.h>

using namespace wlq;
using namespace wlqtest;

namespace {

TEST(HttpsDownload, AFullDiskKeepsTheOldFile)
{
    ExchangeUmgebung u;
    const TestCa tls = makeTestCa(u.dir + QStringLiteral("/tls"), QStringLiteral("update"));
    ASSERT_FALSE(tls.caFile.isEmpty()) << "openssl made no test CA";
    HttpsServer server;
    ASSERT_TRUE(server.start(u.dir + QStringLiteral("/https"), tls.certFile, tls.keyFile)) << server.error().toStdString();
    // A small package lies whole in a write buffer until the end, a large one is written as
    // it comes: the disk is full from the start, or mid-file.
    const QByteArray klein = zufallsDaten(9 * 1024, 10);
    const QByteArray gross = zufallsDaten(200 * 1024, 11);
    server.putFile(QStringLiteral("wlq/klein.pak"), klein);
    server.putFile(QStringLiteral("wlq/gross.pak"), gross);

    VollerOrdner voll(u.dir + QStringLiteral("/voll"));
    const QString ziel = voll.path() + QStringLiteral("/wlq_setup.pak");
    const struct {
        const char* name;
        qint64 frei;
    } faelle[] = {{"klein.pak", 0}, {"gross.pak", 0}, {"gross.pak", 64 * 1024}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.frei));
        const QString url = server.url() + QStringLiteral("/wlq/") + QString::fromLatin1(f.name);
        schreibeDatei(ziel, "das alte Paket");
        ASSERT_TRUE(voll.fuellen(f.frei));
        const HttpsAntwort a = HttpsLadenInDatei(url, tls.caFile, 1024 * 1024, ziel);
        EXPECT_FALSE(a.ok());
        EXPECT_FALSE(a.fehler.isEmpty());
        EXPECT_EQ(leseDatei(ziel), QByteArray("das alte Paket"));
        EXPECT_EQ(voll.dateien(), QStringList{QStringLiteral("wlq_setup.pak")});
        voll.leeren();
        // With room the package arrives whole.
        const HttpsAntwort b = HttpsLadenInDatei(url, tls.caFile, 1024 * 1024, ziel);
        ASSERT_TRUE(b.ok()) << b.fehler.toStdString();
        EXPECT_EQ(leseDatei(ziel), std::string(f.name) == "klein.pak" ? klein : gross);
    }
}

} // namespace
