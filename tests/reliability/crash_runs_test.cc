// Whole runs under the crash check: every state a power cut could leave at
// any point of a -noq run, a two-pass run, a group run and an undo, on a
// plain file system and on one played as exFAT, keeps the rules of a run:
//   1. every picture is there under exactly one name, with its bytes;
//   2. the history never records a rename that the state does not show,
//      but for those recorded after the target directory's last sync, and
//      it lacks none done before its own last sync;
//   3. number.nxt is never behind a number that a surviving name uses.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "crash_check.h"
#include "run/run.h"

namespace tolvane::testing {
namespace {

const std::string kHistory = "=== 06/24/2003 at 09:00 ===\r\nrename DSC00001.JPG cm0040.jpg\r\n";

struct CrashRun {
    const char* title;
    std::vector<std::string> args;
    std::string input;
    bool groups = false;
    std::vector<std::string> before;  // a run made first, unrecorded (for an undo)
};
void PrintTo(const CrashRun& r, std::ostream* os) { *os << r.title; }

struct FileSystem {
    const char* title;
    bool exfat;
};
void PrintTo(const FileSystem& f, std::ostream* os) { *os << f.title; }

using Names = std::map<std::string, std::string>;  // content: name in card

std::vector<std::pair<std::string, std::string>> renameLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("rename ", 0) != 0) continue;
        std::size_t blank = line.find(' ', 7);
        lines.push_back({line.substr(7, blank - 7), line.substr(blank + 1)});
    }
    return lines;
}

// Where each picture is in `state`; fails on one lost, changed or there twice.
Names picturesIn(const std::map<std::string, std::string>& files, const Names& pictures) {
    Names at;
    for (const auto& [path, content] : files) {
        if (path.rfind("card/", 0) != 0 || path == "card/tolvane.his" || path == "card/rtolvane.bat" ||
            path == "card/.rtolvane.bat.new")
            continue;
        EXPECT_TRUE(pictures.count(content)) << path << " holds what no picture held: " << content;
        EXPECT_TRUE(at.emplace(content, path.substr(5)).second) << content << " is there twice";
    }
    for (const auto& [content, name] : pictures) EXPECT_TRUE(at.count(content)) << content << " is lost";
    return at;
}

// What the record says up to a point: how many history lines had been
// written when the history and the target directory were last synced, and
// how many renames had been made since the history's last sync.
struct Progress {
    std::size_t lines = 0, linesAtHistorySync = 0, linesAtDirectorySync = 0, renamesSinceHistorySync = 0;
};
Progress progressAt(const CallRecord& record, std::size_t point) {
    Progress p;
    std::set<SystemHandle> history;
    for (std::size_t i = 0; i < point; ++i) {
        const RecordedCall& c = record.calls[i];
        if (c.kind == RecordedCall::Open && c.path == "card/tolvane.his") history.insert(c.file);
        if (c.kind == RecordedCall::Close) history.erase(c.file);
        bool own = history.count(c.file) > 0;
        if (c.kind == RecordedCall::Write && own) p.lines += renameLines(c.bytes).size();
        if (c.kind == RecordedCall::SyncFile && own) {
            p.linesAtHistorySync = p.lines;
            p.renamesSinceHistorySync = 0;
        }
        if (c.kind == RecordedCall::SyncDirectory && c.path == "card") p.linesAtDirectorySync = p.lines;
        if (c.kind == RecordedCall::Rename && c.path.rfind("card/", 0) == 0 && c.to != "card/rtolvane.bat")
            ++p.renamesSinceHistorySync;
    }
    return p;
}

// The rules over one state.  `chains` is each picture's names in the order
// the whole run gave them.
void checkState(const CrashState& s, const CallRecord& record, const std::string& start, const Names& pictures,
                const std::map<std::string, std::vector<std::string>>& chains) {
    SCOPED_TRACE(s.describe(record));
    Names at = picturesIn(s.files, pictures);  // 1
    const std::string* history = s.file("card/tolvane.his");
    ASSERT_TRUE(history && history->rfind(start, 0) == 0) << "the history before the run is lost";
    auto lines = renameLines(history->substr(start.size()));
    Progress progress = progressAt(record, s.calls);
    // 2: the lines written before the target directory's sync are shown, and
    // the state is no further on than the lines lost since the history's.
    EXPECT_GE(lines.size(), progress.linesAtHistorySync);
    std::map<std::string, std::size_t> recorded, sure;  // content: renames the history holds
    std::map<std::string, std::string> contentOf;
    for (const auto& [content, name] : pictures) contentOf[name] = content;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto found = contentOf.find(lines[i].first);
        ASSERT_NE(found, contentOf.end()) << "a history line names no picture: " << lines[i].first;
        std::string content = found->second;
        contentOf.erase(found);
        contentOf[lines[i].second] = content;
        ++recorded[content];
        if (i < progress.linesAtDirectorySync) ++sure[content];
    }
    std::size_t ahead = 0;
    for (const auto& [content, chain] : chains) {
        auto where = std::find(chain.begin(), chain.end(), at[content]);
        ASSERT_NE(where, chain.end()) << content << " has a name the run never gave it: " << at[content];
        auto step = static_cast<std::size_t>(where - chain.begin());
        EXPECT_GE(step, sure[content]) << content << ": the history records a rename the disk does not show";
        if (step > recorded[content]) ahead += step - recorded[content];
    }
    EXPECT_LE(ahead, progress.renamesSinceHistorySync) << "renames missing from a synced history";
    // A second passes every ten renames: a block is at most that long, and a group.
    EXPECT_LE(progress.renamesSinceHistorySync, 10u + 3u) << "a block of renames without a sync";
    // 3
    const std::string* counter = s.file("number.nxt");
    ASSERT_TRUE(counter) << "number.nxt is lost";
    long value = std::atol(counter->c_str());
    static const std::regex numbered("cm(\\d{4})\\..*");
    for (const auto& [content, name] : at) {
        std::smatch m;
        if (std::regex_match(name, m, numbered)) {
            EXPECT_GT(value, std::stol(m[1])) << name << " beyond " << *counter;
        }
    }
}

class CrashRuns : public ::testing::TestWithParam<std::tuple<CrashRun, FileSystem>> {};

TEST_P(CrashRuns, EveryStateAPowerCutLeavesKeepsTheRules) {
    const auto& [r, fs] = GetParam();
    TestPlatform t;
    if (fs.exfat) t.playExfat();
    t.makeFile("number.nxt", "41\n");
    Names pictures;  // content: name
    for (int i = 2; i <= 45; ++i) {
        // Under -g three members an exposure: raw, JPEG and sidecar.
        static const char* const kinds[] = {"ARW", "JPG", "XMP"};
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.%s", 100 + (r.groups ? i / 3 : i), r.groups ? kinds[i % 3] : "JPG");
        std::string content = "picture " + std::to_string(i);
        t.makeFile(std::string("card/") + name, content);
        pictures[content] = name;
    }
    t.makeFile("card/tolvane.his", kHistory);
    if (!r.before.empty()) {
        std::vector<std::string> argv{"tolvane"};
        argv.insert(argv.end(), r.before.begin(), r.before.end());
        ASSERT_EQ(runCommand(argv, t), 0) << t.transcript();
        for (const auto& [from, to] : renameLines(t.readFile("card/tolvane.his").substr(kHistory.size())))
            for (auto& [content, name] : pictures)
                if (name == from) name = to;
    }
    const std::string start = t.readFile("card/tolvane.his");
    t.input = r.input;
    // A second passes every ten renames, so that blocks end inside the run too.
    int renames = 0;
    t.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::Rename && ++renames % 10 == 0) ++t.now;
    };
    t.startRecording();
    std::vector<std::string> argv{"tolvane", "-nopause"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    ASSERT_EQ(runCommand(argv, t), 0) << t.transcript();
    ASSERT_GT(renames, 20);

    std::map<std::string, std::vector<std::string>> chains;
    for (const auto& [content, name] : pictures) chains[content] = {name};
    std::map<std::string, std::string> contentOf;
    for (const auto& [content, name] : pictures) contentOf[name] = content;
    for (const auto& [from, to] : renameLines(t.readFile("card/tolvane.his").substr(start.size()))) {
        std::string content = contentOf[from];
        contentOf.erase(from);
        contentOf[to] = content;
        chains[content].push_back(to);
    }
    std::size_t states = 0, undone = 0;
    forEachCrashState(t.record(), [&](const CrashState& s) {
        ++states;
        if (s.namesUndone) ++undone;
        checkState(s, t.record(), start, pictures, chains);
    });
    EXPECT_GT(undone, 0u) << "no state undid a name";
    RecordProperty("states", static_cast<int>(states));
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, CrashRuns,
    ::testing::Combine(
        ::testing::Values(CrashRun{"noq", {"-noq", "-u", "cm", "-n4", "-u", ".jpg", "card"}, "", false, {}},
                          CrashRun{"two_pass", {"-u", "cm", "-n4", "-u", ".jpg", "card"}, "y\n", false, {}},
                          CrashRun{"groups", {"-noq", "-g", "-u", "cm", "-n4", "-x", "card"}, "", true, {}},
                          CrashRun{"undo", {"-undo", "card"}, "y\n", true,
                                   {"-noq", "-nopause", "-g", "-u", "cm", "-n4", "-x", "card"}}),
        ::testing::Values(FileSystem{"plain", false}, FileSystem{"exfat", true})),
    [](const auto& info) { return std::string(std::get<0>(info.param).title) + "_" + std::get<1>(info.param).title; });

}  // namespace
}  // namespace tolvane::testing
