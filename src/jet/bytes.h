// Bounds-checked little-endian access to byte buffers. Every read from file data goes
// through these: an offset or length outside the buffer throws a Corrupt error naming
// what was being read, so damaged files can never make the engine read outside memory.
#pragma once

#include "jet/error.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace jet {

using Bytes = std::span<const std::uint8_t>;

// The check is split so that off + len is never formed and cannot wrap: off is first held to the
// buffer, then len is compared with what remains after it. For a 16-byte buffer with off 10 and
// len SIZE_MAX, the second test fails and corrupt() is called rather than a wrapped sum passing.
inline void need(Bytes b, std::size_t off, std::size_t len, const char* what)
{
    if (off > b.size() || len > b.size() - off)
        corrupt(std::string(what) + " lies outside its buffer (offset " + std::to_string(off) + ", length "
                + std::to_string(len) + ", size " + std::to_string(b.size()) + ")");
}

inline std::uint8_t rd8(Bytes b, std::size_t off, const char* what = "byte")
{
    need(b, off, 1, what);
    return b[off];
}
inline std::uint16_t rd16(Bytes b, std::size_t off, const char* what = "16-bit value")
{
    need(b, off, 2, what);
    // The byte at off is the low byte, so the bytes 0x34, 0x12 read as 0x1234; both are promoted
    // to int before the shift.
    return std::uint16_t(b[off] | (b[off + 1] << 8));
}
inline std::uint32_t rd24(Bytes b, std::size_t off, const char* what = "24-bit value")
{
    need(b, off, 3, what);
    return std::uint32_t(b[off]) | (std::uint32_t(b[off + 1]) << 8) | (std::uint32_t(b[off + 2]) << 16);
}
inline std::uint32_t rd32(Bytes b, std::size_t off, const char* what = "32-bit value")
{
    need(b, off, 4, what);
    return std::uint32_t(b[off]) | (std::uint32_t(b[off + 1]) << 8) | (std::uint32_t(b[off + 2]) << 16)
           | (std::uint32_t(b[off + 3]) << 24);
}
inline std::uint64_t rd64(Bytes b, std::size_t off, const char* what = "64-bit value")
{
    need(b, off, 8, what);
    std::uint64_t v = 0;
    // The loop runs from the highest byte down, shifting what it has gathered left each time, so
    // b[off] ends in the lowest eight bits, the same order as rd32.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[off + i];
    return v;
}
inline double rdDouble(Bytes b, std::size_t off, const char* what = "double")
{
    std::uint64_t v = rd64(b, off, what);
    double d;
    // memcpy moves the bits into the double without breaking aliasing rules; no numeric conversion
    // takes place.
    std::memcpy(&d, &v, 8);
    return d;
}
inline float rdFloat(Bytes b, std::size_t off, const char* what = "single")
{
    std::uint32_t v = rd32(b, off, what);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline Bytes sub(Bytes b, std::size_t off, std::size_t len, const char* what)
{
    need(b, off, len, what);
    return b.subspan(off, len);
}

// The writers check no bounds: the caller must make sure p has room for 2 or 4 bytes.
inline void wr16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); }
inline void wr32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

} // namespace jet
