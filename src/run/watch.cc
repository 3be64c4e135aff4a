#include "run/watch.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"

namespace tolvane {

namespace {

// The mountings imported that are still mounted: a card that stays is not
// imported again, one mounted again is.
class Imported {
public:
    // Forgets each mounting the cards listed no longer show.
    void keepOnly(const std::vector<MountedCard>& cards) {
        std::set<std::string> still;
        for (const MountedCard& card : cards)
            if (mounts_.count(card.mount) != 0) still.insert(card.mount);
        mounts_.swap(still);
    }
    const MountedCard* firstNew(const std::vector<MountedCard>& cards) const {
        auto fresh = std::find_if(cards.begin(), cards.end(),
                                  [this](const MountedCard& c) { return mounts_.count(c.mount) == 0; });
        return fresh == cards.end() ? nullptr : &*fresh;
    }
    void add(const MountedCard& card) { mounts_.insert(card.mount); }

private:
    std::set<std::string> mounts_;
};

void sayCard(Platform& p, const MountedCard& card) {
    if (card.label.empty())
        say(p, Stream::Out, "Card %s\n", card.path.c_str());
    else
        say(p, Stream::Out, "Card %s (%s)\n", card.path.c_str(), card.label.c_str());
}

Ending cannotWatch(Platform& p, Error e) {
    say(p, Stream::Err, "Cannot watch the mounted cards: %s\n", p.errorText(e).c_str());
    return Ending{1, 0};
}

}  // namespace

Ending watchCards(Platform& p, const ImportCard& importCard) {
    say(p, Stream::Out, "Waiting for a card with a DCIM folder; Ctrl-C ends the watch\n");
    Imported imported;
    bool whole = true;
    while (!p.interruption()) {
        std::vector<MountedCard> cards;
        if (Error e = p.listCards(cards)) return cannotWatch(p, e);
        imported.keepOnly(cards);
        if (const MountedCard* card = imported.firstNew(cards)) {
            imported.add(*card);
            sayCard(p, *card);
            if (importCard(*card) != 0) {
                whole = false;
                say(p, Stream::Err, "The import of %s did not end whole\n", card->path.c_str());
            }
            continue;  // the next card, if another is mounted, before a wait
        }
        Error e = p.awaitMountChange();
        if (e.kind == SystemError::Interrupted) break;
        if (e) return cannotWatch(p, e);
    }
    const char* by = p.interruption();
    say(p, Stream::Out, "Watch ended by %s\n", by ? by : "a request to stop");
    return Ending{whole ? 0 : 1, 0};
}

}  // namespace tolvane
