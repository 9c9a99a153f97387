// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The contract between the Miranda IM host and its plug-ins: the entry-point
// table handed to Load, the handler form and the records that several parts
// of both plug-ins exchange with the host.
//
// Plain C++ over fixed-width integers, no <windows.h>: the platform-neutral
// code and the native build include it too. Handles and text pointers are
// pointer-sized, so the same declarations are right on the 32-bit release
// (where every size below is asserted) and on the 64-bit test build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// wParam / lParam / result of services and events: 32-bit on the release,
// pointer-sized on 64-bit, exactly like the platform's WPARAM/LPARAM.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using Result = std::intptr_t;

// Opaque contact handle; 0 addresses a module's global settings.
using Contact = std::uintptr_t;
// Opaque hook / service handles given back by the table.
using HookHandle = void*;
using ServiceHandle = void*;

#if defined(_WIN32) && !defined(_WIN64)
#define HOST_CDECL __cdecl
#else
#define HOST_CDECL
#endif

// Event and service handlers: (wParam, lParam) -> result.
using Handler = Result(HOST_CDECL*)(WParam, LParam);

// The host entry-point table: function pointers, caller-cleans. The plug-ins
// use slots 3 (hook), 5 (unhook), 6 (create service) and 9 (call service);
// the others are part of the table's shape and are provided by the host.
struct HostLink {
    void* (HOST_CDECL* createEvent)(const char* name);                          // 0
    int (HOST_CDECL* destroyEvent)(void* event);                                // 1
    int (HOST_CDECL* notifyEvent)(void* event, LParam lParam);                  // 2
    HookHandle (HOST_CDECL* hookEvent)(const char* name, Handler handler);      // 3
    HookHandle (HOST_CDECL* hookEventMessage)(const char* name, void* window,
                                              unsigned message);                // 4
    int (HOST_CDECL* unhookEvent)(HookHandle hook);                             // 5
    ServiceHandle (HOST_CDECL* createService)(const char* name, Handler handler);  // 6
    ServiceHandle (HOST_CDECL* createTransientService)(const char* name,
                                                       Handler handler);        // 7
    int (HOST_CDECL* destroyService)(ServiceHandle service);                    // 8
    Result (HOST_CDECL* callService)(const char* name, WParam wParam, LParam lParam);  // 9
    int (HOST_CDECL* serviceExists)(const char* name);                          // 10
    Result (HOST_CDECL* callServiceSync)(const char* name, WParam wParam, LParam lParam);  // 11
};

// What "call service" answers for a service that does not exist.
constexpr Result kServiceNotFound = static_cast<Result>(0x80000000u);

// Setting value types.
enum SettingType : std::uint8_t {
    kTypeDeleted = 0,
    kTypeByte = 1,
    kTypeWord = 2,
    kTypeDword = 4,
    kTypeText = 255,
    kTypeBlob = 254,
};

// Setting value: the type byte, then the value from offset 4 (12 bytes on
// the release). A text value read from the host is the host's copy and is
// released through "DB/Contact/FreeVariant".
struct SettingValue {
    std::uint8_t type;
    union {
        std::uint8_t byteValue;
        std::uint16_t wordValue;
        std::uint32_t dwordValue;
        struct {
            char* text;
            std::uint16_t textLength;
        };
        struct {
            std::uint16_t blobSize;
            std::uint8_t* blob;
        };
    };
};

// Setting request record: "DB/Contact/GetSetting", "DB/Contact/DeleteSetting".
struct SettingRequest {
    const char* module;
    const char* name;
    SettingValue* value;
};

// Setting write record: "DB/Contact/WriteSetting" and the record that
// "DB/Contact/SettingChanged" carries.
struct SettingWrite {
    const char* module;
    const char* name;
    SettingValue value;
};

// Plug-in information record returned by MirandaPluginInfo.
struct PluginInfo {
    std::int32_t size;
    const char* shortName;
    std::uint32_t version;  // one byte per part, most significant first
    const char* description;
    const char* author;
    const char* authorEmail;
    const char* copyright;
    const char* homepage;
    std::uint8_t transient;
    std::uint8_t padding[3];
    std::int32_t replacesDefaultModule;
};

// Menu item record, for contact-menu and main-menu items alike.
struct MenuItem {
    std::int32_t size;
    const char* text;
    std::uint32_t flags;
    std::int32_t position;
    void* icon;
    const char* service;
    const char* popupName;
    std::int32_t popupPosition;
    std::uint32_t hotKey;
    const char* protocol;
};

// History event record for "DB/Event/Add".
struct EventRecord {
    std::int32_t size;
    const char* module;
    std::uint32_t timestamp;
    std::uint32_t flags;
    std::uint16_t eventType;
    std::uint32_t blobSize;
    std::uint8_t* blob;
};

// Settings enumeration record for "DB/Contact/EnumSettings": the host calls
// the callback once per setting name of the module; 0 goes on.
using EnumSettingsCallback = int(HOST_CDECL*)(const char* name, LParam param);
struct EnumSettingsRecord {
    EnumSettingsCallback callback;
    LParam param;
    const char* module;
    std::uint32_t offset;
};

// Event flags and types of history events.
constexpr std::uint32_t kEventFlagSent = 2;
constexpr std::uint32_t kEventFlagRead = 4;
constexpr std::uint16_t kEventTypeMessage = 0;
constexpr std::uint16_t kEventTypeUrl = 1;

// Plug-in exports.
using MirandaPluginInfoFn = PluginInfo*(HOST_CDECL*)(std::uint32_t hostVersion);
using LoadFn = int(HOST_CDECL*)(HostLink* link);
using UnloadFn = int(HOST_CDECL*)();

#if defined(_WIN32) && !defined(_WIN64)
// The release: every record has the layout that the host reads.
static_assert(sizeof(void*) == 4, "32-bit release");
static_assert(sizeof(HostLink) == 12 * 4, "entry-point table of 4-byte slots");
static_assert(offsetof(HostLink, hookEvent) == 12, "slot 3");
static_assert(offsetof(HostLink, unhookEvent) == 20, "slot 5");
static_assert(offsetof(HostLink, createService) == 24, "slot 6");
static_assert(offsetof(HostLink, callService) == 36, "slot 9");
static_assert(sizeof(SettingValue) == 12, "setting value is 12 bytes");
static_assert(offsetof(SettingValue, byteValue) == 4, "value at offset 4");
static_assert(offsetof(SettingValue, text) == 4, "text pointer at offset 4");
static_assert(sizeof(SettingRequest) == 12, "setting request record");
static_assert(sizeof(SettingWrite) == 20, "setting write record");
static_assert(offsetof(SettingWrite, value) == 8, "value inline at offset 8");
static_assert(sizeof(PluginInfo) == 40, "plug-in information record is 40 bytes");
static_assert(offsetof(PluginInfo, version) == 8, "version at offset 8");
static_assert(offsetof(PluginInfo, transient) == 32, "transient flag at offset 32");
static_assert(offsetof(PluginInfo, replacesDefaultModule) == 36, "replaces word at offset 36");
static_assert(sizeof(MenuItem) == 40, "menu item record is 40 bytes");
static_assert(offsetof(MenuItem, position) == 12, "position at offset 12");
static_assert(offsetof(MenuItem, protocol) == 36, "protocol at offset 36");
static_assert(sizeof(EventRecord) == 28, "event record is 28 bytes");
static_assert(offsetof(EventRecord, eventType) == 16, "event type at offset 16");
static_assert(offsetof(EventRecord, blobSize) == 20, "blob size 32-bit aligned");
static_assert(sizeof(EnumSettingsRecord) == 16, "settings enumeration record");
#endif

}  // namespace host
