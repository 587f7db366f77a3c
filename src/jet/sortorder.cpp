/*
 * Looks up what one UCS-2 code unit contributes to a key, using the General legacy run table. On
 * first use, a block index records, for each 256-code-point block, the first run that ends after
 * the block's start, so a binary search only has to cover that block's runs. The run found gives a
 * value that is split into big-endian primary bytes plus accent bytes, or into the own code for
 * Unprintable characters. Code points covered by no run yield the default Ignored code.
 */
#include "jet/sortorder.h"

#include <algorithm>
#include <array>

namespace jet::sortorder {

namespace {

// First run of each block of 256 code points, so a look-up searches one block's runs.
struct BlockIndex {
    std::array<std::uint16_t, 257> first{};
    BlockIndex()
    {
        std::size_t r = 0;
        for (std::size_t block = 0; block < 256; ++block) {
            // Skips the runs that end at or before this block's start, so first[block] may name a
            // run that began in an earlier block.
            while (r < kGeneralLegacyRunCount
                   && std::size_t(kGeneralLegacyRuns[r].first) + kGeneralLegacyRuns[r].count <= block * 256)
                ++r;
            first[block] = std::uint16_t(r);
        }
        first[256] = std::uint16_t(kGeneralLegacyRunCount);
    }
};

} // namespace

CharCode generalLegacy(char16_t c)
{
    static const BlockIndex index;
    const CharRun* begin = kGeneralLegacyRuns + index.first[c >> 8];
    const CharRun* end = kGeneralLegacyRuns + index.first[(c >> 8) + 1];
    // One run past the next block's first is added because that run can start inside this block.
    if (end < kGeneralLegacyRuns + kGeneralLegacyRunCount)
        ++end; // a run may reach into the next block
    const CharRun* run = std::upper_bound(begin, end, c, [](char16_t x, const CharRun& r) { return x < r.first; });
    CharCode out;
    if (run == begin)
        return out;
    --run;
    if (c >= std::uint32_t(run->first) + run->count)
        return out;
    // The value is the run's code advanced by step per code point; e.g. first 0x41, code 0x1000,
    // step 2 and c 0x43 give 0x1004.
    const std::uint32_t value = std::uint32_t(std::int64_t(run->code) + std::int64_t(run->step) * (c - run->first));
    out.kind = run->kind;
    if (run->kind == CharKind::Unprintable) {
        out.own = std::uint8_t(value);
        return out;
    }
    out.primaryLength = run->primaryLength;
    for (std::uint8_t i = 0; i < run->primaryLength; ++i)
        out.primary[i] = std::uint8_t(value >> (8 * (run->primaryLength - 1 - i)));
    out.accentLength = run->accentLength;
    out.accent[0] = run->accent[0];
    out.accent[1] = run->accent[1];
    return out;
}

} // namespace jet::sortorder
