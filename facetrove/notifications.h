// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Telling the user that a contact's avatar changed or was removed (the change
// sound, a popup), and the click actions of such a popup.
#pragma once

#include <windows.h>

#include <vector>

#include "host/host_api.h"

namespace facetrove {

struct PluginOptions;

// After a request for the avatar: a removal is reported when the plug-in saw
// an avatar arrive before; a fetch on its way is reported unless arrivals are.
// `o` is the snapshot of the options that the calling operation works from.
void notificationDecision(const PluginOptions& o, host::Contact contact, host::Result requestResult);
void playChangeSound();
void showAvatarPopup(const PluginOptions& o, host::Contact contact, bool changed);

// The procedure of our popups, and that of the frame's action window, which
// runs a popup's click action outside the popup's own thread.
LRESULT CALLBACK popupWindowProcedure(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK actionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// At Unload: asks every popup of ours that is still open to close (a popup
// service whose thread does not answer holds each request up only within
// the time given), then waits (handling the messages sent to this thread,
// and those of our popups on it) until the popup service has destroyed them
// all, however long it fades them out, within `milliseconds`. False when one
// is still there: its messages would still reach our procedure.
bool closeOpenPopups(DWORD milliseconds);
// Our popups that the popup service keeps on this thread.
std::vector<HWND> ownPopupsOfThisThread();

// The click actions: the message numbers that the popup sends to the action
// window, and the values of "Left_Click" / "Right_Click".
enum ClickAction : unsigned { kActionClosePopup = 0, kActionViewHistory = 1, kActionOpenMessage = 2, kActionShowDetails = 3 };

}  // namespace facetrove
