// The per-day counter's start over a large folder: the index built once
// (a sort of the folder's names), then one question for each picture, most
// of them answered from what an earlier picture of the same day found.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "naming/day_numbers.h"

namespace tolvane {
namespace {

// -e yyyy -e mm -e dd -u _ -e hh -e mi -e ss -u _ -n3 -x
ComponentList stampList() {
    ComponentList list;
    list.entries = {{kCaptureDate, "", 0, 4, kYyyy}, {kCaptureDate, "", 0, 2, kMm}, {kCaptureDate, "", 0, 2, kDd},
                    {kText, "_"},                    {kCaptureDate, "", 0, 2, kHh}, {kCaptureDate, "", 0, 2, kMi},
                    {kCaptureDate, "", 0, 2, kSs},   {kText, "_"},                  {kNumber, "", 0, 3},
                    {kExtension, ""}};
    return list;
}

// `count` names of an earlier import over 100 days, and as many camera names.
std::vector<std::string> folderOf(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "2025%02d%02d_%02d%02d%02d_%03d.jpg", 1 + i / 100 % 100 / 28,
                      1 + i / 100 % 28, i % 24, i % 60, i % 60, i / 10000 + i % 100);
        names.push_back(name);
        std::snprintf(name, sizeof name, "DSC%06d.JPG", i);
        names.push_back(name);
    }
    return names;
}

void BM_DayNumbers(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    std::vector<std::string> names = folderOf(count);
    std::vector<std::string_view> folder(names.begin(), names.end());
    ComponentList list = stampList();
    LocalTime start{2026, 12, 19, 353, 5, 0, 0};
    for (auto _ : state) {
        DayNumbers numbers(folder);
        EntryFacts facts;
        facts.extension = ".jpg";
        std::int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            facts.captured = {2025, 1 + i / 100 % 100 / 28, 1 + i / 100 % 28, 1, i % 24, i % 60, i % 60};
            sum += numbers.highest(list, facts, start).value_or(0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DayNumbers)->Arg(100000)->ArgName("pictures")->Unit(benchmark::kMillisecond);

// The index alone: the sort of the folder's names.
void BM_DayNumbersIndex(benchmark::State& state) {
    std::vector<std::string> names = folderOf(static_cast<int>(state.range(0)));
    std::vector<std::string_view> folder(names.begin(), names.end());
    for (auto _ : state) {
        DayNumbers numbers(folder);
        benchmark::DoNotOptimize(&numbers);
    }
}
BENCHMARK(BM_DayNumbersIndex)->Arg(100000)->ArgName("pictures")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
