// The counter as entries move it, apart from any planner: -r2's counter of
// each day, met first after the highest number the folder holds for it, and
// an entry's build taken back.
#include <gtest/gtest.h>

#include <algorithm>

#include "naming/counter_policy.h"
#include "run/options.h"
#include "run_fixture.h"

namespace tolvane::testing {
namespace {

const LocalTime kStart = {2026, 12, 19, 353, 5, 30, 0};

// The names of one folder, found by prefix as the sorted listing finds them.
NamesWithPrefix folderOf(const std::vector<std::string>& names) {
    return [names](std::string_view prefix, const std::function<void(std::string_view)>& visit) {
        for (const std::string& n : names)
            if (n.starts_with(prefix)) visit(n);
    };
}

// A picture modified on `day` of June 2025.
EntryFacts onDay(int day) {
    EntryFacts facts;
    facts.lowerName = "dsc0001.jpg";
    facts.modified = {2025, 6, day, 0, 12, 0, 0};
    facts.extension = ".jpg";
    facts.captured = facts.modified;
    return facts;
}

struct Days {
    explicit Days(const std::vector<std::string>& options, const std::vector<std::string>& folder)
        : components(componentsOf(options)),
          policy(counter, trace, false, std::make_unique<DayCounter>(components, kStart, false, folderOf(folder))) {}

    // The name of the next picture of `day`, its build kept; "" where the letters ran out.
    std::string next(int day, bool keep = true) {
        EntryFacts facts = onDay(day);
        if (!policy.startEntry(facts)) return "";
        NewName built = buildName(components, facts, kStart, policy.counter());
        EXPECT_FALSE(policy.restarted(built));
        policy.built();
        if (keep) policy.endOfEntry();
        return built.name;
    }

    TestPlatform platform;
    Trace trace{platform, {}};
    ComponentList components;
    Counter counter;
    CounterPolicy policy;
};

const std::vector<std::string> kDay = {"-r2", "-f", "yyyy", "-f", "mm", "-f", "dd", "-u", "_", "-n3", "-x"};

// Days taken in turn each count on from their own last number; a day the
// folder lacks starts at 1, and a pass starts each day afresh.
TEST(DayCounter, EachDayCountsOnFromItsOwn) {
    Days d(kDay, {"20250614_007.jpg", "20250615_002.jpg"});
    EXPECT_EQ(d.next(14), "20250614_008.jpg");
    EXPECT_EQ(d.next(16), "20250616_001.jpg");
    EXPECT_EQ(d.next(14), "20250614_009.jpg");
    EXPECT_EQ(d.next(15), "20250615_003.jpg");
    EXPECT_EQ(d.next(16), "20250616_002.jpg");
    d.policy.startPass(1);
    EXPECT_EQ(d.next(16), "20250616_001.jpg");
    EXPECT_EQ(d.next(14), "20250614_008.jpg");
}

// A picture built and then passed over (there already, or gone) takes no
// number of its day, nor of the counter.
TEST(DayCounter, AnEntryTakenBackLeavesItsDayAsBefore) {
    Days d(kDay, {"20250614_007.jpg"});
    EXPECT_EQ(d.next(14), "20250614_008.jpg");
    std::int64_t before = d.counter.next;
    EXPECT_EQ(d.next(14, false), "20250614_009.jpg");
    d.policy.unbuild();
    EXPECT_EQ(d.counter.next, before);
    EXPECT_EQ(d.next(15), "20250615_001.jpg");
    EXPECT_EQ(d.next(14), "20250614_009.jpg");
    // A taken name builds the entry again: the day has moved past it.
    EXPECT_TRUE(d.policy.retryTaken());
}

// The letters of -a1 end at z for each day alone.
TEST(DayCounter, LettersRunOutPerDay) {
    Days d({"-r2", "-f", "mm", "-f", "dd", "-a1", "-x"}, {"0614x.jpg"});
    d.counter.restartAt = 0;  // the letter a
    EXPECT_EQ(d.next(14), "0614y.jpg");
    EXPECT_EQ(d.next(14), "0614z.jpg");
    EXPECT_EQ(d.next(14), "");
    EXPECT_EQ(d.next(15), "0615a.jpg");
}

}  // namespace
}  // namespace tolvane::testing
