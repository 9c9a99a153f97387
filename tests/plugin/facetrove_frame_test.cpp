// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in as the client sees it: information record, the start
// and stop sequences, the contact-menu items, the icon resource, the image
// libraries bound at start and the uninstaller's entry point.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "sandbox/langpack.h"
#include "sandbox/uninstaller.h"

using namespace testing_support;
using facetrove_windows::TempFolder;
namespace names = host::names;

namespace {

// Every service call and hook the plug-in makes through the entry-point
// table, in order, as "call NAME [module/key]" and "hook EVENT".
std::vector<std::string> g_trace;
// Both saved slot values are plain globals because the tracing functions go into C-style
// function-pointer slots and cannot capture state. They hold the host's own functions, so every
// traced call is still passed on.
decltype(host::HostLink::callService) g_realCall;
decltype(host::HostLink::hookEvent) g_realHook;

// The line is "call NAME", with " module/key" added for the two setting services. For example,
// reading Autoload yields "call DB/Contact/GetSetting Facetrove/Autoload", which is the form the
// start-order test expects.
host::Result HOST_CDECL tracingCall(const char* name, host::WParam w, host::LParam l) {
    std::string line = std::string("call ") + name;
    // Only these two services have `l` read as a SettingRequest. For any other service the
    // parameter is left alone, because it has a different meaning there.
    if (std::strcmp(name, names::kGetSetting) == 0 || std::strcmp(name, names::kDeleteSetting) == 0) {
        auto* r = reinterpret_cast<const host::SettingRequest*>(l);
        line += std::string(" ") + r->module + "/" + r->name;
    }
    g_trace.push_back(line);
    return g_realCall(name, w, l);
}

host::HookHandle HOST_CDECL tracingHook(const char* event, host::Handler handler) {
    g_trace.push_back(std::string("hook ") + event);
    return g_realHook(event, handler);
}

// Puts a tracing function into the table's call and hook slots for the
// life of the object.
struct TraceTable {
    host::HostLink* link;
    // The real functions are saved before the slots are overwritten. In the reverse order,
    // g_realCall would hold tracingCall itself and each traced call would recurse without end.
    explicit TraceTable(host::HostLink* l) : link(l) {
        // The trace is cleared here, so it holds only what happens while this object lives.
        g_trace.clear();
        g_realCall = link->callService;
        g_realHook = link->hookEvent;
        link->callService = tracingCall;
        link->hookEvent = tracingHook;
    }
    // The host's functions are put back so that later tests and the host's own teardown run
    // untraced.
    ~TraceTable() {
        link->callService = g_realCall;
        link->hookEvent = g_realHook;
    }
};

// This is the state passed through EnumThreadWindows' LPARAM: the module to filter on and the
// lines collected so far.
struct WindowList {
    HMODULE module;
    std::vector<std::string> windows;
};

// The callback always returns TRUE, so enumeration visits every window. Windows whose instance
// handle is not the module are skipped without being recorded. Class and title are read into
// 64-byte buffers, so longer texts come back cut to 63 characters.
BOOL CALLBACK listWindow(HWND w, LPARAM l) {
    auto* list = reinterpret_cast<WindowList*>(l);
    if (reinterpret_cast<HMODULE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)) != list->module) return TRUE;
    char kind[64] = "", title[64] = "";
    GetClassNameA(w, kind, sizeof kind);
    GetWindowTextA(w, title, sizeof title);
    list->windows.push_back(std::string(kind) + " \"" + title + "\"");
    return TRUE;
}

// Windows of the calling thread that belong to `module`, as class and title.
std::vector<std::string> windowsOf(HMODULE module) {
    WindowList list{module, {}};
    // EnumThreadWindows visits only the non-child windows of this thread. Windows of other threads
    // or child windows never appear in the list.
    EnumThreadWindows(GetCurrentThreadId(), listWindow, reinterpret_cast<LPARAM>(&list));
    return list.windows;
}

using Frame = FacetroveTest;

// The record is fetched once with version 0, and every other requested version must return the
// very same pointer, so the argument does not select a different record.
TEST_F(Frame, InformationRecordIsTheSameAtEveryCall) {
    sandbox::Plugin* p = loadPlugin("facetrove.dll");
    ASSERT_NE(p, nullptr);
    auto info = reinterpret_cast<host::MirandaPluginInfoFn>(p->exportAddress("MirandaPluginInfo"));
    const host::PluginInfo* record = info(0);
    // These version arguments run from zero to the largest 32-bit value. Each is compared by
    // pointer with the first record.
    for (std::uint32_t version : {0u, 0x00080000u, 0xFFFFFFFFu}) EXPECT_EQ(info(version), record) << version;
    EXPECT_EQ(record, p->info());
    EXPECT_EQ(record->size, static_cast<std::int32_t>(sizeof(host::PluginInfo))) << "40 bytes on the release";
    EXPECT_STREQ(record->shortName, "Facetrove");
    // The packed version word must match the dotted text that p->version() gives, one byte per
    // part: 0x01, 0x00, 0x00, 0x0E read as 1.0.0.14.
    EXPECT_EQ(record->version, 0x0100000Eu);
    EXPECT_EQ(p->version(), "1.0.0.14");
    EXPECT_STREQ(record->description, "Autodownload avatars when changed");
    // All four texts must be non-null before the two below are compared as strings.
    for (const char* text : {record->author, record->authorEmail, record->copyright, record->homepage})
        ASSERT_NE(text, nullptr);
    // No address the project does not have: empty texts.
    EXPECT_STREQ(record->authorEmail, "");
    EXPECT_STREQ(record->homepage, "");
    EXPECT_EQ(record->transient, 0);
    EXPECT_EQ(record->replacesDefaultModule, 0);
}

// The whole call sequence is compared as one vector. Any extra, missing or reordered service call
// or hook during load makes the test fail.
TEST_F(Frame, LoadRunsItsStepsInOrder) {
    TraceTable trace(host().link());
    sandbox::Plugin* p = loadPlugin("facetrove.dll");
    ASSERT_NE(p, nullptr);

    // First the options, key by key, with the profile folder for the
    // absent "History_Folder"; then the rest of the start.
    const std::vector<std::string> optionKeys = {
        "Autoload", "Popup_Enable", "Visibles_Only", "Avatars_History", "Remove", "Duplicated", "History_Folder",
        "Background_Color", "Text_Color", "Default_Colors", "Windows_Colors", "Timeout", "Delay", "Popup_Notify",
        "Left_Click", "Right_Click", "Compression", "Quality"};
    std::vector<std::string> expected;
    // Each option key produces one GetSetting line. Only History_Folder is followed by a
    // profile-path query, because that key is absent in a fresh database.
    for (const auto& key : optionKeys) {
        expected.push_back("call DB/Contact/GetSetting Facetrove/" + key);
        if (key == "History_Folder") expected.push_back("call DB/GetProfilePath");
    }
    for (const char* line :
         {"call Utils/AllocWindowList", "hook Opt/Initialise", "hook Proto/Ack", "hook DB/Contact/Deleted",
          "hook DB/Contact/SettingChanged", "hook Miranda/System/ModulesLoaded", "call Skin/Sounds/AddNew",
          "call DB/Contact/DeleteSetting Facetrove/History_height", "call DB/Contact/DeleteSetting Facetrove/History_width",
          "call DB/Contact/DeleteSetting Facetrove/History_x", "call DB/Contact/DeleteSetting Facetrove/History_y"})
        expected.push_back(line);
    // The four DeleteSetting lines at the end of the expected trace are the viewer-geometry keys
    // that the next test checks from the database side.
    EXPECT_EQ(g_trace, expected);

    EXPECT_EQ(host().hookedEvents(),
              (std::vector<std::string>{names::kEventOptionsInitialise, names::kEventProtoAck, names::kEventContactDeleted,
                                        names::kEventSettingChanged, names::kEventModulesLoaded}));
    // Exactly one sound is registered, with an empty default file.
    ASSERT_THAT(records().soundsAdded, SizeIs(1));
    const auto& sound = records().soundsAdded[0];
    EXPECT_EQ(sound.size, static_cast<std::int32_t>(sizeof(host::SoundDescription)));
    EXPECT_EQ(sound.name, "AvatarChangedSound");
    EXPECT_EQ(sound.description, "Avatars: Change Notify");
    EXPECT_EQ(sound.defaultFile, "");
    // After load, the plug-in's only window on this thread is one Static window with that title.
    EXPECT_EQ(windowsOf(static_cast<HMODULE>(p->module())), std::vector<std::string>{"Static \"Facetrove actions\""})
        << "the hidden action window";
    EXPECT_FALSE(db().has(0, kModule, "History_Folder")) << "the computed folder is not written back";
    EXPECT_THAT(records().contactMenu, IsEmpty()) << "menu items wait for all modules";
}

// Four global geometry keys are seeded with 77, next to History_z and Delay as keys that must
// survive. A per-contact History_x shows that only contact 0 is cleaned.
TEST_F(Frame, ViewerGeometryIsForgottenAtEveryStart) {
    for (const char* key : {"History_height", "History_width", "History_x", "History_y", "History_z", "Delay"})
        db().setDword(0, kModule, key, 77);
    const host::Contact c = addContact("ICQ");
    db().setDword(c, kModule, "History_x", 5);
    ASSERT_NE(start(), nullptr);
    for (const char* key : {"History_height", "History_width", "History_x", "History_y"})
        EXPECT_FALSE(db().has(0, kModule, key)) << key;
    EXPECT_TRUE(db().has(0, kModule, "History_z"));
    EXPECT_TRUE(db().has(0, kModule, "Delay"));
    EXPECT_TRUE(db().has(c, kModule, "History_x")) << "only the global keys";
}

// Of the six protocols, only ICQ (0x20) and MSN (0x20 | 0x01) get an item. JABBER (0x10) and AIM
// (0x7FFFFFDF, every low 31 bits except 0x20) are asked and refused. Meta (type 5) and the long
// name are never asked.
TEST_F(Frame, OneContactMenuItemPerAvatarCapableProtocol) {
    // The German translation lets the test see that the item text passes through the language
    // pack.
    sandbox::langPack().add("View Avatars History", "Avatar-Verlauf anzeigen");
    const std::string longName(56, 'L');  // with "/GetCaps" over the 63 characters of the name buffer
    struct Setup {
        std::string name;
        std::int32_t type;
        host::Result caps;
    } setups[] = {
        {"ICQ", 1000, 0x20},         {"JABBER", 1000, 0x10},  {"Meta", 5, 0x20}, {"MSN", 1000, 0x20 | 0x01},
        {longName, 1000, 0x20},      {"AIM", 1000, 0x7FFFFFDF},
    };
    // caps4 is the value each protocol's GetCaps service answers.
    for (const auto& s : setups) protocols().add(s.name, s.type).caps4 = s.caps;

    ASSERT_NE(loadPlugin("facetrove.dll"), nullptr);
    // No menu item exists before modulesLoaded() is raised. Items are built only in response to
    // that event.
    EXPECT_THAT(records().contactMenu, IsEmpty());
    host().modulesLoaded();

    // Only one service is created, shared by both items, rather than one per protocol.
    EXPECT_EQ(records().createdServices, std::vector<std::string>{names::kFacetroveContactMenuItem});
    ASSERT_THAT(records().contactMenu, SizeIs(2));
    EXPECT_EQ(records().contactMenu[0].protocol, "ICQ");
    EXPECT_EQ(records().contactMenu[1].protocol, "MSN");
    for (const auto& item : records().contactMenu) {
        EXPECT_EQ(item.size, static_cast<std::int32_t>(sizeof(host::MenuItem)));
        EXPECT_EQ(item.text, "Avatar-Verlauf anzeigen");
        EXPECT_EQ(item.flags, 0u);
        EXPECT_EQ(item.position, 1000090300);
        EXPECT_NE(item.icon, 0u);
        // Every item must carry the first item's icon handle, so one icon is loaded and shared.
        EXPECT_EQ(item.icon, records().contactMenu[0].icon);
        EXPECT_EQ(item.service, names::kFacetroveContactMenuItem);
        EXPECT_EQ(item.popupName, std::nullopt);
        EXPECT_EQ(item.popupPosition, 0);
        EXPECT_EQ(item.hotKey, 0u);
    }
    // The menu text is translated once, even though two items use it.
    EXPECT_EQ(std::count(records().translations.begin(), records().translations.end(), "View Avatars History"), 1);

    // The capability word 4 was asked of the protocols of type 1000 only,
    // and nothing at all under a name too long for the service-name buffer.
    std::vector<std::string> asked;
    // The list records the order of the calls as well as their names, so the protocols are asked
    // in the order they were added.
    for (const auto& call : protocols().calls) {
        asked.push_back(call.service);
        EXPECT_EQ(call.wParam, host::kCapsFlags4);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"ICQ/GetCaps", "JABBER/GetCaps", "MSN/GetCaps", "AIM/GetCaps"}));

    // The icon is resource 107 at 16 by 16 pixels.
    ICONINFO icon{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(records().contactMenu[0].icon), &icon));
    BITMAP bitmap{};
    // If the icon has no colour bitmap, it is monochrome. Its mask then stacks the AND and XOR
    // halves, which gives a 16-pixel-wide icon a height of 32, as the height check below allows.
    GetObjectA(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 16);
    EXPECT_EQ(bitmap.bmHeight, icon.hbmColor ? 16 : 32);
    // GetIconInfo hands the caller new bitmaps, which are deleted here.
    if (icon.hbmColor) DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
}

TEST_F(Frame, NoMenuItemsWithoutProtocolsButTheServiceExists) {
    // The same expectations are checked twice: once with no protocol at all, and once with a
    // protocol whose enumeration fails. host().reset() starts each pass clean.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "Proto/EnumProtocols fills nothing" : "no protocol");
        host().reset();
        if (fails) {
            protocols().add("ICQ");
            protocols().enumerationFails = true;
        }
        ASSERT_NE(start(), nullptr);
        EXPECT_THAT(records().contactMenu, IsEmpty());
        EXPECT_TRUE(host().serviceExists(names::kFacetroveContactMenuItem));
        // Calling the menu service with contact 0 still returns 0 when no item exists.
        EXPECT_EQ(host().call(names::kFacetroveContactMenuItem, 0, 0), 0);
    }
}

TEST_F(Frame, IconResourceIsOne16By16ImageOf256Colours) {
    sandbox::Plugin* p = loadPlugin("facetrove.dll");
    ASSERT_NE(p, nullptr);
    auto module = static_cast<HMODULE>(p->module());
    // The group directory is a 6-byte header followed by 14-byte entries. The image count is at
    // offset 4.
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(107), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    ASSERT_NE(group, nullptr);
    auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, group)));
    std::uint16_t count;
    std::memcpy(&count, dir + 4, 2);
    ASSERT_EQ(count, 1) << "a single image";
    // In the first entry, bytes 0–2 are width, height and colour count. Bit count is at offset 6
    // and the RT_ICON resource id at offset 12.
    const std::uint8_t* entry = dir + 6;
    EXPECT_EQ(entry[0], 16);
    EXPECT_EQ(entry[1], 16);
    EXPECT_EQ(entry[2], 0) << "colour count 0 means 256";
    std::uint16_t bits, id;
    std::memcpy(&bits, entry + 6, 2);
    std::memcpy(&id, entry + 12, 2);
    EXPECT_EQ(bits, 8);

    // The id read from the group entry is used to locate the actual image, whose data starts with
    // a BITMAPINFOHEADER.
    HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3) /* RT_ICON */);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    std::memcpy(&header, LockResource(LoadResource(module, image)), sizeof header);
    EXPECT_EQ(header.biWidth, 16);
    EXPECT_EQ(header.biHeight, 32) << "colour and mask rows";
    EXPECT_EQ(header.biBitCount, 8);
}

TEST_F(Frame, UnloadLeavesNothingOfTheModuleReachable) {
    // 321 is used here as a second argument to addContact.
    const host::Contact c = addContact("ICQ", 321);
    sandbox::Plugin* p = start();
    ASSERT_NE(p, nullptr);
    auto module = static_cast<HMODULE>(p->module());
    // The five hooks from the start sequence must all be present before unload, so the empty list
    // after unload shows that each was removed.
    ASSERT_THAT(host().hookedEvents(), SizeIs(5));
    // The contact's history viewer (once it exists) is open at unload too.
    host().call(names::kFacetroveContactMenuItem, c, 0);
    // At least the action window must exist. The viewer may add more windows.
    ASSERT_GE(windowsOf(module).size(), 1u);

    auto unload = reinterpret_cast<host::UnloadFn>(p->exportAddress("Unload"));
    EXPECT_EQ(unload(), 0);
    EXPECT_THAT(host().hookedEvents(), IsEmpty());
    EXPECT_EQ(windowsOf(module), std::vector<std::string>{}) << "the action window is destroyed";
    // Destroying the action window sent it WM_DESTROY (2), the number of
    // the "open message window" action: no action ran.
    EXPECT_THAT(sandbox::contactWindowCalls(), IsEmpty());
    // After unload, raising an event the plug-in had hooked must reach no handler and return 0.
    EXPECT_EQ(host().raise(names::kEventProtoAck, 0, 0), 0);
}

// The libraries as `UninstallEx` sees its folder: a copy of the plug-in in
// a folder of its own, with or without image libraries beside it.
struct LibraryCase {
    const char* pictoforge;  // the test library copied as "Pictoforge.dll": "full", "bare" or null
    // png2dib.dll uses the same "full"/"bare"/null choice. The two bool fields give the expected
    // load state of each file after the plug-in starts.
    const char* png2dib;
    bool pictoforgeBound, png2dibBound;
};

class ImageLibraries : public FacetroveTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(ImageLibraries, BoundFromThePluginFolderAndFreedAtUnload) {
    const LibraryCase& c = GetParam();
    TempFolder folder;
    // The plug-in is copied into an empty temporary folder, so any image library found can only
    // have come from that folder.
    ASSERT_TRUE(CopyFileA(binPath("facetrove.dll").c_str(), folder.file("facetrove.dll").c_str(), FALSE));
    auto copy = [&](const char* kind, const char* as) {
        if (!kind) return;
        ASSERT_TRUE(CopyFileA(binPath(std::string("image_library_") + kind + ".dll").c_str(), folder.file(as).c_str(),
                              FALSE));
    };
    copy(c.pictoforge, "Pictoforge.dll");
    copy(c.png2dib, "png2dib.dll");

    std::string error;
    sandbox::Plugin* p = host().load(folder.file("facetrove.dll"), &error);
    ASSERT_NE(p, nullptr) << error;
    // GetModuleHandleA is given the full path, so a library of the same name loaded from elsewhere
    // does not count.
    EXPECT_EQ(GetModuleHandleA(folder.file("Pictoforge.dll").c_str()) != nullptr, c.pictoforgeBound);
    EXPECT_EQ(GetModuleHandleA(folder.file("png2dib.dll").c_str()) != nullptr, c.png2dibBound);

    // Unload's result is not checked here. The test checks only that both libraries are gone
    // afterwards.
    reinterpret_cast<host::UnloadFn>(p->exportAddress("Unload"))();
    EXPECT_EQ(GetModuleHandleA(folder.file("Pictoforge.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA(folder.file("png2dib.dll").c_str()), nullptr);
    host().reset();  // frees the plug-in before its folder goes
}

// The fourth case shows that png2dib.dll stays unloaded when a full Pictoforge.dll is bound. In
// the fifth, a bare Pictoforge.dll lets png2dib.dll be bound instead.
INSTANTIATE_TEST_SUITE_P(Frame, ImageLibraries,
                         ::testing::Values(LibraryCase{nullptr, nullptr, false, false},
                                           LibraryCase{"full", nullptr, true, false},
                                           LibraryCase{nullptr, "full", false, true},
                                           LibraryCase{"full", "full", true, false},
                                           // Without its entry points a library counts as absent.
                                           LibraryCase{"bare", "full", false, true},
                                           LibraryCase{nullptr, "bare", false, false}));

class Uninstall : public FacetroveTest {
protected:
    // These are the three text files the uninstaller must delete. other.txt is written beside them
    // to show that nothing else goes.
    static constexpr const char* kFiles[] = {"Facetrove_readme.txt", "Facetrove_changelog.txt", "langpack_Facetrove.txt"};

    void writeAll(const TempFolder& f) {
        for (const char* name : kFiles) facetrove_windows::writeFile(f.file(name), "x");
        facetrove_windows::writeFile(f.file("other.txt"), "x");
    }
    // Each recorded uninstaller call becomes "service wParam lParam", with a null wParam written
    // as "(null)", so the vectors compare directly with the expected lines.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& c : sandbox::uninstallerCalls())
            out.push_back(c.service + " " + c.wParamText.value_or("(null)") + " " + std::to_string(c.lParam));
        return out;
    }
};

TEST_F(Uninstall, DeletesTheTextFilesAndRemovesSettingsOnlyForWordsOneAndOne) {
    const std::vector<std::string> removal = {"PluginUninstaller/RemoveDbModule Facetrove 0",
                                              "PluginUninstaller/RemoveDbModule AvatarsHistory 0",
                                              "PluginUninstaller/RemoveSkinSound AvatarChangedSound 0"};
    struct Words {
        std::int32_t first, second;
        bool removes;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {1, 2, false}, {2, 1, false}, {-1, 1, false}};
    // Every word pair runs twice: through the started plug-in's module, and through the DLL file
    // with no start.
    for (bool loaded : {false, true}) {
        for (const auto& w : cases) {
            SCOPED_TRACE(std::to_string(w.first) + "," + std::to_string(w.second) + (loaded ? " loaded" : " not loaded"));
            host().reset();
            TempFolder folder;
            writeAll(folder);
            sandbox::UninstallRun run;
            run.first = w.first;
            run.second = w.second;
            run.folder = folder.path();
            std::string error;
            if (loaded) {
                sandbox::Plugin* p = start();
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(sandbox::runUninstaller(p->module(), run), 0);
            } else {
                EXPECT_EQ(sandbox::runUninstaller(binPath("facetrove.dll"), run, &error), 0) << error;
            }
            // The files are deleted for every pair, including those that remove no settings.
            for (const char* name : kFiles) EXPECT_FALSE(facetrove_windows::exists(folder.file(name))) << name;
            EXPECT_TRUE(facetrove_windows::exists(folder.file("other.txt")));
            EXPECT_EQ(calls(), w.removes ? removal : std::vector<std::string>{});
        }
    }
}

TEST_F(Uninstall, AFolderWithoutTheFilesOrWithoutATextChangesNothing) {
    TempFolder folder;
    facetrove_windows::writeFile(folder.file("other.txt"), "x");
    sandbox::UninstallRun run;
    run.folder = folder.path();
    std::string error;
    EXPECT_EQ(sandbox::runUninstaller(binPath("facetrove.dll"), run, &error), 0) << error;
    EXPECT_TRUE(facetrove_windows::exists(folder.file("other.txt")));
    // With none of the three files present, the three removal calls are still made.
    EXPECT_THAT(calls(), SizeIs(3)) << "the settings are removed all the same";

    // The recorded calls are cleared, so the second count covers only the run with a null folder
    // text.
    sandbox::uninstallerCalls().clear();
    run.nullFolder = true;
    EXPECT_EQ(sandbox::runUninstaller(binPath("facetrove.dll"), run, &error), 0) << error;
    EXPECT_THAT(calls(), SizeIs(3));
}

TEST_F(Uninstall, PathsThatDoNotFitThe260ByteBufferAreNotCut) {
    // A folder text of 239 characters: the read-me's path (259) fits, the
    // other two would have to be cut. Files at the cut paths must survive.
    TempFolder base;
    std::string folder = base.path();
    const std::size_t target = 239;
    // Each step adds up to 60 'd's and a separator without passing 239. The last step uses exactly
    // the remaining room, and the folder text always ends in a separator, so names can be appended
    // directly.
    while (folder.size() < target) {
        const std::size_t room = target - folder.size() - 1;  // for the separator
        folder += std::string(std::min<std::size_t>(room, 60), 'd') + "\\";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
    }
    ASSERT_EQ(folder.size(), target);
    std::vector<std::string> decoys;
    for (const char* name : kFiles) {
        const std::string full = folder + name;
        // With 239 characters of folder, only Facetrove_readme.txt (20) gives a path of 259 or
        // less. The changelog (262) and the langpack file (261) give paths that are longer.
        if (full.size() <= 259) {
            facetrove_windows::writeFile(full, "x");
        } else {
            // A decoy is the first 259 characters of an over-long path, which is what those paths
            // would become if cut to fit 259 characters plus the terminator.
            decoys.push_back(full.substr(0, 259));
            facetrove_windows::writeFile(decoys.back(), "x");
        }
    }
    ASSERT_EQ(decoys.size(), 2u);
    sandbox::UninstallRun run;
    run.folder = folder;
    std::string error;
    EXPECT_EQ(sandbox::runUninstaller(binPath("facetrove.dll"), run, &error), 0) << error;
    EXPECT_FALSE(facetrove_windows::exists(folder + "Facetrove_readme.txt"));
    for (const auto& d : decoys) EXPECT_TRUE(facetrove_windows::exists(d)) << d;
    // The three settings calls are made even when two of the file paths are too long.
    EXPECT_THAT(calls(), SizeIs(3));
}

}  // namespace
