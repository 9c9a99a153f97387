// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Protocols as configurable fakes, and the contact services that depend on
// them: "Proto/EnumProtocols" with descriptor types, each protocol's
// "/GetCaps", "/GetStatus" and "/GetAvatarInformation" (every call
// recorded), "Proto/Ack" broadcasts, "Miranda/Contact/GetContactInfo"
// (unique identifiers of the four result types, per contact and for the
// user's own account, contact 0), "CList/GetContactDisplayName" and
// "Skin/Icons/LoadProto".
//
// Like the client's network protocols, a fake protocol can raise its
// acknowledgements and write its contacts' status from worker threads of its
// own (`threads`), several at once, while the calling thread (the user
// interface's) keeps pumping its messages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "sandbox/host_words.h"
#include "sandbox/json.h"

namespace sandbox {

// What "/GetAvatarInformation" does: answer `result` (any value) after
// writing `file` into the record's file name.
struct AvatarAnswer {
    Result result = host::kAvatarWillFetch;
    std::string file;
};

// A unique identifier as "Miranda/Contact/GetContactInfo" hands it out.
struct ContactIdentifier {
    std::uint8_t type = host::kInfoNone;  // kInfoByte .. kInfoText; kInfoNone: not answered
    std::uint32_t number = 0;
    std::string text;  // owned by the host; the plug-ins do not release it

    static ContactIdentifier byteValue(std::uint8_t v) { return {host::kInfoByte, v, {}}; }
    static ContactIdentifier word(std::uint16_t v) { return {host::kInfoWord, v, {}}; }
    static ContactIdentifier dword(std::uint32_t v) { return {host::kInfoDword, v, {}}; }
    static ContactIdentifier textValue(const std::string& v) { return {host::kInfoText, 0, v}; }
};

struct FakeProtocol {
    std::string name;
    std::int32_t type = host::kProtocolTypeProtocol;  // 1000: a protocol; other values: other modules
    Result caps4 = host::kCapsAvatars;                 // "/GetCaps" with word 4
    Result status = host::kStatusOnline;               // "/GetStatus": the user's own status on it
    AvatarAnswer avatar;                               // the answer for contacts without their own
    std::map<Contact, AvatarAnswer> avatarFor;
    std::map<Contact, ContactIdentifier> identifiers;  // contact 0: the user's own account
    // What "Miranda/Contact/GetContactInfo" answers when it fills in an
    // identifier. A client's answer is not to be relied on, so a test may
    // make it anything.
    Result contactInfoResult = 0;
    // 0: acknowledgements and status changes are raised on the thread that
    // asks for them; N: on N worker threads of the protocol, taken in turn.
    int threads = 0;
    // On its threads, each piece of work first waits a pseudo-random 0 to
    // `jitter` milliseconds (drawn from `jitterSeed`), as network delivery
    // does: the interleavings of the threads vary with the seed.
    int jitter = 0;
    unsigned jitterSeed = 1;
};

// How long one piece of work of a protocol's thread took, without the time
// it waited at gates that a test closed on purpose and on shares.
struct ProtocolJob {
    std::string what;
    unsigned long start = 0, end = 0;  // tick counts
    unsigned long netMilliseconds = 0;
};

// One call of a fake protocol's service.
struct ProtocolCall {
    std::string service;  // the full name, "ICQ/GetAvatarInformation"
    WParam wParam = 0;
    LParam lParam = 0;
    // "/GetAvatarInformation": the record's size and contact as handed in.
    std::int32_t recordSize = 0;
    Contact contact = 0;
};

struct ContactInfoCall {
    std::uint8_t item = 0;
    Contact contact = 0;
    std::optional<std::string> protocol;
};

class ProtocolThreads;

class Protocols {
public:
    Protocols();
    ~Protocols();

    // Adds a protocol (or returns the one of that name) and provides its
    // three services.
    FakeProtocol& add(const std::string& name, std::int32_t type = host::kProtocolTypeProtocol);
    FakeProtocol* find(const std::string& name);

    // The avatar requests made of `protocol` (all protocols when empty), by contact.
    std::vector<Contact> avatarRequests(const std::string& protocol = "") const;

    // "Proto/Ack" with a record built from the arguments; returns the number
    // of hooks called. On a threaded protocol the acknowledgement is raised on
    // one of its threads; outside a burst the call waits for it (pumping this
    // thread's messages), inside one it returns -1 at once; `process` must
    // then stay valid until the burst ends.
    int ack(const std::string& module, Contact contact, std::int32_t type, std::int32_t result, void* process,
            LParam parameter = 0);
    // A status acknowledgement: the user's own status on `module` changed
    // from `previous`.
    int ackStatus(const std::string& module, std::uint16_t previous, std::int32_t result = host::kAckSuccess);
    // An avatar acknowledgement. With a file the process word points to an
    // avatar information record holding it; without, it is 0.
    int ackAvatar(const std::string& module, Contact contact, std::int32_t result,
                  const std::optional<std::string>& file);
    // The contact's protocol reports its new status: the protocol's "Status"
    // word of the contact is written through the host (which raises
    // "DB/Contact/SettingChanged"), on the protocol's thread when it has
    // threads. False when the host refused the write (known at once only
    // outside a burst).
    bool setStatus(Contact contact, std::uint16_t status);

    // A burst: from beginBurst on, what threaded protocols are asked to do
    // waits on their threads; endBurst lets all of it go at once and waits
    // until every thread is idle again.
    void beginBurst();
    void endBurst();
    // Lets the held work go without waiting for it.
    void releaseBurst();
    bool inBurst() const;
    // Waits until every protocol thread is idle, pumping this thread's
    // messages meanwhile (so that cross-thread SendMessage to its windows
    // works). Work that does not end within `deadlockSeconds` is a deadlock:
    // the run fails at once with a message on standard error, the process
    // exiting with status 124, rather than hanging.
    void settle();
    int deadlockSeconds = 120;
    // Waits up to `milliseconds` for the threads to be idle (pumping); false
    // when work is still running then. No deadlock report: the client's
    // shutdown gives up on its threads too.
    bool settleWithin(unsigned milliseconds);
    // Whether every protocol thread is idle now (nothing held, nothing running).
    bool idle() const;
    // The work done on protocol threads since the last clear.
    std::vector<ProtocolJob> jobs() const;

    // The handle "Skin/Icons/LoadProto" gives for a protocol and status
    // (one per pair, stable for the test).
    void* iconFor(const std::string& protocol, int status);

    bool enumerationFails = false;  // "Proto/EnumProtocols" fills nothing
    // Display names by contact; nullopt: the host has none for the contact.
    // Otherwise "CList"/"MyHandle", then the protocol's "Nick", then
    // "(Unknown Contact)".
    std::map<Contact, std::optional<std::string>> displayNames;

    // Records, guarded by the host's lock while protocol threads run.
    std::vector<ProtocolCall> calls;             // every call of a fake protocol's service
    std::vector<ContactInfoCall> infoRequests;   // "Miranda/Contact/GetContactInfo"
    std::vector<std::pair<std::string, int>> iconLoads;  // "Skin/Icons/LoadProto"

    void clear();
    void dump(JsonWriter& out) const;

    // Internal: the services.
    void install();

private:
    Result enumerate(WParam w, LParam l);
    Result contactInfo(LParam l);
    Result displayName(Contact c);
    // Runs `action` on one of the protocol's threads, or here when it has none.
    int run(const std::string& protocol, std::function<int()> action, const std::string& what);

    std::map<std::string, FakeProtocol> protocols_;
    std::vector<std::string> order_;
    std::vector<host::ProtocolDescriptor> descriptors_;
    std::vector<host::ProtocolDescriptor*> descriptorList_;
    std::map<std::pair<std::string, int>, std::uintptr_t> icons_;
    std::unique_ptr<ProtocolThreads> threads_;
};

Protocols& protocols();

}  // namespace sandbox
