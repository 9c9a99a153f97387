// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/import_walk.h"

#include "ledgerlift/icq_events.h"

namespace ledgerlift {

namespace {

// Room for the usual event with its zero byte; a longer text grows it once.
constexpr std::size_t kEventBufferSize = 5000;

}  // namespace

std::string endBoxTotals(std::uint32_t boxContacts, std::uint32_t entries) {
    // The words stay plural for every count, as users of the import have always seen them.
    return "Total: " + std::to_string(boxContacts) + " contacts, " + std::to_string(entries) + " messages";
}

ImportWalk::ImportWalk(HistoryReader& reader, ImportDatabase& database, ImportTally& tally)
    : reader_(reader), database_(database), tally_(tally) {
    blob_.reserve(kEventBufferSize);
}

bool ImportWalk::step() {
    tookRecord_ = false;
    if (stopped_ || reader_.next(record_) != HistoryReader::Step::Record) {
        stopped_ = true;
        return false;
    }
    tookRecord_ = true;
    ++tally_.records;
    if (record_.number > kHighestContactNumber) {
        ++tally_.aboveHighest;
        return true;
    }
    if (!passesNumberRule(record_.number)) {
        ++tally_.belowZero;
        return true;
    }
    ImportRecord(record_);
    if (!reader_.finishRecord()) stopped_ = true;
    return !stopped_;
}

ImportDatabase::Contact ImportWalk::createContact(std::int32_t number) {
    const ImportDatabase::Contact c = database_.AddIcqCorpContact(number);
    if (c) {
        ++tally_.contactsCreated;
        if (number == kAdministratorNumber) tally_.administratorCreated = true;
    }
    return c;
}

void ImportWalk::addEvent(std::uint16_t type, ImportDatabase::Contact contact, const HistoryRecord& record,
                          std::uint32_t time) {
    writeEventBlob(record, blob_);
    if (!database_.AddHistoryEvent(type, contact, blob_, time, eventFlags(record.direction))) return;
    ++tally_.eventsAdded;
    switch (record.kind) {
    case kKindMessage: ++tally_.messages; break;
    case kKindUrl: ++tally_.urls; break;
    case kKindAddedYou: ++tally_.addedYou; break;
    case kKindAdministrator: ++tally_.administratorMessages; break;
    default: break;
    }
}

void ImportWalk::ImportRecord(const HistoryRecord& record) {
    // Every lookup asks the database: a contact made for an earlier record
    // is found by the later ones of the same import.
    ImportDatabase::Contact contact = database_.FindIcqCorpContact(static_cast<std::uint16_t>(record.number));
    if (!contact) {
        contact = createContact(record.number);
        if (!contact) return;
        ++tally_.boxContacts;
    }
    const std::uint32_t time = database_.eventTime(record.time);
    const EventRoute route = routeEvent(record.kind);
    switch (route.target) {
    case EventTarget::None:
        ++tally_.noEvent;
        break;
    case EventTarget::RecordContact:
        addEvent(route.type, contact, record, time);
        break;
    case EventTarget::Administrator: {
        // Made on demand and not in the box's count: no record names it as
        // its contact. The database made it all the same.
        ImportDatabase::Contact admin = database_.FindIcqCorpContact(kAdministratorNumber);
        if (!admin) admin = createContact(kAdministratorNumber);
        if (admin) addEvent(route.type, admin, record, time);
        break;
    }
    }
}

}  // namespace ledgerlift
