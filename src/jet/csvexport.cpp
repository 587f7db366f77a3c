#include "jet/csvexport.h"

#include "jet/database.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Appends `s` in double quotes, its quotes doubled; the text between quotes goes in whole runs.
void appendQuoted(std::string& out, std::string_view s)
{
    out.push_back('"');
    for (std::size_t q; (q = s.find('"')) != std::string_view::npos; s.remove_prefix(q + 1))
        out.append(s.data(), q + 1).push_back('"');
    out.append(s);
    out.push_back('"');
}

bool isQuotedType(std::uint8_t t)
{
    switch (ColumnType(t)) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::DateTime:
    case ColumnType::Binary:
    case ColumnType::SystemBinary:
    case ColumnType::Ole:
    case ColumnType::Guid: return true;
    default: return false;
    }
}

void put2(char* p, int v)
{
    p[0] = char('0' + (v / 10) % 10);
    p[1] = char('0' + v % 10);
}

// A stored date: days since 1899-12-30 in the whole part (negative before it), the time of
// that day in the fraction's magnitude (-1.25 is 1899-12-29 06:00, -0.25 is 1899-12-30
// 06:00), printed to the nearest second. A value beyond any calendar date (more than about
// 8,000 years from 1899) is printed as the number it is.
std::string exportDate(double td)
{
    if (!std::isfinite(td) || td <= -3e6 || td >= 3e6)
        return formatExportFloat(td, false);
    double day = std::trunc(td);
    long t = long(std::fabs(td - day) * 86400.0 + 0.5);
    if (t >= 86400) { // rounded up to the next midnight: the day after, counted forward
        t -= 86400;
        day += 1;
    }
    const DateTime dt = dateTimeFromJet(day);
    const int hour = int(t / 3600), minute = int((t / 60) % 60), second = int(t % 60);
    if (dt.year < 0 || dt.year > 9999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%05d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, hour, minute, second);
        return buf;
    }
    // "YYYY-MM-DD HH:MM:SS"
    char buf[19];
    put2(buf, dt.year / 100);
    put2(buf + 2, dt.year % 100);
    buf[4] = '-';
    put2(buf + 5, dt.month);
    buf[7] = '-';
    put2(buf + 8, dt.day);
    buf[10] = ' ';
    put2(buf + 11, hour);
    buf[13] = ':';
    put2(buf + 14, minute);
    buf[16] = ':';
    put2(buf + 17, second);
    return std::string(buf, 19);
}

} // namespace

std::string formatExportFloat(double v, bool single)
{
    char buf[64];
    auto print = [&](int digits) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        return std::string(buf, r.ptr);
    };
    if (!std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%g", v); // printf's spelling of inf/nan
        return buf;
    }
    std::string s = print(single ? 8 : 16);
    bool exact = false;
    if (single) {
        float back = 0;
        exact = std::from_chars(s.data(), s.data() + s.size(), back).ec == std::errc() && back == float(v);
    } else {
        double back = 0;
        exact = std::from_chars(s.data(), s.data() + s.size(), back).ec == std::errc() && back == v;
    }
    return exact ? s : print(single ? 9 : 17);
}

namespace {

void appendField(std::string& out, const ColumnDef& col, const Value& v)
{
    if (col.type == std::uint8_t(ColumnType::Boolean)) {
        out.push_back(v.toBoolean() ? '1' : '0');
        return;
    }
    if (v.isNull())
        return;
    // Text and memo values, the bulk of an export, are quoted from the value itself.
    if (v.type() == ValueType::Text && (col.type == std::uint8_t(ColumnType::Text) || col.type == std::uint8_t(ColumnType::Memo))) {
        appendQuoted(out, v.asString());
        return;
    }
    std::string s;
    switch (ColumnType(col.type)) {
    case ColumnType::Single: s = formatExportFloat(v.asDouble(), true); break;
    case ColumnType::Double: s = formatExportFloat(v.asDouble(), false); break;
    case ColumnType::DateTime: s = exportDate(v.asDouble()); break;
    default: s = v.toText(); break;
    }
    if (isQuotedType(col.type))
        appendQuoted(out, s);
    else
        out += s;
}

} // namespace

std::string csvField(const ColumnDef& col, const Value& v)
{
    std::string out;
    appendField(out, col, v);
    return out;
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
            appendField(line, cols[i], cur.value(i));
        }
        line.push_back('\n');
        out << line;
    }
}

} // namespace jet
