// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the static run-time of our DLLs needs in any client process
// (common/dll_runtime.cpp).
//
// Another module brought MinGW's shared GCC run-time (libgcc_s_dw2-1.dll on
// i686, libgcc_s_seh-1.dll on x86-64) before our DLLs or after them, as
// another plug-in or the client itself may: every exception inside the
// plug-ins and the image libraries still reaches its catch, and each
// failure ends as it does in any other process. (i686 unwinds with DWARF
// tables that each DLL registers as it starts; x86-64 with SEH, where
// nothing is registered, so there the cases only hold.) A throw that misses
// its catch ends the whole process: the test program then stops with exit
// status 3 (abort) after the name of the path it drove.
//
// Windows XP's loader runs no TLS callbacks for a DLL loaded with
// LoadLibrary: threads that threw inside the plug-in still leave nothing
// behind when they end.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/win_thread.h"
#include "facetrove/image_library_api.h"
#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "icq_fixture.h"
#include "sandbox/heap_calls.h"

using namespace testing_support;
using facetrove_windows::TempFolder;
namespace names = host::names;

namespace {

// Found by the build in the toolchain's own folder (the compiler's
// -print-file-name); empty when the compiler named none.
const char kSharedRunTime[] = SHARED_GCC_RUNTIME;
const char kSharedRunTimeName[] = SHARED_GCC_RUNTIME_NAME;

const char* const kOurDlls[] = {"facetrove.dll", "ledgerlift.dll", "Pictoforge.dll", "png2dib.dll"};

// A picture whose pixels (37 x 23 x 4 bytes) no other allocation of the DLLs has the size of.
constexpr int kWidth = 37, kHeight = 23;
constexpr std::size_t kPixelBytes = kWidth * kHeight * 4;
// The block in which facetrove reads an arrived file to digest it.
constexpr std::size_t kReadBlock = 64 * 1024;

// Names the path it drives on standard error as well: if a throw misses its
// catch, that is the last thing the process says.
struct Step : testing::ScopedTrace {
    explicit Step(const char* what) : testing::ScopedTrace(__FILE__, __LINE__, what) {
        std::fprintf(stderr, "  driving: %s\n", what);
        std::fflush(stderr);
    }
};

template <class Fn>
Fn entry(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class SharedGccRunTime : public FacetroveTest {
protected:
    void TearDown() override {
        for (HMODULE m : libraries_) FreeLibrary(m);
        libraries_.clear();
        FacetroveTest::TearDown();
        // The plug-ins are gone, and with them their hold on the run-time.
        if (runTime_) FreeLibrary(runTime_);
    }

    void loadSharedRunTime() {
        ASSERT_NE(kSharedRunTime[0], '\0')
            << "the toolchain's " << kSharedRunTimeName
            << " was not found at configure time: the compiler's -print-file-name names none "
               "(it comes with the package gcc-mingw-w64-i686-win32-runtime or gcc-mingw-w64-x86-64-win32-runtime)";
        runTime_ = LoadLibraryA(kSharedRunTime);
        ASSERT_NE(runTime_, nullptr) << "cannot load " << kSharedRunTime << " (error " << GetLastError() << ")";
        ASSERT_EQ(GetModuleHandleA(kSharedRunTimeName), runTime_);
    }

    // Both plug-ins as the client loads them, and the image libraries as
    // facetrove binds them, their heap calls seen by the sandbox.
    void loadOurs() {
        db().setText(0, kModule, "History_Folder", temp_.file("History\\"));
        db().setByte(0, kModule, "Avatars_History", 1);
        contact_ = addContact("ICQ", 321);
        ASSERT_NE(start(), nullptr);
        ASSERT_NE(loadPlugin("ledgerlift.dll"), nullptr);
        for (const char* name : {"Pictoforge.dll", "png2dib.dll"}) {
            HMODULE m = LoadLibraryA(binPath(name).c_str());
            ASSERT_NE(m, nullptr) << name;
            sandbox::patchImports(m);
            libraries_.push_back(m);
        }
    }

    // Ledgerlift: the process runs short of memory for a record's text. The
    // import ends in its failure box with what it had imported.
    void importRunsOutOfMemory() {
        const Step step("ledgerlift: an import short of memory");
        const std::string longText(40000, 'x');
        const std::string data = temp_.file("user.dat");
        ASSERT_TRUE(icq_fixture::historyOf({{1, 31, "first"}, {1, 32, longText}, {1, 33, "never"}})
                        .write(data, temp_.file("user.idx")));
        sandbox::refuseHeapSizes(longText.size(), longText.size() + 100);
        sandbox::answers().openFile.push_back(data);
        const std::size_t boxesBefore = records().messageBoxes.size();
        EXPECT_EQ(host().call(names::kLedgerliftDoMenu, 0, 0), 0);
        sandbox::refuseHeapSizes(0, 0);
        ASSERT_EQ(records().messageBoxes.size(), boxesBefore + 1);
        EXPECT_EQ(records().messageBoxes.back().text,
                  "Import failed! An unexpected error stopped the import\r\nNot enough memory\r\n"
                  "Imported before the failure:\r\nContacts created: 1\r\nEvents added: 1");
        EXPECT_TRUE(DeleteFileA(data.c_str())) << "the files are closed";
    }

    // Facetrove: an arrival on a protocol thread finds no memory to read
    // the file in. The contact's picture is set, nothing goes into the
    // history, and the next arrival is stored as usual.
    void arrivalRunsOutOfMemory() {
        const Step step("facetrove: an arrival short of memory");
        const host::Contact c = contact_;
        const std::string path = temp_.file("avatar.png");
        facetrove_windows::writeFile(path, facetrove_windows::pngBytes(kWidth, kHeight, 0x336699));
        sandbox::refuseHeapSizes(kReadBlock, kReadBlock + 1);
        protocols().ackAvatar("ICQ", c, host::kAckSuccess, path);
        sandbox::refuseHeapSizes(0, 0);
        EXPECT_EQ(db().text(c, "ContactPhoto", "File"), path);
        EXPECT_THAT(facetrove_windows::filesUnder(temp_.file("History\\")), IsEmpty());
        protocols().ackAvatar("ICQ", c, host::kAckSuccess, path);
        EXPECT_THAT(facetrove_windows::filesUnder(temp_.file("History\\")), SizeIs(1));
    }

    // The image libraries: a conversion and a preview without memory for
    // the picture's pixels answer 0 and leave nothing; with it, they work.
    void imageLibrariesRunOutOfMemory() {
        const Step step("the image libraries short of memory");
        const std::string png = facetrove_windows::pngBytes(kWidth, kHeight, 0x336699);
        const std::string source = temp_.file("picture.png"), converted = temp_.file("converted.bmp");
        facetrove_windows::writeFile(source, png);
        const auto saveFile = entry<SaveFileFn>(libraries_.at(0), "SaveFile");
        const auto mempng2dib = entry<Mempng2dibFn>(libraries_.at(1), "mempng2dib");
        ASSERT_NE(saveFile, nullptr);
        ASSERT_NE(mempng2dib, nullptr);
        const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "pixels refused" : "pixels given");
            sandbox::refuseHeapSizes(refused ? kPixelBytes : 0, refused ? kPixelBytes + 1 : 0);
            EXPECT_EQ(saveFile(source.c_str(), converted.c_str(), kImageBmp, 90), refused ? 0 : 1);
            EXPECT_EQ(facetrove_windows::exists(converted), !refused);
            void* dib = reinterpret_cast<void*>(1);
            EXPECT_EQ(mempng2dib(bytes, static_cast<unsigned>(png.size()), &dib), refused ? 0 : 1);
            EXPECT_EQ(dib == nullptr, refused);
            if (dib) GlobalFree(dib);
            sandbox::refuseHeapSizes(0, 0);
        }
    }

    void failEveryWay() {
        importRunsOutOfMemory();
        arrivalRunsOutOfMemory();
        imageLibrariesRunOutOfMemory();
    }

    TempFolder temp_;
    host::Contact contact_ = 0;
    HMODULE runTime_ = nullptr;
    std::vector<HMODULE> libraries_;
};

TEST_F(SharedGccRunTime, LoadedBeforeOurDlls) {
    for (const char* dll : kOurDlls) ASSERT_EQ(GetModuleHandleA(dll), nullptr) << dll << " is loaded already";
    ASSERT_EQ(GetModuleHandleA(kSharedRunTimeName), nullptr) << "the run-time is loaded already";
    ASSERT_NO_FATAL_FAILURE(loadSharedRunTime());
    ASSERT_NO_FATAL_FAILURE(loadOurs());
    failEveryWay();
}

TEST_F(SharedGccRunTime, LoadedAfterOurDlls) {
    ASSERT_EQ(GetModuleHandleA(kSharedRunTimeName), nullptr) << "the run-time is loaded already";
    ASSERT_NO_FATAL_FAILURE(loadOurs());
    ASSERT_NO_FATAL_FAILURE(loadSharedRunTime());
    failEveryWay();
}

// A copy of a DLL of the bin folder without its TLS directory: the loader
// then runs none of its TLS callbacks, as XP's LoadLibrary does.
bool copyWithoutTlsCallbacks(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(&bytes[dos->e_lfanew]);
    IMAGE_DATA_DIRECTORY& tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (!tls.VirtualAddress) return false;  // nothing to take away: the case would prove nothing
    tls = IMAGE_DATA_DIRECTORY{};
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class XpLoader : public FacetroveTest {
protected:
    TempFolder temp_;
};

TEST_F(XpLoader, ThreadsThatThrewInThePluginLeaveNothingBehind) {
    const std::string copy = temp_.file("facetrove.dll");
    ASSERT_TRUE(copyWithoutTlsCallbacks(binPath("facetrove.dll"), copy));
    db().setText(0, kModule, "History_Folder", temp_.file("History\\"));
    db().setByte(0, kModule, "Avatars_History", 1);
    protocols().add("ICQ");  // no threads of its own: it acknowledges on the caller's
    const host::Contact c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    host().call(names::kAddToContact, c, "ICQ");
    protocols().find("ICQ")->identifiers[c] = sandbox::ContactIdentifier::dword(321);
    std::string error;
    ASSERT_NE(host().load(copy, &error), nullptr) << error;
    host().modulesLoaded();
    const std::string path = temp_.file("avatar.png");
    facetrove_windows::writeFile(path, facetrove_windows::pngBytes(kWidth, kHeight, 0x336699));

    // Each arrival on a thread of its own, without memory to read the file
    // in: the throw gives the thread the exception machinery's state.
    sandbox::refuseHeapSizes(kReadBlock, kReadBlock + 1);
    auto arrivalsOnThreads = [&](int threads) {
        for (int i = 0; i < threads; ++i) {
            win::Thread t([&] { protocols().ackAvatar("ICQ", c, host::kAckSuccess, path); });
            t.join();
        }
        const sandbox::HeapCalls h = sandbox::heapCalls();
        return static_cast<std::int64_t>(h.allocations - h.refused - h.frees);  // blocks not freed
    };
    const std::int64_t afterOne = arrivalsOnThreads(1);  // and whatever the plug-in keeps for good
    const std::int64_t afterFive = arrivalsOnThreads(4);
    sandbox::refuseHeapSizes(0, 0);
    EXPECT_EQ(sandbox::heapCalls().refused, 5u) << "each arrival ran short of memory";
    EXPECT_EQ(afterFive - afterOne, 0) << "blocks left by four more threads that ended";
    EXPECT_EQ(db().text(c, "ContactPhoto", "File"), path);
    EXPECT_THAT(facetrove_windows::filesUnder(temp_.file("History\\")), IsEmpty());
}

}  // namespace
