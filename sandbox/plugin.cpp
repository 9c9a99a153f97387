// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/plugin.h"

#include <windows.h>

#include "sandbox/intercept.h"

namespace sandbox {

// The version of the client that the sandbox claims to be.
constexpr std::uint32_t kHostVersion = 0x00080000;

// The three exports are checked before patchImports, so a library that is no plug-in is freed
// unpatched.
std::unique_ptr<Plugin> Plugin::open(const std::string& path, std::string* error) {
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) {
        if (error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto info = reinterpret_cast<host::MirandaPluginInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "MirandaPluginInfo")));
    if (!info || !GetProcAddress(m, "Load") || !GetProcAddress(m, "Unload")) {
        FreeLibrary(m);
        if (error) *error = path + " is not a plug-in (MirandaPluginInfo, Load or Unload missing)";
        return nullptr;
    }
    patchImports(m);
    std::unique_ptr<Plugin> p(new Plugin);
    p->module_ = m;
    p->path_ = path;
    p->info_ = info(kHostVersion);
    // A record whose size field differs from this struct is rejected. The early return destroys p,
    // and its destructor frees the library without calling Unload.
    if (!p->info_ || p->info_->size != static_cast<std::int32_t>(sizeof(host::PluginInfo))) {
        if (error) *error = path + " returned no valid information record";
        return nullptr;
    }
    const auto v = p->info_->version;
    char version[32];
    snprintf(version, sizeof version, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    p->name_ = p->info_->shortName ? p->info_->shortName : "";
    p->version_ = version;
    p->description_ = p->info_->description ? p->info_->description : "";
    return p;
}

Plugin::~Plugin() {
    // Unload runs before FreeLibrary, so its code is still mapped when it is called.
    if (loaded_) stop();
    info_ = nullptr;  // it lives in the library
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

int Plugin::load(host::HostLink* link) {
    // open already confirmed that Load exists. loaded_ is set whatever Load returns, so stop or
    // the destructor still calls Unload.
    auto fn = reinterpret_cast<host::LoadFn>(exportAddress("Load"));
    loadResult_ = fn(link);
    loaded_ = true;
    return loadResult_;
}

int Plugin::stop() {
    // loaded_ is cleared before calling Unload, so a second stop or the destructor never calls it
    // again.
    if (!loaded_) return 0;
    loaded_ = false;
    return reinterpret_cast<host::UnloadFn>(exportAddress("Unload"))();
}

void* Plugin::exportAddress(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name)) : nullptr;
}


void Plugin::dump(JsonWriter& out) const {
    out.beginObject();
    out.field("path", path_);
    out.field("name", name_).field("version", version_).field("description", description_);
    out.field("loadResult", loadResult_);
    out.endObject();
}

}  // namespace sandbox
