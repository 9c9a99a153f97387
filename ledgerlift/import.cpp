// The import proper: walks the chosen ICQCorp history and adds its contacts
// and events to the host database, then reports how it went.
#include <windows.h>

#include <algorithm>
#include <new>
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

// One import's running state: what the database took, the summary's
// count, and the one buffer that every event's blob is assembled in.
struct ImportRun {
    ImportCounts counts;            // what the database really took, for the failure and cancel boxes
    std::uint32_t newContacts = 0;  // the summary's count, as users have always seen it
    std::vector<std::uint8_t> blob;
};

// Room for the usual event with its zero byte; a longer text grows it once.
constexpr std::size_t kEventBufferSize = 5000;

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
bool AddHistoryEvent(std::uint16_t type, host::Contact contact, std::vector<std::uint8_t>& blob, std::uint32_t time,
                     std::uint32_t direction) {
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

void ImportRecord(const HistoryRecord& record, ImportRun& run) {
    host::Contact contact = FindIcqCorpContact(static_cast<std::uint16_t>(record.number));
    if (!contact) {
        contact = AddIcqCorpContact(record.number, run.counts);
        if (!contact) return;
        ++run.newContacts;
    }
    const auto time = static_cast<std::uint32_t>(CallHostService(names::kTimestampToLocal, record.time, 0));
    const EventRoute route = routeEvent(record.kind);
    switch (route.target) {
    case EventTarget::None:
        break;
    case EventTarget::RecordContact:
        writeEventBlob(record, run.blob);
        if (AddHistoryEvent(route.type, contact, run.blob, time, record.direction)) ++run.counts.eventsAdded;
        break;
    case EventTarget::Administrator: {
        // Made on demand and not in the summary's count: no record names it
        // as its contact. The database made it all the same.
        host::Contact admin = FindIcqCorpContact(kAdministratorNumber);
        if (!admin) admin = AddIcqCorpContact(kAdministratorNumber, run.counts);
        if (!admin) break;
        writeEventBlob(record, run.blob);
        if (AddHistoryEvent(route.type, admin, run.blob, time, record.direction)) ++run.counts.eventsAdded;
        break;
    }
    }
}

std::string counts(std::uint32_t contacts, std::uint32_t messages) {
    return std::to_string(contacts) + " contacts, " + std::to_string(messages) + " messages";
}

void showSummary(std::uint32_t newContacts, std::uint32_t entries) {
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
void showFailure(const char* failure, const std::string& detail, const ImportCounts& c) {
    std::string text = TranslateText(failure);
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

// A failure that no file explains (the process out of memory): the import
// stops there all the same, with the box of every other failure.
constexpr char kUnexpectedFailure[] = "Import failed! An unexpected error stopped the import";

}  // namespace

int ImportFiles(const char* dataPath, HWND owner) {
    DisabledWindow disabled(owner);
    ImportProgress progress(owner);
    ImportRun run;
    HistoryFiles files;
    enum class End { Done, Failed, Cancelled } end = End::Done;
    const char* failure = nullptr;  // the box's first line when the import failed
    std::string detail;              // where and why, for the files' failures
    const char* unexpectedDetail = nullptr;
    std::uint32_t entries = 0;
    std::uint64_t total = 0;
    try {
        files = openHistoryFiles(dataPath, openWindowsFile);
        if (files.failure != ReadFailure::None) {
            end = End::Failed;
            failure = failureText(files.failure);
            detail = files.detail;
        } else {
            HistoryReader reader(*files.data, *files.index);
            if (!reader.start()) return kImportBadFormat;
            run.blob.reserve(kEventBufferSize);
            HistoryRecord record;
            while (reader.next(record) == HistoryReader::Step::Record) {
                if (passesNumberRule(record.number)) {
                    ImportRecord(record, run);
                    if (!reader.finishRecord()) break;
                }
                // Only between records: what the user cancels is never half imported.
                run.counts.entriesRead = reader.entryNumber();
                total = reader.entriesKnown();
                if (progress.step(run.counts, total)) {
                    end = End::Cancelled;
                    break;
                }
            }
            entries = reader.entryCount();
            total = reader.entriesKnown();
            if (reader.failure() != ReadFailure::None) {
                end = End::Failed;
                failure = failureText(reader.failure());
                detail = reader.failureDetail();
            }
        }
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: the box's texts are made after the
        // work's memory has gone back.
        end = End::Failed;
        failure = kUnexpectedFailure;
        unexpectedDetail = "Not enough memory";
    } catch (...) {
        end = End::Failed;
        failure = kUnexpectedFailure;
    }
    // The owner first: Windows hands the activation back to it when the
    // dialog goes, and the box after it opens in front, not behind another
    // program's window. Both before any box: the boxes have no owner window.
    disabled.enable();
    progress.close();
    files.index.reset();
    files.data.reset();

    switch (end) {
    case End::Failed:
        // A fixed phrase, unlike a file's details (places and numbers): the user's language.
        if (unexpectedDetail) detail = TranslateText(unexpectedDetail);
        showFailure(failure, detail, run.counts);
        return kImportStopped;
    case End::Cancelled:
        showCancelled(run.counts, total);
        return kImportCancelled;
    case End::Done:
        break;
    }
    showSummary(run.newContacts, entries);
    return kImportDone;
}

}  // namespace ledgerlift
