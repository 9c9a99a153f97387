// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The import over damaged and hostile ICQCorp files: both files cut at every
// byte, offsets and lengths past the end, an index of a million ending
// entries, a data file that is a folder. Whatever the files hold: no crash,
// the files are never changed, every record that was whole before the damage
// is in the database, nothing after it, and a box tells the user.
#include <numeric>

#include "ledgerlift_test_support.h"

using namespace ledgerlift_test;
using icq_fixture::Bytes;

namespace {

class LedgerliftHostile : public LedgerliftTest {
protected:
    std::size_t allEvents() {
        std::size_t n = 0;
        for (auto c : db().contacts()) n += events(c).size();
        return n + events(0).size();
    }
    // Imports the two byte strings as case files; the new events, and the box.
    std::size_t importBytes(const Bytes& data, const Bytes& index, std::string* box) {
        const std::string base = temp_.file("case" + std::to_string(++serial_));
        EXPECT_TRUE(icq_fixture::writeFile(base + ".dat", data));
        EXPECT_TRUE(icq_fixture::writeFile(base + ".idx", index));
        const std::size_t before = allEvents();
        importPath(base + ".dat");
        *box = onlyBox();
        EXPECT_EQ(readBack(base + ".dat"), data) << "the import never writes its files";
        EXPECT_EQ(readBack(base + ".idx"), index);
        DeleteFileA((base + ".dat").c_str());
        DeleteFileA((base + ".idx").c_str());
        return allEvents() - before;
    }
    static Bytes readBack(const std::string& path) {
        Bytes out;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return out;
        char buf[4096];
        DWORD n;
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) out.insert(out.end(), buf, buf + n);
        CloseHandle(f);
        return out;
    }
    static bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
    int serial_ = 0;
};

const std::vector<Record> kRecords = {
    {1, 31, "first", 0, kTime}, {4, 32, "d\xFE" "u", 1, kTime}, {1, 33, "last", 0, kTime}};

TEST_F(LedgerliftHostile, DataFileCutAtEveryByteKeepsEveryWholeRecordAndStopsAtTheCut) {
    const History whole = historyOf(kRecords);
    // Where each record ends (26 + L; the URL's trailer two bytes later).
    std::vector<std::size_t> ends, trailerEnds;
    std::size_t at = 2;
    for (const auto& r : kRecords) {
        const std::size_t size = icq_fixture::recordSize(r);
        trailerEnds.push_back(at + size);
        ends.push_back(at + size - (r.kind == icq_fixture::kUrl ? 2 : 0));
        at += size;
    }
    ASSERT_EQ(at, whole.data().size());
    for (std::size_t cut = 0; cut <= whole.data().size(); ++cut) {
        SCOPED_TRACE("data file of " + std::to_string(cut) + " bytes");
        const Bytes data(whole.data().begin(), whole.data().begin() + cut);
        std::string box;
        const std::size_t added = importBytes(data, whole.index(), &box);
        if (cut < 2) {
            EXPECT_EQ(box, "Import failed! Invalid data file");
            EXPECT_EQ(added, 0u);
            continue;
        }
        std::size_t expected = 0;
        bool complete = true;
        for (std::size_t i = 0; i < kRecords.size(); ++i) {
            if (ends[i] > cut) {
                complete = false;
                break;
            }
            ++expected;
            if (trailerEnds[i] > cut) {
                complete = false;
                break;
            }
        }
        EXPECT_EQ(added, expected);
        EXPECT_TRUE(startsWith(box, complete ? "Import complete!Total: " : "Import failed! The data file is damaged\r\n"))
            << box;
    }
    // Contacts were made once, by the first whole import of each record.
    EXPECT_THAT(icqContacts(), SizeIs(3));
}

TEST_F(LedgerliftHostile, IndexFileCutAtEveryByteImportsTheWholeEntriesOnly) {
    const History whole = historyOf(kRecords);
    for (std::size_t cut = 0; cut <= whole.index().size(); ++cut) {
        SCOPED_TRACE("index file of " + std::to_string(cut) + " bytes");
        const Bytes index(whole.index().begin(), whole.index().begin() + cut);
        std::string box;
        const std::size_t added = importBytes(whole.data(), index, &box);
        const std::size_t entries = cut > 10 ? (cut - 10) / 8 : 0;
        EXPECT_EQ(added, std::min<std::size_t>(entries, kRecords.size()));
        const bool inside = cut > 10 && (cut - 10) % 8 != 0;
        if (!inside) {
            const std::size_t counted = std::min<std::size_t>(entries, kRecords.size() + 1);
            EXPECT_TRUE(startsWith(box, "Import complete!Total: ")) << box;
            EXPECT_NE(box.find(", " + std::to_string(counted) + " messages"), std::string::npos) << box;
        } else {
            EXPECT_TRUE(startsWith(box, "Import failed! The index file is damaged\r\n")) << box;
        }
    }
}

TEST_F(LedgerliftHostile, OffsetsAndLengthsPastTheEndStopTheWalk) {
    // The data file: a whole record, one that only a later entry names, then
    // the damaged bytes at its end. The second entry is the damaged one.
    enum At { kEnd, kLastByte, kTail, kFixed };
    struct Case {
        const char* name;
        At at;
        std::uint32_t offset;  // kFixed only
        Bytes tail;
    } cases[] = {
        {"offset at the end", kEnd, 0, {}},
        {"offset 0xFFFFFFFF", kFixed, 0xFFFFFFFFu, {}},
        {"offset 0x7FFFFFFF", kFixed, 0x7FFFFFFFu, {}},
        {"offset 0xFFFFFFF0", kFixed, 0xFFFFFFF0u, {}},
        {"offset one byte before the end", kLastByte, 0, {1, 0, 1, 0, 7, 0, 0, 0, 0xFF}},
        // A header whose text length 0xFFFF runs far past the end.
        {"text length 0xFFFF", kTail, 0, {0, 0, 1, 0, 7, 0, 0, 0, 0xFF, 0xFF, 'a', 'b'}},
        // A whole header, the text cut inside.
        {"text cut", kTail, 0, {0, 0, 1, 0, 7, 0, 0, 0, 10, 0, 'a', 'b', 'c'}},
        // Text and reserved fields whole, the time cut.
        {"time cut", kTail, 0, {0, 0, 1, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        History h = historyOf({kRecords[0]}, false);
        const std::uint32_t never = h.append({1, 34, "never", 0, kTime});
        const auto tailAt = static_cast<std::uint32_t>(h.data().size());
        h.dataBytes(k.tail);
        const auto size = static_cast<std::uint32_t>(h.data().size());
        h.entry(k.at == kEnd ? size : k.at == kLastByte ? size - 1 : k.at == kTail ? tailAt : k.offset);
        h.entry(never);
        h.end();
        std::string box;
        EXPECT_EQ(importBytes(h.data(), h.index(), &box), 1u) << "the record before the damage";
        EXPECT_TRUE(startsWith(box, "Import failed! The data file is damaged\r\n")) << box;
        EXPECT_EQ(byUin(34), 0u) << "nothing after the damage";
        EXPECT_EQ(byUin(7), 0u);
    }
}

TEST_F(LedgerliftHostile, AMillionEndingEntriesEndTheWalkAtTheFirst) {
    History h = historyOf({kRecords[0]}, false);
    h.indexBytes(Bytes(8u * 1000000u, 0));
    std::string box;
    EXPECT_EQ(importBytes(h.data(), h.index(), &box), 1u);
    EXPECT_EQ(box, "Import complete!Total: 1 contacts, 2 messages") << "one record and the first ending entry";
}

TEST_F(LedgerliftHostile, ADataFileThatIsAFolderIsRefusedWithABox) {
    const std::string base = temp_.file("folder");
    ASSERT_TRUE(CreateDirectoryA((base + ".dat").c_str(), nullptr));
    ASSERT_TRUE(icq_fixture::writeFile(base + ".idx", historyOf(kRecords).index()));
    importPath(base + ".dat");
    const std::string box = onlyBox();
    EXPECT_TRUE(startsWith(box, "Import failed!")) << box;
    EXPECT_THAT(db().contacts(), IsEmpty());
    RemoveDirectoryA((base + ".dat").c_str());

    // The index a folder, the data file fine.
    ASSERT_TRUE(icq_fixture::writeFile(base + "2.dat", historyOf(kRecords).data()));
    ASSERT_TRUE(CreateDirectoryA((base + "2.idx").c_str(), nullptr));
    importPath(base + "2.dat");
    const std::string second = onlyBox();
    EXPECT_TRUE(startsWith(second, "Import failed!")) << second;
    EXPECT_THAT(db().contacts(), IsEmpty());
    RemoveDirectoryA((base + "2.idx").c_str());
}

}  // namespace
