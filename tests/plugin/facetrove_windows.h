// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Helpers of the tests that drive the avatar plug-in's windows: temporary
// folders, pictures written by code, user-like input, and closing whatever
// window of the plug-in is still open before the plug-in is unloaded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "facetrove/resource.h"  // the controls, by the names the plug-in gives them
#include "support.h"

namespace facetrove_windows {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A fresh folder under the temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }  // ends with a backslash
    std::string file(const std::string& name) const { return path_ + name; }
private:
    std::string path_;
};

void removeTree(const std::string& folder);
// Creates every missing level of `folder`.
void makeFolders(const std::string& folder);
bool exists(const std::string& path);
// Every file below `folder` (which ends with a backslash), as sorted paths
// relative to it; empty when the folder is missing.
std::vector<std::string> filesUnder(const std::string& folder);
void writeFile(const std::string& path, const std::string& bytes);
// The file's bytes, read as others may read it meanwhile; "(missing)" when it cannot be opened.
std::string readFile(const std::string& path);
bool copyFile(const std::string& from, const std::string& to);

// Copies facetrove.dll and the named image libraries from the bin folder
// into `folder` (where the plug-in looks for its libraries); the copy's path,
// or "" when one of the files is not there.
std::string pluginCopy(const std::string& folder, const std::vector<std::string>& libraries = {});
// The same with each library copied under another name ({bin file, name beside the plug-in}).
std::string pluginCopy(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& libraries);
// Makes `folder`, loads such a copy from there and raises
// "Miranda/System/ModulesLoaded"; null, with the test failed, when the
// copy cannot be made or does not load.
sandbox::Plugin* startCopy(const std::string& folder, const std::vector<std::string>& libraries = {});
sandbox::Plugin* startCopy(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& libraries);

// A 24-bit BMP file of one colour (0x00BBGGRR).
std::string bmpBytes(int width, int height, std::uint32_t colour);
// A PNG file (RGB, stored deflate blocks) of one colour.
std::string pngBytes(int width, int height, std::uint32_t colour);

// The size of a bitmap, {0, 0} for a handle that is no bitmap.
SIZE bitmapSize(HGDIOBJ bitmap);

std::string windowText(HWND window);
std::string itemText(HWND dialog, int control);
// A mouse click on a button (BM_CLICK: button down and up inside it).
void click(HWND dialog, int control);

// Top-level windows of this thread with exactly this title.
std::vector<HWND> windowsTitled(const std::string& title);

// Every WriteFile of the loaded plug-in `module` fails as on a full disk
// (true), or works again (false).
void makeWritesFail(void* module, bool fail);

// The plug-in's own windows are left open at the end: its Unload must close
// them, or the host reports them.
using WindowTest = testing_support::SandboxTest;

}  // namespace facetrove_windows
