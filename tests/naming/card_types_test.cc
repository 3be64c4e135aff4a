// What an import takes from a card folder by type, whatever the prefix.
#include <gtest/gtest.h>

#include "naming/card_types.h"

namespace tolvane {
namespace {

TEST(CardTypes, PicturesMoviesAndTheirSidecarsAreTaken) {
    struct Case {
        const char* name;
        bool taken;
    };
    const Case folder[] = {
        {"IMG_0001.JPG", true},  {"img_0001.cr3", true},  {"DSC_0002.NEF", true},   {"DSC00003.ARW", true},
        {"DSC00003.ARW.xmp", true}, {"P1000004.RW2", true}, {"IMG_0005.HEIC", true}, {"PXL_6.jpeg", true},
        {"GOPR0007.GPR", true},  {"DJI_0008.DNG", true},   {"MVI_0009.MOV", true},  {"MVI_0009.THM", true},
        {"C0010.MP4", true},     {"C0010.WAV", true},      {"00011.MTS", true},     {"ORPHAN.XMP", true},
        {"IMG_0012.THM", false}, {"MEMO.WAV", false},      {"M0100.CTG", false},    {"INDEX.BDM", false},
        {"notes.txt", false},    {"JPG", false},           {"IMG_0001.JPG.THM", true},
    };
    std::vector<std::string_view> names;
    for (const Case& c : folder) names.push_back(c.name);
    std::vector<bool> taken = takenByType(names);
    ASSERT_EQ(taken.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(taken[i], folder[i].taken) << names[i];
}

TEST(CardTypes, TheCamerasSystemFolderIsLeftOut) {
    for (const char* path : {"MISC", "misc", "PRIVATE/MISC", "MISC/sub"}) EXPECT_TRUE(isCameraSystemFolder(path)) << path;
    for (const char* path : {"", "DCIM/100CANON", "MISCELLANY", "DCIM/XMISC"}) EXPECT_FALSE(isCameraSystemFolder(path)) << path;
}

}  // namespace
}  // namespace tolvane
