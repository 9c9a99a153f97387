// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox host is at least as strict as the client: what a plug-in
// leaves behind at Unload is a host error, protocols raise their events from
// threads of their own while the user-interface thread keeps pumping, and the
// popup stand-in passes every message of a popup through its procedure.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "common/win_lock.h"
#include "host/host_records.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "support.h"

using namespace testing_support;
namespace names = host::names;
using ::testing::HasSubstr;

namespace {

class Leftovers : public SandboxTest {};

TEST_F(Leftovers, WhatAPluginLeavesBehindIsAHostErrorOfItsOwn) {
    struct Case {
        int misdeed;
        const char* error;
        // A consequence that may be reported too: the stand-in's own thread
        // can hand the left popup a message (a paint) before the host finds
        // the popup, and that message would reach the unloaded procedure.
        const char* consequence;
    } cases[] = {
        {1, "1 text value(s) of Probe/Text handed out by DB/Contact/GetSetting and never released", nullptr},
        {2, "Probe left the event \"Opt/Initialise\" hooked after Unload", nullptr},
        {3, "Probe left a window open after Unload: class \"Static\" title \"Probe window\"", nullptr},
        {4, "table slot 8 (destroy service) called", nullptr},
        {5, "Probe left a popup open after Unload",
         "for \"Probe\" would reach its procedure after its plug-in Probe was unloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misdeed);
        host().reset();
        db().setText(0, "Probe", "Text", "kept by the host");
        ASSERT_NE(loadPlugin("probe_plugin.dll"), nullptr);
        host().call("Probe/Misbehave", c.misdeed, 0);
        host().finish();
        std::vector<std::string> errors = takeHostErrors();
        if (c.consequence)
            errors.erase(std::remove_if(errors.begin(), errors.end(),
                                        [&](const std::string& e) { return e.find(c.consequence) != std::string::npos; }),
                         errors.end());
        EXPECT_THAT(errors, ElementsAre(HasSubstr(c.error)));
        // The host removed the plug-in's services itself.
        EXPECT_FALSE(host().serviceExists("Probe/Misbehave"));
    }
}

TEST_F(Leftovers, APluginThatTidiesUpLeavesNoError) {
    ASSERT_NE(loadPlugin("probe_plugin.dll"), nullptr);
    host().finish();
    EXPECT_THAT(records().hostErrors, IsEmpty());
    EXPECT_FALSE(host().serviceExists("Probe/Misbehave"));
}

// What the hooks saw, from whatever thread they ran on.
struct Seen {
    win::CriticalSection m;
    std::vector<DWORD> threads;
    std::vector<host::Contact> contacts;
    std::atomic<int> calls{0};
    std::atomic<int> callsInBurst{0};  // made while a burst was still holding them
    HWND window = nullptr;  // a window of the test's thread, sent to from the handler
    LRESULT answer = 0;
};
Seen* g_seen;

host::Result HOST_CDECL recordAck(host::WParam, host::LParam l) {
    if (sandbox::protocols().inBurst()) ++g_seen->callsInBurst;
    const auto* ack = reinterpret_cast<const host::AckRecord*>(l);
    const LRESULT answer = g_seen->window ? SendMessageA(g_seen->window, WM_USER + 7, 0, 0) : 0;
    std::lock_guard<win::CriticalSection> lock(g_seen->m);
    g_seen->threads.push_back(GetCurrentThreadId());
    g_seen->contacts.push_back(ack->contact);
    g_seen->answer = answer;
    ++g_seen->calls;
    return 0;
}

LRESULT CALLBACK answeringWindow(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 7) return static_cast<LRESULT>(GetCurrentThreadId());
    return DefWindowProcA(w, message, wParam, lParam);
}

class ThreadedProtocols : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        g_seen = &seen;
        host().link()->hookEvent(names::kEventProtoAck, recordAck);
    }
    void TearDown() override {
        if (seen.window) DestroyWindow(seen.window);
        SandboxTest::TearDown();
    }
    Seen seen;
};

TEST_F(ThreadedProtocols, AcknowledgementsRunOnTheProtocolsThreadsWhileThisThreadPumps) {
    sandbox::FakeProtocol& p = sandbox::protocols().add("ICQ");
    p.threads = 2;
    WNDCLASSA c{};
    c.lpfnWndProc = answeringWindow;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "AnsweringWindow";
    RegisterClassA(&c);
    seen.window = CreateWindowExA(0, "AnsweringWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, c.hInstance, nullptr);
    ASSERT_NE(seen.window, nullptr);

    // One acknowledgement: raised on a protocol thread, and done when the call returns.
    EXPECT_EQ(sandbox::protocols().ackAvatar("ICQ", 0x1000, 1, std::nullopt), 1);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_NE(seen.threads[0], GetCurrentThreadId());
    EXPECT_EQ(seen.answer, static_cast<LRESULT>(GetCurrentThreadId())) << "the handler's SendMessage reached this thread";

    // A burst: nothing runs until it ends, then all of it on the two threads.
    sandbox::protocols().beginBurst();
    for (host::Contact contact = 0x2000; contact < 0x2000 + 8 * 0x10; contact += 0x10)
        EXPECT_EQ(sandbox::protocols().ackAvatar("ICQ", contact, 1, std::nullopt), -1);
    EXPECT_EQ(seen.calls, 1) << "held until the burst ends";
    sandbox::protocols().endBurst();
    EXPECT_EQ(seen.calls, 9);
    EXPECT_EQ(seen.callsInBurst, 0) << "raised while the burst still held them";
    const std::set<DWORD> threads(seen.threads.begin(), seen.threads.end());
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.count(GetCurrentThreadId()));
}

TEST_F(ThreadedProtocols, StatusChangesAreWrittenFromTheProtocolsThread) {
    sandbox::protocols().add("ICQ").threads = 1;
    const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    host().call(names::kAddToContact, c, "ICQ");
    static DWORD writer;
    writer = 0;
    host().link()->hookEvent(names::kEventSettingChanged, [](host::WParam, host::LParam) -> host::Result {
        writer = GetCurrentThreadId();
        return 0;
    });
    EXPECT_TRUE(sandbox::protocols().setStatus(c, 40072));
    EXPECT_EQ(db().number(c, "ICQ", "Status"), 40072u);
    EXPECT_NE(writer, 0u);
    EXPECT_NE(writer, GetCurrentThreadId());
}

// A popup procedure of the test's own: which messages reach it, and on which thread.
struct PopupLog {
    win::CriticalSection m;
    std::vector<UINT> messages;
    std::set<DWORD> threads;
};
PopupLog* g_popupLog;

LRESULT CALLBACK loggingPopup(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<win::CriticalSection> lock(g_popupLog->m);
        g_popupLog->messages.push_back(message);
        g_popupLog->threads.insert(GetCurrentThreadId());
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

class PopupStandIn : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        g_popupLog = &log;
    }
    std::size_t add(std::int32_t timeout) {
        host::PopupRecord r{};
        lstrcpyA(r.contactName, "Bob");
        lstrcpyA(r.text, "Avatar changed");
        r.windowProcedure = reinterpret_cast<void*>(loggingPopup);
        r.timeout = timeout;
        EXPECT_EQ(host().call(names::kAddPopup, &r, 0), 0);
        return sandbox::popups().shown.size() - 1;
    }
    bool saw(UINT message) {
        std::lock_guard<win::CriticalSection> lock(log.m);
        return std::find(log.messages.begin(), log.messages.end(), message) != log.messages.end();
    }
    PopupLog log;
};

TEST_F(PopupStandIn, EveryMessageOfAPopupGoesThroughItsProcedureOnThePopupThread) {
    const std::size_t i = add(-1);
    EXPECT_TRUE(saw(WM_NCCREATE));
    EXPECT_TRUE(saw(WM_CREATE));
    sandbox::popups().leftClick(i);
    EXPECT_TRUE(saw(WM_COMMAND));
    EXPECT_EQ(sandbox::popups().openCount(), 1u) << "a click alone does not close it: the procedure asks";
    sandbox::popups().send(i, host::kPopupCloseMessage, 0, 0);
    EXPECT_EQ(sandbox::popups().openCount(), 0u);
    EXPECT_TRUE(saw(host::kPopupCloseMessage));
    EXPECT_TRUE(saw(WM_DESTROY));
    EXPECT_TRUE(saw(WM_NCDESTROY));
    std::lock_guard<win::CriticalSection> lock(log.m);
    EXPECT_EQ(log.threads.size(), 1u);
    EXPECT_FALSE(log.threads.count(GetCurrentThreadId())) << "popups live on the popup service's thread";
}

TEST_F(PopupStandIn, ThePopupClosesWhenItsDisplayTimeEnds) {
    const std::size_t permanent = add(-1), timed = add(3);
    HWND w = static_cast<HWND>(sandbox::popups().shown[timed]->window);
    // The display timer's message, as it comes when the time is up.
    SendMessageA(w, WM_TIMER, 1, 0);
    EXPECT_TRUE(saw(WM_TIMER));
    EXPECT_FALSE(sandbox::popups().shown[timed]->open);
    EXPECT_TRUE(sandbox::popups().shown[permanent]->open);
    sandbox::popups().send(permanent, host::kPopupCloseMessage, 0, 0);
}

}  // namespace
