// The pictures folder of user-dirs.dirs, as the desktop writes it and as a
// user might edit it.
#include <gtest/gtest.h>

#include "directory/user_dirs.h"

namespace tolvane {
namespace {

TEST(UserDirs, PicturesFolderOfTheFile) {
    struct Case {
        const char* text;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# XDG_PICTURES_DIR=\"$HOME/Old\"\n  XDG_PICTURES_DIR=\"/srv/photos/\"\r\n", "/srv/photos/"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"", "/home/ann/Fotos"},  // the last counts
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"best\\\" shots/\"\n", "/home/ann/My \"best\" shots"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", std::nullopt},  // the home itself: no such folder
        {"XDG_PICTURES_DIR=\"$HOMEWORK\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},  // not a whole path
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", std::nullopt},  // no closing quote
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
        {"XDG_PICTURES_DIRS=\"/x\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(picturesDirOf(c.text, "/home/ann"), c.folder);
    }
    EXPECT_EQ(picturesDirOf("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""), std::nullopt);
}

}  // namespace
}  // namespace tolvane
