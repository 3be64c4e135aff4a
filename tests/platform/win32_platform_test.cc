// The real Windows platform's own contracts on the disk, and the rules of a
// run that only a Windows file system brings into play: drive names, and
// names that differ from an existing one only in letter case.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

TEST(Win32Platform, RenameRefusesCaseVariantsAndOtherPlaces) {
    TestPlatform t;
    Win32Platform p;
    t.makeFile("a", "A");
    t.makeFile("b", "B");
    t.makeDirectory("sub");
    // Windows itself would rename "a" to "A"; the command must see "A" as taken.
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "A")), RenameResult::Exists);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "B")), RenameResult::Exists);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "sub\\a")), RenameResult::Failed);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "c:stream")), RenameResult::Failed);
    EXPECT_EQ(renameResultOf(p.renameNoReplace("a", "c")), RenameResult::Renamed);
    EXPECT_EQ(t.listing(""), (std::vector<std::string>{"b", "c", "sub"}));
}

TEST(Win32Platform, ExistenceAndStatusMatchNamesAsTheFileSystemDoes) {
    TestPlatform t;
    Win32Platform p;
    t.makeFile("DSC1.JPG", "", 1056566400);
    t.makeDirectory("Old");
    EXPECT_TRUE(p.exists("dsc1.jpg"));
    EXPECT_TRUE(p.exists("old"));
    EXPECT_FALSE(p.exists("no\\such\\dir"));
    FileStatus s;
    ASSERT_EQ(p.queryStatus("dsc1.jpg", s), Error{});
    EXPECT_EQ(s.mtime, 1056566400);
}

// A failed history write is cut back with SetEndOfFile, which append access
// alone does not allow (Wine lets it through; Windows does not).
TEST(Win32Platform, AppendedFileCanBeCutBack) {
    TestPlatform t;
    Win32Platform p;
    SystemResult opened = p.systemCalls().open("h.txt", OpenMode::Append, -1);
    ASSERT_TRUE(opened.ok());
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(opened.value));
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    ASSERT_NE(query, nullptr);
    struct {
        ULONG attributes;
        ACCESS_MASK granted;
        ULONG reserved[22];
    } basic = {};
    ASSERT_EQ(query(h, 0, &basic, sizeof basic, nullptr), 0);  // ObjectBasicInformation
    EXPECT_EQ(basic.granted & FILE_WRITE_DATA, static_cast<ACCESS_MASK>(FILE_WRITE_DATA));
    p.systemCalls().close(opened.value);
}

TEST(Win32Platform, LinesAreReadInTextMode) {
    TestPlatform t;
    Win32Platform p;
    t.makeFile("g.txt", "a\rb\r\nlong line\r\nafter\x1a" "hidden\r\n");
    int f = openedFile(p, "g.txt", FileMode::Read);
    char buf[6];
    std::vector<std::string> lines;
    for (int n; (n = lineRead(p, f, buf, sizeof buf)) > 0;) lines.emplace_back(buf, n);
    p.closeFile(f);
    // A lone CR stays; Ctrl-Z ends the text, as the C runtime's text mode has it.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\rb\n", "long ", "line\n", "after"}));
}

TEST(Win32Platform, DirectoryNamedWithItsSeparator) {
    TestPlatform t;
    Win32Platform p;
    t.makeFile("d/x");
    EXPECT_GE(openedDirectory(p, "d\\"), 0);
}

// A drive name, such as "C:", out of a full path.
std::string driveOf(const std::string& path) { return path.substr(0, 2); }

// A drive letter that names no drive here.
std::string missingDrive() {
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        std::string drive = std::string(1, letter) + ":";
        std::error_code ec;
        if (!fs::exists(drive + "/", ec)) return drive;
    }
    return "";
}

class WindowsRun : public RunTest {};

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

TEST_F(WindowsRun, DriveRootIsShortenedOnlyWhereItCannotBeEntered) {
    std::string drive = driveOf(p.root());
    ASSERT_EQ(drive[1], ':');
    // The root can be listed here; entering it is what fails.
    p.fail(Call::EnterDirectory);
    RunResult r = run({"-q", drive + "/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_PRED2(startsWith, r.transcript, "1>Directory does NOT exist:  " + drive + "\n2>\n2>Renames");

    std::string missing = missingDrive();
    ASSERT_FALSE(missing.empty());
    r = run({missing + "/"});
    EXPECT_PRED2(startsWith, r.transcript, "2>Cannot open directory: " + missing + "/\n2>\n2>Renames");
}

// Reports the working directory as a bare drive name, as it never is from
// GetCurrentDirectory but is allowed to be.
class BareDrivePlatform : public TestPlatform {
public:
    Error saveWorkingDirectory(WorkDir& dir) override {
        Error e = TestPlatform::saveWorkingDirectory(dir);
        dir.path = driveOf(dir.path);
        return e;
    }
};

TEST(WindowsDrives, BareDriveAsSavedDirectoryChangesBackToTheRoot) {
    BareDrivePlatform p;
    p.makeFile("card/DSC00001.JPG");
    EXPECT_EQ(runCommand({"tolvane", "-noq", "card"}, p), 0);
    EXPECT_EQ(p.out(), "Renamed DSC00001.JPG w00001.jpg\n");
    EXPECT_EQ(fs::current_path().string(), driveOf(p.root()) + "\\");
}

// DSC01.JPG and dsc01.jpg are one name to Windows.
struct CaseVariant {
    const char* title;
    std::vector<std::string> args;
    std::string transcript;
    std::vector<std::string> card;
};

class CaseVariants : public RunTest, public ::testing::WithParamInterface<CaseVariant> {};

TEST_P(CaseVariants, NameDifferingOnlyInCaseExists) {
    const CaseVariant& c = GetParam();
    counterFile("5\n");
    picture("DSC01.JPG");
    p.input = "y\n";
    RunResult r = run(c.args);
    EXPECT_EQ(r.transcript, c.transcript);
    std::vector<std::string> card = p.listing("card");
    card.erase(std::remove_if(card.begin(), card.end(),
                              [](const std::string& n) { return n == "rtolvane.bat" || n == "tolvane.his"; }),
               card.end());
    EXPECT_EQ(card, c.card);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CaseVariants,
    ::testing::Values(
        CaseVariant{"stops_the_plan", {"-c", "1", "12", "card"}, "1>STOP dsc01.jpg already exists\nsleep 2\n",
                    {"DSC01.JPG"}},
        CaseVariant{"stops_the_rename", {"-noq", "-c", "1", "12", "card"},
                    "1>STOP dsc01.jpg already exists\nsleep 20\n", {"DSC01.JPG"}},
        // -r1 starts at 1, and the first name taken falls back to the counter file's 5.
        CaseVariant{"falls_back_while_open_noq",
                    {"-noq", "-r1", "-u", "dsc", "-n2", "-u", ".jpg", "card"},
                    "1>Renamed DSC01.JPG dsc05.jpg\nsleep 10\n",
                    {"dsc05.jpg"}},
        CaseVariant{"falls_back_while_open_two_pass",
                    {"-q", "-r1", "-u", "dsc", "-n2", "-u", ".jpg", "card"},
                    "2>OK to continue?    [no line end]\nsleep 2\n",
                    {"dsc05.jpg"}}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace tolvane::testing
