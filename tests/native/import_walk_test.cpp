// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The import's walk over a scripted database: the calls it makes for each
// record, in order, and its tally of what the database took and what was
// passed over, also where the database refuses a contact or an event, and
// where the walk stops at a damaged file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "icq_fixture.h"
#include "ledgerlift/import_walk.h"

using namespace ledgerlift;
using icq_fixture::historyOf;
using icq_fixture::Record;

namespace {

// Records every call; contacts by their "UIN", first made first found.
class ScriptedDatabase : public ImportDatabase {
public:
    std::vector<std::string> calls;
    std::vector<std::int32_t> refuseContact;  // numbers whose contact it does not make
    std::vector<Contact> refuseEvents;        // contacts whose events it does not take

    Contact FindIcqCorpContact(std::uint16_t number) override {
        calls.push_back("find " + std::to_string(number));
        const auto it = byUin_.find(number);
        return it == byUin_.end() ? 0 : it->second;
    }
    Contact AddIcqCorpContact(std::int32_t number) override {
        calls.push_back("add " + std::to_string(number));
        for (auto n : refuseContact)
            if (n == number) return 0;
        byUin_.emplace(static_cast<std::uint32_t>(number), ++made_);
        return made_;
    }
    std::uint32_t eventTime(std::uint32_t recordTime) override {
        calls.push_back("time " + std::to_string(recordTime));
        return recordTime + 3600;
    }
    bool AddHistoryEvent(std::uint16_t type, Contact contact, std::vector<std::uint8_t>& blob, std::uint32_t time,
                         std::uint32_t flags) override {
        calls.push_back("event type " + std::to_string(type) + " to contact " + std::to_string(contact) + " at " +
                        std::to_string(time) + " flags " + std::to_string(flags) + " blob " +
                        std::to_string(blob.size()));
        for (auto c : refuseEvents)
            if (c == contact) return false;
        return true;
    }

private:
    std::map<std::uint32_t, Contact> byUin_;
    Contact made_ = 0;
};

struct Walked {
    ImportTally tally;
    std::vector<std::string> calls;
    ReadFailure failure = ReadFailure::None;
    std::vector<std::int32_t> taken;  // the numbers of the records that the steps took
};

Walked walk(const icq_fixture::History& h, ScriptedDatabase& db) {
    MemorySource data(h.data()), index(h.index());
    HistoryReader reader(data, index);
    Walked w;
    EXPECT_TRUE(reader.start());
    ImportWalk walk(reader, db, w.tally);
    for (bool more = true; more;) {
        more = walk.step();
        if (walk.tookRecord()) w.taken.push_back(walk.record().number);
    }
    w.calls = db.calls;
    w.failure = reader.failure();
    return w;
}

TEST(ImportWalk, EachRecordFindsOrMakesItsContactThenAddsItsEvent) {
    ScriptedDatabase db;
    const Walked w = walk(historyOf({
                              {20, 5, "admin", 1, 100},  // 5 made and counted, "ICQ Admin" made on demand
                              {1, 1, "to one", 0, 101},  // number 1 is found: made above
                              {12, 7, "", 0, 102},
                              {3, 8, "", 0, 103},        // only the contact
                              {4, 7, "d\xFE" "u", 0, 104},
                              {1, 10001, "passed over", 0, 105},
                              {1, -3, "passed over", 0, 106},
                          }),
                          db);
    EXPECT_EQ(w.calls, (std::vector<std::string>{
                           "find 5", "add 5", "time 100", "find 1", "add 1",
                           "event type 0 to contact 2 at 3700 flags 6 blob 6",
                           "find 1", "time 101", "event type 0 to contact 2 at 3701 flags 4 blob 7",
                           "find 7", "add 7", "time 102", "event type 0 to contact 3 at 3702 flags 4 blob 34",
                           "find 8", "add 8", "time 103",
                           "find 7", "time 104", "event type 1 to contact 3 at 3704 flags 4 blob 5",
                       }));
    EXPECT_EQ(w.taken, (std::vector<std::int32_t>{5, 1, 7, 8, 7, 10001, -3}));
    const ImportTally& t = w.tally;
    EXPECT_EQ(t.records, 7u);
    EXPECT_EQ(t.contactsCreated, 4u);
    EXPECT_EQ(t.boxContacts, 3u) << "5, 7 and 8: not \"ICQ Admin\", made for the administrator message";
    EXPECT_TRUE(t.administratorCreated);
    EXPECT_EQ(t.eventsAdded, 4u);
    EXPECT_EQ(t.messages, 1u);
    EXPECT_EQ(t.urls, 1u);
    EXPECT_EQ(t.addedYou, 1u);
    EXPECT_EQ(t.administratorMessages, 1u);
    EXPECT_EQ(t.noEvent, 1u);
    EXPECT_EQ(t.aboveHighest, 1u);
    EXPECT_EQ(t.belowZero, 1u);
    EXPECT_EQ(w.failure, ReadFailure::None);
    EXPECT_EQ(endBoxTotals(t.boxContacts, 8), "Total: 3 contacts, 8 messages");
}

TEST(ImportWalk, ARecordOfNumberOneCountsItsContactInTheBox) {
    ScriptedDatabase db;
    const Walked w = walk(historyOf({{1, 1, "a"}, {20, 1, "b"}}), db);
    EXPECT_EQ(w.tally.contactsCreated, 1u);
    EXPECT_EQ(w.tally.boxContacts, 1u);
    EXPECT_TRUE(w.tally.administratorCreated);
    EXPECT_EQ(w.tally.eventsAdded, 2u);
}

TEST(ImportWalk, WhatTheDatabaseRefusesIsNotCounted) {
    ScriptedDatabase db;
    db.refuseContact = {9, 1};
    db.refuseEvents = {2};
    const Walked w = walk(historyOf({{1, 9, "lost"}, {1, 5, "kept"}, {1, 6, "refused"}, {20, 5, "no admin"}}), db);
    EXPECT_EQ(w.calls, (std::vector<std::string>{
                           "find 9", "add 9",  // no contact: the record is left there
                           "find 5", "add 5", "time 0", "event type 0 to contact 1 at 3600 flags 4 blob 5",
                           "find 6", "add 6", "time 0", "event type 0 to contact 2 at 3600 flags 4 blob 8",
                           "find 5", "time 0", "find 1", "add 1",  // no "ICQ Admin": no event
                       }));
    EXPECT_EQ(w.tally.contactsCreated, 2u);
    EXPECT_EQ(w.tally.boxContacts, 2u);
    EXPECT_FALSE(w.tally.administratorCreated);
    EXPECT_EQ(w.tally.eventsAdded, 1u);
    EXPECT_EQ(w.tally.messages, 1u);
    EXPECT_EQ(w.tally.administratorMessages, 0u);
}

TEST(ImportWalk, StopsAtADamagedFileAfterImportingTheRecordWhoseTrailerIsMissing) {
    auto h = historyOf({{1, 5, "first"}, {4, 6, "d\xFE" "u"}}, false);
    h.truncateData(h.data().size() - 1);  // the URL record's trailer cut
    ScriptedDatabase db;
    const Walked w = walk(h, db);
    EXPECT_EQ(w.taken, (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(w.tally.urls, 1u) << "imported before its trailer was read, as the import does";
    EXPECT_EQ(w.failure, ReadFailure::DataDamaged);
}

}  // namespace
