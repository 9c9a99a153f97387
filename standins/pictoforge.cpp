// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// "Pictoforge.dll", the image library of the avatar plug-in: converts an
// arrived avatar into the history's output format (SaveFile) and shows a
// history picture on the viewer's preview button (File2Button).
//
// It stands for an outside library, whose answers the plug-in may not rely
// on: the tests also build it as variants (PICTOFORGE_VARIANT) whose SaveFile
// answers otherwise than this one.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/scoped_win.h"
#include "facetrove/image_library_api.h"
#include "standins/picture.h"

extern "C" {
__declspec(dllexport) int IMAGE_LIBRARY_CALL SaveFile(const char* source, const char* destination, int format,
                                                      unsigned char quality);
__declspec(dllexport) int IMAGE_LIBRARY_CALL File2Button(void* dialog, int control, const char* path);
}

// The entry points have exactly the types the plug-in binds them with.
[[maybe_unused]] static const SaveFileFn kSaveFileType = &SaveFile;
[[maybe_unused]] static const File2ButtonFn kFile2ButtonType = &File2Button;

// The variants of SaveFile that the tests build.
#define PICTOFORGE_AS_IS 0
#define PICTOFORGE_ANSWERS_ZERO 1    // writes the file, answers 0
#define PICTOFORGE_WRITES_NOTHING 2  // answers 1, writes nothing
#define PICTOFORGE_PARTIAL 3         // writes the first half of the file, answers 0
#define PICTOFORGE_GATED 4           // as it is, but waits at the sandbox's gate before it writes
#ifndef PICTOFORGE_VARIANT
#define PICTOFORGE_VARIANT PICTOFORGE_AS_IS
#endif

namespace {

// The button property that remembers the bitmap File2Button put there.
const char kOwnBitmap[] = "Pictoforge.Bitmap";

std::uint32_t buttonFace() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

bool loadPicture(const char* path, standins::Picture* picture) {
    std::vector<std::uint8_t> bytes;
    return standins::readFileBytes(path, &bytes) && standins::decodePicture(bytes.data(), bytes.size(), picture);
}

}  // namespace

// Reads any picture GDI+ knows (BMP, PNG, GIF, JPEG, TIFF, ICO ...) and writes
// it in `format` (0 BMP, 1 PNG, 2 GIF, 3 JPEG at `quality`, 0..100; more is
// taken as 100). The source is read whole first, so it may also be the
// destination. 1 when the destination was written completely; 0 otherwise,
// and then no partial destination is left behind.
int IMAGE_LIBRARY_CALL SaveFile(const char* source, const char* destination, int format, unsigned char quality) {
    try {
#if PICTOFORGE_VARIANT == PICTOFORGE_WRITES_NOTHING
        return 1;
#endif
        if (!source || !destination || format < kImageBmp || format > kImageJpeg) return 0;
        std::vector<std::uint8_t> output;
        {
            standins::GdiplusSession gdiplus;
            standins::Picture picture;
            if (!gdiplus.ok() || !loadPicture(source, &picture) ||
                !standins::encodePicture(picture, static_cast<standins::Format>(format), quality, &output))
                return 0;
        }
#if PICTOFORGE_VARIANT == PICTOFORGE_GATED
        // The sandbox's gate for this process (sandbox/gates.h): a conversion
        // that takes as long as a test wants.
        char gateName[64];
        std::snprintf(gateName, sizeof gateName, "PictoforgeGate.%lu", GetCurrentProcessId());
        if (HANDLE gate = OpenEventA(SYNCHRONIZE, FALSE, gateName)) {
            if (WaitForSingleObject(gate, 0) != WAIT_OBJECT_0) {
                // Tell the sandbox that a conversion is held here.
                std::strcat(gateName, ".held");
                if (HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, gateName)) {
                    SetEvent(held);
                    CloseHandle(held);
                }
            }
            WaitForSingleObject(gate, INFINITE);
            CloseHandle(gate);
        }
#endif
#if PICTOFORGE_VARIANT == PICTOFORGE_ANSWERS_ZERO
        standins::writeFileBytes(destination, output);
        return 0;
#elif PICTOFORGE_VARIANT == PICTOFORGE_PARTIAL
        output.resize(output.size() / 2);
        standins::writeFileBytes(destination, output);
        return 0;
#else
        return standins::writeFileBytes(destination, output) ? 1 : 0;
#endif
    } catch (...) {
        return 0;
    }
}

// Shows the picture at `path` on the button `control` of `dialog` (BM_SETIMAGE,
// IMAGE_BITMAP, at the picture's own size, transparent parts in the button
// face colour). Ownership: the bitmaps that File2Button makes are its own.
// When it replaces one of them on the same button it deletes it; a bitmap that
// someone else put on the button is left alone. The bitmap still showing when
// the dialog goes away is the caller's to take off (BM_SETIMAGE with 0) and
// delete. 1 on success; 0 (and the button unchanged) when the picture cannot
// be read or the control is not a button of the dialog.
int IMAGE_LIBRARY_CALL File2Button(void* dialog, int control, const char* path) {
    try {
        HWND button = dialog ? GetDlgItem(static_cast<HWND>(dialog), control) : nullptr;
        if (!button || !path) return 0;
        win::ScopedGdiObj<HBITMAP> bitmap;
        {
            standins::GdiplusSession gdiplus;
            standins::Picture picture;
            if (!gdiplus.ok() || !loadPicture(path, &picture)) return 0;
            bitmap.reset(standins::makeBitmap(picture, buttonFace()));
        }
        if (!bitmap) return 0;
        auto previous = reinterpret_cast<HBITMAP>(
            SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.get())));
        // Not a button: nothing took the bitmap, and it goes.
        if (reinterpret_cast<HBITMAP>(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0)) != bitmap.get()) return 0;
        HANDLE own = GetPropA(button, kOwnBitmap);
        SetPropA(button, kOwnBitmap, bitmap.release());
        if (previous && previous == own) DeleteObject(previous);
        return 1;
    } catch (...) {
        return 0;
    }
}
