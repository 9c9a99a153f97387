// The explorer's check of what a program left behind (the `check` step).
#pragma once

#include <string>
#include <vector>

#include "sandbox/explore_state.h"

namespace sandbox {

// Findings, one line each; empty when all holds. On the interface thread.
std::vector<std::string> checkExploration();

}  // namespace sandbox
