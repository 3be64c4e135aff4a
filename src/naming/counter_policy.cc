#include "naming/counter_policy.h"

namespace tolvane {

DayCounter::DayCounter(const ComponentList& components, const LocalTime& start, bool byCaptureDate,
                       NamesWithPrefix names)
    : components_(components), start_(start), byCaptureDate_(byCaptureDate), numbers_(std::move(names)) {
    for (const NameComponent& c : components.entries)
        if (c.kind == kLetters && c.width < 3) lettersEnd_ = c.width == 1 ? 26 : 26 * 26;
}

bool DayCounter::start(const EntryFacts& facts, Counter& counter) {
    const LocalTime& t = byCaptureDate_ ? facts.captured : facts.modified;
    key_ = std::int64_t{t.year} * 10000 + t.month * 100 + t.day;
    auto [day, fresh] = next_.try_emplace(key_, 0);
    if (fresh) {
        std::optional<std::int64_t> highest = numbers_.highest(components_, facts, start_);
        day->second = highest ? *highest + 1 : counter.restartAt;
    }
    counter.next = before_ = day->second;
    return lettersEnd_ == 0 || counter.next < lettersEnd_;
}

CounterPolicy::CounterPolicy(Counter& counter, const Trace& trace, bool r1, std::unique_ptr<DayCounter> days)
    : counter_(counter), trace_(trace), r1_(r1), days_(std::move(days)) {}

void CounterPolicy::startPass(int number) {
    tolvane::startPass(counter_, number, r1_, trace_);
    if (days_) days_->clear();
}

bool CounterPolicy::startEntry(const EntryFacts& facts) {
    keep();
    return !days_ || days_->start(facts, counter_);
}

// The first file's build is traced, and a date key that changed restarts
// the counter.
bool CounterPolicy::restarted(const NewName& built) {
    if (days_) return false;
    if (counter_.first == FirstEntry::FallbackOpen) trace_.firstFileBuild(built.dateKey, counter_.lastDate, built.name);
    return dateChangeRestart(counter_, built.dateKey, trace_);
}

void CounterPolicy::built() {
    if (days_) days_->end(counter_);
}

void CounterPolicy::unbuild() {
    counter_ = before_;
    if (days_) days_->undo();
}

bool CounterPolicy::retryTaken() {
    if (days_) return true;
    return collisionFallback(counter_, trace_);
}

}  // namespace tolvane
