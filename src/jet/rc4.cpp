/*
 * Keyed RC4. The constructor mixes the key into a 256-byte permutation, and apply then XORs each
 * byte with the next keystream byte, so encoding and decoding are the same call.
 */
#include "jet/rc4.h"

#include <utility>

namespace jet {

Rc4::Rc4(const std::uint8_t* key, std::size_t keyLen)
{
    for (int k = 0; k < 256; ++k)
        s_[k] = std::uint8_t(k);
    std::uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = std::uint8_t(j + s_[k] + key[k % keyLen]);
        std::swap(s_[k], s_[j]);
    }
}

void Rc4::apply(std::uint8_t* data, std::size_t len)
{
    for (std::size_t k = 0; k < len; ++k) {
        i_ = std::uint8_t(i_ + 1);
        j_ = std::uint8_t(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        data[k] ^= s_[std::uint8_t(s_[i_] + s_[j_])];
    }
}

void rc4WithKey32(std::uint32_t key, std::uint8_t* data, std::size_t len)
{
    // Low byte first: key 0x04030201 gives the key bytes 01 02 03 04.
    const std::uint8_t k[4] = {std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16), std::uint8_t(key >> 24)};
    Rc4 rc4(k, 4);
    rc4.apply(data, len);
}

} // namespace jet
