// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's options and the typed setting accessors through which
// the whole plug-in reads, writes and deletes host database settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_api.h"

namespace facetrove {

// Settings modules.
inline constexpr char kModule[] = "Facetrove";            // options and per-contact markers
inline constexpr char kHistoryModule[] = "AvatarsHistory";  // per-contact history index
inline constexpr char kContactPhotoModule[] = "ContactPhoto";
inline constexpr char kContactPhotoFile[] = "File";

// Per-contact keys of kModule.
inline constexpr char kOldStatusKey[] = "OldStatus";  // word, absent: offline
inline constexpr char kAvatarFlagKey[] = "Avatar";    // byte, the Avatar flag

// The in-memory options: one field per global key of kModule, filled by
// loadOptions at start and changed only by the options pages, which then
// call the matching save routine.
struct PluginOptions {
    std::int32_t Autoload;
    std::int32_t Popup_Enable;
    std::int32_t Visibles_Only;
    std::int32_t Avatars_History;
    std::int32_t Remove;
    std::int32_t Duplicated;
    // Always ends with a backslash. Empty only when no usable folder fits
    // (a profile folder too long to take "\Avatars History\"): then nothing
    // may be stored under it.
    char History_Folder[261];
    std::uint32_t Background_Color;  // 0x00BBGGRR
    std::uint32_t Text_Color;
    std::int32_t Default_Colors;
    std::int32_t Windows_Colors;
    std::uint8_t Timeout;  // 0 popup service's own, 1 "Delay" seconds, 2 permanent
    std::int32_t Delay;
    std::uint8_t Popup_Notify;  // 0 when the fetch is queued, 1 when the file arrives
    std::uint8_t Left_Click;    // a ClickAction
    std::uint8_t Right_Click;
    std::uint8_t Compression;  // 0 BMP, 1 PNG, 2 GIF, 3 JPEG
    std::uint8_t Quality;
};

inline constexpr std::uint32_t kDefaultBackgroundColor = 0xF7CEAD;
inline constexpr char kHistoryFolderName[] = "Avatars History\\";

// Fills the options from the global settings, with the defaults of absent keys.
void loadOptions(PluginOptions& o);
// The general options page's keys, in their order.
void saveGeneralOptions(const PluginOptions& o);
// The popup options page's keys, in their order.
void savePopupOptions(const PluginOptions& o);

// Handlers run on whatever thread raises their event (protocols raise theirs
// from network threads) while the options pages change the options on the
// user-interface thread. So every operation takes one snapshot of the
// options when it starts and works from that copy alone: no option is read
// twice in one operation (an Apply in between would mix the old and the new
// values: a ".png" name holding JPEG bytes), and no path is built from half
// of the old folder and half of the new one. Both run under one lock, held
// for the copy only.
PluginOptions optionsSnapshot();
// Replaces the in-memory options (at load, and when a page is applied).
void setOptions(const PluginOptions& o);

// Appends "Avatars History\" to a drive root of exactly three characters
// ("D:\") and "\Avatars History\" to any other folder, in a buffer of
// `size` bytes. False, with the buffer emptied, when the result does not fit:
// a cut path would name another folder. Shared with the options page's
// folder browser.
bool appendHistoryFolderName(char* folder, std::size_t size);

// Typed setting accessors (contact 0: the global settings). The readers take
// the value part at the width they ask for, whatever number type is stored;
// a text stored where a number is asked for is released and counts as
// absent (its value part is a pointer, not the number).
std::uint8_t readByte(host::Contact contact, const char* module, const char* key, std::uint8_t fallback);
std::uint16_t readWord(host::Contact contact, const char* module, const char* key, std::uint16_t fallback);
std::uint32_t readDword(host::Contact contact, const char* module, const char* key, std::uint32_t fallback);
// 0 when a text was found: the caller then owns it and releases it with
// freeText. A stored value that is not text is released here and counts as
// absent, so a caller never takes a number for a text pointer.
host::Result readText(host::Contact contact, const char* module, const char* key, host::SettingValue* value);
void freeText(host::SettingValue* value);
void writeByte(host::Contact contact, const char* module, const char* key, std::uint8_t value);
void writeWord(host::Contact contact, const char* module, const char* key, std::uint16_t value);
void writeDword(host::Contact contact, const char* module, const char* key, std::uint32_t value);
void writeText(host::Contact contact, const char* module, const char* key, const char* value);
void deleteSetting(host::Contact contact, const char* module, const char* key);

// A text setting read for the length of a scope and released at its end.
class TextSetting {
public:
    TextSetting(host::Contact contact, const char* module, const char* key);
    ~TextSetting();
    TextSetting(const TextSetting&) = delete;
    TextSetting& operator=(const TextSetting&) = delete;
    // The text, or null when the setting is absent.
    const char* text() const { return found_ ? value_.text : nullptr; }

private:
    host::SettingValue value_{};
    bool found_ = false;
};

}  // namespace facetrove
