// -watch in-process: the cards the test platform mounts, each imported once
// while it stays, again when mounted again, and the ending of the watch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

const std::vector<std::string> kImport = {"-import", "-to", "lib"};

class WatchTest : public RunTest {
protected:
    void SetUp() override { p.makeDirectory("lib"); }

    // A card at "NAME" with a picture of 14 June 2025 for each of `files`.
    MountedCard card(const std::string& name, const std::vector<std::string>& files, const std::string& mount,
                     const std::string& label = {}) {
        for (const std::string& f : files) p.makeFile(name + "/DCIM/100CANON/" + f, name + f, noonOf(2025, 6, 14));
        return MountedCard{p.root() + "/" + name, label, mount};
    }

    RunResult watch(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-watch"};
        args.insert(args.end(), kImport.begin(), kImport.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

// A card mounted before the start is imported first; two mounted at once
// later (two readers) next, one after the other, before the watch waits
// again; a card that stays is not imported again on a change of the mounts
// that leaves it (another file system mounted), only when mounted again,
// and then only its new pictures are copied.  SIGTERM in the wait ends the
// watch with status 0: every import was whole.
TEST_F(WatchTest, EachMountingOfACardIsImportedOnce) {
    p.mounted = {card("a", {"IMG_0001.JPG", "IMG_0002.JPG"}, "1", "EOS_DIGITAL")};
    MountedCard b = card("b", {"DSC00001.JPG"}, "2"), c = card("c", {"DSC00002.JPG"}, "3", "NIKON");
    p.mountChanges = {
        [&] {
            p.mounted.insert(p.mounted.end(), {b, c});
        },
        [&] {},  // a tmpfs mounted: the cards as they were
        [&] { p.mounted = {b}; },
        [&] {
            p.makeFile("a/DCIM/100CANON/IMG_0003.JPG", "aIMG_0003.JPG", noonOf(2025, 6, 14));
            p.mounted = {b, MountedCard{p.root() + "/a", "EOS_DIGITAL", "4"}};
        },
    };
    RunResult r = watch();
    EXPECT_EQ(r.status, 0) << r.transcript;
    std::string cardLines;
    for (std::size_t at = r.transcript.find("1>Card "); at != std::string::npos;
         at = r.transcript.find("1>Card ", at + 1))
        cardLines += r.transcript.substr(at, r.transcript.find('\n', at) + 1 - at);
    std::string a = p.root() + "/a";
    EXPECT_EQ(cardLines, "1>Card " + a + " (EOS_DIGITAL)\n1>Card " + p.root() + "/b\n1>Card " + p.root() +
                             "/c (NIKON)\n1>Card " + a + " (EOS_DIGITAL)\n");
    EXPECT_EQ(r.transcript.find("1>Waiting for a card with a DCIM folder; Ctrl-C ends the watch\n1>Card " + a), 0u);
    EXPECT_EQ(count(r.transcript, "1>Copied DCIM/"), 5) << r.transcript;
    EXPECT_EQ(count(r.transcript, "sleep"), 0);
    EXPECT_NE(r.transcript.find("already in 2025/2025-06-14/20250614_0001.jpg"), std::string::npos);
    EXPECT_EQ(p.listing("lib/2025/2025-06-14"),
              (std::vector<std::string>{"20250614_0001.jpg", "20250614_0002.jpg", "20250614_0003.jpg",
                                        "20250614_0004.jpg", "20250614_0005.jpg"}));
    EXPECT_EQ(p.readFile("lib/2025/2025-06-14/20250614_0004.jpg"), "cDSC00002.JPG");
    EXPECT_EQ(p.readFile("lib/2025/2025-06-14/20250614_0005.jpg"), "aIMG_0003.JPG");
    EXPECT_EQ(r.transcript.substr(r.transcript.size() - 25), "1>Watch ended by SIGTERM\n");
    EXPECT_EQ(p.mountWaits, 5);
}

// A card pulled during its import: the reads of the card fail, the import
// says why and ends, the watch goes on; mounted again, the card gets what
// is missing.  The watch ends with status 1, as one import was not whole.
TEST_F(WatchTest, ACardPulledDuringItsImportIsFinishedWhenItComesBack) {
    p.mounted = {card("a", {"IMG_0001.JPG", "IMG_0002.JPG"}, "1")};
    p.fail(Call::CopyFile, 2);
    p.mountChanges = {
        [&] { p.mounted.clear(); },
        [&] {
            p.mounted = {MountedCard{p.root() + "/a", "", "2"}};
        },
    };
    RunResult r = watch();
    EXPECT_EQ(r.status, 1) << r.transcript;
    EXPECT_NE(r.transcript.find("2>The import of " + p.root() + "/a did not end whole\n"), std::string::npos)
        << r.transcript;
    EXPECT_EQ(count(r.transcript, "1>Card "), 2);
    EXPECT_EQ(p.listing("lib/2025/2025-06-14"), (std::vector<std::string>{"20250614_0001.jpg", "20250614_0002.jpg"}));
}

// SIGTERM during an import ends it as an interrupted import ends, then the
// watch, at once: no wait, status 1.
TEST_F(WatchTest, SigtermDuringAnImportEndsTheWatch) {
    p.mounted = {card("a", {"IMG_0001.JPG", "IMG_0002.JPG"}, "1"), card("b", {"IMG_0003.JPG"}, "2")};
    p.beforeCall = [this](Call call, const std::string&) {
        if (call == Call::CopyFile) p.interruptedBy = "SIGTERM";
    };
    RunResult r = watch();
    EXPECT_EQ(r.status, 1) << r.transcript;
    EXPECT_EQ(count(r.transcript, "1>Card "), 1);
    EXPECT_EQ(p.mountWaits, 0);
    EXPECT_FALSE(p.has("lib/2025/2025-06-14/20250614_0002.jpg"));
    EXPECT_NE(r.transcript.find("1>Watch ended by SIGTERM\n"), std::string::npos);
}

// What -watch refuses before it waits, and a mount table that cannot be read.
TEST_F(WatchTest, RefusalsAndAMountTableThatCannotBeRead) {
    struct Case {
        std::vector<std::string> args;
        const char* said;  // with the pause, where the run has one
    } cases[] = {
        {{"-watch", "-copy", "-to", "lib"}, "2>Option -watch needs -import\nsleep 2\n"},
        {{"-watch", "-import", "-to", "lib", "card"}, "2>Option -watch takes no card: it imports each card mounted\n"},
        {{"-undo", "-watch"}, "2>Option -watch cannot be used with -undo\nsleep 2\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.transcript, c.said);
    }
    EXPECT_EQ(p.mountWaits, 0);
    p.listFails = Error{SystemError::NotFound, 0};
    RunResult r = watch();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.transcript,
              "1>Waiting for a card with a DCIM folder; Ctrl-C ends the watch\n"
              "2>Cannot watch the mounted cards: " +
                  p.errorText(p.listFails) + "\n");
}

}  // namespace
}  // namespace tolvane::testing
