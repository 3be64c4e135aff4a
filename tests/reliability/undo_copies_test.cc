// The undo of an import by copies, with every platform call failing in turn
// and at every state a power cut could leave: a copy whose source is no
// longer on the card, or has changed, is never removed; a copy removed has
// its source on the card as recorded and its removal in the history (but
// one the console says was not recorded); no picture is ever lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "crash_check.h"
#include "directory/copy_lines.h"
#include "run/run.h"
#include "run_fixture.h"
#include "test_platform.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

struct Picture {
    const char* source;  // on the card
    const char* copy;    // in the library
};
const Picture kPictures[] = {
    {"DCIM/100MSDCF/DSC00001.JPG", "2025/dsc00001.jpg"},  // gone from the card before the undo
    {"DCIM/100MSDCF/DSC00002.JPG", "2025/dsc00002.jpg"},  // edited on the card, its size kept
    {"DCIM/100MSDCF/DSC00003.JPG", "2025/dsc00003.jpg"},
    {"DCIM/101MSDCF/DSC00004.JPG", "2025/dsc00004.jpg"},
};
const char* const kEdited = "DCIM/100MSDCF/DSC00002.JPX";

// The library after an import by copies, the card as the undo finds it.
void importThenChangeTheCard(TestPlatform& p) {
    for (const Picture& k : kPictures) p.makeFile(std::string("card/") + k.source, k.source, noonOf(2025, 6, 14));
    p.makeDirectory("lib");
    ASSERT_EQ(runCommand({"tolvane", "-noq", "-q", "-copy", "-tree", "-to", "lib", "-f", "yyyy", "-u", "/", "-c", "1",
                          "8", "-x", "card"},
                         p),
              0)
        << p.transcript();
    fs::remove(p.root() + "/card/" + kPictures[0].source);
    p.makeFile(std::string("card/") + kPictures[1].source, kEdited, noonOf(2025, 6, 14));
    p.events.clear();
}

// The card and the library as importThenChangeTheCard leaves them, made
// once and laid out again for each run, the card's path in the records
// made that of the new run's card: an import is most of the cost of a run.
struct Laid {
    std::string root;
    std::vector<std::string> folders;
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
};

const Laid& imported() {
    static const Laid once = [] {
        Laid laid;
        TestPlatform p;
        importThenChangeTheCard(p);
        laid.root = p.root();
        for (const auto& e : fs::recursive_directory_iterator(p.root())) {
            std::string path = fs::relative(e.path(), p.root()).generic_string();
            if (e.is_directory())
                laid.folders.push_back(path);
            else
                laid.files[path] = {p.readFile(path), fs::last_write_time(e.path())};
        }
        return laid;
    }();
    return once;
}

void layOutImported(TestPlatform& p) {
    const Laid& laid = imported();
    for (const std::string& folder : laid.folders) fs::create_directories(p.root() + "/" + folder);
    for (const auto& [path, file] : laid.files) {
        std::string content = file.first;
        for (std::size_t at = content.find(laid.root); at != std::string::npos; at = content.find(laid.root, at + 1))
            content.replace(at, laid.root.size(), p.root());
        std::string whole = p.root() + "/" + path;
        std::ofstream(whole, std::ios::binary) << content;
        fs::last_write_time(whole, file.second);
    }
}

int undo(TestPlatform& p, bool noq) {
    p.input = "y\n";
    return noq ? runCommand({"tolvane", "-noq", "-undo", "lib"}, p) : runCommand({"tolvane", "-undo", "lib"}, p);
}

// Whether the files keep the rules: each picture in the library with its
// bytes, or its source on the card as it was copied; the two whose sources
// are not as recorded always in the library.
void expectNoPictureLost(const std::function<const std::string*(const std::string&)>& file, const std::string& why) {
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
        const std::string* copy = file(std::string("lib/") + kPictures[i].copy);
        const std::string* source = file(std::string("card/") + kPictures[i].source);
        bool inLibrary = copy && *copy == kPictures[i].source;
        bool onCard = source && *source == kPictures[i].source;
        EXPECT_TRUE(inLibrary || onCard) << kPictures[i].source << " is lost " << why;
        if (i < 2) {
            EXPECT_TRUE(inLibrary) << kPictures[i].copy << " removed " << why;
        }
    }
}

std::function<const std::string*(const std::string&)> filesOf(const TestPlatform& p, std::map<std::string, std::string>& read) {
    return [&p, &read](const std::string& path) -> const std::string* {
        if (!p.has(path)) return nullptr;
        return &(read[path] = p.readFile(path));
    };
}

void checkAfterUndo(int status, TestPlatform& p) {
    std::string transcript = p.transcript();
    SCOPED_TRACE(transcript);
    // A fault may end the run before any copy is kept (a "no" for an answer).
    bool kept = transcript.find(": its source ") != std::string::npos;
    EXPECT_TRUE(kept ? status == 1 : status == 0 || status == 1) << status;
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back().kind, ConsoleEvent::Sleep) << "every ending pauses";
    std::map<std::string, std::string> read;
    expectNoPictureLost(filesOf(p, read), "by the undo");
    std::string history = p.readFile("lib/tolvane.his");
    for (const Picture& k : kPictures) {
        if (p.has(std::string("lib/") + k.copy)) continue;
        bool recorded = history.find("uncopy \"" + p.root() + "/card/" + k.source + "\" \"" + k.copy + "\"") !=
                        std::string::npos;
        EXPECT_TRUE(recorded || transcript.find(std::string("STOP, the removal of copy ") + k.copy +
                                                " could not be recorded") != std::string::npos)
            << k.copy << " removed without its line";
    }
    // An undo of that undo, without faults, loses nothing either.
    p.clearFaults();
    fs::current_path(p.root());
    undo(p, true);
    read.clear();
    expectNoPictureLost(filesOf(p, read), "by the undo of the undo");
}

class UndoCopiesFaultLoop : public ::testing::TestWithParam<bool> {};

TEST_P(UndoCopiesFaultLoop, EachCallFailsOnceInTurn) {
    bool noq = GetParam();
    int counts[kCallKinds];
    {
        TestPlatform clean;
        layOutImported(clean);
        int status = undo(clean, noq);
        for (int k = 0; k < kCallKinds; ++k) counts[k] = clean.calls(static_cast<Call>(k));
        checkAfterUndo(status, clean);
    }
    for (int k = 0; k < kCallKinds; ++k)
        for (int nth = 1; nth <= counts[k]; ++nth) {
            SCOPED_TRACE(std::string(callName(static_cast<Call>(k))) + " #" + std::to_string(nth));
            TestPlatform p;
            layOutImported(p);
            p.fail(static_cast<Call>(k), nth);
            checkAfterUndo(undo(p, noq), p);
        }
}

INSTANTIATE_TEST_SUITE_P(Reliability, UndoCopiesFaultLoop, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "noq" : "two_pass"); });

// At every point of the undo a power cut leaves no picture lost.
TEST(UndoCopies, EveryStateAPowerCutLeavesKeepsEveryPicture) {
    TestPlatform p;
    importThenChangeTheCard(p);
    p.startRecording();
    ASSERT_EQ(undo(p, true), 1) << p.transcript();
    std::size_t states = 0;
    forEachCrashState(p.record(), [&](const CrashState& s) {
        ++states;
        expectNoPictureLost([&s](const std::string& path) { return s.file(path); }, s.describe(p.record()));
    });
    EXPECT_GT(states, 0u);
}

}  // namespace
}  // namespace tolvane::testing
