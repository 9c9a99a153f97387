// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar watch: when to ask a contact's protocol for its avatar (a
// contact comes online, the user leaves invisible status, a protocol reports
// a changed avatar) and where the answers go (the notification decision, the
// arrival step). Requests are made at once, inside the triggering event.
#include "facetrove/avatar_watch.h"

#include <cstring>

#include "facetrove/entry_guard.h"
#include "facetrove/history_store.h"
#include "facetrove/host_calls.h"
#include "facetrove/notifications.h"
#include "facetrove/plugin_state.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace names = host::names;
namespace {

constexpr host::Result kNoRequest = 666;

// Codes of the re-request that no caller examines.
enum EarlyStop : host::Result { kHiddenLeftOut = 1, kOwnAccount = 2, kOwnProtocolInvisible = 3 };

bool invisibleOn(const char* protocol) {
    return protocolServiceCall(protocol, names::kProtoGetStatus, 0, 0) == host::kStatusInvisible;
}

bool supportsAvatars(const char* protocol) {
    return (protocolServiceCall(protocol, names::kProtoGetCaps, host::kCapsFlags4, 0) & host::kCapsAvatars) != 0;
}

bool hiddenAndLeftOut(const PluginOptions& o, host::Contact contact) {
    return readByte(contact, "CList", "Hidden", 0) != 0 && o.Visibles_Only != 0;
}

// The file name of an avatar record, or null when the protocol left it
// without a terminator inside its 260 bytes.
const char* fileNameOf(const host::AvatarInformation& info) {
    return std::memchr(info.fileName, 0, sizeof info.fileName) ? info.fileName : nullptr;
}

// Asks `protocol` for the contact's avatar with the force flag.
host::Result requestAvatar(const char* protocol, host::Contact contact, host::AvatarInformation& info) {
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    info.contact = contact;
    return protocolServiceCall(protocol, names::kProtoGetAvatarInformation, host::kAvatarForce,
                               reinterpret_cast<host::LParam>(&info));
}

struct ContactIdentifier {
    std::uint8_t type;
    host::ContactInfoRequest request;
};

ContactIdentifier identifierOf(host::Contact contact, const char* protocol) {
    ContactIdentifier id{};
    id.request.size = sizeof id.request;
    id.request.item = host::kContactInfoUniqueId;
    id.request.contact = contact;
    id.request.protocol = protocol;
    callService(names::kGetContactInfo, 0, &id.request);
    id.type = id.request.resultType;
    return id;
}

// 1 when the contact is the user's own account on its protocol, or has no
// protocol at all; else 0. Texts of text identifiers belong to the host.
bool isOwnAccount(host::Contact contact) {
    const char* protocol = contactProtocol(contact);
    if (!protocol) return true;
    const ContactIdentifier theirs = identifierOf(contact, protocol);
    const ContactIdentifier mine = identifierOf(0, protocol);
    if (theirs.type != mine.type) return false;
    switch (theirs.type) {
    case host::kInfoByte: return theirs.request.byteValue == mine.request.byteValue;
    case host::kInfoWord: return theirs.request.wordValue == mine.request.wordValue;
    case host::kInfoDword: return theirs.request.dwordValue == mine.request.dwordValue;
    case host::kInfoText:
        return theirs.request.text && mine.request.text && std::strcmp(theirs.request.text, mine.request.text) == 0;
    default: return false;
    }
}

// After the user leaves invisible status on `protocol`: every online
// contact of that protocol is asked.
void allContactsPass(const PluginOptions& o, const char* protocol) {
    for (auto contact = static_cast<host::Contact>(callService(names::kFindFirstContact, 0, 0)); contact;
         contact = static_cast<host::Contact>(callService(names::kFindNextContact, contact, 0))) {
        if (hiddenAndLeftOut(o, contact)) continue;
        const char* own = contactProtocol(contact);
        if (!own || std::strcmp(own, protocol) != 0) continue;
        if (readWord(contact, protocol, "Status", host::kStatusOffline) == host::kStatusOffline) continue;
        host::AvatarInformation info;
        notificationDecision(o, contact, requestAvatar(protocol, contact, info));
    }
}

// After a protocol reports that a contact's avatar changed.
host::Result reRequest(const PluginOptions& o, host::Contact contact) {
    const char* protocol = contactProtocol(contact);
    if (!protocol) return kOwnAccount;
    if (invisibleOn(protocol)) return kOwnProtocolInvisible;
    if (hiddenAndLeftOut(o, contact)) return kHiddenLeftOut;
    if (isOwnAccount(contact)) return kOwnAccount;
    host::Result result = kNoRequest;
    if (o.Autoload && !invisibleOn(protocol)) {
        host::AvatarInformation info;
        result = requestAvatar(protocol, contact, info);
    }
    notificationDecision(o, contact, result);
    return 0;
}

void watchStatus(host::Contact contact, const host::SettingWrite* change) {
    if (contact == 0 || !change || !change->module || !change->name) return;
    const PluginOptions o = optionsSnapshot();
    if (!o.Autoload) return;
    const char* protocol = contactProtocol(contact);
    if (!protocol) return;
    if (std::strcmp(change->module, protocol) != 0 || std::strcmp(change->name, "Status") != 0) return;
    if (invisibleOn(protocol)) return;
    if (isOwnAccount(contact)) return;

    const std::uint16_t old = readWord(contact, kModule, kOldStatusKey, host::kStatusOffline);
    writeWord(contact, kModule, kOldStatusKey, change->value.wordValue);
    if (old != host::kStatusOffline) return;  // only a change away from offline asks
    if (!supportsAvatars(protocol)) return;

    host::AvatarInformation info;
    const host::Result result = requestAvatar(protocol, contact, info);
    if (result != host::kAvatarAtHand) {
        notificationDecision(o, contact, result);
        return;
    }
    const char* file = fileNameOf(info);
    if (file && *file) writeText(contact, kContactPhotoModule, kContactPhotoFile, file);
}

void handleAcknowledgement(const host::AckRecord* ack) {
    if (!ack) return;
    // The options as they stand when the acknowledgement comes, for all of it.
    const PluginOptions o = optionsSnapshot();
    if (ack->type == host::kAckTypeAvatar) {
        if (ack->result == host::kAckSuccess) {
            // Without an avatar record there is no file to take.
            const auto* info = static_cast<const host::AvatarInformation*>(ack->process);
            const char* file = info ? fileNameOf(*info) : nullptr;
            if (file) arrivalStep(o, ack->contact, file);
        } else if (ack->result == host::kAckAvatarChanged) {
            reRequest(o, ack->contact);
        }
    } else if (ack->type == host::kAckTypeStatus) {
        const auto previous = reinterpret_cast<std::uintptr_t>(ack->process);
        if (ack->result == host::kAckSuccess && o.Autoload && previous == host::kStatusInvisible &&
            ack->module && supportsAvatars(ack->module))
            allContactsPass(o, ack->module);
    }
}

}  // namespace

host::Result HOST_CDECL statusWatcher(host::WParam contact, host::LParam change) {
    return handlerBody([&] { watchStatus(static_cast<host::Contact>(contact), reinterpret_cast<const host::SettingWrite*>(change)); });
}

host::Result HOST_CDECL acknowledgementHandler(host::WParam, host::LParam ack) {
    return handlerBody([&] { handleAcknowledgement(reinterpret_cast<const host::AckRecord*>(ack)); });
}

}  // namespace facetrove
