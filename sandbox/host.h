// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox host: a small stand-in for the Miranda IM client that loads the
// plug-in DLLs the way the client does and provides the services, events and
// database that they use. One instance per process (plug-ins reach it through
// plain function pointers), reset between tests.
//
// Like the client, the host may be called from any thread: protocols raise
// acknowledgements and write settings from their own network threads. One
// lock guards the host's state; it is held only while the host touches that
// state, never while a plug-in's code runs (a handler, a service, an
// enumeration callback), so handlers of one event run concurrently on the
// threads that raise it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_api.h"
#include "host/host_call.h"
#include "sandbox/database.h"
#include "sandbox/host_words.h"
#include "sandbox/json.h"
#include "sandbox/records.h"
#include "sandbox/text_keys.h"

namespace sandbox {

using ServiceFn = std::function<Result(WParam, LParam)>;

// The lock of the host's state (see above). Recursive: a host service may use
// another while it holds it. A Windows critical section, as the client's
// locks are, with the owner and depth kept here so that taking it again on
// the owning thread costs no atomic operation: every host call takes it at
// least twice, and winpthreads' recursive mutex made a third of the time of
// a long import.
class HostMutex {
public:
    HostMutex();
    HostMutex(const HostMutex&) = delete;
    HostMutex& operator=(const HostMutex&) = delete;
    void lock();
    // Takes it only when no other thread holds it (again on its owner).
    bool try_lock();
    void unlock();

private:
    alignas(8) unsigned char section_[64];  // a CRITICAL_SECTION (host.cpp)
    std::atomic<unsigned long> owner_{0};   // the owning thread's identifier, 0 when free
    unsigned depth_ = 0;                    // the owner's count of holds
};
HostMutex& hostMutex();
using HostLock = std::lock_guard<HostMutex>;

// Records a misuse of the host by a plug-in (thread-safe).
void hostError(const std::string& what);

// The module that holds `code` (a handler, a window procedure), or null.
void* moduleOf(const void* code);

// The plug-in whose Unload has returned and whose code is still mapped
// (kept loaded by itself) that `code` lies in, or "": nothing of it may run
// for the host any more, whatever is still mapped.
std::string stoppedPluginAt(const void* code);

class Plugin;

class Host {
public:
    static Host& get();

    // Back to a fresh client: plug-ins unloaded, services, hooks, database
    // and records emptied, the host's own services installed again. The host
    // errors recorded until then (those of the unloading included) are kept
    // for takeAllHostErrors: a reset in the middle of a test hides none.
    void reset();
    // Every host error since the last call, across resets.
    std::vector<std::string> takeAllHostErrors();

    host::HostLink* link() { return &link_; }

    // Services. Plug-ins create theirs through the table; the host's own and
    // the stand-ins for other modules (protocols, PopUp, ...) are provided here.
    // A service runs outside the host's lock and takes it itself around what
    // it touches; one marked UnderLock touches only the host's own state and
    // runs no plug-in code (raises no event, calls no callback), so it runs
    // under the lock that finds it: one lock per call instead of two, which
    // is what the database's reads cost in a long import.
    enum class Locking { Own, UnderLock };
    void provide(std::string_view name, ServiceFn fn, Locking locking = Locking::Own);
    void withdraw(std::string_view name);
    bool serviceExists(std::string_view name) const;
    Result call(std::string_view name, WParam w = 0, LParam l = 0);
    // The call of a plug-in through the table: the same, with the name as the
    // plug-in passed it. The plug-ins name their services with the same few
    // texts over and over: the lookup remembers where each text pointed
    // (checked against the name's bytes every time, since a buffer may be
    // reused for another name) until the services change.
    Result callFromTable(const char* name, WParam w, LParam l);
    template <class W, class L>
    Result call(std::string_view name, W w, L l) {
        return call(name, host::toWParam(w), host::toLParam(l));
    }

    // Events: hooks run in the order they were made; an unhooked handler is
    // not called. Returns the number of hooks called.
    host::HookHandle hook(std::string_view event, host::Handler handler);
    bool unhook(host::HookHandle hook);
    int raise(std::string_view event, WParam w = 0, LParam l = 0);
    template <class W, class L>
    int raise(std::string_view event, W w, L l) {
        return raise(event, host::toWParam(w), host::toLParam(l));
    }
    std::vector<std::string> hookedEvents() const;  // one entry per live hook

    // The database and the records: lock hostMutex() around their use while
    // other threads may be calling the host.
    Database& db() { return db_; }
    Records& records() { return records_; }

    // Plug-ins.
    Plugin* load(const std::string& dllPath, std::string* error);
    void modulesLoaded();
    void unloadAll();
    // The part of the client's shutdown that stops its protocols: by
    // default they are let finish (settled); shutdown() waits only so long.
    void setProtocolStopWait(int milliseconds) { protocolStopWait_ = milliseconds; }
    int protocolStopWait() const { return protocolStopWait_; }
    // Stops every plug-in as the client does at exit, then reports what they
    // left behind as host errors: texts handed out and never released, and
    // (checked at each plug-in's unload) hooks, windows and popups of its
    // module. The services a plug-in created are the host's to remove, and
    // it removes them.
    void finish();
    // The client's exit when its protocols do not all stop in time: it waits
    // up to `milliseconds` for their threads, then stops every plug-in even
    // while a protocol thread is still inside one (an acknowledgement caught
    // in a library or a host call), and reports what they left behind.
    void shutdown(unsigned milliseconds);
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

    // The window that "CLUI/GetHwnd" answers with (a hidden top-level window
    // of the thread that reset the host: the user-interface thread).
    void* contactListWindow();

    // JSON of the database and everything recorded.
    void dump(JsonWriter& out);

    // Parts of the host that hold state of their own register a reset and a
    // dump routine here once (HostPart, below, does it where the state lives).
    // `beforeUnload` runs before the plug-ins are stopped, as the client
    // stops its protocols and closes its own windows first.
    void addPart(const std::string& name, std::function<void()> reset,
                 std::function<void(JsonWriter&)> dump, std::function<void()> beforeUnload = nullptr);
    // Checks run right after a plug-in's Unload, before its library is freed:
    // each reports what of `module` is still reachable.
    void addUnloadCheck(std::function<void(void* module, const std::string& plugin)> check);

private:
    Host();
    void installOwnServices();
    void unloadLast();
    void checkUnloaded(void* module, const std::string& plugin);

    struct Service {
        std::string name;  // the table's key views it
        ServiceFn fn;
        void* module;  // the plug-in that created it; null for the host's own
        bool underLock;
    };
    void setService(std::shared_ptr<const Service> s);
    using ServiceEntry = std::shared_ptr<const Service>;
    Result callEntry(const ServiceEntry& entry, WParam w, LParam l, std::unique_lock<HostMutex>& lock);
    void servicesChanged() { ++servicesGeneration_; }
    struct Hook {
        std::uintptr_t id;
        std::string event;
        host::Handler handler;
    };
    struct Part {
        std::string name;
        std::function<void()> reset;
        std::function<void(JsonWriter&)> dump;
        std::function<void()> beforeUnload;
    };
    friend host::ServiceHandle HOST_CDECL tableCreateService(const char*, host::Handler);

    host::HostLink link_{};
    // Shared pointers: a call keeps its service alive while another thread
    // replaces or withdraws it. Hashed: every host call looks its name up.
    std::unordered_map<std::string_view, ServiceEntry, TextHash, TextEqual> services_;
    // Where the table's recent names pointed: valid while the generation is
    // that of the services (every change of services_ counts one up).
    struct NameCacheEntry {
        const char* name = nullptr;
        const ServiceEntry* entry = nullptr;
        std::uint64_t generation = 0;
    };
    NameCacheEntry nameCache_[64];
    std::uint64_t servicesGeneration_ = 1;
    std::vector<Hook> hooks_;
    std::uintptr_t nextHookId_ = 1;
    Database db_;
    Records records_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<Part> parts_;
    std::vector<std::function<void(void*, const std::string&)>> unloadChecks_;
    std::vector<std::string> earlierErrors_;  // recorded before the last reset
    struct StoppedModule {
        std::uintptr_t begin, end;
        std::string plugin;
    };
    std::vector<StoppedModule> stoppedModules_;  // Unload returned, image still mapped
    friend std::string stoppedPluginAt(const void* code);
    void* contactListWindow_ = nullptr;
    bool installed_ = false;
    int protocolStopWait_ = -1;  // -1: settle
};

// A part of the host with state of its own, registered where that state
// lives: a function-local static beside the state, so that the part is
// registered the first time its state is reached, and never twice.
//     Answers& answers() {
//         static Answers a;
//         static const HostPart part("answers", [] { a = Answers(); });
//         return a;
//     }
// `unloadCheck`, when given, is added as Host::addUnloadCheck does.
class HostPart {
public:
    HostPart(const std::string& name, std::function<void()> reset, std::function<void(JsonWriter&)> dump = nullptr,
             std::function<void()> beforeUnload = nullptr,
             std::function<void(void* module, const std::string& plugin)> unloadCheck = nullptr);
};

// A part that records calls: a reset empties the list, and the dump writes it
// as an array of one object per call, whose fields `writeCall` writes.
//     static const CallListPart part("contactWindows", calls, writeContactWindowCall);
template <class Call>
class CallListPart : public HostPart {
public:
    template <class WriteCall>
    CallListPart(const std::string& name, std::vector<Call>& calls, WriteCall writeCall)
        : HostPart(name, [&calls] { calls.clear(); },
                   [&calls, writeCall](JsonWriter& out) { out.objects(calls, writeCall); }) {}
};

}  // namespace sandbox
