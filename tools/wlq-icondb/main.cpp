// wlq-icondb: writes the icon database from a folder of SVG drawings.
//
//   wlq-icondb <Icons.db3> <icons folder>
//
// Each sub-folder whose name starts with a number holds one icon set (that number is the
// set's "Collection"); each *.svg in it is one icon named after the file without ".svg".
// The database is written to a temporary file and renamed, so a reader never sees half a
// database. Table: tbl_Icons(ID INTEGER PRIMARY KEY, Bildname TEXT, Data TEXT, Collection INTEGER).
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int fail(const std::string& what, sqlite3* db = nullptr)
{
    std::fprintf(stderr, "wlq-icondb: %s%s%s\n", what.c_str(), db ? ": " : "", db ? sqlite3_errmsg(db) : "");
    if (db)
        sqlite3_close(db);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: wlq-icondb <Icons.db3> <Ordner mit Icon-Sätzen>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path src = argv[2];

    struct Icon {
        int collection;
        std::string name;
        std::string svg;
    };
    std::vector<Icon> icons;
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator(src, ec)) {
        const std::string dn = dir.path().filename().string();
        if (!dir.is_directory() || dn.empty() || !std::isdigit(static_cast<unsigned char>(dn[0])))
            continue;
        const int collection = std::stoi(dn);
        for (const auto& f : fs::directory_iterator(dir.path())) {
            if (f.path().extension() != ".svg")
                continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            if (!in && !in.eof())
                return fail("kann nicht lesen: " + f.path().string());
            icons.push_back({collection, f.path().stem().string(), ss.str()});
        }
    }
    if (ec)
        return fail("kein Ordner: " + src.string());
    if (icons.empty())
        return fail("keine SVG-Dateien in " + src.string());
    std::sort(icons.begin(), icons.end(), [](const Icon& a, const Icon& b) {
        return a.collection != b.collection ? a.collection < b.collection : a.name < b.name;
    });

    fs::create_directories(out.parent_path().empty() ? fs::path(".") : out.parent_path());
    const fs::path tmp = out.string() + ".tmp";
    fs::remove(tmp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK)
        return fail("kann nicht anlegen: " + tmp.string(), db);
    if (sqlite3_exec(db,
                     "CREATE TABLE tbl_Icons (ID INTEGER PRIMARY KEY, Bildname TEXT NOT NULL, Data TEXT NOT NULL, "
                     "Collection INTEGER NOT NULL);"
                     "CREATE INDEX idx_Icons_Collection ON tbl_Icons (Collection, Bildname);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("Tabelle", db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO tbl_Icons (Bildname, Data, Collection) VALUES (?1, ?2, ?3)", -1, &st,
                           nullptr) != SQLITE_OK)
        return fail("Einfügen", db);
    for (const Icon& i : icons) {
        sqlite3_bind_text(st, 1, i.name.c_str(), int(i.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, i.svg.c_str(), int(i.svg.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i.collection);
        if (sqlite3_step(st) != SQLITE_DONE) {
            sqlite3_finalize(st);
            return fail("Einfügen " + i.name, db);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("Abschluss", db);
    sqlite3_close(db);
    fs::rename(tmp, out, ec);
    if (ec)
        return fail("kann nicht umbenennen nach " + out.string());
    std::printf("wlq-icondb: %zu Icons nach %s\n", icons.size(), out.c_str());
    return 0;
}
