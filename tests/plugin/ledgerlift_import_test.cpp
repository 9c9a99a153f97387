// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The import through the menu command, over history files written by the
// fixture writer: contacts found or made, events with their flags, type,
// time and blob, the summary, and failures that stop the walk and say so.
#include "common/scoped_win.h"
#include "ledgerlift_test_support.h"
#include "sandbox/file_locks.h"
#include "sandbox/heap_calls.h"

using namespace ledgerlift_test;
namespace names = host::names;

namespace {

class LedgerliftImport : public LedgerliftTest {};

TEST_F(LedgerliftImport, RecordsOfOneNewNumberMakeOneContact) {
    import({{1, 42, "one", 1, kTime}, {1, 42, "two", 0, kTime + 1}, {4, 42, "d\xFE" "u", 0, kTime + 2}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 1 contacts, 4 messages");
    EXPECT_EQ(lastCaption(), "Information");

    const auto contacts = icqContacts();
    ASSERT_THAT(contacts, SizeIs(1));
    ASSERT_THAT(db().contacts(), SizeIs(1));
    const host::Contact c = contacts[0];
    const sandbox::Setting* uin = db().find(c, "ICQ Corp", "UIN");
    const sandbox::Setting* nick = db().find(c, "ICQ Corp", "Nick");
    ASSERT_TRUE(uin && nick);
    EXPECT_EQ(uin->type, host::kTypeDword);
    EXPECT_EQ(uin->number, 42u);
    EXPECT_EQ(nick->type, host::kTypeText);
    EXPECT_EQ(nick->text, "42");
    EXPECT_THAT(events(c), SizeIs(3));
    EXPECT_THAT(db().names(0, "ICQ Corp"), IsEmpty()) << "nothing written onto the user's own settings";
}

TEST_F(LedgerliftImport, EventsCarryFlagsTypeConvertedTimeAndBlob) {
    sandbox::config().timeOffsetSeconds = 3600;  // what "DB/Time/TimestampToLocal" adds
    const std::string addedYou =
        "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC \xE4\xEE\xE1\xE0\xE2\xE8\xEB \xE2\xE0\xF1 \xE2 "
        "\xF1\xEF\xE8\xF1\xEE\xEA";
    const std::string z(1, '\0');
    struct Case {
        Record record;
        std::uint32_t flags;
        std::uint16_t type;
        std::string blob;
    } cases[] = {
        {{1, 7, "abc", 1, kTime}, 6, 0, "abc" + z},
        {{1, 7, "", 0, kTime}, 4, 0, z},
        {{1, 7, "\xCF\xF0\xE8\xE2\xE5\xF2", 2, kTime}, 4, 0, "\xCF\xF0\xE8\xE2\xE5\xF2" + z},
        {{1, 7, "x", 0xFFFFFFFF, kTime}, 4, 0, "x" + z},
        {{4, 7, "see\xFE" "two", 1, kTime}, 6, 1, "two" + z + "see" + z + z},
        {{4, 7, "\xFE" "http://a", 0, kTime}, 4, 1, "http://a" + z + z + z},
        {{4, 7, "", 0, kTime}, 4, 1, z + z + z},
        // No 0xFE: the whole text is the address.
        {{4, 7, "http://example.org", 0, kTime}, 4, 1, "http://example.org" + z + z + z},
        {{12, 7, "the record's own text", 1, kTime}, 6, 0, addedYou + z},
        // Texts of 5000 bytes and more are stored whole.
        {{1, 7, std::string(4999, 'a'), 0, kTime}, 4, 0, std::string(4999, 'a') + z},
        {{1, 7, std::string(5000, 'b'), 0, kTime}, 4, 0, std::string(5000, 'b') + z},
        {{1, 7, std::string(65534, 'c'), 0, kTime}, 4, 0, std::string(65534, 'c') + z},
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].record.time = kTime + static_cast<std::uint32_t>(i);
        records.push_back(cases[i].record);
    }
    import(records);
    onlyBox();

    const host::Contact c = byUin(7);
    ASSERT_NE(c, 0u);
    const auto& got = events(c);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].module, "ICQ Corp");
        EXPECT_EQ(got[i].timestamp, kTime + i + 3600) << "the host's local time, not the record's";
        EXPECT_EQ(got[i].flags, cases[i].flags);
        EXPECT_EQ(got[i].type, cases[i].type);
        EXPECT_EQ(got[i].blob.size(), cases[i].blob.size());
        EXPECT_EQ(blobText(got[i]), cases[i].blob);
    }
    EXPECT_EQ(addedYou.size(), 33u);
}

TEST_F(LedgerliftImport, AdministratorMessagesGoToIcqAdmin) {
    import({{20, 5, "maintenance tonight", 1, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 1 contacts, 2 messages") << "the administrator is not counted";
    const host::Contact five = byUin(5), admin = byUin(1);
    ASSERT_NE(five, 0u);
    ASSERT_NE(admin, 0u);
    EXPECT_EQ(db().text(admin, "ICQ Corp", "Nick"), std::optional<std::string>("ICQ Admin"));
    EXPECT_THAT(events(five), IsEmpty());
    ASSERT_THAT(events(admin), SizeIs(1));
    EXPECT_EQ(blobText(events(admin)[0]), std::string("maintenance tonight", 20));
    EXPECT_EQ(events(admin)[0].flags, 6u);

    // A later administrator message finds the same contact; a record of
    // number 1 is the administrator's own.
    import({{20, 6, "again", 0, kTime}, {1, 1, "from number one", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 1 contacts, 3 messages");
    EXPECT_THAT(icqContacts(), SizeIs(3));
    EXPECT_THAT(events(admin), SizeIs(3));
}

TEST_F(LedgerliftImport, OtherKindsOnlyMakeTheirContact) {
    import({{0, 10, "a", 0, kTime}, {2, 11, "b", 0, kTime}, {3, 12, "c", 0, kTime}, {99, 13, "d", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 4 contacts, 5 messages");
    for (std::uint32_t n : {10u, 11u, 12u, 13u}) {
        const host::Contact c = byUin(n);
        ASSERT_NE(c, 0u) << n;
        EXPECT_EQ(db().text(c, "ICQ Corp", "Nick"), std::optional<std::string>(std::to_string(n)));
        EXPECT_THAT(events(c), IsEmpty()) << n;
    }
}

TEST_F(LedgerliftImport, NumbersAboveTenThousandAndNegativeOnesArePassedOver) {
    import({{1, 0, "zero", 0, kTime},
            {1, 10000, "highest", 0, kTime},
            {1, 10001, "too high", 0, kTime},
            {1, 70000, "far too high", 0, kTime},
            {1, -5, "negative", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 2 contacts, 6 messages") << "skipped entries still count";
    EXPECT_THAT(icqContacts(), SizeIs(2));
    EXPECT_THAT(events(byUin(0)), SizeIs(1));
    EXPECT_THAT(events(byUin(10000)), SizeIs(1));

    // Negative numbers would make a new contact on every import: still none.
    import({{1, -5, "negative", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 0 contacts, 2 messages");
    EXPECT_THAT(icqContacts(), SizeIs(2));
}

TEST_F(LedgerliftImport, SecondImportAddsTheEventsAgainButNoContact) {
    const History h = historyOf({{1, 21, "a", 0, kTime}, {1, 22, "b", 0, kTime}, {20, 23, "c", 0, kTime}});
    import(h);
    EXPECT_EQ(onlyBox(), "Import complete!Total: 3 contacts, 4 messages");
    const auto before = icqContacts();
    import(h);
    EXPECT_EQ(onlyBox(), "Import complete!Total: 0 contacts, 4 messages");
    EXPECT_EQ(icqContacts(), before);
    EXPECT_THAT(events(byUin(21)), SizeIs(2));
    EXPECT_THAT(events(byUin(1)), SizeIs(2));
}

TEST_F(LedgerliftImport, FilesThatICQCorpHoldsOpenForWritingAreImported) {
    const std::string data = write(historyOf({{1, 42, "one", 1, kTime}, {4, 43, "d\xFE" "u", 0, kTime}}));
    // ICQCorp keeps both files open while it runs, for reading and writing,
    // and lets others read and write them too.
    auto holdOpen = [](const std::string& path) {
        return win::AutoCloseFile(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    const win::AutoCloseFile dataWriter = holdOpen(data), indexWriter = holdOpen(temp_.file("user.idx"));
    ASSERT_TRUE(dataWriter);
    ASSERT_TRUE(indexWriter);
    importPath(data);
    EXPECT_EQ(onlyBox(), "Import complete!Total: 2 contacts, 3 messages");
    ASSERT_THAT(events(byUin(42)), SizeIs(1));
    EXPECT_EQ(blobText(events(byUin(42))[0]), std::string("one", 4));
    ASSERT_THAT(events(byUin(43)), SizeIs(1));
    EXPECT_EQ(events(byUin(43))[0].type, 1u) << "the URL";
}

TEST_F(LedgerliftImport, ExistingContactsAreFoundByProtocolAndUinInHostOrder) {
    auto contact = [&](const char* proto, std::optional<std::uint32_t> uin) {
        const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        if (proto) db().setText(c, "Protocol", "p", proto);
        if (uin) db().setDword(c, "ICQ Corp", "UIN", *uin);
        return c;
    };
    const auto otherProto = contact("ICQ", 7);
    const auto noProto = contact(nullptr, 7);
    const auto first = contact("ICQ Corp", 7);
    const auto second = contact("ICQ Corp", 7);
    const auto lowerCase = contact("icq corp", 8);
    const auto noUin = contact("ICQ Corp", std::nullopt);  // counts as number 0

    import({{1, 7, "to seven", 0, kTime}, {1, 0, "to zero", 0, kTime}, {1, 8, "to eight", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 1 contacts, 4 messages");
    EXPECT_THAT(events(first), SizeIs(1)) << "the first match in host order";
    EXPECT_THAT(events(second), IsEmpty());
    EXPECT_THAT(events(otherProto), IsEmpty());
    EXPECT_THAT(events(noProto), IsEmpty());
    EXPECT_THAT(events(noUin), SizeIs(1));
    EXPECT_THAT(events(lowerCase), IsEmpty()) << "the protocol name is compared case-sensitively";
    const auto made = db().contacts().back();
    EXPECT_EQ(db().number(made, "ICQ Corp", "UIN"), std::optional<std::uint32_t>(8));
    EXPECT_THAT(events(made), SizeIs(1));
}

TEST_F(LedgerliftImport, ProtocolNamesMatchExactlyWhenLstrcmpASaysTheyMatch) {
    // Per name: a contact of that protocol, then an "ICQ Corp" one, both with
    // the same number. The record goes to the first one exactly when the
    // Windows comparison, asked here, calls the name equal to "ICQ Corp".
    const std::string names[] = {"ICQ Corp", "ICQ corp", "icq corp", "ICQ CORP", "ICQ Corp ", "ICQCorp", "ICQ-Corp",
                                 "ICQ Cor", "ICQ Corp2", "", "ICQ\xA0" "Corp",
                                 // a soft hyphen: different bytes that lstrcmpA ignores
                                 "ICQ Corp\xAD", "ICQ\xAD Corp"};
    auto contact = [&](const std::string& proto, std::uint32_t uin) {
        const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        db().setText(c, "Protocol", "p", proto);
        db().setDword(c, "ICQ Corp", "UIN", uin);
        return c;
    };
    std::vector<std::pair<host::Contact, host::Contact>> pairs;
    std::vector<Record> records;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto number = static_cast<std::int32_t>(100 + i);
        const auto named = contact(names[i], number);
        pairs.push_back({named, contact("ICQ Corp", number)});
        records.push_back({1, number, "to " + names[i], 0, kTime});
    }
    import(records);
    EXPECT_EQ(onlyBox(), "Import complete!Total: 0 contacts, " + std::to_string(records.size() + 1) + " messages");

    int equalButOtherBytes = 0;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE("protocol \"" + names[i] + "\"");
        const bool equal = lstrcmpA(names[i].c_str(), "ICQ Corp") == 0;
        if (equal && names[i] != "ICQ Corp") ++equalButOtherBytes;
        EXPECT_THAT(events(pairs[i].first), SizeIs(equal ? 1u : 0u));
        EXPECT_THAT(events(pairs[i].second), SizeIs(equal ? 0u : 1u));
    }
    EXPECT_NE(lstrcmpA("ICQ corp", "ICQ Corp"), 0) << "case counts";
    EXPECT_GT(equalButOtherBytes, 0) << "no name here that only lstrcmpA calls equal: the test could not tell a byte "
                                        "comparison from lstrcmpA";
}

TEST_F(LedgerliftImport, ContactAddAnsweringZeroSkipsOnlyThatRecord) {
    // The host refuses the first new contact, then makes them again.
    int refusals = 1;
    host().provide(names::kAddContact, [&](host::WParam, host::LParam) -> host::Result {
        if (refusals > 0) {
            --refusals;
            return 0;
        }
        return static_cast<host::Result>(db().addContact());
    });
    import({{1, 5, "lost", 1, kTime}, {1, 5, "kept", 1, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 1 contacts, 3 messages");
    ASSERT_THAT(icqContacts(), SizeIs(1));
    ASSERT_THAT(events(byUin(5)), SizeIs(1));
    EXPECT_EQ(blobText(events(byUin(5))[0]), std::string("kept", 5));

    // The administrator contact refused: its message is dropped.
    refusals = 1;
    import({{20, 5, "for the administrator", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 0 contacts, 2 messages");
    EXPECT_EQ(byUin(1), 0u);
    EXPECT_THAT(events(byUin(5)), SizeIs(1));

    // Nothing ever lands on handle 0, the user's own settings.
    EXPECT_THAT(db().names(0, "ICQ Corp"), IsEmpty());
    EXPECT_THAT(db().names(0, "Protocol"), IsEmpty());
    EXPECT_THAT(events(0), IsEmpty());
}

TEST_F(LedgerliftImport, FailuresStopTheWalkKeepWhatCameBeforeAndSaySo) {
    const Record a{1, 31, "first", 0, kTime}, b{4, 32, "d\xFE" "u", 0, kTime}, c{1, 33, "never", 0, kTime};

    History indexCut = historyOf({a, b}, false);
    indexCut.indexBytes({1, 0, 0});

    History pastEnd = historyOf({a, b}, false);
    pastEnd.entry(100000);
    pastEnd.add(c);

    History trailerCut = historyOf({a, b}, false);  // the URL record, last in the file, lacks its trailer
    trailerCut.truncateData(trailerCut.data().size() - 2);
    trailerCut.entry(2);

    const std::string urlAt = std::to_string(2 + icq_fixture::recordSize(a));
    const std::string before2 = "\r\nImported before the failure:\r\nContacts created: 2\r\nEvents added: 2";
    struct Case {
        const char* name;
        const History& files;
        bool withIndex;
        std::string box;  // "{base}" stands for the files' path without the extension
        std::size_t contacts;
    } cases[] = {
        {"missing index file", indexCut, false,
         "Import failed! Cannot open the index file\r\n{base}.idx\r\nImported before the failure:\r\n"
         "Contacts created: 0\r\nEvents added: 0",
         0},
        {"index ends inside an entry", indexCut, true,
         "Import failed! The index file is damaged\r\nThe index file ends inside entry 3 (byte 26)" + before2, 2},
        {"record offset past the end", pastEnd, true,
         "Import failed! The data file is damaged\r\nIndex entry 3 points to byte 100000, past the end of the data "
         "file (" + std::to_string(pastEnd.data().size()) + " bytes)" + before2,
         2},
        {"URL trailer missing", trailerCut, true,
         "Import failed! The data file is damaged\r\nThe record at byte " + urlAt +
             " (index entry 2) runs past the end of the data file (" + std::to_string(trailerCut.data().size()) +
             " bytes)" + before2,
         2},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        const std::string base = temp_.file("case" + std::to_string(++n));
        ASSERT_TRUE(icq_fixture::writeFile(base + ".dat", k.files.data()));
        if (k.withIndex) {
            ASSERT_TRUE(icq_fixture::writeFile(base + ".idx", k.files.index()));
        }
        importPath(base + ".dat");

        std::string expected = k.box;
        if (const auto at = expected.find("{base}"); at != std::string::npos) expected.replace(at, 6, base);
        EXPECT_EQ(onlyBox(), expected);
        EXPECT_EQ(lastCaption(), "Information");
        EXPECT_THAT(icqContacts(), SizeIs(k.contacts)) << "what came before the failure stays";
        if (k.contacts) {
            EXPECT_THAT(events(byUin(31)), SizeIs(1));
            EXPECT_THAT(events(byUin(32)), SizeIs(1));
        }
        EXPECT_EQ(byUin(33), 0u) << "nothing after the failure";
    }
}

TEST_F(LedgerliftImport, FailureBoxCountsWhatTheDatabaseReceived) {
    // Each case ends in an index entry that points past the end of the data file.
    struct Case {
        const char* name;
        std::vector<Record> records;
        int refusedContact;  // the host refuses this contact (1-based), 0: none
        int refusedEvents;   // and the first events
        std::uint64_t contacts, events;
    } cases[] = {
        // Passed over by the number rule: nothing reached the database.
        {"numbers above 10000", {{1, 10001, "a", 0, kTime}, {1, 20000, "b", 0, kTime}, {1, 70000, "c", 0, kTime}}, 0, 0,
         0, 0},
        // The administrator is a contact the database made, though the summary leaves it out.
        {"administrator message", {{20, 5, "a", 0, kTime}, {3, 6, "no event", 0, kTime}}, 0, 0, 3, 1},
        {"refused by the host",
         {{1, 7, "refused", 0, kTime}, {1, 7, "kept", 0, kTime}, {1, 8, "contact refused", 0, kTime},
          {1, 9, "kept", 0, kTime}},
         2, 1, 2, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        int adds = 0, refusedEvents = k.refusedEvents;
        host().provide(names::kAddContact, [&](host::WParam, host::LParam) -> host::Result {
            if (++adds == k.refusedContact) return 0;
            return static_cast<host::Result>(db().addContact());
        });
        host::Result nextEvent = 0;
        host().provide(names::kAddEvent, [&](host::WParam w, host::LParam l) -> host::Result {
            if (refusedEvents > 0) {
                --refusedEvents;
                return 0;
            }
            const auto* e = reinterpret_cast<const host::EventRecord*>(l);
            sandbox::HistoryEvent copy;
            copy.module = e->module;
            copy.blob.assign(e->blob, e->blob + e->blobSize);
            db().addEvent(w, std::move(copy));
            return ++nextEvent;
        });
        History h = historyOf(k.records, false);
        h.entry(100000);
        import(h);

        const std::string box = onlyBox();
        const auto at = box.find("\r\nImported before the failure:");
        ASSERT_NE(at, std::string::npos) << box;
        EXPECT_EQ(box.substr(at), "\r\nImported before the failure:\r\nContacts created: " + std::to_string(k.contacts) +
                                      "\r\nEvents added: " + std::to_string(k.events));
        std::size_t events = 0;
        for (auto c : db().contacts()) events += db().events(c).size();
        EXPECT_THAT(db().contacts(), SizeIs(k.contacts)) << "the box counts what the database holds";
        EXPECT_EQ(events, k.events);
    }
}

TEST_F(LedgerliftImport, CountsOfMoreThan65536AreShownWhole) {
    // 70,000 messages: the summary once said 4465 (70,001 wrapped at 65,536),
    // and a user who believed it imported everything a second time.
    std::vector<Record> records;
    for (int i = 0; i < 70000; ++i) records.push_back({1, 7 + i % 3, "m", 0, kTime});
    const History h = historyOf(records);
    struct Case {
        const char* name;
        bool walkFindsContacts;  // false: a database whose contact walk finds none, so every record makes one
        std::string box;
    } cases[] = {
        {"three numbers", true, "Import complete!Total: 3 contacts, 70001 messages"},
        {"a contact made for every record", false, "Import complete!Total: 70000 contacts, 70001 messages"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        if (!k.walkFindsContacts)
            host().provide(names::kFindFirstContact, [](host::WParam, host::LParam) -> host::Result { return 0; });
        import(h);
        EXPECT_EQ(onlyBox(), k.box);
        std::size_t added = 0;
        for (auto c : db().contacts()) added += db().events(c).size();
        EXPECT_EQ(added, 70000u);
    }
}

TEST_F(LedgerliftImport, NoHeapCallPerRecord) {
    // The same records once and twice over: every kind, texts longer than a
    // string keeps in place. The import's heap calls do not grow with them.
    std::vector<Record> once;
    for (int i = 0; i < 600; ++i) {
        const std::uint16_t kinds[] = {1, 4, 12, 20, 3};
        const std::uint16_t kind = kinds[i % 5];
        const std::string text = std::string(20 + i % 80, static_cast<char>('a' + i % 26)) +
                                 (kind == 4 ? "\xFE" "http://example.org/" + std::to_string(i) : std::string());
        once.push_back({kind, 100 + i % 5, text, static_cast<std::uint32_t>(i % 2), kTime + i});
    }
    std::vector<Record> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    std::vector<std::uint64_t> calls;
    for (const auto* records : {&once, &twice}) {
        ASSERT_NO_FATAL_FAILURE(restart());
        const std::string data = write(historyOf(*records), records == &once ? "small" : "large");
        const sandbox::HeapCalls before = sandbox::heapCalls();
        importPath(data);
        const sandbox::HeapCalls after = sandbox::heapCalls();
        EXPECT_EQ(onlyBox(), "Import complete!Total: 5 contacts, " + std::to_string(records->size() + 1) + " messages");
        calls.push_back(after.allocations - before.allocations);
    }
    EXPECT_GT(calls[0], 0u) << "the heap calls are seen at all";
    EXPECT_EQ(calls[1], calls[0]) << "600 more records, " << calls[1] - calls[0] << " more allocations";
}

TEST_F(LedgerliftImport, AnUnexpectedFailureEndsInTheFailureBoxWithWhatWasKept) {
    // The process runs short of memory for the third record's long text.
    const std::string longText(40000, 'x');
    sandbox::refuseHeapSizes(longText.size(), longText.size() + 100);
    const std::string data =
        write(historyOf({{1, 31, "first", 0, kTime}, {4, 32, "d\xFE" "u", 0, kTime}, {1, 33, longText, 0, kTime},
                         {1, 34, "never", 0, kTime}}));
    importPath(data);

    std::size_t kept = 0;
    for (auto c : db().contacts()) kept += db().events(c).size();
    EXPECT_EQ(onlyBox(), "Import failed! An unexpected error stopped the import\r\nNot enough memory\r\n"
                         "Imported before the failure:\r\nContacts created: " +
                             std::to_string(db().contacts().size()) + "\r\nEvents added: " + std::to_string(kept));
    EXPECT_EQ(lastCaption(), "Information");
    EXPECT_THAT(events(byUin(31)), SizeIs(1)) << "what came before stays";
    EXPECT_THAT(events(byUin(32)), SizeIs(1));
    EXPECT_EQ(byUin(34), 0u) << "nothing after the failure";
    EXPECT_TRUE(IsWindowEnabled(static_cast<HWND>(host().contactListWindow())));
    EXPECT_TRUE(DeleteFileA(data.c_str())) << "the files are closed";
    EXPECT_THAT(records().hostErrors, IsEmpty());
}

TEST_F(LedgerliftImport, ALockedRangeFailsOnlyTheRecordsThatNeedItsBytes) {
    // ICQCorp locks what it is writing. Windows fails a read that overlaps a
    // locked range as a whole, though the record it was for lies before it.
    const std::vector<Record> three = {{1, 31, "first", 0, kTime}, {1, 32, "second", 0, kTime}, {1, 33, "third", 0, kTime}};
    const std::size_t secondAt = 2 + icq_fixture::recordSize(three[0]);
    const std::size_t end = secondAt + icq_fixture::recordSize(three[1]) + icq_fixture::recordSize(three[2]);
    struct Case {
        const char* name;
        std::size_t from, length;
        std::string box;
        std::size_t contacts;
    } cases[] = {
        // The next record, being written past the end.
        {"past the last record", end, 100, "Import complete!Total: 3 contacts, 4 messages", 3},
        {"the second record's text", secondAt + 12, 1,
         "Import failed! The data file is damaged\r\nThe data file cannot be read at byte " +
             std::to_string(secondAt) + " (index entry 2)\r\nImported before the failure:\r\n"
                                        "Contacts created: 1\r\nEvents added: 1",
         1},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        const std::string data = write(historyOf(three), "locked" + std::to_string(++n));
        sandbox::LockedRange lock(data, k.from, k.length);
        ASSERT_TRUE(lock.held());
        importPath(data);
        EXPECT_EQ(onlyBox(), k.box);
        EXPECT_THAT(icqContacts(), SizeIs(k.contacts));
    }
}

TEST_F(LedgerliftImport, UinStoredAsTextIsReleasedAfterEveryLookup) {
    // An ICQ Corp contact whose "UIN" some other tool stored as text: every
    // lookup reads it, and the host's copy of the text goes back each time.
    const auto odd = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    db().setText(odd, "Protocol", "p", "ICQ Corp");
    db().setText(odd, "ICQ Corp", "UIN", "42");
    import({{1, 42, "a", 0, kTime}, {1, 42, "b", 0, kTime}, {20, 43, "c", 0, kTime}, {1, 44, "d", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import complete!Total: 3 contacts, 5 messages");
    EXPECT_THAT(sandbox::liveTexts(), IsEmpty()) << "host texts never released";
    EXPECT_THAT(records().hostErrors, IsEmpty());
}

TEST_F(LedgerliftImport, OnlyTheFirstPartsOfTheTextsPassThroughTheLanguagePack) {
    auto& pack = sandbox::langPack();
    pack.add("Import complete!", "Import termine ! ");
    pack.add("Information", "Renseignements");
    pack.add("Import failed! Cannot open the index file", "Echec ! Index introuvable");
    pack.add("Imported before the failure:", "Deja importe :");
    pack.add("Contacts created:", "Contacts crees :");
    pack.add("Events added:", "Evenements ajoutes :");
    for (const char* untouched : {"Total: ", "Total:", " contacts, ", "contacts", " messages", "messages"})
        pack.add(untouched, "XXX");

    records().translations.clear();
    import({{1, 41, "a", 0, kTime}, {1, 42, "b", 0, kTime}});
    EXPECT_EQ(onlyBox(), "Import termine ! Total: 2 contacts, 3 messages");
    EXPECT_EQ(lastCaption(), "Renseignements");
    EXPECT_EQ(records().translations, (std::vector<std::string>{"Import complete!", "Information"}));

    records().translations.clear();
    const std::string data = temp_.file("alone.dat");
    ASSERT_TRUE(icq_fixture::writeFile(data, historyOf({{1, 41, "a", 0, kTime}}).data()));
    importPath(data);
    EXPECT_EQ(onlyBox(), "Echec ! Index introuvable\r\n" + temp_.file("alone.idx") +
                             "\r\nDeja importe :\r\nContacts crees : 0\r\nEvenements ajoutes : 0");
    EXPECT_EQ(lastCaption(), "Renseignements");
    EXPECT_EQ(records().translations,
              (std::vector<std::string>{"Import failed! Cannot open the index file", "Imported before the failure:",
                                        "Contacts created:", "Events added:", "Information"}));
}

}  // namespace
