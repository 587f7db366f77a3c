// CSV export in the exact form of mdbtools' `mdb-export -D '%Y-%m-%d %H:%M:%S'
// -T '%Y-%m-%d %H:%M:%S' FILE TABLE`, so that our reader can be compared with an
// independent one byte for byte:
//   - a header line of the column names, comma-separated, unquoted;
//   - text, memo, date, binary, OLE and GUID values in double quotes (quotes doubled),
//     everything else bare; NULL is empty; Yes/No is 1 or 0;
//   - Single and Double as printf's %g with 8 (Single) or 16 (Double) significant digits,
//     mdb-export's form, where that reads back as the stored value; otherwise with 9 or 17
//     digits, which always do (a deliberate difference: mdb-export loses the last bit
//     there); Currency with 4 decimals; Decimal with its scale;
//   - dates as "YYYY-MM-DD HH:MM:SS", the time rounded to the second;
//   - a zero-length text is `""` (mdb-export writes nothing), so it stays apart from NULL;
//   - every line ends with "\n".
#pragma once

#include "jet/tabledef.h"
#include "jet/value.h"

#include <ostream>
#include <string>
#include <string_view>

namespace jet {

class Database;

void exportCsv(Database& db, std::string_view table, std::ostream& out);
// One value as the export writes it (without the separator).
std::string csvField(const ColumnDef& col, const Value& v);
// The float form described above (locale-independent).
std::string formatExportFloat(double v, bool single);

} // namespace jet
