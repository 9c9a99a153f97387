// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The per-contact avatar history viewer, as the rest of the plug-in reaches
// it. openViewer opens one; the history store's news reach it through
// newHistoryFile and closeViewer (wired by the frame), handed to the
// interface thread without waiting for it, so that a protocol's thread
// never waits for a viewer.
#pragma once

#include <windows.h>

#include <string>

#include "host/host_api.h"

namespace facetrove {

// The service "Facetrove/ContactMenuItem" and click action 1: opens the
// contact's viewer, or brings the open one to the front. Returns 0.
host::Result HOST_CDECL openViewer(host::WParam contact, host::LParam);

// The open viewer of `contact` (from the plug-in's window list), or null.
HWND viewerOf(host::Contact contact);

// Tells the open viewer of `contact`, if any when the interface thread gets
// to it, of a file just stored in `folder` (kViewerNewHistoryFile). Returns
// at once.
void newHistoryFile(host::Contact contact, const char* folder, const char* fileName, unsigned long serial);
// Closes the open viewer of `contact`, if any (WM_CLOSE): at once on the
// viewer's own thread, posted from any other.
void closeViewer(host::Contact contact);

// The viewer's list of history entries (a list box).
constexpr int kViewerListControl = 1019;

// A picture just stored, as its news reaches a viewer.
struct StoredNews {
    std::string folder;  // the contact folder it went to, ending with a separator
    std::string name;    // its file name
    unsigned long serial;
};

// Sent to a viewer with lParam = a StoredNews: the picture's entry (the
// name without its last four characters) goes above every older line (the
// top, for the newest), and when it is the only line it is selected and
// previewed. The order of the other lines is not touched. Not added: a name
// of four characters or fewer, a file that the viewer already lists, one
// stored in another folder than the contact's of the moment (the history
// folder changed), and one that the user deleted in this viewer since it
// was begun. No file is asked for: the history folder may be a slow share.
constexpr UINT kViewerNewHistoryFile = WM_APP + 0x46;

}  // namespace facetrove
