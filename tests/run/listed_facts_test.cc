// What the listing tells the passes: whether a new name is free (every entry
// of the card holds its name, whatever it is, and a name taken after the
// listing is still never replaced), and what each entry is, asked again
// where the listing cannot say.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "run_fixture.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "=== 06/25/2003 at 18:40 ===\r\n";
const std::vector<std::string> kToW1{"-u", "w", "-c", "4", "4", "-u", ".jpg", "card"};

class NewNames : public RunTest {
protected:
    std::string contentOf(const std::string& name) { return p.readFile("card/" + name); }
};

// An entry that holds the new name, made in the card beside DSC1.JPG; each is
// run as a two-pass run (the plan stops) and under -noq (the rename stops).
struct HolderCase {
    const char* title;
    std::vector<std::string> args;
    std::string newName;
    enum Kind { File, DanglingLink, Directory } kind;
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.title; }

class Holders : public NewNames, public ::testing::WithParamInterface<std::tuple<HolderCase, bool>> {};

TEST_P(Holders, StopTheRunAndKeepTheirName) {
    auto [c, twoPass] = GetParam();
    picture("DSC1.JPG");
    switch (c.kind) {
        case HolderCase::File: p.makeFile("card/" + c.newName, "holder"); break;
        case HolderCase::Directory: p.makeDirectory("card/" + c.newName); break;
        case HolderCase::DanglingLink: {
            std::error_code ec;
            fs::create_symlink("gone.jpg", p.root() + "/card/" + c.newName, ec);
            if (ec) GTEST_SKIP() << "no symbolic links here";
            break;
        }
    }
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    if (!twoPass) args.push_back("-noq");
    p.input = "y\n";
    RunResult r = run(args);
    EXPECT_EQ(r.transcript, "1>STOP " + c.newName + " already exists\nsleep " + (twoPass ? "2" : "20") + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf("DSC1.JPG"), "content of DSC1.JPG");
    if (twoPass) {
        EXPECT_EQ(contentOf("rtolvane.bat"), "");
        EXPECT_FALSE(p.has("card/tolvane.his"));
    } else {
        EXPECT_EQ(contentOf("tolvane.his"), kHeader);
    }
    if (c.kind == HolderCase::DanglingLink) {
        EXPECT_TRUE(fs::is_symlink(p.root() + "/card/" + c.newName));
        EXPECT_FALSE(p.has("card/gone.jpg"));
    }
    if (c.kind == HolderCase::File) { EXPECT_EQ(contentOf(c.newName), "holder"); }
}

INSTANTIATE_TEST_SUITE_P(
    NewNames, Holders,
    ::testing::Combine(::testing::Values(HolderCase{"dangling_link", kToW1, "w1.jpg", HolderCase::DanglingLink},
                                         HolderCase{"dot_name", {"-u", ".w", "-c", "4", "4", "-u", ".jpg", "card"},
                                                    ".w1.jpg", HolderCase::File},
                                         HolderCase{"subdirectory", kToW1, "w1.jpg", HolderCase::Directory}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).title) + (std::get<1>(info.param) ? "_two_pass" : "_noq");
    });

// A name taken once the card has been listed: the rename catches it, whether
// the plan saw it or not, and the newcomer keeps its content.
TEST_F(NewNames, NameTakenAfterTheListingIsCaughtAtTheRename) {
    picture("DSC1.JPG");
    picture("DSC2.JPG");
    p.beforeCall = [&](Call call, const std::string& name) {
        if (call == Call::OpenFile && name == "rtolvane.bat" && !p.has("card/w2.jpg")) p.makeFile("card/w2.jpg", "newcomer");
    };
    p.input = "y\n";
    RunResult r = run(std::vector<std::string>{"-q", "-u", "w", "-c", "4", "4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.transcript.ends_with("1>STOP w2.jpg already exists\nsleep 2\n")) << r.transcript;
    EXPECT_EQ(contentOf("w2.jpg"), "newcomer");
    EXPECT_EQ(contentOf("DSC2.JPG"), "content of DSC2.JPG");
    // Either nothing was renamed, or DSC1.JPG was, and its history line is there.
    if (p.has("card/w1.jpg")) {
        EXPECT_EQ(contentOf("tolvane.his"), kHeader + "rename DSC1.JPG w1.jpg\r\n");
    } else {
        EXPECT_FALSE(p.has("card/tolvane.his"));
    }
}

// A new name that differs from a file's name only in letter case is that
// file's name where the file system folds case (Windows, a camera card).
TEST_F(NewNames, NameDifferingOnlyInCaseIsTakenWhereCaseFolds) {
    picture("DSC1.JPG");
    p.makeFile("card/W1.JPG", "holder");
    bool folds = !p.canHold({"W1.JPG", "w1.jpg"});
    p.input = "y\n";
    RunResult r = run(std::vector<std::string>{"-q", "-u", "w", "-c", "4", "4", "-u", ".jpg", "card"});
    if (folds) {
        EXPECT_EQ(r.transcript, "1>STOP w1.jpg already exists\nsleep 2\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(contentOf("DSC1.JPG"), "content of DSC1.JPG");
    } else {
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(contentOf("w1.jpg"), "content of DSC1.JPG");
    }
    EXPECT_EQ(contentOf("W1.JPG"), "holder");
}

// A file system that matches names without regard to case, made of the real
// one: a name that is not there reaches a name that differs from it only in
// case, as on a camera card's FAT.
void foldCase(TestPlatform& p) {
    SystemCalls& calls = p.systemCalls();
    calls.status = [real = calls.status](const std::string& name, bool follow, FileStatus& out) {
        SystemResult r = real(name, follow, out);
        if (r.error != SystemError::NotFound) return r;
        auto folded = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(".", ec)) {
            std::string other = e.path().filename().string();
            if (folded(other) == folded(name)) return real(other, follow, out);
        }
        return r;
    };
}

// The same card on a file system that folds case and on one that does not:
// the plan must find out which it is, not take the listed names for the truth.
class CaseFolding : public NewNames, public ::testing::WithParamInterface<bool> {};

TEST_P(CaseFolding, IsFoundOutBeforeListedNamesAreTrusted) {
    bool folding = GetParam();
    if (!p.canHold({"W1.JPG", "w1.jpg"})) GTEST_SKIP() << "this file system folds case itself";
    picture("DSC1.JPG");
    p.makeFile("card/W1.JPG", "holder");
    if (folding) foldCase(p);
    p.input = "y\n";
    RunResult r = run(std::vector<std::string>{"-q", "-u", "w", "-c", "4", "4", "-u", ".jpg", "card"});
    if (folding) {
        EXPECT_EQ(r.transcript, "1>STOP w1.jpg already exists\nsleep 2\n");
        EXPECT_EQ(contentOf("DSC1.JPG"), "content of DSC1.JPG");
    } else {
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(contentOf("w1.jpg"), "content of DSC1.JPG");
    }
    EXPECT_EQ(contentOf("W1.JPG"), "holder");
}

// Once the probe has told which it is, the plan asks the listing, not the
// file system: one existence test before the question, however many names.
TEST_P(CaseFolding, PlanAsksTheListingOnceItIsKnown) {
    bool folding = GetParam();
    if (!p.canHold({"W1.JPG", "w1.jpg"})) GTEST_SKIP() << "this file system folds case itself";
    for (const char* name : {"DSC1.JPG", "DSC2.JPG", "DSC3.JPG", "DSC4.JPG"}) picture(name);
    p.makeFile("card/W3.JPG", "holder");
    if (folding) foldCase(p);
    int tests = 0;
    bool asked = false;
    p.beforeCall = [&](Call call, const std::string&) {
        if (call == Call::ReadInput) asked = true;
        if (call == Call::Exists && !asked) ++tests;
    };
    p.input = "y\n";
    RunResult r = run(std::vector<std::string>{"-q", "-u", "w", "-c", "4", "4", "-u", ".jpg", "card"});
    EXPECT_EQ(tests, 1);
    if (folding) {
        EXPECT_EQ(r.transcript, "1>STOP w3.jpg already exists\nsleep 2\n");
    } else {
        EXPECT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(contentOf("w3.jpg"), "content of DSC3.JPG");
    }
}

INSTANTIATE_TEST_SUITE_P(NewNames, CaseFolding, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "folding" : "exact"); });

// Entries whose listed type does not settle what they are: the plan asks
// the file system, as the executing pass always does.
TEST_F(NewNames, EntriesTheListingCannotSettleAreQueried) {
    picture("DSC1.JPG");
    p.makeDirectory("card/DSC2-folder");
    picture("DSC3.JPG");
    std::error_code ec;
    fs::create_directory_symlink("DSC2-folder", p.root() + "/card/DSC4-folder-link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    fs::create_symlink("gone.jpg", p.root() + "/card/DSC5-dangling.JPG", ec);
    picture("target.txt");
    fs::create_symlink("target.txt", p.root() + "/card/DSC6-link.JPG", ec);
    // DSC1.JPG and DSC2-folder are of unknown type, as on a file system whose
    // listing gives none.
    SystemCalls& calls = p.systemCalls();
    calls.readDirectory = [real = calls.readDirectory](SystemHandle d, const char*& name, EntryType& type) {
        SystemResult r = real(d, name, type);
        if (name && std::string(name).compare(0, 4, "DSC1") != 0 && std::string(name).compare(0, 4, "DSC2") != 0) return r;
        type = EntryType::Unknown;
        return r;
    };
    p.input = "y\n";
    RunResult r = run(std::vector<std::string>{"-u", "w", "-c", "4", "4", "-u", ".jpg", "card"});
    EXPECT_EQ(r.transcript,
              "2>About to rename DSC1.JPG w1.jpg\n2>About to rename DSC3.JPG w3.jpg\n1>No access to DSC5-dangling.JPG\n"
              "2>About to rename DSC6-link.JPG w6.jpg\n2>OK to continue?    [no line end]\n"
              "1>Renamed DSC1.JPG w1.jpg\n1>Renamed DSC3.JPG w3.jpg\n1>No access to DSC5-dangling.JPG\n"
              "1>Renamed DSC6-link.JPG w6.jpg\nsleep 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(p.root() + "/card/DSC2-folder"));
    EXPECT_TRUE(fs::is_symlink(p.root() + "/card/DSC4-folder-link"));
    EXPECT_TRUE(fs::is_symlink(p.root() + "/card/w6.jpg"));
    EXPECT_EQ(contentOf("target.txt"), "content of target.txt");
}

}  // namespace
}  // namespace tolvane::testing
