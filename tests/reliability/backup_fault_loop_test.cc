// An import with a backup (-copy -backup), with every raw call failing or
// interrupted once in turn, and every read handing back other bytes once.
// Whatever goes wrong: the card is as it was, each drive holds each picture
// once at most with every byte of it, each drive's history records only
// copies it holds, a group is whole on each drive, and a run again without
// the fault leaves both drives holding every picture once, no hidden name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "directory/copy_lines.h"
#include "run/run.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kCard = {
    {"DCIM/100MSDCF/DSC00001.ARW", "raw bytes of one"},
    {"DCIM/100MSDCF/DSC00001.JPG", "jpeg bytes of one"},
    {"DCIM/100MSDCF/DSC00002.JPG", "jpeg bytes of two, longer"},
};

int importOnce(TestPlatform& p) {
    return runCommand({"tolvane", "-noq", "-q", "-g", "-tree", "-to", "lib", "-copy", "-backup", "bak", "-f", "dd", "-u", "/",
                       "-c", "1", "8", "-x", "card"},
                      p);
}

void makeCard(TestPlatform& p) {
    for (const auto& [path, bytes] : kCard) p.makeFile("card/" + path, bytes, 1749902400);
    p.makeDirectory("lib");
    p.makeDirectory("bak");
}

// The pictures `drive` holds, by their card path; a hidden name counts apart.
std::map<std::string, std::string> heldIn(const TestPlatform& p, const std::string& drive, bool& hidden) {
    std::map<std::string, std::string> held;
    for (const auto& e : fs::recursive_directory_iterator(p.root() + "/" + drive)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "tolvane.his" || name == "rtolvane.bat") continue;
        if (name.starts_with(".tolvane-copy-")) {
            hidden = true;
            continue;
        }
        std::string path = fs::relative(e.path(), p.root() + "/" + drive).generic_string();
        std::string bytes = p.readFile(drive + "/" + path);
        std::string card;
        for (const auto& [from, content] : kCard)
            if (content == bytes) card = from;
        EXPECT_FALSE(card.empty()) << drive << "/" << path << " holds bytes of no picture";
        EXPECT_TRUE(held.emplace(card, path).second) << card << " twice in " << drive;
    }
    return held;
}

// What any run leaves in `drive`: a hidden name only where a removal failed,
// and every copy recorded there unless a history line failed.
void checkDrive(const TestPlatform& p, const std::string& drive, bool removalFailed, bool historyFailed) {
    SCOPED_TRACE(drive);
    bool hidden = false;
    std::map<std::string, std::string> held = heldIn(p, drive, hidden);
    if (!removalFailed) {
        EXPECT_FALSE(hidden);
        EXPECT_EQ(held.count("DCIM/100MSDCF/DSC00001.ARW"), held.count("DCIM/100MSDCF/DSC00001.JPG"))
            << "a group split";
    }
    if (historyFailed || !p.has(drive + "/tolvane.his")) return;
    std::istringstream lines(p.readFile(drive + "/tolvane.his"));
    for (std::string line; std::getline(lines, line);) {
        CopyRecord r;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with("copy ") || !readCopyRecord(line, r)) continue;
        std::string card = r.from.substr(r.from.find("/card/") + 6);
        EXPECT_TRUE(held.count(card) && held[card] == r.to) << "recorded, not there: " << line;
    }
}

// Of a call made many times (the status of each hidden name a folder may
// hold, asked before the first copy into it), the first and last few and
// some between.
bool sampled(int nth, int count) { return count <= 64 || nth <= 16 || nth > count - 16 || nth % 97 == 0; }

TEST(BackupFaultLoop, EachRawCallGoesWrongOnceInTurn) {
    int counts[kSystemCallKinds];
    {
        TestPlatform clean;
        makeCard(clean);
        ASSERT_EQ(importOnce(clean), 0) << clean.transcript();
        for (int k = 0; k < kSystemCallKinds; ++k) counts[k] = clean.calls(static_cast<SystemCall>(k));
    }
    int points = 0;
    for (int k = 0; k < kSystemCallKinds; ++k) {
        auto call = static_cast<SystemCall>(k);
        for (SystemFault fault : {SystemFault::Fail, SystemFault::Interrupt, SystemFault::OtherBytes}) {
            if (fault == SystemFault::OtherBytes && call != SystemCall::ReadAt) continue;
            for (int nth = 1; nth <= counts[k]; ++nth) {
                if (!sampled(nth, counts[k])) continue;
                SCOPED_TRACE(std::string(systemCallName(call)) + " #" + std::to_string(nth) + " " +
                             systemFaultName(fault));
                TestPlatform p;
                makeCard(p);
                p.fail(call, nth, fault);
                int status = importOnce(p);
                EXPECT_TRUE(status == 0 || status == 1) << p.transcript();
                if (fault == SystemFault::Interrupt) {
                    EXPECT_EQ(status, 0) << p.transcript();
                }
                for (const auto& [path, bytes] : kCard) EXPECT_EQ(p.readFile("card/" + path), bytes);
                bool failed = fault == SystemFault::Fail;
                for (const char* drive : {"lib", "bak"})
                    checkDrive(p, drive, failed && call == SystemCall::UnlinkBelow, failed && call == SystemCall::Write);

                p.clearFaults();
                fs::current_path(p.root());
                EXPECT_EQ(importOnce(p), 0) << p.transcript();
                for (const char* drive : {"lib", "bak"}) {
                    bool hidden = false;
                    EXPECT_EQ(heldIn(p, drive, hidden).size(), kCard.size()) << drive << "\n" << p.transcript();
                    EXPECT_FALSE(hidden) << drive;
                }
                ++points;
            }
        }
    }
    EXPECT_GT(points, 100);
}

}  // namespace
}  // namespace tolvane::testing
