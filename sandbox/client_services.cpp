// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The client's own services that are neither database nor language pack:
// menus, the contact-list window, window lists and sounds.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/services.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace names = host::names;
namespace {

Text text(const char* s) { return s ? Text(s) : std::nullopt; }

ServiceFn addMenuItem(const char* kind, std::vector<MenuItemCall> Records::*list) {
    return [kind, list](WParam, LParam l) -> Result {
        auto* m = reinterpret_cast<const host::MenuItem*>(l);
        if (!m) return 0;
        MenuItemCall c;
        c.kind = kind;
        c.size = m->size;
        c.text = text(m->text);
        c.flags = m->flags;
        c.position = m->position;
        c.icon = reinterpret_cast<std::uintptr_t>(m->icon);
        c.service = text(m->service);
        c.popupName = text(m->popupName);
        c.popupPosition = m->popupPosition;
        c.hotKey = m->hotKey;
        c.protocol = text(m->protocol);
        HostLock lock(hostMutex());
        auto& v = Host::get().records().*list;
        v.push_back(std::move(c));
        return static_cast<Result>(v.size());
    };
}

// Window lists: list handle -> (window, contact) entries.
struct WindowLists {
    std::vector<std::vector<host::WindowListEntry>> lists;
};
WindowLists& windowLists() {
    static WindowLists w;
    static const HostPart part("windowLists", [] { w = WindowLists(); });
    return w;
}
std::vector<host::WindowListEntry>* listOf(const void* handle) {
    const auto i = reinterpret_cast<std::uintptr_t>(handle);
    auto& all = windowLists().lists;
    return i >= 1 && i <= all.size() ? &all[i - 1] : nullptr;
}

}  // namespace

void installClientServices(Host& h) {
    windowLists();
    h.provide(names::kAddMainMenuItem, addMenuItem("main", &Records::mainMenu));
    h.provide(names::kAddContactMenuItem, addMenuItem("contact", &Records::contactMenu));
    h.provide(names::kGetContactListWindow,
              [](WParam, LParam) -> Result { return reinterpret_cast<Result>(Host::get().contactListWindow()); });

    h.provide(names::kAllocWindowList, [](WParam, LParam) -> Result {
        HostLock lock(hostMutex());
        auto& all = windowLists().lists;
        all.emplace_back();
        return static_cast<Result>(all.size());
    });
    h.provide(names::kAddToWindowList, [](WParam, LParam l) -> Result {
        auto* e = reinterpret_cast<const host::WindowListEntry*>(l);
        HostLock lock(hostMutex());
        auto* list = e ? listOf(e->list) : nullptr;
        if (!list) return 1;
        list->push_back(*e);
        if (tracing()) {
            const TraceOptions o = optionsNow();
            traceEvent(TraceEvent::ViewerListed, [&](TraceEvent& t) {
                t.contact = e->contact;
                t.window = e->window;
                t.text = o.folder;
            });
        }
        return 0;
    });
    h.provide(names::kRemoveFromWindowList, [](WParam w, LParam l) -> Result {
        HostLock lock(hostMutex());
        auto* list = listOf(reinterpret_cast<void*>(w));
        if (!list) return 1;
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const host::WindowListEntry& e) { return e.window == reinterpret_cast<void*>(l); });
        if (it == list->end()) return 1;
        list->erase(it);
        traceEvent(TraceEvent::ViewerUnlisted, [l](TraceEvent& t) { t.window = reinterpret_cast<void*>(l); });
        return 0;
    });
    h.provide(names::kFindWindowInList, [](WParam w, LParam l) -> Result {
        HostLock lock(hostMutex());
        auto* list = listOf(reinterpret_cast<void*>(w));
        if (!list) return 0;
        for (const auto& e : *list)
            if (e.contact == static_cast<host::Contact>(l)) return reinterpret_cast<Result>(e.window);
        return 0;
    });

    h.provide(names::kAddSound, [](WParam, LParam l) -> Result {
        auto* s = reinterpret_cast<const host::SoundDescription*>(l);
        if (!s) return 1;
        HostLock lock(hostMutex());
        Host::get().records().soundsAdded.push_back({s->size, text(s->name), text(s->description), text(s->defaultFile)});
        return 0;
    });
    h.provide(names::kPlaySound, [](WParam, LParam l) -> Result {
        auto* name = reinterpret_cast<const char*>(l);
        if (!name) return 1;
        HostLock lock(hostMutex());
        Host::get().records().soundsPlayed.push_back(name);
        traceEvent(TraceEvent::Sound, [name](TraceEvent& t) { t.text = name; });
        return 0;
    });
}

}  // namespace sandbox
