// The import proper: walks the chosen ICQCorp history and adds its contacts
// and events to the host database, then reports how it went.
#include <windows.h>

#include <string>
#include <vector>

#include "host/host_names.h"
#include "ledgerlift/commands.h"
#include "ledgerlift/host_calls.h"
#include "ledgerlift/icq_events.h"
#include "ledgerlift/icq_reader.h"
#include "ledgerlift/protocol_name.h"
#include "ledgerlift/win_file.h"

namespace ledgerlift {
namespace {

namespace names = host::names;
constexpr char kProtocol[] = "ICQ Corp";

// Every lookup walks the whole contact list: a contact created for an
// earlier record must be found by the later ones of the same import.
host::Contact FindIcqCorpContact(std::uint16_t number) {
    for (auto c = static_cast<host::Contact>(CallHostService(names::kFindFirstContact, 0, 0)); c != 0;
         c = static_cast<host::Contact>(CallHostService(names::kFindNextContact, c, 0))) {
        const auto* proto = reinterpret_cast<const char*>(CallHostService(names::kGetContactBaseProto, c, 0));
        if (IsIcqCorpProtocol(proto) && GetSettingDword(c, kProtocol, "UIN", 0) == number) return c;
    }
    return 0;
}

// Null when the host makes no contact: handle 0 names the user's own
// settings, which must not get a number, a nick or a protocol.
host::Contact AddIcqCorpContact(std::int32_t number) {
    const std::string nick = contactNick(number);
    const auto c = static_cast<host::Contact>(CallHostService(names::kAddContact, 0, 0));
    if (c == 0) return 0;
    CallHostService(names::kAddToContact, c, kProtocol);
    WriteSettingDword(c, kProtocol, "UIN", static_cast<std::uint32_t>(number));
    WriteSettingString(c, kProtocol, "Nick", nick.c_str());
    return c;
}

void AddHistoryEvent(std::uint16_t type, host::Contact contact, const std::string& text, std::uint32_t time,
                     std::uint32_t direction) {
    std::vector<std::uint8_t> blob = eventBlob(text);
    host::EventRecord event{};
    event.size = sizeof event;
    event.module = kProtocol;
    event.timestamp = time;
    event.flags = eventFlags(direction);
    event.eventType = type;
    event.blobSize = static_cast<std::uint32_t>(blob.size());
    event.blob = blob.data();
    CallHostService(names::kAddEvent, contact, &event);
}

void ImportRecord(const HistoryRecord& record, std::uint16_t& newContacts) {
    host::Contact contact = FindIcqCorpContact(static_cast<std::uint16_t>(record.number));
    if (!contact) {
        contact = AddIcqCorpContact(record.number);
        if (!contact) return;
        ++newContacts;
    }
    const auto time = static_cast<std::uint32_t>(CallHostService(names::kTimestampToLocal, record.time, 0));
    const EventPlan plan = planEvent(record);
    switch (plan.target) {
    case EventTarget::None:
        break;
    case EventTarget::RecordContact:
        AddHistoryEvent(plan.type, contact, plan.text, time, record.direction);
        break;
    case EventTarget::Administrator: {
        // Made on demand and not counted: no record names it as its contact.
        host::Contact admin = FindIcqCorpContact(kAdministratorNumber);
        if (!admin) admin = AddIcqCorpContact(kAdministratorNumber);
        if (admin) AddHistoryEvent(plan.type, admin, plan.text, time, record.direction);
        break;
    }
    }
}

std::string counts(std::uint16_t contacts, std::uint16_t messages) {
    return std::to_string(contacts) + " contacts, " + std::to_string(messages) + " messages";
}

void showSummary(std::uint16_t newContacts, std::uint16_t entries) {
    // Only the first part goes through the language pack, joined without a
    // space, as users of the import have always seen it.
    std::string text = TranslateText("Import complete!");
    text += "Total: " + counts(newContacts, entries);
    MessageBoxA(nullptr, text.c_str(), TranslateText("Information"), MB_OK);
}

// What went wrong, where, and what is already in the database.
void showFailure(ReadFailure failure, const std::string& detail, std::uint16_t newContacts, std::uint16_t handled) {
    std::string text = TranslateText(failureText(failure));
    if (!detail.empty()) text += "\r\n" + detail;
    text += "\r\n";
    text += TranslateText("Imported before the failure:");
    text += " " + counts(newContacts, handled);
    MessageBoxA(nullptr, text.c_str(), TranslateText("Information"), MB_OK);
}

}  // namespace

int ImportFiles(const char* dataPath) {
    std::uint16_t newContacts = 0;
    HistoryFiles files = openHistoryFiles(dataPath, openWindowsFile);
    if (files.failure != ReadFailure::None) {
        showFailure(files.failure, files.detail, 0, 0);
        return kImportStopped;
    }
    HistoryReader reader(*files.data, *files.index);
    if (!reader.start()) return kImportBadFormat;

    // Entries whose record was imported or passed over: the failure box
    // counts these, the summary the entries read (the ending one included).
    std::uint16_t handled = 0;
    HistoryRecord record;
    while (reader.next(record) == HistoryReader::Step::Record) {
        if (passesNumberRule(record.number)) {
            ImportRecord(record, newContacts);
            ++handled;
            if (!reader.finishRecord()) break;
        } else {
            ++handled;
        }
    }
    files.index.reset();
    files.data.reset();

    if (reader.failure() != ReadFailure::None) {
        showFailure(reader.failure(), reader.failureDetail(), newContacts, handled);
        return kImportStopped;
    }
    showSummary(newContacts, reader.entryCount());
    return kImportDone;
}

}  // namespace ledgerlift
