// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/options_dialog.h"

#include <windows.h>

#include <cstring>

#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/langpack.h"

namespace sandbox {
namespace names = host::names;
namespace {

constexpr char kDialogClass[] = "SandboxOptionsDialog";
// The Apply button's identifier sits apart from the list's and from IDOK and IDCANCEL, so each
// WM_COMMAND in optionsDialogProc can be told apart by its low word.
constexpr int kListId = 100, kOkId = IDOK, kCancelId = IDCANCEL, kApplyId = 101;
// The list box starts at x 8 and is 160 wide, ending at 168; pages are placed 8 units past it.
constexpr int kPageX = 176, kPageY = 8;

// A null string gives std::nullopt, so a page without a title or group stays distinct from one
// whose title or group is empty.
Text text(const char* s) { return s ? Text(s) : std::nullopt; }

// What the window services saw, for tests and the JSON dump.
struct WindowRecords {
    // Dialog handles are kept, but the dump reports only how many there were.
    std::vector<std::uint64_t> translatedDialogs;
    std::vector<std::pair<std::string, bool>> bitmapsLoaded;  // path, loaded
    int positionsSaved = 0, positionsRestored = 0;
};
// The HostPart gets a callback that replaces the records with fresh ones and one that writes the
// count of translated dialogs, each bitmap path with its outcome, and both position counters.
WindowRecords& windowRecords() {
    static WindowRecords r;
    static const HostPart part("windows", [] { r = WindowRecords(); }, [](JsonWriter& out) {
        out.beginObject();
        out.field("translatedDialogs", static_cast<std::uint64_t>(r.translatedDialogs.size()));
        out.key("bitmapsLoaded").objects(r.bitmapsLoaded, [](JsonWriter& out, const std::pair<std::string, bool>& b) {
            out.field("path", b.first).field("loaded", b.second);
        });
        out.field("positionsSaved", r.positionsSaved).field("positionsRestored", r.positionsRestored);
        out.endObject();
    });
    return r;
}

// The picker's colour lives in the window's GWLP_USERDATA: kColourPickerSet stores lParam and
// repaints, kColourPickerGet returns it. A disabled picker is painted in the button-face colour
// with a gray frame instead of its colour with a black one.
LRESULT CALLBACK colourPickerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kColourPickerSet:
        SetWindowLongPtrA(w, GWLP_USERDATA, lp);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case kColourPickerGet:
        return GetWindowLongPtrA(w, GWLP_USERDATA);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        const bool enabled = IsWindowEnabled(w);
        // A new brush is made on each paint and deleted right after FillRect.
        HBRUSH fill = CreateSolidBrush(enabled ? static_cast<COLORREF>(GetWindowLongPtrA(w, GWLP_USERDATA))
                                               : GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &r, fill);
        DeleteObject(fill);
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(enabled ? BLACK_BRUSH : GRAY_BRUSH)));
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ENABLE:
        // The picker repaints so that its enabled or disabled look follows the change; the message
        // still goes on to DefWindowProcA.
        InvalidateRect(w, nullptr, TRUE);
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// Every message goes to the single OptionsDialog instance. PSM_CHANGED from a page counts a change
// and enables Apply; OK applies and then closes; Cancel and WM_CLOSE close without applying.
LRESULT CALLBACK optionsDialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    OptionsDialog& d = OptionsDialog::get();
    switch (msg) {
    case 0x0468:  // PSM_CHANGED
        d.markChanged();
        EnableWindow(GetDlgItem(w, kApplyId), TRUE);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == kListId && HIWORD(wp) == LBN_SELCHANGE) {
            // lParam is the list's handle. With nothing selected, LB_GETCURSEL returns -1, which
            // becomes an index that matches no page, so select hides them all.
            d.select(static_cast<std::size_t>(SendMessageA(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0)));
        } else if (LOWORD(wp) == kApplyId) {
            d.apply();
        } else if (LOWORD(wp) == kOkId) {
            d.apply();
            d.close();
        } else if (LOWORD(wp) == kCancelId) {
            d.close();
        }
        return 0;
    case WM_CLOSE:
        d.close();
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// Both installWindowServices and open call this; the static flag makes the registration happen
// only once.
void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSA picker = {};
    // Global: the pages' templates live in the plug-in's module.
    picker.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    picker.lpfnWndProc = colourPickerProc;
    picker.hInstance = GetModuleHandleA(nullptr);
    picker.hCursor = LoadCursor(nullptr, IDC_ARROW);
    picker.lpszClassName = "ColourPicker";
    RegisterClassA(&picker);

    WNDCLASSA dialog = {};
    dialog.lpfnWndProc = optionsDialogProc;
    dialog.hInstance = GetModuleHandleA(nullptr);
    dialog.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    dialog.hCursor = LoadCursor(nullptr, IDC_ARROW);
    dialog.lpszClassName = kDialogClass;
    RegisterClassA(&dialog);
}

// The page's template made into a child template: the client shows pages
// inside its own dialog, whatever frame the template asks for.
std::vector<std::uint8_t> childTemplate(HINSTANCE instance, std::uintptr_t id) {
    // The page's template is looked up by its integer identifier in the module that added the
    // page.
    HRSRC r = FindResourceA(instance, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!r) return {};
    HGLOBAL g = LoadResource(instance, r);
    const auto* p = static_cast<const std::uint8_t*>(LockResource(g));
    const DWORD size = SizeofResource(instance, r);
    // Anything shorter than 18 bytes is not taken as a template; the empty result makes open
    // report the page as not created.
    if (!p || size < 18) return {};
    std::vector<std::uint8_t> t(p, p + size);
    // An extended template starts with version 1 and signature 0xFFFF, and its style follows the
    // help ID and extended style at offset 12; a plain template starts with its style.
    const bool extended = t[0] == 1 && t[1] == 0 && t[2] == 0xFF && t[3] == 0xFF;
    DWORD style;
    const std::size_t at = extended ? 12 : 0;
    std::memcpy(&style, &t[at], 4);
    // Frame flags are stripped and WS_CHILD added so the page sits inside the dialog; WS_VISIBLE
    // is stripped too, so every page starts hidden until select shows it. The edit is made on a
    // copy of the resource bytes.
    style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE);
    style |= WS_CHILD;
    std::memcpy(&t[at], &style, 4);
    return t;
}

// The comparison ignores case; class names longer than 63 characters are cut short before
// comparing.
bool isClass(HWND w, const char* name) {
    char cls[64];
    return GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, name) == 0;
}

void translateText(HWND w) {
    char buf[1024];
    // Windows with no text, or whose text cannot be read, are left alone; at most 1023 characters
    // are read.
    if (!GetWindowTextA(w, buf, sizeof buf) || !buf[0]) return;
    // Text without a translation is left as it is; unlike the translate-string service, nothing is
    // recorded here.
    if (const std::string* tr = langPack().find(buf)) SetWindowTextA(w, tr->c_str());
}

struct TranslateContext {
    // A zero-terminated list of control identifiers to leave untranslated; it may be null.
    const int* ignore;
};

// Always returns TRUE so the enumeration goes on over every descendant; ignored identifiers are
// checked before the class test.
BOOL CALLBACK translateChild(HWND w, LPARAM lp) {
    auto* c = reinterpret_cast<TranslateContext*>(lp);
    const int id = GetDlgCtrlID(w);
    for (const int* i = c->ignore; i && *i; ++i)
        if (*i == id) return TRUE;
    // Edit fields and lists hold data, not captions.
    if (isClass(w, "Edit") || isClass(w, "ListBox") || isClass(w, "ComboBox")) return TRUE;
    translateText(w);
    return TRUE;
}

}  // namespace

OptionsDialog& OptionsDialog::get() {
    static OptionsDialog d;
    // The HostPart receives three callbacks: reset, a JSON dump and close.
    static const HostPart part("options", [] { d.reset(); }, [](JsonWriter& out) { d.dump(out); }, [] { d.close(); });
    return d;
}

// Every call is recorded in calls_, but only a call carrying the token of the opening in progress,
// which must be nonzero, is shown as a page. A page added outside open, or with another token, is
// recorded but never shown.
void OptionsDialog::addPage(std::uintptr_t token, const OptionPageCall& page) {
    calls_.push_back(page);
    if (token == token_ && token_) current_.push_back(page);
}

// Any earlier dialog is closed first. Handlers of "Opt/Initialise" must pass the new token back as
// wParam. current_ is read right after the raise, so only pages added by the time it returns are
// shown.
bool OptionsDialog::open() {
    close();
    registerClasses();
    current_.clear();
    token_ = reinterpret_cast<std::uintptr_t>(this) ^ 0x5a5a;
    Host::get().raise(names::kEventOptionsInitialise, token_, 0);
    HWND w = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kDialogClass, "Miranda IM Options",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 40, 40, 580, 430, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!w) return false;
    window_ = w;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY,
                                8, 8, 160, 350, w, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
    list_ = list;
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    const struct {
        int id;
        const char* text;
        int x;
    } buttons[] = {{kOkId, "OK", 310}, {kCancelId, "Cancel", 395}, {kApplyId, "Apply", 480}};
    for (const auto& b : buttons) {
        HWND bw = CreateWindowExA(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, b.x, 368, 78, 24, w,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
        SendMessageA(bw, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    // Apply stays disabled until a page sends PSM_CHANGED.
    EnableWindow(GetDlgItem(w, kApplyId), FALSE);
    for (const auto& p : current_) {
        // A page with group "Network" and title "ICQ" is listed as "Network/ICQ"; without a group
        // only the title is shown.
        const std::string label = (p.group ? *p.group + "/" : "") + (p.title ? *p.title : "");
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        auto* instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(p.instance));
        const auto t = childTemplate(instance, p.templateId);
        HWND page = nullptr;
        // The page is created with the dialog as its parent, so its WM_INITDIALOG runs now and its
        // PSM_CHANGED messages reach optionsDialogProc.
        if (!t.empty())
            page = CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), w,
                                              reinterpret_cast<DLGPROC>(static_cast<std::uintptr_t>(p.procedure)), 0);
        // A page that could not be created is reported but still stored as null, so list entries,
        // current_ and pageWindows_ keep the same indices.
        if (!page) hostError("options page could not be created: " + label);
        // The template's own size is kept; only the position is set, to the right of the list.
        if (page) SetWindowPos(page, nullptr, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pageWindows_.push_back(page);
    }
    // Filling the pages at their initialisation may have sent PSM_CHANGED:
    // the client counts from the moment the dialog is shown.
    changed_ = 0;
    // Apply is disabled again, since a PSM_CHANGED sent during page initialisation will have
    // enabled it.
    EnableWindow(GetDlgItem(w, kApplyId), FALSE);
    select(0);
    ShowWindow(w, SW_SHOWNORMAL);
    // Returns false only when no page was added; a page whose creation failed still leaves a null
    // entry behind.
    return !pageWindows_.empty();
}

// The handle is checked with IsWindow as well, so a dialog window that has been destroyed counts
// as closed.
bool OptionsDialog::isOpen() const { return window_ && IsWindow(static_cast<HWND>(window_)); }

// An index past the last page hides every page.
void OptionsDialog::select(std::size_t index) {
    for (std::size_t i = 0; i < pageWindows_.size(); ++i)
        if (pageWindows_[i]) ShowWindow(static_cast<HWND>(pageWindows_[i]), i == index ? SW_SHOW : SW_HIDE);
    if (list_) SendMessageA(static_cast<HWND>(list_), LB_SETCURSEL, index, 0);
}

// Comparing an empty Text with any string fails, so a page without a group or title is never
// found. The index matches select and page, because current_ and pageWindows_ are filled in step.
int OptionsDialog::find(const std::string& group, const std::string& title) const {
    for (std::size_t i = 0; i < current_.size(); ++i)
        if (current_[i].group == group && current_[i].title == title) return static_cast<int>(i);
    return -1;
}

// Each page with a window gets PSN_APPLY through SendMessageA, which returns only after the page
// has handled it. The change count is then cleared and Apply disabled. With the dialog closed
// there are no pages, so only the count is cleared.
void OptionsDialog::apply() {
    for (void* p : pageWindows_) {
        if (!p) continue;
        NMHDR hdr = {};
        hdr.hwndFrom = static_cast<HWND>(window_);
        hdr.idFrom = 0;
        hdr.code = static_cast<UINT>(-202);  // PSN_APPLY
        SendMessageA(static_cast<HWND>(p), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
    }
    changed_ = 0;
    if (window_) EnableWindow(GetDlgItem(static_cast<HWND>(window_), kApplyId), FALSE);
}

// The click is posted to the dialog's queue and reaches optionsDialogProc as an Apply only when
// the dialog's thread next takes its messages; nothing is posted while the dialog is closed.
void OptionsDialog::postApply() {
    if (isOpen()) PostMessageA(static_cast<HWND>(window_), WM_COMMAND, MAKEWPARAM(kApplyId, BN_CLICKED), 0);
}

void OptionsDialog::close() {
    // Destroying the dialog destroys its child pages too. Clearing the token afterwards stops
    // later calls carrying the old token from being shown; calls_ is kept.
    if (window_ && IsWindow(static_cast<HWND>(window_))) DestroyWindow(static_cast<HWND>(window_));
    window_ = nullptr;
    list_ = nullptr;
    pageWindows_.clear();
    current_.clear();
    token_ = 0;
}

// On top of close, this forgets every recorded "Opt/AddPage" call and the change count.
void OptionsDialog::reset() {
    close();
    calls_.clear();
    changed_ = 0;
}

void OptionsDialog::dump(JsonWriter& out) const {
    out.beginObject();
    // The dump lists every page added since the reset, not only those of the open dialog.
    out.key("pagesAdded").objects(calls_, [](JsonWriter& out, const OptionPageCall& p) {
        out.field("size", p.size).field("position", p.position).field("title", p.title);
        out.field("template", static_cast<std::uint64_t>(p.templateId)).field("group", p.group);
        out.field("flags", p.flags);
    });
    out.field("open", isOpen()).field("changed", changed_);
    out.endObject();
}

void installWindowServices(Host& h) {
    // Calling the singletons here registers their HostParts before any service can run.
    OptionsDialog::get();
    windowRecords();
    registerClasses();
    // wParam is the dialog token from "Opt/Initialise". Returns 1 for a null request and 0
    // otherwise; pointers and handles are kept as integers.
    h.provide(names::kAddOptionPage, [](WParam w, LParam l) -> Result {
        auto* p = reinterpret_cast<const host::OptionPage*>(l);
        if (!p) return 1;
        OptionPageCall c;
        c.size = p->size;
        c.position = p->position;
        c.title = text(p->title);
        c.procedure = reinterpret_cast<std::uintptr_t>(p->dialogProcedure);
        c.templateId = reinterpret_cast<std::uintptr_t>(p->dialogTemplate);
        c.instance = reinterpret_cast<std::uintptr_t>(p->instance);
        c.icon = reinterpret_cast<std::uintptr_t>(p->icon);
        c.group = text(p->group);
        c.groupPosition = p->groupPosition;
        c.groupIcon = reinterpret_cast<std::uintptr_t>(p->groupIcon);
        c.flags = p->flags;
        c.expertOnlyDown = p->expertOnlyDown;
        c.expertOnlyRight = p->expertOnlyRight;
        c.expertOnlyControls = reinterpret_cast<std::uintptr_t>(p->expertOnlyControls);
        c.expertOnlyCount = p->expertOnlyControlCount;
        c.dialogToken = w;
        OptionsDialog::get().addPage(w, c);
        return 0;
    });

    h.provide(names::kTranslateDialog, [](WParam, LParam l) -> Result {
        auto* t = reinterpret_cast<const host::DialogTranslation*>(l);
        // The request's size must equal the structure's exactly; a wrong size, a null request or a
        // missing window returns 1.
        if (!t || t->size != static_cast<std::int32_t>(sizeof(host::DialogTranslation)) || !t->window) return 1;
        HWND dialog = static_cast<HWND>(t->window);
        {
            HostLock lock(hostMutex());
            // Only the record is made under the host lock; the window calls that follow run
            // outside it.
            windowRecords().translatedDialogs.push_back(reinterpret_cast<std::uintptr_t>(dialog));
        }
        translateText(dialog);
        TranslateContext ctx{t->ignoreControls};
        EnumChildWindows(dialog, translateChild, reinterpret_cast<LPARAM>(&ctx));
        return 0;
    });

    // Uses the normal-position rectangle, so a minimised or maximised window saves its restored
    // place. With prefix "main" the keys are "mainx", "mainy", "mainwidth" and "mainheight"; a
    // negative coordinate is stored as its unsigned 32-bit value and restored by the cast back to
    // int.
    h.provide(names::kSaveWindowPos, [](WParam, LParam l) -> Result {
        auto* p = reinterpret_cast<const host::WindowPosition*>(l);
        if (!p || !p->window || !p->module || !p->prefix) return 1;
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        if (!GetWindowPlacement(static_cast<HWND>(p->window), &wp)) return 1;
        const RECT& r = wp.rcNormalPosition;
        const std::string prefix = p->prefix;
        const struct {
            const char* key;
            LONG value;
        } values[] = {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
        HostLock lock(hostMutex());
        for (const auto& v : values)
            Host::get().db().setDword(p->contact, p->module, prefix + v.key, static_cast<std::uint32_t>(v.value));
        ++windowRecords().positionsSaved;
        return 0;
    });

    h.provide(names::kRestoreWindowPos, [](WParam flags, LParam l) -> Result {
        auto* p = reinterpret_cast<const host::WindowPosition*>(l);
        if (!p || !p->window || !p->module || !p->prefix) return 1;
        const std::string prefix = p->prefix;
        std::optional<std::uint32_t> x, y, cx, cy;
        {
            HostLock lock(hostMutex());
            Database& db = Host::get().db();
            x = db.number(p->contact, p->module, prefix + "x");
            y = db.number(p->contact, p->module, prefix + "y");
            cx = db.number(p->contact, p->module, prefix + "width");
            cy = db.number(p->contact, p->module, prefix + "height");
        }
        // All four values must be stored; otherwise the result is 1 and the window is left as it
        // is.
        if (!x || !y || !cx || !cy) return 1;
        // Flag 1 keeps the window's size, flag 2 its position, as the client's.
        UINT swp = SWP_NOZORDER | SWP_NOACTIVATE;
        if (flags & 1) swp |= SWP_NOSIZE;
        if (flags & 2) swp |= SWP_NOMOVE;
        // With both flags set nothing changes, yet the call still counts as a restore and returns
        // 0.
        SetWindowPos(static_cast<HWND>(p->window), nullptr, static_cast<int>(*x), static_cast<int>(*y),
                     static_cast<int>(*cx), static_cast<int>(*cy), swp);
        HostLock lock(hostMutex());
        ++windowRecords().positionsRestored;
        return 0;
    });

    // The bitmap is loaded from the file at that path; each attempt is recorded with whether it
    // succeeded, and the handle, or 0 when loading failed, is returned.
    h.provide(names::kLoadBitmap, [](WParam, LParam l) -> Result {
        auto* path = reinterpret_cast<const char*>(l);
        if (!path) return 0;
        HANDLE b = LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        HostLock lock(hostMutex());
        windowRecords().bitmapsLoaded.emplace_back(path, b != nullptr);
        return reinterpret_cast<Result>(b);
    });
}

}  // namespace sandbox
