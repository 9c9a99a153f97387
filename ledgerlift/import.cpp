// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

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
#include "ledgerlift/import_walk.h"
#include "ledgerlift/protocol_name.h"
#include "ledgerlift/win_file.h"

namespace ledgerlift {
namespace {

namespace names = host::names;

// The client's database, as the import's walk uses it.
class HostDatabase : public ImportDatabase {
public:
    // Nothing is cached: every lookup walks the whole contact list, as a
    // contact created for an earlier record must be found by the later ones.
    Contact FindIcqCorpContact(std::uint16_t number) override {
        for (auto c = static_cast<host::Contact>(CallHostService(names::kFindFirstContact, 0, 0)); c != 0;
             c = static_cast<host::Contact>(CallHostService(names::kFindNextContact, c, 0))) {
            const auto* proto = reinterpret_cast<const char*>(CallHostService(names::kGetContactBaseProto, c, 0));
            if (IsIcqCorpProtocol(proto) && GetSettingDword(c, kIcqCorpProtocol, "UIN", 0) == number) return c;
        }
        return 0;
    }

    // None when the host makes no contact: handle 0 names the user's own
    // settings, which must not get a number, a nick or a protocol.
    Contact AddIcqCorpContact(std::int32_t number) override {
        const std::string nick = contactNick(number);
        const auto c = static_cast<host::Contact>(CallHostService(names::kAddContact, 0, 0));
        if (c == 0) return 0;
        CallHostService(names::kAddToContact, c, kIcqCorpProtocol);
        WriteSettingDword(c, kIcqCorpProtocol, "UIN", static_cast<std::uint32_t>(number));
        WriteSettingString(c, kIcqCorpProtocol, "Nick", nick.c_str());
        return c;
    }

    std::uint32_t eventTime(std::uint32_t recordTime) override {
        return static_cast<std::uint32_t>(CallHostService(names::kTimestampToLocal, recordTime, 0));
    }

    // The database answers with the event's handle when it took the event.
    bool AddHistoryEvent(std::uint16_t type, Contact contact, std::vector<std::uint8_t>& blob, std::uint32_t time,
                         std::uint32_t flags) override {
        host::EventRecord event{};
        event.size = sizeof event;
        event.module = kIcqCorpProtocol;
        event.timestamp = time;
        event.flags = flags;
        event.eventType = type;
        event.blobSize = static_cast<std::uint32_t>(blob.size());
        event.blob = blob.data();
        return CallHostService(names::kAddEvent, static_cast<host::Contact>(contact), &event) != 0;
    }
};

// What the database took so far, for the progress dialog and the boxes.
ImportCounts countsOf(const ImportTally& t, std::uint64_t entriesRead) {
    ImportCounts c;
    c.entriesRead = entriesRead;
    c.contactsCreated = t.contactsCreated;
    c.eventsAdded = t.eventsAdded;
    return c;
}

void showSummary(std::uint32_t boxContacts, std::uint32_t entries) {
    // Only the first part goes through the language pack, joined without a
    // space, as users of the import have always seen it.
    std::string text = TranslateText(kImportComplete);
    text += endBoxTotals(boxContacts, entries);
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
    HostDatabase database;
    ImportTally tally;              // what the database took, also when something throws mid-record
    std::uint64_t entriesRead = 0;  // up to the last record taken whole, for the cancel box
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
            ImportWalk walk(reader, database, tally);
            // Only between records: what the user cancels is never half imported.
            while (walk.step()) {
                entriesRead = reader.entryNumber();
                total = reader.entriesKnown();
                if (progress.step(countsOf(tally, entriesRead), total)) {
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

    const ImportCounts counts = countsOf(tally, entriesRead);
    switch (end) {
    case End::Failed:
        // A fixed phrase, unlike a file's details (places and numbers): the user's language.
        if (unexpectedDetail) detail = TranslateText(unexpectedDetail);
        showFailure(failure, detail, counts);
        return kImportStopped;
    case End::Cancelled:
        showCancelled(counts, total);
        return kImportCancelled;
    case End::Done:
        break;
    }
    showSummary(tally.boxContacts, entries);
    return kImportDone;
}

}  // namespace ledgerlift
