// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The scoped owners of Win32 resources: each frees what it holds exactly once
// when it goes, a move hands the resource on without freeing it, release
// gives it up. Freeing is seen from outside: a file opened without sharing
// can be opened again, a GDI object or module is gone, a lock count drops.
#include <windows.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/scoped_win.h"

namespace {

std::string scratchFile(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

HANDLE openAlone(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Whether the file can be opened now: not while a handle without sharing is open.
bool openable(const std::string& path) {
    win::AutoCloseFile probe(openAlone(path));
    return static_cast<bool>(probe);
}

TEST(ScopedWin, AFileIsClosedOnceByItsLastOwner) {
    const std::string path = scratchFile("scoped_win_test.tmp");
    {
        win::AutoCloseFile outer;
        {
            win::AutoCloseFile inner(openAlone(path));
            ASSERT_TRUE(inner) << GetLastError();
            EXPECT_FALSE(openable(path));
            outer = std::move(inner);
            EXPECT_FALSE(inner);
        }
        EXPECT_FALSE(openable(path)) << "a moved-from owner closed the file";
        EXPECT_TRUE(outer.close()) << "the close reports the API's answer";
        EXPECT_FALSE(outer);
        EXPECT_FALSE(outer.close()) << "nothing left to close";
    }
    EXPECT_TRUE(openable(path));

    HANDLE kept;
    {
        win::AutoCloseFile owner(openAlone(path));
        kept = owner.release();
    }
    EXPECT_FALSE(openable(path)) << "a released handle stays open";
    EXPECT_TRUE(CloseHandle(kept));
    {
        win::AutoCloseFile owner(openAlone(path));
        owner.reset(openAlone(scratchFile("scoped_win_test2.tmp")));
        EXPECT_TRUE(openable(path)) << "reset closes the handle it replaces";
    }
    EXPECT_TRUE(openable(scratchFile("scoped_win_test2.tmp")));
    DeleteFileA(path.c_str());
    DeleteFileA(scratchFile("scoped_win_test2.tmp").c_str());

    // Each API's own "nothing": no close is attempted for it.
    EXPECT_FALSE(win::AutoCloseFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(win::AutoFindClose(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(win::AutoCloseHandle(nullptr));
    EXPECT_FALSE(win::AutoCloseHandle(nullptr).close());
}

TEST(ScopedWin, GdiObjectsAndMemoryDcsAreDeleted) {
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(dc, nullptr);
    {
        const win::ScopedGdiObj<HBITMAP> ownedBitmap(bitmap);
        const win::ScopedMemDC ownedDc(dc);
        EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
        EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);

    const win::ScopedGetDC screen(nullptr);
    EXPECT_TRUE(screen);
    EXPECT_EQ(GetObjectType(screen.get()), static_cast<DWORD>(OBJ_DC));
}

TEST(ScopedWin, AGlobalLockLastsAsLongAsItsOwner) {
    const win::ScopedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, 16));
    ASSERT_TRUE(memory);
    {
        const win::ScopedGlobalLock lock(memory.get());
        ASSERT_TRUE(lock);
        EXPECT_EQ(GlobalFlags(memory.get()) & GMEM_LOCKCOUNT, 1u);
    }
    EXPECT_EQ(GlobalFlags(memory.get()) & GMEM_LOCKCOUNT, 0u);
}

TEST(ScopedWin, ALibraryIsFreedWhenItsOwnerGoes) {
    ASSERT_EQ(GetModuleHandleA("msimg32.dll"), nullptr) << "loaded by someone else: no sign of the free";
    {
        const win::ScopedLibrary library(LoadLibraryA("msimg32.dll"));
        ASSERT_TRUE(library);
        EXPECT_EQ(GetModuleHandleA("msimg32.dll"), library.get());
    }
    EXPECT_EQ(GetModuleHandleA("msimg32.dll"), nullptr);
}

// Counts the references that its owners give back.
struct Counted : IUnknown {
    int released = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++released); }
};

TEST(ScopedWin, AComObjectIsReleasedOncePerReference) {
    Counted a, b;
    {
        win::ScopedComPtr<IUnknown> first(&a);
        win::ScopedComPtr<IUnknown> second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(a.released, 0);
        *second.receive() = &b;  // a creating call fills the slot: the old reference goes first
        EXPECT_EQ(a.released, 1);
        second.reset();  // released now, not again when the owner goes
        EXPECT_EQ(b.released, 1);
        EXPECT_FALSE(second);
    }
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(b.released, 1);
}

}  // namespace
