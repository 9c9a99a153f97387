// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The host's words under their short names in the sandbox's namespace, for
// the headers that use them without the whole host (protocols.h).
#pragma once

#include "host/host_api.h"

namespace sandbox {

using host::Contact;
using host::LParam;
using host::Result;
using host::WParam;

}  // namespace sandbox
