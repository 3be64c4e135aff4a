// -backup: an import by copies into a library and a backup drive at once,
// each drive standing alone, filled in again by a later run.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// A card of four pictures over two days, an empty library and backup.
class BackupTest : public RunTest {
protected:
    struct Picture {
        const char* card;
        const char* drive;
    };
    static constexpr Picture kPictures[] = {
        {"DCIM/100/DSC00001.ARW", "2025/20250614/dsc00001.arw"},
        {"DCIM/100/DSC00001.JPG", "2025/20250614/dsc00001.jpg"},
        {"DCIM/100/DSC00002.JPG", "2025/20250615/dsc00002.jpg"},
        {"DCIM/101/DSC00003.JPG", "2025/20250615/dsc00003.jpg"},
    };

    void SetUp() override {
        for (const Picture& k : kPictures) {
            int day = std::string(k.drive).find("0614") != std::string::npos ? 14 : 15;
            p.makeFile(std::string("card/") + k.card, std::string("bytes of ") + k.card, noonOf(2025, 6, day));
        }
        p.makeDirectory("lib");
        p.makeDirectory("bak");
    }

    static std::vector<std::string> import(std::vector<std::string> head, bool backup = true) {
        for (const char* a : {"-tree", "-to", "lib", "-copy"}) head.push_back(a);
        if (backup) head.insert(head.end(), {"-backup", "bak"});
        for (const char* a : {"-f", "yyyy", "-u", "/", "-f", "yyyy", "-f", "mm", "-f", "dd", "-u", "/", "-c", "1",
                              "8", "-x", "card"})
            head.push_back(a);
        return head;
    }

    // Which pictures `drive` holds, each with every byte of its card file.
    std::vector<std::size_t> held(const std::string& drive) {
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < std::size(kPictures); ++i) {
            std::string copy = drive + "/" + kPictures[i].drive;
            if (!p.has(copy)) continue;
            EXPECT_EQ(p.readFile(copy), p.readFile(std::string("card/") + kPictures[i].card)) << copy;
            in.push_back(i);
        }
        return in;
    }

    // The copy lines of the last run in `drive`'s history, by picture.
    std::vector<std::size_t> recorded(const std::string& drive) {
        std::string history = p.has(drive + "/tolvane.his") ? p.readFile(drive + "/tolvane.his") : "";
        std::string last = history.substr(history.rfind("==="));
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < std::size(kPictures); ++i)
            if (last.find(std::string("\" \"") + kPictures[i].drive + "\" ") != std::string::npos) in.push_back(i);
        return in;
    }

    bool hiddenLeft() {
        for (const char* drive : {"lib", "bak"})
            for (const char* day : {"/2025/20250614", "/2025/20250615"})
                for (const std::string& name : p.has(drive + std::string(day)) ? p.listing(drive + std::string(day))
                                                                               : std::vector<std::string>{})
                    if (name.starts_with(".tolvane-copy-")) return true;
        return false;
    }

    const std::vector<std::size_t> all = {0, 1, 2, 3};
};

// Both modes: every picture in both drives with every byte of the card, the
// same copy lines in each drive's own history, the card copied from once
// per picture (the backup's copies come from the proven library copies),
// and the plan's batch file lists both copies of each picture.
TEST_F(BackupTest, BothDrivesHoldEveryPictureFromOneCopyOfTheCard) {
    for (bool noq : {true, false}) {
        SCOPED_TRACE(noq ? "-noq" : "two passes");
        for (const char* drive : {"lib", "bak"}) fs::remove_all(p.root() + "/" + drive + "/2025");
        p.input = "y\n";
        int fromCard = 0, fromLibrary = 0;
        p.beforeCall = [&](Call call, const std::string& name) {
            if (call == Call::CopyFile) ++(name.starts_with("DCIM/") ? fromCard : fromLibrary);
        };
        RunResult r = run(import({noq ? "-noq" : "-q"}));
        p.beforeCall = nullptr;
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(held("lib"), all);
        EXPECT_EQ(held("bak"), all);
        EXPECT_EQ(recorded("lib"), all);
        EXPECT_EQ(recorded("bak"), all);
        EXPECT_EQ(fromCard, 4);
        EXPECT_EQ(fromLibrary, 4);
        EXPECT_FALSE(hiddenLeft());
        std::string bak = p.readFile("bak/tolvane.his"), lib = p.readFile("lib/tolvane.his");
        // The same folder and copy lines, and in the library where the backup is.
        EXPECT_EQ(bak.substr(bak.rfind("===")) + "backup \"" + p.root() + "/bak\"\r\n", lib.substr(lib.rfind("===")));
        if (noq) continue;
        std::string batch = p.readFile("lib/rtolvane.bat");
        std::size_t copies = 0;
        for (std::size_t at = batch.find("copy /-Y"); at != std::string::npos; at = batch.find("copy /-Y", at + 1))
            ++copies;
        EXPECT_EQ(copies, 8u) << batch;
        EXPECT_NE(batch.find("bak\\2025\\20250615\\dsc00002.jpg\""), std::string::npos) << batch;
    }
}

// Run again, each drive gets what it lacks, copied from the card into that
// drive only, at the path the other holds the picture by; a backup not
// given the first time is filled whole.  Then everything is passed over, and
// a picture gone from the card and from one drive is said.
TEST_F(BackupTest, ARunAgainFillsInWhatEitherDriveLacks) {
    ASSERT_EQ(run(import({"-noq", "-q"}, false)).status, 0);
    RunResult r = run(import({"-noq"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(held("bak"), all);
    EXPECT_EQ(recorded("bak"), all);
    EXPECT_TRUE(recorded("lib").empty());
    EXPECT_NE(r.transcript.find("1>DCIM/100/DSC00002.JPG is in the library as 2025/20250615/dsc00002.jpg already: "
                                "copied into the backup only\n"),
              std::string::npos)
        << r.transcript;

    fs::remove(p.root() + "/bak/" + kPictures[1].drive);
    fs::remove(p.root() + "/lib/" + kPictures[3].drive);
    r = run(import({"-noq"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(held("lib"), all);
    EXPECT_EQ(held("bak"), all);
    EXPECT_EQ(recorded("lib"), std::vector<std::size_t>{3});
    EXPECT_EQ(recorded("bak"), std::vector<std::size_t>{1});
    EXPECT_NE(r.transcript.find("1>DCIM/101/DSC00003.JPG is in the backup as 2025/20250615/dsc00003.jpg already: "
                                "copied into the library only\n"),
              std::string::npos)
        << r.transcript;

    r = run(import({"-noq"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transcript.find("1>Copied DCIM"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("1>Passed over DCIM/100/DSC00001.ARW: already in 2025/20250614/dsc00001.arw\n"),
              std::string::npos);

    // Gone from the card and from one drive: said, not copied drive to drive.
    fs::remove(p.root() + "/card/" + kPictures[2].card);
    fs::remove(p.root() + "/bak/" + kPictures[2].drive);
    r = run(import({"-noq", "-q"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.transcript.find("1>DCIM/100/DSC00002.JPG is no longer in "), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find(": it is in the library as 2025/20250615/dsc00002.jpg, not in the backup\n"),
              std::string::npos);
    EXPECT_FALSE(p.has(std::string("bak/") + kPictures[2].drive));
}

// A backup copy that fails fails its picture, with the reason and status 1:
// the library copy stays and is recorded, the closing lines say what each
// drive holds, and a run again fills the backup in.  A name the backup holds
// for another file fails the same way and keeps that file; the hidden names a
// killed run left in the backup go.
TEST_F(BackupTest, AFailedBackupCopyFailsThePictureAndKeepsTheLibraryCopy) {
    p.makeFile("bak/2025/20250615/dsc00003.jpg", "another picture");
    p.makeFile("bak/2025/20250614/.tolvane-copy-0.tmp", "half a copy");
    p.fail(Call::CopyFile, 1, "2025/20250615/dsc00002.jpg");  // the backup's copy reads the library's
    RunResult r = run(import({"-noq", "-q"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.transcript.ends_with("sleep 20\n")) << r.transcript;
    for (const char* failed : {"DSC00002.JPG ", "DSC00003.JPG "}) {
        // The picture and the backup copy said in full.
        std::size_t at = r.transcript.find(std::string("/DCIM/10") + (failed[7] == '2' ? "0/" : "1/") + failed);
        ASSERT_NE(at, std::string::npos) << r.transcript;
        at = r.transcript.rfind("2>FAILED, copy ", at);
        ASSERT_NE(at, std::string::npos) << r.transcript;
        std::string line = r.transcript.substr(at, r.transcript.find('\n', at) - at);
        EXPECT_NE(line.find("bak"), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(failed[7] == '2' ? p.errorText({SystemError::Other, 0}) : "the name is taken"))
            << line;
    }
    EXPECT_EQ(held("lib"), all);
    EXPECT_EQ(recorded("lib"), all);
    EXPECT_EQ(recorded("bak"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(p.readFile("bak/2025/20250615/dsc00003.jpg"), "another picture");
    EXPECT_FALSE(hiddenLeft());
    std::string top = p.root() + "/";
    EXPECT_NE(r.transcript.find("1>" + top + "lib holds 4 of the 4 pictures of " + top + "card\n1>" + top +
                                "bak holds 2 of the 4 pictures of " + top + "card\n"),
              std::string::npos)
        << r.transcript;

    fs::remove(p.root() + "/bak/2025/20250615/dsc00003.jpg");
    r = run(import({"-noq", "-q"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(held("bak"), all);
    EXPECT_EQ(recorded("bak"), (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(recorded("lib").empty());
}

// A backup that fills up part way stops the run as a full library does:
// every copy proven before is recorded, nothing partial is left, and a run
// again after it grows copies the rest into the backup only.
TEST_F(BackupTest, AFullBackupStopsTheRunAndARunAgainFillsItIn) {
    p.fail(SystemCall::CopyBelow, 6, SystemFault::Full);  // the library's four, then the backup's second
    RunResult r = run(import({"-noq", "-q"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("/DCIM/100/DSC00001.JPG "), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("2>STOP, copy "), std::string::npos) << r.transcript;
    EXPECT_EQ(held("lib"), all);
    EXPECT_EQ(recorded("lib"), all);
    EXPECT_EQ(held("bak"), std::vector<std::size_t>{0});
    EXPECT_EQ(recorded("bak"), std::vector<std::size_t>{0});
    EXPECT_FALSE(hiddenLeft());

    r = run(import({"-noq", "-q"}));
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(held("bak"), all);
    EXPECT_EQ(recorded("bak"), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_TRUE(recorded("lib").empty());
}

// -undo LIB reaches the backup the import copied into, as the library's
// history records it: the copies go from both drives, and an undo of the
// undo copies them again into both.  A backup not there is said, status 1,
// and its copies stay.
TEST_F(BackupTest, AnUndoOfTheLibraryReachesTheBackup) {
    ASSERT_EQ(run(import({"-noq", "-q"})).status, 0);
    RunResult r = run({"-noq", "-undo", "lib"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("1>In the backup " + p.root()), std::string::npos) << r.transcript;
    EXPECT_TRUE(held("lib").empty());
    EXPECT_TRUE(held("bak").empty());
    EXPECT_EQ(p.listing("card/DCIM/100").size(), 3u);

    p.input = "y\n";  // one question for both drives
    r = run({"-q", "-undo", "lib"});
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(held("lib"), all);
    EXPECT_EQ(held("bak"), all);

    fs::rename(p.root() + "/bak", p.root() + "/gone");
    r = run({"-noq", "-q", "-undo", "lib"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("2>The backup " + p.root()), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find(" is not there: its copies stay\n"), std::string::npos) << r.transcript;
    EXPECT_TRUE(held("lib").empty());
    EXPECT_EQ(p.listing("gone/2025/20250615").size(), 2u);
}

// What ends the run before anything is listed.
TEST_F(BackupTest, RefusesABackupItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-noq", "-tree", "-to", "lib", "-backup", "bak", "-x", "card"}, "2>Option -backup needs -copy\n"},
        {{"-noq", "-tree", "-to", "lib", "-copy", "-backup"}, "2>No directory specified after -backup option.\n"},
        {import({"-noq", "-backup", "lib"}, false), "2>Cannot copy into lib: it is DESTDIR\n"},
        {import({"-noq", "-backup", "nothere"}, false), "2>Cannot copy into nothere: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.err);
        RunResult r = run(k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.transcript.starts_with(k.err)) << r.transcript;
        EXPECT_FALSE(p.has("lib/2025") || p.has("bak/2025") || p.has("lib/tolvane.his"));
    }
}

}  // namespace
}  // namespace tolvane::testing
