// The plans keep each planned name exactly, across their blocks.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plan/exact_plan.h"
#include "plan/plan.h"
#include "plan/time_order.h"

namespace tolvane::testing {
namespace {

TEST(Plan, EachEntryMatchesOnlyItsOwnName) {
    Plan plan;
    plan.reset(3);
    plan.set(0, "w01.jpg");
    plan.set(2, "w0%1.jpg");
    EXPECT_TRUE(plan.planned(0, "w01.jpg"));
    EXPECT_TRUE(plan.planned(2, "w0%1.jpg"));
    // A prefix, a longer name, a name of another entry, an entry without a plan.
    for (const char* other : {"w01.jp", "w01.jpgx", "W01.jpg", "w0%1.jpg", ""}) EXPECT_FALSE(plan.planned(0, other));
    EXPECT_FALSE(plan.planned(1, "w01.jpg"));
    EXPECT_FALSE(plan.planned(1, ""));
    plan.reset(3);
    EXPECT_FALSE(plan.planned(0, "w01.jpg"));
}

// Names of 255 bytes, enough of them to fill several blocks of 1 MiB, each
// with a counter value of one to ten bytes.
TEST(Plan, LongNamesAcrossBlocks) {
    const std::size_t count = 10000;
    auto nameOf = [](std::size_t i) {
        std::string name = std::to_string(i);
        name.resize(255, 'x');
        return name;
    };
    auto counterOf = [](std::size_t i) -> std::int64_t {
        static const std::int64_t values[] = {0, 1, 127, 128, 9999, 1LL << 40, std::numeric_limits<std::int64_t>::max(), -1};
        return values[i % 8] + (i % 8 < 5 ? static_cast<std::int64_t>(i / 8) : 0);
    };
    Plan plan;
    plan.reset(count);
    for (std::size_t i = 0; i < count; ++i) plan.set(i, nameOf(i), counterOf(i));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(plan.planned(i, nameOf(i))) << i;
        ASSERT_FALSE(plan.planned(i, nameOf(i + 1))) << i;
        ASSERT_EQ(plan.counter(i), counterOf(i)) << i;
    }
    // In any order: backwards, and jumping about.
    for (std::size_t i = count; i-- > 0;) ASSERT_EQ(plan.name(i), nameOf(i)) << i;
    for (std::size_t i = 0, at = 7; i < count; ++i, at = (at + 7919) % count) {
        ASSERT_EQ(plan.name(at), nameOf(at)) << at;
        ASSERT_EQ(plan.counter(at), counterOf(at)) << at;
    }
}

// Names that share all but their last bytes, planned out of order and with
// gaps, as a group's members are: each read back whole.
TEST(Plan, NamesSharingTheirStartOutOfOrder) {
    const std::size_t count = 100000;
    auto nameOf = [](std::size_t i) { return "2024/20241230/20241230_" + std::to_string(i % 977) + ".jpg"; };
    Plan plan;
    plan.reset(count);
    for (std::size_t i = 0; i < count; i += 3) plan.set(count - 1 - i, nameOf(i), static_cast<std::int64_t>(i));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(plan.has(count - 1 - i), i % 3 == 0) << i;
        if (i % 3 != 0) continue;
        ASSERT_EQ(plan.name(count - 1 - i), nameOf(i)) << i;
        ASSERT_EQ(plan.counter(count - 1 - i), static_cast<std::int64_t>(i)) << i;
    }
}

// The exact plan reads back every group as it was added, across blocks and
// with times and entries that jump either way, and knows the names taken.
TEST(ExactPlanRecord, GroupsReadBackAsAddedAndTheirNamesInUse) {
    const std::size_t count = 20000;
    auto groupOf = [](std::size_t i) {
        MoveGroup g;
        std::size_t members = i % 7 == 0 ? 3 : 1;
        for (std::size_t k = 0; k < members; ++k) {
            Move m;
            m.entry = (i * 7919 + k) % 100003;
            m.to = std::to_string(i) + "_" + std::to_string(k) + std::string(i % 300, 'x');
            if (i % 4 == 1) m.to = std::to_string(i % 13) + "/" + m.to;  // in one of 13 folders
            if (i % 5 != 0) m.recheck.mtime = (i % 2 ? -1 : 1) * static_cast<std::int64_t>(i * 1000003 + k);
            g.moves.push_back(m);
        }
        g.testFirst = members > 1;
        if (i % 3 == 0) g.counterAhead = static_cast<std::int64_t>(i) - 50;
        if (i == 1) g.counterAhead = std::numeric_limits<std::int64_t>::min();
        return g;
    };
    ExactPlan plan;
    plan.reset(count / 10);  // fewer than come: the table grows
    for (std::size_t i = 0; i < count; ++i) plan.add(groupOf(i));
    for (std::size_t i = 0; i < count; i += 997) {
        EXPECT_TRUE(plan.inUse(groupOf(i).moves[0].to)) << i;
        EXPECT_FALSE(plan.inUse(groupOf(i).moves[0].to + "y")) << i;
    }
    EXPECT_FALSE(plan.inUse(""));
    plan.dropNames();
    EXPECT_FALSE(plan.inUse(groupOf(0).moves[0].to));
    plan.rewind();
    ExactPlan::PlannedGroup read;
    for (std::size_t i = 0; i < count; ++i) {
        MoveGroup g = groupOf(i);
        ASSERT_TRUE(plan.next(read)) << i;
        ASSERT_EQ(read.moves.size(), g.moves.size()) << i;
        EXPECT_EQ(read.testFirst, g.testFirst);
        EXPECT_EQ(read.counterAhead, g.counterAhead);
        for (std::size_t k = 0; k < g.moves.size(); ++k) {
            EXPECT_EQ(read.moves[k].entry, g.moves[k].entry);
            EXPECT_EQ(read.moves[k].mtime, g.moves[k].recheck.mtime);
            ASSERT_EQ(read.moves[k].to, g.moves[k].to) << i;
        }
    }
    EXPECT_FALSE(plan.next(read));
}

// Under -to a planned name is in use as the path the executor asks for, and
// reads back as planned, its folder kept once.
TEST(ExactPlanRecord, NamesInUseAsTheExecutorAsks) {
#if defined(_WIN32)
    const std::string whole = "C:\\elsewhere\\2025\\a.jpg";
#else
    const std::string whole = "/elsewhere/2025/a.jpg";
#endif
    const std::vector<std::string> planned{"2025/a.jpg", "2025/b.jpg", whole, "c.jpg", "2025/a.jpg"};
    ExactPlan plan("dest/");
    plan.reset(4);
    for (const std::string& to : planned) {
        MoveGroup g;
        Move m;
        m.to = to;
        g.moves.push_back(m);
        plan.add(g);
    }
    for (const std::string& name : std::vector<std::string>{"dest/2025/a.jpg", "dest/2025/b.jpg", whole, "dest/c.jpg"})
        EXPECT_TRUE(plan.inUse(name)) << name;
    for (const std::string& name :
         std::vector<std::string>{"2025/a.jpg", "dest/2025/c.jpg", "dest/" + whole, "dest/2025/", "dest/"})
        EXPECT_FALSE(plan.inUse(name)) << name;
    plan.rewind();
    ExactPlan::PlannedGroup read;
    for (const std::string& to : planned) {
        ASSERT_TRUE(plan.next(read));
        EXPECT_EQ(read.moves.at(0).to, to);
    }
}

// The ordering's packed time gives back every field as it was; ties keep
// the order given, and entries without a time come first.
TEST(TimeOrder, PackedTimesAndTheOrder) {
    for (LocalTime t : {LocalTime{1, 1, 1, 1, 0, 0, 0}, LocalTime{9999, 12, 31, 366, 23, 59, 60},
                        LocalTime{2025, 6, 14, 165, 15, 30, 12}, LocalTime{}}) {
        std::uint64_t bits = 0;
        ASSERT_TRUE(packLocalTime(t, bits));
        EXPECT_LT(bits, std::uint64_t{1} << kLocalTimeBits);
        LocalTime back = unpackLocalTime(bits);
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.yday, back.hour, back.minute, back.second),
                  std::tie(t.year, t.month, t.day, t.yday, t.hour, t.minute, t.second));
    }
    std::uint64_t bits = 0;
    EXPECT_FALSE(packLocalTime(LocalTime{20000, 1, 1, 1, 0, 0, 0}, bits));
    EXPECT_FALSE(packLocalTime(LocalTime{2025, -1, 1, 1, 0, 0, 0}, bits));
    EXPECT_EQ(timeOrder({5, kNoTime, 3, 5, kNoTime, -7, 3}), (std::vector<std::uint32_t>{1, 4, 5, 2, 6, 0, 3}));
}

// What the ordering kept comes back whole at each position, also a date that
// does not pack and many shifts; a block passed is let go.
TEST(TimeOrder, FactsKeptByPositionAndLetGo) {
    const std::size_t count = 150000;  // three blocks
    auto factsOf = [](std::size_t i) {
        OrderedFacts f;
        f.mtime = 1700000000 + static_cast<std::int64_t>(i);
        f.found = i % 3 != 0;
        f.captured = LocalTime{i == 5 ? 20000 : 2025, 6, 14, 165, 15, static_cast<int>(i % 60), 12};
        f.shift = static_cast<std::int64_t>(i < 9000 ? i : i % 100);  // more shifts than the table holds
        return f;
    };
    for (bool byPosition : {false, true}) {
        OrderedEntries ordered;
        ordered.start(count);
        std::vector<std::int64_t> when(count, kNoTime);
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 7 == 0) continue;  // not seen
            ordered.keep(i, factsOf(i));
            when[i] = static_cast<std::int64_t>(count - i);
        }
        ordered.order(std::move(when), byPosition);
        // The entries not seen come first, the others latest first.
        EXPECT_EQ(ordered.entryAt(0), 0u);
        EXPECT_EQ(ordered.entryAt(count - 1), 1u);
        for (std::size_t p = 0; p < count; ++p) {
            std::size_t i = ordered.entryAt(p);
            std::optional<OrderedFacts> f = ordered.facts(i, p);
            ASSERT_EQ(f.has_value(), i % 7 != 0) << p;
            if (!f) continue;
            OrderedFacts want = factsOf(i);
            ASSERT_EQ(f->mtime, want.mtime);
            ASSERT_EQ(f->found, want.found);
            ASSERT_EQ(f->shift, want.shift) << i;
            if (want.found) {
                ASSERT_EQ(f->captured.year, want.captured.year);
                ASSERT_EQ(f->captured.minute, want.captured.minute);
            }
            ordered.releaseBefore(p);
        }
        // By position the blocks passed are let go; by entry all stay to the end.
        EXPECT_EQ(ordered.facts(1, count - 1).has_value(), true);
        EXPECT_EQ(ordered.facts(0, 0).has_value(), false);
        EXPECT_EQ(ordered.facts(2, 0).has_value(), !byPosition);
        ordered.releaseBefore(count);
        EXPECT_FALSE(ordered.ordered());
    }
}

}  // namespace
}  // namespace tolvane::testing

