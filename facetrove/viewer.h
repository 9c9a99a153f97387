// The per-contact avatar history viewer, as the rest of the plug-in reaches
// it. openViewer (plugin_state.h) opens one; the history store tells it of
// newly stored pictures and closes the viewer of a deleted contact (WM_CLOSE),
// both by sent messages, so that the viewer's own thread does its work
// whatever thread the store runs on.
#pragma once

#include <windows.h>

#include "host/host_api.h"

namespace facetrove {

// The viewer's list of history entries (a list box).
constexpr int kViewerListControl = 1019;

// The open viewer of `contact` (from the plug-in's window list), or null.
HWND viewerOf(host::Contact contact);

// Shows the picture of the selected line on the preview button and enables
// "Delete"; without a selection disables "Delete".
void showPreview(HWND viewer);

// Sent to a viewer with lParam = the file name (no folder) of a picture just
// stored in its contact folder: its entry (the name without its last four
// characters) goes above every older line (the top, for the newest), and
// when it is the only line it is selected and previewed. The order of the
// other lines is not touched. Names of four characters or fewer have no
// entry and are not added.
constexpr UINT kViewerNewHistoryFile = WM_APP + 0x46;

}  // namespace facetrove
