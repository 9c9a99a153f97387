// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The dump tool over real files: one JSON line per record with the texts in
// UTF-8, the times in ISO 8601 and what the import makes of the record; the
// import's checks, failures in the tool's own words, notes on indexes that
// list nothing or are not closed, and the usage.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "icq_fixture.h"
#include "ledgerlift/code_pages.h"
#include "ledgerlift/icq_dump.h"
#include "sandbox/json.h"

using namespace ledgerlift;
using icq_fixture::historyOf;
using icq_fixture::Record;

namespace {

namespace fs = std::filesystem;

// The C library's local time zone for one test: POSIX rules, so that no
// time-zone database is needed.
class ScopedTimeZone {
public:
    // Saves whatever TZ held before, sets the POSIX rule and makes the C library read it again.
    // Each test then sees the same local time, whatever the machine's zone.
    explicit ScopedTimeZone(const char* rule) {
        // The value is copied into a string before setenv runs, because setenv may overwrite the
        // storage that getenv's pointer refers to.
        if (const char* old = std::getenv("TZ")) old_ = old;
        // Tracks whether TZ was set at all, apart from its value, so that an unset TZ is unset
        // again rather than restored as an empty rule.
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", rule, 1);
        // Without tzset the C library may keep its cached zone, and localtime would still use the
        // old rule.
        tzset();
    }
    // Puts back the earlier TZ, or removes it when there was none, so one test's zone never leaks
    // into the next.
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // Rereads TZ so that later local-time conversions use the restored zone.
        tzset();
    }

private:
    // Meaningful only when had_ is true.
    std::string old_;
    bool had_ = false;
};

// The characters of a JSON string (quotes included), as code points:
// \uXXXX escapes and UTF-8 alike, so that two spellings can be compared.
std::vector<std::uint32_t> jsonCharacters(const std::string& json) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 1; i + 1 < json.size();) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c == '\\') {
            const char e = json[i + 1];
            if (e == 'u') {
                out.push_back(static_cast<std::uint32_t>(std::stoul(json.substr(i + 2, 4), nullptr, 16)));
                i += 6;
                continue;
            }
            // The escapes n, r and t become their control characters. Any other escaped character,
            // such as a quote or a backslash, stands for itself.
            out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : static_cast<unsigned char>(e));
            i += 2;
        } else if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else {
            // A lead byte of 0xE0 or above starts a three-byte sequence; any other non-ASCII lead
            // byte starts a two-byte one.
            const int n = c >= 0xE0 ? 3 : 2;
            std::uint32_t cp = c & (n == 3 ? 0x0F : 0x1F);
            // Each continuation byte adds its low six bits to the code point.
            for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(json[i + k]) & 0x3F);
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

// The value of one field of a dump line, as written.
std::string field(const std::string& line, const std::string& name) {
    // Matches the first occurrence of "name": in the line, so the name is expected to appear once
    // as a key.
    const std::string key = "\"" + name + "\":";
    const auto at = line.find(key);
    // Gives a readable marker instead of a position, so a missing field shows up plainly in the
    // failed EXPECT_EQ.
    if (at == std::string::npos) return "(no " + name + ")";
    const auto from = at + key.size();
    // A string value is returned with its quotes. The scan jumps two characters at a backslash, so
    // an escaped quote does not end it: in {"b":"x\"y"} the field b is "x\"y" with its quotes.
    if (line[from] == '"') {
        std::size_t end = from + 1;
        while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        return line.substr(from, end + 1 - from);
    }
    // A bare value such as a number, true or null runs to the next comma or closing brace.
    return line.substr(from, line.find_first_of(",}", from) - from);
}

std::vector<std::string> linesOf(const std::string& text) {
    // getline drops each newline, and text that ends in a newline yields no empty last line. Empty
    // text gives no lines.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Compares code points, not bytes, because the dump and the sandbox's writer may spell one
// character differently, as an escape or as UTF-8.
TEST(IcqDumpJson, LatinOneTextReadsBackEveryByteAsTheSandboxWritesIt) {
    // Code page 28591 maps each byte to the character of its own number: the
    // dump's text then names the same characters as the sandbox's JSON.
    std::string all;
    // Byte 0 is left out because a text ends before its first zero byte.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    // The bytes are decoded as code page 28591 and then written as a JSON string.
    const std::string dumped = jsonText(decodeText(all, 28591));
    EXPECT_EQ(jsonCharacters(dumped), jsonCharacters(sandbox::JsonWriter::quote(all)));
}

TEST(IcqDumpJson, ControlsAreEscapedAndEveryOtherCharacterStays) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"\xC2\x80\xC2\x9F", "\"\\u0080\\u009f\""},  // C1 controls
        {"\xC2\xA0\xD0\x9F\xE2\x82\xAC", "\"\xC2\xA0\xD0\x9F\xE2\x82\xAC\""},  // no-break space, П, €
    };
    for (const auto& c : cases) EXPECT_EQ(jsonText(c.text), c.written) << c.text;
}

// The names under which the C library's iconv knows the code pages.
const char* iconvName(int codePage) {
    // Any other code page falls back to the "CP" followed by the number at the call site.
    switch (codePage) {
    case 866: return "CP866";
    case 20866: return "KOI8-R";
    case 28591: return "ISO-8859-1";
    default: return nullptr;
    }
}

TEST(CodePages, EveryByteDecodesAsTheCLibraryDecodesIt) {
    // Guards the loop below, which would otherwise pass without checking anything.
    ASSERT_FALSE(knownCodePages().empty());
    EXPECT_TRUE(isKnownCodePage(kDefaultCodePage));
    for (const CodePage& page : knownCodePages()) {
        SCOPED_TRACE(page.number);
        const std::string name = iconvName(page.number) ? iconvName(page.number) : "CP" + std::to_string(page.number);
        // iconv_open takes the target encoding first and the source second, so this converts from
        // the code page to UTF-8.
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        // iconv_open returns (iconv_t)-1 when the C library does not know the encoding name.
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
        for (int b = 0; b < 256; ++b) {
            if (b == 0) continue;  // a text ends before its first zero byte
            // Eight output bytes hold any single character in UTF-8, which takes at most four.
            char in[1] = {static_cast<char>(b)}, out[8];
            char* inp = in;
            char* outp = out;
            std::size_t inLeft = 1, outLeft = sizeof out;
            // Calling iconv with all pointers null resets the conversion state, so one byte's
            // failure cannot affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // iconv returns (size_t)-1 for a byte the code page leaves undefined. The decoder is
            // expected to give U+FFFD, whose UTF-8 form is EF BF BD, for such a byte.
            const bool defined = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
            const std::string expected = defined ? std::string(out, outp) : std::string("\xEF\xBF\xBD");
            EXPECT_EQ(decodeText(std::string(1, static_cast<char>(b)), page.number), expected) << "byte " << b;
        }
        iconv_close(cd);
    }
    // A whole text as well as single bytes, so the decoder is seen joining characters.
    EXPECT_EQ(decodeText("\xCF\xF0\xE8\xE2\xE5\xF2!", 1251), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!")
        << "Привет! in Windows-1251";
    // A multibyte code page is not among those the tool knows.
    EXPECT_FALSE(isKnownCodePage(932));
}

// Each case pairs seconds since 1970 with a POSIX zone rule. For example, 986112000 is 08:00 UTC,
// which is 03:00 under EST. That is after the 2 am start of summer time on the first Sunday of
// April, so the offset is -04:00 and the local time 04:00. The rule "XYZ-14" means fourteen hours
// east, so 12:00 on 29 February 2000 becomes 02:00 on 1 March.
TEST(IcqDumpTime, SecondsInUtcAndInTheLocalTimeWithItsOffset) {
    struct Case {
        std::uint32_t seconds;
        const char* zone;  // POSIX rule
        const char *utc, *local;
    } cases[] = {
        {0, "UTC0", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00"},
        {986112000, "MSK-3", "2001-04-01T08:00:00Z", "2001-04-01T11:00:00+03:00"},
        {986112000, "EST5EDT,M4.1.0,M10.5.0", "2001-04-01T08:00:00Z", "2001-04-01T04:00:00-04:00"},  // summer time from 2 am
        {986112000, "NST3:30", "2001-04-01T08:00:00Z", "2001-04-01T04:30:00-03:30"},
        {951825600, "UTC0", "2000-02-29T12:00:00Z", "2000-02-29T12:00:00+00:00"},
        {951825600, "XYZ-14", "2000-02-29T12:00:00Z", "2000-03-01T02:00:00+14:00"},
        {4294967295u, "UTC0", "2106-02-07T06:28:15Z", "2106-02-07T06:28:15+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " in " + c.zone);
        // Scoped to one pass of the loop, so each case's zone is undone before the next is set.
        ScopedTimeZone zone(c.zone);
        // 4294967295, the largest 32-bit value, must still print as a year-2106 time.
        EXPECT_EQ(isoUtc(c.seconds), c.utc);
        EXPECT_EQ(isoLocal(c.seconds), c.local);
    }
}

// Gives each test its own new temporary directory, removed afterwards, plus a run helper that
// captures the tool's two streams.
class IcqDump : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "icqdump-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it is handed the string's writable
        // buffer.
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the tool in-process with string streams, so tests can compare its standard output and
    // error exactly. Returns its exit status.
    int run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = runIcqDump(args, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    fs::path dir_;
    std::string out_, err_;
    // Every fixture test runs with local time three hours east of UTC, so time_local ends in
    // +03:00. The previous zone comes back when the fixture is destroyed.
    ScopedTimeZone zone_{"MSK-3"};
};

TEST_F(IcqDump, PrintsEveryRecordInIndexOrder) {
    // The second record joins its text and address with the byte 0xFE. It carries a number above
    // 10000, which the import does not take.
    const auto h = historyOf({
        {1, 42, "Hi \"there\"\n", 1, 986112000},
        {4, 10001, "d\xFE" "http://x", 0, 5},
        {1, 2002, "\xCF\xF0\xE8\xE2\xE5\xF2!", 7, 0},
    });
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    // With only the data file named, the index is found beside it as user.idx.
    ASSERT_EQ(run({path("user.dat")}), 0) << err_;
    // In these records a direction of 1 reads "sent", and both 0 and 7 read "received".
    EXPECT_EQ(out_,
              "{\"entry\":1,\"offset\":2,\"kind\":1,\"kind_name\":\"message\",\"number\":42,\"direction\":1,"
              "\"direction_name\":\"sent\",\"time\":986112000,\"time_utc\":\"2001-04-01T08:00:00Z\","
              "\"time_local\":\"2001-04-01T11:00:00+03:00\",\"text\":\"Hi \\\"there\\\"\\n\",\"url\":null,"
              "\"imported\":true,\"event_to\":\"42\"}\n"
              "{\"entry\":2,\"offset\":40,\"kind\":4,\"kind_name\":\"url\",\"number\":10001,\"direction\":0,"
              "\"direction_name\":\"received\",\"time\":5,\"time_utc\":\"1970-01-01T00:00:05Z\","
              "\"time_local\":\"1970-01-01T03:00:05+03:00\",\"text\":\"d\",\"url\":\"http://x\",\"imported\":false,"
              "\"event_to\":null}\n"
              "{\"entry\":3,\"offset\":79,\"kind\":1,\"kind_name\":\"message\",\"number\":2002,\"direction\":7,"
              "\"direction_name\":\"received\",\"time\":0,\"time_utc\":\"1970-01-01T00:00:00Z\","
              "\"time_local\":\"1970-01-01T03:00:00+03:00\",\"text\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!\","
              "\"url\":null,\"imported\":true,\"event_to\":\"2002\"}\n");
    EXPECT_EQ(err_, "");

    // The index may be named explicitly.
    fs::rename(path("user.idx"), path("other.idx"));
    EXPECT_EQ(run({path("user.dat"), path("other.idx")}), 0) << err_;
    EXPECT_EQ(linesOf(out_).size(), 3u);
}

// Each record's printed fields are checked against what the import would do. In these cases
// numbers from 0 to 10000 are imported and 10001 or -1 are not. A url record's text is its first
// 0xFE-separated part and its address the last; with no separator it is all address. Kinds 3, 0
// and 13 read "other" and make no event.
TEST_F(IcqDump, EachLineSaysWhatTheImportMakesOfItsRecord) {
    const std::string notice = "\"пользователь добавил вас в список\"";
    struct Case {
        Record record;
        const char *kindName, *imported, *eventTo;
        std::string text, url;
    } cases[] = {
        {{1, 0, "m"}, "\"message\"", "true", "\"0\"", "\"m\"", "null"},
        {{1, 10000, "m"}, "\"message\"", "true", "\"10000\"", "\"m\"", "null"},
        {{1, 10001, "m"}, "\"message\"", "false", "null", "\"m\"", "null"},
        {{1, -1, "m"}, "\"message\"", "false", "null", "\"m\"", "null"},
        {{1, 1, "m"}, "\"message\"", "true", "\"ICQ Admin\"", "\"m\"", "null"},  // number 1's nick
        {{4, 7, "see\xFE" "one\xFE" "two"}, "\"url\"", "true", "\"7\"", "\"see\"", "\"two\""},
        {{4, 7, "\xFE" "http://a"}, "\"url\"", "true", "\"7\"", "\"\"", "\"http://a\""},
        {{4, 7, "http://b"}, "\"url\"", "true", "\"7\"", "\"\"", "\"http://b\""},  // all address
        // The notice that the event holds, whatever the record's own text.
        {{12, 7, "own text"}, "\"added_you\"", "true", "\"7\"", notice, "null"},
        {{12, 7, ""}, "\"added_you\"", "true", "\"7\"", notice, "null"},
        {{20, 10001, "admin"}, "\"admin_message\"", "false", "null", "\"admin\"", "null"},
        {{20, 1004, "admin"}, "\"admin_message\"", "true", "\"ICQ Admin\"", "\"admin\"", "null"},
        {{3, 7, "x"}, "\"other\"", "false", "null", "\"x\"", "null"},  // only the contact is made
        {{0, 7, ""}, "\"other\"", "false", "null", "\"\"", "null"},
        {{13, 7, ""}, "\"other\"", "false", "null", "\"\"", "null"},
    };
    std::vector<Record> records;
    for (const auto& c : cases) records.push_back(c.record);
    ASSERT_TRUE(historyOf(records).write(path("user.dat"), path("user.idx")));
    // A Western code page changes the history's texts, not the notice (Windows-1251 bytes).
    ASSERT_EQ(run({"--codepage", "1252", path("user.dat")}), 0) << err_;
    const auto lines = linesOf(out_);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(field(lines[i], "kind_name"), cases[i].kindName);
        EXPECT_EQ(field(lines[i], "text"), cases[i].text);
        EXPECT_EQ(field(lines[i], "url"), cases[i].url);
        EXPECT_EQ(field(lines[i], "imported"), cases[i].imported);
        EXPECT_EQ(field(lines[i], "event_to"), cases[i].eventTo);
        // Checks that event_to is the last field: the line must end with it and the closing brace.
        EXPECT_EQ(lines[i].substr(lines[i].rfind(",\"event_to\":")), ",\"event_to\":" + field(lines[i], "event_to") + "}")
            << "the last field";
    }
}

TEST_F(IcqDump, SummaryGivesTheTotalsOfTheImportAndTheEndBoxAlone) {
    ASSERT_TRUE(historyOf(icq_fixture::sampleRecords()).write(path("sample.dat"), path("sample.idx")));
    ASSERT_EQ(run({"--summary", path("sample.dat")}), 0) << err_;
    EXPECT_EQ(out_,
              "{\"records\":10,\"entries\":11,\"contacts_created\":4,\"icq_admin_created\":true,"
              "\"events_added\":8,\"messages\":4,\"urls\":2,\"added_you\":1,\"admin_messages\":1,\"no_event\":1,"
              "\"above_10000\":1,\"below_0\":0,\"box\":\"Import complete!Total: 3 contacts, 11 messages\"}\n");
    EXPECT_EQ(err_, "");

    // Without the closing entry, and with a number below 0: the box counts what was read.
    ASSERT_TRUE(historyOf({{1, -5, "x"}, {12, 3, ""}}, false).write(path("open.dat"), path("open.idx")));
    // The option may come after the data file.
    ASSERT_EQ(run({path("open.dat"), "--summary"}), 0);
    EXPECT_EQ(out_,
              "{\"records\":2,\"entries\":2,\"contacts_created\":1,\"icq_admin_created\":false,"
              "\"events_added\":1,\"messages\":0,\"urls\":0,\"added_you\":1,\"admin_messages\":0,\"no_event\":0,"
              "\"above_10000\":0,\"below_0\":1,\"box\":\"Import complete!Total: 1 contacts, 2 messages\"}\n");
    // The missing closing entry is only a note on standard error, so the status stays 0.
    EXPECT_NE(err_.find("without a closing entry"), std::string::npos) << err_;

    // A damaged file: what would be made before the stop, no end box, the failure said.
    auto damaged = historyOf({{1, 42, "kept"}}, false);
    // Adds an index entry that points past the end of the data file, making the data file read as
    // damaged.
    damaged.entry(5000);
    ASSERT_TRUE(damaged.write(path("damaged.dat"), path("damaged.idx")));
    // Status 1, yet the summary of what was read before the failure is still printed, with box
    // null.
    EXPECT_EQ(run({"--summary", path("damaged.dat")}), 1);
    EXPECT_EQ(field(out_, "contacts_created"), "1");
    EXPECT_EQ(field(out_, "messages"), "1");
    EXPECT_EQ(field(out_, "box"), "null");
    EXPECT_EQ(err_.rfind("icqdump: the data file is damaged: ", 0), 0u) << err_;
}

TEST_F(IcqDump, TextsAreDecodedFromTheChosenCodePage) {
    ASSERT_TRUE(historyOf({{1, 1, "\xCF\xF0\xE8\xE2\xE5\xF2 \x80\x98"}}).write(path("user.dat"), path("user.idx")));
    struct Case {
        std::vector<std::string> options;
        std::string text;
    } cases[] = {
        {{}, "\"Привет \xD0\x82\xEF\xBF\xBD\""},  // 1251: 0x80 is Ђ, 0x98 undefined
        {{"--codepage", "1251"}, "\"Привет \xD0\x82\xEF\xBF\xBD\""},
        {{"--codepage", "1252"}, "\"Ïðèâåò €˜\""},
        {{"--codepage=866"}, "\"╧ЁштхЄ АШ\""},
        {{"--codepage", "28591"}, "\"Ïðèâåò \\u0080\\u0098\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back(path("user.dat"));
        ASSERT_EQ(run(args), 0) << err_;
        EXPECT_EQ(field(out_, "text"), c.text);
    }
}

TEST_F(IcqDump, FailsInItsOwnWords) {
    auto good = historyOf({{1, 42, "kept", 0, 1}}, false);
    // An entry pointing past the end, so the first record prints before the failure.
    good.entry(5000);  // past the end of the data file

    // The fixture writes a data file whose format word is not the 122 the tool expects.
    icq_fixture::History wrongFormat(0x7B);
    wrongFormat.add({1, 1, "x", 0, 0});

    auto cutIndex = historyOf({{1, 42, "kept", 0, 1}}, false);
    // Three bytes of an entry that is never finished, so the index itself reads as damaged.
    cutIndex.indexBytes({1, 0, 0});  // the next entry begun, not finished

    ASSERT_TRUE(good.write(path("damaged.dat"), path("damaged.idx")));
    ASSERT_TRUE(wrongFormat.write(path("wrong.dat"), path("wrong.idx")));
    ASSERT_TRUE(cutIndex.write(path("cut.dat"), path("cut.idx")));
    // A data file with no index beside it, so the default index cannot be opened.
    ASSERT_TRUE(icq_fixture::writeFile(path("alone.dat"), good.data()));

    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::size_t lines;  // records printed before the failure
    } cases[] = {
        {{path("missing.dat")},
         "icqdump: cannot open the data file " + path("missing.dat") + ": " + std::strerror(ENOENT) + "\n", 0},
        {{path("alone.dat")},
         "icqdump: cannot open the index file " + path("alone.idx") + ": " + std::strerror(ENOENT) + "\n", 0},
        {{path("wrong.dat")},
         "icqdump: " + path("wrong.dat") +
             " is not an ICQCorp 98 data file: it does not begin with the format word 122\n",
         0},
        {{path("damaged.dat")},
         "icqdump: the data file is damaged: index entry 2 points to byte 5000, past the end of the data file (" +
             std::to_string(good.data().size()) + " bytes)\n",
         1},
        {{path("cut.dat")}, "icqdump: the index file is damaged: the index file ends inside entry 2 (byte 18)\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Every failure here exits with 1, keeps whatever records came before it and says nothing
        // more than the one line.
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(linesOf(out_).size(), c.lines);
    }
}

TEST_F(IcqDump, SaysWhenTheIndexListsNothingOrHasNoClosingEntry) {
    icq_fixture::History empty, headerOnly, closedAtOnce;
    // Cut to zero bytes. headerOnly keeps the fixture's default, and closedAtOnce is ended before
    // any record is added.
    empty.truncateIndex(0);
    closedAtOnce.end();
    struct Case {
        const char* name;
        icq_fixture::History files;
        std::string note;  // on standard error; empty: nothing said
        std::size_t lines;
    } cases[] = {
        {"an empty index file", empty, "icqdump: note: the index file %IDX% holds no entries: the import would add nothing\n", 0},
        {"an index of its header alone", headerOnly,
         "icqdump: note: the index file %IDX% holds no entries: the import would add nothing\n", 0},
        {"an index closed by its first entry", closedAtOnce,
         "icqdump: note: the index's first entry closes it: the import would add nothing\n", 0},
        {"an index without its closing entry", historyOf({{1, 1, "a"}, {1, 2, "b"}}, false),
         "icqdump: note: the index ends after entry 2 without a closing entry (one whose status word is 0); if the file "
         "was cut short, "
         "the records after that are missing\n",
         2},
        {"a closed index", historyOf({{1, 1, "a"}, {1, 2, "b"}}), "", 2},
    };
    // Numbers the files so that each case writes its own pair in the directory.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "h" + std::to_string(++n);
        ASSERT_TRUE(c.files.write(path(name + ".dat"), path(name + ".idx")));
        EXPECT_EQ(run({path(name + ".dat")}), 0);
        std::string note = c.note;
        // The note names the index by its full path, which is known only once the case's file name
        // is chosen.
        if (note.find("%IDX%") != std::string::npos) note.replace(note.find("%IDX%"), 5, path(name + ".idx"));
        EXPECT_EQ(err_, note);
        EXPECT_EQ(linesOf(out_).size(), c.lines);
    }
}

TEST_F(IcqDump, WhatIsNotARegularFileIsRefusedWithoutOpeningIt) {
    const auto h = historyOf({{1, 42, "never printed", 0, 1}});
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    // Named after the data files, so that each is also the other's default.
    fs::create_directory(path("folder.dat"));
    fs::create_directory(path("folder.idx"));
    // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the tool
    // opened one instead of checking its type first.
    ASSERT_EQ(mkfifo(path("fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("fifo.idx").c_str(), 0600), 0);
    // A FIFO without a writer would block an open for ever: none is opened.
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{path("folder.dat")}, path("folder.dat")},
        {{path("fifo.dat")}, path("fifo.dat")},
        {{path("user.dat"), path("folder.idx")}, path("folder.idx")},
        {{path("user.dat"), path("fifo.idx")}, path("fifo.idx")},
        {{"/dev/null"}, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(err_, "icqdump: not a regular file: " + c.refused + "\n");
        EXPECT_EQ(out_, "");
    }
    // A missing data file is still reported as one that cannot be opened,
    // before its index is looked at.
    EXPECT_EQ(run({path("missing.dat"), path("folder.idx")}), 1);
    EXPECT_EQ(err_.rfind("icqdump: cannot open the data file " + path("missing.dat") + ": ", 0), 0u) << err_;
}

// Takes `room` bytes, then fails every write as a full disk does (or, with
// EPIPE, a pipe whose reader has gone).
class FullBuffer : public std::streambuf {
public:
    // No put area is ever set, so every character written reaches overflow.
    explicit FullBuffer(std::size_t room, int error = ENOSPC) : room_(room), error_(error) {}
    std::string taken;

protected:
    int overflow(int c) override {
        // A call with EOF only asks for a flush. Returning not_eof tells the stream it succeeded.
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (taken.size() >= room_) {
            // Sets errno before reporting failure; the tool is expected to name the error from it,
            // as the ENOSPC message checked below shows.
            errno = error_;
            return traits_type::eof();
        }
        taken.push_back(static_cast<char>(c));
        return c;
    }

private:
    std::size_t room_;
    int error_;
};

TEST_F(IcqDump, OutputThatCannotBeWrittenFailsWithAMessageUnlessItsReaderHasGone) {
    const auto h = historyOf({{1, 1, "one", 0, 1}, {1, 2, "two", 0, 2}, {1, 3, "three", 0, 3}});
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    // Room for nothing, for part of the first line, and for more than one line: the failure comes
    // at different points of the output.
    for (std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{150}}) {
        SCOPED_TRACE(room);
        FullBuffer full(room);
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(runIcqDump({path("user.dat")}, out, err), 1);
        EXPECT_EQ(err.str(), "icqdump: cannot write the output: " + std::string(std::strerror(ENOSPC)) + "\n");
        EXPECT_LT(std::count(full.taken.begin(), full.taken.end(), '\n'), 3) << "it stopped at the failure";
    }
    // A pipe whose reader has gone (| head): quietly, with the status of SIGPIPE.
    for (const char* mode : {"lines", "--summary", "--help"}) {
        SCOPED_TRACE(mode);
        // EPIPE stands for a reader that has gone, as when the output goes to head.
        FullBuffer closed(10, EPIPE);
        std::ostream out(&closed);
        std::ostringstream err;
        std::vector<std::string> args = {path("user.dat")};
        // Only the option modes are inserted; "lines" runs without one.
        if (mode[0] == '-') args.insert(args.begin(), mode);
        // 141 is 128 plus 13, the shell status of a process ended by SIGPIPE. No message is
        // written.
        EXPECT_EQ(runIcqDump(args, out, err), 141);
        EXPECT_EQ(err.str(), "");
    }
}

TEST_F(IcqDump, HelpGoesToStandardOutputAndWrongUsageToStandardErrorInOneLine) {
    for (const char* help : {"--help", "-h"}) {
        // Help is not an error: status 0, with the usage on standard output.
        EXPECT_EQ(run({help}), 0);
        EXPECT_EQ(out_.rfind("usage: icqdump [--codepage N] [--summary] [--] DATA.dat [INDEX.idx]\n", 0), 0u) << out_;
        for (const char* described : {"  imported  ", "  event_to  ", "  --summary  ", "  contacts_created  ", "  box  "})
            EXPECT_NE(out_.find(described), std::string::npos) << described;
        EXPECT_EQ(err_, "");
    }
    const std::string pointer = " (icqdump --help shows the usage)\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "icqdump: no data file given"},
        {{"a", "b", "c"}, "icqdump: more than a data file and an index file given"},
        {{"--frobnicate", "a"}, "icqdump: unknown option --frobnicate"},
        {{"--codepage"}, "icqdump: --codepage needs a code page number"},
        {{"--codepage", "cyrillic", "a"}, "icqdump: --codepage needs a code page number"},
        {{"--summary"}, "icqdump: no data file given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Usage errors exit with 2, unlike run-time failures, which exit with 1. Each message is
        // one line ending in the pointer to --help.
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err_, c.err + pointer);
        EXPECT_EQ(out_, "");
    }
    // A code page it does not know: said with those it knows.
    EXPECT_EQ(run({"--codepage", "932", "a"}), 2);
    EXPECT_EQ(err_, "icqdump: code page 932 is not one that icqdump knows; it knows 866 1250 1251 1252 1253 1254 "
                    "1257 20866 28591 (icqdump --help names them)\n");
    // After "--", a name that begins with a dash is a file.
    EXPECT_EQ(run({"--", "-odd.dat"}), 1);
    EXPECT_EQ(err_.rfind("icqdump: cannot open the data file -odd.dat: ", 0), 0u) << err_;
}

}  // namespace
