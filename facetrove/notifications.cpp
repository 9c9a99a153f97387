// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Telling the user that a contact's avatar changed or was removed, by the
// change sound and a popup, and turning clicks on such a popup into actions.
// Every step reads the options afresh.
#include "facetrove/notifications.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "facetrove/entry_guard.h"
#include "facetrove/host_calls.h"
#include "facetrove/interface_thread.h"
#include "facetrove/lifetime.h"
#include "facetrove/plugin_state.h"
#include "facetrove/viewer.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace names = host::names;
namespace {

constexpr std::int32_t kPermanent = -1;
// How long Unload lets a popup service take to answer a close request.
constexpr DWORD kCloseRequestMs = 200;

// Marks the popups whose procedure is ours (the value: our module), so that
// Unload can find those still open: the popup service owns their windows
// and would otherwise pass their next message to a freed library.
constexpr char kPopupProperty[] = "Facetrove.Popup";

BOOL CALLBACK collectOwnPopup(HWND w, LPARAM l) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && GetPropA(w, kPopupProperty) == moduleInstance())
        // No exception may unwind through user32's frames.
        guarded(0, [&] {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
            return 0;
        });
    return TRUE;
}

std::vector<HWND> openPopups() {
    std::vector<HWND> open;
    EnumWindows(collectOwnPopup, reinterpret_cast<LPARAM>(&open));
    return open;
}

// Copies `text` into a field of `size` bytes, cut to size - 1 characters.
void copyCut(char* field, std::size_t size, const char* text) {
    const std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

void setColours(const PluginOptions& o, host::PopupRecord& record) {
    if (o.Windows_Colors) {
        record.backgroundColour = GetSysColor(COLOR_BTNFACE);
        record.textColour = GetSysColor(COLOR_WINDOWTEXT);
    } else if (o.Default_Colors) {
        record.backgroundColour = 0;  // both 0: the popup service's own colours
        record.textColour = 0;
    } else {
        record.backgroundColour = o.Background_Color;
        record.textColour = o.Text_Color;
    }
}

std::int32_t displayTime(const PluginOptions& o) {
    switch (o.Timeout) {
    case 1: return o.Delay;
    case 2: return kPermanent;
    default: return 0;  // the popup service's own time
    }
}

}  // namespace

void playChangeSound() { callService(names::kPlaySound, 0, "AvatarChangedSound"); }

void showAvatarPopup(const PluginOptions& o, host::Contact contact, bool changed) {
    const char* name = textResult(callService(names::kGetContactDisplayName, contact, 0));
    if (!name) return;
    const char* protocol = contactProtocol(contact);
    if (!protocol) return;

    host::PopupRecord record;
    std::memset(&record, 0, sizeof record);
    record.contact = contact;
    const std::uint16_t status = readWord(contact, protocol, "Status", host::kStatusOnline);
    record.icon = reinterpret_cast<void*>(callService(names::kLoadProtoIcon, protocol, status));
    copyCut(record.contactName, sizeof record.contactName, name);
    copyCut(record.text, sizeof record.text, translate(changed ? "Avatar changed" : "Avatar removed"));
    setColours(o, record);
    record.windowProcedure = reinterpret_cast<void*>(popupWindowProcedure);
    record.pluginData = nullptr;
    record.timeout = displayTime(o);
    callService(names::kAddPopup, &record, 0);
}

void notificationDecision(const PluginOptions& o, host::Contact contact, host::Result requestResult) {
    if (requestResult == host::kAvatarNone) {
        // Only an avatar that the plug-in saw arrive can be reported removed,
        // and only once.
        if (readByte(contact, kModule, kAvatarFlagKey, 0) == 0) return;
        deleteSetting(contact, kModule, kAvatarFlagKey);
        playChangeSound();
        if (o.Popup_Enable) showAvatarPopup(o, contact, false);
        if (o.Remove) deleteSetting(contact, kContactPhotoModule, kContactPhotoFile);
    } else if (requestResult == host::kAvatarWillFetch && o.Popup_Notify == 0) {
        playChangeSound();
        if (o.Popup_Enable) showAvatarPopup(o, contact, true);
    }
}

LRESULT CALLBACK popupWindowProcedure(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counted whatever the plug-in's state: Unload waits until no popup's
    // message is inside this procedure, its popups' last ones included.
    const Entry entry(true);
    guarded(0, [&] {
        // The mark goes with the window whatever the plug-in's state: work
        // that Unload waits for may still show a popup, which Unload must
        // then find and close.
        if (message != WM_NCDESTROY && !GetPropA(popup, kPopupProperty)) SetPropA(popup, kPopupProperty, moduleInstance());
        if (message == WM_COMMAND || message == WM_CONTEXTMENU) {
            // Once Unload has begun a click runs no action; it still closes
            // the popup (one shown by work that Unload waited for may be
            // permanent).
            if (entry.admitted()) {
                const auto contact = static_cast<WPARAM>(callService(names::kPopupGetContact, popup, 0));
                const PluginOptions o = optionsSnapshot();
                const unsigned action = message == WM_COMMAND ? o.Left_Click : o.Right_Click;
                // Only the four actions travel: another number (a hand-edited
                // setting) could be a system message that closes the action window.
                if (action <= kActionShowDetails) SendMessageA(actionWindow(), action, contact, 0);
            }
            SendMessageA(popup, host::kPopupCloseMessage, 0, 0);
        }
        return 0;
    });
    const LRESULT result = DefWindowProcA(popup, message, wParam, lParam);
    // Unmarked only as the procedure is done with the window's last message.
    if (message == WM_NCDESTROY) RemovePropA(popup, kPopupProperty);
    return result;
}

LRESULT CALLBACK actionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto contact = static_cast<host::Contact>(wParam);
    guarded(0, [&] {
        switch (message) {
        case kActionViewHistory: openViewer(contact, 0); break;
        case kActionOpenMessage: callService(names::kSendMessageCommand, contact, 0); break;
        case kActionShowDetails: callService(names::kShowUserDetails, contact, 0); break;
        case kRunQueuedWork: runQueuedWork(); break;
        default: break;
        }
        return 0;
    });
    return DefWindowProcA(window, message, wParam, lParam);
}

bool closeOpenPopups(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    auto left = [&] {
        const DWORD spent = GetTickCount() - start;
        return spent < milliseconds ? milliseconds - spent : 0;
    };
    // The close request goes to each popup. A popup service answers one in
    // moments; one whose thread does not answer will not destroy our popups
    // either: Unload stops waiting for it at once.
    for (HWND popup : openPopups()) {
        DWORD_PTR answer;
        if (!SendMessageTimeoutA(popup, host::kPopupCloseMessage, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                 std::min<DWORD>(left(), kCloseRequestMs), &answer) &&
            IsWindow(popup))
            return false;
    }
    // A popup service may fade a popup out after the request returns, its
    // messages still reaching our procedure: wait until each one is gone. A
    // service that keeps popups on this thread fades them by its timer:
    // their messages are delivered meanwhile (and nothing else of the
    // client's).
    return waitHandlingSentMessages(left(), [] { return openPopups().empty(); }, ownPopupsOfThisThread);
}

std::vector<HWND> ownPopupsOfThisThread() {
    std::vector<HWND> mine;
    for (HWND popup : openPopups())
        if (GetWindowThreadProcessId(popup, nullptr) == GetCurrentThreadId()) mine.push_back(popup);
    return mine;
}

}  // namespace facetrove
