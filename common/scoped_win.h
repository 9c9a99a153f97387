// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scoped owners of Win32 resources: each frees what it holds when it goes,
// so that no path out of a function leaks a handle or frees one twice.
// Move-only; get() lends the value, release() gives it up, reset() frees it
// now (where the order of frees and later calls matters, say so with reset).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace win {

// Holds one value of Traits::Type; Traits says which value means "nothing"
// (Windows APIs differ: null for most, INVALID_HANDLE_VALUE for files and
// searches) and how to free the others.
template <class Traits>
class Scoped {
public:
    using Type = typename Traits::Type;

    Scoped() noexcept = default;
    explicit Scoped(Type value) noexcept : value_(value) {}
    ~Scoped() { reset(); }
    Scoped(Scoped&& other) noexcept : value_(other.release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::none(); }

    Type release() noexcept { return std::exchange(value_, Traits::none()); }

    void reset(Type value = Traits::none()) noexcept {
        const Type old = std::exchange(value_, value);
        if (old != Traits::none()) Traits::free(old);
    }

    // Frees the value now and tells whether the API did: closing a file that
    // was written reports whether its last bytes reached the disk.
    bool close() noexcept {
        const Type old = release();
        return old != Traits::none() && Traits::free(old);
    }

private:
    Type value_ = Traits::none();
};

struct FileHandleTraits {  // CreateFile and the like: INVALID_HANDLE_VALUE
    using Type = HANDLE;
    static Type none() { return INVALID_HANDLE_VALUE; }
    static bool free(Type h) { return CloseHandle(h) != 0; }
};

struct KernelHandleTraits {  // CreateEvent, CreateThread and the like: null
    using Type = HANDLE;
    static Type none() { return nullptr; }
    static bool free(Type h) { return CloseHandle(h) != 0; }
};

struct FindTraits {  // FindFirstFile
    using Type = HANDLE;
    static Type none() { return INVALID_HANDLE_VALUE; }
    static bool free(Type h) { return FindClose(h) != 0; }
};

template <class Object>
struct GdiObjectTraits {
    using Type = Object;
    static Type none() { return nullptr; }
    static bool free(Type o) { return DeleteObject(o) != 0; }
};

struct MemoryDcTraits {  // CreateCompatibleDC, CreateDC
    using Type = HDC;
    static Type none() { return nullptr; }
    static bool free(Type dc) { return DeleteDC(dc) != 0; }
};

struct GlobalMemoryTraits {
    using Type = HGLOBAL;
    static Type none() { return nullptr; }
    static bool free(Type m) { return GlobalFree(m) == nullptr; }
};

struct LibraryTraits {
    using Type = HMODULE;
    static Type none() { return nullptr; }
    static bool free(Type m) { return FreeLibrary(m) != 0; }
};

using AutoCloseFile = Scoped<FileHandleTraits>;
using AutoCloseHandle = Scoped<KernelHandleTraits>;
using AutoFindClose = Scoped<FindTraits>;
template <class Object>
using ScopedGdiObj = Scoped<GdiObjectTraits<Object>>;
using ScopedMemDC = Scoped<MemoryDcTraits>;
using ScopedGlobal = Scoped<GlobalMemoryTraits>;
using ScopedLibrary = Scoped<LibraryTraits>;

// A window's DC (GetDC; null: the screen), released with its window.
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~ScopedGetDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// The pointer into a movable global block for as long as it is needed.
class ScopedGlobalLock {
public:
    explicit ScopedGlobalLock(HGLOBAL memory) noexcept : memory_(memory), data_(GlobalLock(memory)) {}
    ~ScopedGlobalLock() {
        if (data_) GlobalUnlock(memory_);
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;
    void* get() const noexcept { return data_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

private:
    HGLOBAL memory_;
    void* data_;
};

// One reference to a COM object, released when it goes. receive() hands the
// slot to a creating call, which fills it.
template <class Interface>
class ScopedComPtr {
public:
    ScopedComPtr() noexcept = default;
    explicit ScopedComPtr(Interface* p) noexcept : p_(p) {}
    ~ScopedComPtr() {
        if (p_) p_->Release();
    }
    ScopedComPtr(ScopedComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ScopedComPtr& operator=(ScopedComPtr&& other) noexcept {
        if (this != &other) {
            if (p_) p_->Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ScopedComPtr(const ScopedComPtr&) = delete;
    ScopedComPtr& operator=(const ScopedComPtr&) = delete;

    Interface* get() const noexcept { return p_; }
    Interface* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    Interface** receive() noexcept {
        reset();
        return &p_;
    }
    // Releases the reference now (before COM itself goes, say).
    void reset() noexcept {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    Interface* p_ = nullptr;
};

}  // namespace win
