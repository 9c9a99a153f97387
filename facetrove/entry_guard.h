// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The barrier at every entry point of the plug-in (exports, event and service
// handlers, window and dialog procedures, enumeration callbacks): an
// exception must never unwind into the host or the window manager, which
// would end the whole client. An unexpected one (an allocation that failed,
// say) makes that one call do nothing and answer `fallback`.
#pragma once

#include <utility>

#include "facetrove/lifetime.h"
#include "host/host_api.h"

namespace facetrove {

template <class Result, class Body>
Result guarded(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// The form of an event or service handler, which answers 0 whatever happens.
// It is counted while it runs (lifetime.h) and does nothing once Unload has
// begun.
template <class Body>
host::Result handlerBody(Body&& body) noexcept {
    const Entry entry;
    if (!entry.admitted()) return 0;
    guarded(0, [&] {
        std::forward<Body>(body)();
        return 0;
    });
    return 0;
}

}  // namespace facetrove
