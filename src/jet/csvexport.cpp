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
    // "YYYY-MM-DD HH:MM:SS"; years stay within 4 digits for the range accepted above.
    char buf[19];
    put2(buf, year / 100);
    put2(buf + 2, year % 100);
    buf[4] = '-';
    put2(buf + 5, month);
    buf[7] = '-';
    put2(buf + 8, day);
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
