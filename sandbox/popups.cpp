#include "sandbox/popups.h"

#include <windows.h>

#include <cstring>

#include "host/host_names.h"
#include "sandbox/host.h"

namespace sandbox {
namespace {

constexpr char kPopupClass[] = "SandboxPopup";

PopupShown* byWindow(HWND w) {
    for (auto& p : popups().shown)
        if (p->window == w) return p.get();
    return nullptr;
}

// Whether `code` still lies in a loaded module: a popup must not call into
// a plug-in that the host has freed.
bool loaded(const void* code) {
    HMODULE m = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(code), &m) != 0;
}

LRESULT CALLBACK popupWindow(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    PopupShown* p = byWindow(w);
    switch (message) {
    case WM_COMMAND:
    case WM_CONTEXTMENU:
        if (!p || !p->open || !p->record.windowProcedure) return 0;
        if (!loaded(p->record.windowProcedure)) {
            Host::get().records().hostErrors.push_back("popup clicked after its plug-in was freed");
            return 0;
        }
        return CallWindowProcA(reinterpret_cast<WNDPROC>(p->record.windowProcedure), w, message, wParam, lParam);
    case host::kPopupCloseMessage:
        if (p) {
            ++p->closeRequests;
            if (p->open) {
                p->open = false;
                DestroyWindow(w);
            }
        }
        return 0;
    default:
        return DefWindowProcA(w, message, wParam, lParam);
    }
}

void registerClass() {
    static bool done = false;
    if (done) return;
    WNDCLASSA c{};
    c.lpfnWndProc = popupWindow;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = kPopupClass;
    done = RegisterClassA(&c) != 0;
}

Result addPopup(WParam w, LParam) {
    auto* record = reinterpret_cast<const host::PopupRecord*>(w);
    if (!record) return -1;
    auto p = std::make_unique<PopupShown>();
    std::memcpy(&p->record, record, sizeof p->record);
    registerClass();
    p->window = CreateWindowExA(WS_EX_TOOLWINDOW, kPopupClass, p->record.contactName, WS_POPUP, 0, 0, 200, 60,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    p->open = p->window != nullptr;
    popups().shown.push_back(std::move(p));
    return popups().shown.back()->open ? 0 : -1;
}

Result popupContact(WParam w, LParam) {
    PopupShown* p = byWindow(reinterpret_cast<HWND>(w));
    return p ? static_cast<Result>(p->record.contact) : 0;
}

}  // namespace

Popups& popups() {
    static Popups p;
    static bool registered = [] {
        Host::get().addPart("popups", [] { p.clear(); }, [](JsonWriter& out) { p.dump(out); });
        return true;
    }();
    (void)registered;
    return p;
}

bool Popups::send(std::size_t index, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (index >= shown.size() || !shown[index]->open) return false;
    SendMessageA(static_cast<HWND>(shown[index]->window), message, wParam, lParam);
    return true;
}

bool Popups::leftClick(std::size_t index) { return send(index, WM_COMMAND, 0, 0); }

bool Popups::rightClick(std::size_t index) {
    if (index >= shown.size()) return false;
    return send(index, WM_CONTEXTMENU, reinterpret_cast<std::uintptr_t>(shown[index]->window), -1);
}

std::size_t Popups::openCount() const {
    std::size_t n = 0;
    for (const auto& p : shown) n += p->open ? 1 : 0;
    return n;
}

void Popups::clear() {
    for (auto& p : shown)
        if (p->open) {
            p->open = false;
            DestroyWindow(static_cast<HWND>(p->window));
        }
    shown.clear();
}

void Popups::install() {
    Host& h = Host::get();
    h.provide(host::names::kAddPopup, addPopup);
    h.provide(host::names::kPopupGetContact, popupContact);
}

void Popups::dump(JsonWriter& out) const {
    out.beginArray();
    for (const auto& p : shown) {
        const host::PopupRecord& r = p->record;
        out.beginObject();
        out.field("contact", static_cast<std::uint64_t>(r.contact));
        out.field("icon", reinterpret_cast<std::uintptr_t>(r.icon));
        out.field("name", p->name()).field("text", p->text());
        out.field("backgroundColour", r.backgroundColour).field("textColour", r.textColour);
        out.field("windowProcedure", r.windowProcedure != nullptr);
        out.field("pluginData", reinterpret_cast<std::uintptr_t>(r.pluginData));
        out.field("timeout", r.timeout);
        out.field("open", p->open).field("closeRequests", p->closeRequests);
        out.endObject();
    }
    out.endArray();
}

}  // namespace sandbox
