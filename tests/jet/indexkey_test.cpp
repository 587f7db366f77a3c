// Text keys in the General sort order against the key bytes Access writes: every BMP
// character alone and a few thousand realistic texts, ascending and descending.
#include "oracle.h"
#include "writetest.h"

#include "jet/create.h"
#include "jet/indexkey.h"
#include "jet/journal.h"
#include "jet/soak.h"
#include "jet/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::filesystem::path codesDir() { return std::filesystem::path(WLQ_SHARED_DIR) / "jet-index-codes"; }

std::vector<std::uint8_t> hexBytes(const std::string& s)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(s);
    for (std::string b; in >> b;)
        out.push_back(std::uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

std::string hex(const std::vector<std::uint8_t>& b)
{
    std::string out;
    char buf[4];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// A JSON string literal ("..." with \" \\ \n \t \uXXXX escapes) as UTF-16.
std::u16string jsonString(const std::string& lit)
{
    std::string utf8;
    std::u16string out;
    auto flush = [&] {
        out += jet::utf8ToUtf16(utf8);
        utf8.clear();
    };
    if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"')
        throw std::runtime_error("not a JSON string: " + lit);
    for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
        if (lit[i] != '\\') {
            utf8.push_back(lit[i]);
            continue;
        }
        char e = lit[++i];
        switch (e) {
        case 'n': utf8.push_back('\n'); break;
        case 't': utf8.push_back('\t'); break;
        case 'r': utf8.push_back('\r'); break;
        case 'b': utf8.push_back('\b'); break;
        case 'f': utf8.push_back('\f'); break;
        case 'u':
            flush();
            out.push_back(char16_t(std::stoul(lit.substr(i + 1, 4), nullptr, 16)));
            i += 4;
            break;
        default: utf8.push_back(e); break;
        }
    }
    flush();
    return out;
}

std::vector<std::vector<std::string>> readTsv(const std::string& name, std::size_t fields)
{
    std::ifstream in(codesDir() / name);
    EXPECT_TRUE(in) << "the index-code facts must lie in " << codesDir();
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string x; std::getline(ls, x, '\t');)
            f.push_back(x);
        EXPECT_EQ(f.size(), fields) << line;
        if (f.size() == fields)
            rows.push_back(std::move(f));
    }
    return rows;
}

// The descending entry of a text follows from the ascending one: its bytes between flag
// and end inverted, the end inverted, then 00.
std::vector<std::uint8_t> descendingOf(std::vector<std::uint8_t> asc)
{
    for (auto& b : asc)
        b = std::uint8_t(~b);
    asc.push_back(0x00);
    return asc;
}

TEST(IndexKeys, EveryCharacterAloneAsAccessWritesIt)
{
    auto rows = readTsv("general-legacy-chars.tsv", 2);
    ASSERT_EQ(rows.size(), 0xFFFFu - 0x800u);
    std::size_t wrong = 0;
    for (const auto& r : rows) {
        const char16_t c = char16_t(std::stoul(r[0], nullptr, 16));
        const auto expected = hexBytes(r[1]);
        const auto asc = jet::textKey(std::u16string(1, c));
        const auto desc = jet::textKey(std::u16string(1, c), false);
        if (asc != expected || desc != descendingOf(expected)) {
            if (++wrong <= 20)
                ADD_FAILURE() << "U+" << r[0] << ": expected " << r[1] << "\n ours asc  " << hex(asc) << "\n ours desc "
                              << hex(desc);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(IndexKeys, RealisticTextsBothDirections)
{
    auto rows = readTsv("general-legacy-strings.tsv", 3);
    ASSERT_GE(rows.size(), 3000u);
    std::size_t wrong = 0;
    for (const auto& r : rows) {
        const std::u16string text = jsonString(r[0]);
        const auto asc = jet::textKey(text), desc = jet::textKey(text, false);
        if (asc != hexBytes(r[1]) || desc != hexBytes(r[2])) {
            if (++wrong <= 20)
                ADD_FAILURE() << r[0] << "\n expected asc  " << r[1] << "\n ours          " << hex(asc)
                              << "\n expected desc " << r[2] << "\n ours          " << hex(desc);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// Texts whose keys the one-character facts cannot show: surrogate pairs, marks adding to
// the accent before them (wrapping past a byte), kana with their flags next to characters
// without a primary code, trailing spaces, a leading U+FEFF, texts past 255 characters.
// (No two of them share a key: the oracle's seek finds only one row per key value.)
std::vector<std::string> trickyTexts()
{
    std::vector<std::string> out = {
        "\xF0\x9F\x98\x80",                  // U+1F600
        "a\xF0\x90\x80\x80" "b\xF4\x8F\xBF\xBF", // U+10000, U+10FFFF
        "a\xCC\x87\xCC\x87-b",               // a + two combining dots
        "\xCC\x87\xC3\xA4-",                 // combining dot first
        "\xE3\x82\x99\xC3\xA4",             // voiced mark first
        "\xC3\xA4\xE2\x91\xB4\xCC\x87-",     // ä ⑴ + dot: the accent wraps to 01
        "\xE0\xB8\x81\xE0\xB9\x87\xE0\xB8\x82", // Thai with mai taikhu
        "\xE3\x81\x81\xE3\x81\x82\xE3\x81\x81-\xE3\x82\xA2\xEF\xBD\xB1\xE3\x81\x8C", // kana, small, hyphen
        "\xC7\xA2\xC3\xA4-",                 // Ǣ takes two accent slots
        "\xEF\xBB\xBF" "BOM am Anfang",
        "Leerzeichen am Ende   ",
        "",
    };
    out.push_back(std::string(254, 'x') + "  b"); // cut to 255, then the space dropped
    std::string hyphens;
    for (int i = 0; i < 200; ++i)
        hyphens += "-\xC3\xA4";
    out.push_back(hyphens);
    return out;
}

// Every column type Access indexes, ascending and descending, single and compound: the
// oracle computes every entry itself from the rows and seeks every row by its key. The
// first rows go in one by one (each entry inserted into the trees), the rest in one
// write that builds the indexes afresh.
TEST(IndexKeys, EveryKeyTypeAsTheOracleComputesIt)
{
    using T = jet::ColumnType;
    auto dir = jettest::scratchDir("index-keys-types");
    const std::string file = (dir / "keys.mdb").string();
    jet::createDatabase(file);
    jet::Database db(file);
    jet::NewTable t{"Schluessel",
                    {{"Nr", T::Long, 0, true},
                     {"Ja", T::Boolean},
                     {"G", T::Guid},
                     {"Dez", T::Decimal, 0, false, 18, 4},
                     {"Geld", T::Currency},
                     {"Datum", T::DateTime},
                     {"By", T::Byte},
                     {"Kurz", T::Integer},
                     {"Lang", T::Long},
                     {"Einf", T::Single},
                     {"Dopp", T::Double},
                     {"Txt", T::Text, 255},
                     {"Memo", T::Memo},
                     {"Bin", T::Binary, 20}},
                    {{"PrimaryKey", {"Nr"}, true}}};
    for (const auto& c : t.columns) {
        if (c.name == "Nr")
            continue;
        t.indexes.push_back({c.name + "Auf", {c.name}});
        t.indexes.push_back({c.name + "Ab", {c.name}, false, false, false, {true}});
    }
    t.indexes.push_back({"Verbund", {"Txt", "Lang", "Ja", "Datum"}, false, false, false, {false, true, false, true}});
    t.indexes.push_back({"OhneLeere", {"Dopp"}, false, false, true});
    jet::createTable(db, t);

    using V = jet::Value;
    const std::vector<V> numbers = {V::text("-922337203685477.5808"), V::text("922337203685477.5807"), V::integer(0),
                                    V::text("-0.0001"), V::text("12.5"), V::real(-12345.5), V::real(0.25), V::real(1e10)};
    const std::vector<V> guids = {V::text("{00112233-4455-6677-8899-AABBCCDDEEFF}"),
                                  V::text("{FFFFFFFF-0000-0000-0000-000000000000}"),
                                  V::text("{00000000-0000-0000-0000-000000000001}")};
    const std::vector<std::string> binaries = {std::string("\x01", 1), std::string(8, '\xFF'), std::string("\x05\x06\x07", 3),
                                               "0123456789abcdefghij"};
    const auto texts = trickyTexts();
    std::vector<jet::ColumnValues> rows;
    for (std::size_t i = 0; i < 2 * texts.size() + 8; ++i) {
        const std::size_t k = i % texts.size();
        jet::ColumnValues r;
        r.emplace_back("Ja", V::boolean(i % 3 == 0));
        if (i % 7 != 6) { // some rows leave everything else NULL
            r.emplace_back("G", guids[i % guids.size()]);
            r.emplace_back("Dez", i % 5 ? V::text(std::to_string(int(i) * 37 - 400) + ".0625") : V());
            r.emplace_back("Geld", numbers[i % 5]);
            r.emplace_back("Datum", V::dateTime(double(int(i) * 1000 - 700000) + double(i % 4) / 4));
            r.emplace_back("By", V::integer(std::int64_t(i * 13 % 256)));
            r.emplace_back("Kurz", V::integer(std::int64_t(i * 1001 % 65536) - 32768));
            r.emplace_back("Lang", V::integer(i % 2 ? std::int64_t(-2147483647 - 1) + std::int64_t(i) : 2147483647 - std::int64_t(i)));
            r.emplace_back("Einf", V::real(double(int(i) - 20) / 4.0));
            r.emplace_back("Dopp", numbers[5 + i % 3]);
            r.emplace_back("Txt", V::text(texts[k].substr(0, 255)));
            r.emplace_back("Memo", V::text(i == 1 ? std::string(254, 'x') + "  b" + std::string(300, 'm')
                                                  : "Nr. " + std::to_string(i) + " " + texts[(k + 3) % texts.size()]));
            r.emplace_back("Bin", V::bytes(binaries[i % binaries.size()]));
        }
        rows.push_back(std::move(r));
    }
    jet::Writer w(db);
    {
        jet::setDurableCommits(false);
        for (std::size_t i = 0; i < 12; ++i)
            w.insert("Schluessel", rows[i]);
        w.insertMany("Schluessel", std::vector<jet::ColumnValues>(rows.begin() + 12, rows.end()));
        jet::setDurableCommits(true);
    }
    writetest::expectIndexesConsistent(db, "Schluessel");
    EXPECT_TRUE(jet::checkDatabase(db).empty()) << jet::checkDatabase(db).front();
    jettest::expectOracleCheck(file);
    // A leading U+FEFF is not stored (it would make the text read as another one). Rows
    // with characters outside the BMP go (mdbtools cannot print them), the rest must take
    // the other writer's changes.
    std::vector<jet::RowAddress> outsideBmp;
    auto cur = db.openTable("Schluessel");
    while (cur.next()) {
        const std::string txt = cur.value(std::size_t(db.tableDef("Schluessel")->columnIndex("Txt"))).toText();
        const std::string v = txt + cur.value(std::size_t(db.tableDef("Schluessel")->columnIndex("Memo"))).toText();
        EXPECT_NE(txt.rfind("\xEF\xBB\xBF", 0), 0u);
        if (v.find('\xF0') != std::string::npos || v.find('\xF4') != std::string::npos)
            outsideBmp.push_back(cur.address());
    }
    ASSERT_FALSE(outsideBmp.empty());
    for (auto a : outsideBmp)
        w.remove("Schluessel", a);
    jettest::expectOracleAccepts(file);
}

} // namespace
