// Whether a new name is free: every entry of the card holds its name, whatever
// it is, and a name taken after the listing is still never replaced.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvane::testing
