// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Names of the avatar history: formats and extensions, time-stamped names
// and their one-second step, protocol and contact folders (hostile
// identifiers stay inside), the viewer's time key, entry text and file names
// of an entry, and the newest-first order of entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facetrove/history_names.h"

using namespace facetrove;

namespace {

CalendarTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) { return {y, mo, d, h, mi, s, ms}; }

std::string name(const CalendarTime& t) { return timeStampedName(t, "png"); }

TEST(TimeStampedName, FieldsAndExtensions) {
    struct Case {
        CalendarTime time;
        const char* extension;
        const char* expected;
    } cases[] = {
        {at(2004, 10, 21, 9, 5, 14), "png", "2004-10-21 09h05m14s.png"},
        {at(2004, 10, 21, 9, 5, 14, 999), "png", "2004-10-21 09h05m14s.png"},  // milliseconds play no part
        {at(1999, 1, 2, 0, 0, 0), "bmp", "1999-01-02 00h00m00s.bmp"},
        {at(2023, 12, 31, 23, 59, 59), "jpg", "2023-12-31 23h59m59s.jpg"},
        {at(2010, 10, 10, 10, 10, 10), "JPG", "2010-10-10 10h10m10s.JPG"},  // case kept
        {at(2010, 5, 6, 7, 8, 9), "peg", "2010-05-06 07h08m09s.peg"},
        {at(999, 5, 6, 7, 8, 9), "gif", "999-05-06 07h08m09s.gif"},  // a plain "%i" year
        {at(2010, 5, 6, 7, 8, 9), "", "2010-05-06 07h08m09s."},
        {at(2010, 5, 6, 7, 8, 9), "jpeg", "2010-05-06 07h08m09s.jpeg"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeStampedName(c.time, c.extension), c.expected);
}

TEST(OneSecondStep, CollisionsWalkForwardAndRollOver) {
    struct Case {
        CalendarTime start;
        std::vector<const char*> names;  // the first name, then after each step
    } cases[] = {
        {at(2004, 10, 21, 9, 5, 14),
         {"2004-10-21 09h05m14s.png", "2004-10-21 09h05m15s.png", "2004-10-21 09h05m16s.png"}},
        {at(2004, 12, 31, 23, 59, 59), {"2004-12-31 23h59m59s.png", "2005-01-01 00h00m00s.png"}},
        {at(2004, 10, 21, 9, 59, 59), {"2004-10-21 09h59m59s.png", "2004-10-21 10h00m00s.png"}},
        {at(2004, 10, 21, 23, 59, 59), {"2004-10-21 23h59m59s.png", "2004-10-22 00h00m00s.png"}},
        {at(2004, 4, 30, 23, 59, 59), {"2004-04-30 23h59m59s.png", "2004-05-01 00h00m00s.png"}},
        {at(2004, 2, 28, 23, 59, 59), {"2004-02-28 23h59m59s.png", "2004-02-29 00h00m00s.png"}},  // leap year
        {at(2004, 2, 29, 23, 59, 59), {"2004-02-29 23h59m59s.png", "2004-03-01 00h00m00s.png"}},
        {at(2005, 2, 28, 23, 59, 59), {"2005-02-28 23h59m59s.png", "2005-03-01 00h00m00s.png"}},
        {at(1900 + 200, 2, 28, 23, 59, 59), {"2100-02-28 23h59m59s.png", "2100-03-01 00h00m00s.png"}},  // not leap
        {at(2000, 2, 28, 23, 59, 59), {"2000-02-28 23h59m59s.png", "2000-02-29 00h00m00s.png"}},  // leap (400)
    };
    for (const auto& c : cases) {
        CalendarTime t = c.start;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            if (i) ASSERT_TRUE(stepOneSecond(t)) << c.names[i - 1];
            EXPECT_EQ(name(t), c.names[i]);
        }
    }
}

TEST(OneSecondStep, KeepsMillisecondsAndRefusesInvalidTimes) {
    CalendarTime t = at(2004, 12, 31, 23, 59, 59, 734);
    ASSERT_TRUE(stepOneSecond(t));
    EXPECT_EQ(t.milliseconds, 734);
    EXPECT_EQ(t.year, 2005);

    const CalendarTime invalid[] = {at(2005, 2, 29, 0, 0, 0), at(2004, 13, 1, 0, 0, 0), at(2004, 0, 1, 0, 0, 0),
                                    at(2004, 4, 31, 0, 0, 0), at(2004, 1, 1, 24, 0, 0), at(2004, 1, 1, 0, 60, 0),
                                    at(2004, 1, 1, 0, 0, 60), at(1600, 12, 31, 23, 59, 59),
                                    at(2004, 1, 1, 0, 0, 0, 1000)};
    for (CalendarTime bad : invalid) {
        const std::string before = name(bad);
        EXPECT_FALSE(stepOneSecond(bad)) << before;
        EXPECT_EQ(name(bad), before) << "an invalid time is left alone";
    }
}

ContactIdentifier number(host::ContactInfoType type, std::uint32_t v) { return {type, v, {}}; }
ContactIdentifier text(const std::string& s) { return {host::kInfoText, 0, s}; }

const std::string kHistory = "D:\\Chat\\Avatars History\\";

TEST(ContactFolder, CleanIdentifiersGiveTheFolderAsEver) {
    struct Case {
        const char* protocol;
        ContactIdentifier id;
        const char* expected;
    } cases[] = {
        {"ICQ", number(host::kInfoDword, 321), "D:\\Chat\\Avatars History\\ICQ\\321\\"},
        {"ICQ", number(host::kInfoDword, 0xFFFFFFFFu), "D:\\Chat\\Avatars History\\ICQ\\-1\\"},  // dword signed
        {"ICQ", number(host::kInfoDword, 0x80000000u), "D:\\Chat\\Avatars History\\ICQ\\-2147483648\\"},
        {"IRC", number(host::kInfoWord, 0xFFFF), "D:\\Chat\\Avatars History\\IRC\\65535\\"},  // word unsigned
        {"IRC", number(host::kInfoByte, 0xFF), "D:\\Chat\\Avatars History\\IRC\\255\\"},      // byte unsigned
        {"JABBER", text("bob@example.org"), "D:\\Chat\\Avatars History\\JABBER\\bob@example.org\\"},
        {"MSN", text("Ann Lee.x"), "D:\\Chat\\Avatars History\\MSN\\Ann Lee.x\\"},
        {"MSN", text("...x"), "D:\\Chat\\Avatars History\\MSN\\...x\\"},
        {"MSN", text("console"), "D:\\Chat\\Avatars History\\MSN\\console\\"},
        {"MSN", text("com10"), "D:\\Chat\\Avatars History\\MSN\\com10\\"},
    };
    for (const auto& c : cases) {
        std::string folder;
        ASSERT_TRUE(contactFolderPath(kHistory, c.protocol, c.id, &folder)) << c.expected;
        EXPECT_EQ(folder, c.expected);
    }
    // Two protocols, one identifier: two folders.
    std::string icq, aim;
    ASSERT_TRUE(contactFolderPath(kHistory, "ICQ", number(host::kInfoDword, 42), &icq));
    ASSERT_TRUE(contactFolderPath(kHistory, "AIM", number(host::kInfoDword, 42), &aim));
    EXPECT_NE(icq, aim);
    std::string protocolFolder;
    ASSERT_TRUE(protocolFolderPath(kHistory, "ICQ", &protocolFolder));
    EXPECT_EQ(protocolFolder, "D:\\Chat\\Avatars History\\ICQ");
}

// Every level below the history folder is a plain name: no separator, no
// drive, no dot step, no device.
void expectInside(const std::string& folder, const std::string& protocolFolder) {
    ASSERT_EQ(folder.compare(0, kHistory.size(), kHistory), 0) << folder;
    ASSERT_EQ(folder.compare(0, protocolFolder.size() + 1, protocolFolder + "\\"), 0) << folder;
    const std::string level = folder.substr(protocolFolder.size() + 1, folder.size() - protocolFolder.size() - 2);
    EXPECT_FALSE(level.empty()) << folder;
    EXPECT_EQ(level.find_first_of("\\/:*?\"<>|"), std::string::npos) << folder;
    EXPECT_NE(level.find_first_not_of(". "), std::string::npos) << folder;
    for (unsigned char c : level) EXPECT_GE(c, 0x20) << folder;
}

// A changed name: `replaced`, then '~' and eight hexadecimal digits.
void expectChanged(const std::string& level, const std::string& replaced) {
    ASSERT_EQ(level.size(), replaced.size() + 9) << level;
    EXPECT_EQ(level.substr(0, replaced.size()), replaced) << level;
    EXPECT_EQ(level[replaced.size()], '~') << level;
    EXPECT_EQ(level.find_first_not_of("0123456789abcdef", replaced.size() + 1), std::string::npos) << level;
}

TEST(ContactFolder, HostileIdentifiersStayInsideTheProtocolFolder) {
    struct Case {
        const char* protocol;
        std::string id;
        const char* protocolLevel;  // as the folder name is, or begins when marked
        bool protocolMarked;
        const char* contactLevel;
        bool contactMarked;
    } cases[] = {
        {"ICQ", "..", "ICQ", false, "__", true},
        {"ICQ", ".", "ICQ", false, "_", true},
        {"ICQ", ". .", "ICQ", false, "___", true},
        {"ICQ", "..\\..\\Windows", "ICQ", false, ".._.._Windows", true},
        {"ICQ", "../../etc", "ICQ", false, ".._.._etc", true},
        {"ICQ", "C:\\evil", "ICQ", false, "C__evil", true},
        {"ICQ", "a*b?c\"d<e>f|g", "ICQ", false, "a_b_c_d_e_f_g", true},
        {"ICQ", std::string("tab\there\nnl\x01"), "ICQ", false, "tab_here_nl_", true},
        {"ICQ", "\\\\server\\share", "ICQ", false, "__server_share", true},
        {"ICQ", "CON", "ICQ", false, "_CON", true},
        {"ICQ", "nul.txt", "ICQ", false, "_nul.txt", true},
        {"ICQ", "Lpt1", "ICQ", false, "_Lpt1", true},
        {"ICQ", "dropped.", "ICQ", false, "dropped.", true},      // Windows would drop the dot
        {"ICQ", "x~0badf00d", "ICQ", false, "x~0badf00d", true},  // looks changed already
        {"..", "1", "__", true, "1", false},                     // protocol names too
        {"A\\B", "1", "A_B", true, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::string folder, protocolFolder;
        ASSERT_TRUE(contactFolderPath(kHistory, c.protocol, text(c.id), &folder));
        ASSERT_TRUE(protocolFolderPath(kHistory, c.protocol, &protocolFolder));
        expectInside(folder, protocolFolder);
        const std::string protocolLevel = protocolFolder.substr(kHistory.size());
        const std::string contactLevel = folder.substr(protocolFolder.size() + 1, folder.size() - protocolFolder.size() - 2);
        if (c.protocolMarked) expectChanged(protocolLevel, c.protocolLevel);
        else EXPECT_EQ(protocolLevel, c.protocolLevel);
        if (c.contactMarked) expectChanged(contactLevel, c.contactLevel);
        else EXPECT_EQ(contactLevel, c.contactLevel);
    }
}

TEST(ContactFolder, NamesThatWouldMeetInOneFolderStayApart) {
    // Each pair would have shared a folder if changed names were only
    // replaced (or, for the dot, on a file system that drops it).
    const std::pair<std::string, std::string> pairs[] = {
        {"a:b", "a_b"}, {"a:b", "a*b"}, {"CON", "_CON"}, {"..", "__"}, {"abc.", "abc"}, {"abc ", "abc"},
        {"x~0badf00d", "x~0badf00d~"}};
    for (const auto& [a, b] : pairs) EXPECT_NE(safeFolderName(a), safeFolderName(b)) << a << " / " << b;
    // A kept name can never be the changed form of another.
    const std::string changed = safeFolderName("a:b");
    EXPECT_NE(safeFolderName(changed), changed);
    // Names that need no change keep exactly their folder.
    for (const char* clean : {"321", "alice@example.org", "bob.smith", "x~123", "CONSOLE", "a~0badf00"})
        EXPECT_EQ(safeFolderName(clean), clean);
}

TEST(ContactFolder, NoFolderWithoutProtocolIdentifierOrRoom) {
    const std::string untouched = "left alone";
    struct Case {
        const char* why;
        std::string history;
        std::string protocol;
        ContactIdentifier id;
    } cases[] = {
        {"no protocol", kHistory, "", number(host::kInfoDword, 1)},
        {"no identifier", kHistory, "ICQ", number(host::kInfoNone, 1)},
        {"unknown identifier type", kHistory, "ICQ", number(static_cast<host::ContactInfoType>(5), 1)},
        {"empty text identifier", kHistory, "ICQ", text("")},
        {"260 characters", std::string(250, 'h') + "\\", "ICQ", text("abcd")},  // 251 + 3 + 1 + 4 + 1
        {"long identifier", kHistory, "ICQ", text(std::string(300, 'x'))},
    };
    for (const auto& c : cases) {
        std::string folder = untouched;
        EXPECT_FALSE(contactFolderPath(c.history, c.protocol, c.id, &folder)) << c.why;
        EXPECT_EQ(folder, untouched) << c.why;
    }
    std::string folder;
    ASSERT_TRUE(contactFolderPath(std::string(250, 'h') + "\\", "ICQ", text("abc"), &folder)) << "259 fit";
    EXPECT_EQ(folder.size(), kMaxPathLength);
    EXPECT_FALSE(protocolFolderPath(std::string(257, 'h') + "\\", "ICQ", &folder));
}

TEST(EntryTimeKey, DigitsOfTheStampReadAsOneNumber) {
    struct Case {
        std::string entry;
        std::int64_t key;
    } cases[] = {
        {"2004-10-21 09h05m14s", 20041021090514},
        {"2004-10-21 09h05m14s.png", 20041021090514},
        {"2004-10-21 09h05m15s", 20041021090515},
        {"2005-01-01 00h00m00s", 20050101000000},
        {"avatar", 0},                      // no digits
        {"", 0},
        {"12ab-10-21 09h05m14s", 12},       // stops at the first non-digit
        {"  04-10-21 09h05m14s", 41021090514},  // leading blanks
        {"-004-10-21 09h05m14s", -41021090514},  // a sign
        {"+004-10-21 09h05m14s", 41021090514},
        {"2004-10-21", 20041021},           // short: gathering stops at the end
        {"2004-10-21 09h05m1", 2004102109051},  // 18 characters
        {"2004", 2004},
        {"2004-1", 20041},
    };
    for (const auto& c : cases) EXPECT_EQ(entryTimeKey(c.entry), c.key) << '"' << c.entry << '"';
    EXPECT_GT(entryTimeKey("2004-10-21 09h05m15s"), entryTimeKey("2004-10-21 09h05m14s"));
    EXPECT_GT(entryTimeKey("2005-01-01 00h00m00s"), entryTimeKey("2004-12-31 23h59m59s"));
}

TEST(EntryFromFileName, CutsFourCharactersWithoutUnderflow) {
    struct Case {
        const char* file;
        const char* entry;
    } cases[] = {
        {"2004-10-21 09h05m14s.png", "2004-10-21 09h05m14s"},
        {"2004-10-21 09h05m14s.JPG", "2004-10-21 09h05m14s"},
        {"2004-10-21 09h05m14s.jpeg", "2004-10-21 09h05m14s."},
        {"a.png", "a"},
        {".png", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(entryFromFileName(c.file), c.entry) << c.file;
}

TEST(HistoryExtension, OutputFormatWhenConvertingArrivedFileOtherwise) {
    struct Case {
        bool converting;
        unsigned compression;
        const char* arrived;
        const char* extension;
    } cases[] = {
        {true, 0, "C:\\p\\a.png", "bmp"},
        {true, 1, "C:\\p\\a.jpg", "png"},
        {true, 2, "C:\\p\\a.png", "gif"},
        {true, 3, "C:\\p\\a.png", "jpg"},
        {true, 4, "C:\\p\\a.png", "bmp"},  // a hand-edited option: BMP, as SaveFile is asked
        {true, 255, "a.png", "bmp"},
        {false, 1, "C:\\p\\a.png", "png"},  // copying: the arrived file's own, whatever the option
        {false, 0, "C:\\p\\a.JPEG", "PEG"},  // the last three characters, case kept
        {false, 0, "C:\\p\\noextension", "ion"},
        {false, 0, "ab", "ab"},                // a shorter path: all of it
        {false, 0, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyExtension(c.converting, c.compression, c.arrived), c.extension)
            << c.converting << ' ' << c.compression << ' ' << c.arrived;
    for (unsigned format = 0; format < kHistoryFormatCount; ++format) EXPECT_EQ(historyFormat(format), format);
    EXPECT_EQ(historyFormat(kHistoryFormatCount), 0u);
    EXPECT_EQ(historyFormat(200), 0u);
}

TEST(EntryFileNames, EveryExtensionLeadsBackToTheEntry) {
    EXPECT_EQ(std::vector<std::string>(std::begin(kHistoryExtensions), std::end(kHistoryExtensions)),
              (std::vector<std::string>{"bmp", "png", "gif", "jpg"}))
        << "the image library's format numbers and the viewer's search order";
    for (const char* entry : {"2004-10-21 09h05m14s", "a", ""}) {
        for (const char* extension : kHistoryExtensions) {
            const std::string file = fileNameOfEntry(entry, extension);
            EXPECT_EQ(file, std::string(entry) + "." + extension);
            EXPECT_EQ(entryFromFileName(file), entry) << file;
        }
    }
    // The name the store gives is the one the viewer finds by its entry.
    const std::string stored = timeStampedName(at(2004, 10, 21, 9, 5, 14), "gif");
    EXPECT_EQ(fileNameOfEntry(entryFromFileName(stored), "gif"), stored);
}

TEST(PngFileName, TheLastThreeCharactersAsTheyAre) {
    struct Case {
        const char* path;
        bool png;
    } cases[] = {
        {"C:\\h\\2004-10-21 09h05m14s.png", true}, {"a.PNG", false}, {"a.png.bmp", false},
        {"xpng", true}, {"png", true}, {"ng", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPngFileName(c.path), c.png) << c.path;
}

TEST(NewestFirst, StampedEntriesByTimeTheRestBelowInTheirOrder) {
    struct Case {
        std::vector<std::string> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}},
        {{"2004-10-21 09h05m14s"}, {"2004-10-21 09h05m14s"}},
        {{"2004-10-21 09h05m14s", "2005-01-01 00h00m00s", "2004-10-21 09h05m15s"},
         {"2005-01-01 00h00m00s", "2004-10-21 09h05m15s", "2004-10-21 09h05m14s"}},
        // Without a positive key: below every stamped entry, in the order given.
        {{"zzz", "2004-10-21 09h05m14s", "-004-10-21 09h05m14s", "abc", "2005-01-01 00h00m00s"},
         {"2005-01-01 00h00m00s", "2004-10-21 09h05m14s", "zzz", "-004-10-21 09h05m14s", "abc"}},
        // Equal keys keep their order: entries that differ past the stamp's digits.
        {{"2004-10-21 09h05m14s b", "2004-10-21 09h05m14s a", "1999-01-01 00h00m00s"},
         {"2004-10-21 09h05m14s b", "2004-10-21 09h05m14s a", "1999-01-01 00h00m00s"}},
        // The key reads fixed places: a three-digit year stops at its dash.
        {{"999-12-31 23h59m59s", "2004-10-21 09h05m14s", "2004"},
         {"2004-10-21 09h05m14s", "2004", "999-12-31 23h59m59s"}},
    };
    for (auto& c : cases) {
        std::vector<std::string> sorted = c.entries;
        sortNewestFirst(&sorted);
        EXPECT_EQ(sorted, c.expected);
    }
    EXPECT_TRUE(listedAbove("2004-10-21 09h05m15s", "2004-10-21 09h05m14s"));
    EXPECT_FALSE(listedAbove("2004-10-21 09h05m14s", "2004-10-21 09h05m14s"));
    EXPECT_FALSE(listedAbove("abc", "-1")) << "no stamp, no order";
    EXPECT_FALSE(listedAbove("-1", "abc"));
}

TEST(NewestFirst, ANewEntryGoesAboveTheFirstLineThatIsNotNewer) {
    const std::vector<std::string> lines = {"2005-01-01 00h00m00s", "2004-10-21 09h05m15s", "2004-10-21 09h05m14s",
                                            "abc"};
    struct Case {
        std::string entry;
        std::size_t readable;  // lines that can be read
        std::size_t place;
    } cases[] = {
        {"2006-01-01 00h00m00s", 4, 0},  // the newest: the top
        {"2004-12-31 23h59m59s", 4, 1},
        {"2004-10-21 09h05m15s", 4, 1},  // above an equal one
        {"1999-01-01 00h00m00s", 4, 3},  // above the line without a stamp
        {"xyz", 4, 3},                   // key 0: above the first line not above 0
        {"-5", 4, 4},                    // below "abc", whose key 0 is above -5
        {"1999-01-01 00h00m00s", 1, 1},  // a line that cannot be read: there
        {"1999-01-01 00h00m00s", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> read;
        const std::size_t place = placeOfNewEntry(c.entry, lines.size(), [&](std::size_t i, std::string* line) {
            read.push_back(i);
            if (i >= c.readable) return false;
            *line = lines[i];
            return true;
        });
        EXPECT_EQ(place, c.place) << c.entry << ", " << c.readable << " readable";
        // From the top, each line once, and none below the place but the one that stopped it.
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], i);
        EXPECT_LE(read.size(), std::min(place + 1, lines.size()));
    }
    EXPECT_EQ(placeOfNewEntry("2004-10-21 09h05m14s", 0, [](std::size_t, std::string*) { return true; }), 0u);
}

}  // namespace
