// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The plug-in as the client sees it: the information record, Load (two
// services and two main-menu items) and Unload.
#include "ledgerlift/frame.h"

#include "host/host_names.h"
#include "ledgerlift/commands.h"
#include "ledgerlift/host_calls.h"

// The module's own base address is its instance handle: no DllMain needed,
// so loading the library runs nothing of the plug-in's.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ledgerlift {
namespace {

host::PluginInfo g_info;

// The main menu's end: the import command just above the refresh command.
constexpr std::int32_t kImportMenuPosition = 0x7FFFFFF0;
constexpr std::int32_t kRefreshMenuPosition = 0x7FFFFFFF;

}  // namespace

HINSTANCE moduleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

}  // namespace ledgerlift

using namespace ledgerlift;

extern "C" {

__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) {
    g_info = {};
    g_info.size = sizeof(host::PluginInfo);
    g_info.shortName = "Ledgerlift";
    g_info.version = MakeVersion(0, 0, 0, 2);
    g_info.description = "Import plugin to import contacts and history from Mirablis ICQCorp 98";
    g_info.author = "Ledgerlift team";
    // The project has neither an address nor a page of its own: empty
    // texts, which the client shows as nothing (never a null pointer, which
    // a client may read all the same).
    g_info.authorEmail = "";
    g_info.copyright = "(c) 2026 Ledgerlift team";
    g_info.homepage = "";
    g_info.transient = 0;
    g_info.replacesDefaultModule = 0;
    return &g_info;
}

__declspec(dllexport) int Load(host::HostLink* link) {
    SetHostLink(link);
    link->createService(host::names::kLedgerliftDoMenu, ImportCommand);

    host::MenuItem item{};
    item.size = sizeof item;
    item.text = TranslateText("Import ICQ Corp...");
    item.flags = 0;
    item.position = kImportMenuPosition;
    item.icon = LoadIconA(moduleInstance(), MAKEINTRESOURCEA(kImportIconId));
    // Both texts of this box stay untranslated.
    if (!item.icon) MessageBoxA(nullptr, "Icon load failed", "Information", MB_OK);
    item.service = host::names::kLedgerliftDoMenu;
    CallHostService(host::names::kAddMainMenuItem, 0, &item);

    link->createService(host::names::kLedgerliftUpdateMenu, RefreshCommand);
    item = {};
    item.size = sizeof item;
    item.text = TranslateText("Update ICQ Corp contacts");
    item.flags = 0;
    item.position = kRefreshMenuPosition;
    item.service = host::names::kLedgerliftUpdateMenu;
    CallHostService(host::names::kAddMainMenuItem, 0, &item);
    return 0;
}

__declspec(dllexport) int Unload() { return 0; }

}  // extern "C"
