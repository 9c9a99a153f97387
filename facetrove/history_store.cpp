// The avatar history store: what happens when a protocol reports an avatar
// file as fetched, and the cleanup of a deleted contact.
#include "facetrove/plugin_state.h"

namespace facetrove {

// For each avatar file that a protocol acknowledges as fetched: the
// contact's picture setting, the Avatar flag and, when changes are announced
// on arrival, the notification.
void arrivalStep(host::Contact contact, const char* path) {
    writeText(contact, kContactPhotoModule, kContactPhotoFile, path);
    writeByte(contact, kModule, kAvatarFlagKey, 1);
    if (options().Popup_Notify == 1) {
        playChangeSound();
        if (options().Popup_Enable) showAvatarPopup(contact, true);
    }
}

host::Result HOST_CDECL contactCleanup(host::WParam, host::LParam) { return 0; }

}  // namespace facetrove
