// The character table of the General sort order, legacy version (sort order 1033, version
// 0), which Access 2000-2003 use for the keys of text in Jet 4 index entries.
//
// Per UCS-2 code unit the table says what the character contributes to a key:
//   Ignored       nothing (about 19,000 code points: many symbols, unassigned ones)
//   Coded         0-4 primary bytes (compared without regard to case and accents: 'a',
//                 'A' and 'ä' share them; ß, æ and similar give two letters' codes) and 0-2
//                 accent bytes that tell such characters apart
//   Unprintable   no primary bytes; an own code kept in a later section of the key together
//                 with the character's position (apostrophe, hyphen, control characters)
//   Kana          like Coded (the primary bytes start with 0x7F), plus flags in a section of
//   SmallKana     their own; the small forms (ぁ, ァ) carry one flag more
// The table itself (sortorder_general.cpp) is generated from the index entries of every
// one-character text, plus the surrogates and a few marks observed in longer texts
// (tools/jet-sortorder/generate.py); how a text's key is put together from it lives in
// indexkey.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet::sortorder {

enum class CharKind : std::uint8_t { Ignored, Coded, Unprintable, Kana, SmallKana };

// Consecutive code points of one kind whose primary code (as a big-endian number of
// primaryLength bytes; for Unprintable the own code) grows by `step` per code point.
struct CharRun {
    std::uint16_t first;
    std::uint16_t count;
    CharKind kind;
    std::uint8_t primaryLength;
    std::uint32_t code;
    std::int32_t step;
    std::uint8_t accentLength;
    std::uint8_t accent[2];
};

extern const CharRun kGeneralLegacyRuns[];
extern const std::size_t kGeneralLegacyRunCount;

struct CharCode {
    CharKind kind = CharKind::Ignored;
    std::uint8_t primaryLength = 0;
    std::uint8_t primary[4] = {};
    std::uint8_t accentLength = 0;
    std::uint8_t accent[2] = {};
    std::uint8_t own = 0; // Unprintable
};

// What the UCS-2 code unit `c` contributes to a key (a surrogate code unit on its own).
CharCode generalLegacy(char16_t c);

} // namespace jet::sortorder
