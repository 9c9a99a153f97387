// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// "Import ICQ Corp...": lets the user pick the ICQCorp data file and imports it.
#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <string>

#include "host/host_names.h"
#include "ledgerlift/commands.h"
#include "ledgerlift/frame.h"
#include "ledgerlift/host_calls.h"

namespace ledgerlift {
namespace {

constexpr DWORD kFileNameBufferSize = 255;
constexpr char kFilter[] = "ICQCorp data file(*.dat)\0*.dat\0";  // the literal adds the closing zero
constexpr char kInitialFolder[] = "C:\\Program Files\\ICQCorp\\DB\\";

// The dialog record without the fields that Windows 2000 added: the size
// that every version of the common dialog accepts.
constexpr DWORD kDialogRecordSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kDialogRecordSize == 76, "the 76-byte dialog record of the release");
#endif

}  // namespace

host::Result HOST_CDECL ImportCommand(host::WParam, host::LParam) {
    try {
        const auto owner = reinterpret_cast<HWND>(CallHostService(host::names::kGetContactListWindow, 0, 0));
        char path[kFileNameBufferSize] = {};
        OPENFILENAMEA dialog;
        ZeroMemory(&dialog, sizeof dialog);
        dialog.lStructSize = kDialogRecordSize;
        dialog.hwndOwner = owner;
        dialog.hInstance = moduleInstance();
        dialog.lpstrFilter = kFilter;
        dialog.lpstrFile = path;
        dialog.nMaxFile = kFileNameBufferSize;
        dialog.lpstrInitialDir = kInitialFolder;
        dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        if (!GetOpenFileNameA(&dialog)) return 0;

        if (ImportFiles(path, owner) == kImportBadFormat) {
            const std::string text = TranslateText("Import failed! Invalid data file");
            MessageBoxA(nullptr, text.c_str(), TranslateText("Information"), MB_OK);
        }
    } catch (...) {
        // Nothing may unwind into the host.
    }
    return 0;
}

}  // namespace ledgerlift
