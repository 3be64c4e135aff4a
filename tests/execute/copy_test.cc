// Verified copies between two roots: blocks, faults, a kill's leftovers,
// the pass-over of pictures already there, the undo of a copy, and the
// crash check over a copy block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/checksum.h"
#include "crash_check.h"
#include "directory/already_there.h"
#include "directory/copy_lines.h"
#include "directory/library_record.h"
#include "directory/passfiles.h"
#include "execute/copy.h"
#include "execute/executor.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

constexpr std::int64_t kTaken = 1056542400;
constexpr const char* kHeader = "=== 06/25/2003 at 18:40 ===";

Digest checksumOf(const std::string& bytes) {
    DigestMaker sum;
    sum.add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return sum.value();
}

Move copyMove(const std::string& from, const std::string& to) {
    return Move{.from = from,
                .to = to,
                .fromRoot = Root::Target,
                .toRoot = Root::Destination,
                .entry = kNoEntry,
                .recheck = {},
                .carry = Carry::Copy};
}

// A card of three pictures (two of them a group) and a library with its
// folders made; the run in the card, its history there.
struct CopyRun {
    TestPlatform p;
    // The card as the run's target, the library as its destination.
    Roots roots = placed(p);
    int& card = roots.target.handle;
    int& library = roots.destination.handle;
    std::vector<std::pair<std::string, std::string>> pictures = {
        {"DCIM/100/A.JPG", "2003/06/a.jpg"}, {"DCIM/100/A.ARW", "2003/06/a.arw"}, {"DCIM/101/B.JPG", "2003/07/b.jpg"}};

    CopyRun() {
        p.makeFile("card/DCIM/100/A.JPG", "jpeg bytes of A", kTaken);
        p.makeFile("card/DCIM/100/A.ARW", std::string(100, 'r'), kTaken + 1);
        p.makeFile("card/DCIM/101/B.JPG", "jpeg bytes of B, longer", kTaken + 2);
        p.makeDirectory("library/2003/06");
        p.makeDirectory("library/2003/07");
    }
    static Roots placed(Platform& p) {
        Roots roots(p);
        roots.target.whole = "/media/card";
        roots.destination.path = roots.destination.whole = "../library";
        return roots;
    }
    // Copies the pictures (A's two as one group) through the executor.
    // @returns whether the run went to its end.
    // A run that cannot even start (under the fault loop) @returns false.
    bool run(CopyLimits limits = {}, bool record = false) {
        if (p.changeDirectory("card")) return false;
        if (p.openRoot("", card) || p.openRoot("../library", library)) return false;
        if (record) p.startRecording();
        Trace trace(p, {});
        PassFile history(p);
        if (history.openHistory(kHeader)) return false;
        Copier copier(p, history, roots, Root::Target, Root::Destination, true, nullptr, limits);
        Executor executor(p, trace, history, true, nullptr, roots);
        executor.copyWith(&copier);
        MoveGroup group;
        group.moves = {copyMove(pictures[0].first, pictures[0].second), copyMove(pictures[1].first, pictures[1].second)};
        bool done = executor.carryOut(group, nullptr).end == Executed::Done;
        group.moves = {copyMove(pictures[2].first, pictures[2].second)};
        done = done && executor.carryOut(group, nullptr).end == Executed::Done;
        done = executor.finish() && done;
        history.close();
        failed = copier.failed();
        p.changeDirectory("..");
        return done;
    }
    std::string line(std::size_t i) const {
        std::string bytes = p.readFile("card/" + pictures[i].first);
        return historyCopyLine({"/media/card/" + pictures[i].first, pictures[i].second, bytes.size(),
                                kTaken + static_cast<std::int64_t>(i), checksumOf(bytes)});
    }
    // The history as lines with "\r\n".
    std::string history(const std::vector<std::size_t>& copied) const {
        std::string text = std::string(kHeader) + "\r\n";
        for (std::size_t i : copied) text += line(i).insert(line(i).size() - 1, "\r");
        return text;
    }
    // Which pictures the library holds, each with the bytes of its source.
    std::vector<std::size_t> copied() const {
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (!p.has("library/" + pictures[i].second)) continue;
            EXPECT_EQ(p.readFile("library/" + pictures[i].second), p.readFile("card/" + pictures[i].first));
            in.push_back(i);
        }
        return in;
    }
    bool hiddenLeft() const {
        for (const char* folder : {"library/2003/06", "library/2003/07"})
            for (const std::string& name : p.listing(folder))
                if (name.starts_with(".tolvane-copy-")) return true;
        return false;
    }
    std::size_t failed = 0;
};

// Every picture copied, with its time, the card untouched, in blocks of one
// or of all; each history line says where from in full, where to, the
// size, the time and the checksum.
TEST(Copy, CopiesEveryPictureProvenAndRecorded) {
    for (std::size_t block : {1, 2, 64}) {
        SCOPED_TRACE(block);
        CopyRun c;
        ASSERT_TRUE(c.run({.pictures = block}));
        EXPECT_EQ(c.copied(), (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(c.p.readFile("card/tolvane.his"), c.history({0, 1, 2}));
        EXPECT_FALSE(c.hiddenLeft());
        EXPECT_EQ(c.p.listing("card/DCIM/100"), (std::vector<std::string>{"A.ARW", "A.JPG"}));
        FileStatus s;
        ASSERT_EQ(c.p.queryStatus("library/2003/06/a.arw", s), Error{});
        EXPECT_EQ(s.mtime, kTaken + 1);
        EXPECT_EQ(c.p.transcript(), "1>Copied DCIM/100/A.JPG 2003/06/a.jpg\n1>Copied DCIM/100/A.ARW 2003/06/a.arw\n"
                                    "1>Copied DCIM/101/B.JPG 2003/07/b.jpg\n");
    }
}

// A copy that fails or differs is removed and told with its reason, its
// whole group with it, and the run goes on; a full destination stops it,
// and so does a card gone (pulled), once, whether the copy or its read-back
// finds it gone: what was proven before is kept.
TEST(Copy, FailedCopiesAreRemovedAndTold) {
    struct Case {
        const char* what;
        SystemCall call;
        int nth;
        SystemFault fault;
        bool goesOn;
        std::vector<std::size_t> copied;
        const char* err;
    };
    // The paths in full, as the places of the copies give them.
    const Case cases[] = {
        {"read-back differs", SystemCall::ReadAt, 2, SystemFault::OtherBytes, true, {2},
         "2>FAILED, copy /media/card/DCIM/100/A.JPG ../library/2003/06/a.jpg: the copy read back differs from the source\n"},
        {"source unreadable in the copy", SystemCall::CopyBelow, 3, SystemFault::Fail, true, {0, 1},
         "2>FAILED, copy /media/card/DCIM/101/B.JPG ../library/2003/07/b.jpg: Input/output error\n"},
        {"source unreadable on read-back", SystemCall::ReadAt, 3, SystemFault::Fail, true, {2},
         "2>FAILED, copy /media/card/DCIM/100/A.ARW ../library/2003/06/a.arw: Input/output error\n"},
        {"destination full", SystemCall::CopyBelow, 2, SystemFault::Full, false, {},
         "2>STOP, copy /media/card/DCIM/100/A.ARW ../library/2003/06/a.arw: No space left on device\n"},
        {"card gone in the copy", SystemCall::CopyBelow, 3, SystemFault::Gone, false, {0, 1},
         "2>STOP, copy /media/card/DCIM/101/B.JPG ../library/2003/07/b.jpg: Transport endpoint is not connected\n"},
        {"card gone on read-back", SystemCall::ReadAt, 3, SystemFault::Gone, false, {2},
         "2>STOP, copy /media/card/DCIM/100/A.ARW ../library/2003/06/a.arw: Transport endpoint is not connected\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CopyRun c;
        c.p.fail(k.call, k.nth, k.fault);
        EXPECT_EQ(c.run(), k.goesOn);
        EXPECT_EQ(c.copied(), k.copied);
        EXPECT_EQ(c.p.readFile("card/tolvane.his"), c.history(k.copied));
        EXPECT_FALSE(c.hiddenLeft());
        EXPECT_EQ(c.failed, 1u);
        EXPECT_NE(c.p.transcript().find(k.err), std::string::npos) << c.p.transcript();
    }
}

// What any run leaves, whatever failed in it: the card as it was, every
// copy in the library with its source's bytes, every copy recorded there
// with what was recorded (unless the history itself failed: a group goes
// whole, the copies its lines name too), and no hidden name unless its
// removal failed.
void checkAfterAnyRun(const CopyRun& c, bool removalFailed, bool historyFailed) {
    const std::pair<const char*, std::string> card[] = {
        {"card/DCIM/100/A.JPG", "jpeg bytes of A"},
        {"card/DCIM/100/A.ARW", std::string(100, 'r')},
        {"card/DCIM/101/B.JPG", "jpeg bytes of B, longer"}};
    for (const auto& [path, bytes] : card) EXPECT_EQ(c.p.readFile(path), bytes);
    std::vector<std::size_t> copied = c.copied();
    std::string history = c.p.has("card/tolvane.his") ? c.p.readFile("card/tolvane.his") : "";
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        std::string line = c.line(i);
        bool recorded = history.find(line.insert(line.size() - 1, "\r")) != std::string::npos;
        EXPECT_TRUE(!recorded || historyFailed || std::find(copied.begin(), copied.end(), i) != copied.end()) << "recorded, not there: " << i;
    }
    // A group is there whole or not at all, unless a removal failed.
    bool jpeg = c.p.has("library/2003/06/a.jpg"), raw = c.p.has("library/2003/06/a.arw");
    if (!removalFailed) {
        EXPECT_EQ(jpeg, raw);
        EXPECT_FALSE(c.hiddenLeft());
    }
}

// Each raw call of a copy run fails once in turn, or is interrupted (which
// must change nothing), or a read hands back other bytes.  A read error on
// the card or on the copy, and other bytes read back, each fail the one
// group read then, with its reason.
TEST(Copy, FaultLoopOverACopyRun) {
    int counts[kSystemCallKinds];
    std::string cleanHistory;
    {
        CopyRun clean;
        ASSERT_TRUE(clean.run({.pictures = 2}));
        cleanHistory = clean.p.readFile("card/tolvane.his");
        for (int k = 0; k < kSystemCallKinds; ++k) counts[k] = clean.p.calls(static_cast<SystemCall>(k));
    }
    int points = 0;
    for (int k = 0; k < kSystemCallKinds; ++k) {
        auto call = static_cast<SystemCall>(k);
        for (SystemFault fault : {SystemFault::Fail, SystemFault::Interrupt, SystemFault::OtherBytes}) {
            if (fault == SystemFault::OtherBytes && call != SystemCall::ReadAt) continue;
            for (int nth = 1; nth <= counts[k]; ++nth) {
                SCOPED_TRACE(std::string(systemCallName(call)) + " #" + std::to_string(nth) + " " +
                             systemFaultName(fault));
                CopyRun c;
                c.p.fail(call, nth, fault);
                c.run({.pictures = 2});
                if (fault == SystemFault::Interrupt) {
                    EXPECT_EQ(c.p.readFile("card/tolvane.his"), cleanHistory);
                    EXPECT_EQ(c.copied(), (std::vector<std::size_t>{0, 1, 2}));
                }
                bool failed = fault == SystemFault::Fail;
                checkAfterAnyRun(c, failed && call == SystemCall::UnlinkBelow, failed && call == SystemCall::Write);
                if (call == SystemCall::ReadAt && fault != SystemFault::Interrupt) {
                    std::vector<std::size_t> copied = c.copied();
                    EXPECT_EQ(c.failed, 1u);
                    EXPECT_TRUE(copied == std::vector<std::size_t>({0, 1}) || copied == std::vector<std::size_t>({2}));
                    EXPECT_EQ(c.p.readFile("card/tolvane.his"), c.history(copied));
                    const char* why = failed ? ": Input/output error\n" : ": the copy read back differs from the source\n";
                    EXPECT_NE(c.p.transcript().find(why), std::string::npos) << c.p.transcript();
                }
                ++points;
            }
        }
    }
    EXPECT_GT(points, 50);
}

// The hidden names a killed copy left are removed by the next run in their
// folder, regular files only; an interruption leaves none and records only
// what was copied.
TEST(Copy, LeftoversOfAKillAreRemovedAndAnInterruptionLeavesNone) {
    CopyRun c;
    c.p.makeFile("library/2003/06/.tolvane-copy-0.tmp", "half a picture");
    c.p.makeFile("library/2003/06/.tolvane-copy-9.tmp", "another half");
    c.p.makeDirectory("library/2003/06/.tolvane-copy-5.tmp");
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.p.listing("library/2003/06"), (std::vector<std::string>{".tolvane-copy-5.tmp", "a.arw", "a.jpg"}));

    CopyRun i;
    int copies = 0;
    i.p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::CopyFile && ++copies == 2) i.p.interruptedBy = "SIGINT";
    };
    EXPECT_FALSE(i.run());
    EXPECT_EQ(i.copied(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(i.p.readFile("card/tolvane.his"), i.history({0, 1}));
    EXPECT_FALSE(i.hiddenLeft());
}

// At every point of a copy block a power cut leaves each picture in the
// library under one name at most, and the history never records a copy
// the disk lacks.
TEST(Copy, CrashCheckOverACopyBlock) {
    CopyRun c;
    c.p.makeFile("card/tolvane.his", "");  // its name stands before the run
    ASSERT_TRUE(c.run({}, true));
    std::size_t states = 0;
    forEachCrashState(c.p.record(), [&](const CrashState& s) {
        ++states;
        const std::string* history = s.file("card/tolvane.his");
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const std::string* copy = s.file("library/" + c.pictures[i].second);
            std::string line = c.line(i);
            line.insert(line.size() - 1, "\r");
            bool recorded = history && history->find(line) != std::string::npos;
            if (recorded) {
                EXPECT_TRUE(copy && *copy == c.p.readFile("card/" + c.pictures[i].first)) << s.describe(c.p.record());
            }
        }
        for (const auto& [path, content] : s.files)
            if (path.find(".tolvane-copy-") != std::string::npos)
                for (std::size_t i = 0; i < c.pictures.size(); ++i)
                    if (content == c.p.readFile("card/" + c.pictures[i].first) && !content.empty()) {
                        EXPECT_FALSE(s.file("library/" + c.pictures[i].second)) << s.describe(c.p.record());
                    }
    });
    EXPECT_GT(states, 0u);
}

// A picture already in its folder under any name, with its bytes, is
// found.  Bytes are compared whole only with a file of its size whose first
// bytes are the same, each file's first bytes read once: a folder of many
// pictures of one size costs a read of each, not of each pair.
TEST(Copy, AlreadyThereFindsTheSameBytesOnly) {
    CopyRun c;
    const std::string head(70000, 'h');  // longer than the first bytes compared
    c.p.makeFile("card/DCIM/102/C.JPG", head + "tail of C");
    c.p.makeFile("library/2003/06/a_same_size.jpg", "jpeg bytes of Z");
    c.p.makeFile("library/2003/06/old.jpg", "jpeg bytes of A");
    c.p.makeFile("library/2003/06/other.jpg", "something else entirely");
    c.p.makeFile("library/2003/06/same_head.jpg", head + "tail of D");
    ASSERT_EQ(c.p.changeDirectory("card"), Error{});
    ASSERT_FALSE(c.p.openRoot("", c.card));
    ASSERT_FALSE(c.p.openRoot("../library", c.library));
    AlreadyThere there(c.p, c.card, c.library, "../library");
    std::string found;
    EXPECT_FALSE(there.find("DCIM/100/A.JPG", 15, "2003/06", found));
    EXPECT_EQ(found, "2003/06/old.jpg");
    EXPECT_EQ(c.p.calls(Call::SameBytes), 1);  // not with "a_same_size.jpg" before it
    EXPECT_EQ(c.p.calls(Call::OpenBytes), 3);
    EXPECT_FALSE(there.find("DCIM/101/B.JPG", 23, "2003/06", found));
    EXPECT_EQ(found, "");  // "other.jpg" has its size but other bytes
    EXPECT_EQ(c.p.calls(Call::SameBytes), 1);
    EXPECT_FALSE(there.find("DCIM/100/A.JPG", 15, "2003/06", found));
    EXPECT_EQ(c.p.calls(Call::OpenBytes), 6);  // the picture's own, the folder's kept
    EXPECT_FALSE(there.find("DCIM/102/C.JPG", head.size() + 9, "2003/06", found));
    EXPECT_EQ(found, "");  // the same first bytes, the rest not
    EXPECT_EQ(c.p.calls(Call::SameBytes), 3);
    EXPECT_FALSE(there.find("DCIM/100/A.JPG", 15, "2003/07", found));
    EXPECT_EQ(found, "");
    sayAlreadyThere(c.p, "DCIM/100/A.JPG", "2003/06/old.jpg");
    EXPECT_EQ(c.p.transcript(), "1>Passed over DCIM/100/A.JPG: already in 2003/06/old.jpg\n");
}

// Copies the record holds of sources of one name and size (two cards of one
// camera): the checksum chooses which to compare whole, and a copy changed
// since it was recorded is no match.
TEST(Copy, AlreadyThereAsksTheRecordFirst) {
    CopyRun c;
    c.p.makeFile("library/2003/06/first.jpg", "jpeg bytes of Z");
    c.p.makeFile("library/2003/07/second.jpg", "jpeg bytes of A");
    c.p.makeFile("library/2003/07/changed.jpg", "jpeg bytes of a");
    auto line = [](const std::string& from, const std::string& to, const std::string& bytes) {
        return historyCopyLine(CopyRecord{from, to, bytes.size(), kTaken, checksumOf(bytes)});
    };
    LibraryRecord record;
    readLibraryRecordText(std::string(kHeader) + "\n" + line("/c1/A.JPG", "2003/06/first.jpg", "jpeg bytes of Z") +
                              line("/c2/A.JPG", "2003/07/second.jpg", "jpeg bytes of A") +
                              line("/c3/a.jpg", "2003/07/changed.jpg", "jpeg bytes of A"),
                          record);
    ASSERT_EQ(c.p.changeDirectory("card"), Error{});
    ASSERT_FALSE(c.p.openRoot("", c.card));
    ASSERT_FALSE(c.p.openRoot("../library", c.library));
    AlreadyThere there(c.p, c.card, c.library, "../library", &record);
    std::string found;
    EXPECT_FALSE(there.find("DCIM/100/A.JPG", 15, "2003/06", found));
    EXPECT_EQ(found, "2003/07/second.jpg");  // in another folder than the new name's
    EXPECT_EQ(c.p.calls(Call::SameBytes), 1);  // not with first.jpg, whose checksum is another
    std::filesystem::remove(c.p.root() + "/library/2003/07/second.jpg");
    EXPECT_FALSE(there.find("DCIM/100/A.JPG", 15, "2003/07", found));
    EXPECT_EQ(found, "");  // the recorded copy that is left holds other bytes, and counts in no folder
}

// The undo of a copy removes it only while it holds what was recorded.
TEST(Copy, UndoRemovesOnlyAnUnchangedCopy) {
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> edit;
        CopyUndone undone;
    };
    const Case cases[] = {
        {"unchanged", [](TestPlatform&) {}, CopyUndone::Removed},
        {"edited, size and time kept",
         [](TestPlatform& p) { p.makeFile("library/2003/06/a.jpg", "jpeg bytes of X", kTaken); }, CopyUndone::Changed},
        {"touched", [](TestPlatform& p) { p.makeFile("library/2003/06/a.jpg", "jpeg bytes of A", kTaken + 9); },
         CopyUndone::Changed},
        {"gone", [](TestPlatform& p) { std::filesystem::remove(p.root() + "/library/2003/06/a.jpg"); },
         CopyUndone::Gone},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CopyRun c;
        ASSERT_TRUE(c.run());
        k.edit(c.p);
        std::string history = c.p.readFile("card/tolvane.his");
        std::size_t first = history.find("\r\n") + 2;
        CopyRecord record;
        ASSERT_TRUE(readCopyRecord(std::string_view(history).substr(first, history.find("\r\n", first) - first), record));
        c.p.closeRoot(c.library);
        ASSERT_FALSE(c.p.openRoot("library", c.library));
        Error why;
        EXPECT_EQ(removeRecordedCopy(c.p, c.library, record, why), k.undone);
        EXPECT_FALSE(why);
        EXPECT_EQ(c.p.has("library/2003/06/a.jpg"), k.undone == CopyUndone::Changed);
        EXPECT_TRUE(c.p.has("card/DCIM/100/A.JPG"));
    }
}

}  // namespace
}  // namespace tolvane::testing
