// The sandbox host: a small stand-in for the Miranda IM client that loads the
// plug-in DLLs the way the client does and provides the services, events and
// database that they use. One instance per process (plug-ins reach it through
// plain function pointers), reset between tests.
#pragma once

#include <functional>
#include <type_traits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "sandbox/database.h"
#include "sandbox/json.h"
#include "sandbox/records.h"

namespace sandbox {

using host::Contact;
using host::LParam;
using host::Result;
using host::WParam;

using ServiceFn = std::function<Result(WParam, LParam)>;

class Plugin;

class Host {
public:
    static Host& get();

    // Back to a fresh client: plug-ins unloaded, services, hooks, database
    // and records emptied, the host's own services installed again.
    void reset();

    host::HostLink* link() { return &link_; }

    // Services. Plug-ins create theirs through the table; the host's own and
    // the stand-ins for other modules (protocols, PopUp, ...) are provided here.
    void provide(const std::string& name, ServiceFn fn);
    void withdraw(const std::string& name);
    bool serviceExists(const std::string& name) const;
    Result call(const std::string& name, WParam w = 0, LParam l = 0);
    template <class W, class L>
    Result call(const std::string& name, W w, L l) {
        return call(name, toWParam(w), toLParam(l));
    }

    // Events: hooks run in the order they were made; an unhooked handler is
    // not called. Returns the number of hooks called.
    host::HookHandle hook(const std::string& event, host::Handler handler);
    bool unhook(host::HookHandle hook);
    int raise(const std::string& event, WParam w = 0, LParam l = 0);
    template <class W, class L>
    int raise(const std::string& event, W w, L l) {
        return raise(event, toWParam(w), toLParam(l));
    }
    std::vector<std::string> hookedEvents() const;  // one entry per live hook

    Database& db() { return db_; }
    Records& records() { return records_; }

    // Plug-ins.
    Plugin* load(const std::string& dllPath, std::string* error);
    void modulesLoaded();
    void unloadAll();
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

    // The window that "CLUI/GetHwnd" answers with (a hidden top-level window).
    void* contactListWindow();

    // JSON of the database and everything recorded.
    void dump(JsonWriter& out);

    // Parts of the host that hold state of their own register a reset and a
    // dump routine here once.
    // `beforeUnload` runs before the plug-ins are stopped: windows whose
    // procedures live in a plug-in must be gone before its library is.
    void addPart(const std::string& name, std::function<void()> reset,
                 std::function<void(JsonWriter&)> dump, std::function<void()> beforeUnload = nullptr);

private:
    Host();
    template <class T>
    static WParam toWParam(T v) {
        if constexpr (std::is_pointer_v<T>) return reinterpret_cast<WParam>(v);
        else return static_cast<WParam>(v);
    }
    template <class T>
    static LParam toLParam(T v) {
        if constexpr (std::is_pointer_v<T>) return reinterpret_cast<LParam>(v);
        else return static_cast<LParam>(v);
    }
    void installOwnServices();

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

    host::HostLink link_{};
    std::map<std::string, ServiceFn> services_;
    std::vector<Hook> hooks_;
    std::uintptr_t nextHookId_ = 1;
    Database db_;
    Records records_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<Part> parts_;
    void* contactListWindow_ = nullptr;
    bool installed_ = false;
};

}  // namespace sandbox
