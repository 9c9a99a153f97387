// A DLL that XP cannot load: it imports GetTickCount64 (Windows Vista) and
// its headers ask for Vista, as a console image. The import check must
// refuse it by name.
#include <windows.h>

extern "C" __declspec(dllexport) unsigned long long probeTicks() { return GetTickCount64(); }
