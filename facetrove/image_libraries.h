// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The optional image libraries beside the plug-in: "Pictoforge.dll" converts
// and shows pictures; "png2dib.dll", tried only when Pictoforge is absent,
// decodes PNG for the viewer. The bindings live in the plug-in state
// (imageLibraries() in plugin_state.h).
#pragma once

namespace facetrove {

// Once, at the end of Load. A missing library is no error.
void bindImageLibraries();
// At Unload: "png2dib.dll" first, then "Pictoforge.dll".
void freeImageLibraries();
// Whether "Pictoforge.dll" was bound at start.
bool imageLibraryPresent();

}  // namespace facetrove
