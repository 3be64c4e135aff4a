#include "plan/roots.h"

#include <utility>

namespace tolvane {

Roots& Roots::operator=(Roots&& other) noexcept {
    if (this == &other) return *this;
    close();
    platform_ = std::exchange(other.platform_, nullptr);
    target = std::exchange(other.target, {});
    destination = std::exchange(other.destination, {});
    backup = std::exchange(other.backup, {});
    return *this;
}

const Place& Roots::operator[](Root root) const {
    switch (root) {
        case Root::Target: return target;
        case Root::Destination: return destination;
        case Root::Backup: break;
    }
    return backup;
}

void Roots::close() {
    if (!platform_) return;
    for (const Place* place : {&target, &destination, &backup}) {
        int handle = place->handle;
        bool closed =
            (place != &target && handle == target.handle) || (place == &backup && handle == destination.handle);
        if (handle >= 0 && !closed) platform_->closeRoot(handle);
    }
    target.handle = destination.handle = backup.handle = -1;
}

const Roots& noRoots() {
    static const Roots none;
    return none;
}

}  // namespace tolvane
