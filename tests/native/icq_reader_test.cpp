// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The ICQCorp 98 reader over files written by the fixture writer: the format
// word, the index walk and its counter, the record fields, and damaged files
// reported as damage rather than read out of bounds.
#include <gtest/gtest.h>

#include <climits>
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

struct Seen {
    std::uint16_t kind;
    std::int32_t number;
    std::string text;
    std::uint32_t direction, time;
    bool operator==(const Seen& o) const {
        return kind == o.kind && number == o.number && text == o.text && direction == o.direction && time == o.time;
    }
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{kind " << s.kind << ", number " << s.number << ", text \"" << s.text << "\", direction "
              << s.direction << ", time " << s.time << "}";
}

struct Walk {
    bool started = false;
    std::vector<Seen> records;   // every record read, in index order
    std::vector<Seen> imported;  // those that pass the number rule
    std::uint32_t entryCount = 0;
    bool closed = false;  // by an entry of status 0
    ReadFailure failure = ReadFailure::None;
    std::string detail;
};

// Runs the walk as the import runs it: the URL trailer is read after a
// record that the number rule lets through.
Walk walk(const Bytes& dataBytes, const Bytes& indexBytes) {
    MemorySource data(dataBytes), index(indexBytes);
    HistoryReader reader(data, index);
    Walk w;
    w.started = reader.start();
    if (w.started) {
        HistoryRecord r;
        while (reader.next(r) == HistoryReader::Step::Record) {
            const Seen s{r.kind, r.number, r.text, r.direction, r.time};
            w.records.push_back(s);
            if (!passesNumberRule(r.number)) continue;
            w.imported.push_back(s);
            if (!reader.finishRecord()) break;
        }
        // Once ended or failed, it stays so.
        EXPECT_NE(reader.next(r), HistoryReader::Step::Record);
    }
    w.entryCount = reader.entryCount();
    w.closed = reader.closedByEntry();
    w.failure = reader.failure();
    w.detail = reader.failureDetail();
    return w;
}
Walk walk(const History& h) { return walk(h.data(), h.index()); }

Seen seen(const Record& r) { return {r.kind, r.number, r.text, r.direction, r.time}; }

const Record kA{1, 101, "first", 1, 1000};
const Record kB{4, 202, "desc\xFE" "http://b", 0, 2000};
const Record kC{20, 303, "from the administrator", 2, 3000};

TEST(IcqReader, FormatWordDecidesWhetherTheDataFileIsAccepted) {
    struct Case {
        Bytes data;
        bool accepted;
    } cases[] = {
        {{0x7A, 0x00}, true},
        {{0x7A, 0x00, 0xFF, 0xFF}, true},
        {{0x7B, 0x00}, false},
        {{0x00, 0x7A}, false},
        {{0x7A}, false},  // shorter than the word
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.data));
        History index;  // a valid index with one live entry
        index.entry(2);
        const Walk w = walk(c.data, index.index());
        EXPECT_EQ(w.started, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(w.failure, ReadFailure::BadFormat);
            EXPECT_EQ(w.entryCount, 0) << "the index is not read";
        }
    }
}

TEST(IcqReader, IndexShapesGiveRecordsAndEntryCount) {
    History threeEnded = historyOf({kA, kB, kC});
    // After the ending entry: an entry that looks live, and stray bytes.
    threeEnded.entry(threeEnded.append({1, 404, "never read", 0, 0}));
    threeEnded.indexBytes({1, 2, 3});

    History firstEnds = historyOf({kA, kB}, false);
    firstEnds.index().resize(10);
    firstEnds.end();
    firstEnds.entry(2);

    History twice;
    const auto at = twice.append(kA);
    twice.entry(at);
    twice.entry(at, 0xFFFFFFFF);  // any non-zero status is a live entry

    // Records in the data file in another order than the index, with gaps
    // and a record that no entry names.
    History shuffled;
    shuffled.dataBytes({0xEE, 0xEE, 0xEE});
    const auto a = shuffled.append(kA);
    shuffled.append({1, 505, "unreferenced", 0, 0});
    shuffled.dataBytes(Bytes(7, 0xEE));
    const auto c = shuffled.append(kC);
    shuffled.entry(c, 2);
    shuffled.entry(a);
    shuffled.end();

    History headerOnly, shortHeader, empty;
    shortHeader.truncateIndex(5);
    empty.truncateIndex(0);

    struct Case {
        const char* name;
        const History& files;
        std::vector<Record> expected;
        std::uint16_t entryCount;
        bool closed;  // by the ending entry, not by the index's end
    } cases[] = {
        {"three entries, the ending entry, more bytes", threeEnded, {kA, kB, kC}, 4, true},
        {"three entries without an ending entry", historyOf({kA, kB, kC}, false), {kA, kB, kC}, 3, false},
        {"first entry ends the walk", firstEnds, {}, 1, true},
        {"two entries with one offset", twice, {kA, kA}, 2, false},
        {"index order, not file order", shuffled, {kC, kA}, 3, true},
        {"index of exactly the header", headerOnly, {}, 0, false},
        {"index shorter than the header", shortHeader, {}, 0, false},
        {"empty index", empty, {}, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Walk w = walk(k.files);
        EXPECT_TRUE(w.started);
        EXPECT_EQ(w.failure, ReadFailure::None) << w.detail;
        std::vector<Seen> expected;
        for (const auto& r : k.expected) expected.push_back(seen(r));
        EXPECT_EQ(w.records, expected);
        EXPECT_EQ(w.entryCount, k.entryCount);
        EXPECT_EQ(w.closed, k.closed);
    }
}

TEST(IcqReader, TextFieldIsTheBytesBeforeTheFirstZero) {
    Record noZero{1, 1, "no zero byte", 0, 0};
    noZero.terminated = false;
    Record emptyField{1, 2, "", 0, 0};  // length 0: not even the zero byte
    emptyField.terminated = false;
    Record afterZero{1, 3, "kept", 0, 0};
    afterZero.afterZero = std::string("\0dropped\0", 9);
    const Record highBytes{1, 4, "\xCF\xF0\xE8\xE2\xE5\xF2 \xFE\xFF\x80", 0, 0};
    const Record emptyText{1, 5, "", 0, 0};
    const Record longText{1, 6, std::string(65534, 'x'), 0, 0};  // the longest the length field allows

    const Walk w = walk(historyOf({noZero, emptyField, afterZero, highBytes, emptyText, longText}));
    ASSERT_EQ(w.records.size(), 6u) << w.detail;
    EXPECT_EQ(w.records[0].text, "no zero byte");
    EXPECT_EQ(w.records[1].text, "");
    EXPECT_EQ(w.records[2].text, "kept");
    EXPECT_EQ(w.records[3].text, highBytes.text);
    EXPECT_EQ(w.records[4].text, "");
    EXPECT_EQ(w.records[5].text.size(), 65534u);

    // The first zero at every place of a 25-byte field, among bytes next to
    // zero in value (0x01, 0x80, 0xFF): the search goes a word at a time.
    std::vector<Record> places;
    std::vector<std::string> texts;
    for (std::size_t at = 0; at <= 25; ++at) {
        std::string field;
        for (std::size_t i = 0; i < 25; ++i) field += "\x01\x80\xFF"[i % 3];
        Record r{1, 7, field.substr(0, at), 0, 0};
        if (at < 25) r.afterZero = field.substr(at + 1);
        r.terminated = at < 25;
        places.push_back(r);
        texts.push_back(r.text);
    }
    const Walk each = walk(historyOf(places));
    ASSERT_EQ(each.records.size(), places.size()) << each.detail;
    for (std::size_t at = 0; at < places.size(); ++at) EXPECT_EQ(each.records[at].text, texts[at]) << "zero at " << at;
}

TEST(IcqReader, FieldsAreReadWhereTheLayoutPutsThem) {
    // Extreme values in every field; the fixture fills reserved fields with
    // distinct non-zero bytes that must not leak into any of them.
    const Record r{0xFFFF, INT32_MIN, "t", 0xFFFFFFFF, 0x89ABCDEF};
    const Record s{0, 0, "", 1, 0};
    const Walk w = walk(historyOf({r, s}));
    EXPECT_EQ(w.records, (std::vector<Seen>{seen(r), seen(s)}));
}

TEST(IcqReader, NumberRuleLetsThroughZeroToTenThousand) {
    const std::int32_t numbers[] = {0, 1, 9999, 10000, 10001, 70000, INT32_MAX, -1, -10000, INT32_MIN};
    std::vector<Record> records;
    for (auto n : numbers) records.push_back({1, n, std::to_string(n), 0, 0});
    const Walk w = walk(historyOf(records));
    ASSERT_EQ(w.records.size(), records.size()) << "the reader yields every record";
    std::vector<std::int32_t> imported;
    for (const auto& s : w.imported) imported.push_back(s.number);
    EXPECT_EQ(imported, (std::vector<std::int32_t>{0, 1, 9999, 10000}));
    EXPECT_EQ(w.entryCount, records.size() + 1) << "skipped entries still count";
}

TEST(IcqReader, EntryCountGoesPast65535) {
    // The summary shows this count: it once wrapped at 65536, so a user of a
    // big history read that few messages had been imported.
    History ended;
    const auto at = ended.append(kA);
    for (int i = 0; i < 65535; ++i) ended.entry(at);
    History open = ended;
    ended.end();  // the 65536th entry read
    open.entry(at);
    open.entry(at);  // 65537 live entries, no ending entry
    struct Case {
        const char* name;
        const History& files;
        std::size_t records;
        std::uint32_t entryCount;
    } cases[] = {
        {"ending entry as the 65536th", ended, 65535, 65536},
        {"65537 entries and no ending entry", open, 65537, 65537},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Walk w = walk(k.files);
        EXPECT_EQ(w.records.size(), k.records);
        EXPECT_EQ(w.entryCount, k.entryCount);
    }
}

TEST(IcqReader, DamagedFilesStopTheWalkWithTheirPlace) {
    // Each case: two good records, then the damage at the third entry.
    const History good = historyOf({kA, kC}, false);
    const auto dataSize = std::to_string(good.data().size());
    const std::string thirdAt = std::to_string(good.data().size());

    History indexCut = good;
    indexCut.indexBytes({1, 0, 0, 0, 5});

    History offsetPastEnd = good;
    offsetPastEnd.entry(9999);

    History offsetMax = good;
    offsetMax.entry(0xFFFFFFFF);

    History headCut = good;
    headCut.add(kA);
    headCut.truncateData(good.data().size() + 9);

    History textCut = good;
    textCut.add({1, 7, std::string(300, 't'), 0, 0});
    textCut.truncateData(good.data().size() + 100);

    History tailCut = good;
    tailCut.add(kA);
    tailCut.truncateData(tailCut.data().size() - 1);

    History lengthLies = good;  // a text length far beyond the file
    lengthLies.add(kA);
    lengthLies.data()[good.data().size() + 8] = 0xFF;
    lengthLies.data()[good.data().size() + 9] = 0xFF;

    struct Case {
        const char* name;
        const History& files;
        ReadFailure failure;
        std::string detail;
        std::uint16_t entryCount;
    } cases[] = {
        {"index ends inside an entry", indexCut, ReadFailure::IndexDamaged,
         "The index file ends inside entry 3 (byte 26)", 3},
        {"offset past the end", offsetPastEnd, ReadFailure::DataDamaged,
         "Index entry 3 points to byte 9999, past the end of the data file (" + dataSize + " bytes)", 3},
        {"offset 0xFFFFFFFF", offsetMax, ReadFailure::DataDamaged,
         "Index entry 3 points to byte 4294967295, past the end of the data file (" + dataSize + " bytes)", 3},
        {"record header cut", headCut, ReadFailure::DataDamaged,
         "The record at byte " + thirdAt + " (index entry 3) runs past the end of the data file (" +
             std::to_string(headCut.data().size()) + " bytes)",
         3},
        {"text cut", textCut, ReadFailure::DataDamaged,
         "The record at byte " + thirdAt + " (index entry 3) runs past the end of the data file (" +
             std::to_string(textCut.data().size()) + " bytes)",
         3},
        {"last field cut", tailCut, ReadFailure::DataDamaged,
         "The record at byte " + thirdAt + " (index entry 3) runs past the end of the data file (" +
             std::to_string(tailCut.data().size()) + " bytes)",
         3},
        {"text length beyond the file", lengthLies, ReadFailure::DataDamaged,
         "The record at byte " + thirdAt + " (index entry 3) runs past the end of the data file (" +
             std::to_string(lengthLies.data().size()) + " bytes)",
         3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Walk w = walk(k.files);
        EXPECT_EQ(w.records, (std::vector<Seen>{seen(kA), seen(kC)})) << "records before the damage are read";
        EXPECT_EQ(w.failure, k.failure);
        EXPECT_EQ(w.detail, k.detail);
        EXPECT_EQ(w.entryCount, k.entryCount);
    }
}

TEST(IcqReader, UrlTrailerIsReadAfterTheRecordAndOnlyForImportedOnes) {
    // A URL record whose 2-byte trailer is missing: it is handed out (and
    // imported), then the trailer read fails and the walk stops there.
    History cut = historyOf({kB}, false);
    cut.truncateData(cut.data().size() - 2);
    cut.entry(2);  // never reached
    Walk w = walk(cut);
    EXPECT_EQ(w.imported, (std::vector<Seen>{seen(kB)}));
    EXPECT_EQ(w.failure, ReadFailure::DataDamaged);
    EXPECT_EQ(w.detail, "The record at byte 2 (index entry 1) runs past the end of the data file (" +
                            std::to_string(cut.data().size()) + " bytes)");
    EXPECT_EQ(w.entryCount, 1);

    // The same record for a number that the import skips: its trailer is
    // never read, so the walk goes on.
    const Record skipped{4, 10001, kB.text, 0, 0};
    History skippedCut = historyOf({skipped}, false);
    skippedCut.truncateData(skippedCut.data().size() - 2);
    skippedCut.entry(2);
    w = walk(skippedCut);
    EXPECT_EQ(w.failure, ReadFailure::None) << w.detail;
    EXPECT_EQ(w.records.size(), 2u);
    EXPECT_EQ(w.entryCount, 2);

    // Only kind 4 has a trailer: a message ending exactly at the end of the
    // file is whole.
    w = walk(historyOf({kA}));
    EXPECT_EQ(w.failure, ReadFailure::None) << w.detail;
}

TEST(IcqReader, IndexFileNameReplacesFromTheLastDotOfTheWholePath) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\ICQ\\DB\\user.dat", "C:\\ICQ\\DB\\user.idx"},
        {"D:\\db.old\\user.dat", "D:\\db.old\\user.idx"},
        {"D:\\db.old\\user", "D:\\db.idx"},
        {"C:\\a.b.c", "C:\\a.b.idx"},
        {"user.", "user.idx"},
        {"nodot", ".idx"},
        {"", ".idx"},
    };
    for (const auto& [path, index] : cases) EXPECT_EQ(IndexFileName(path), index) << path;
}

}  // namespace
