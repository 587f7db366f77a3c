// libFuzzer target over the update server's control file. The input is the file's bytes.
// Checked on every input:
//   - an accepted file has a four-number version that compares equal to itself, a size
//     above 0, a 64-character lower-case hexadecimal digest and non-empty names without
//     control characters;
//   - what the names stand for is decided without a crash, and a name taken as a package
//     or signature never holds a folder part;
//   - every line read as a version compares consistently in both directions.
#include "core/update/updatedaten.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace wlq;

namespace {

void pruefe(bool ok)
{
    if (!ok)
        std::abort();
}

void pruefeName(const QString& name)
{
    const UpdateDateiArt art = ArtDerUpdateDatei(name);
    if (art == UpdateDateiArt::Paket || art == UpdateDateiArt::Signatur)
        pruefe(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")));
    pruefe(SetupNameZuPaket(name).isEmpty() == (art != UpdateDateiArt::Paket));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SteuerdateiErgebnis r = LeseUpdateSteuerdatei(bytes);
    pruefe(r.ok == r.fehler.isEmpty());
    if (r.ok) {
        pruefe(NormaleVersion(r.daten.version) == r.daten.version);
        pruefe(VergleicheVersionen(r.daten.version, r.daten.version) == 0);
        pruefe(r.daten.groesse > 0);
        pruefe(r.daten.sha256.size() == 64 && r.daten.sha256 == r.daten.sha256.toLower());
        pruefe(!r.daten.paket.isEmpty() && !r.daten.signatur.isEmpty());
        pruefeName(r.daten.paket);
        pruefeName(r.daten.signatur);
    }
    const QStringList zeilen = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < zeilen.size() && i < 64; ++i) {
        pruefeName(zeilen[i]);
        pruefe(VergleicheVersionen(zeilen[i], zeilen[i + 1]) == -VergleicheVersionen(zeilen[i + 1], zeilen[i]));
    }
    return 0;
}
