// The real platform on Windows, over the Win32 API's ANSI calls: names are
// byte strings in the process's ANSI code page, paths at most kMaxPath long.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

class Win32Platform : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    std::int64_t currentTime() override;
    bool localTime(std::int64_t t, LocalTime& out) override;

    int openDirectory(const std::string& path) override;
    const char* readDirectory(int dir) override;
    void rewindDirectory(int dir) override;
    void closeDirectory(int dir) override;

    int queryStatus(const std::string& name, FileStatus& out) override;
    bool exists(const std::string& name) override;
    RenameResult renameNoReplace(const std::string& from, const std::string& to) override;

    WorkDir saveWorkingDirectory() override;
    int changeDirectory(const std::string& path) override;
    int restoreWorkingDirectory(const WorkDir& dir) override;

    int openFile(const std::string& name, FileMode mode, const WorkDir* base = nullptr) override;
    int readLine(int file, char* buf, int size) override;
    bool writeFile(int file, std::string_view text) override;
    bool flushFile(int file) override;
    bool closeFile(int file) override;

    void writeConsole(Stream stream, std::string_view text) override;
    void flushConsole() override;
    int readInputLine(char* buf, int size) override;

    void sleepSeconds(int seconds) override;

private:
    struct OpenFile;
    struct Listing;
    OpenFile* file(int handle);
    Listing* listing(int handle);

    std::vector<std::unique_ptr<OpenFile>> files_;
    std::vector<std::unique_ptr<Listing>> dirs_;
    std::vector<std::string> savedDirs_;  // full paths of saved working directories
    std::unique_ptr<OpenFile> input_;     // standard input, read through the same buffering
    std::string console_;                 // text not yet written to `consoleStream_`
    Stream consoleStream_ = Stream::Out;
};

}  // namespace tolvane
