// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The explorer's check of what a program left behind (the `check` step).
#pragma once

#include <string>
#include <vector>

#include "sandbox/explore_state.h"

namespace sandbox {

// Findings, one line each; empty when all holds. On the interface thread.
std::vector<std::string> checkExploration();

}  // namespace sandbox
