// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The history store on a nearly full disk: a small tmpfs that ctest mounts
// for this test (full_disk_mount.sh) and names in FACETROVE_FULL_DISK. The
// copy that runs out of space shows the "Disk error" box and leaves no
// partial file and no index entry; what was stored before stays.
#include <windows.h>

#include <cstdlib>

#include "facetrove_support.h"
#include "facetrove_windows.h"

using namespace testing_support;

namespace {

class FullDisk : public FacetroveTest {};

TEST_F(FullDisk, ACopyThatRunsOutOfSpaceLeavesNoFileAndNoEntry) {
    const char* disk = std::getenv("FACETROVE_FULL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "no small disk mounted for this test";
    std::string root = disk;
    for (char& ch : root)
        if (ch == '/') ch = '\\';
    if (root.back() != '\\') root += '\\';
    DWORD attributes = GetFileAttributesA(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        GTEST_SKIP() << root << " is not there (the mount failed)";
    const std::string history = root + "History\\";
    facetrove_windows::removeTree(history);
    facetrove_windows::TempFolder temp;

    const host::Contact c = addContact("ICQ", 321);
    db().setText(0, kModule, "History_Folder", history);
    db().setByte(0, kModule, "Avatars_History", 1);
    ASSERT_NE(facetrove_windows::startCopy(temp.path() + "plugin\\"), nullptr);
    sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};

    const std::string in = temp.path() + "avatar.png";
    facetrove_windows::writeFile(in, "a small picture");
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);
    const std::string folder = history + "ICQ\\321\\";
    ASSERT_EQ(facetrove_windows::readFile(folder + "2004-10-21 09h05m14s.png"), "a small picture");

    // Fill the disk but for a few KiB, then a picture larger than that.
    const std::string filler = root + "filler.bin";
    HANDLE f = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string block(4096, 'f');
    DWORD written = 0;
    while (WriteFile(f, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written == block.size()) {
    }
    CloseHandle(f);
    ULARGE_INTEGER freeBytes{};
    GetDiskFreeSpaceExA(root.c_str(), &freeBytes, nullptr, nullptr);
    facetrove_windows::writeFile(in, std::string(64 * 1024, 'p'));
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);

    ASSERT_THAT(records().messageBoxes, SizeIs(1)) << "free bytes before the copy: " << freeBytes.QuadPart;
    EXPECT_EQ(records().messageBoxes[0].text, "Disk error: file can't be written (check your disk space)");
    EXPECT_EQ(records().messageBoxes[0].caption, "Facetrove");
    EXPECT_FALSE(facetrove_windows::exists(folder + "2004-10-21 09h05m15s.png")) << "no partial file";
    EXPECT_EQ(db().names(c, "AvatarsHistory"), std::vector<std::string>{"2004-10-21 09h05m14s.png"});
    EXPECT_EQ(facetrove_windows::readFile(folder + "2004-10-21 09h05m14s.png"), "a small picture")
        << "what was stored stays";

    // Space again: the same picture is stored.
    DeleteFileA(filler.c_str());
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);
    EXPECT_THAT(db().names(c, "AvatarsHistory"), SizeIs(2));
    facetrove_windows::removeTree(history);
}

}  // namespace
