// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar watch: when to ask a contact's protocol for its avatar, and
// where the answers go (the notification decision, the history store's
// arrival step). The frame hooks both handlers at Load; each returns 0.
#pragma once

#include "host/host_api.h"

namespace facetrove {

// "Proto/Ack": an avatar fetched (the arrival step) or changed (asked again),
// and the user leaving invisible status (every online contact asked).
host::Result HOST_CDECL acknowledgementHandler(host::WParam, host::LParam ack);
// "DB/Contact/SettingChanged": a contact coming online is asked.
host::Result HOST_CDECL statusWatcher(host::WParam contact, host::LParam settingWrite);

}  // namespace facetrove
