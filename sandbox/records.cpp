// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/records.h"

namespace sandbox {
namespace {

void menu(JsonWriter& out, const std::vector<MenuItemCall>& items) {
    out.objects(items, [](JsonWriter& out, const MenuItemCall& m) {
        out.field("size", m.size).field("text", m.text);
        // The icon handle is written only as whether one was given, never as its value; the
        // record's `kind` is not written at all.
        out.field("flags", m.flags).field("position", m.position).field("icon", m.icon != 0);
        out.field("service", m.service).field("popupName", m.popupName);
        out.field("popupPosition", m.popupPosition).field("hotKey", m.hotKey);
        out.field("protocol", m.protocol);
    });
}

}  // namespace

// Writes a single JSON object with one key per record list, in the fixed order below; the
// `translations` list is not among the keys written.
void Records::dump(JsonWriter& out) const {
    out.beginObject();
    out.key("createdServices").values(createdServices);
    out.key("messageBoxes").objects(messageBoxes, [](JsonWriter& out, const MessageBoxCall& m) {
        out.field("owner", m.owner).field("text", m.text).field("caption", m.caption).field("style", m.style);
    });
    out.key("openFileDialogs").objects(openFileDialogs, [](JsonWriter& out, const OpenFileCall& d) {
        // As with the other records, the owner window is reduced to whether a handle was given.
        out.field("structSize", d.structSize).field("owner", d.owner != 0);
        // The filter is written as an array of strings, the pairs of the double-zero list
        // flattened in order.
        out.key("filter").values(d.filter);
        out.field("fileBufferSize", d.fileBufferSize).field("initialDir", d.initialDir).field("title", d.title);
        out.field("flags", d.flags);
    });
    out.key("folderBrowses").objects(folderBrowses, [](JsonWriter& out, const FolderBrowseCall& b) {
        out.field("owner", b.owner != 0).field("title", b.title).field("flags", b.flags);
    });
    out.key("shellExecutes").objects(shellExecutes, [](JsonWriter& out, const ShellExecuteCall& s) {
        out.field("verb", s.verb).field("file", s.file).field("parameters", s.parameters);
        out.field("directory", s.directory).field("show", s.show);
    });
    // `key` opens the field and `menu` writes its value, a list in the same shape for the main
    // menu and the contact menu.
    out.key("mainMenu");
    menu(out, mainMenu);
    out.key("contactMenu");
    menu(out, contactMenu);
    out.key("soundsAdded").objects(soundsAdded, [](JsonWriter& out, const SoundRegistration& s) {
        out.field("size", s.size).field("name", s.name).field("description", s.description);
        out.field("defaultFile", s.defaultFile);
    });
    out.key("soundsPlayed").values(soundsPlayed);
    out.key("hostErrors").values(hostErrors);
    out.endObject();
}

}  // namespace sandbox
