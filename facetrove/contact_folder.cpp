// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/contact_folder.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "common/scoped_win.h"
#include "facetrove/history_names.h"
#include "facetrove/host_calls.h"
#include "facetrove/plugin_state.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace {

// "Miranda/Contact/GetContactInfo" for the unique identifier. Only the type
// and value that the host filled in count, not its answer, which nothing
// promises. A text comes back as the host's own copy, which the host keeps:
// nothing to release.
ContactIdentifier uniqueIdentifier(host::Contact contact, const char* protocol) {
    host::ContactInfoRequest request{};
    request.size = sizeof request;
    request.item = host::kContactInfoUniqueId;
    request.contact = contact;
    request.protocol = protocol;
    ContactIdentifier id;
    callService(host::names::kGetContactInfo, 0, &request);
    switch (request.resultType) {
    case host::kInfoByte:
        id.number = request.byteValue;
        break;
    case host::kInfoWord:
        id.number = request.wordValue;
        break;
    case host::kInfoDword:
        id.number = request.dwordValue;
        break;
    case host::kInfoText:
        if (!request.text) return id;
        id.text = request.text;
        break;
    default:
        return id;
    }
    id.type = static_cast<host::ContactInfoType>(request.resultType);
    return id;
}

}  // namespace

bool contactFolder(host::Contact contact, char* buffer, std::size_t size) {
    return contactFolder(contact, optionsSnapshot().History_Folder, buffer, size);
}

bool contactFolder(host::Contact contact, const std::string& historyFolder, char* buffer, std::size_t size) {
    // An empty option means no usable folder: the composition would give a
    // path relative to whatever the current folder is.
    if (!buffer || historyFolder.empty()) return false;
    const char* protocol = contactProtocol(contact);
    if (!protocol || !protocol[0]) return false;
    const ContactIdentifier id = uniqueIdentifier(contact, protocol);
    std::string folder;
    if (!contactFolderPath(historyFolder, protocol, id, &folder) || folder.size() >= size) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

bool fileExists(const char* pathOrPattern) {
    WIN32_FIND_DATAA found;
    return static_cast<bool>(win::AutoFindClose(FindFirstFileA(pathOrPattern, &found)));
}

}  // namespace facetrove
