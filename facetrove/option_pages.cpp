// The two options pages that the plug-in adds to the host's options dialog.
#include "facetrove/plugin_state.h"

namespace facetrove {

host::Result HOST_CDECL addOptionPages(host::WParam, host::LParam) { return 0; }

}  // namespace facetrove
