// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A plug-in DLL loaded the way the client loads one: MirandaPluginInfo, then
// Load with the entry-point table; Unload and the library freed at the end.
#pragma once

#include <memory>
#include <string>

#include "host/host_api.h"
#include "sandbox/json.h"

namespace sandbox {

class Plugin {
public:
    // Loads the library, patches its imports (see intercept.h) and reads its
    // information record. Null with a message when the file is no plug-in.
    static std::unique_ptr<Plugin> open(const std::string& path, std::string* error);
    ~Plugin();

    int load(host::HostLink* link);
    // Unload; the library stays loaded until the plug-in is destroyed, so
    // that the host can check what the module left behind in between.
    int stop();

    void* module() const { return module_; }
    const std::string& path() const { return path_; }
    const host::PluginInfo* info() const { return info_; }
    const std::string& shortName() const { return name_; }
    const std::string& version() const { return version_; }
    void* exportAddress(const char* name) const;
    void dump(JsonWriter& out) const;

private:
    Plugin() = default;
    void* module_ = nullptr;
    std::string path_;
    host::PluginInfo* info_ = nullptr;
    std::string name_, version_, description_;
    bool loaded_ = false;
    int loadResult_ = -1;
};

}  // namespace sandbox
