// The real platform on POSIX systems.
#pragma once

#include <vector>

#include "platform/portable_platform.h"

namespace tolvane {

/// The volume label of block device `device`, by the links of `labels`
/// (udev's), empty where none leads to it.
std::string volumeLabel(const std::string& device, const std::string& labels = "/dev/disk/by-label");

/// The raw calls of a POSIX system.
SystemCalls posixCalls();

class PosixPlatform : public PortablePlatform {
public:
    PosixPlatform();
    ~PosixPlatform() override;

    std::string errorText(Error error) override;
    std::int64_t currentTime() override;
    bool localTime(std::int64_t t, LocalTime& out) override;

    Error saveWorkingDirectory(WorkDir& dir) override;
    Error changeDirectory(const std::string& path) override;
    Error restoreWorkingDirectory(const WorkDir& dir) override;
    void releaseWorkingDirectory(const WorkDir& dir) override;

    void sleepSeconds(int seconds) override;
    Error listCards(std::vector<MountedCard>& cards) override;
    Error awaitMountChange() override;
    Error watchEntries(int dir, int& watch) override;
    bool entriesChanged(int watch, const std::vector<std::string_view>& own) override;
    void endWatch(int watch) override;
    std::optional<std::string> environment(const std::string& name) override;

    /// From here on SIGINT, SIGTERM and SIGHUP are requests to stop that the
    /// run reads through `interruption`, and SIGXFSZ is ignored.
    void catchInterruptions();

private:
    Error openMountTable();
    // The descriptor of listing `dir` (openDirectory), or -1.
    int listingDescriptor(int dir) const;

    struct EntryWatch {
        int events;    // the inotify descriptor, -1 once ended
        bool changed;  // an event has counted
    };
    std::vector<EntryWatch> watches_;
    std::vector<int> savedDirs_;  // handles of saved working directories
    int mountTable_ = -1;         // kept open: its poll() tells of the changes since the last
};

}  // namespace tolvane
