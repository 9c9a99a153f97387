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
