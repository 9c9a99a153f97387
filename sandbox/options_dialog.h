// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The client's options dialog, as far as plug-in pages see it: "Opt/AddPage"
// collects the pages when the dialog opens (raising "Opt/Initialise"), each
// page is a real child dialog made from its template, the dialog marks itself
// changed on 0x0468 (PSM_CHANGED) and applying sends every page WM_NOTIFY
// with PSN_APPLY (-202). The host's colour picker class, `ColourPicker`, is
// registered (globally, so templates of other modules can use it) before any
// page is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sandbox/records.h"

namespace sandbox {

struct OptionPageCall {
    std::int32_t size = 0;
    std::int32_t position = 0;
    Text title;
    std::uint64_t procedure = 0;
    std::uintptr_t templateId = 0;  // an integer resource identifier
    std::uint64_t instance = 0, icon = 0;
    Text group;
    std::int32_t groupPosition = 0;
    std::uint64_t groupIcon = 0;
    std::uint32_t flags = 0;
    std::int32_t expertOnlyDown = 0, expertOnlyRight = 0, expertOnlyCount = 0;
    std::uint64_t expertOnlyControls = 0;
    std::uintptr_t dialogToken = 0;  // the wParam that came with the call
};

class OptionsDialog {
public:
    static OptionsDialog& get();

    // Raises "Opt/Initialise", creates the dialog and one child window per
    // page (their WM_INITDIALOG runs now). False when no page could be made.
    bool open();
    bool isOpen() const;
    // Shows the page of that index (the others are hidden).
    void select(std::size_t index);
    // The index of the page with this group and title, or -1.
    int find(const std::string& group, const std::string& title) const;
    // Applies: WM_NOTIFY/PSN_APPLY to every page; clears the changed mark.
    void apply();
    // A click on "Apply" that the dialog's thread takes with its next
    // messages (while it waits for other work, say).
    void postApply();
    // Closes without applying.
    void close();

    void* window() const { return window_; }
    void* page(std::size_t index) const { return index < pageWindows_.size() ? pageWindows_[index] : nullptr; }
    const std::vector<OptionPageCall>& pages() const { return calls_; }
    int changedCount() const { return changed_; }  // PSM_CHANGED received since open/apply

    // Called by the services and the window procedure.
    void addPage(std::uintptr_t token, const OptionPageCall& page);
    void markChanged() { ++changed_; }
    void reset();
    void dump(class JsonWriter& out) const;

private:
    std::vector<OptionPageCall> calls_;  // every "Opt/AddPage" since the reset
    std::vector<OptionPageCall> current_;
    std::vector<void*> pageWindows_;
    void* window_ = nullptr;
    void* list_ = nullptr;
    std::uintptr_t token_ = 0;
    int changed_ = 0;
};

// Registers "Opt/AddPage", "LangPack/TranslateDialog", the window-position
// services and "Utils/LoadBitmap", and the `ColourPicker` class.
void installWindowServices(class Host& h);

// Colour picker messages.
constexpr unsigned kColourPickerSet = 0x1000;
constexpr unsigned kColourPickerGet = 0x1001;

}  // namespace sandbox
