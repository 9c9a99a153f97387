// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Helpers of the avatar plug-in's tests: a client with fake protocols, the
// PopUp stand-in and the plug-in loaded the way the client loads it.
#pragma once

#include <string>
#include <vector>

#include "host/host_records.h"
#include "sandbox/contact_windows.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "support.h"

namespace testing_support {

class FacetroveTest : public SandboxTest {
protected:
    static constexpr char kModule[] = "Facetrove";

    sandbox::Protocols& protocols() { return sandbox::protocols(); }
    sandbox::Popups& popups() { return sandbox::popups(); }

    // Loads facetrove.dll and raises "Miranda/System/ModulesLoaded".
    sandbox::Plugin* start() {
        sandbox::Plugin* p = loadPlugin("facetrove.dll");
        host().modulesLoaded();
        return p;
    }

    // A contact of `protocol` (created as a fake protocol when new), with a
    // dword identifier. The protocol acknowledges and reports status
    // changes from two threads of its own, as the client's network
    // protocols do; a test's single acknowledgement waits for its thread.
    host::Contact addContact(const std::string& protocol, std::uint32_t id = 0) {
        if (!protocols().find(protocol)) protocols().add(protocol).threads = 2;
        const auto c = static_cast<host::Contact>(host().call(host::names::kAddContact, 0, 0));
        host().call(host::names::kAddToContact, c, protocol.c_str());
        if (id) protocols().find(protocol)->identifiers[c] = sandbox::ContactIdentifier::dword(id);
        return c;
    }

    // The contact's status changes: its protocol writes its "Status" word
    // through the host (on the protocol's thread), which raises
    // "DB/Contact/SettingChanged".
    void setStatus(host::Contact c, std::uint16_t status) { protocols().setStatus(c, status); }

    std::vector<host::Contact> requests(const std::string& protocol = "") {
        return protocols().avatarRequests(protocol);
    }
    const std::vector<std::string>& soundsPlayed() { return records().soundsPlayed; }
    std::vector<std::string> popupTexts() {
        std::vector<std::string> out;
        for (const auto& p : popups().shown) out.push_back(p->text());
        return out;
    }
};

}  // namespace testing_support
