// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The entry points of the two optional image libraries that the avatar
// plug-in binds at start from its own folder: "Pictoforge.dll" (SaveFile,
// File2Button) and, only when that one is absent, "png2dib.dll" (mempng2dib).
// Both sides are ours: every entry point is cdecl with an undecorated name.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define IMAGE_LIBRARY_CALL __cdecl
#else
#define IMAGE_LIBRARY_CALL
#endif

extern "C" {

// Output formats of SaveFile, the values of the "Compression" option.
enum ImageFormat { kImageBmp = 0, kImagePng = 1, kImageGif = 2, kImageJpeg = 3 };

// Writes the picture at `source` to `destination` in `format`; `quality` is
// the JPEG quality (used for format 3 only). Non-zero when the file was written.
typedef int(IMAGE_LIBRARY_CALL* SaveFileFn)(const char* source, const char* destination, int format,
                                            unsigned char quality);

// Makes the button `control` of `dialog` show the picture of the file at
// `path` (a BM_SETIMAGE bitmap). Non-zero on success.
typedef int(IMAGE_LIBRARY_CALL* File2ButtonFn)(void* dialog, int control, const char* path);

// Decodes PNG bytes into a global-memory block (GlobalAlloc, GMEM_FIXED)
// holding a 40-byte BITMAPINFOHEADER directly followed by the pixel bits,
// stored through `result`; the caller frees it with GlobalFree. Non-zero on
// success; on failure *result is set to null.
typedef int(IMAGE_LIBRARY_CALL* Mempng2dibFn)(const unsigned char* bytes, unsigned length, void** result);

}  // extern "C"
