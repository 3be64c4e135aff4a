// The undo planner: the renames back that "tolvane.his" gives, each a move
// of its own, planned against the directory as the moves before it leave it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "directory/history.h"
#include "plan/planner.h"
#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

// The last `runs` blocks of the history in the working directory, as renames
// back.  `unreadable` gets the reason when the file cannot be opened or a
// read error cuts it short; otherwise the history's own fault, if any, is returned.
HistoryProblem readUndoHistory(Platform& platform, std::int64_t runs, RenamesBack& renames, Error& unreadable);

class UndoPlanner final : public Planner {
public:
    UndoPlanner(Platform& platform, const Trace& trace, const RenamesBack& renames)
        : p_(platform), trace_(trace), renames_(renames), planned_(renames.size(), false), inUse_(*this) {}

    std::size_t entries() const override { return renames_.size(); }
    void startPass(int number, bool executing) override;
    // The executing pass of a two-pass undo does only what the plan listed.
    bool passesOver(std::size_t index) const override { return pass_ > 0 && !planned_[index]; }
    Built build(std::size_t index, bool again, MoveGroup& out) override;
    const NamesInUse& namesInUse() const override { return inUse_; }
    const Plan* confirmed() const override { return nullptr; }
    bool retryTaken() override { return false; }
    void done(const MoveGroup& group) override;
    void gone() override {}

private:
    // The directory as the renames back planned so far leave it.
    class AfterPlanned final : public NamesInUse {
    public:
        explicit AfterPlanned(const UndoPlanner& u) : u_(u) {}
        bool inUse(const std::string& name) const override { return u_.names_->exists(name); }

    private:
        const UndoPlanner& u_;
    };

    Platform& p_;
    const Trace& trace_;
    const RenamesBack& renames_;
    std::vector<bool> planned_;
    ExistsNow exists_ = [this](const std::string& name) { return p_.exists(name); };
    std::optional<PlannedNames> names_;
    AfterPlanned inUse_;
    int pass_ = 0;
    bool executing_ = false;
    std::size_t current_ = 0;
};

}  // namespace tolvane
