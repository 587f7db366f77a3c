// Index B-trees of several levels: read through node entries and tail pages, built whole,
// and changed in place entry by entry (splits and merges on every level), each state
// checked against the rows, by the tree check and by the oracle.
#include "oracle.h"
#include "writetest.h"

#include "jet/create.h"
#include "jet/indexwrite.h"
#include "jet/journal.h"
#include "jet/soak.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace jettest;
using namespace writetest;

namespace {

using T = jet::ColumnType;

// Levels of an index tree (1 = the root is a leaf), following the first child down.
std::size_t treeHeight(jet::Database& db, const std::string& table, std::size_t realIndex)
{
    const auto& ri = db.tableDef(table)->realIndexes.at(realIndex);
    std::size_t h = 1;
    std::uint32_t n = ri.firstPage;
    for (;;) {
        jet::PagePtr p = db.file().page(n);
        if ((*p)[0] != 0x03)
            return h;
        // The first entry of a node ends with its child page (big-endian).
        std::size_t end = 0x1E0;
        for (std::size_t i = 0x1B; i < 0x1E0 && end == 0x1E0; ++i)
            for (int b = 0; b < 8; ++b)
                if ((*p)[i] & (1 << b)) {
                    end = 0x1E0 + (i - 0x1B) * 8 + std::size_t(b);
                    break;
                }
        n = (std::uint32_t((*p)[end - 4]) << 24) | (std::uint32_t((*p)[end - 3]) << 16) | (std::uint32_t((*p)[end - 2]) << 8)
            | (*p)[end - 1];
        ++h;
    }
}

// Every index of the table lists exactly its rows and has a sound shape.
void expectSoundIndexes(jet::Database& db, const std::string& table, const std::string& when)
{
    SCOPED_TRACE(when);
    auto def = db.tableDef(table);
    for (const auto& ri : def->realIndexes) {
        auto problems = jet::checkIndexTree(db.file(), ri);
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    expectIndexesConsistent(db, table);
}

// A table whose long two-column text keys fill an index page with a handful of entries,
// so a hundred rows make trees of three levels (and the oracle's check stays short).
void createNames(jet::Database& db)
{
    jet::createTable(db, {"Namen",
                          {{"ID", T::Long}, {"Name", T::Text, 255}, {"Ort", T::Text, 40}, {"Zusatz", T::Text, 255}},
                          {{"PrimaryKey", {"ID"}, true},
                           {"Name", {"Name", "Zusatz"}, false, true},
                           {"OrtAb", {"Ort", "ID"}, false, false, false, {true, false}}}});
}

std::string longName(int i)
{
    static const char* first[] = {"Jürgen", "Ögünç", "Anne-Sophie", "O'Brien", "Ærøskøbing", "Straße", "Zoë", "Łukasz"};
    std::string s = std::string(first[i % 8]) + " " + std::to_string(std::int64_t(i) * 7919 % 100003) + " ";
    while (s.size() < 230)
        s += "Müller-Lüdenscheidt ";
    return s;
}

jet::ColumnValues nameRow(int i)
{
    return {{"ID", jet::Value::integer(i)},
            {"Name", jet::Value::text(longName(i))},
            {"Ort", jet::Value::text(std::string(i % 3 ? "Köln" : "Münster") + std::to_string(i % 40))},
            {"Zusatz", jet::Value::text(longName(i * 31 + 5))}};
}

std::uint32_t rd32(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return std::uint32_t(f[at]) | (std::uint32_t(f[at + 1]) << 8) | (std::uint32_t(f[at + 2]) << 16) | (std::uint32_t(f[at + 3]) << 24);
}

// Offsets (within the page) where the entries of an index page start.
std::vector<std::size_t> entryStarts(const std::vector<std::uint8_t>& f, std::uint32_t page)
{
    const std::size_t base = std::size_t(page) * jet::kPageSize;
    std::vector<std::size_t> starts{0x1E0};
    for (std::size_t i = 0x1B; i < 0x1E0; ++i)
        for (int b = 0; b < 8; ++b)
            if (f[base + i] & (1 << b))
                starts.push_back(0x1E0 + (i - 0x1B) * 8 + std::size_t(b));
    starts.pop_back(); // the last bit marks where the last entry ends
    return starts;
}

} // namespace

// Damaged trees are reported by the check (and so by `jettool check`), never read as
// sound: a node entry below its child's keys, entries out of order, a broken leaf chain,
// a tail naming a page that is no index page.
TEST(IndexTree, CheckFindsDamagedTrees)
{
    auto dir = scratchDir("index-tree-damage");
    const std::string good = (dir / "good.mdb").string();
    std::uint32_t root = 0, tdef = 0, leftLeaf = 0;
    {
        NoSync fast;
        jet::createDatabase(good);
        jet::Database db(good);
        createNames(db);
        std::vector<jet::ColumnValues> rows;
        for (int i = 0; i < 120; ++i)
            rows.push_back(nameRow(i));
        jet::Writer(db).insertMany("Namen", rows);
        ASSERT_GE(treeHeight(db, "Namen", 1), 3u);
        root = db.tableDef("Namen")->realIndexes[1].firstPage;
        tdef = db.tableDef("Namen")->page;
        EXPECT_TRUE(jet::checkDatabase(db).empty());
    }
    const auto bytes = readFile(good);
    leftLeaf = root;
    while (bytes[std::size_t(leftLeaf) * jet::kPageSize] == 0x03) {
        const std::size_t at = std::size_t(leftLeaf) * jet::kPageSize + entryStarts(bytes, leftLeaf)[1] - 4;
        leftLeaf = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    }
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        const char* reported;
    };
    const std::size_t rootAt = std::size_t(root) * jet::kPageSize, leafAt = std::size_t(leftLeaf) * jet::kPageSize;
    const std::vector<Damage> damages = {
        {"node entry lowered", [&](auto& f) { f[rootAt + 0x1E0 + 1] = 0x02; }, "lies below the last entry"},
        {"leaf entries out of order", [&](auto& f) { f[leafAt + entryStarts(f, leftLeaf).back()] = 0x00; }, "out of order"},
        {"leaf chain broken", [&](auto& f) { std::fill_n(f.begin() + std::ptrdiff_t(leafAt + 0x10), 4, 0); }, "previous/next links"},
        {"tail names the table definition",
         [&](auto& f) {
             for (int k = 0; k < 4; ++k)
                 f[rootAt + 0x14 + std::size_t(k)] = std::uint8_t(tdef >> (8 * k));
         },
         "should be an index page"},
    };
    ASSERT_NE(rd32(bytes, rootAt + 0x14), 0u) << "the root has a tail page";
    for (const auto& d : damages) {
        auto copy = bytes;
        d.apply(copy);
        const auto file = dir / (std::string(d.what) + ".mdb");
        writeFile(file, copy);
        jet::Database db(file.string(), {}, readOnly());
        auto problems = jet::checkIndexTree(db.file(), db.tableDef("Namen")->realIndexes[1]);
        std::string all;
        for (const auto& p : problems)
            all += p + "\n";
        EXPECT_NE(all.find(d.reported), std::string::npos) << d.what << ":\n" << all;
        EXPECT_FALSE(jet::checkDatabase(db).empty()) << d.what;
    }
}

// A tree built whole from many rows has three levels: the root's tail names a node page,
// whose tail names the last leaf. Our reader, our check and the oracle walk it; the
// oracle's writes into it leave a tree we read.
TEST(IndexTree, DeepTreesWithTailPagesReadAndTakeOtherWrites)
{
    auto dir = scratchDir("index-tree-deep");
    const std::string file = (dir / "deep.mdb").string();
    NoSync fast;
    jet::createDatabase(file);
    jet::Database db(file);
    createNames(db);
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(nameRow(i));
    jet::Writer(db).insertMany("Namen", rows);
    EXPECT_GE(treeHeight(db, "Namen", 1), 3u);
    {
        // The root's tail page is a node, not a leaf.
        jet::PagePtr root = db.file().page(db.tableDef("Namen")->realIndexes[1].firstPage);
        const std::uint32_t tail = jet::rd32(jet::Bytes(*root), 0x14);
        ASSERT_NE(tail, 0u);
        EXPECT_EQ((*db.file().page(tail))[0], 0x03);
    }
    expectSoundIndexes(db, "Namen", "built whole");
    EXPECT_TRUE(jet::checkDatabase(db).empty());
    expectOracleAccepts(file);
}

// Rows inserted one by one in random order grow every index from a single leaf to three
// levels and more (leaf and node splits, appends at the end, the root split twice);
// deleting them all again in another order merges pages and shrinks the trees back to an
// empty root leaf. Duplicates of every key, at every page boundary, are refused.
TEST(IndexTree, InPlaceInsertsAndDeletesSplitAndMerge)
{
    auto dir = scratchDir("index-tree-inplace");
    const std::string file = (dir / "inplace.mdb").string();
    NoSync fast;
    jet::createDatabase(file);
    jet::Database db(file);
    createNames(db);
    jet::Writer w(db);
    std::vector<int> order(160);
    for (int i = 0; i < int(order.size()); ++i)
        order[std::size_t(i)] = i;
    std::mt19937 rng(2026);
    std::shuffle(order.begin(), order.end(), rng);
    std::map<int, jet::RowAddress> at;
    for (std::size_t k = 0; k < order.size(); ++k) {
        at[order[k]] = w.insert("Namen", nameRow(order[k]));
        if (k == 10 || k == 80 || k + 1 == order.size())
            expectSoundIndexes(db, "Namen", "after " + std::to_string(k + 1) + " inserts");
    }
    // Appended keys (ascending IDs past the largest) leave full pages behind them.
    for (int i = 0; i < 40; ++i)
        at[10000 + i] = w.insert("Namen", nameRow(10000 + i));
    EXPECT_GE(treeHeight(db, "Namen", 1), 3u);
    expectSoundIndexes(db, "Namen", "after the appends");
    expectOracleAccepts(file, {}, "grown in place");

    const auto before = readFile(file);
    std::size_t refused = 0;
    for (const auto& [id, addr] : at) {
        (void)addr;
        try {
            auto dup = nameRow(id);
            dup[0].second = jet::Value::integer(100000 + id);
            w.insert("Namen", dup);
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported);
            ++refused;
        }
    }
    EXPECT_EQ(refused, at.size());
    EXPECT_EQ(readFile(file), before);

    std::vector<std::pair<int, jet::RowAddress>> rest(at.begin(), at.end());
    std::shuffle(rest.begin(), rest.end(), rng);
    for (std::size_t k = 0; k < rest.size(); ++k) {
        w.remove("Namen", rest[k].second);
        if (k == 80 || k + 10 == rest.size())
            expectSoundIndexes(db, "Namen", "after " + std::to_string(k + 1) + " deletes");
        if (k == 80)
            expectOracleCheck(file, "shrunk in place");
    }
    expectSoundIndexes(db, "Namen", "empty");
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(treeHeight(db, "Namen", r), 1u) << "index " << r;
    EXPECT_TRUE(jet::checkDatabase(db).empty());
    expectOracleAccepts(file, {}, "emptied in place");
}

// Keys of very different lengths: removing a page's last entry gives its parent a new, often
// longer entry (and a shorter shared prefix), which can outgrow a full parent. The parent then
// splits; every delete stays a sound tree.
TEST(IndexTree, DeletesThatLengthenAParentsEntriesSplitIt)
{
    auto dir = scratchDir("index-tree-longer-parent");
    const std::string file = (dir / "longer.mdb").string();
    NoSync fast;
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, {"V", {{"ID", T::Long}, {"Name", T::Text, 255}}, {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}}}});
    std::mt19937 rng(77);
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < 1500; ++i) {
        std::string name = "K" + std::to_string(rng() % 10);
        const std::size_t len = 1 + rng() % 240;
        while (name.size() < len)
            name += char('a' + rng() % (rng() % 2 ? 2 : 26));
        rows.push_back({{"ID", jet::Value::integer(i)}, {"Name", jet::Value::text(name)}});
    }
    jet::Writer w(db);
    std::vector<jet::RowAddress> at;
    for (const auto& r : rows)
        at.push_back(w.insert("V", r));
    EXPECT_GE(treeHeight(db, "V", 1), 3u);
    std::shuffle(at.begin(), at.end(), rng);
    for (std::size_t k = 0; k < at.size(); ++k) {
        ASSERT_NO_THROW(w.remove("V", at[k])) << "delete " << k;
        if (k % 300 == 0)
            expectSoundIndexes(db, "V", "after " + std::to_string(k + 1) + " deletes");
        if (k == 1000)
            expectOracleCheck(file, "after the parents split");
    }
    EXPECT_TRUE(jet::checkDatabase(db).empty());
}
