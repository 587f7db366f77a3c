// Index keys as Jet 4.0 stores them in index pages.
//
// An entry is the concatenation, over the index's columns, of a flag byte and the
// column's encoded value, followed by the row's address (3 bytes page, 1 byte row, big-
// endian); entries sort by plain byte comparison. Flag 0x7F = value follows, 0x00 = NULL
// (nothing follows). A descending column inverts every byte of its part (flags 0x80/0xFF).
//   integers, currency   big-endian with the sign bit inverted
//   single, double, date big-endian; negative values inverted whole, others the sign bit
//   text, memo           the General sort order, legacy version (sortorder.h), trailing
//                        spaces left out, at most the first 255 characters:
//                          primary bytes of every coded character
//                          01, accent bytes by character position (02 = none; trailing
//                              02 bytes left out)
//                          when there are characters without a primary code or kana:
//                              01 01, then for the former 01 and per character
//                              (0x8000 + 7 + 4 * coded characters before it, big-endian),
//                              06, its own code; then the kana flags
//                          00
//                        a descending text inverts these bytes and adds 00.
#pragma once

#include "jet/rowwrite.h"
#include "jet/tabledef.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

// Characters of a text or memo value that its key holds.
constexpr std::size_t kMaxTextKeyChars = 255;

// Encodes the key part of one row for a real index (without the row address). Memo key
// columns read their values through `file`.
std::vector<std::uint8_t> encodeIndexKey(PageFile& file, const TableDef& def, const RealIndex& index,
                                         const std::vector<ColumnData>& row);

// True when every key column of the row is NULL.
bool indexKeyIsNull(const TableDef& def, const RealIndex& index, const std::vector<ColumnData>& row);

// Appends the key part (flag and value) of a text that is not NULL.
void appendTextKey(std::u16string_view text, bool ascending, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> textKey(std::u16string_view text, bool ascending = true);

} // namespace jet
