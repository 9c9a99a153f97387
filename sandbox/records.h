// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the sandbox host saw the plug-ins do outside the database: message
// boxes, dialogs, shell calls, menu items, sounds, language-pack lookups and
// misuse of the host (for instance a text released twice). Tests assert on
// these; the front end prints them as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/json.h"

namespace sandbox {

using Text = std::optional<std::string>;  // nullopt: a null pointer

struct MessageBoxCall {
    std::uint64_t owner = 0;
    Text text, caption;
    unsigned style = 0;
};

struct OpenFileCall {
    std::uint32_t structSize = 0;
    std::uint64_t owner = 0, instance = 0;
    std::vector<std::string> filter;  // the pairs of the double-zero list, in order
    bool filterNull = true;
    Text customFilter;
    std::uint32_t filterIndex = 0;
    std::vector<std::uint8_t> fileBuffer;  // the buffer as handed in, fileBufferSize bytes
    std::uint32_t fileBufferSize = 0;
    Text fileTitle, initialDir, title, defaultExt;
    std::uint32_t flags = 0;
    std::uint64_t hook = 0, templateName = 0;
};

struct FolderBrowseCall {
    std::uint64_t owner = 0, root = 0;
    Text title;
    unsigned flags = 0;
    std::uint64_t callback = 0;
};

struct ShellExecuteCall {
    std::uint64_t owner = 0;
    Text verb, file, parameters, directory;
    int show = 0;
};

struct MenuItemCall {
    std::string kind;  // "main" or "contact"
    std::int32_t size = 0;
    Text text;
    std::uint32_t flags = 0;
    std::int32_t position = 0;
    std::uint64_t icon = 0;
    Text service, popupName;
    std::int32_t popupPosition = 0;
    std::uint32_t hotKey = 0;
    Text protocol;
};

struct SoundRegistration {
    std::int32_t size = 0;
    Text name, description, defaultFile;
};

struct Records {
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<OpenFileCall> openFileDialogs;
    std::vector<FolderBrowseCall> folderBrowses;
    std::vector<ShellExecuteCall> shellExecutes;
    std::vector<MenuItemCall> mainMenu, contactMenu;
    std::vector<SoundRegistration> soundsAdded;
    std::vector<std::string> soundsPlayed;
    std::vector<std::string> createdServices;  // by the plug-ins, in order
    std::vector<std::string> translations;  // every text looked up, in order
    std::vector<std::string> hostErrors;   // misuse of the host by a plug-in

    void clear() { *this = Records(); }
    void dump(JsonWriter& out) const;
};

}  // namespace sandbox
