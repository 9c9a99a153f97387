#include "sandbox/avatar_services.h"

#include "sandbox/contact_windows.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "sandbox/uninstaller.h"

namespace sandbox {

void installAvatarServices(Host&) {
    protocols().install();
    popups().install();
    installContactWindowServices();
    uninstallerCalls();  // registers its reset with the host
}

}  // namespace sandbox
