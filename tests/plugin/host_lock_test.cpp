// The host's lock: taken again by its owner, exclusive across threads, never
// held while a plug-in's code runs, and host calls from several threads at
// once lose nothing (the reads and the contact walk run under the lock that
// finds the service, the writes take it themselves).
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/win_thread.h"
#include "host/host_records.h"
#include "sandbox/services.h"
#include "support.h"

using namespace testing_support;
namespace names = host::names;

namespace {

class HostLock : public SandboxTest {};

TEST_F(HostLock, ItsOwnerTakesItAgainAndOtherThreadsWait) {
    std::atomic<bool> waiting{false}, got{false};
    win::Thread other;
    {
        sandbox::HostLock outer(sandbox::hostMutex());
        {
            sandbox::HostLock inner(sandbox::hostMutex());  // no deadlock on its owner
        }
        other = win::Thread([&] {
            waiting = true;
            sandbox::HostLock lock(sandbox::hostMutex());
            got = true;
        });
        while (!waiting) Sleep(1);
        Sleep(50);
        EXPECT_FALSE(got) << "another thread took the lock while this one still held it (after releasing it once)";
    }
    other.join();
    EXPECT_TRUE(got);
}

host::Contact g_contact = 0;
std::atomic<int> g_ready{0};

// Writes, events, reads and new contacts from several threads at once.
void hostTraffic(int thread, int threads, int count) {
    sandbox::Host& h = sandbox::Host::get();
    // All start together, so that their calls overlap.
    ++g_ready;
    while (g_ready < threads) Sleep(0);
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
    g_ready = 0;
    g_contact = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    db().setText(g_contact, "Lock", "shared", "a text read by every thread");
    std::vector<win::Thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back([=] { hostTraffic(t, threads, count); });
    for (auto& t : running) t.join();

    EXPECT_EQ(db().names(g_contact, "Lock").size(), static_cast<std::size_t>(threads * count + 1));
    EXPECT_EQ(db().events(g_contact).size(), static_cast<std::size_t>(threads * count));
    EXPECT_EQ(db().contacts().size(), static_cast<std::size_t>(threads * count + 1));
    sandbox::HostLock lock(sandbox::hostMutex());
    EXPECT_THAT(sandbox::liveTexts(), IsEmpty()) << "texts not taken back";
}

// Whether another thread gets through a host write and a host read while
// the calling thread is inside a plug-in's code (a handler, a callback).
bool othersGetThrough() {
    std::atomic<bool> done{false};
    win::Thread other([&] {
        sandbox::Host& h = sandbox::Host::get();
        host::SettingWrite write{"Lock", "from another thread", {}};
        write.value.type = host::kTypeByte;
        write.value.byteValue = 1;
        h.call(names::kWriteSetting, g_contact, &write);
        host::SettingValue value{};
        host::SettingRequest read{"Lock", "from another thread", &value};
        h.call(names::kGetSetting, g_contact, &read);
        done = true;
    });
    for (int i = 0; i < 5000 && !done; ++i) Sleep(1);
    const bool through = done;
    // A thread stuck behind a held lock finishes once the caller returns.
    other.detach();
    return through;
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
    }
    link->unhookEvent(hook);
}

}  // namespace
