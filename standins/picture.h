// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The picture work shared by the two image-library stand-ins, on GDI+ (the
// imaging API every Windows has): decoding any format it reads into 32-bit
// pixels, encoding them as BMP, PNG, GIF or JPEG, and making GDI bitmaps and
// packed DIBs of them. Nothing here throws; failures come back as false or
// null.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standins {

// GDI+ for the length of one entry-point call: it must not be started or
// stopped inside DllMain, and a call that starts it itself leaves nothing
// behind when the library is freed.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
};

// Top-down rows of 32-bit pixels, B G R A in memory, alpha not premultiplied.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> bgra;
};

// Pictures above this many pixels are refused (a hostile file could claim
// anything); avatars are far below it.
constexpr std::uint64_t kMaxPixels = 16u * 1024 * 1024;

// Reads a whole file; `path` is in the system's ANSI code page.
bool readFileBytes(const char* path, std::vector<std::uint8_t>* bytes);

// Decodes any picture GDI+ reads (the first frame of an animation).
bool decodePicture(const std::uint8_t* bytes, std::size_t length, Picture* picture);

// The picture's colours laid over an opaque background (0xRRGGBB), alpha 255.
void flatten(Picture* picture, std::uint32_t backgroundRgb);

// Output formats, the values of image_library_api.h's ImageFormat.
enum class Format { Bmp = 0, Png = 1, Gif = 2, Jpeg = 3 };

// Encodes into file bytes. BMP is 24-bit and JPEG opaque (both flattened on
// white); GIF is 8-bit indexed (the exact colours when there are at most 256,
// otherwise a fixed colour cube with error diffusion), flattened on white;
// PNG keeps the alpha channel. `quality` (0..100, larger values taken as 100)
// is used for JPEG only.
bool encodePicture(const Picture& picture, Format format, int quality, std::vector<std::uint8_t>* bytes);

// Writes `bytes` to `path` (ANSI), creating or truncating it; a file that
// could not be written completely is removed again.
bool writeFileBytes(const char* path, const std::vector<std::uint8_t>& bytes);

// A device-dependent bitmap of the picture laid over `backgroundRgb`.
HBITMAP makeBitmap(const Picture& picture, std::uint32_t backgroundRgb);

// A GMEM_FIXED block: a BITMAPINFOHEADER (40 bytes, 32 bits, BI_RGB,
// bottom-up) directly followed by the pixel rows, the picture laid over
// `backgroundRgb`. Null on failure.
HGLOBAL makePackedDib(const Picture& picture, std::uint32_t backgroundRgb);

}  // namespace standins
