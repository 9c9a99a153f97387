// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Test libraries put beside a copy of the avatar plug-in as "Pictoforge.dll"
// or "png2dib.dll": the full one has every entry point of both libraries,
// the bare one none, so a test can tell which library the plug-in keeps; the
// marker one's SaveFile leaves a small file at the destination without ever
// reading the source, so a test can look at the plug-in's own reading alone.
#include <windows.h>

#include "facetrove/image_library_api.h"

#if defined(FULL_LIBRARY) || defined(MARKER_LIBRARY)
extern "C" {
#ifdef MARKER_LIBRARY
__declspec(dllexport) int IMAGE_LIBRARY_CALL SaveFile(const char*, const char* destination, int, unsigned char) {
    HANDLE f = CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, "marker", 6, &written, nullptr);
    CloseHandle(f);
    return ok && written == 6;
}
#else
__declspec(dllexport) int IMAGE_LIBRARY_CALL SaveFile(const char*, const char*, int, unsigned char) { return 0; }
#endif
__declspec(dllexport) int IMAGE_LIBRARY_CALL File2Button(void*, int, const char*) { return 0; }
__declspec(dllexport) int IMAGE_LIBRARY_CALL mempng2dib(const unsigned char*, unsigned, void** result) {
    if (result) *result = nullptr;
    return 0;
}
}
#else
extern "C" __declspec(dllexport) int ImageLibraryVersion() { return 1; }
#endif
