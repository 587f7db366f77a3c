// Files that are not (valid) Jet 4.0 databases, passwords and the exclusive lock.
#include "jettest.h"

#include "jet/csvexport.h"
#include "jet/database.h"
#include "jet/pagefile.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace jettest;
namespace fs = std::filesystem;

namespace {

// Opens the file and reads every row of every table; returns the error kind or nothing.
std::optional<jet::ErrorKind> readEverything(const fs::path& p, const std::string& password = {})
{
    try {
        jet::Database db(p.string(), password, readOnly());
        for (const auto& t : db.tableNames()) {
            std::ostringstream sink;
            jet::exportCsv(db, t, sink);
        }
        return std::nullopt;
    } catch (const jet::JetError& e) {
        return e.kind();
    }
}

std::string errorText(const fs::path& p, const std::string& password = {})
{
    try {
        jet::Database db(p.string(), password, readOnly());
    } catch (const jet::JetError& e) {
        return e.what();
    }
    return {};
}

// Rewrites the header of a copy: unmask, change, mask again.
void editHeader(const fs::path& p, const std::function<void(std::uint8_t*)>& edit)
{
    auto bytes = readFile(p);
    jet::maskHeaderRegion(bytes.data());
    edit(bytes.data());
    jet::maskHeaderRegion(bytes.data());
    writeFile(p, bytes);
}

} // namespace

TEST(BadFiles, EachGivesItsClearError)
{
    fs::path dir = scratchDir("badfiles");
    const auto good = readFile(sample("testV2000.mdb"));
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> content;
        jet::ErrorKind kind;
        const char* message;
    } cases[] = {
        {"empty", [] { return std::vector<std::uint8_t>{}; }, jet::ErrorKind::EmptyFile, "empty"},
        {"random",
         [] {
             std::mt19937 rng(7);
             std::vector<std::uint8_t> v(40960);
             for (auto& b : v)
                 b = std::uint8_t(rng());
             return v;
         },
         jet::ErrorKind::NotJet, "not a Jet database"},
        {"text", [] { std::string s = "Name;Vorname\nMuster;Max\n"; return std::vector<std::uint8_t>(s.begin(), s.end()); },
         jet::ErrorKind::NotJet, "not a Jet database"},
        {"jet3",
         [&] {
             auto v = good;
             v[0x14] = 0; // Access 97
             return v;
         },
         jet::ErrorKind::UnsupportedVersion, "Jet 3"},
        {"accdb",
         [&] {
             auto v = good;
             std::memcpy(v.data() + 4, "Standard ACE DB", 15);
             v[0x14] = 2;
             return v;
         },
         jet::ErrorKind::UnsupportedVersion, "ACE"},
        {"header only", [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + 4096); }, jet::ErrorKind::Corrupt,
         "truncated"},
        {"half a header", [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + 1000); },
         jet::ErrorKind::Corrupt, "damaged"},
        {"catalogue cut off", [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + 4 * 4096); },
         jet::ErrorKind::Corrupt, "beyond the end"},
    };
    for (const auto& c : cases) {
        fs::path p = dir / (std::string(c.name) + ".mdb");
        writeFile(p, c.content());
        auto kind = readEverything(p);
        ASSERT_TRUE(kind.has_value()) << c.name;
        EXPECT_EQ(*kind, c.kind) << c.name << ": " << errorText(p);
        EXPECT_NE(errorText(p).find(c.message), std::string::npos) << c.name << ": " << errorText(p);
    }
    EXPECT_EQ(readEverything(dir / "missing.mdb"), jet::ErrorKind::FileNotFound);
}

TEST(BadFiles, TruncatedInTheMiddleOfItsData)
{
    // A file cut at any page boundary either still opens or fails with a clear error.
    fs::path dir = scratchDir("truncated");
    const auto good = readFile(sample("test2V2000.mdb"));
    for (std::size_t pages = 3; pages * 4096 < good.size(); pages += 3) {
        fs::path p = dir / "cut.mdb";
        writeFile(p, std::vector<std::uint8_t>(good.begin(), good.begin() + long(pages * 4096)));
        auto kind = readEverything(p);
        if (kind) {
            EXPECT_EQ(*kind, jet::ErrorKind::Corrupt) << pages;
        }
    }
}

// Damaged bytes anywhere never crash the reader or make it read outside the file; the
// sanitizer build turns any such read into a failure.
TEST(BadFiles, RandomDamageIsReportedNotFollowed)
{
    fs::path dir = scratchDir("damage");
    std::mt19937 rng(20261212);
    for (const char* name : {"testV2000.mdb", "overflowTestV2000.mdb", "test2V2000.mdb", "db-enc.mdb", "delColTestV2000.mdb"}) {
        const auto good = readFile(sample(name));
        const std::size_t limit = std::min<std::size_t>(good.size(), 64 * 4096);
        for (int round = 0; round < 60; ++round) {
            auto v = good;
            int flips = 1 + int(rng() % 40);
            // Aim most damage at the structures a reader follows: the first pages.
            for (int k = 0; k < flips; ++k) {
                std::size_t pos = (round % 2 ? rng() % limit : 4096 + rng() % (12 * 4096)) % v.size();
                v[pos] = std::uint8_t(rng());
            }
            fs::path p = dir / "damaged.mdb";
            writeFile(p, v);
            auto kind = readEverything(p);
            if (kind) {
                EXPECT_NE(*kind, jet::ErrorKind::Io) << name << " round " << round;
            }
        }
    }
}

TEST(Password, WrongOneIsRefusedRightOneOpens)
{
    fs::path dir = scratchDir("password");
    fs::path p = copySample("testV2000.mdb", dir);
    editHeader(p, [](std::uint8_t* page0) { jet::storePassword(page0, u"Zeugnis2024"); });

    struct Case {
        const char* given;
        std::optional<jet::ErrorKind> result;
    } cases[] = {
        {"Zeugnis2024", std::nullopt},
        {"zeugnis2024", jet::ErrorKind::WrongPassword}, // Jet passwords are case-sensitive
        {"", jet::ErrorKind::WrongPassword},
        {"Zeugnis202", jet::ErrorKind::WrongPassword},
        {"Zeugnis20245", jet::ErrorKind::WrongPassword},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readEverything(p, c.given), c.result) << c.given;

    {
        jet::Database db(p.string(), "Zeugnis2024");
        EXPECT_TRUE(db.hasPassword());
        EXPECT_EQ(db.header().password, u"Zeugnis2024");
    }

    // Umlauts and the maximum of 20 characters.
    editHeader(p, [](std::uint8_t* page0) { jet::storePassword(page0, u"Prüfungsämter-Größe!"); });
    EXPECT_EQ(readEverything(p, "Prüfungsämter-Größe!"), std::nullopt);
    EXPECT_EQ(readEverything(p, "Prufungsamter-Grosse!"), jet::ErrorKind::WrongPassword);
}

TEST(Password, FileWithoutPasswordOpensWithAny)
{
    for (const char* pw : {"", "legacy", "x"})
        EXPECT_EQ(readEverything(sample("indexTestV2000.mdb"), pw), std::nullopt) << pw;
}

TEST(Lock, SecondOpenerIsRefusedUntilTheFirstCloses)
{
    fs::path dir = scratchDir("lock");
    fs::path p = copySample("delTestV2000.mdb", dir);
    {
        jet::Database first(p.string());
        EXPECT_TRUE(first.file().writable());
        try {
            jet::Database second(p.string());
            FAIL() << "second open succeeded";
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.kind(), jet::ErrorKind::Locked);
        }
        // Another process is refused as well.
        RunResult r = run({std::string(WLQ_BIN_DIR) + "/jettool", "tables", p.string()});
        EXPECT_NE(r.status, 0);
        // The first handle still works.
        EXPECT_EQ(first.tableNames(), std::vector<std::string>{"Table"});
    }
    jet::Database again(p.string());
    EXPECT_EQ(again.tableNames(), std::vector<std::string>{"Table"});
}

// A moved row whose slot lies partly outside its page (the slot before it claims an
// offset beyond the page end) is reported, not read.
TEST(BadFiles, MovedRowOutsideItsPage)
{
    fs::path dir = scratchDir("movedrow");
    fs::path p = dir / "moved.mdb";
    auto v = readFile(sample("overflowTestV2000.mdb"));
    // Page 27 slot 2 points to page 28 row 0 (flagged 0x8000). Give page 28 a second slot:
    // slot 0 deleted with offset 0x1FFF, slot 1 the moved row, and point at slot 1.
    std::uint8_t* p27 = v.data() + 27 * 4096;
    std::uint8_t* p28 = v.data() + 28 * 4096;
    ASSERT_EQ(p28[12], 1);
    const std::uint16_t target = std::uint16_t(p28[14] | (p28[15] << 8));
    ASSERT_EQ(target & 0xC000, 0x8000);
    p28[12] = 2;
    p28[14] = 0xFF;
    p28[15] = 0xDF; // deleted, offset 0x1FFF
    p28[16] = std::uint8_t(target);
    p28[17] = std::uint8_t(target >> 8);
    const std::uint16_t slot2 = std::uint16_t(p27[18] | (p27[19] << 8)) & 0x1FFF;
    p27[slot2] = 1; // row 1 of page 28
    writeFile(p, v);
    EXPECT_EQ(readEverything(p), jet::ErrorKind::Corrupt);
    try {
        jet::Database db(p.string(), "", readOnly());
        auto cur = db.openTable("Table1");
        while (cur.next())
            cur.values();
        ADD_FAILURE() << "no error";
    } catch (const jet::JetError& e) {
        EXPECT_NE(std::string(e.what()).find("impossible position"), std::string::npos) << e.what();
    }
}
