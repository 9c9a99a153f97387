// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// libFuzzer target: the ICQCorp 98 reader over arbitrary data and index
// files, with the event rules and the dump tool's JSON applied to every
// record it yields, as the import and icqdump apply them; the same walk
// through a window of a few bytes, which must yield the same records and the
// same failure as the default window; and the import's walk, whose tally
// must account for every record.
#include <cstdint>
#include <string>

#include "fuzz/icq_fuzz_input.h"
#include "ledgerlift/code_pages.h"
#include "ledgerlift/icq_dump.h"
#include "ledgerlift/icq_events.h"
#include "ledgerlift/icq_reader.h"
#include "ledgerlift/import_walk.h"

using namespace ledgerlift;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Whether the text is well-formed UTF-8 with nothing below U+0020 unescaped:
// a dump line is one line of JSON that people and scripts can read.
bool cleanUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0 || i + n > s.size() || (n == 1 && c < 0x20)) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A code page for each input, so that every table is decoded from.
int codePageOf(std::size_t size) {
    const auto pages = knownCodePages();
    return pages[size % pages.size()].number;
}

// What a walk gave: every record's dump line, the count and the failure.
std::string walkWith(const icq_fuzz::Split& in, std::size_t window) {
    MemorySource data(in.data), index(in.index);
    HistoryReader reader(data, index, window);
    std::string seen;
    std::uint64_t records = 0;
    if (reader.start()) {
        HistoryRecord r;
        while (reader.next(r) == HistoryReader::Step::Record) {
            ++records;
            seen += recordJsonLine(r, reader.entryNumber(), kDefaultCodePage) + "\n";
            if (passesNumberRule(r.number) && !reader.finishRecord()) break;
        }
    }
    return seen + std::to_string(reader.entryCount()) + " " + failureText(reader.failure()) + ": " +
           reader.failureDetail();
}

// A database that takes every contact and event.
class TakingDatabase : public ImportDatabase {
public:
    Contact FindIcqCorpContact(std::uint16_t number) override {
        for (std::size_t i = 0; i < uins_.size(); ++i)
            if (uins_[i] == number) return i + 1;
        return 0;
    }
    Contact AddIcqCorpContact(std::int32_t number) override {
        uins_.push_back(static_cast<std::uint32_t>(number));
        return uins_.size();
    }
    std::uint32_t eventTime(std::uint32_t t) override { return t; }
    bool AddHistoryEvent(std::uint16_t, Contact c, std::vector<std::uint8_t>& blob, std::uint32_t,
                         std::uint32_t) override {
        check(c != 0 && c <= uins_.size() && !blob.empty() && blob.back() == 0);
        return true;
    }

private:
    std::vector<std::uint32_t> uins_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const icq_fuzz::Split in = icq_fuzz::split(bytes, size);
    check(walkWith(in, ByteWindow::kDefaultCapacity) == walkWith(in, 1 + size % 37));

    MemorySource data(in.data), index(in.index);
    HistoryReader reader(data, index);
    std::uint64_t records = 0;
    if (reader.start()) {
        HistoryRecord r;
        while (reader.next(r) == HistoryReader::Step::Record) {
            ++records;
            check(r.text.size() <= 0xFFFF);
            check(r.offset + 26 + r.text.size() <= in.data.size());
            check(static_cast<std::uint32_t>(reader.entryNumber()) == reader.entryCount());
            const EventPlan plan = planEvent(r);
            check(eventBlob(plan.text).size() == plan.text.size() + 1);
            if (r.kind == kKindUrl) check(plan.text.size() <= r.text.size() + 2);
            const std::string line = recordJsonLine(r, reader.entryNumber(), codePageOf(size));
            check(!line.empty() && cleanUtf8(line));
            if (passesNumberRule(r.number) && !reader.finishRecord()) break;
        }
        check(reader.next(r) != HistoryReader::Step::Record);
    }
    check((reader.failure() == ReadFailure::None) == (*failureText(reader.failure()) == 0));

    // The import's walk takes the same records, and its tally accounts for each.
    MemorySource walkData(in.data), walkIndex(in.index);
    HistoryReader walkReader(walkData, walkIndex);
    if (walkReader.start()) {
        TakingDatabase db;
        ImportTally t;
        ImportWalk walk(walkReader, db, t);
        while (walk.step()) {
        }
        check(t.records == records);
        check(walkReader.failure() == reader.failure() && walkReader.entryCount() == reader.entryCount());
        check(t.records == t.eventsAdded + t.noEvent + t.aboveHighest + t.belowZero);
        check(t.eventsAdded == t.messages + t.urls + t.addedYou + t.administratorMessages);
        // Only "ICQ Admin" made for administrator messages is left out of the box's count.
        check(t.boxContacts <= t.contactsCreated && t.contactsCreated - t.boxContacts <= 1);
        check(t.contactsCreated == t.boxContacts || t.administratorCreated);
    }
    const std::string path(reinterpret_cast<const char*>(bytes), size < 300 ? size : 300);
    const std::string idx = IndexFileName(path);
    check(idx.size() >= 4 && idx.compare(idx.size() - 4, 4, ".idx") == 0);
    return 0;
}
