// -verify DIR: a library checked against its history, every finding said,
// nothing written into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/checksum.h"
#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

// A card's folder as a whole path of the system, where a move came from.
#if defined(_WIN32)
const std::string kCard = "E:/DCIM";
#else
const std::string kCard = "/media/card";
#endif

std::string digestOf(const std::string& bytes, Digest::Kind kind = Digest::Kind::Xxh128) {
    DigestMaker sum(kind);
    sum.add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return digestText(sum.value());
}

std::string recorded(const std::string& bytes) {
    return "recorded " + std::to_string(bytes.size()) + " bytes " + digestOf(bytes);
}

// A library that an import by copies filled with seven pictures,
// pics/00001.jpg to pics/00007.jpg.
class VerifyTest : public RunTest {
protected:
    void SetUp() override {
        for (int n = 1; n <= kPictures; ++n)
            p.makeFile("card/DCIM/100/DSC0000" + std::to_string(n) + ".JPG", content(n));
        p.makeDirectory("lib");
        RunResult import = run({"-noq", "-q", "-tree", "-to", "lib", "-copy", "-u", "pics/", "-c", "4", "8", "-x",
                                "card/DCIM"});
        ASSERT_EQ(import.status, 0) << import.transcript;
    }

    static constexpr int kPictures = 7;
    static std::string content(int n) { return std::string(100 * n, static_cast<char>('a' + n)); }
    static std::string copy(int n) { return "pics/0000" + std::to_string(n) + ".jpg"; }
    std::string path(int n) const { return p.root() + "/lib/" + copy(n); }
};

// The history and each file read once, each file's pages dropped first;
// nothing written anywhere.
TEST_F(VerifyTest, AnIntactLibraryIsCheckedWithoutAWrite) {
    int reads = p.calls(Call::ReadBelow), fetches = p.calls(Call::FetchFromDevice);
    std::vector<std::string> order;
    p.beforeCall = [&order](Call call, const std::string& name) {
        if (call == Call::FetchFromDevice || call == Call::ReadBelow) order.push_back(callName(call) + (" " + name));
    };
    p.startRecording();
    RunResult r = run({"-verify", "lib"});
    EXPECT_EQ(r.transcript, "1>Checked 7 files: 0 changed, 0 missing\nsleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.calls(Call::ReadBelow) - reads, 1 + kPictures);
    EXPECT_EQ(p.calls(Call::FetchFromDevice) - fetches, kPictures);
    for (const RecordedCall& call : p.record().calls)
        if (call.kind != RecordedCall::Close && (call.kind != RecordedCall::Open || call.mode != OpenMode::Read))
            ADD_FAILURE() << describeCall(call);
    for (int n = 1; n <= kPictures; ++n) {
        auto fetched = std::find(order.begin(), order.end(), callName(Call::FetchFromDevice) + (" " + copy(n)));
        EXPECT_LT(fetched, std::find(order.begin(), order.end(), callName(Call::ReadBelow) + (" " + copy(n))));
    }
}

// What an undo removed is no longer the library's, and what a run again
// copies back is again.
TEST_F(VerifyTest, ChecksWhatTheLibraryHoldsAfterAnUndo) {
    ASSERT_EQ(run({"-noq", "-q", "-nopause", "-undo", "lib"}).status, 0);
    EXPECT_FALSE(p.has("lib/" + copy(1)));
    EXPECT_EQ(run({"-nopause", "-verify", "lib"}).transcript, "1>Checked 0 files: 0 changed, 0 missing\n");
    ASSERT_EQ(run({"-noq", "-q", "-nopause", "-undo", "lib"}).status, 0);
    EXPECT_EQ(run({"-nopause", "-verify", "lib"}).transcript, "1>Checked 7 files: 0 changed, 0 missing\n");
}

// A flipped byte, a cut file, a removed one, one renamed by hand, a folder
// in a file's place, a file that cannot be read: one line each, in the
// order of the history, and the count.
TEST_F(VerifyTest, EveryDamageIsOneFinding) {
    std::string flipped = content(1);
    flipped[50] = 'X';
    p.makeFile("lib/" + copy(1), flipped);
    fs::resize_file(path(2), 3);
    fs::remove(path(3));
    fs::rename(path(4), p.root() + "/lib/pics/renamed.jpg");
    fs::remove(path(5));
    fs::create_directory(path(5));
    p.fail(Call::ReadBelow, 1, copy(6));
    RunResult r = run({"-nopause", "-verify", "lib"});
    EXPECT_EQ(r.transcript, "1>Changed pics/00001.jpg: " + recorded(content(1)) + ", found 100 bytes " +
                                digestOf(flipped) + "\n" +
                                "1>Changed pics/00002.jpg: " + recorded(content(2)) + ", found 3 bytes\n" +
                                "1>Missing pics/00003.jpg: " + recorded(content(3)) + ", found nothing\n" +
                                "1>Missing pics/00004.jpg: " + recorded(content(4)) + ", found nothing\n" +
                                "1>Changed pics/00005.jpg: " + recorded(content(5)) + ", found a directory\n" +
                                "1>Unreadable pics/00006.jpg: " + recorded(content(6)) + ", found " +
                                p.errorText({SystemError::Other, 0}) + "\n" +
                                "1>Checked 7 files: 3 changed, 2 missing, 1 unreadable\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.readFile("lib/pics/renamed.jpg"), content(4));
}

// Every raw call under the check failing in turn, interrupted, or reading
// other bytes than the file holds: an interrupted call changes nothing, and
// the check never calls the library intact unless it read every file whole
// and as recorded; a read that fails or gives other bytes ends in status 1.
TEST_F(VerifyTest, NoFaultPassesAFileItDidNotReadWhole) {
    const std::string intact = "1>Checked 7 files: 0 changed, 0 missing\n";
    std::vector<int> before(kSystemCallKinds), made(kSystemCallKinds);
    for (int c = 0; c < kSystemCallKinds; ++c) before[c] = p.calls(static_cast<SystemCall>(c));
    ASSERT_EQ(run({"-nopause", "-verify", "lib"}).transcript, intact);
    for (int c = 0; c < kSystemCallKinds; ++c) made[c] = p.calls(static_cast<SystemCall>(c)) - before[c];
    for (int c = 0; c < kSystemCallKinds; ++c) {
        auto call = static_cast<SystemCall>(c);
        for (int nth = 1; nth <= made[c]; ++nth)
            for (SystemFault fault : {SystemFault::Fail, SystemFault::Interrupt, SystemFault::OtherBytes}) {
                if (fault == SystemFault::OtherBytes && call != SystemCall::ReadAt) continue;
                SCOPED_TRACE(std::string(systemCallName(call)) + " #" + std::to_string(nth) + " " +
                             systemFaultName(fault));
                p.clearFaults();
                p.fail(call, p.calls(call) + nth, fault);
                RunResult r = run({"-nopause", "-verify", "lib"});
                if (fault == SystemFault::Interrupt || r.status == 0) {
                    EXPECT_EQ(r.transcript, intact);
                }
                // The first read is the history's, whose other bytes may
                // fall in a line that says nothing of the files.
                if (call == SystemCall::ReadAt && nth > 1 && fault != SystemFault::Interrupt) {
                    EXPECT_EQ(r.status, 1) << r.transcript;
                }
            }
    }
}

// A run that holds the library (an import in progress) is waited for, as
// long as it takes, unless the check is asked to stop meanwhile.
TEST_F(VerifyTest, WaitsForARunThatHoldsTheLibrary) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "let go of");
        int tries = 0;
        p.directoryBusy = true;
        p.interruptedBy = nullptr;
        p.beforeCall = [&](Call call, const std::string&) {
            if (call != Call::LockDirectory || ++tries < 3) return;
            if (stopped) p.interruptedBy = "SIGINT";
            else p.directoryBusy = false;
        };
        RunResult r = run({"-verify", "lib"});
        EXPECT_EQ(r.transcript, "2>Waiting for another run of tolvane in lib\n" +
                                    std::string(stopped ? "2>STOP, interrupted by SIGINT: nothing checked\n"
                                                        : "1>Checked 7 files: 0 changed, 0 missing\n") +
                                    "sleep 2\n");
        EXPECT_EQ(r.status, stopped ? 1 : 0);
    }
}

// On a terminal the check shows how far it is, and clears the line before
// it says anything else.
TEST_F(VerifyTest, ShowsItsProgressOnATerminal) {
    p.terminal = true;
    p.beforeCall = [this](Call call, const std::string&) {
        if (call == Call::ReadBelow) p.now += 1;
    };
    fs::remove(path(7));
    RunResult r = run({"-nopause", "-verify", "lib"});
    EXPECT_EQ(r.status, 1);
    std::size_t first = r.transcript.find("2>\rChecking 1 of 7 files, 100 B of 2.7 KiB, 100 B/s, 0:27 left\r");
    std::size_t last = r.transcript.find("Checking 6 of 7 files, 2.1 of 2.7 KiB, 350 B/s, 0:02 left");
    std::size_t missing = r.transcript.find("1>Missing pics/00007.jpg");
    EXPECT_NE(first, std::string::npos) << r.transcript;
    EXPECT_LT(first, last);
    EXPECT_LT(last, missing);
    EXPECT_TRUE(r.transcript.ends_with("1>Checked 7 files: 0 changed, 1 missing\n")) << r.transcript;
}

// A history of older runs: a copy's sum of 16 hex digits is checked with
// that sum, and a picture moved in, with no sum at all, can only be found.
TEST(Verify, AnOldHistoryIsCheckedWithItsOwnSum) {
    TestPlatform p;
    const std::string bytes = "the bytes of an old copy";
    p.makeFile("lib/2019/a.jpg", bytes);
    p.makeFile("lib/2019/b.jpg", "moved in");
    std::string sum = digestOf(bytes, Digest::Kind::Legacy64);
    ASSERT_EQ(sum.size(), 16u);
    p.makeFile("lib/tolvane.his", "=== 05/01/2019 at 10:00 ===\r\nfolder \"2019\"\r\n"
                                  "copy \"" + kCard + "/DSC00001.JPG\" \"2019/a.jpg\" " +
                                      std::to_string(bytes.size()) + " 1556704800 " + sum +
                                      "\r\nmove \"" + kCard + "/DSC00002.JPG\" \"2019/b.jpg\"\r\n");
    EXPECT_EQ(runCommand({"tolvane", "-nopause", "-verify", "lib"}, p), 0);
    std::string changed = bytes;
    changed[0] = 'T';
    p.makeFile("lib/2019/a.jpg", changed);
    fs::remove(p.root() + "/lib/2019/b.jpg");
    EXPECT_EQ(runCommand({"tolvane", "-nopause", "-verify", "lib"}, p), 1);
    EXPECT_EQ(p.transcript(), "1>Checked 2 files: 0 changed, 0 missing\n1>Changed 2019/a.jpg: recorded 24 bytes " +
                                  sum + ", found 24 bytes " + digestOf(changed, Digest::Kind::Legacy64) +
                                  "\n1>Missing 2019/b.jpg: recorded by a move, found nothing\n"
                                  "1>Checked 2 files: 1 changed, 1 missing\n");
}

TEST(Verify, ALibraryWithoutAHistoryCannotBeChecked) {
    TestPlatform p;
    p.makeDirectory("lib");
    EXPECT_EQ(runCommand({"tolvane", "-verify", "lib"}, p), 1);
    EXPECT_EQ(p.transcript(), "2>Cannot check lib: there is no tolvane.his in it\nsleep 2\n");
}

}  // namespace
}  // namespace tolvane::testing
