// A stand-in for the PopUp plug-in. "PopUp/AddPopUpEx" keeps a copy of the
// record and creates a real (hidden) window for it; left and right clicks
// reach the record's window procedure as WM_COMMAND and WM_CONTEXTMENU, and
// the close request 0x0601 is recorded and closes the window.
// "PopUp/GetContact" answers the contact a popup was created with.
//
// The windows are destroyed when the host is reset, and only the two click
// messages ever reach a plug-in's procedure, so no popup calls into a
// plug-in that has been freed.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "sandbox/json.h"

namespace sandbox {

struct PopupShown {
    host::PopupRecord record;  // the copy made during the call
    void* window = nullptr;    // the stand-in's window (kept after closing, for GetContact)
    bool open = false;
    int closeRequests = 0;  // 0x0601 received

    // The two lines, each up to its terminator or the end of its field.
    std::string name() const { return {record.contactName, strnlen(record.contactName, sizeof record.contactName)}; }
    std::string text() const { return {record.text, strnlen(record.text, sizeof record.text)}; }
};

class Popups {
public:
    std::vector<std::unique_ptr<PopupShown>> shown;  // in the order they were added

    // A left (WM_COMMAND) or right (WM_CONTEXTMENU) click on popup `index`,
    // sent synchronously. False when that popup is not open.
    bool leftClick(std::size_t index);
    bool rightClick(std::size_t index);
    // Any message to popup `index`'s window; false when it is not open.
    bool send(std::size_t index, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    std::size_t openCount() const;
    void clear();  // destroys every window
    void dump(JsonWriter& out) const;

    void install();  // the two services
};

Popups& popups();

}  // namespace sandbox
