// jettool: command-line access to Jet 4.0 databases through our own engine.
//
//   jettool tables FILE              user tables, one a line
//   jettool schema FILE TABLE        columns and indexes
//   jettool export FILE TABLE        CSV in the form of mdb-export -D/-T '%Y-%m-%d %H:%M:%S'
//   jettool query FILE SQL [PARAM]   runs a statement of the SELECT subset, prints CSV
//   jettool compact SRC DST          fresh defragmented copy (writecommands.cpp: soak, check)
//   --password P                     password of a protected database
//
// Exit status 0 on success; otherwise the error (with its kind) on standard error.
#include "jet/csvexport.h"
#include "jet/database.h"
#include "jet/query.h"
#include "writecommands.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints the synopsis of every command, the writing ones from writecommands.cpp included, to
// standard error and returns 2, the same status runWriteCommand gives for a usage error.
int usage()
{
    std::cerr << "usage: jettool [--password P] tables FILE\n"
                 "       jettool [--password P] schema FILE TABLE\n"
                 "       jettool [--password P] export FILE TABLE\n"
                 "       jettool [--password P] query FILE SQL [PARAM...]\n"
                 "       jettool [--password P] compact SRC DST [--new-password P]\n"
                 "       jettool [--password P] soak FILE --ops N --seed S\n"
                 "       jettool [--password P] check FILE\n";
    return 2;
}

// The Text length is halved and the Binary length is shown as stored. A Text column stored with
// 510 shows as "Text (255)", and a Decimal shows precision and scale, as in "(18, 4)".
std::string columnTypeText(const jet::ColumnDef& c)
{
    std::string t = jet::columnTypeName(c.type);
    if (c.type == std::uint8_t(jet::ColumnType::Text) || c.type == std::uint8_t(jet::ColumnType::Binary))
        t += " (" + std::to_string(c.type == std::uint8_t(jet::ColumnType::Text) ? c.length / 2 : c.length) + ")";
    if (c.type == std::uint8_t(jet::ColumnType::Decimal))
        t += " (" + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
    return t;
}

// Prints three parts: the row count, then each column with its flags, then each logical index with
// the columns of the real index it points to. Errors from tableDef, such as an unknown table,
// propagate to the handlers in main.
void printSchema(jet::Database& db, const std::string& table)
{
    auto def = db.tableDef(table);
    std::cout << "TABLE " << table << " (" << def->rowCount << " rows)\n";
    std::cout << "COLUMNS\n";
    for (const auto& c : def->columns) {
        std::cout << "  " << c.name << "  " << columnTypeText(c);
        if (!c.isNullable())
            std::cout << "  NOT NULL";
        if (c.flags & jet::kColAutoLong)
            std::cout << "  AUTOINCREMENT";
        if (c.flags & jet::kColAutoGuid)
            std::cout << "  AUTO-GUID";
        if (c.flags & jet::kColHyperlink)
            std::cout << "  HYPERLINK";
        if (c.compressedText())
            std::cout << "  COMPRESSED";
        std::cout << "\n";
    }
    std::cout << "INDEXES\n";
    for (const auto& li : def->indexes) {
        // at() throws std::out_of_range when a logical index points past the real indexes. main
        // reports that as a plain "error", not as an engine error kind.
        const auto& ri = def->realIndexes.at(li.realIndex);
        std::cout << "  " << li.name << "  (";
        for (std::size_t k = 0; k < ri.columns.size(); ++k) {
            const auto& ic = ri.columns[k];
            // A column number with no matching column stays as "#n", for example "#7". If more
            // than one column matched, the last match would win.
            std::string name = "#" + std::to_string(ic.columnNumber);
            for (const auto& c : def->columns)
                if (c.number == ic.columnNumber)
                    name = c.name;
            std::cout << (k ? ", " : "") << name << (ic.ascending ? " ASC" : " DESC");
        }
        std::cout << ")";
        if (li.isPrimaryKey())
            std::cout << "  PRIMARY KEY";
        if (li.isForeignKey())
            std::cout << "  FOREIGN KEY";
        if (ri.flags & jet::kIndexUnique)
            std::cout << "  UNIQUE";
        if (ri.flags & jet::kIndexIgnoreNulls)
            std::cout << "  IGNORE NULLS";
        if (ri.flags & jet::kIndexRequired)
            std::cout << "  REQUIRED";
        std::cout << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args;
    std::string password;
    // The password options may stand anywhere and are taken out of the list. The last one given
    // wins, and every other argument keeps its order in args, so "--new-password" and its value
    // still reach runWriteCommand.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--password") {
            if (i + 1 >= argc)
                return usage();
            password = argv[++i];
        } else if (a.rfind("--password=", 0) == 0) {
            // 11 is the length of "--password=", so "--password=abc" gives "abc". "--password=" on
            // its own gives an empty password.
            password = a.substr(11);
        } else {
            args.push_back(a);
        }
    }
    // Every command needs at least a file after its name. Further counts are checked per command
    // below.
    if (args.size() < 2)
        return usage();
    const std::string& cmd = args[0];
    try {
        bool handled = false;
        // The writing commands are tried first and open their files themselves. A status of 2 from
        // them turns into the usage text.
        int status = runWriteCommand(args, password, handled);
        if (handled)
            return status == 2 ? usage() : status;
        jet::OpenOptions opts;
        opts.access = jet::PageFile::Access::ReadOnly;
        // The file is opened read-only before the command and argument count are checked. A bad
        // command line therefore reports the open error when the file can't be opened, not the
        // usage text.
        jet::Database db(args[1], password, opts);
        if (cmd == "tables" && args.size() == 2) {
            for (const auto& t : db.tableNames())
                std::cout << t << "\n";
        } else if (cmd == "schema" && args.size() == 3) {
            printSchema(db, args[2]);
        } else if (cmd == "export" && args.size() == 3) {
            jet::exportCsv(db, args[2], std::cout);
        } else if (cmd == "query" && args.size() >= 3) {
            // Every argument after the SQL becomes a text parameter, in order.
            std::vector<jet::Value> params;
            for (std::size_t i = 3; i < args.size(); ++i)
                params.push_back(jet::Value::text(args[i]));
            jet::ResultSet rs = db.query(args[2], params);
            // The header writes the column names as they are. Only the values go through csvField,
            // which formats them by their column definition.
            for (std::size_t i = 0; i < rs.columnCount(); ++i)
                std::cout << (i ? "," : "") << rs.columnName(i);
            std::cout << "\n";
            while (rs.next()) {
                for (std::size_t i = 0; i < rs.columnCount(); ++i)
                    std::cout << (i ? "," : "") << jet::csvField(rs.def().columns[i], rs.value(i));
                std::cout << "\n";
            }
        } else {
            return usage();
        }
        // Exit status 1 when writing to standard output failed, even though the command itself
        // completed.
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const jet::JetError& e) {
        std::cerr << "jettool: " << jet::errorKindName(e.kind()) << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "jettool: error: " << e.what() << "\n";
        return 1;
    }
}
