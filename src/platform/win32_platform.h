// The real platform on Windows, over the Win32 API's wide calls.  Names are
// UTF-8 inside and UTF-16 at the edge; a full path too long for the plain
// form is handed over in the \\?\ form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/portable_platform.h"

namespace tolvane {

/// The raw calls of Windows.
SystemCalls win32Calls();

/// UTF-16 as UTF-8; a unit that is no part of a character (a lone
/// surrogate) becomes '?', which no Windows name holds.
std::string utf8FromWide(std::wstring_view text);

/// The arguments of wmain as UTF-8.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);

class Win32Platform : public PortablePlatform {
public:
    Win32Platform();

    std::string errorText(Error error) override;
    std::int64_t currentTime() override;
    bool localTime(std::int64_t t, LocalTime& out) override;

    Error saveWorkingDirectory(WorkDir& dir) override;
    Error changeDirectory(const std::string& path) override;
    Error restoreWorkingDirectory(const WorkDir& dir) override;

    Error openFile(const std::string& name, FileMode mode, int& file, const WorkDir* base = nullptr) override;
    /// The command interpreter reads a batch file in the console's OEM code page.
    bool commandsCanHold(std::string_view name) override;

    void sleepSeconds(int seconds) override;
    Error listCards(std::vector<MountedCard>& cards) override;
    Error awaitMountChange() override;
    std::optional<std::string> environment(const std::string& name) override;
    std::string picturesFolder() override;

    /// From here on Ctrl-C and Ctrl-Break are requests to stop that the run
    /// reads through `interruption`.
    void catchInterruptions();

protected:
    bool toCommandText(std::string_view text, std::string& out) override;
    std::string placed(const std::string& name, const WorkDir* base, int& at) override;

private:
    std::vector<std::string> savedDirs_;  // full paths of saved working directories
};

}  // namespace tolvane
