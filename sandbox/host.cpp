// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/host.h"

#include <windows.h>

#include <algorithm>

#include "host/host_names.h"
#include "sandbox/gates.h"
#include "sandbox/intercept.h"
#include "sandbox/plugin.h"
#include "sandbox/services.h"
#include "sandbox/trace.h"

namespace sandbox {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "HostMutex holds a CRITICAL_SECTION");

HostMutex::HostMutex() { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section_)); }

void HostMutex::lock() {
    const unsigned long self = GetCurrentThreadId();
    // Only this thread ever stores its own identifier here.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section_));
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

bool HostMutex::try_lock() {
    const unsigned long self = GetCurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    if (!TryEnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section_))) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void HostMutex::unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section_));
}

HostMutex& hostMutex() {
    // Never destroyed: threads of the host may still take it while the
    // process exits.
    static HostMutex* m = new HostMutex;
    return *m;
}

void hostError(const std::string& what) {
    HostLock lock(hostMutex());
    Host::get().records().hostErrors.push_back(what);
}

void* moduleOf(const void* code) {
    HMODULE m = nullptr;
    if (!code || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     static_cast<LPCSTR>(code), &m))
        return nullptr;
    return m;
}

std::string stoppedPluginAt(const void* code) {
    Host& h = Host::get();
    const auto at = reinterpret_cast<std::uintptr_t>(code);
    HostLock lock(hostMutex());
    for (const auto& m : h.stoppedModules_)
        if (at >= m.begin && at < m.end) return m.plugin;
    return {};
}

namespace {

// The extent of a loaded image, from its own headers.
std::uintptr_t imageSize(void* module) {
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(module) + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

}  // namespace

namespace {

// The plug-ins may use slots 3, 5, 6 and 9 of the table; the others are
// part of its shape only. A call of one is a host error: a plug-in that
// relies on it would fail in a client that gives it nothing there.
void outsideContract(int slot, const char* name) {
    hostError("table slot " + std::to_string(slot) + " (" + name + ") called: the plug-ins may use only slots 3, 5, 6 and 9");
}

void* HOST_CDECL tableCreateEvent(const char*) {
    outsideContract(0, "create event");
    return nullptr;
}
int HOST_CDECL tableDestroyEvent(void*) {
    outsideContract(1, "destroy event");
    return 1;
}
int HOST_CDECL tableNotifyEvent(void*, LParam) {
    outsideContract(2, "notify event");
    return 1;
}
host::HookHandle HOST_CDECL tableHookEvent(const char* name, host::Handler handler) {
    if (!name || !handler) return nullptr;
    return Host::get().hook(name, handler);
}
host::HookHandle HOST_CDECL tableHookEventMessage(const char*, void*, unsigned) {
    outsideContract(4, "hook event with a message");
    return nullptr;
}
int HOST_CDECL tableUnhookEvent(host::HookHandle hook) { return Host::get().unhook(hook) ? 0 : 1; }
host::ServiceHandle HOST_CDECL tableCreateTransientService(const char*, host::Handler) {
    outsideContract(7, "create transient service");
    return nullptr;
}
int HOST_CDECL tableDestroyService(host::ServiceHandle) {
    outsideContract(8, "destroy service");
    return 1;
}
Result HOST_CDECL tableCallService(const char* name, WParam w, LParam l) {
    // A plug-in whose Unload has returned calls nothing any more, even from
    // a thread that was still inside it and whose code it kept loaded.
    const std::string stopped = stoppedPluginAt(__builtin_return_address(0));
    if (!stopped.empty())
        hostError(stopped + " called the host after its Unload (" + std::string(name ? name : "(null)") + ")");
    if (!name) return host::kServiceNotFound;
    return Host::get().callFromTable(name, w, l);
}
int HOST_CDECL tableServiceExists(const char*) {
    outsideContract(10, "service exists");
    return 0;
}
Result HOST_CDECL tableCallServiceSync(const char*, WParam, LParam) {
    outsideContract(11, "call service on the main thread");
    return host::kServiceNotFound;
}

bool isDialog(HWND w) {
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    return std::string(cls) == "#32770";
}

// Whether window `w` (of this process) belongs to `module`: made with its
// instance, or run by a procedure of it.
bool windowOfModule(HWND w, void* module) {
    if (reinterpret_cast<void*>(GetWindowLongPtrA(w, GWLP_HINSTANCE)) == module) return true;
    if (moduleOf(reinterpret_cast<const void*>(GetWindowLongPtrA(w, GWLP_WNDPROC))) == module) return true;
    return isDialog(w) && moduleOf(reinterpret_cast<const void*>(GetWindowLongPtrA(w, DWLP_DLGPROC))) == module;
}

INT_PTR CALLBACK inertDialogProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct WindowSearch {
    void* module;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND w, LPARAM l) {
    auto* search = reinterpret_cast<WindowSearch*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && windowOfModule(w, search->module)) search->found.push_back(w);
    return TRUE;
}

// Windows of `module` still open anywhere in the process, message-only ones
// included.
std::vector<HWND> windowsOf(void* module) {
    WindowSearch search{module, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
        collectWindow(w, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string windowName(HWND w) {
    char cls[64] = "", title[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    return std::string("class \"") + cls + "\" title \"" + title + "\"";
}

}  // namespace

host::ServiceHandle HOST_CDECL tableCreateService(const char* name, host::Handler handler) {
    if (!name || !handler) return nullptr;
    Host& h = Host::get();
    HostLock lock(hostMutex());
    if (h.serviceExists(name)) {
        hostError(std::string("service created twice: ") + name);
        return nullptr;
    }
    auto s = std::make_shared<Host::Service>();
    s->name = name;
    s->fn = [handler](WParam w, LParam l) { return handler(w, l); };
    s->module = moduleOf(reinterpret_cast<const void*>(handler));
    s->underLock = false;  // a plug-in's code
    h.setService(std::move(s));
    h.records().createdServices.push_back(name);
    static std::uintptr_t next = 1;
    return reinterpret_cast<host::ServiceHandle>(next++);
}

Host& Host::get() {
    static Host instance;
    // Installing the services registers parts that call get() again: the
    // flag, not a static initialiser, keeps that recursion from deadlocking.
    if (!instance.installed_) {
        instance.installed_ = true;
        instance.installOwnServices();
    }
    return instance;
}

Host::Host() {
    link_.createEvent = tableCreateEvent;
    link_.destroyEvent = tableDestroyEvent;
    link_.notifyEvent = tableNotifyEvent;
    link_.hookEvent = tableHookEvent;
    link_.hookEventMessage = tableHookEventMessage;
    link_.unhookEvent = tableUnhookEvent;
    link_.createService = tableCreateService;
    link_.createTransientService = tableCreateTransientService;
    link_.destroyService = tableDestroyService;
    link_.callService = tableCallService;
    link_.serviceExists = tableServiceExists;
    link_.callServiceSync = tableCallServiceSync;
}

void Host::addPart(const std::string& name, std::function<void()> reset,
                   std::function<void(JsonWriter&)> dump, std::function<void()> beforeUnload) {
    HostLock lock(hostMutex());
    for (auto& p : parts_)
        if (p.name == name) return;
    parts_.push_back({name, std::move(reset), std::move(dump), std::move(beforeUnload)});
}

void Host::addUnloadCheck(std::function<void(void*, const std::string&)> check) {
    HostLock lock(hostMutex());
    unloadChecks_.push_back(std::move(check));
}

HostPart::HostPart(const std::string& name, std::function<void()> reset, std::function<void(JsonWriter&)> dump,
                   std::function<void()> beforeUnload, std::function<void(void*, const std::string&)> unloadCheck) {
    Host& h = Host::get();
    h.addPart(name, std::move(reset), std::move(dump), std::move(beforeUnload));
    if (unloadCheck) h.addUnloadCheck(std::move(unloadCheck));
}

void Host::reset() {
    unloadAll();
    reportUnreleasedTexts();
    {
        HostLock lock(hostMutex());
        earlierErrors_.insert(earlierErrors_.end(), records_.hostErrors.begin(), records_.hostErrors.end());
        services_.clear();
        servicesChanged();
        hooks_.clear();
        db_.clear();
        records_.clear();
    }
    for (auto& p : parts_)
        if (p.reset) p.reset();
    installOwnServices();
}

std::vector<std::string> Host::takeAllHostErrors() {
    HostLock lock(hostMutex());
    std::vector<std::string> all;
    all.swap(earlierErrors_);
    all.insert(all.end(), records_.hostErrors.begin(), records_.hostErrors.end());
    records_.hostErrors.clear();
    return all;
}

void Host::installOwnServices() {
    installHostServices(*this);
    contactListWindow();
}

void Host::provide(std::string_view name, ServiceFn fn, Locking locking) {
    auto s = std::make_shared<Service>();
    s->name = std::string(name);
    s->fn = std::move(fn);
    s->module = nullptr;
    s->underLock = locking == Locking::UnderLock;
    HostLock lock(hostMutex());
    setService(std::move(s));
}

void Host::setService(std::shared_ptr<const Service> s) {
    HostLock lock(hostMutex());
    // The key views the service's own name: a replaced service takes its
    // key with it.
    services_.erase(s->name);
    const std::string_view key = s->name;
    services_.emplace(key, std::move(s));
    servicesChanged();
}

void Host::withdraw(std::string_view name) {
    HostLock lock(hostMutex());
    auto it = services_.find(name);
    if (it != services_.end()) services_.erase(it);
    servicesChanged();
}

bool Host::serviceExists(std::string_view name) const {
    HostLock lock(hostMutex());
    return services_.find(name) != services_.end();
}

Result Host::call(std::string_view name, WParam w, LParam l) {
    std::unique_lock<HostMutex> lock(hostMutex());
    auto it = services_.find(name);
    if (it == services_.end()) return host::kServiceNotFound;
    return callEntry(it->second, w, l, lock);
}

namespace {

// Whether the zero-terminated `text` is `name`, byte for byte.
bool sameName(const std::string& name, const char* text) {
    for (std::size_t i = 0; i < name.size(); ++i)
        if (text[i] != name[i]) return false;  // a shorter text stops at its zero
    return text[name.size()] == 0;
}

}  // namespace

Result Host::callFromTable(const char* name, WParam w, LParam l) {
    std::unique_lock<HostMutex> lock(hostMutex());
    NameCacheEntry& cached = nameCache_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % 64];
    if (cached.name == name && cached.generation == servicesGeneration_ && sameName((*cached.entry)->name, name))
        return callEntry(*cached.entry, w, l, lock);
    auto it = services_.find(std::string_view(name));
    if (it == services_.end()) return host::kServiceNotFound;
    cached = {name, &it->second, servicesGeneration_};
    return callEntry(it->second, w, l, lock);
}

// Runs a service found under `lock`: one that touches only host state runs
// under it; any other with the lock released, holding its own reference so
// that another thread may replace or withdraw it meanwhile.
Result Host::callEntry(const ServiceEntry& entry, WParam w, LParam l, std::unique_lock<HostMutex>& lock) {
    if (entry->underLock) {
        if (!gates().closed(entry->name)) return entry->fn(w, l);
    }
    const ServiceEntry held = entry;
    lock.unlock();
    gates().passService(held->name);
    if (held->underLock) {
        lock.lock();
        return held->fn(w, l);
    }
    return held->fn(w, l);
}

host::HookHandle Host::hook(std::string_view event, host::Handler handler) {
    HostLock lock(hostMutex());
    hooks_.push_back({nextHookId_, std::string(event), handler});
    return reinterpret_cast<host::HookHandle>(nextHookId_++);
}

bool Host::unhook(host::HookHandle hook) {
    const auto id = reinterpret_cast<std::uintptr_t>(hook);
    HostLock lock(hostMutex());
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.id == id; });
    if (it == hooks_.end()) return false;
    hooks_.erase(it);
    return true;
}

int Host::raise(std::string_view event, WParam w, LParam l) {
    // Handlers may hook or unhook while the event runs, on this thread or
    // another: walk a snapshot and skip those unhooked meanwhile.
    std::vector<std::pair<std::uintptr_t, host::Handler>> snapshot;
    {
        HostLock lock(hostMutex());
        for (const auto& h : hooks_)
            if (h.event == event) snapshot.emplace_back(h.id, h.handler);
    }
    int called = 0;
    for (const auto& [id, handler] : snapshot) {
        {
            HostLock lock(hostMutex());
            const std::uintptr_t want = id;
            if (std::none_of(hooks_.begin(), hooks_.end(), [want](const Hook& x) { return x.id == want; })) continue;
        }
        ++called;
        if (handler(w, l) != 0) break;  // a non-zero result stops the chain
    }
    return called;
}

std::vector<std::string> Host::hookedEvents() const {
    HostLock lock(hostMutex());
    std::vector<std::string> out;
    for (const auto& h : hooks_) out.push_back(h.event);
    return out;
}

Plugin* Host::load(const std::string& dllPath, std::string* error) {
    auto plugin = Plugin::open(dllPath, error);
    if (!plugin) return nullptr;
    Plugin* p = plugin.get();
    {
        // A library that kept itself loaded is the same module again, and
        // runs again.
        HostLock lock(hostMutex());
        const auto begin = reinterpret_cast<std::uintptr_t>(p->module());
        stoppedModules_.erase(std::remove_if(stoppedModules_.begin(), stoppedModules_.end(),
                                             [begin](const StoppedModule& m) { return m.begin == begin; }),
                              stoppedModules_.end());
    }
    plugins_.push_back(std::move(plugin));
    p->load(&link_);
    // The options as a plug-in reads them at its start (the profile's
    // history folder among them).
    traceOptions(false);
    return p;
}

void Host::modulesLoaded() { raise(host::names::kEventModulesLoaded, 0, 0); }

void Host::checkUnloaded(void* module, const std::string& plugin) {
    {
        HostLock lock(hostMutex());
        // The services it created are the host's to remove.
        for (auto it = services_.begin(); it != services_.end();)
            it = it->second->module == module ? services_.erase(it) : std::next(it);
        servicesChanged();
        for (auto it = hooks_.begin(); it != hooks_.end();) {
            if (moduleOf(reinterpret_cast<const void*>(it->handler)) != module) {
                ++it;
                continue;
            }
            hostError(plugin + " left the event \"" + it->event + "\" hooked after Unload");
            it = hooks_.erase(it);
        }
    }
    // A window whose procedure lies in a freed library crashes the client at
    // its next message: report it, then make it inert and close it.
    for (HWND w : windowsOf(module)) {
        hostError(plugin + " left a window open after Unload: " + windowName(w));
        if (isDialog(w)) SetWindowLongPtrA(w, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(inertDialogProcedure));
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
        SendMessageA(w, WM_CLOSE, 0, 0);
    }
    for (const auto& check : unloadChecks_) check(module, plugin);
}

void Host::unloadLast() {
    std::unique_ptr<Plugin> p = std::move(plugins_.back());
    plugins_.pop_back();
    void* module = p->module();
    const std::string name = p->shortName().empty() ? p->path() : p->shortName();
    traceEvent(TraceEvent::UnloadBegin, [&name](TraceEvent& e) { e.text = name; });
    p->stop();
    traceEvent(TraceEvent::UnloadEnd, [&name](TraceEvent& e) { e.text = name; });
    gates().reached(kUnloadedPoint + name);
    if (module) {
        const auto begin = reinterpret_cast<std::uintptr_t>(module);
        HostLock lock(hostMutex());
        stoppedModules_.push_back({begin, begin + imageSize(module), name});
    }
    if (module) checkUnloaded(module, name);
    p.reset();  // frees the library
    // Freed, its addresses may serve another library: only a module that
    // stays mapped (one that kept itself loaded) is remembered.
    const bool keptLoaded = module && moduleOf(module);
    if (keptLoaded) traceKeptLoaded(name);
    if (module && !keptLoaded) {
        HostLock lock(hostMutex());
        stoppedModules_.pop_back();
    }
}

void Host::unloadAll() {
    if (!plugins_.empty())
        for (auto& p : parts_)
            if (p.beforeUnload) p.beforeUnload();
    // Last loaded, first stopped, as the client does.
    while (!plugins_.empty()) unloadLast();
}

void Host::shutdown(unsigned milliseconds) {
    protocolStopWait_ = static_cast<int>(milliseconds);
    unloadAll();
    protocolStopWait_ = -1;
    reportUnreleasedTexts();
}

void Host::finish() {
    unloadAll();
    reportUnreleasedTexts();
}

void* Host::contactListWindow() {
    HostLock lock(hostMutex());
    if (!contactListWindow_ || !IsWindow(static_cast<HWND>(contactListWindow_)))
        contactListWindow_ = CreateWindowExA(0, "STATIC", "Sandbox contact list", WS_OVERLAPPED, 0, 0, 200, 400,
                                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return contactListWindow_;
}

void Host::dump(JsonWriter& out) {
    HostLock lock(hostMutex());
    out.beginObject();
    out.key("plugins").beginArray();
    for (const auto& p : plugins_) p->dump(out);
    out.endArray();
    out.key("hooks").beginArray();
    for (const auto& h : hooks_) out.value(h.event);
    out.endArray();
    out.key("database");
    db_.dump(out);
    out.key("records");
    records_.dump(out);
    for (const auto& p : parts_)
        if (p.dump) {
            out.key(p.name);
            p.dump(out);
        }
    out.endObject();
}

}  // namespace sandbox
