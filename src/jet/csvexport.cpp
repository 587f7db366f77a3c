#include "jet/csvexport.h"

#include "jet/database.h"

#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Position of the leading digit: the exponent of a number in scientific notation,
// computed by repeated multiplication the way the reference tool does it (single values
// are multiplied in single precision).
int floorLog10(double f, bool single)
{
    if (f < 0)
        f = -f;
    if (f == 0.0 || f == 1.0 || std::isinf(f))
        return 0;
    double y = 10.0;
    int i;
    if (f < 1.0) {
        if (single) {
            float p;
            for (i = 1; (p = float(f * y)) < 1.0f; i++)
                y *= 10.0;
        } else {
            for (i = 1; f * y < 1.0; i++)
                y *= 10.0;
        }
        return -i;
    }
    for (i = 0; f >= y; i++)
        y *= 10.0;
    return i;
}

std::string quoted(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool isQuotedType(std::uint8_t t)
{
    switch (ColumnType(t)) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::DateTime:
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::Guid: return true;
    default: return false;
    }
}

std::string exportDate(double td)
{
    int year = 1900, month = 1, day = 0, hour = 0, minute = 0, second = 0;
    if (!(td < 0.0 || td > 1e6)) {
        long d = long(td);
        long t = long((td - double(d)) * 86400.0 + 0.5);
        hour = int(t / 3600);
        minute = int((t / 60) % 60);
        second = int(t % 60);
        DateTime dt = dateTimeFromJet(double(d));
        year = dt.year;
        month = dt.month;
        day = dt.day;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

} // namespace

std::string formatExportFloat(double v, bool single)
{
    int prec = (single ? 6 : 15) - floorLog10(v, single) - 1;
    char buf[512];
    if (prec < 0)
        std::snprintf(buf, sizeof buf, "%f", v);
    else
        std::snprintf(buf, sizeof buf, "%.*f", prec, v);
    std::string s(buf);
    if (s.size() > 1) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

std::string csvField(const ColumnDef& col, const Value& v)
{
    if (col.type == std::uint8_t(ColumnType::Boolean))
        return v.toBoolean() ? "1" : "0";
    if (v.isNull())
        return {};
    std::string s;
    switch (ColumnType(col.type)) {
    case ColumnType::Single: s = formatExportFloat(v.asDouble(), true); break;
    case ColumnType::Double: s = formatExportFloat(v.asDouble(), false); break;
    case ColumnType::DateTime: s = exportDate(v.asDouble()); break;
    default: s = v.toText(); break;
    }
    return isQuotedType(col.type) ? quoted(s) : s;
}

void exportCsv(Database& db, std::string_view table, std::ostream& out)
{
    TableCursor cur = db.openTable(table);
    const auto& cols = cur.def().columns;
    std::string line;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i)
            line.push_back(',');
        line += cols[i].name;
    }
    line.push_back('\n');
    out << line;
    while (cur.next()) {
        line.clear();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            if (i)
                line.push_back(',');
            line += csvField(cols[i], cur.value(i));
        }
        line.push_back('\n');
        out << line;
    }
}

} // namespace jet
