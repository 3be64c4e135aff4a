// The cards mounted now, by drive letter, and the wait for the next change:
// once a second, GetLogicalDrives and each drive's volume, since a card
// reader keeps its letter while its slot is empty and a card put in it
// changes no letter.
#include "platform/win32_platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace tolvane {

namespace {

// A look once a second, in steps, so that Ctrl-C ends the wait at once.
constexpr int kLookEveryMs = 1000;
constexpr int kStepMs = 100;

// The card in drive `root` ("E:\"), when the drive holds a volume with a
// DCIM folder at its top.
bool cardIn(const std::wstring& root, MountedCard& card) {
    UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_REMOTE || type == DRIVE_CDROM || type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return false;
    wchar_t label[MAX_PATH + 1] = L"";
    DWORD serial = 0;
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr, nullptr, 0))
        return false;  // an empty slot of a card reader
    DWORD dcim = GetFileAttributesW((root + L"DCIM").c_str());
    if (dcim == INVALID_FILE_ATTRIBUTES || (dcim & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (dcim & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    card.path = utf8FromWide(root);
    card.label = utf8FromWide(label);
    // The serial number is the format's, so the same card put back has the
    // same one: that it was away shows as a look that did not find it.
    card.mount = card.path + " " + std::to_string(serial);
    return true;
}

}  // namespace

Error Win32Platform::listCards(std::vector<MountedCard>& cards) {
    cards.clear();
    // An empty slot of a card reader must not bring up the system's dialog.
    UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((drives & (1U << letter)) == 0) continue;
        std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
        MountedCard card;
        if (cardIn(root, card)) cards.push_back(std::move(card));
    }
    SetErrorMode(before);
    return {};
}

Error Win32Platform::awaitMountChange() {
    flushConsole();
    for (int waited = 0; waited < kLookEveryMs; waited += kStepMs) {
        if (interruption()) return Error{SystemError::Interrupted, 0};
        Sleep(kStepMs);
    }
    return interruption() ? Error{SystemError::Interrupted, 0} : Error{};
}

}  // namespace tolvane
