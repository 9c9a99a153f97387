// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/win_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "common/scoped_win.h"

namespace ledgerlift {
namespace {

// Owns the handle: every path out of the import closes the file.
class WindowsFile : public ByteSource {
public:
    explicit WindowsFile(win::AutoCloseFile file) : file_(std::move(file)) {}

    bool size(std::uint64_t* out) override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(file_.get(), &s) || s.QuadPart < 0) return false;
        *out = static_cast<std::uint64_t>(s.QuadPart);
        return true;
    }

    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (offset > static_cast<std::uint64_t>(MAXLONGLONG) || !SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN))
            return 0;
        std::size_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 20));
            if (!ReadFile(file_.get(), p + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        return done;
    }

private:
    win::AutoCloseFile file_;
};

}  // namespace

std::unique_ptr<ByteSource> adoptWindowsFile(void* handle) {
    win::AutoCloseFile file(static_cast<HANDLE>(handle));
    if (!file) return nullptr;
    return std::make_unique<WindowsFile>(std::move(file));
}

std::unique_ptr<ByteSource> openWindowsFile(const std::string& path) {
    return adoptWindowsFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace ledgerlift
