// Index keys as Jet 4.0 stores them in index pages.
//
// An entry is the concatenation, over the index's columns, of a flag byte and the
// column's encoded value, followed by the row's address (3 bytes page, 1 byte row, big-
// endian); entries sort by plain byte comparison. Flag 0x7F = value follows, 0x00 = NULL
// (nothing follows). A descending column inverts every byte of its part (flags 0x80/0xFF).
//   integers, currency   big-endian with the sign bit inverted
//   single, double, date big-endian; negative values inverted whole, others the sign bit
//   text                 the General sort order ("1033, version 0"): one code per
//                        character (letters without regard to case), then 0x01; characters
//                        without a code of their own ('-') follow after 01 01 01 as
//                        "position, 06, code" groups; the key ends with 0x00.
// Only characters whose codes are known are accepted (every letter, digit and the common
// punctuation the sample files show); any other character refuses the key with an
// Unsupported error, so an index is never written in a wrong order.
#pragma once

#include "jet/rowwrite.h"
#include "jet/tabledef.h"

#include <cstdint>
#include <vector>

namespace jet {

// Encodes the key part of one row for a real index (without the row address).
std::vector<std::uint8_t> encodeIndexKey(const TableDef& def, const RealIndex& index, const std::vector<ColumnData>& row);

// True when every key column of the row is NULL.
bool indexKeyIsNull(const TableDef& def, const RealIndex& index, const std::vector<ColumnData>& row);

// The text part of a key (for tests): codes for `text` as an ascending column would store.
std::vector<std::uint8_t> encodeTextKey(std::u16string_view text);

} // namespace jet
