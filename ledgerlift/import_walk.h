// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The import's walk and its rules for each record, over a database that
// the caller supplies: the plug-in's is the client's (through the host's
// services), icqdump's is a model of a database that holds no ICQ Corp
// contact yet. So the preview that icqdump gives and what the import makes
// come from one piece of code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledgerlift/icq_reader.h"

namespace ledgerlift {

// What the import asks of the database.
class ImportDatabase {
public:
    using Contact = std::uintptr_t;  // 0: none

    virtual ~ImportDatabase() = default;
    // The first ICQ Corp contact whose "UIN" equals the number; 0 when none.
    virtual Contact FindIcqCorpContact(std::uint16_t number) = 0;
    // A new ICQ Corp contact with this number and its nick (contactNick);
    // 0 when the database made none.
    virtual Contact AddIcqCorpContact(std::int32_t number) = 0;
    // The event's time in the database, from the record's (seconds since 1970).
    virtual std::uint32_t eventTime(std::uint32_t recordTime) = 0;
    // Adds an event whose blob is the text and its zero byte; whether the
    // database took it.
    virtual bool AddHistoryEvent(std::uint16_t type, Contact contact, std::vector<std::uint8_t>& blob,
                                 std::uint32_t time, std::uint32_t flags) = 0;
};

// What one walk made and passed over.
struct ImportTally {
    std::uint64_t records = 0;          // records read (entries that named one)
    std::uint64_t contactsCreated = 0;  // contacts the database made, "ICQ Admin" included
    // The end box's contact count: the contacts made for the records' own
    // numbers. "ICQ Admin" made for administrator messages is not among
    // them (no record names it); made for a record of number 1, it is.
    std::uint32_t boxContacts = 0;
    bool administratorCreated = false;  // "ICQ Admin" (number 1) among contactsCreated
    std::uint64_t eventsAdded = 0;      // events the database took, of every kind:
    std::uint64_t messages = 0, urls = 0, addedYou = 0, administratorMessages = 0;
    std::uint64_t noEvent = 0;          // records of kinds that only make sure their contact exists
    std::uint64_t aboveHighest = 0;     // passed over: numbers above 10000
    std::uint64_t belowZero = 0;        // passed over: negative numbers
};

// The box at the end of an import: its first part, which the language
// pack translates, and the rest: "Total: 3 contacts, 11 messages", the
// box's contacts (ImportTally::boxContacts) and the index entries read,
// the closing entry included (HistoryReader::entryCount).
constexpr char kImportComplete[] = "Import complete!";
std::string endBoxTotals(std::uint32_t boxContacts, std::uint32_t entries);

// Walks the history as the import does: each index entry's record is read,
// passed over or imported (its contact found or made, its event added),
// and a URL record's trailer read after it.
//
//   HistoryReader reader(data, index);
//   if (!reader.start()) ...            // not an ICQCorp data file
//   ImportTally tally;
//   ImportWalk walk(reader, database, tally);
//   while (walk.step()) ...             // between two records: progress, Cancel
//   if (reader.failure() != ReadFailure::None) ...
class ImportWalk {
public:
    // `tally` is the caller's, so that it outlives a walk that throws
    // (the process out of memory) and says what was made before.
    ImportWalk(HistoryReader& reader, ImportDatabase& database, ImportTally& tally);

    // Takes the next index entry. False at the end of the walk, and when a
    // read failed (the reader says which and where): a URL record whose
    // trailer could not be read has been imported all the same.
    bool step();
    // Whether the last step read a record, and that record.
    bool tookRecord() const { return tookRecord_; }
    const HistoryRecord& record() const { return record_; }

private:
    void ImportRecord(const HistoryRecord& record);
    ImportDatabase::Contact createContact(std::int32_t number);
    void addEvent(std::uint16_t type, ImportDatabase::Contact contact, const HistoryRecord& record,
                  std::uint32_t time);

    HistoryReader& reader_;
    ImportDatabase& database_;
    HistoryRecord record_;
    bool tookRecord_ = false;
    bool stopped_ = false;
    std::vector<std::uint8_t> blob_;  // one buffer for every event's blob
    ImportTally& tally_;
};

}  // namespace ledgerlift
