// Test libraries put beside a copy of the avatar plug-in as "Pictoforge.dll"
// or "png2dib.dll": the full one has every entry point of both libraries,
// the bare one none, so a test can tell which library the plug-in keeps.
#include "facetrove/image_library_api.h"

#ifdef FULL_LIBRARY
extern "C" {
__declspec(dllexport) int IMAGE_LIBRARY_CALL SaveFile(const char*, const char*, int, unsigned char) { return 0; }
__declspec(dllexport) int IMAGE_LIBRARY_CALL File2Button(void*, int, const char*) { return 0; }
__declspec(dllexport) int IMAGE_LIBRARY_CALL mempng2dib(const unsigned char*, unsigned, void** result) {
    if (result) *result = nullptr;
    return 0;
}
}
#else
extern "C" __declspec(dllexport) int ImageLibraryVersion() { return 1; }
#endif
