// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps about files: pictures for protocols to deliver, and a
// listing of what the plug-ins left on disk.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "sandbox/explore_state.h"
#include "sandbox/scenario.h"

namespace sandbox {
namespace {

// Appends the low `bytes` bytes of `v`, lowest byte first; put(s, 54, 4) appends 0x36, 0, 0, 0.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 24-bit bottom-up BMP file: a disc of `colour` on white, so that
// pictures of different colours differ byte by byte.
std::string bmpFile(int width, int height, std::uint32_t colour) {
    // Each pixel row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const int stride = (width * 3 + 3) & ~3;
    std::string s = "BM";
    // The total file size is the 54 bytes of the two headers plus the padded rows; width 5 and
    // height 2 give 54 + 32 = 86.
    put(s, 54 + stride * height, 4);
    put(s, 0, 4);
    // The pixel data starts straight after the two headers.
    put(s, 54, 4);
    put(s, 40, 4);
    put(s, static_cast<std::uint32_t>(width), 4);
    put(s, static_cast<std::uint32_t>(height), 4);
    put(s, 1, 2);
    put(s, 24, 2);
    put(s, 0, 4);
    put(s, static_cast<std::uint32_t>(stride * height), 4);
    put(s, 2835, 4);
    put(s, 2835, 4);
    put(s, 0, 4);
    put(s, 0, 4);
    // Squared radius of a disc whose radius is half the shorter side; for 10 by 6 it is 3 * 3 = 9,
    // centred at (5, 3).
    const int r2 = (std::min(width, height) / 2) * (std::min(width, height) / 2);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            const std::uint32_t c = dx * dx + dy * dy <= r2 ? colour : 0xFFFFFF;
            row += static_cast<char>((c >> 16) & 0xFF);  // blue
            row += static_cast<char>((c >> 8) & 0xFF);   // green
            row += static_cast<char>(c & 0xFF);          // red
        }
        // Fills the rest of the row with zero padding up to the stride.
        row.resize(static_cast<std::size_t>(stride), '\0');
        s += row;
    }
    return s;
}

// Collects file paths relative to the starting folder, recursing into subfolders, so folders that
// hold no files leave no line; a folder that cannot be opened adds nothing.
void listTree(const std::string& folder, const std::string& prefix, std::vector<std::string>* out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::string, bool>> entries;
    do {
        const std::string name = fd.cFileName;
        if (name != "." && name != "..") entries.emplace_back(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // Sorting by name makes the listing independent of the order in which FindNextFileA returns
    // entries.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, dir] : entries) {
        if (dir)
            listTree(folder + "\\" + name, prefix + name + "\\", out);
        else
            out->push_back(prefix + name);
    }
}

}  // namespace

void registerFileSteps() {
    addStep("picture", "picture FILE.bmp WIDTH HEIGHT 0xBBGGRR   write a picture file (a coloured disc)",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string path = ctx.outPath(arg(s, 0, "file"));
                const auto w = number(arg(s, 1, "width"), "width"), h = number(arg(s, 2, "height"), "height");
                // The bounds are checked before the values are narrowed to int.
                if (w < 1 || h < 1 || w > 4096 || h > 4096) throw StepError("width and height must be 1 to 4096");
                std::ofstream out(path, std::ios::binary);
                // The stream state after the insert shows whether the whole picture was written.
                if (!(out << bmpFile(static_cast<int>(w), static_cast<int>(h),
                                     static_cast<std::uint32_t>(number(arg(s, 3, "colour"), "colour")))))
                    throw StepError("cannot write " + path);
                out.close();
                // The file is closed first so that it is complete on disk when it is noted.
                noteInput(path);
            });
    addStep("list-files", "list-files FOLDER        print every file under a folder",
            [](const Step& s, ScenarioContext& ctx) {
                std::vector<std::string> files;
                listTree(ctx.outPath(arg(s, 0, "folder")), "", &files);
                // A folder that is empty or missing gives a single "(no files)" line.
                if (files.empty()) ctx.say("  (no files)");
                for (const auto& f : files) ctx.say("  " + f);
            });
}

}  // namespace sandbox
