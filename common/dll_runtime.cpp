// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the static GCC run-time of each shipped DLL needs to work in any
// client process. Linked into every DLL we ship.
//
// Unwind tables (i686). GCC's 32-bit code unwinds with DWARF tables that the
// DLL's start-up code (crtbegin.o) registers as it loads: with the shared
// run-time libgcc_s_dw2-1.dll when a module of that name is already in the
// process, and with the DLL's own static run-time otherwise. Our throws are
// unwound by our own static run-time, which then would not know our tables:
// in a client where another MinGW module brought the shared run-time first,
// the first throw would end the process instead of reaching its catch. So
// when the start-up code gave the tables away, they are registered with our
// own unwinder as well, right after it (crtend.o runs it as the first
// constructor; ours comes next). x86-64 unwinds with SEH: nothing to do.
//
// Thread-exit cleanup (both). The run-time frees each thread's emulated TLS
// (the exception machinery's per-thread state) when the thread ends, but
// only once a TLS callback has switched that on at DLL_PROCESS_ATTACH, and
// the loader of Windows XP and Server 2003 runs no TLS callbacks for a DLL
// loaded with LoadLibrary, as the client loads plug-ins. Where the loader
// did not run them, the entry point hands the run-time those calls itself.
#include <windows.h>

namespace {

// Whether the loader runs this DLL's TLS callbacks; set by the first one.
bool g_loaderRunsTlsCallbacks = false;
// Whether the entry point passes the run-time its TLS callbacks' calls.
bool g_passCallbacks = false;

void NTAPI noteLoaderCallback(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_loaderRunsTlsCallbacks = true;
}

}  // namespace

extern "C" {

// Before the run-time's own callbacks (.CRT$XLC, .CRT$XLD).
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK g_noteLoaderCallback = noteLoaderCallback;

// The run-time's TLS callback (mingw-w64, tlsthrd.c).
WINBOOL __mingw_TLScallback(HANDLE module, DWORD reason, LPVOID reserved);

// Called by the DLL's start-up code (DllMainCRTStartup) for every reason,
// before the constructors at DLL_PROCESS_ATTACH; the run-time's default
// does nothing.
BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH && !g_loaderRunsTlsCallbacks) g_passCallbacks = true;
    if (g_passCallbacks) __mingw_TLScallback(module, reason, reserved);
    return TRUE;
}

}  // extern "C"

#if defined(__i386__) && !defined(__SEH__) && !defined(__USING_SJLJ_EXCEPTIONS__)

extern "C" {
// The static run-time's frame registry (libgcc's unwind-dw2-fde).
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
// crtbegin.o's hold on the shared run-time: set when it found one loaded,
// and then it registered the tables there (or, lacking its entry point,
// nowhere), never with ours.
extern HANDLE hmod_libgcc;
extern IMAGE_DOS_HEADER __ImageBase;
}

namespace {

// A mark inside the DLL's unwind tables: the image section holding it is
// the whole .eh_frame (its name is not kept in a stripped image).
__attribute__((used, section(".eh_frame"), aligned(4))) const char kTablesMark[] = {};

// libgcc's registration record (struct object: six pointers in GCC 12), with room to spare.
void* g_object[16];
const void* g_registered = nullptr;

const void* unwindTables() {
    const auto* base = reinterpret_cast<const unsigned char*>(&__ImageBase);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    const auto mark = static_cast<DWORD>(reinterpret_cast<const unsigned char*>(kTablesMark) - base);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (mark >= section->VirtualAddress && mark < section->VirtualAddress + section->Misc.VirtualSize)
            return base + section->VirtualAddress;
    return nullptr;
}

__attribute__((constructor(101))) void registerUnwindTables() {
    // Without the shared run-time, crtbegin.o registered with ours. (Asking
    // the loader again would cost a search of the DLL path on every load.)
    if (!hmod_libgcc) return;
    if ((g_registered = unwindTables())) __register_frame_info(g_registered, g_object);
}

__attribute__((destructor(101))) void deregisterUnwindTables() {
    if (g_registered) __deregister_frame_info(g_registered);
}

}  // namespace

#endif
