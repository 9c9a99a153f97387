// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/options.h"

#include <cstring>
#include <mutex>

#ifdef _WIN32
#include "common/win_lock.h"
#endif
#include "facetrove/host_calls.h"
#include "host/host_names.h"

namespace facetrove {
namespace names = host::names;
namespace {

// A number read through "DB/Contact/GetSetting" into `value`; true when
// found. A text the host hands out instead is its copy: released here.
bool readValue(host::Contact contact, const char* module, const char* key, host::SettingValue* value) {
    host::SettingRequest request{module, key, value};
    if (callService(names::kGetSetting, contact, &request) != 0) return false;
    if (value->type != host::kTypeText) return true;
    freeText(value);
    return false;
}

#ifdef _WIN32
using OptionsMutex = win::CriticalSection;  // the win32 thread model has no std::mutex
#else
using OptionsMutex = std::mutex;  // the platform-neutral build's tests
#endif

OptionsMutex& optionsMutex() {
    static OptionsMutex m;
    return m;
}

// The options in force, read and replaced whole under the lock.
PluginOptions& currentOptions() {
    static PluginOptions o;
    return o;
}

void writeValue(host::Contact contact, const char* module, const char* key, const host::SettingValue& value) {
    host::SettingWrite record{module, key, value};
    callService(names::kWriteSetting, contact, &record);
}

}  // namespace

std::uint8_t readByte(host::Contact contact, const char* module, const char* key, std::uint8_t fallback) {
    host::SettingValue v{};
    return readValue(contact, module, key, &v) ? v.byteValue : fallback;
}

std::uint16_t readWord(host::Contact contact, const char* module, const char* key, std::uint16_t fallback) {
    host::SettingValue v{};
    return readValue(contact, module, key, &v) ? v.wordValue : fallback;
}

std::uint32_t readDword(host::Contact contact, const char* module, const char* key, std::uint32_t fallback) {
    host::SettingValue v{};
    return readValue(contact, module, key, &v) ? v.dwordValue : fallback;
}

host::Result readText(host::Contact contact, const char* module, const char* key, host::SettingValue* value) {
    host::SettingRequest request{module, key, value};
    const host::Result r = callService(names::kGetSetting, contact, &request);
    if (r != 0) return r;
    if (value->type != host::kTypeText || !value->text) {
        freeText(value);
        return 1;
    }
    return 0;
}

void freeText(host::SettingValue* value) { callService(names::kFreeVariant, 0, value); }

void writeByte(host::Contact contact, const char* module, const char* key, std::uint8_t value) {
    host::SettingValue v{};
    v.type = host::kTypeByte;
    v.byteValue = value;
    writeValue(contact, module, key, v);
}

void writeWord(host::Contact contact, const char* module, const char* key, std::uint16_t value) {
    host::SettingValue v{};
    v.type = host::kTypeWord;
    v.wordValue = value;
    writeValue(contact, module, key, v);
}

void writeDword(host::Contact contact, const char* module, const char* key, std::uint32_t value) {
    host::SettingValue v{};
    v.type = host::kTypeDword;
    v.dwordValue = value;
    writeValue(contact, module, key, v);
}

void writeText(host::Contact contact, const char* module, const char* key, const char* value) {
    host::SettingValue v{};
    v.type = host::kTypeText;
    v.text = const_cast<char*>(value);
    writeValue(contact, module, key, v);
}

void deleteSetting(host::Contact contact, const char* module, const char* key) {
    host::SettingRequest request{module, key, nullptr};
    callService(names::kDeleteSetting, contact, &request);
}

TextSetting::TextSetting(host::Contact contact, const char* module, const char* key) {
    found_ = readText(contact, module, key, &value_) == 0;
}

TextSetting::~TextSetting() {
    if (found_) freeText(&value_);
}

PluginOptions optionsSnapshot() {
    std::lock_guard<OptionsMutex> lock(optionsMutex());
    return currentOptions();
}

void setOptions(const PluginOptions& o) {
    std::lock_guard<OptionsMutex> lock(optionsMutex());
    currentOptions() = o;
}

bool appendHistoryFolderName(char* folder, std::size_t size) {
    const std::size_t length = std::strlen(folder);
    const char* tail = length == 3 ? kHistoryFolderName : "\\Avatars History\\";
    const std::size_t tailLength = std::strlen(tail);
    if (length + tailLength >= size) {
        folder[0] = 0;
        return false;
    }
    std::memcpy(folder + length, tail, tailLength + 1);
    return true;
}

void loadOptions(PluginOptions& o) {
    o.Autoload = readByte(0, kModule, "Autoload", 1);
    o.Popup_Enable = readByte(0, kModule, "Popup_Enable", 1);
    o.Visibles_Only = readByte(0, kModule, "Visibles_Only", 1);
    o.Avatars_History = readByte(0, kModule, "Avatars_History", 1);
    o.Remove = readByte(0, kModule, "Remove", 0);
    o.Duplicated = readByte(0, kModule, "Duplicated", 0);

    // A stored folder longer than the field cannot hold any history file
    // within the path limit; it counts as absent rather than being cut into
    // the name of another folder.
    bool stored = false;
    std::memset(o.History_Folder, 0, sizeof o.History_Folder);
    {
        TextSetting folder(0, kModule, "History_Folder");
        if (folder.text() && std::strlen(folder.text()) < sizeof o.History_Folder) {
            std::strcpy(o.History_Folder, folder.text());
            stored = true;
        }
    }
    if (!stored) {
        callService(names::kGetProfilePath, sizeof o.History_Folder, o.History_Folder);
        o.History_Folder[sizeof o.History_Folder - 1] = 0;
        appendHistoryFolderName(o.History_Folder, sizeof o.History_Folder);
    }

    o.Background_Color = readDword(0, kModule, "Background_Color", kDefaultBackgroundColor);
    o.Text_Color = readDword(0, kModule, "Text_Color", 0);
    o.Default_Colors = readByte(0, kModule, "Default_Colors", 0);
    o.Windows_Colors = readByte(0, kModule, "Windows_Colors", 0);
    o.Timeout = readByte(0, kModule, "Timeout", 0);
    o.Delay = static_cast<std::int32_t>(readDword(0, kModule, "Delay", 5));
    o.Popup_Notify = readByte(0, kModule, "Popup_Notify", 0);
    o.Left_Click = readByte(0, kModule, "Left_Click", 1);
    o.Right_Click = readByte(0, kModule, "Right_Click", 0);
    o.Compression = readByte(0, kModule, "Compression", 0);
    // Stored as a byte: only the low byte of the value part is meaningful.
    o.Quality = static_cast<std::uint8_t>(readDword(0, kModule, "Quality", 70) & 0xFF);
}

void saveGeneralOptions(const PluginOptions& o) {
    writeByte(0, kModule, "Autoload", static_cast<std::uint8_t>(o.Autoload));
    writeByte(0, kModule, "Popup_Enable", static_cast<std::uint8_t>(o.Popup_Enable));
    writeByte(0, kModule, "Visibles_Only", static_cast<std::uint8_t>(o.Visibles_Only));
    writeByte(0, kModule, "Avatars_History", static_cast<std::uint8_t>(o.Avatars_History));
    writeByte(0, kModule, "Remove", static_cast<std::uint8_t>(o.Remove));
    writeByte(0, kModule, "Duplicated", static_cast<std::uint8_t>(o.Duplicated));
    writeText(0, kModule, "History_Folder", o.History_Folder);
    writeByte(0, kModule, "Compression", o.Compression);
    writeByte(0, kModule, "Quality", o.Quality);
}

void savePopupOptions(const PluginOptions& o) {
    writeDword(0, kModule, "Background_Color", o.Background_Color);
    writeDword(0, kModule, "Text_Color", o.Text_Color);
    writeByte(0, kModule, "Default_Colors", static_cast<std::uint8_t>(o.Default_Colors));
    writeByte(0, kModule, "Windows_Colors", static_cast<std::uint8_t>(o.Windows_Colors));
    writeByte(0, kModule, "Timeout", o.Timeout);
    writeDword(0, kModule, "Delay", static_cast<std::uint32_t>(o.Delay));
    writeByte(0, kModule, "Popup_Notify", o.Popup_Notify);
    writeByte(0, kModule, "Left_Click", o.Left_Click);
    writeByte(0, kModule, "Right_Click", o.Right_Click);
}

}  // namespace facetrove
