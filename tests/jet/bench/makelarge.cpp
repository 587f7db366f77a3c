// makelarge SRC DST TABLE COUNTER ROWS: a copy of SRC whose TABLE is grown to ROWS rows
// (tests/jet/jetgen.h), for the scale benchmark (tests/jet/bench/scale.sh).
#include "jetgen.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: makelarge SRC DST TABLE COUNTER ROWS\n");
        return 2;
    }
    try {
        jettest::makeLargeTable(argv[1], argv[2], argv[3], argv[4], std::uint32_t(std::strtoul(argv[5], nullptr, 10)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makelarge: %s\n", e.what());
        return 1;
    }
    return 0;
}
