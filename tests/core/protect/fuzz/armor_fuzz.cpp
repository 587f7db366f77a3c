// libFuzzer target over the armour decoder of protected files. Checked on every input:
//   - what the decoder takes, the OpenPGP library's own decoder reads to the same bytes (the
//     decoder only spares the library work, it never reads a message differently);
//   - a refused input leaves no bytes behind;
//   - our armour around the input reads back to the input.
#include "core/protect/armor.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace wlq;

namespace {

void pruefe(bool ok)
{
    if (!ok)
        std::abort();
}

bool libraryReadsTheSame(const QByteArray& text, const QByteArray& binary)
{
    rnp_input_t in = nullptr;
    rnp_output_t out = nullptr;
    bool same = false;
    if (rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), false)
            == RNP_SUCCESS
        && rnp_output_to_memory(&out, 0) == RNP_SUCCESS && rnp_dearmor(in, out) == RNP_SUCCESS) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        same = rnp_output_memory_get_buf(out, &buf, &len, false) == RNP_SUCCESS && len == size_t(binary.size())
            && std::memcmp(buf, binary.constData(), len) == 0;
    }
    rnp_input_destroy(in);
    rnp_output_destroy(out);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray binary;
    if (pgp::dearmorMessage(input, binary)) {
        pruefe(!binary.isEmpty());
        pruefe(libraryReadsTheSame(input, binary));
    } else {
        pruefe(binary.isEmpty());
    }
    if (!input.isEmpty()) {
        QByteArray back;
        pruefe(pgp::dearmorMessage(pgp::armorMessage(input), back) && back == input);
    }
    return 0;
}
