// The import proper: walks the chosen ICQCorp history and adds its contacts
// and events to the host database, then reports how it went.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_names.h"
#include "ledgerlift/commands.h"
#include "ledgerlift/host_calls.h"
#include "ledgerlift/icq_events.h"
#include "ledgerlift/icq_reader.h"
#include "ledgerlift/import_progress.h"
#include "ledgerlift/protocol_name.h"
#include "ledgerlift/win_file.h"

namespace ledgerlift {
namespace {

namespace names = host::names;

// Every lookup walks the whole contact list: a contact created for an
// earlier record must be found by the later ones of the same import.
host::Contact FindIcqCorpContact(std::uint16_t number) {
    for (auto c = static_cast<host::Contact>(CallHostService(names::kFindFirstContact, 0, 0)); c != 0;
         c = static_cast<host::Contact>(CallHostService(names::kFindNextContact, c, 0))) {
        const auto* proto = reinterpret_cast<const char*>(CallHostService(names::kGetContactBaseProto, c, 0));
        if (IsIcqCorpProtocol(proto) && GetSettingDword(c, kIcqCorpProtocol, "UIN", 0) == number) return c;
    }
    return 0;
}

// Null when the host makes no contact: handle 0 names the user's own
// settings, which must not get a number, a nick or a protocol.
host::Contact AddIcqCorpContact(std::int32_t number, ImportCounts& counts) {
    const std::string nick = contactNick(number);
    const auto c = static_cast<host::Contact>(CallHostService(names::kAddContact, 0, 0));
    if (c == 0) return 0;
    ++counts.contactsCreated;
    CallHostService(names::kAddToContact, c, kIcqCorpProtocol);
    WriteSettingDword(c, kIcqCorpProtocol, "UIN", static_cast<std::uint32_t>(number));
    WriteSettingString(c, kIcqCorpProtocol, "Nick", nick.c_str());
    return c;
}

// Whether the database took the event (it answers with the event's handle).
bool AddHistoryEvent(std::uint16_t type, host::Contact contact, const std::string& text, std::uint32_t time,
                     std::uint32_t direction) {
    std::vector<std::uint8_t> blob = eventBlob(text);
    host::EventRecord event{};
    event.size = sizeof event;
    event.module = kIcqCorpProtocol;
    event.timestamp = time;
    event.flags = eventFlags(direction);
    event.eventType = type;
    event.blobSize = static_cast<std::uint32_t>(blob.size());
    event.blob = blob.data();
    return CallHostService(names::kAddEvent, contact, &event) != 0;
}

// `newContacts` is the summary's count, as users have always seen it;
// `counts` is what the database really took, for the failure and cancel boxes.
void ImportRecord(const HistoryRecord& record, std::uint16_t& newContacts, ImportCounts& counts) {
    host::Contact contact = FindIcqCorpContact(static_cast<std::uint16_t>(record.number));
    if (!contact) {
        contact = AddIcqCorpContact(record.number, counts);
        if (!contact) return;
        ++newContacts;
    }
    const auto time = static_cast<std::uint32_t>(CallHostService(names::kTimestampToLocal, record.time, 0));
    const EventPlan plan = planEvent(record);
    switch (plan.target) {
    case EventTarget::None:
        break;
    case EventTarget::RecordContact:
        if (AddHistoryEvent(plan.type, contact, plan.text, time, record.direction)) ++counts.eventsAdded;
        break;
    case EventTarget::Administrator: {
        // Made on demand and not in the summary's count: no record names it
        // as its contact. The database made it all the same.
        host::Contact admin = FindIcqCorpContact(kAdministratorNumber);
        if (!admin) admin = AddIcqCorpContact(kAdministratorNumber, counts);
        if (admin && AddHistoryEvent(plan.type, admin, plan.text, time, record.direction)) ++counts.eventsAdded;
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

// What the database took, each count on a line of its own.
std::string added(const ImportCounts& c) {
    std::string text = TranslateText("Contacts created:");
    text += " " + std::to_string(c.contactsCreated) + "\r\n";
    text += TranslateText("Events added:");
    text += " " + std::to_string(c.eventsAdded);
    return text;
}

// What went wrong, where, and what is already in the database.
void showFailure(ReadFailure failure, const std::string& detail, const ImportCounts& c) {
    std::string text = TranslateText(failureText(failure));
    if (!detail.empty()) text += "\r\n" + detail;
    text += "\r\n";
    text += TranslateText("Imported before the failure:");
    text += "\r\n" + added(c);
    MessageBoxA(nullptr, text.c_str(), TranslateText("Information"), MB_OK);
}

// The user stopped it: how far it got, and what stays in the database.
void showCancelled(const ImportCounts& c, std::uint64_t totalEntries) {
    std::string text = TranslateText("Import cancelled!");
    text += "\r\n";
    text += TranslateText("Index entries read:");
    text += " " + std::to_string(c.entriesRead) + " / " + std::to_string(std::max(totalEntries, c.entriesRead));
    text += "\r\n" + added(c);
    MessageBoxA(nullptr, text.c_str(), TranslateText("Information"), MB_OK);
}

// Whole index entries after the header, as the index's size tells them.
std::uint64_t indexEntries(ByteSource& index) {
    std::uint64_t size = 0;
    if (!index.size(&size) || size <= kIndexFirstEntry) return 0;
    return (size - kIndexFirstEntry) / 8;
}

}  // namespace

int ImportFiles(const char* dataPath, HWND owner) {
    // Enabled again before any box: the boxes have no owner window.
    DisabledWindow disabled(owner);
    ImportCounts counts;
    std::uint16_t newContacts = 0;
    HistoryFiles files = openHistoryFiles(dataPath, openWindowsFile);
    if (files.failure != ReadFailure::None) {
        disabled.enable();
        showFailure(files.failure, files.detail, counts);
        return kImportStopped;
    }
    HistoryReader reader(*files.data, *files.index);
    if (!reader.start()) return kImportBadFormat;

    const std::uint64_t total = indexEntries(*files.index);
    ImportProgress progress(owner, total);
    bool cancelled = false;
    HistoryRecord record;
    while (reader.next(record) == HistoryReader::Step::Record) {
        if (passesNumberRule(record.number)) {
            ImportRecord(record, newContacts, counts);
            if (!reader.finishRecord()) break;
        }
        // Only between records: what the user cancels is never half imported.
        counts.entriesRead = reader.entryNumber();
        progress.update(counts);
        if (progress.cancelled()) {
            cancelled = true;
            break;
        }
    }
    progress.close();
    files.index.reset();
    files.data.reset();
    disabled.enable();

    if (reader.failure() != ReadFailure::None) {
        showFailure(reader.failure(), reader.failureDetail(), counts);
        return kImportStopped;
    }
    if (cancelled) {
        showCancelled(counts, total);
        return kImportCancelled;
    }
    showSummary(newContacts, reader.entryCount());
    return kImportDone;
}

}  // namespace ledgerlift
