// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's options and setting accessors over an in-memory host:
// defaults, the computed history folder, what loads from stored keys and
// exactly what each save routine writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "facetrove/host_calls.h"
#include "facetrove/options.h"
#include "host/host_names.h"
#include "tests/facetrove_option_table.h"

namespace names = host::names;
using facetrove::PluginOptions;
using facetrove_options::kOptions;
using facetrove_options::Option;
using facetrove_options::Page;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// A stored value: byte, word and dword types use `number`, and any other type uses `text`.
struct Stored {
    std::uint8_t type;
    std::uint32_t number;
    std::string text;
};

// The host as the options code reaches it: the settings services, the
// profile folder, and a log of every write and delete.
struct FakeHost {
    // Keyed by contact, module and name; global settings use contact 0.
    std::map<std::tuple<host::Contact, std::string, std::string>, Stored> settings;
    std::string profile = "C:\\Miranda\\Profiles";
    std::vector<std::string> log;
    // Text buffers handed out by the get-setting service and not yet freed; TearDown checks that
    // none remain.
    std::set<char*> liveTexts;

    // Stores a global setting of the module "Facetrove".
    void set(const std::string& key, std::uint8_t type, std::uint32_t number, const std::string& text = "") {
        settings[{0, "Facetrove", key}] = {type, number, text};
    }

    // Serves a service by its name; any other name fails the test.
    host::Result call(const std::string& name, host::WParam w, host::LParam l) {
        if (name == names::kGetSetting) {
            auto* r = reinterpret_cast<host::SettingRequest*>(l);
            auto it = settings.find({w, r->module, r->name});
            // A nonzero result is what a missing setting returns.
            if (it == settings.end()) return 1;
            host::SettingValue* v = r->value;
            v->type = it->second.type;
            std::memset(&v->dwordValue, 0xCC, 4);  // the host leaves the rest of the value part as it was
            // Only the member of the stored type is then set. A byte setting read through
            // dwordValue therefore shows 0xCCCCCC above its byte.
            switch (it->second.type) {
            case host::kTypeByte: v->byteValue = static_cast<std::uint8_t>(it->second.number); break;
            case host::kTypeWord: v->wordValue = static_cast<std::uint16_t>(it->second.number); break;
            case host::kTypeDword: v->dwordValue = it->second.number; break;
            // Any type other than the three numbers is handed out as a fresh copy of the text,
            // which the caller must free through the free-variant service.
            default: {
                char* copy = new char[it->second.text.size() + 1];
                std::strcpy(copy, it->second.text.c_str());
                liveTexts.insert(copy);
                v->text = copy;
            }
            }
            return 0;
        }
        // Freeing a text that was never handed out, or freeing it twice, fails the expectation
        // before the delete.
        if (name == names::kFreeVariant) {
            auto* v = reinterpret_cast<host::SettingValue*>(l);
            if (v->type == host::kTypeText) {
                EXPECT_EQ(liveTexts.erase(v->text), 1u) << "a text released that the host did not hand out";
                delete[] v->text;
            }
            return 0;
        }
        // Logs "write Module/name type T value" with the type as its number, the same form
        // writesOf builds, and stores the value so it loads back.
        if (name == names::kWriteSetting) {
            auto* r = reinterpret_cast<host::SettingWrite*>(l);
            Stored s{r->value.type, 0, ""};
            std::string shown;
            switch (s.type) {
            case host::kTypeByte: s.number = r->value.byteValue; break;
            case host::kTypeWord: s.number = r->value.wordValue; break;
            case host::kTypeDword: s.number = r->value.dwordValue; break;
            default: s.text = r->value.text; break;
            }
            shown = s.type == host::kTypeText ? s.text : std::to_string(s.number);
            log.push_back("write " + std::string(r->module) + "/" + r->name + " type " + std::to_string(s.type) + " " + shown);
            settings[{w, r->module, r->name}] = s;
            return 0;
        }
        // A delete is logged even when nothing is stored; the result is then 1.
        if (name == names::kDeleteSetting) {
            auto* r = reinterpret_cast<host::SettingRequest*>(l);
            log.push_back("delete " + std::string(r->module) + "/" + r->name);
            return settings.erase({w, r->module, r->name}) ? 0 : 1;
        }
        // `w` is the buffer's size. At most w - 1 characters are copied and the last byte is
        // always zeroed, so a longer profile comes back cut short.
        if (name == names::kGetProfilePath) {
            auto* buffer = reinterpret_cast<char*>(l);
            std::strncpy(buffer, profile.c_str(), w - 1);
            buffer[w - 1] = 0;
            return 0;
        }
        ADD_FAILURE() << "unexpected service " << name;
        return host::kServiceNotFound;
    }
};

// Set by the fixture's SetUp and cleared in TearDown; callService reaches the fake through it.
FakeHost* g_host;

}  // namespace

// The options code's one way to the host.
host::Result facetrove::callService(const char* name, host::WParam w, host::LParam l) { return g_host->call(name, w, l); }

namespace {

// The field into which each numeric option loads, by its key.
#define FIELD(name) {#name, [](const PluginOptions& o) -> std::int64_t { return o.name; }}
// FIELD stringises the member name, so each key matches the PluginOptions field of the same name.
// The text option has no entry.
const std::map<std::string, std::int64_t (*)(const PluginOptions&)> kFields = {
    FIELD(Autoload),         FIELD(Popup_Enable), FIELD(Visibles_Only),  FIELD(Avatars_History),
    FIELD(Remove),           FIELD(Duplicated),   FIELD(Compression),    FIELD(Quality),
    FIELD(Background_Color), FIELD(Text_Color),   FIELD(Default_Colors), FIELD(Windows_Colors),
    FIELD(Timeout),          FIELD(Delay),        FIELD(Popup_Notify),   FIELD(Left_Click),
    FIELD(Right_Click),
};
#undef FIELD

// A row with no getter fails the test and gives -1, which no expectation in the table equals.
std::int64_t field(const PluginOptions& o, const Option& row) {
    const auto f = kFields.find(row.key);
    if (f != kFields.end()) return f->second(o);
    ADD_FAILURE() << "no field for the option " << row.key;
    return -1;
}
bool isNumber(const Option& row) { return row.type != host::kTypeText; }

// What a save routine writes for its page: each of the page's keys in
// order, with its type and the option's value.
std::vector<std::string> writesOf(Page page, const PluginOptions& o) {
    std::vector<std::string> log;
    for (const Option& row : kOptions) {
        if (row.page != page) continue;
        // History_Folder is the table's only text option.
        const std::string value = isNumber(row) ? std::to_string(field(o, row)) : std::string(o.History_Folder);
        log.push_back("write Facetrove/" + std::string(row.key) + " type " + std::to_string(row.type) + " " + value);
    }
    return log;
}

class Options : public ::testing::Test {
protected:
    void SetUp() override { g_host = &fake; }
    // Leftover texts are reported first and then freed, so one failing test does not leak into the
    // next.
    void TearDown() override {
        EXPECT_THAT(fake.liveTexts, IsEmpty()) << "every text read is released";
        for (char* t : fake.liveTexts) delete[] t;
        g_host = nullptr;
    }
    PluginOptions load() {
        PluginOptions o;
        std::memset(&o, 0x5A, sizeof o);  // whatever was there before
        // Any field that loadOptions leaves unset keeps the 0x5A filler and fails the comparisons.
        facetrove::loadOptions(o);
        return o;
    }
    FakeHost fake;
};

// No setting is stored, so every read misses. The folder is the fake's profile path plus "\Avatars
// History\".
TEST_F(Options, AFreshDatabaseGivesTheDefaults) {
    const PluginOptions o = load();
    for (const Option& row : kOptions)
        if (isNumber(row)) EXPECT_EQ(field(o, row), row.byDefault) << row.key;
    EXPECT_STREQ(o.History_Folder, "C:\\Miranda\\Profiles\\Avatars History\\");
    EXPECT_THAT(fake.log, IsEmpty()) << "defaults are not written back";
}

// A profile that already ends in a backslash ("D:\") gets none added; "D:" gets one.
TEST_F(Options, TheHistoryFolderFollowsTheProfileFolder) {
    struct Case {
        std::string profile, folder;
    } cases[] = {
        {"D:\\", "D:\\Avatars History\\"},  // a drive root of exactly three characters
        {"D:", "D:\\Avatars History\\"},
        {"D:\\x", "D:\\x\\Avatars History\\"},
        {"C:\\Documents and Settings\\me\\Miranda", "C:\\Documents and Settings\\me\\Miranda\\Avatars History\\"},
        // The longest profile that still leaves room: 243 + 17 = 260 characters.
        {std::string(243, 'p'), std::string(243, 'p') + "\\Avatars History\\"},
        // One more would have to be cut into another folder's name: no folder.
        {std::string(244, 'p'), ""},
        {std::string(300, 'p'), ""},
    };
    // The fixture is shared by all the cases; only the profile changes between loads.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.profile.size());
        fake.profile = k.profile;
        EXPECT_EQ(std::string(load().History_Folder), k.folder);
    }
}

TEST_F(Options, StoredKeysLoadAsStored) {
    // Each number as its own type; "Quality", a byte, is read through the
    // dword reader: the rest of the value part is garbage.
    for (const Option& row : kOptions)
        fake.set(row.key, row.type, static_cast<std::uint32_t>(row.other), isNumber(row) ? "" : "E:\\Pictures\\");
    const PluginOptions o = load();
    // Delay's other value -3 is stored as the dword 0xFFFFFFFD. Getting -3 back shows that the
    // field loads it as signed.
    for (const Option& row : kOptions)
        if (isNumber(row)) EXPECT_EQ(field(o, row), row.other) << row.key;
    EXPECT_STREQ(o.History_Folder, "E:\\Pictures\\");
}

// 259 characters plus the final backslash make 260 and load as stored; 261 fall back to the
// computed folder, as does a folder stored as a number.
TEST_F(Options, AStoredFolderThatCannotBeUsedGivesTheComputedOne) {
    struct Case {
        const char* what;
        Stored stored;
        std::string folder;
    } cases[] = {
        {"260 characters fit", {host::kTypeText, 0, std::string(259, 'f') + "\\"}, std::string(259, 'f') + "\\"},
        {"261 do not", {host::kTypeText, 0, std::string(260, 'f') + "\\"}, "C:\\Miranda\\Profiles\\Avatars History\\"},
        {"a number is no folder", {host::kTypeDword, 0x12345678, ""}, "C:\\Miranda\\Profiles\\Avatars History\\"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case replaces the same global key.
        fake.settings[{0, "Facetrove", "History_Folder"}] = k.stored;
        EXPECT_EQ(std::string(load().History_Folder), k.folder);
    }
}

// Fields on both pages are changed, so each save must write the new values, in the table's order
// and with the table's types.
TEST_F(Options, EachSaveRoutineWritesExactlyItsOwnKeysInOrder) {
    PluginOptions o = load();
    o.Autoload = 0;
    o.Remove = 1;
    std::strcpy(o.History_Folder, "E:\\Pictures\\Avatars History\\");
    o.Compression = 1;
    o.Quality = 95;
    o.Background_Color = 0xABCDEF;
    o.Timeout = 1;
    o.Delay = 12;
    o.Right_Click = 3;

    // The log is cleared so the comparison sees only this save's writes.
    fake.log.clear();
    facetrove::saveGeneralOptions(o);
    EXPECT_EQ(fake.log, writesOf(Page::General, o));

    fake.log.clear();
    facetrove::savePopupOptions(o);
    EXPECT_EQ(fake.log, writesOf(Page::Popup, o));

    // What was saved loads back.
    const PluginOptions again = load();
    // The writes were stored by the fake, so a fresh load must give every field back unchanged.
    for (const auto& [key, get] : kFields) EXPECT_EQ(get(again), get(o)) << key;
    EXPECT_STREQ(again.History_Folder, o.History_Folder);
}

// Contact 7 holds the settings and contact 8 has none. A word 0x0101 read as a byte gives its low
// byte, 1.
TEST_F(Options, AccessorsReadTheWidthTheyAskFor) {
    fake.settings[{7, "Facetrove", "OldStatus"}] = {host::kTypeWord, 40072, ""};
    fake.settings[{7, "CList", "Hidden"}] = {host::kTypeWord, 0x0101, ""};
    EXPECT_EQ(facetrove::readWord(7, "Facetrove", "OldStatus", 40071), 40072);
    EXPECT_EQ(facetrove::readWord(8, "Facetrove", "OldStatus", 40071), 40071) << "never written";
    EXPECT_EQ(facetrove::readByte(7, "CList", "Hidden", 0), 1) << "the low byte, whatever the stored type";
    EXPECT_EQ(facetrove::readDword(7, "Facetrove", "Absent", 0xDEAD), 0xDEADu);

    {
        facetrove::TextSetting absent(7, "ContactPhoto", "File");
        EXPECT_EQ(absent.text(), nullptr);
        fake.settings[{7, "ContactPhoto", "File"}] = {host::kTypeText, 0, "C:\\a.png"};
        facetrove::TextSetting present(7, "ContactPhoto", "File");
        EXPECT_STREQ(present.text(), "C:\\a.png");
        EXPECT_THAT(fake.liveTexts, SizeIs(1));
    }
    EXPECT_THAT(fake.liveTexts, IsEmpty()) << "released at the end of the scope";

    facetrove::writeWord(7, "Facetrove", "OldStatus", 40073);
    facetrove::writeText(7, "ContactPhoto", "File", "C:\\b.png");
    facetrove::deleteSetting(7, "Facetrove", "Avatar");
    // 2 is the word type and 255 the text type, as the write service logs them.
    EXPECT_EQ(fake.log, (std::vector<std::string>{"write Facetrove/OldStatus type 2 40073",
                                                  "write ContactPhoto/File type 255 C:\\b.png",
                                                  "delete Facetrove/Avatar"}));
}

}  // namespace
