// Telling the user that a contact's avatar changed or was removed (the change
// sound, a popup), and the click actions of such a popup.
#pragma once

#include <windows.h>

#include "host/host_api.h"

namespace facetrove {

// After a request for the avatar: a removal is reported when the plug-in saw
// an avatar arrive before; a fetch on its way is reported unless arrivals are.
void notificationDecision(host::Contact contact, host::Result requestResult);
void playChangeSound();
void showAvatarPopup(host::Contact contact, bool changed);

// The procedure of our popups, and that of the frame's action window, which
// runs a popup's click action outside the popup's own thread.
LRESULT CALLBACK popupWindowProcedure(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK actionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// At Unload: asks every popup of ours that is still open to close.
void closeOpenPopups();

// The click actions: the message numbers that the popup sends to the action
// window, and the values of "Left_Click" / "Right_Click".
enum ClickAction : unsigned { kActionClosePopup = 0, kActionViewHistory = 1, kActionOpenMessage = 2, kActionShowDetails = 3 };

}  // namespace facetrove
