// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/image_libraries.h"

#include <cstring>

#include "common/scoped_win.h"
#include "facetrove/plugin_state.h"

namespace facetrove {
namespace {

// Loads `file` from the folder that holds the plug-in. Null when the
// plug-in's own path or the composed path does not fit a path buffer.
HMODULE loadBeside(const char* file) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(moduleInstance(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    char* slash = std::strrchr(path, '\\');
    char* name = slash ? slash + 1 : path;
    if (static_cast<std::size_t>(name - path) + std::strlen(file) >= MAX_PATH) return nullptr;
    std::strcpy(name, file);
    return LoadLibraryA(path);
}

template <class Fn>
Fn entryPoint(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

void bindImageLibraries() {
    ImageLibraryBindings& b = pluginState().libraries;
    b = ImageLibraryBindings{};
    // A library without all of its entry points is of no use to its callers
    // and counts as absent: it is freed again at once.
    if (win::ScopedLibrary pictoforge{loadBeside("Pictoforge.dll")}) {
        b.saveFile = entryPoint<SaveFileFn>(pictoforge.get(), "SaveFile");
        b.file2Button = entryPoint<File2ButtonFn>(pictoforge.get(), "File2Button");
        if (b.saveFile && b.file2Button) {
            b.pictoforge = pictoforge.release();
            return;
        }
        b.saveFile = nullptr;
        b.file2Button = nullptr;
    }
    if (win::ScopedLibrary png2dib{loadBeside("png2dib.dll")}) {
        b.mempng2dib = entryPoint<Mempng2dibFn>(png2dib.get(), "mempng2dib");
        if (b.mempng2dib) b.png2dib = png2dib.release();
    }
}

void freeImageLibraries() {
    ImageLibraryBindings& b = pluginState().libraries;
    if (b.png2dib) FreeLibrary(b.png2dib);
    if (b.pictoforge) FreeLibrary(b.pictoforge);
    b = ImageLibraryBindings{};
}

bool imageLibraryPresent() { return imageLibraries().pictoforge != nullptr; }

}  // namespace facetrove
