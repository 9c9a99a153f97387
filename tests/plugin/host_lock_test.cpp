// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The host's lock: taken again by its owner, exclusive across threads, never
// held while a plug-in's code runs, and host calls from several threads at
// once lose nothing (the reads and the contact walk run under the lock that
// finds the service, the writes take it themselves).
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "sandbox/services.h"
#include "support.h"

using namespace testing_support;
namespace names = host::names;

namespace {

// The bound on what must happen: long, as under emulation everything is slow.
constexpr DWORD kLong = 60000;

// A manual-reset event.
class Event {
public:
    Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void set() { SetEvent(handle_); }
    // True when set within `ms`.
    bool wait(DWORD ms = kLong) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE handle_;
};

// A thread of the test, running `body`; its end is awaited when it goes.
class Thread {
public:
    explicit Thread(std::function<void()> body)
        : body_(std::move(body)), handle_(CreateThread(nullptr, 0, &Thread::run, this, 0, nullptr)) {}
    ~Thread() {
        if (handle_) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
        }
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool started() const { return handle_ != nullptr; }
    // True when the thread ended within `ms`.
    bool ended(DWORD ms = kLong) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI run(void* self) {
        static_cast<Thread*>(self)->body_();
        return 0;
    }
    std::function<void()> body_;
    HANDLE handle_;
};

class HostLock : public SandboxTest {};

TEST_F(HostLock, ItsOwnerTakesItAgainAndOtherThreadsWait) {
    Event tried, released, got;
    std::atomic<bool> tookWhileHeld{true};
    std::unique_ptr<Thread> other;
    {
        sandbox::HostLock outer(sandbox::hostMutex());
        {
            sandbox::HostLock inner(sandbox::hostMutex());  // no deadlock on its owner
        }
        other = std::make_unique<Thread>([&] {
            // While this thread still holds it (after releasing it once), another cannot take it.
            if ((tookWhileHeld = sandbox::hostMutex().try_lock())) sandbox::hostMutex().unlock();
            tried.set();
            released.wait();
            sandbox::HostLock lock(sandbox::hostMutex());
            got.set();
        });
        ASSERT_TRUE(other->started());
        EXPECT_TRUE(tried.wait());
        EXPECT_FALSE(tookWhileHeld) << "another thread took the lock while this one still held it (after releasing it once)";
    }
    released.set();
    EXPECT_TRUE(got.wait()) << "the lock, released, was not taken by the thread that waited for it";
    EXPECT_TRUE(other->ended());
}

host::Contact g_contact = 0;

// Writes, events, reads and new contacts from several threads at once.
void hostTraffic(int thread, int count, Event* go) {
    sandbox::Host& h = sandbox::Host::get();
    // All start together, so that their calls overlap.
    go->wait();
    for (int i = 0; i < count; ++i) {
        const std::string name = "t" + std::to_string(thread) + "-" + std::to_string(i);
        host::SettingWrite write{"Lock", name.c_str(), {}};
        write.value.type = host::kTypeDword;
        write.value.dwordValue = static_cast<std::uint32_t>(i);
        h.call(names::kWriteSetting, g_contact, &write);

        std::uint8_t blob[] = {'x', 0};
        host::EventRecord event{};
        event.size = sizeof event;
        event.module = "Lock";
        event.blobSize = sizeof blob;
        event.blob = blob;
        h.call(names::kAddEvent, g_contact, &event);

        host::SettingValue value{};
        value.type = host::kTypeText;
        host::SettingRequest read{"Lock", "shared", &value};
        if (h.call(names::kGetSetting, g_contact, &read) == 0) h.call(names::kFreeVariant, 0, &value);

        h.call(names::kAddContact, 0, 0);
        if (i % 100 == 0)  // the walk, while other threads add contacts
            for (auto c = h.call(names::kFindFirstContact, 0, 0); c; c = h.call(names::kFindNextContact, c, 0)) {
            }
    }
}

TEST_F(HostLock, CallsFromSeveralThreadsAtOnceLoseNothing) {
    const int threads = 4, count = 2000;
    g_contact = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    db().setText(g_contact, "Lock", "shared", "a text read by every thread");
    Event go;
    std::vector<std::unique_ptr<Thread>> running;
    for (int t = 0; t < threads; ++t) running.push_back(std::make_unique<Thread>([t, &go] { hostTraffic(t, count, &go); }));
    go.set();
    for (auto& t : running) EXPECT_TRUE(t->ended(10 * kLong));
    running.clear();

    EXPECT_EQ(db().names(g_contact, "Lock").size(), static_cast<std::size_t>(threads * count + 1));
    EXPECT_EQ(db().events(g_contact).size(), static_cast<std::size_t>(threads * count));
    EXPECT_EQ(db().contacts().size(), static_cast<std::size_t>(threads * count + 1));
    sandbox::HostLock lock(sandbox::hostMutex());
    EXPECT_THAT(sandbox::liveTexts(), IsEmpty()) << "texts not taken back";
}

// Whether another thread gets through a host write and a host read while
// the calling thread is inside a plug-in's code (a handler, a callback). A
// thread stuck behind a held lock finishes once the caller returns: the test
// awaits it afterwards (g_other).
std::unique_ptr<Thread> g_other;
bool othersGetThrough() {
    auto done = std::make_shared<Event>();
    g_other = std::make_unique<Thread>([done] {
        sandbox::Host& h = sandbox::Host::get();
        host::SettingWrite write{"Lock", "from another thread", {}};
        write.value.type = host::kTypeByte;
        write.value.byteValue = 1;
        h.call(names::kWriteSetting, g_contact, &write);
        host::SettingValue value{};
        host::SettingRequest read{"Lock", "from another thread", &value};
        h.call(names::kGetSetting, g_contact, &read);
        done->set();
    });
    return done->wait();
}

bool g_through = false;
host::Result HOST_CDECL pluginService(host::WParam, host::LParam) {
    g_through = othersGetThrough();
    return 0;
}
host::Result HOST_CDECL pluginHook(host::WParam, host::LParam) {
    g_through = othersGetThrough();
    return 0;
}
int HOST_CDECL pluginCallback(const char*, host::LParam) {
    g_through = othersGetThrough();
    return 1;  // once is enough
}

TEST_F(HostLock, IsNeverHeldWhileAPluginsCodeRuns) {
    g_contact = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    db().setByte(g_contact, "Lock", "first", 1);
    host::HostLink* link = host().link();
    link->createService("Lock/Service", pluginService);
    host::HookHandle hook = link->hookEvent("Lock/Event", pluginHook);
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"a service the plug-in created", [] { sandbox::Host::get().call("Lock/Service", 0, 0); }},
        {"a hook on an event the host raises", [] { sandbox::Host::get().raise("Lock/Event", 0, 0); }},
        {"a callback of DB/Contact/EnumSettings",
         [] {
             host::EnumSettingsRecord request{pluginCallback, 0, "Lock", 0};
             sandbox::Host::get().call(names::kEnumSettings, g_contact, &request);
         }},
    };
    for (const auto& c : cases) {
        g_through = false;
        c.run();
        EXPECT_TRUE(g_through) << "another thread's host calls waited while " << c.what << " ran";
        ASSERT_TRUE(g_other && g_other->ended()) << c.what;
        g_other.reset();
    }
    link->unhookEvent(hook);
}

}  // namespace
