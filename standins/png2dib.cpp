// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// "png2dib.dll", the PNG decoder that the avatar plug-in's viewer uses when
// the image library is absent: PNG bytes in, a packed DIB out.
#include <windows.h>

#include <cstring>

#include "facetrove/image_library_api.h"
#include "standins/picture.h"

extern "C" {
__declspec(dllexport) int IMAGE_LIBRARY_CALL mempng2dib(const unsigned char* bytes, unsigned length, void** result);
}

[[maybe_unused]] static const Mempng2dibFn kMempng2dibType = &mempng2dib;

// Decodes `length` bytes of PNG (anything else is refused) into a GMEM_FIXED
// block: a 40-byte BITMAPINFOHEADER (32 bits per pixel, BI_RGB, bottom-up,
// transparent parts laid over the button face colour) directly followed by
// the rows. The caller frees it with GlobalFree. 1 on success; 0 with
// *result null on failure.
int IMAGE_LIBRARY_CALL mempng2dib(const unsigned char* bytes, unsigned length, void** result) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!result) return 0;
    *result = nullptr;
    try {
        if (!bytes || length < sizeof signature || std::memcmp(bytes, signature, sizeof signature) != 0) return 0;
        standins::GdiplusSession gdiplus;
        standins::Picture picture;
        if (!gdiplus.ok() || !standins::decodePicture(bytes, length, &picture)) return 0;
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        HGLOBAL block = standins::makePackedDib(
            picture, static_cast<std::uint32_t>(GetRValue(face)) << 16 | static_cast<std::uint32_t>(GetGValue(face)) << 8 |
                         GetBValue(face));
        if (!block) return 0;
        *result = block;
        return 1;
    } catch (...) {
        return 0;
    }
}
