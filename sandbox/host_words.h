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
