// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A DLL that XP cannot load: it imports GetTickCount64 (Windows Vista) and
// its headers ask for Vista, as a console image. The import check must
// refuse it by name.
#include <windows.h>

extern "C" __declspec(dllexport) unsigned long long probeTicks() { return GetTickCount64(); }
