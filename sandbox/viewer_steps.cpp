// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps that drive a plug-in's history viewer as a user's clicks
// and keys would, show one page of the options dialog, let the windows draw
// (pause) and capture the screen or one window as a BMP file (screenshot).
// A viewer is found by its caption, which ends with ": " and the contact's
// display name.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "facetrove/resource.h"
#include "host/host_names.h"
#include "sandbox/host.h"
#include "sandbox/options_dialog.h"
#include "sandbox/scenario.h"

namespace sandbox {
namespace {

constexpr int kList = IDC_FT_VIEWER_LIST;

std::string titleOf(HWND w) {
    char text[1024] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

struct ByTitle {
    std::string ending;  // ": name"
    std::string exact;
    HWND found = nullptr;
};

BOOL CALLBACK findTitled(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<ByTitle*>(l);
    const std::string title = titleOf(w);
    const bool match = s->exact.empty()
                           ? title.size() >= s->ending.size() &&
                                 title.compare(title.size() - s->ending.size(), s->ending.size(), s->ending) == 0
                           : title == s->exact;
    if (match && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND viewerOf(const Step& s, const ScenarioContext& ctx) {
    const host::Contact c = ctx.contact(arg(s, 0, "contact"));
    const auto name = Host::get().call(host::names::kGetContactDisplayName, c, 0);
    ByTitle search;
    search.ending = std::string(": ") + (name && name != host::kServiceNotFound ? reinterpret_cast<const char*>(name) : "");
    EnumThreadWindows(GetCurrentThreadId(), findTitled, reinterpret_cast<LPARAM>(&search));
    if (!search.found) throw StepError("no history viewer is open for contact " + s.args[0]);
    return search.found;
}

// Runs the thread's messages for a while, so that windows paint.
void pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

void say(const ScenarioContext& ctx, HWND viewer) {
    HWND list = GetDlgItem(viewer, kList);
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    const int selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    for (int i = 0; i < n; ++i) {
        char line[300] = "";
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        ctx.say(std::string(i == selected ? "  > " : "    ") + line);
    }
    if (n == 0) ctx.say("    (empty)");
}

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The screen's pixels inside `r`, as a 24-bit BMP file.
void captureScreen(const RECT& r, const std::string& path) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) throw StepError("nothing to capture");
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits.data(),
                               reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) throw StepError("the screen could not be read");
    std::string file = "BM";
    put32(file, static_cast<std::uint32_t>(54 + bits.size()));
    put32(file, 0);
    put32(file, 54);
    file.append(reinterpret_cast<const char*>(&header), sizeof header);
    file.append(bits.data(), bits.size());
    std::ofstream out(path, std::ios::binary);
    if (!(out << file)) throw StepError("cannot write " + path);
}

}  // namespace

void captureScreenArea(int left, int top, int width, int height, const std::string& path) {
    captureScreen(RECT{left, top, left + width, top + height}, path);
}

void registerViewerSteps() {
    addStep("viewer-lines", "viewer-lines CONTACT     print the lines of the contact's history viewer (> selected)",
            [](const Step& s, ScenarioContext& ctx) { say(ctx, viewerOf(s, ctx)); });
    addStep("viewer-select", "viewer-select CONTACT N  click line N (0 = the top) of the contact's history viewer",
            [](const Step& s, ScenarioContext& ctx) {
                HWND viewer = viewerOf(s, ctx);
                HWND list = GetDlgItem(viewer, kList);
                const long long n = number(arg(s, 1, "line"), "line");
                if (SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(n), 0) == LB_ERR)
                    throw StepError("the viewer has no line " + s.args[1]);
                SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                say(ctx, viewer);
            });
    addStep("viewer-click", "viewer-click CONTACT CONTROL   click a button of the viewer (1018 OK, 1020 preview, 1022 Delete)",
            [](const Step& s, ScenarioContext& ctx) {
                HWND viewer = viewerOf(s, ctx);
                HWND button = GetDlgItem(viewer, static_cast<int>(number(arg(s, 1, "control"), "control")));
                if (!button) throw StepError("the viewer has no control " + s.args[1]);
                SendMessageA(button, BM_CLICK, 0, 0);
                if (IsWindow(viewer)) say(ctx, viewer);
            });
    addStep("viewer-key", "viewer-key CONTACT delete   press the Delete key in the viewer's list",
            [](const Step& s, ScenarioContext& ctx) {
                if (arg(s, 1, "key") != "delete") throw StepError("only the delete key is known");
                HWND viewer = viewerOf(s, ctx);
                HWND list = GetDlgItem(viewer, kList);
                SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0x00530001);
                SendMessageA(list, WM_KEYUP, VK_DELETE, 0xC0530001);
                say(ctx, viewer);
            });
    addStep("viewer-close", "viewer-close CONTACT     close the contact's history viewer (its close box)",
            [](const Step& s, ScenarioContext& ctx) { SendMessageA(viewerOf(s, ctx), WM_CLOSE, 0, 0); });
    addStep("options-page", "options-page GROUP/TITLE  show that page of the open options dialog (grown to hold all of it)",
            [](const Step& s, ScenarioContext&) {
                OptionsDialog& d = OptionsDialog::get();
                const std::string& name = arg(s, 0, "page (Group/Title)");
                const auto slash = name.find('/');
                const int i = !d.isOpen() || slash == std::string::npos
                                  ? -1
                                  : d.find(name.substr(0, slash), name.substr(slash + 1));
                if (i < 0) throw StepError("no options page " + name + " (is the options dialog open?)");
                d.select(static_cast<std::size_t>(i));
                // As the client sizes its dialog to its largest page, the
                // dialog grows until the whole page is inside it.
                HWND dialog = static_cast<HWND>(d.window());
                HWND page = static_cast<HWND>(d.page(static_cast<std::size_t>(i)));
                RECT pageRect, client, frame;
                if (!page || !GetWindowRect(page, &pageRect) || !GetClientRect(dialog, &client)) return;
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&pageRect), 2);
                const int wider = pageRect.right + 8 - client.right, taller = pageRect.bottom + 40 - client.bottom;
                if (wider <= 0 && taller <= 0) return;
                GetWindowRect(dialog, &frame);
                SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + (wider > 0 ? wider : 0),
                             frame.bottom - frame.top + (taller > 0 ? taller : 0), SWP_NOMOVE | SWP_NOZORDER);
            });
    addStep("pause", "pause MILLISECONDS       run the windows' messages for a while (let them paint)",
            [](const Step& s, ScenarioContext&) { pump(static_cast<DWORD>(number(arg(s, 0, "milliseconds"), "milliseconds"))); });
    addStep("screenshot", "screenshot FILE.bmp [\"WINDOW TITLE\"]   capture the screen, or that window, as a BMP file",
            [](const Step& s, ScenarioContext& ctx) {
                RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
                if (s.args.size() > 1) {
                    ByTitle search;
                    search.exact = s.args[1];
                    EnumThreadWindows(GetCurrentThreadId(), findTitled, reinterpret_cast<LPARAM>(&search));
                    if (!search.found) throw StepError("no visible window titled \"" + s.args[1] + "\"");
                    SetForegroundWindow(search.found);
                    RedrawWindow(search.found, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
                    pump(300);
                    GetWindowRect(search.found, &r);
                } else {
                    pump(300);
                }
                const std::string path = ctx.outPath(arg(s, 0, "file"));
                captureScreen(r, path);
                ctx.say("  screen captured to " + path);
            });
}

}  // namespace sandbox
