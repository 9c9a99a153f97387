// The barrier at every entry point of the plug-in (exports, event and service
// handlers, window and dialog procedures, enumeration callbacks): an
// exception must never unwind into the host or the window manager, which
// would end the whole client. An unexpected one (an allocation that failed,
// say) makes that one call do nothing and answer `fallback`.
#pragma once

#include <utility>

namespace facetrove {

template <class Result, class Body>
Result guarded(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

}  // namespace facetrove
