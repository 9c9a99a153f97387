#include "sandbox/host.h"

#include <windows.h>

#include <algorithm>

#include "host/host_names.h"
#include "sandbox/intercept.h"
#include "sandbox/plugin.h"
#include "sandbox/services.h"

namespace sandbox {
namespace {

// The entry-point table: plain functions over the one host of the process.
void* HOST_CDECL tableCreateEvent(const char*) { return nullptr; }
int HOST_CDECL tableDestroyEvent(void*) { return 1; }
int HOST_CDECL tableNotifyEvent(void*, LParam) { return 1; }
host::HookHandle HOST_CDECL tableHookEvent(const char* name, host::Handler handler) {
    if (!name || !handler) return nullptr;
    return Host::get().hook(name, handler);
}
host::HookHandle HOST_CDECL tableHookEventMessage(const char*, void*, unsigned) { return nullptr; }
int HOST_CDECL tableUnhookEvent(host::HookHandle hook) { return Host::get().unhook(hook) ? 0 : 1; }
host::ServiceHandle HOST_CDECL tableCreateService(const char* name, host::Handler handler) {
    if (!name || !handler) return nullptr;
    Host& h = Host::get();
    if (h.serviceExists(name)) {
        h.records().hostErrors.push_back(std::string("service created twice: ") + name);
        return nullptr;
    }
    h.provide(name, [handler](WParam w, LParam l) { return handler(w, l); });
    h.records().createdServices.push_back(name);
    static std::uintptr_t next = 1;
    return reinterpret_cast<host::ServiceHandle>(next++);
}
int HOST_CDECL tableDestroyService(host::ServiceHandle) { return 0; }
Result HOST_CDECL tableCallService(const char* name, WParam w, LParam l) {
    if (!name) return host::kServiceNotFound;
    return Host::get().call(name, w, l);
}
int HOST_CDECL tableServiceExists(const char* name) { return name && Host::get().serviceExists(name) ? 1 : 0; }

}  // namespace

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
    link_.createTransientService = tableCreateService;
    link_.destroyService = tableDestroyService;
    link_.callService = tableCallService;
    link_.serviceExists = tableServiceExists;
    link_.callServiceSync = tableCallService;
}

void Host::addPart(const std::string& name, std::function<void()> reset,
                   std::function<void(JsonWriter&)> dump, std::function<void()> beforeUnload) {
    for (auto& p : parts_)
        if (p.name == name) return;
    parts_.push_back({name, std::move(reset), std::move(dump), std::move(beforeUnload)});
}

void Host::reset() {
    unloadAll();
    services_.clear();
    hooks_.clear();
    db_.clear();
    records_.clear();
    for (auto& p : parts_)
        if (p.reset) p.reset();
    installOwnServices();
}

void Host::installOwnServices() { installHostServices(*this); }

void Host::provide(const std::string& name, ServiceFn fn) { services_[name] = std::move(fn); }

void Host::withdraw(const std::string& name) { services_.erase(name); }

bool Host::serviceExists(const std::string& name) const { return services_.count(name) != 0; }

Result Host::call(const std::string& name, WParam w, LParam l) {
    auto it = services_.find(name);
    if (it == services_.end()) return host::kServiceNotFound;
    // A copy: the service may replace itself or others while it runs.
    ServiceFn fn = it->second;
    return fn(w, l);
}

host::HookHandle Host::hook(const std::string& event, host::Handler handler) {
    hooks_.push_back({nextHookId_, event, handler});
    return reinterpret_cast<host::HookHandle>(nextHookId_++);
}

bool Host::unhook(host::HookHandle hook) {
    const auto id = reinterpret_cast<std::uintptr_t>(hook);
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.id == id; });
    if (it == hooks_.end()) return false;
    hooks_.erase(it);
    return true;
}

int Host::raise(const std::string& event, WParam w, LParam l) {
    // Handlers may hook or unhook while the event runs: walk a snapshot and
    // skip those unhooked meanwhile.
    std::vector<Hook> snapshot;
    for (const auto& h : hooks_)
        if (h.event == event) snapshot.push_back(h);
    int called = 0;
    for (const auto& h : snapshot) {
        const bool live = std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook& x) { return x.id == h.id; });
        if (!live) continue;
        ++called;
        if (h.handler(w, l) != 0) break;  // a non-zero result stops the chain
    }
    return called;
}

std::vector<std::string> Host::hookedEvents() const {
    std::vector<std::string> out;
    for (const auto& h : hooks_) out.push_back(h.event);
    return out;
}

Plugin* Host::load(const std::string& dllPath, std::string* error) {
    auto plugin = Plugin::open(dllPath, error);
    if (!plugin) return nullptr;
    Plugin* p = plugin.get();
    plugins_.push_back(std::move(plugin));
    p->load(&link_);
    return p;
}

void Host::modulesLoaded() { raise(host::names::kEventModulesLoaded, 0, 0); }

void Host::unloadAll() {
    if (!plugins_.empty())
        for (auto& p : parts_)
            if (p.beforeUnload) p.beforeUnload();
    // Last loaded, first stopped, as the client does.
    while (!plugins_.empty()) {
        plugins_.back()->unload();
        plugins_.pop_back();
    }
}

void* Host::contactListWindow() {
    if (!contactListWindow_ || !IsWindow(static_cast<HWND>(contactListWindow_)))
        contactListWindow_ = CreateWindowExA(0, "STATIC", "Sandbox contact list", WS_OVERLAPPED, 0, 0, 200, 400,
                                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return contactListWindow_;
}

void Host::dump(JsonWriter& out) {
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
