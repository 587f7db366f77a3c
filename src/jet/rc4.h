// RC4 stream cipher, as Jet uses it to mask the header page and (when the database key
// is not zero) to encode every other page. Encoding and decoding are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

class Rc4 {
public:
    Rc4(const std::uint8_t* key, std::size_t keyLen);
    void apply(std::uint8_t* data, std::size_t len);

private:
    std::uint8_t s_[256];
    std::uint8_t i_ = 0, j_ = 0;
};

// Applies RC4 with a 4-byte key given as a little-endian 32-bit number.
void rc4WithKey32(std::uint32_t key, std::uint8_t* data, std::size_t len);

} // namespace jet
