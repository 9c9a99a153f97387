// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The import plug-in as the client loads it: the information record, the two
// services and main-menu items with the icon, the open-file dialog of the
// import command and the refusal of a file that is not an ICQCorp data file.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "ledgerlift_test_support.h"

using namespace ledgerlift_test;
namespace names = host::names;

namespace {

// LoadIconA as the plug-in sees it: each call recorded, then the real call,
// or no icon when a test asks for the failure.
struct IconCall {
    // Module handle passed to LoadIconA, compared with the plug-in's own module.
    void* instance;
    // Kept as an integer so a MAKEINTRESOURCE identifier such as 1001 compares directly; a string
    // name would be recorded as its pointer value.
    std::uintptr_t name;
};
// Filled by iconDouble and cleared in SetUp, so each test sees only the calls of its own load.
std::vector<IconCall> g_iconCalls;
// Set by a test before loading to make every LoadIconA answer null; reset in SetUp and TearDown so
// the failure never carries into the next test.
bool g_iconFails = false;

// Stands in for LoadIconA, so it keeps the WINAPI calling convention. It records the call first,
// so a forced failure is still counted.
HICON WINAPI iconDouble(HINSTANCE instance, LPCSTR name) {
    g_iconCalls.push_back({instance, reinterpret_cast<std::uintptr_t>(name)});
    return g_iconFails ? nullptr : LoadIconA(instance, name);
}

class LedgerliftFrame : public testing_support::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        g_iconCalls.clear();
        g_iconFails = false;
        // Installed after the base SetUp and before any test body calls load(), so the plug-in's
        // LoadIconA resolves to iconDouble.
        sandbox::addIntercept("user32.dll", "LoadIconA", reinterpret_cast<void*>(iconDouble));
    }
    void TearDown() override {
        SandboxTest::TearDown();
        g_iconFails = false;
    }
    sandbox::Plugin* load() { return loadPlugin("ledgerlift.dll"); }
    // Must run before load(): the menu texts are looked up once, at load, so entries added later
    // would not reach the menu.
    void useTranslations() {
        auto& pack = sandbox::langPack();
        pack.add("Import ICQ Corp...", "Importer depuis ICQ Corp...");
        pack.add("Update ICQ Corp contacts", "Actualiser les contacts ICQ Corp");
        pack.add("Import failed! Invalid data file", "Echec ! Fichier de donnees invalide");
        pack.add("Information", "Renseignements");
        pack.add("Icon load failed", "Icone introuvable");
    }
};

TEST_F(LedgerliftFrame, InformationRecordIsTheSameForAnyHostVersion) {
    sandbox::Plugin* p = load();
    ASSERT_NE(p, nullptr);
    auto info = reinterpret_cast<host::MirandaPluginInfoFn>(p->exportAddress("MirandaPluginInfo"));
    // The answer for host version 0 is the reference; each later version must return the very same
    // pointer, so the record is one object whatever the host asks.
    const host::PluginInfo* first = info(0);
    for (std::uint32_t version : {0u, 0x00080000u, 0xFFFFFFFFu}) {
        const host::PluginInfo* r = info(version);
        ASSERT_EQ(r, first) << version;
        EXPECT_EQ(r->size, static_cast<std::int32_t>(sizeof(host::PluginInfo)));
        EXPECT_STREQ(r->shortName, "Ledgerlift");
        EXPECT_EQ(r->version, 2u) << "0.0.0.2";
        EXPECT_STREQ(r->description, "Import plugin to import contacts and history from Mirablis ICQCorp 98");
        for (const char* t : {r->author, r->copyright}) {
            ASSERT_NE(t, nullptr);
            EXPECT_NE(*t, 0);
        }
        // No address the project does not have: empty texts, never null.
        ASSERT_NE(r->authorEmail, nullptr);
        ASSERT_NE(r->homepage, nullptr);
        EXPECT_STREQ(r->authorEmail, "");
        EXPECT_STREQ(r->homepage, "");
        EXPECT_EQ(r->transient, 0);
        EXPECT_EQ(r->replacesDefaultModule, 0);
    }
#ifndef _WIN64
    // Checked only on 32-bit builds, where pointers are 4 bytes; on 64-bit the record grows.
    EXPECT_EQ(sizeof(host::PluginInfo), 40u);
#endif
    EXPECT_EQ(p->version(), "0.0.0.2");
    EXPECT_EQ(reinterpret_cast<host::UnloadFn>(p->exportAddress("Unload"))(), 0);
}

TEST_F(LedgerliftFrame, LoadAddsTwoServicesAndTwoMenuItemsWithTheIcon) {
    sandbox::Plugin* p = load();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(records().createdServices,
              (std::vector<std::string>{names::kLedgerliftDoMenu, names::kLedgerliftUpdateMenu}));
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    EXPECT_THAT(host().hookedEvents(), IsEmpty());

    // Exactly one icon load, from the plug-in's module, with resource 1001, the same group the
    // resource test below opens.
    ASSERT_EQ(g_iconCalls.size(), 1u);
    EXPECT_EQ(g_iconCalls[0].instance, p->module()) << "the plug-in's own module";
    EXPECT_EQ(g_iconCalls[0].name, 1001u);

    const auto& menu = records().mainMenu;
    ASSERT_THAT(menu, SizeIs(2));
    struct Expected {
        const char* text;
        std::int32_t position;
        bool icon;
        const char* service;
    } expected[] = {{"Import ICQ Corp...", 0x7FFFFFF0, true, names::kLedgerliftDoMenu},
                    {"Update ICQ Corp contacts", 0x7FFFFFFF, false, names::kLedgerliftUpdateMenu}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].text);
        const auto& m = menu[i];
        EXPECT_EQ(m.kind, "main");
        EXPECT_EQ(m.size, static_cast<std::int32_t>(sizeof(host::MenuItem)));
        EXPECT_EQ(m.text, std::optional<std::string>(expected[i].text));
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.position, expected[i].position);
        // Only the presence of an icon is compared, since the handle value differs between runs.
        EXPECT_EQ(m.icon != 0, expected[i].icon);
        EXPECT_EQ(m.service, std::optional<std::string>(expected[i].service));
        EXPECT_EQ(m.popupName, std::nullopt);
        EXPECT_EQ(m.popupPosition, 0);
        EXPECT_EQ(m.hotKey, 0u);
        EXPECT_EQ(m.protocol, std::nullopt);
    }
    // The translations were looked up once each, at load.
    EXPECT_EQ(records().translations, (std::vector<std::string>{"Import ICQ Corp...", "Update ICQ Corp contacts"}));
}

TEST_F(LedgerliftFrame, IconResourceIsOur16By16SixteenColourIcon) {
    // Loaded as a data file, so no plug-in code runs; only its resources are read.
    HMODULE m = LoadLibraryExA(testing_support::binPath("ledgerlift.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr);
    HRSRC group = FindResourceA(m, MAKEINTRESOURCEA(1001), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(m, group)));
    ASSERT_NE(dir, nullptr);
    // Group directory: reserved, type 1, count; then 14-byte entries.
    WORD type, count;
    // Group directory layout: reserved word at 0, type at 2, count at 4, then entries from offset
    // 6.
    std::memcpy(&type, dir + 2, 2);
    std::memcpy(&count, dir + 4, 2);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(count, 1);
    const BYTE* e = dir + 6;
    // In each entry: width at byte 0, height at 1, colour count at 2, bit count at 6 and the image
    // identifier at 12.
    EXPECT_EQ(e[0], 16) << "width";
    EXPECT_EQ(e[1], 16) << "height";
    EXPECT_EQ(e[2], 16) << "colours";
    WORD bits, id;
    std::memcpy(&bits, e + 6, 2);
    std::memcpy(&id, e + 12, 2);
    EXPECT_EQ(bits, 4);

    HRSRC image = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3) /* RT_ICON */);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, LockResource(LoadResource(m, image)), sizeof bi);
    EXPECT_EQ(bi.biWidth, 16);
    // The icon image stacks the colour rows and the mask rows, so a 16-pixel icon reports 16 + 16
    // = 32.
    EXPECT_EQ(bi.biHeight, 32) << "colour and mask";
    EXPECT_EQ(bi.biBitCount, 4);
    FreeLibrary(m);
}

TEST_F(LedgerliftFrame, IconLoadFailureIsShownUntranslatedAndTheItemHasNoIcon) {
    useTranslations();
    // Set before load so the single LoadIconA call made at load returns null.
    g_iconFails = true;
    ASSERT_NE(load(), nullptr);
    ASSERT_THAT(records().messageBoxes, SizeIs(1));
    const auto& box = records().messageBoxes[0];
    EXPECT_EQ(box.owner, 0u);
    EXPECT_EQ(box.text, std::optional<std::string>("Icon load failed"));
    EXPECT_EQ(box.caption, std::optional<std::string>("Information"));
    EXPECT_EQ(box.style, 0u);

    const auto& menu = records().mainMenu;
    ASSERT_THAT(menu, SizeIs(2));
    EXPECT_EQ(menu[0].icon, 0u);
    EXPECT_EQ(menu[0].service, std::optional<std::string>(names::kLedgerliftDoMenu));
    EXPECT_EQ(menu[1].icon, 0u);
    // The menu texts do pass through the language pack.
    EXPECT_EQ(menu[0].text, std::optional<std::string>("Importer depuis ICQ Corp..."));
    EXPECT_EQ(menu[1].text, std::optional<std::string>("Actualiser les contacts ICQ Corp"));
    EXPECT_EQ(records().translations, (std::vector<std::string>{"Import ICQ Corp...", "Update ICQ Corp contacts"}));
}

TEST_F(LedgerliftFrame, ImportCommandShowsTheOpenFileDialogAndCancelChangesNothing) {
    sandbox::Plugin* p = load();
    ASSERT_NE(p, nullptr);
    // 3 + 300 + 4 = 307 characters, more than the 255-byte file buffer checked below, so the
    // second dialog answer fails.
    const std::string tooLong = "C:\\" + std::string(300, 'x') + ".dat";
    sandbox::answers().openFile.push_back(std::nullopt);  // Cancel
    sandbox::answers().openFile.push_back(tooLong);       // the dialog fails: the path does not fit
    // Both the cancelled dialog and the failing one return 0 and leave no box and no contact.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(host().call(names::kLedgerliftDoMenu, 0, 0), 0);

    ASSERT_THAT(records().openFileDialogs, SizeIs(2));
    for (const auto& d : records().openFileDialogs) {
        EXPECT_EQ(d.structSize, static_cast<std::uint32_t>(OPENFILENAME_SIZE_VERSION_400A));
#ifndef _WIN64
        EXPECT_EQ(d.structSize, 76u);
#endif
        EXPECT_EQ(d.owner, reinterpret_cast<std::uintptr_t>(host().contactListWindow()));
        EXPECT_NE(d.owner, 0u);
        EXPECT_EQ(d.instance, reinterpret_cast<std::uintptr_t>(p->module()));
        EXPECT_FALSE(d.filterNull);
        EXPECT_EQ(d.filter, (std::vector<std::string>{"ICQCorp data file(*.dat)", "*.dat"}));
        EXPECT_EQ(d.customFilter, std::nullopt);
        EXPECT_EQ(d.filterIndex, 0u);
        EXPECT_EQ(d.fileBufferSize, 255u);
        // A first byte that is not zero would be taken by the dialog as an initial file name.
        EXPECT_EQ(d.fileBuffer, std::vector<std::uint8_t>(255, 0)) << "a zero-filled 255-byte buffer";
        EXPECT_EQ(d.fileTitle, std::nullopt);
        EXPECT_EQ(d.initialDir, std::optional<std::string>("C:\\Program Files\\ICQCorp\\DB\\"));
        EXPECT_EQ(d.title, std::nullopt);
        EXPECT_EQ(d.defaultExt, std::nullopt);
        // 0x1000 | 0x4: OFN_FILEMUSTEXIST with OFN_HIDEREADONLY.
        EXPECT_EQ(d.flags, 0x1004u);
        EXPECT_EQ(d.hook, 0u);
        EXPECT_EQ(d.templateName, 0u);
    }
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    EXPECT_THAT(db().contacts(), IsEmpty());
}

TEST_F(LedgerliftFrame, FileWithoutTheFormatWordIsRefusedWithOnlyTheTranslatedBox) {
    useTranslations();
    ASSERT_NE(load(), nullptr);
    TempFolder temp;
    // Two two-byte words that are not the expected one, a one-byte file and an empty file.
    const icq_fixture::Bytes cases[] = {{0x7B, 0x00}, {0x00, 0x7A}, {0x7A}, {}};
    int n = 0;
    for (const auto& word : cases) {
        SCOPED_TRACE(::testing::PrintToString(word));
        // A data file whose record is sound but for the word; the index points to it.
        auto h = icq_fixture::historyOf({{1, 42, "never imported", 1, 5}});
        // For the short cases the data file is cut to the word's length (1 or 0 bytes) before the
        // word is copied in, so nothing of the sound record is left.
        if (word.size() < 2) h.truncateData(word.size());
        std::copy(word.begin(), word.end(), h.data().begin());
        const std::string base = temp.file("wrong" + std::to_string(++n));
        ASSERT_TRUE(h.write(base + ".dat", base + ".idx"));
        // Cleared for each case, so the checks below see only this import's box and lookups.
        records().messageBoxes.clear();
        records().translations.clear();
        sandbox::answers().openFile.push_back(base + ".dat");
        EXPECT_EQ(host().call(names::kLedgerliftDoMenu, 0, 0), 0);

        ASSERT_THAT(records().messageBoxes, SizeIs(1));
        const auto& box = records().messageBoxes[0];
        EXPECT_EQ(box.owner, 0u);
        EXPECT_EQ(box.text, std::optional<std::string>("Echec ! Fichier de donnees invalide"));
        EXPECT_EQ(box.caption, std::optional<std::string>("Renseignements"));
        EXPECT_EQ(box.style, 0u);
        // The refusal looks up the box text and then its caption, once each, and touches nothing
        // else in the pack.
        EXPECT_EQ(records().translations,
                  (std::vector<std::string>{"Import failed! Invalid data file", "Information"}));
        EXPECT_THAT(db().contacts(), IsEmpty());
    }
}

}  // namespace
