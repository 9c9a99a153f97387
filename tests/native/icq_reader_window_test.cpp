// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The reader's read windows: the same records and the same failures whatever
// the window's size (records straddling windows, offsets that jump back and
// forth, records larger than a window), a handful of calls per history
// rather than several per record, and files that grow, shrink or fail to
// read while they are walked: damage at that entry, never invented bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "icq_fixture.h"
#include "ledgerlift/icq_reader.h"

using namespace ledgerlift;
using icq_fixture::Bytes;
using icq_fixture::History;
using icq_fixture::historyOf;
using icq_fixture::Record;

namespace {

// Memory that another program may change between two reads: `beforeRead`
// runs before every read with the number of reads made so far. Reads of the
// bytes in [failFrom, failTo) deliver nothing, as a failing disk would; a
// read that overlaps [lockFrom, lockTo) delivers nothing at all, as Windows
// fails a read through a range that another program holds locked.
class LiveFile : public ByteSource {
public:
    explicit LiveFile(Bytes bytes) : bytes(std::move(bytes)) {}
    bool size(std::uint64_t* out) override {
        ++sizes;
        *out = bytes.size();
        return true;
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (beforeRead) beforeRead(reads, bytes);
        ++reads;
        if (offset < lockTo && offset + count > lockFrom) return 0;
        if (offset >= bytes.size()) return 0;
        std::size_t n = std::min<std::uint64_t>(count, bytes.size() - offset);
        if (offset < failTo && offset + n > failFrom) n = offset < failFrom ? failFrom - offset : 0;
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    }

    Bytes bytes;
    std::function<void(int, Bytes&)> beforeRead;
    std::uint64_t failFrom = 0, failTo = 0;
    std::uint64_t lockFrom = 0, lockTo = 0;
    int reads = 0, sizes = 0;
};

struct Walk {
    std::vector<std::string> records;  // "kind number text direction time", in index order
    std::uint32_t entryCount = 0;
    ReadFailure failure = ReadFailure::None;
    std::string detail;
    bool operator==(const Walk& o) const {
        return records == o.records && entryCount == o.entryCount && failure == o.failure && detail == o.detail;
    }
};
// A record's line as a failure shows it: bytes outside printable ASCII as
// \xNN, a long text by its ends, its length and a hash of the whole.
std::string shown(const std::string& line) {
    std::string body = line;
    if (body.size() > 120) {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : body) hash = (hash ^ c) * 16777619u;
        char middle[64];
        std::snprintf(middle, sizeof middle, " ...(%zu bytes, hash %08x)... ", body.size(), static_cast<unsigned>(hash));
        body = body.substr(0, 60) + middle + body.substr(body.size() - 40);
    }
    std::string out;
    for (unsigned char c : body) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char b[5];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}
std::ostream& operator<<(std::ostream& os, const Walk& w) {
    os << w.records.size() << " records, entry count " << w.entryCount << ", failure " << static_cast<int>(w.failure)
       << " \"" << w.detail << "\"";
    for (std::size_t i = 0; i < w.records.size(); ++i) os << "\n  #" << i + 1 << ": " << shown(w.records[i]);
    return os;
}

std::string line(std::uint16_t kind, std::int32_t number, const std::string& text, std::uint32_t direction,
                 std::uint32_t time) {
    return std::to_string(kind) + " " + std::to_string(number) + " " + text + " " + std::to_string(direction) + " " +
           std::to_string(time);
}
std::string line(const Record& r) { return line(r.kind, r.number, r.text, r.direction, r.time); }

// The import's walk: the URL trailer read after each record it takes.
Walk walk(HistoryReader& reader) {
    Walk w;
    EXPECT_TRUE(reader.start());
    HistoryRecord r;
    while (reader.next(r) == HistoryReader::Step::Record) {
        w.records.push_back(line(r.kind, r.number, r.text, r.direction, r.time));
        if (passesNumberRule(r.number) && !reader.finishRecord()) break;
    }
    w.entryCount = reader.entryCount();
    w.failure = reader.failure();
    w.detail = reader.failureDetail();
    return w;
}
Walk walk(ByteSource& data, ByteSource& index, std::size_t window) {
    HistoryReader reader(data, index, window);
    return walk(reader);
}
Walk walk(const History& h, std::size_t window) {
    MemorySource data(h.data()), index(h.index());
    return walk(data, index, window);
}

Walk expectWhole(const std::vector<Record>& records, std::uint32_t entryCount) {
    Walk w;
    for (const auto& r : records) w.records.push_back(line(r));
    w.entryCount = entryCount;
    return w;
}

const Record kShort{1, 11, "", 0, 1};
const Record kUrl{4, 12, "see\xFE" "http://example.org/a/longer/address", 1, 2};
const Record kLonger{20, 13, std::string(300, 'm'), 0, 3};
const Record kLongest{1, 14, std::string(65534, 'L'), 1, 4};  // a record larger than the default window

TEST(IcqReaderWindow, EveryWindowSizeGivesTheSameWalk) {
    // Records of many lengths one after another: with small windows every
    // field boundary falls on a window's edge somewhere.
    std::vector<Record> mixed;
    for (int i = 0; i < 40; ++i) mixed.push_back({static_cast<std::uint16_t>(i % 3 == 0 ? 4 : 1), i, std::string(i * 7 % 61, 'a' + i % 26), static_cast<std::uint32_t>(i % 2), static_cast<std::uint32_t>(i)});

    // Offsets that jump back and forth: the last record, the first, the
    // middle, the first again, then forwards.
    History jumps;
    std::vector<std::uint32_t> at;
    for (const auto& r : {kShort, kUrl, kLonger, kShort, kUrl}) at.push_back(jumps.append(r));
    for (int i : {4, 0, 2, 0, 1, 3, 4, 2}) jumps.entry(at[i]);
    jumps.end();
    const std::vector<Record> jumped = {kUrl, kShort, kLonger, kShort, kUrl, kShort, kUrl, kLonger};

    // A record larger than any window, between ordinary ones.
    const History longest = historyOf({kShort, kLongest, kUrl});

    // Damage at the fourth entry, after three whole records.
    const History good = historyOf({kShort, kUrl, kLonger}, false);
    const std::string goodSize = std::to_string(good.data().size());
    History pastEnd = good;
    pastEnd.entry(5000);
    History textCut = good;
    textCut.add(kLonger);
    textCut.truncateData(good.data().size() + 200);
    History trailerCut = good;
    trailerCut.add(kUrl);
    trailerCut.truncateData(trailerCut.data().size() - 1);
    History indexCut = good;
    indexCut.indexBytes({1, 0, 0, 0, 2, 0});
    const std::vector<Record> three = {kShort, kUrl, kLonger};
    auto damaged = [&](ReadFailure f, std::string detail, std::vector<Record> before) {
        Walk w = expectWhole(before, 4);
        w.failure = f;
        w.detail = std::move(detail);
        return w;
    };
    const std::string fourthAt = goodSize;

    struct Case {
        const char* name;
        const History& files;
        Walk expected;
    } cases[] = {
        {"records of many lengths", historyOf(mixed), expectWhole(mixed, 41)},
        {"offsets that jump back and forth", jumps, expectWhole(jumped, 9)},
        {"a record larger than a window", longest, expectWhole({kShort, kLongest, kUrl}, 4)},
        {"offset past the end", pastEnd,
         damaged(ReadFailure::DataDamaged,
                 "Index entry 4 points to byte 5000, past the end of the data file (" + goodSize + " bytes)", three)},
        {"text cut", textCut,
         damaged(ReadFailure::DataDamaged,
                 "The record at byte " + fourthAt + " (index entry 4) runs past the end of the data file (" +
                     std::to_string(textCut.data().size()) + " bytes)",
                 three)},
        {"URL trailer cut", trailerCut,
         damaged(ReadFailure::DataDamaged,
                 "The record at byte " + fourthAt + " (index entry 4) runs past the end of the data file (" +
                     std::to_string(trailerCut.data().size()) + " bytes)",
                 {kShort, kUrl, kLonger, kUrl})},
        {"index ends inside an entry", indexCut,
         damaged(ReadFailure::IndexDamaged, "The index file ends inside entry 4 (byte 34)", three)},
    };
    const std::size_t windows[] = {1, 2, 7, 8, 9, 10, 11, 25, 26, 27, 64, 100, 4096, ByteWindow::kDefaultCapacity};
    for (const auto& k : cases)
        for (const std::size_t window : windows) {
            SCOPED_TRACE(std::string(k.name) + ", window of " + std::to_string(window) + " bytes");
            EXPECT_EQ(walk(k.files, window), k.expected);
        }
}

TEST(IcqReaderWindow, AHistoryCostsAHandfulOfCallsNotSeveralPerRecord) {
    // 5,000 records of 69 bytes: 345,002 bytes of data, six windows of
    // 64 KiB; 40,018 bytes of index, one window. The reader as the import
    // makes it, with its own window.
    std::vector<Record> records;
    for (int i = 0; i < 5000; ++i) records.push_back({1, i % 10, "a message of some forty bytes, as most are", 0, 0});
    const History h = historyOf(records);
    ASSERT_EQ(h.data().size(), 345002u);
    ASSERT_EQ(h.index().size(), 40018u);
    LiveFile data(h.data()), index(h.index());
    HistoryReader reader(data, index);
    const Walk w = walk(reader);
    EXPECT_EQ(w, expectWhole(records, 5001));
    EXPECT_EQ(index.sizes, 1) << "the index's size is asked once";
    EXPECT_EQ(data.sizes, 0) << "the data file's size is needed only for a failure's words";
    EXPECT_EQ(index.reads, 1);
    EXPECT_LE(data.reads, 7) << "about one read per window";
}

TEST(IcqReaderWindow, EntriesAppendedDuringTheWalkAreWalkedToo) {
    // ICQCorp adds a message while the import runs: the walk that reaches the
    // end it knew looks at the index's size again.
    const History h = historyOf({kShort, kUrl, kLonger}, false);
    History grown = h;
    grown.add(kShort);
    History twice = grown;
    twice.add(kUrl);
    {
        LiveFile data(twice.data()), index(h.index());
        index.beforeRead = [&](int reads, Bytes& bytes) {
            if (reads == 1) bytes = grown.index();  // while the walk reads its second entry
            if (reads == 3) bytes = twice.index();  // while it reads the first appended one
        };
        EXPECT_EQ(walk(data, index, 8), expectWhole({kShort, kUrl, kLonger, kShort, kUrl}, 5));
        EXPECT_EQ(index.sizes, 4) << "at the start, at each end it knew (bytes 34 and 42), and at 50 to find no more";
    }
    // The walk began while the fourth entry was half written: it is read
    // whole once written. An entry still half written when the walk reaches
    // its end is left for a later look; with none, the walk ends before it.
    {
        LiveFile data(twice.data()), index(Bytes(grown.index().begin(), grown.index().end() - 4));
        index.beforeRead = [&](int, Bytes& bytes) { bytes = Bytes(twice.index().begin(), twice.index().end() - 3); };
        EXPECT_EQ(walk(data, index, 8), expectWhole({kShort, kUrl, kLonger, kShort}, 4));
    }
    // Grown past an ending entry: the walk still ends at the ending entry.
    {
        History ended = historyOf({kShort, kUrl});
        History more = ended;
        more.add(kLonger);
        LiveFile data(more.data()), index(ended.index());
        index.beforeRead = [&](int, Bytes& bytes) { bytes = more.index(); };
        EXPECT_EQ(walk(data, index, 8), expectWhole({kShort, kUrl}, 3));
        EXPECT_EQ(index.sizes, 1);
    }
}

TEST(IcqReaderWindow, AnIndexThatShrinksIsDamageAtTheFirstEntryGone) {
    const History h = historyOf({kShort, kUrl, kLonger, kShort});
    struct Case {
        std::size_t cutTo;
        std::string detail;
    } cases[] = {
        {26, "The index file shrank to 26 bytes while it was read: entry 3 (byte 26) is no longer whole"},
        {30, "The index file shrank to 30 bytes while it was read: entry 3 (byte 26) is no longer whole"},
        {0, "The index file shrank to 0 bytes while it was read: entry 3 (byte 26) is no longer whole"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cutTo);
        MemorySource data(h.data());
        LiveFile index(h.index());
        index.beforeRead = [&](int reads, Bytes& bytes) {
            if (reads == 2) bytes.resize(k.cutTo);  // after two one-entry windows
        };
        Walk expected = expectWhole({kShort, kUrl}, 3);
        expected.failure = ReadFailure::IndexDamaged;
        expected.detail = k.detail;
        EXPECT_EQ(walk(data, index, 8), expected);
    }
}

TEST(IcqReaderWindow, ADataFileThatChangesGivesItsCurrentBytesOrDamage) {
    const History h = historyOf({kShort, kUrl, kLonger, kShort});
    const std::size_t thirdAt = 2 + icq_fixture::recordSize(kShort) + icq_fixture::recordSize(kUrl);

    // Cut inside the third record after the first window: the bytes that
    // did not arrive are damage at that record, with the file's new size.
    {
        LiveFile data(h.data());
        MemorySource index(h.index());
        data.beforeRead = [&](int reads, Bytes& bytes) {
            if (reads == 1) bytes.resize(thirdAt + 40);
        };
        Walk expected = expectWhole({kShort, kUrl}, 3);
        expected.failure = ReadFailure::DataDamaged;
        expected.detail = "The record at byte " + std::to_string(thirdAt) +
                          " (index entry 3) runs past the end of the data file (" + std::to_string(thirdAt + 40) +
                          " bytes)";
        EXPECT_EQ(walk(data, index, thirdAt - 2), expected);
    }
    // Records that were past the end when a window was read, written
    // meanwhile: the window's old end is not taken for the file's end.
    {
        Bytes start(h.data().begin(), h.data().begin() + thirdAt);
        LiveFile data(start);
        MemorySource index(h.index());
        data.beforeRead = [&](int reads, Bytes& bytes) {
            if (reads == 1) bytes = h.data();
        };
        EXPECT_EQ(walk(data, index, ByteWindow::kDefaultCapacity), expectWhole({kShort, kUrl, kLonger, kShort}, 5));
        EXPECT_GE(data.reads, 2);
    }
}

TEST(IcqReaderWindow, AReadThatFailsInsideTheFileIsDamageThere) {
    const History h = historyOf({kShort, kUrl, kLonger});
    const std::size_t thirdAt = 2 + icq_fixture::recordSize(kShort) + icq_fixture::recordSize(kUrl);
    {
        MemorySource data(h.data());
        LiveFile index(h.index());
        index.failFrom = 26;
        index.failTo = 30;
        Walk expected = expectWhole({kShort, kUrl}, 3);
        expected.failure = ReadFailure::IndexDamaged;
        expected.detail = "The index file cannot be read at entry 3 (byte 26)";
        EXPECT_EQ(walk(data, index, ByteWindow::kDefaultCapacity), expected);
    }
    {
        LiveFile data(h.data());
        MemorySource index(h.index());
        data.failFrom = thirdAt + 20;
        data.failTo = thirdAt + 21;
        Walk expected = expectWhole({kShort, kUrl}, 3);
        expected.failure = ReadFailure::DataDamaged;
        expected.detail = "The data file cannot be read at byte " + std::to_string(thirdAt) + " (index entry 3)";
        EXPECT_EQ(walk(data, index, ByteWindow::kDefaultCapacity), expected);
    }
}

TEST(IcqReaderWindow, ALockedRangeFurtherOnFailsNoRecordThatDoesNotReachIt) {
    // ICQCorp holds a range locked while it writes there; a window read that
    // overlaps the range fails as a whole, though the record it was for
    // lies before it. Only bytes a record needs may make it damaged.
    const History h = historyOf({kShort, kUrl, kLonger});
    const std::uint64_t urlAt = 2 + icq_fixture::recordSize(kShort);
    const std::uint64_t thirdAt = urlAt + icq_fixture::recordSize(kUrl);
    // Bytes between the first and the second record that no entry names.
    History gap;
    gap.add(kShort);
    const std::uint64_t gapAt = gap.data().size();
    gap.dataBytes(Bytes(100, 0x55));
    gap.add(kUrl);
    gap.add(kLonger);
    gap.end();
    struct Case {
        const char* name;
        const History& files;
        std::uint64_t dataFrom, dataTo, indexFrom, indexTo;
        Walk expected;
    } cases[] = {
        {"data locked past the last record", h, h.data().size() + 10, h.data().size() + 20, 0, 0,
         expectWhole({kShort, kUrl, kLonger}, 4)},
        {"data locked between two records", gap, gapAt + 10, gapAt + 90, 0, 0,
         expectWhole({kShort, kUrl, kLonger}, 4)},
        {"index locked past its end", h, 0, 0, h.index().size() + 100, h.index().size() + 108,
         expectWhole({kShort, kUrl, kLonger}, 4)},
        {"the third record's own bytes", h, thirdAt + 30, thirdAt + 31, 0, 0, [&] {
             Walk w = expectWhole({kShort, kUrl}, 3);
             w.failure = ReadFailure::DataDamaged;
             w.detail = "The data file cannot be read at byte " + std::to_string(thirdAt) + " (index entry 3)";
             return w;
         }()},
        {"the URL's trailer", h, thirdAt - 1, thirdAt, 0, 0, [&] {
             Walk w = expectWhole({kShort, kUrl}, 2);
             w.failure = ReadFailure::DataDamaged;
             w.detail = "The data file cannot be read at byte " + std::to_string(urlAt) + " (index entry 2)";
             return w;
         }()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LiveFile data(k.files.data()), index(k.files.index());
        data.lockFrom = k.dataFrom;
        data.lockTo = k.dataTo;
        index.lockFrom = k.indexFrom;
        index.lockTo = k.indexTo;
        EXPECT_EQ(walk(data, index, ByteWindow::kDefaultCapacity), k.expected);
    }
}

}  // namespace
