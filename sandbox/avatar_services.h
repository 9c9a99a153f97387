// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the avatar plug-in needs of the client beyond its own services: fake
// protocols and contact services (protocols.h), the PopUp stand-in
// (popups.h), the message and details windows (contact_windows.h); and the
// scenario steps that play an avatar change (avatar_steps.cpp).
#pragma once

namespace sandbox {

class Host;

void installAvatarServices(Host& h);
void registerAvatarSteps();

}  // namespace sandbox
