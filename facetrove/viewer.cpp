// The per-contact avatar history viewer window.
#include "facetrove/plugin_state.h"

namespace facetrove {

host::Result HOST_CDECL openViewer(host::WParam, host::LParam) { return 0; }

}  // namespace facetrove
