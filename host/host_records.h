// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Records that the plug-ins exchange with particular host services, other
// plug-ins and protocols: sounds, protocols, contact information, avatars,
// acknowledgements, popups, window lists and positions, options pages,
// dialog translation, Base64, the uninstaller and protocol calls.
// No <windows.h>: window, icon and instance handles are plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_api.h"

namespace host {

// "Skin/Sounds/AddNew".
struct SoundDescription {
    std::int32_t size;
    const char* name;
    const char* description;
    const char* defaultFile;
};

// One element of the array that "Proto/EnumProtocols" hands out.
struct ProtocolDescriptor {
    std::int32_t size;
    const char* name;
    std::int32_t type;
};
constexpr std::int32_t kProtocolTypeProtocol = 1000;

// "Miranda/Contact/GetContactInfo".
struct ContactInfoRequest {
    std::int32_t size;
    std::uint8_t item;
    Contact contact;
    const char* protocol;
    std::uint8_t resultType;
    union {
        std::uint8_t byteValue;
        std::uint16_t wordValue;
        std::uint32_t dwordValue;
        char* text;
    };
};
constexpr std::uint8_t kContactInfoUniqueId = 15;
enum ContactInfoType : std::uint8_t {
    kInfoNone = 0,
    kInfoByte = 1,
    kInfoWord = 2,
    kInfoDword = 3,
    kInfoText = 4,
};

// Avatar information record of "/GetAvatarInformation" and of avatar
// acknowledgements.
struct AvatarInformation {
    std::int32_t size;
    Contact contact;
    std::int32_t format;
    char fileName[260];
};

// "Proto/Ack".
struct AckRecord {
    std::int32_t size;
    const char* module;
    Contact contact;
    std::int32_t type;
    std::int32_t result;
    void* process;  // previous status (status ack) or AvatarInformation* (avatar ack)
    LParam parameter;
};
constexpr std::int32_t kAckTypeStatus = 12;
constexpr std::int32_t kAckTypeAvatar = 14;
constexpr std::int32_t kAckSuccess = 0;
constexpr std::int32_t kAckAvatarChanged = 108;

// Status codes and protocol capability bits.
constexpr std::uint16_t kStatusOffline = 40071;
constexpr std::uint16_t kStatusOnline = 40072;
constexpr std::uint16_t kStatusInvisible = 40078;
constexpr WParam kCapsFlags4 = 4;
constexpr std::uint32_t kCapsAvatars = 0x20;
constexpr WParam kAvatarForce = 1;
constexpr Result kAvatarAtHand = 0;
constexpr Result kAvatarWillFetch = 1;
constexpr Result kAvatarNone = 2;

// "PopUp/AddPopUpEx".
struct PopupRecord {
    Contact contact;
    void* icon;
    char contactName[2048];
    char text[2048];
    std::uint32_t backgroundColour;
    std::uint32_t textColour;
    void* windowProcedure;
    void* pluginData;
    std::int32_t timeout;
    std::uint8_t reserved[16];
};
constexpr unsigned kPopupCloseMessage = 0x0601;

// Window lists ("Utils/AddToWindowList") and positions ("Utils/SaveWindowPos",
// "Utils/RestoreWindowPos").
struct WindowListEntry {
    void* list;
    void* window;
    Contact contact;
};
struct WindowPosition {
    void* window;
    Contact contact;
    const char* module;
    const char* prefix;
};

// "LangPack/TranslateDialog".
struct DialogTranslation {
    std::int32_t size;
    std::uint32_t flags;
    void* window;
    const int* ignoreControls;
};

// "Opt/AddPage".
struct OptionPage {
    std::int32_t size;
    std::int32_t position;
    const char* title;
    void* dialogProcedure;
    const char* dialogTemplate;  // an integer resource identifier
    void* instance;
    void* icon;
    const char* group;
    std::int32_t groupPosition;
    void* groupIcon;
    std::uint32_t flags;
    std::int32_t expertOnlyDown;
    std::int32_t expertOnlyRight;
    const int* expertOnlyControls;
    std::int32_t expertOnlyControlCount;
};
constexpr std::uint32_t kOptionPageBoldGroups = 4;

// "Netlib/Base64Encode".
struct Base64Request {
    char* output;
    std::int32_t outputSize;
    const std::uint8_t* input;
    std::int32_t inputLength;
};

// What the uninstaller hands to UninstallEx.
using UninstallerCall = int(HOST_CDECL*)(const char* service, WParam wParam, LParam lParam);
struct UninstallRequest {
    std::int32_t first;
    std::int32_t second;
    const char* folder;
    std::int32_t reserved1;
    std::int32_t reserved2;
    UninstallerCall callService;
};

// Call record of a protocol service such as "ICQ Corp/GetInfo".
struct ProtocolCall {
    Contact contact;
    const char* service;
    WParam wParam;
    LParam lParam;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SoundDescription) == 16, "sound description record");
static_assert(sizeof(ProtocolDescriptor) == 12, "protocol descriptor");
static_assert(sizeof(ContactInfoRequest) == 24, "contact information request");
static_assert(offsetof(ContactInfoRequest, item) == 4 && offsetof(ContactInfoRequest, contact) == 8 &&
                  offsetof(ContactInfoRequest, protocol) == 12 && offsetof(ContactInfoRequest, resultType) == 16 &&
                  offsetof(ContactInfoRequest, dwordValue) == 20,
              "contact information request fields");
static_assert(sizeof(AvatarInformation) == 272 && offsetof(AvatarInformation, fileName) == 12,
              "avatar information record");
static_assert(sizeof(AckRecord) == 28 && offsetof(AckRecord, type) == 12 && offsetof(AckRecord, process) == 20,
              "acknowledgement record");
static_assert(sizeof(PopupRecord) == 4140, "popup record is 4140 bytes");
static_assert(offsetof(PopupRecord, contactName) == 8 && offsetof(PopupRecord, text) == 2056 &&
                  offsetof(PopupRecord, backgroundColour) == 4104 && offsetof(PopupRecord, textColour) == 4108 &&
                  offsetof(PopupRecord, windowProcedure) == 4112 && offsetof(PopupRecord, pluginData) == 4116 &&
                  offsetof(PopupRecord, timeout) == 4120 && offsetof(PopupRecord, reserved) == 4124,
              "popup record fields");
static_assert(sizeof(WindowListEntry) == 12, "window-list entry record");
static_assert(sizeof(WindowPosition) == 16, "window position record");
static_assert(sizeof(DialogTranslation) == 16, "dialog translation record");
static_assert(sizeof(OptionPage) == 60 && offsetof(OptionPage, group) == 28 && offsetof(OptionPage, flags) == 40,
              "option page record");
static_assert(sizeof(Base64Request) == 16, "Base64 request record");
static_assert(offsetof(UninstallRequest, folder) == 8 && offsetof(UninstallRequest, callService) == 20,
              "uninstall request record");
static_assert(sizeof(ProtocolCall) == 16, "protocol call record");
#endif

}  // namespace host
