// The in-process pieces whose cost grows with the directory: the sort of the
// name block under compareNames, and buildName for each entry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "directory/listing.h"
#include "naming/compose.h"
#include "platform/posix_platform.h"

namespace tolvane {
namespace {

// A block of `count` camera names DSC000000.JPG upwards, in listing order:
// ascending as a fresh directory lists them, or shuffled.
void fillBlock(NameBlock& block, int count, bool shuffled) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DSC%06d.JPG", order[static_cast<std::size_t>(i)]);
        block.keep(name, std::strlen(name), EntryType::File);
    }
}

void BM_SortNames(benchmark::State& state) {
    PosixPlatform platform;
    Trace trace(platform, {});
    NameBlock names;
    fillBlock(names, static_cast<int>(state.range(0)), state.range(1) != 0);
    CollationTable table = buildCollationTable();
    for (auto _ : state) {
        sortNames(names, table, trace);
        benchmark::DoNotOptimize(names.sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortNames)->Args({1000000, 0})->Args({1000000, 1})->ArgNames({"names", "shuffled"})
    ->Unit(benchmark::kMillisecond);

void BM_CompareNames(benchmark::State& state) {
    CollationTable table = buildCollationTable();
    const char* a = "DSC000123.JPG";
    const char* b = "dsc000124.jpg";
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(compareNames(table, a, b));
    }
}
BENCHMARK(BM_CompareNames);

// -u w -c 4 9 -u .jpg, as the command-line benchmark uses; with a number,
// -u w -n5 -c 4 9 -u .jpg; with a file date, -f yyyy -u _ -c 4 9 -u .jpg,
// whose entry facts take the modification time in local time, as the pass does.
void BM_BuildName(benchmark::State& state) {
    PosixPlatform platform;
    ComponentList list;
    switch (state.range(0)) {
        case 0: list.entries = {{kText, "w"}, {kChars, "", 3, 6}, {kText, ".jpg"}}; break;
        case 1: list.entries = {{kText, "w"}, {kNumber, "", 0, 5}, {kChars, "", 3, 6}, {kText, ".jpg"}}; break;
        case 2: list.entries = {{kFileDate, "", 0, 4, kYyyy}, {kText, "_"}, {kChars, "", 3, 6}, {kText, ".jpg"}}; break;
    }
    bool fileDates = list.has(kFileDate);
    LocalTime start;
    platform.localTime(1056566400, start);
    Counter counter;
    for (auto _ : state) {
        EntryFacts facts;
        facts.lowerName = "dsc000123.jpg";
        if (fileDates) platform.localTime(1056566400, facts.modified);
        counter.next = 41;
        NewName built = buildName(list, facts, start, counter);
        benchmark::DoNotOptimize(built.name.data());
    }
}
BENCHMARK(BM_BuildName)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
