// Reads the record of the library DIR from its tolvane.his, RUNS times, and
// prints the files it holds, the fastest wall time and the peak resident
// memory of the process: bench/record.sh runs it.
//
//   tolvane_record_bench DIR [RUNS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "directory/library_record.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvane_record_bench DIR [RUNS]\n");
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 1;
    tolvane::RealPlatform p;
    int root = -1;
    if (p.openRoot(argv[1], root)) return 1;
    double best = 1e9;
    std::size_t files = 0, passedOver = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        tolvane::LibraryRecord record;
        if (tolvane::readLibraryRecord(p, root, record)) return 1;
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        files = record.size();
        passedOver = record.linesPassedOver();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files %zu passed-over-lines %zu seconds %.3f peak-rss-mib %.1f\n", files, passedOver, best,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
