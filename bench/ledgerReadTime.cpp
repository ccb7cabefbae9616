// The simulator's ledger reading under Wine, without Wine's start around it:
// reads each file given, checks it and builds the host's tables from it, RUNS
// times, and prints the least time of each in milliseconds. bench/mainJob
// runs it to show that reading grows in proportion to the ledger.
//
//   ledgerReadTime RUNS FILE...
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "sim/core/ledger.h"
#include "sim/core/tables.h"

int main(int argc, char** argv) {
    int runs = argc > 2 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: ledgerReadTime RUNS FILE...\n");
        return 2;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        double least = 0;
        for (int run = 0; run < runs; ++run) {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            {
                auto read = sim::readLedger(text, argv[i]);
                if (auto* refusal = std::get_if<std::string>(&read)) {
                    std::fprintf(stderr, "%s\n", refusal->c_str());
                    return 1;
                }
                sim::HostTables tables = sim::tablesFromLedger(std::get<sim::Ledger>(read));
            }
            QueryPerformanceCounter(&end);
            double ms = 1e3 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
            if (run == 0 || ms < least) least = ms;
        }
        std::printf("%s %.1f\n", argv[i], least);
    }
    return 0;
}
