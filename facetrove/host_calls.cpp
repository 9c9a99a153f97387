// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/host_calls.h"

#include <cstring>

#include "facetrove/lifetime.h"
#include "host/host_names.h"

namespace facetrove {
namespace {

host::HostLink* g_link;

}  // namespace

void setHostLink(host::HostLink* link) { g_link = link; }
host::HostLink* hostLink() { return g_link; }

host::Result callService(const char* name, host::WParam wParam, host::LParam lParam) {
    host::HostLink* link = g_link;
    // Every host call goes out here: a thread that Unload gave up waiting
    // for (it was caught in a library, a share or a host call) calls the host
    // no more, whatever it was doing, as if each service were gone.
    if (!link || !link->callService || abandoned()) return host::kServiceNotFound;
    return link->callService(name, wParam, lParam);
}

const char* textResult(host::Result result) {
    if (result == 0 || result == host::kServiceNotFound) return nullptr;
    return reinterpret_cast<const char*>(result);
}

const char* translate(const char* english) {
    const char* t = textResult(callService(host::names::kTranslateString, 0, english));
    return t ? t : english;
}

const char* contactProtocol(host::Contact contact) {
    return textResult(callService(host::names::kGetContactBaseProto, contact, 0));
}

host::Result protocolServiceCall(const char* protocol, const char* suffix, host::WParam wParam, host::LParam lParam) {
    char name[64];
    if (!protocol || !suffix) return host::kServiceNotFound;
    const std::size_t p = std::strlen(protocol), s = std::strlen(suffix);
    if (p + s >= sizeof name) return host::kServiceNotFound;
    std::memcpy(name, protocol, p);
    std::memcpy(name + p, suffix, s + 1);
    return callService(name, wParam, lParam);
}

}  // namespace facetrove
