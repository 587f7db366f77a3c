/*
 * A seeded, randomized consistency test for the writer, plus whole-database checks. soak applies
 * random updates, inserts and deletes through Writer to random tables and mirrors each accepted
 * change in an in-memory Model of canonical value strings keyed by packed row address. After every
 * operation it compares that model with the table as read back and checks the table's indexes.
 * checkDatabase reads every row, checks each table's usage maps and indexes, then checks the
 * global free-page map, and collects problems instead of stopping at the first exception. All
 * random choices come from one mt19937_64, so a seed fixes the sequence of draws.
 */
#include "jet/soak.h"

#include "jet/datapage.h"
#include "jet/indexwrite.h"
#include "jet/pagealloc.h"
#include "jet/rowreader.h"
#include "jet/text.h"
#include "jet/writer.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace jet {

namespace {

std::string canonical(const Value& v)
{
    // Builds one comparable string per value. NULL gets a two-byte string starting with a NUL,
    // bytes get a "B:" prefix, and GUIDs get "G:" with their formatted form; every other type
    // compares by toText.
    switch (v.type()) {
    case ValueType::Null: return std::string("\0N", 2);
    case ValueType::Bytes: return "B:" + v.asString();
    case ValueType::Guid: return "G:" + formatGuid(v.asGuid());
    default: return v.toText();
    }
}

using Row = std::vector<std::string>;
using Model = std::map<std::uint32_t, Row>; // row address -> canonical values

Model readTable(Database& db, const std::string& table)
{
    // Rows are keyed by packed address, because the model and the file are compared address by
    // address.
    Model m;
    auto cur = db.openTable(table);
    while (cur.next()) {
        Row r;
        for (const auto& v : cur.values())
            r.push_back(canonical(v));
        m[cur.address().packed()] = std::move(r);
    }
    return m;
}

// Reads every row and value of a table (a row that cannot be read throws), one row at a
// time: a check keeps no table in memory.
void readEveryRow(Database& db, const std::string& table)
{
    auto cur = db.openTable(table);
    while (cur.next())
        for (const auto& v : cur.values())
            (void)canonical(v);
}

// Every page a table's usage maps list belongs to that table: data pages (owned pages and
// pages with free space) name the table's definition, index pages likewise. A map that
// lists another table's page makes other readers warn or read wrong rows.
std::string checkUsageMaps(Database& db, const std::string& table)
{
    auto def = db.tableDef(table);
    // Returns a message for the first listed page whose type is not among types or whose table
    // field at offset 4 is not this table's definition page. It returns an empty string when every
    // page fits.
    auto expectOwned = [&](RowAddress map, const char* what, std::initializer_list<std::uint8_t> types) -> std::string {
        for (std::uint32_t n : readUsageMap(db.file(), map)) {
            PagePtr p = db.file().page(n);
            Bytes b(*p);
            bool typeOk = false;
            for (auto t : types)
                typeOk |= b[0] == t;
            if (!typeOk || rd32(b, 4) != def->page)
                return table + ": the " + what + " map lists page " + std::to_string(n) + " (type " + std::to_string(b[0]) +
                       ", table " + std::to_string(rd32(b, 4)) + ")";
        }
        return {};
    };
    // Checking stops at the first problem: free-space pages are checked only when owned pages
    // passed, and indexes only when both passed.
    std::string p = expectOwned(def->ownedPages, "owned-pages", {kPageData});
    if (p.empty())
        p = expectOwned(def->freeSpacePages, "free-space", {kPageData});
    for (std::size_t i = 0; p.empty() && i < def->realIndexes.size(); ++i)
        p = expectOwned(RowAddress::fromPacked(def->realIndexes[i].usageMap), "index", {kPageIndexNode, kPageIndexLeaf});
    return p;
}

// Pages of a usage map: those it marks and, for a map of map pages, the map pages.
void addMapPages(PageFile& file, RowAddress map, const std::string& what, std::map<std::uint32_t, std::string>& used)
{
    // emplace keeps the first description given to a page, so whichever owner the walk reaches
    // first names it.
    used.emplace(map.page, what + " (its usage maps)");
    for (std::uint32_t n : readUsageMap(file, map))
        used.emplace(n, what);
    PagePtr holder;
    Bytes row = rowAt(file, map, holder);
    // A map row whose first byte is 1 lists its map pages as 4-byte numbers after that byte. Zero
    // and numbers past the file's end are skipped.
    if (!row.empty() && row[0] == 1)
        for (std::size_t i = 1; i + 4 <= row.size(); i += 4)
            if (std::uint32_t mp = rd32(row, i); mp != 0 && mp < file.pageCount())
                used.emplace(mp, what + " (a usage map page)");
}

// No page the global usage map marks as free belongs to a table: its definition, its
// maps, its data and long-value pages, its index pages. A page both free and in use would be
// handed out again by the next write that needs a page (ours or another Jet writer's).
std::string checkFreePages(Database& db)
{
    PageFile& file = db.file();
    std::vector<std::uint32_t> marked;
    // Marked pages past the file's end cannot clash with a used page, so they are dropped.
    for (std::uint32_t n : globalMarkedPages(file))
        if (n < file.pageCount())
            marked.push_back(n);
    if (marked.empty())
        return {};
    // Pages 0 and 1 always count as used.
    std::map<std::uint32_t, std::string> used{{0, "the header"}, {1, "the global usage map"}};
    {
        PagePtr holder;
        Bytes row = rowAt(file, kGlobalUsageMap, holder);
        if (!row.empty() && row[0] == 1)
            for (std::size_t i = 1; i + 4 <= row.size(); i += 4)
                if (std::uint32_t mp = rd32(row, i); mp != 0 && mp < file.pageCount())
                    used.emplace(mp, "the global usage map (a map page)");
    }
    for (const auto& e : db.catalog()) {
        if (e.type != kObjectTypeTable)
            continue;
        const std::string what = "table " + e.name;
        // The definition is read straight from its page instead of through db.tableDef.
        TableDef def = readTableDef(file, e.tdefPage());
        for (std::uint32_t n : def.pages)
            used.emplace(n, what + " (its definition)");
        addMapPages(file, def.ownedPages, what, used);
        addMapPages(file, def.freeSpacePages, what, used);
        for (const auto& ri : def.realIndexes)
            addMapPages(file, RowAddress::fromPacked(ri.usageMap), what + " (an index)", used);
        std::vector<std::size_t> longCols;
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].type == std::uint8_t(ColumnType::Memo) || def.columns[i].type == std::uint8_t(ColumnType::Ole))
                longCols.push_back(i);
        // Only tables with memo or OLE columns need a row scan, to follow their long values.
        if (longCols.empty())
            continue;
        RowScanner scan(file, def);
        std::vector<ColumnSlice> cols;
        while (scan.next()) {
            sliceRow(def, scan.row(), cols);
            for (std::size_t i : longCols) {
                // A NULL, a reference shorter than 12 bytes, or an inline value points at no page.
                if (cols[i].null || cols[i].data.size() < 12)
                    continue;
                const std::uint32_t head = rd32(cols[i].data, 0);
                if (head & kLongInline)
                    continue;
                RowAddress a = RowAddress::fromPacked(rd32(cols[i].data, 4));
                std::set<std::uint32_t> seen;
                // Page 0 ends a chain, and the seen set stops a chain that loops back. A
                // single-row value marks one page; otherwise each row's first 4 bytes give the
                // next address.
                while (a.page != 0 && seen.insert(a.packed()).second) {
                    used.emplace(a.page, what + " (a long value)");
                    if (head & kLongSingle)
                        break;
                    PagePtr holder;
                    Bytes part = rowAt(file, a, holder);
                    a = RowAddress::fromPacked(rd32(part, 0, "long value chain link"));
                }
            }
        }
    }
    // Only the first marked page found in use is reported.
    for (std::uint32_t n : marked)
        if (auto it = used.find(n); it != used.end())
            return "page " + std::to_string(n) + " is marked free in the global usage map but belongs to " + it->second;
    return {};
}

std::string checkIndexes(Database& db, const std::string& table)
{
    auto def = db.tableDef(table);
    // Live rows are counted with a scan and matched against the definition's row count before any
    // index is looked at.
    std::size_t rows = 0;
    {
        RowScanner scan(db.file(), *def);
        while (scan.next())
            ++rows;
    }
    if (rows != def->rowCount)
        return table + ": row count " + std::to_string(def->rowCount) + " but " + std::to_string(rows) + " rows found";
    for (std::size_t i = 0; i < def->realIndexes.size(); ++i) {
        const auto& ri = def->realIndexes[i];
        // Tree-shape problems are reported first, as their first message.
        auto shape = checkIndexTree(db.file(), ri);
        if (!shape.empty())
            return table + ": index " + std::to_string(i) + ": " + shape.front();
        // Stored entries walked leaf by leaf beside the entries the rows give, sorted
        // within the sort budget: memory does not grow with the index.
        IndexSorter expected(ri, db.file().path());
        std::string sortError;
        try {
            // A failure while collecting is kept and reported after the stored entries are walked,
            // instead of being thrown.
            collectIndexEntries(db.file(), *def, ri, expected);
        } catch (const JetError& e) {
            sortError = e.what();
        }
        std::size_t stored = 0, firstDifference = std::size_t(-1);
        bool more = sortError.empty();
        std::vector<std::uint8_t> want;
        // Pulls the next expected entry into want. Once the entries run out or an error occurs,
        // more stays false.
        auto nextExpected = [&] {
            try {
                more = more && expected.next(want);
            } catch (const JetError& e) {
                sortError = e.what();
                more = false;
            }
        };
        // Each stored entry is paired with the next expected one in order, and the first position
        // where they differ, or where the expected entries ran out, is kept. E.g. stored A C
        // against expected A B gives firstDifference 1 with equal counts.
        forEachIndexEntry(db.file(), ri, [&](const std::vector<std::uint8_t>& e) {
            nextExpected();
            if (firstDifference == std::size_t(-1) && (!more || want != e))
                firstDifference = stored;
            ++stored;
        });
        // Draining the rest of the expected entries still surfaces an error among them.
        while (more)
            nextExpected();
        if (!sortError.empty())
            return table + ": index " + std::to_string(i) + ": " + sortError;
        // A count mismatch is reported in preference to the position of the first difference.
        if (stored != expected.size())
            return table + ": index " + std::to_string(i) + " has " + std::to_string(stored) + " entries for "
                   + std::to_string(expected.size()) + " rows";
        if (firstDifference != std::size_t(-1))
            return table + ": index " + std::to_string(i) + " entry " + std::to_string(firstDifference) + " differs from the rows";
    }
    return {};
}

bool indexed(const TableDef& def, const ColumnDef& c)
{
    // True when any real index uses the column, in any position.
    for (const auto& ri : def.realIndexes)
        for (const auto& ic : ri.columns)
            if (ic.columnNumber == c.number)
                return true;
    return false;
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}
    // Returns 0..n-1, and 0 when n is 0.
    std::size_t below(std::size_t n) { return n ? std::size_t(rng_() % n) : 0; }
    // True in about percent out of 100 draws.
    bool chance(int percent) { return int(rng_() % 100) < percent; }

    // Text of up to maxChars characters. For indexed columns no two different texts share a
    // key (lower-case letters, no ß, no trailing space): the oracle's seek finds only one
    // row per key value, so texts that differ only where keys do not (case, trailing
    // spaces) would be reported as not found.
    std::string text(std::size_t maxChars, bool forIndex)
    {
        static const char* plain[] = {"a", "b", "e", "k", "m", "s", "z", "A", "Q", "Z", "0", "5", "9", " ", "_", "-"};
        static const char* wide[] = {"ä", "ö", "ü", "Ä", "ß", "é", "€", "Ж", ",", "."};
        static const char* plainKey[] = {"a", "b", "e", "k", "m", "s", "z", "q", "0", "5", "9", " ", "_", "-", "'", "x"};
        static const char* wideKey[] = {"ä", "ö", "ü", "é", "è", "€", "ж", ",", ".", "ø"};
        // At least one character: mdbtools shows a zero-length text like NULL.
        std::size_t n = 1 + below(std::min<std::size_t>(maxChars, 24));
        if (chance(5))
            n = maxChars;
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            // The last character of an index text comes from the first eleven key characters
            // (letters and digits only), and the wide keys hold no space, so an index text never
            // ends in a space.
            if (forIndex)
                s += chance(20) ? wideKey[below(10)] : (i + 1 == n ? plainKey[below(11)] : plainKey[below(16)]);
            else
                s += chance(20) ? wide[below(10)] : plain[below(16)];
        }
        return s;
    }

    std::string bytes(std::size_t max)
    {
        // Not empty and not starting with 00: mdbtools shows such values like NULL.
        std::string s(1 + below(max), '\0');
        for (auto& ch : s)
            ch = char(rng_());
        if (s[0] == '\0')
            s[0] = 1;
        return s;
    }

    Value value(const TableDef& def, const ColumnDef& c)
    {
        // 12 percent of values are NULL, except for Yes/No, which is never NULL.
        if (c.type != std::uint8_t(ColumnType::Boolean) && chance(12))
            return {};
        switch (ColumnType(c.type)) {
        case ColumnType::Boolean: return Value::boolean(chance(50));
        case ColumnType::Byte: return Value::integer(std::int64_t(below(256)));
        case ColumnType::Integer: return Value::integer(std::int64_t(below(65536)) - 32768);
        case ColumnType::Long: return Value::integer(std::int64_t(below(2000001)) - 1000000);
        case ColumnType::Currency: {
            Decimal d;
            d.negative = chance(30);
            // At scale 4, the factor of 100 keeps whole cents, e.g. a draw of 12345 becomes
            // 1234500, that is 123.45.
            d.magnitude = below(100000000) * 100; // cents, 4 digits stored
            d.scale = 4;
            if (d.magnitude == 0)
                d.negative = false;
            return Value::decimal(d);
        }
        // The values are quarter steps from -500 to 500, which a float holds exactly.
        case ColumnType::Single: return Value::real(double(std::int64_t(below(4001)) - 2000) / 4.0);
        // The values are multiples of 1/64 between -15625 and 15625, which a double holds exactly.
        case ColumnType::Double: return Value::real(double(std::int64_t(below(2000001)) - 1000000) / 64.0);
        // A day number in [36526, 56526) plus a fraction made of whole seconds.
        case ColumnType::DateTime: return Value::dateTime(double(36526 + below(20000)) + double(below(86400)) / 86400.0);
        case ColumnType::Guid: {
            std::array<std::uint8_t, 16> g{};
            for (auto& b : g)
                b = std::uint8_t(rng_());
            return Value::guid(g);
        }
        case ColumnType::Decimal: {
            Decimal d;
            d.scale = c.scale;
            unsigned __int128 limit = 1;
            // Capped at 18 digits so the bound stays below the 64-bit draw; the cap is lower when
            // the column's precision is lower.
            for (int k = 0; k < std::min<int>(c.precision, 18); ++k)
                limit *= 10;
            d.magnitude = (unsigned __int128)(rng_() % std::uint64_t(limit));
            d.negative = d.magnitude != 0 && chance(30);
            return Value::decimal(d);
        }
        case ColumnType::Text: return Value::text(text(c.length / 2, indexed(def, c)));
        case ColumnType::Memo: {
            // One memo in ten is built up to 1000..12999 bytes, and the rest to under 80. Whole
            // chunks are appended, so the length may overshoot n.
            std::size_t n = chance(10) ? 1000 + below(12000) : below(80);
            std::string s;
            while (s.size() < n)
                s += text(24, false) + " ";
            return Value::text(s);
        }
        case ColumnType::Binary: return Value::bytes(bytes(c.length));
        // OLE values go up to 9000 bytes in 15 percent of draws and up to 60 otherwise.
        case ColumnType::Ole: return Value::bytes(bytes(chance(15) ? 9000 : 60));
        default: return {};
        }
    }

private:
    std::mt19937_64 rng_;
};

std::string compare(const Model& model, const Model& file, const std::string& table, const TableDef& def)
{
    // The row counts are compared first, then each expected row by address and column. The first
    // difference is reported with both values cut to 60 bytes.
    if (model.size() != file.size())
        return table + ": " + std::to_string(file.size()) + " rows in the file, " + std::to_string(model.size()) + " expected";
    for (const auto& [addr, row] : model) {
        auto it = file.find(addr);
        if (it == file.end())
            return table + ": row " + std::to_string(addr) + " is missing";
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != it->second[i])
                return table + ": row " + std::to_string(addr) + " column " + def.columns[i].name + " is '" + it->second[i].substr(0, 60)
                       + "', expected '" + row[i].substr(0, 60) + "'";
    }
    return {};
}

} // namespace

std::vector<std::string> checkDatabase(Database& db)
{
    std::vector<std::string> problems;
    // Errors are caught per table, so one unreadable table does not hide the others. An exception
    // while listing tables or in the free-page check ends the checks with one entry.
    try {
        for (const auto& t : db.tableNames()) {
            try {
                // An unreadable row surfaces before the structural checks; usage maps come before
                // indexes, and at most one problem is recorded per table.
                readEveryRow(db, t);
                std::string p = checkUsageMaps(db, t);
                if (p.empty())
                    p = checkIndexes(db, t);
                if (!p.empty())
                    problems.push_back(p);
            } catch (const std::exception& e) {
                problems.push_back(t + ": " + e.what());
            }
        }
        if (std::string p = checkFreePages(db); !p.empty())
            problems.push_back(p);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    return problems;
}

SoakResult soak(Database& db, std::size_t ops, std::uint64_t seed)
{
    SoakResult res;
    Generator gen(seed);
    std::vector<std::string> tables = db.tableNames();
    std::map<std::string, Model> models;
    // Every table's model is read before the empty check; with no tables nothing is written.
    for (const auto& t : tables)
        models[t] = readTable(db, t);
    if (tables.empty()) {
        res.failure = "the database has no user tables";
        return res;
    }
    Writer w(db);
    for (std::size_t op = 0; op < ops; ++op) {
        const std::string& table = tables[gen.below(tables.size())];
        auto def = db.tableDef(table);
        Model& model = models[table];
        // 0..49 updates, 50..74 inserts and 75..99 deletes; an empty table always gets an insert.
        int kind = int(gen.below(100));
        std::optional<Model> now; // the table as read after an insert (no write follows it)
        try {
            if (kind < 50 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, std::ptrdiff_t(gen.below(model.size())));
                ColumnValues changes;
                std::vector<std::pair<std::size_t, std::string>> expect;
                std::size_t n = 1 + gen.below(4);
                // The same column may be picked twice. expect is applied in order, so the last
                // pick wins in the model, and auto-number picks are skipped.
                for (std::size_t k = 0; k < n; ++k) {
                    std::size_t ci = gen.below(def->columns.size());
                    const ColumnDef& c = def->columns[ci];
                    if (c.isAutoNumber())
                        continue;
                    Value v = gen.value(*def, c);
                    changes.emplace_back(c.name, v);
                    expect.emplace_back(ci, canonical(v));
                }
                // The model changes only after update returns, so a refused update leaves it as it
                // was.
                w.update(table, RowAddress::fromPacked(it->first), changes);
                for (const auto& [ci, s] : expect)
                    it->second[ci] = s;
                ++res.updates;
            } else if (kind < 75 || model.empty()) {
                ColumnValues values;
                // Columns not given are expected to be NULL and Yes/No false; auto-numbers are
                // taken from the file below.
                std::vector<std::string> expect(def->columns.size(), canonical(Value()));
                for (std::size_t ci = 0; ci < def->columns.size(); ++ci) {
                    const ColumnDef& c = def->columns[ci];
                    if (c.type == std::uint8_t(ColumnType::Boolean))
                        expect[ci] = canonical(Value::boolean(false));
                    if (c.isAutoNumber())
                        continue;
                    Value v = gen.value(*def, c);
                    values.emplace_back(c.name, v);
                    expect[ci] = canonical(v);
                }
                RowAddress at = w.insert(table, values);
                // Auto-numbers come from the engine: take them from the file.
                now = readTable(db, table);
                auto it = now->find(at.packed());
                if (it == now->end()) {
                    res.failure = table + ": the inserted row is not at its address";
                    return res;
                }
                for (std::size_t ci = 0; ci < def->columns.size(); ++ci)
                    if (def->columns[ci].isAutoNumber())
                        expect[ci] = it->second[ci];
                // The new model row goes under the address that insert returned.
                model[at.packed()] = expect;
                ++res.inserts;
            } else {
                auto it = model.begin();
                std::advance(it, std::ptrdiff_t(gen.below(model.size())));
                w.remove(table, RowAddress::fromPacked(it->first));
                model.erase(it);
                ++res.deletes;
            }
            // A cascading relationship changed its related table in the same write: the
            // model of that table is the file's now (the cascades themselves are compared
            // with the Java Jet library by the relationship tests).
            for (const Relationship& r : db.relationships())
                if (r.enforced() && r.primaryPage == def->page && (r.cascadeUpdates() || r.cascadeDeletes()))
                    for (auto& [name, m] : models)
                        if (name != table && equalsNoCase(name, r.relatedTable))
                            m = readTable(db, name);
        } catch (const JetError& e) {
            // Refused writes (a duplicate, a value that does not fit, a row an enforced
            // relationship forbids) change nothing: the model stays as it is.
            if (e.kind() != ErrorKind::Unsupported && e.kind() != ErrorKind::Conversion &&
                e.kind() != ErrorKind::NoPrimaryRow && e.kind() != ErrorKind::RelatedRowsExist) {
                res.failure = std::string("operation ") + std::to_string(op) + " on " + table + ": " + e.what();
                return res;
            }
            ++res.refused;
            if (std::getenv("JET_SOAK_DEBUG"))
                std::fprintf(stderr, "refused: %s\n", e.what());
        }
        // After an insert the table has been read already. Every other outcome, a refused write
        // included, reads it here, so a refusal is checked to have changed nothing.
        if (!now)
            now = readTable(db, table);
        // The rows of the touched table are compared first, then its indexes, and the first
        // mismatch ends the run with the operation's number.
        std::string diff = compare(model, *now, table, *def);
        if (diff.empty())
            diff = checkIndexes(db, table);
        if (!diff.empty()) {
            res.failure = "after operation " + std::to_string(op) + ": " + diff;
            return res;
        }
    }
    // After all operations the whole database is checked, and only the first problem becomes the
    // failure.
    auto problems = checkDatabase(db);
    if (!problems.empty())
        res.failure = problems.front();
    return res;
}

} // namespace jet
