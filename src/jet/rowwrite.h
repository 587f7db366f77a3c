// Encoding of values and rows for writing (the inverse of rowreader.h).
//
// A row is built from one ColumnData per column of the definition: the bytes of a fixed
// column in its type's size, the stored bytes of a variable column (text already in its
// stored form, memo/OLE as the 12-byte reference), or NULL; Yes/No values live in the
// null mask only. Rows are written with the table's full column count, so a row written
// here always holds every column (deleted columns stay NULL).
#pragma once

#include "jet/tabledef.h"
#include "jet/value.h"

#include <string>
#include <vector>

namespace jet {

struct ColumnData {
    bool null = true;
    bool boolValue = false;
    std::string bytes;
};


// Stored form of text: Jet 4 compression ("FF FE" + one byte per character) when the
// column allows it, every character lies in U+0001..U+00FF and it makes the value
// shorter; UCS-2 little-endian otherwise. Leading U+FEFF marks are left out (stored
// plain they would begin with FF FE, the mark of the compressed form).
std::string encodeStoredText(std::u16string_view text, bool compress);

// Bytes of a value for a column of any type except memo/OLE (whose content the writer
// stores as a long value). Throws Conversion when the value does not fit the column
// (wrong type, out of range, text longer than the column allows).
ColumnData encodeValue(const ColumnDef& c, const Value& v);

// Raw content of a memo (stored text) or OLE value.
std::string longValueContent(const ColumnDef& c, const Value& v);

// Current data of every column of a row, as stored (memo/OLE: their references).
std::vector<ColumnData> rowColumns(const TableDef& def, Bytes row);

// Builds the stored row.
std::vector<std::uint8_t> encodeRow(const TableDef& def, const std::vector<ColumnData>& cols);

} // namespace jet
