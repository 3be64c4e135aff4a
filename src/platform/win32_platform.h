// The real platform on Windows, over the Win32 API's ANSI calls: names are
// byte strings in the process's ANSI code page, paths at most kMaxPath long.
#pragma once

#include <string>
#include <vector>

#include "platform/portable_platform.h"

namespace tolvane {

/// The raw calls of Windows.
SystemCalls win32Calls();

class Win32Platform : public PortablePlatform {
public:
    Win32Platform();

    std::int64_t currentTime() override;
    bool localTime(std::int64_t t, LocalTime& out) override;

    WorkDir saveWorkingDirectory() override;
    int changeDirectory(const std::string& path) override;
    int restoreWorkingDirectory(const WorkDir& dir) override;

    int openFile(const std::string& name, FileMode mode, const WorkDir* base = nullptr) override;

    void sleepSeconds(int seconds) override;

private:
    std::vector<std::string> savedDirs_;  // full paths of saved working directories
};

}  // namespace tolvane
