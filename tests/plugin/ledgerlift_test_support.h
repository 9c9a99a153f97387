// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Helpers of the import plug-in's tests: a temporary folder for the history
// files that the fixture writer makes, and a sandbox with ledgerlift.dll
// loaded that imports such files through the menu command.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "icq_fixture.h"
#include "sandbox/icq_corp_services.h"
#include "sandbox/langpack.h"
#include "sandbox/services.h"
#include "support.h"

namespace ledgerlift_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using icq_fixture::History;
using icq_fixture::historyOf;
using icq_fixture::Record;
// A record time of the tests' histories: 1 April 2001, 08:00 UTC.
constexpr std::uint32_t kTime = 986112000;

// A fresh folder under the Windows temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int serial = 0;
        path_ = std::string(base) + "ledgerlift-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++serial);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileA((path_ + "\\" + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

class LedgerliftTest : public testing_support::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        plugin_ = loadPlugin("ledgerlift.dll");
        ASSERT_NE(plugin_, nullptr);
    }

    // Writes NAME.dat and NAME.idx and imports them with the menu command.
    std::string write(const icq_fixture::History& h, const std::string& name = "user") {
        const std::string data = temp_.file(name + ".dat");
        EXPECT_TRUE(h.write(data, temp_.file(name + ".idx")));
        return data;
    }
    void importPath(const std::string& dataPath) {
        sandbox::answers().openFile.push_back(dataPath);
        EXPECT_EQ(host().call(host::names::kLedgerliftDoMenu, 0, 0), 0);
    }
    void import(const icq_fixture::History& h) { importPath(write(h)); }
    // A fresh host with the plug-in loaded again: the next case of a table.
    void restart() {
        host().reset();
        plugin_ = loadPlugin("ledgerlift.dll");
        ASSERT_NE(plugin_, nullptr);
        seenBoxes_ = 0;
    }
    void import(const std::vector<icq_fixture::Record>& records) { import(icq_fixture::historyOf(records)); }

    // The text of the only message box shown since the last call.
    std::string onlyBox() {
        const auto& boxes = records().messageBoxes;
        EXPECT_EQ(boxes.size(), seenBoxes_ + 1) << "exactly one new message box";
        if (boxes.size() <= seenBoxes_) return "(no box)";
        const auto& b = boxes.back();
        seenBoxes_ = boxes.size();
        EXPECT_EQ(b.owner, 0u);
        EXPECT_EQ(b.style, 0u);
        return b.text.value_or("(null)");
    }
    std::string lastCaption() {
        const auto& boxes = records().messageBoxes;
        return boxes.empty() ? "(no box)" : boxes.back().caption.value_or("(null)");
    }

    // ICQ Corp contacts in host order.
    std::vector<host::Contact> icqContacts() {
        std::vector<host::Contact> out;
        for (auto c : db().contacts())
            if (db().text(c, "Protocol", "p") == std::optional<std::string>("ICQ Corp")) out.push_back(c);
        return out;
    }
    // The ICQ Corp contact with this "UIN"; 0 when there is none.
    host::Contact byUin(std::uint32_t uin) {
        for (auto c : icqContacts())
            if (db().number(c, "ICQ Corp", "UIN") == uin) return c;
        return 0;
    }
    const sandbox::EventList& events(host::Contact c) { return db().events(c); }

    TempFolder temp_;
    sandbox::Plugin* plugin_ = nullptr;
    std::size_t seenBoxes_ = 0;
};

inline std::string blobText(const sandbox::HistoryEvent& e) { return std::string(e.blob.begin(), e.blob.end()); }

}  // namespace ledgerlift_test
