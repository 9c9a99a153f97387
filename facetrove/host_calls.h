// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Thin glue over the host's "call service" slot: the service call itself,
// the texts that services hand back, translation, a contact's protocol and
// the protocol service call.
#pragma once

#include "host/host_api.h"
#include "host/host_call.h"

namespace facetrove {

// The host's entry-point table, handed over by Load before anything else
// runs; null before.
void setHostLink(host::HostLink* link);
host::HostLink* hostLink();

// The one way out to the host's services; none once Unload has given up on
// the threads inside (lifetime.h): then the host's "service not found".
host::Result callService(const char* name, host::WParam wParam, host::LParam lParam);

template <class W, class L>
host::Result callService(const char* name, W wParam, L lParam) {
    return callService(name, host::toWParam(wParam), host::toLParam(lParam));
}

// A service result that is a text owned by the host, or null: 0 and the
// host's "service not found" answer are no text.
const char* textResult(host::Result result);

// "LangPack/TranslateString": the translation, or the English text itself
// when the host gives none.
const char* translate(const char* english);

// "Proto/GetContactBaseProto": the contact's protocol name, or null.
const char* contactProtocol(host::Contact contact);

// Calls the protocol's service named by the protocol name directly followed
// by the suffix ("/GetCaps"), composed in a 64-byte buffer. A name that does
// not fit is not cut: no call is made and the answer is the host's "service
// not found", as for a protocol without that service.
host::Result protocolServiceCall(const char* protocol, const char* suffix, host::WParam wParam, host::LParam lParam);

}  // namespace facetrove
