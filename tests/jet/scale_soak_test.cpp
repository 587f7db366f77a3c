// The scale soak: a table grown from empty by inserts, then random updates (text and memo
// growing and shrinking), deletes and inserts, seeded, with the expected rows kept in
// memory. At checkpoints our check, the Jet oracle's check and mdb-export against the
// model. CI runs a short version; the long one (200,000 rows) is a local command:
//   WLQ_JET_SCALE_ROWS=200000 WLQ_JET_SCALE_OPS=3000 build/bin/test_jet --gtest_filter='ScaleSoak*'
#include "writetest.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/soak.h"

#include <cstdlib>
#include <map>
#include <random>

using namespace jettest;
using namespace writetest;

namespace {

// An unset or empty variable gives the fallback. strtoull reads leading digits, so non-numeric
// text gives 0.
std::size_t envCount(const char* name, std::size_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

// One row of the model: the values as mdb-export writes them.
struct ModelRow {
    // id stays 0 from the generator; the test sets it. An empty note or memo stands for NULL in
    // the file and for an empty field in the export.
    std::int64_t id = 0;
    std::string name, klasse, note, memo;
    int points = 0;
};

// Seeded random rows; the same seed gives the same rows and the same operation sequence.
class Rows {
public:
    explicit Rows(std::uint64_t seed) : rng_(seed) {}
    // n must be nonzero, since the modulo divides by it; callers pick rows only when the model is
    // not empty.
    std::size_t below(std::size_t n) { return std::size_t(rng_() % n); }
    // Joins words until there are at least n bytes, then cuts to n. The two pops drop trailing
    // UTF-8 continuation bytes and then a lead byte, so no broken character is left, but a whole
    // multibyte character at the end goes too. Example: "Ä " cut to 2 bytes leaves C3 84, both
    // popped, giving "". The result can be shorter than n or empty.
    std::string text(std::size_t n)
    {
        static const char* const words[] = {"Müller", "Jürgen", "Straße", "fleißig", "Übung", "gut", "Öl", "Mathe", "-", "'", "Ä"};
        std::string s;
        while (s.size() < n)
            s += std::string(words[below(11)]) + " ";
        s.resize(n);
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back(); // never end inside a character
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0)
            s.pop_back();
        return s;
    }
    // Class is 5 to 10 plus a to d, for example "7c"; points are 0 to 15. The note is empty in one
    // case of three. The memo is under 60 bytes nine times in ten, otherwise 2,000 to 10,999
    // bytes.
    ModelRow next()
    {
        ModelRow r;
        r.name = "Schueler " + std::to_string(rng_() % 100000);
        r.klasse = std::to_string(5 + below(6)) + char('a' + below(4));
        r.points = int(below(16));
        r.note = below(3) ? text(below(120)) : "";
        r.memo = below(10) ? text(below(60)) : text(2000 + below(9000));
        return r;
    }
    // ID is not passed; the model numbers rows 1, 2, 3… in insert order, so the comparison expects
    // the file to number new rows the same way.
    jet::ColumnValues values(const ModelRow& r) const
    {
        auto textOrNull = [](const std::string& s) { return s.empty() ? jet::Value() : jet::Value::text(s); };
        return {{"Name", jet::Value::text(r.name)}, {"Klasse", jet::Value::text(r.klasse)}, {"Punkte", jet::Value::integer(r.points)},
                {"Bemerkung", textOrNull(r.note)}, {"Text", textOrNull(r.memo)}};
    }

private:
    std::mt19937_64 rng_;
};

// Doubles embedded quotes: a"b becomes "a""b".
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The model as mdb-export's lines (sorted: the scan order is the file's business).
std::vector<std::string> modelLines(const std::map<std::uint32_t, ModelRow>& model)
{
    std::vector<std::string> out;
    for (const auto& [at, r] : model)
        out.push_back(std::to_string(r.id) + "," + quoted(r.name) + "," + quoted(r.klasse) + "," + std::to_string(r.points) + "," +
                      (r.note.empty() ? "" : quoted(r.note)) + "," + (r.memo.empty() ? "" : quoted(r.memo)));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> exportLines(const std::string& csv)
{
    std::vector<std::string> out;
    std::string cur;
    bool quotedField = false;
    // Every quote flips the state, so a doubled quote inside a field flips twice and leaves it
    // unchanged.
    for (char c : csv) { // records end at a line break outside quotes (memos hold none here)
        if (c == '"')
            quotedField = !quotedField;
        if (c == '\n' && !quotedField) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!out.empty())
        out.erase(out.begin()); // header
    std::sort(out.begin(), out.end());
    return out;
}

void checkpoint(const std::string& file, const std::map<std::uint32_t, ModelRow>& model, const std::string& when)
{
    {
        jet::Database db(file);
        auto problems = jet::checkDatabase(db);
        // An ASSERT here returns only from checkpoint, not from the test. The message calls
        // front() only on failure, when the list is not empty.
        ASSERT_TRUE(problems.empty()) << when << ": " << problems.front();
        // The row count in the table definition must equal the model's size.
        EXPECT_EQ(db.tableDef("Leistungen")->rowCount, model.size()) << when;
    }
    EXPECT_EQ(run({std::string(WLQ_BIN_DIR) + "/jettool", "check", file}).status, 0) << when;
    expectOracleCheck(file, when);
    const auto got = exportLines(mdbCsv(file, "Leistungen")), want = modelLines(model);
    EXPECT_EQ(got.size(), want.size()) << when;
    // Only the first differing line is reported, cut to 200 characters, since memo lines can run
    // to thousands.
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << when << ": mdb-export differs from the model\n mdb-export: " << got[i].substr(0, 200)
                          << "\n model:      " << want[i].substr(0, 200);
            break;
        }
}

struct ScaleCase {
    const char* name;
    bool encode;
};

class ScaleSoak : public ::testing::TestWithParam<ScaleCase> {};

} // namespace

TEST_P(ScaleSoak, GrowsThenChangesAtRandomLikeTheModel)
{
    // Defaults are 1,200 rows and 200 random operations.
    const std::size_t target = envCount("WLQ_JET_SCALE_ROWS", 1200), ops = envCount("WLQ_JET_SCALE_OPS", 200);
    auto dir = scratchDir(std::string("scale-soak-") + GetParam().name);
    const std::string file = (dir / "soak.mdb").string();
    NoSync fast;
    jet::CreateOptions co;
    co.encodePages = GetParam().encode;
    jet::createDatabase(file, co);
    Rows gen(20260212);
    // Keyed by the packed address insert returned; updates and deletes find their row again
    // through this key.
    std::map<std::uint32_t, ModelRow> model; // row address -> row
    std::int64_t nextId = 0;
    {
        jet::Database db(file);
        jet::createTable(db, {"Leistungen",
                              {{"ID", jet::ColumnType::Long, 0, true}, {"Name", jet::ColumnType::Text, 60}, {"Klasse", jet::ColumnType::Text, 6},
                               {"Punkte", jet::ColumnType::Long}, {"Bemerkung", jet::ColumnType::Text, 200}, {"Text", jet::ColumnType::Memo}},
                              {{"PrimaryKey", {"ID"}, true}, {"KlassePunkte", {"Klasse", "Punkte"}}}});
        jet::Writer w(db);
        // 1,200 rows give 60 per insertMany and 20 calls. Below 20 rows the batch is 1.
        const std::size_t batch = std::max<std::size_t>(1, target / 20);
        while (model.size() < target) {
            std::vector<ModelRow> rows;
            std::vector<jet::ColumnValues> values;
            // The last batch is trimmed so the model ends at exactly target rows.
            for (std::size_t i = 0; i < batch && model.size() + rows.size() < target; ++i) {
                rows.push_back(gen.next());
                rows.back().id = ++nextId;
                values.push_back(gen.values(rows.back()));
            }
            auto at = w.insertMany("Leistungen", values);
            // The returned addresses pair with rows by position.
            for (std::size_t i = 0; i < at.size(); ++i)
                model[at[i].packed()] = rows[i];
        }
    }
    checkpoint(file, model, "grown");
    // Two halves of ops / 2 each, each in a freshly opened database followed by a checkpoint. An
    // odd count drops one operation: 201 gives 100 per half.
    for (int part = 0; part < 2; ++part) {
        {
            jet::Database db(file);
            jet::Writer w(db);
            for (std::size_t op = 0; op < ops / 2; ++op) {
                // 0–49 updates (50%), 50–74 deletes (25%), the rest inserts (25%). With an empty
                // model, updates and deletes fall through to an insert.
                const std::size_t kind = gen.below(100);
                if (kind < 50 && !model.empty()) {
                    auto it = std::next(model.begin(), std::ptrdiff_t(gen.below(model.size())));
                    ModelRow changed = gen.next();
                    changed.id = it->second.id;
                    // The model keeps the old address as key, so the row must still be found there
                    // after an update, even when its memo grows or shrinks.
                    w.update("Leistungen", jet::RowAddress::fromPacked(it->first), gen.values(changed));
                    it->second = changed;
                } else if (kind < 75 && !model.empty()) {
                    auto it = std::next(model.begin(), std::ptrdiff_t(gen.below(model.size())));
                    w.remove("Leistungen", jet::RowAddress::fromPacked(it->first));
                    model.erase(it);
                } else {
                    ModelRow r = gen.next();
                    r.id = ++nextId;
                    model[w.insert("Leistungen", gen.values(r)).packed()] = r;
                }
            }
        }
        checkpoint(file, model, "after part " + std::to_string(part + 1));
    }
    // After the last checkpoint, the file and the case name go to expectOracleTakesWrites.
    expectOracleTakesWrites(file, "", GetParam().name);
}

// The same soak runs once with plain pages and once with encoded pages.
INSTANTIATE_TEST_SUITE_P(Jet, ScaleSoak, ::testing::Values(ScaleCase{"plain", false}, ScaleCase{"encoded", true}),
                         [](const auto& info) { return std::string(info.param.name); });
