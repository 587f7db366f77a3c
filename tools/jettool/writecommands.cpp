// The writing commands of jettool:
//   jettool compact SRC DST [--new-password P]   fresh defragmented copy (DST must not exist)
//   jettool soak FILE --ops N --seed S           random writes checked against a model
//   jettool check FILE                           consistency of rows, counts and indexes
#include "writecommands.h"

#include "jet/compact.h"
#include "jet/soak.h"

#include <iostream>

namespace {

bool option(const std::vector<std::string>& args, const std::string& name, std::string& out)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) {
            out = args[i + 1];
            return true;
        }
    return false;
}

} // namespace

int runWriteCommand(const std::vector<std::string>& args, const std::string& password, bool& handled)
{
    handled = true;
    const std::string& cmd = args[0];
    if (cmd == "compact" && (args.size() == 3 || args.size() == 5)) {
        jet::CompactOptions opt;
        std::string np;
        if (args.size() == 5) {
            if (!option(args, "--new-password", np))
                return 2;
            opt.newPassword = np;
        }
        jet::compactDatabase(args[1], password, args[2], opt);
        return 0;
    }
    if (cmd == "soak" && args.size() == 6) {
        std::string ops, seed;
        if (!option(args, "--ops", ops) || !option(args, "--seed", seed))
            return 2;
        jet::Database db(args[1], password);
        jet::SoakResult r = jet::soak(db, std::stoul(ops), std::stoull(seed));
        std::cout << "updates " << r.updates << ", inserts " << r.inserts << ", deletes " << r.deletes << ", refused " << r.refused
                  << "\n";
        if (!r.failure.empty()) {
            std::cerr << "jettool: soak: " << r.failure << "\n";
            return 1;
        }
        std::cout << "consistent\n";
        return 0;
    }
    if (cmd == "check" && args.size() == 2) {
        jet::Database db(args[1], password);
        auto problems = jet::checkDatabase(db);
        for (const auto& p : problems)
            std::cerr << "jettool: check: " << p << "\n";
        if (problems.empty())
            std::cout << "consistent\n";
        return problems.empty() ? 0 : 1;
    }
    handled = false;
    return 0;
}
