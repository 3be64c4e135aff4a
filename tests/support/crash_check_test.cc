// The crash check's own model of a power cut, over small records made
// through the test platform's raw calls.
#include "crash_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "run/run.h"

namespace tolvane::testing {
namespace {

// Each distinct (where the picture is, what the history holds) over every
// state, at the points after `from` calls.
using Seen = std::set<std::pair<std::string, std::string>>;
Seen seen(const CallRecord& record, std::size_t from) {
    Seen s;
    forEachCrashState(record, [&](const CrashState& state) {
        if (state.calls < from) return;
        std::string where = state.file("card/a.jpg") ? "a" : "";
        if (state.file("card/b.jpg")) where += "b";
        const std::string* history = state.file("h.txt");
        s.insert({where, history ? *history : "(none)"});
    });
    return s;
}

struct Card {
    TestPlatform t;
    Card() {
        t.makeFile("card/a.jpg", "picture");
        t.makeFile("h.txt", "old\r\n");
        t.startRecording();
    }
    int logRename() {
        int h = openedFile(t, "h.txt", FileMode::Append);
        EXPECT_EQ(renameResultOf(t.renameNoReplace("card/a.jpg", "card/b.jpg")), RenameResult::Renamed);
        t.writeFile(h, "rename a.jpg b.jpg\n");
        t.flushFile(h);
        return h;
    }
};

// Before any sync the rename and the history line are each lost or kept on
// their own; once both are synced, every state holds both.
TEST(CrashCheck, RenamesAndWritesStandOnlyOnceSynced) {
    Card c;
    int h = c.logRename();
    std::size_t unsynced = c.t.record().calls.size();
    EXPECT_FALSE(c.t.syncFile(h));
    EXPECT_FALSE(c.t.syncDirectory("card"));
    const std::string line = "old\r\nrename a.jpg b.jpg\r\n";
    EXPECT_EQ(seen(c.t.record(), unsynced),
              (Seen{{"a", "old\r\n"}, {"a", line}, {"b", "old\r\n"}, {"b", line}}));
    EXPECT_EQ(seen(c.t.record(), c.t.record().calls.size()), (Seen{{"b", line}}));
    c.t.closeFile(h);
}

// A file synced but not its directory: the name may be gone, and with it
// the file; a directory synced but not the file: the name stands, empty.
TEST(CrashCheck, NewFileNeedsBothSyncs) {
    for (bool syncFile : {false, true}) {
        SCOPED_TRACE(syncFile ? "file synced" : "directory synced");
        TestPlatform t;
        t.startRecording();
        int f = openedFile(t, "new.txt", FileMode::Append);
        t.writeFile(f, "text");
        if (syncFile) t.syncFile(f);
        else t.flushFile(f), t.syncDirectory("");
        std::set<std::string> states;
        forEachCrashState(t.record(), [&](const CrashState& s) {
            if (s.calls == t.record().calls.size()) states.insert(s.file("new.txt") ? *s.file("new.txt") : "(none)");
        });
        EXPECT_EQ(states, (syncFile ? std::set<std::string>{"text", "(none)"} : std::set<std::string>{"text", ""}));
        t.closeFile(f);
    }
}

// A new file renamed over an old one before its bytes are synced may leave
// the name empty: the check finds the fault that a sync before the rename
// mends.  (A failure's message names the state.)
TEST(CrashCheck, RenameOverAnUnsyncedFileIsFound) {
    for (bool syncFirst : {false, true}) {
        SCOPED_TRACE(syncFirst ? "synced first" : "not synced");
        TestPlatform t;
        t.makeFile("number.nxt", "41\r\n");
        t.startRecording();
        SystemCalls& raw = t.systemCalls();
        SystemResult f = raw.open(".number.nxt.new", OpenMode::Create, -1);
        ASSERT_TRUE(f.ok());
        raw.write(f.value, "42\r\n", 4);
        if (syncFirst) raw.syncFile(f.value);
        raw.replace(".number.nxt.new", "number.nxt", -1);
        raw.close(f.value);
        raw.syncDirectory("", -1);
        std::vector<std::string> broken;
        forEachCrashState(t.record(), [&](const CrashState& s) {
            const std::string* n = s.file("number.nxt");
            if (!n || (*n != "41\r\n" && *n != "42\r\n")) broken.push_back(s.describe(t.record()));
        });
        if (syncFirst) {
            EXPECT_TRUE(broken.empty()) << broken.front();
        } else {
            ASSERT_FALSE(broken.empty());
            EXPECT_EQ(broken.front(), "power cut after 3 of 5 calls (last: rename \".number.nxt.new\" \"number.nxt\"), "
                                      "bytes since their file's sync lost");
        }
    }
}

// The renames of a file system that only renames over a name and of an
// exFAT card (each asked, then renamed over) are recorded as the changes
// they make.
TEST(CrashCheck, EveryWayOfRenamingIsRecorded) {
    for (void (*prepare)(TestPlatform&) :
         {+[](TestPlatform&) {}, +[](TestPlatform& t) { t.renameReplacesOnly = true; },
          +[](TestPlatform& t) { t.playExfat(); }}) {
        Card c;
        prepare(c.t);
        int h = c.logRename();
        c.t.closeFile(h);
        std::set<std::string> last;
        forEachCrashState(c.t.record(), [&](const CrashState& s) {
            if (s.calls == c.t.record().calls.size() && !s.namesUndone && !s.bytesLost)
                for (const auto& [path, content] : s.files) last.insert(path + "=" + content);
        });
        EXPECT_EQ(last, (std::set<std::string>{"card/b.jpg=picture", "h.txt=old\r\nrename a.jpg b.jpg\r\n"}));
    }
}

// The record of whole runs, on each file system the test platform plays,
// replayed with nothing lost ends as the disk is: no call that changes the
// files goes unrecorded.
TEST(CrashCheck, RecordOfARunReplaysToTheDisk) {
    const std::vector<std::vector<std::string>> runs = {
        {"tolvane", "-noq", "-g", "-u", "cm", "-n4", "-x", "card"},
        {"tolvane", "-u", "cm", "-n4", "-u", ".jpg", "card"},
    };
    for (void (*prepare)(TestPlatform&) :
         {+[](TestPlatform&) {}, +[](TestPlatform& t) { t.renameReplacesOnly = true; },
          +[](TestPlatform& t) { t.playExfat(); }}) {
        for (const auto& argv : runs) {
            SCOPED_TRACE(argv[1]);
            TestPlatform t;
            prepare(t);
            t.makeFile("number.nxt", "41\n");
            for (const char* name : {"DSC00007.ARW", "DSC00007.JPG", "dsc00009.jpg", "notes.txt"})
                t.makeFile(std::string("card/") + name, name);
            t.makeFile("card/tolvane.his", "=== 06/24/2003 at 09:00 ===\r\nrename DSC00001.JPG cm0040.jpg\r\n");
            t.input = "y\n";
            t.startRecording();
            ASSERT_EQ(runCommand(argv, t), 0) << t.transcript();
            std::map<std::string, std::string> files;
            std::set<std::string> directories;
            for (const auto& e : std::filesystem::recursive_directory_iterator(t.root())) {
                std::string path = std::filesystem::relative(e.path(), t.root()).generic_string();
                if (e.is_directory()) directories.insert(path);
                else files[path] = t.readFile(path);
            }
            EXPECT_GT(t.record().calls.size(), 10u);
            int whole = 0;
            forEachCrashState(t.record(), [&](const CrashState& s) {
                if (s.calls < t.record().calls.size() || s.namesUndone || s.bytesLost) return;
                ++whole;
                EXPECT_EQ(s.files, files);
                EXPECT_EQ(s.directories, directories);
            });
            EXPECT_EQ(whole, 1);
        }
    }
}

// A folder made and a copy into it, unsynced, may both be gone; once the
// copy and the folders are synced, every state has them.
TEST(CrashCheck, FoldersAndCopiesAreRecorded) {
    TestPlatform t;
    t.makeFile("card/a.jpg", "picture");
    t.makeDirectory("library");
    int card, library;
    ASSERT_FALSE(t.openRoot("card", card) || t.openRoot("library", library));
    t.startRecording();
    std::uint64_t bytes;
    ASSERT_FALSE(t.makeDirectory(library, "2003"));
    ASSERT_FALSE(t.copyFile(card, "a.jpg", library, "2003/a.jpg", true, bytes));
    std::size_t copied = t.record().calls.size();
    ASSERT_FALSE(t.syncDirectory("library") || t.syncDirectory("library/2003"));
    std::set<std::string> copies, last;
    forEachCrashState(t.record(), [&](const CrashState& s) {
        const std::string* c = s.file("library/2003/a.jpg");
        if (s.calls == copied) copies.insert(c ? *c : "(none)");
        if (s.calls == t.record().calls.size()) last.insert(c ? *c : "(none)");
    });
    EXPECT_EQ(copies, (std::set<std::string>{"picture", "(none)"}));
    EXPECT_EQ(last, (std::set<std::string>{"picture"}));
}

}  // namespace
}  // namespace tolvane::testing
