// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Any integer or pointer as the wParam / lParam of a host call: contacts,
// records and texts are passed as they are, and the conversion to the
// platform's words is written once for both plug-ins and the sandbox host.
#pragma once

#include <type_traits>

#include "host/host_api.h"

namespace host {

template <class Word, class T>
Word toWord(T value) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<Word>(value);
    else return static_cast<Word>(value);
}

template <class T>
WParam toWParam(T value) {
    return toWord<WParam>(value);
}

template <class T>
LParam toLParam(T value) {
    return toWord<LParam>(value);
}

}  // namespace host
