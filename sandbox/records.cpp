#include "sandbox/records.h"

namespace sandbox {
namespace {

void menu(JsonWriter& out, const std::vector<MenuItemCall>& items) {
    out.beginArray();
    for (const auto& m : items) {
        out.beginObject();
        out.field("size", m.size);
        out.field("text", m.text);
        out.field("flags", m.flags).field("position", m.position).field("icon", m.icon != 0);
        out.field("service", m.service);
        out.field("popupName", m.popupName);
        out.field("popupPosition", m.popupPosition).field("hotKey", m.hotKey);
        out.field("protocol", m.protocol);
        out.endObject();
    }
    out.endArray();
}

}  // namespace

void Records::dump(JsonWriter& out) const {
    out.beginObject();
    out.key("createdServices").beginArray();
    for (const auto& s : createdServices) out.value(s);
    out.endArray();
    out.key("messageBoxes").beginArray();
    for (const auto& m : messageBoxes) {
        out.beginObject();
        out.field("owner", m.owner);
        out.field("text", m.text);
        out.field("caption", m.caption);
        out.field("style", m.style);
        out.endObject();
    }
    out.endArray();
    out.key("openFileDialogs").beginArray();
    for (const auto& d : openFileDialogs) {
        out.beginObject();
        out.field("structSize", d.structSize).field("owner", d.owner != 0);
        out.key("filter").beginArray();
        for (const auto& f : d.filter) out.value(f);
        out.endArray();
        out.field("fileBufferSize", d.fileBufferSize);
        out.field("initialDir", d.initialDir);
        out.field("title", d.title);
        out.field("flags", d.flags);
        out.endObject();
    }
    out.endArray();
    out.key("folderBrowses").beginArray();
    for (const auto& b : folderBrowses) {
        out.beginObject();
        out.field("owner", b.owner != 0);
        out.field("title", b.title);
        out.field("flags", b.flags);
        out.endObject();
    }
    out.endArray();
    out.key("shellExecutes").beginArray();
    for (const auto& s : shellExecutes) {
        out.beginObject();
        out.field("verb", s.verb);
        out.field("file", s.file);
        out.field("parameters", s.parameters);
        out.field("directory", s.directory);
        out.field("show", s.show);
        out.endObject();
    }
    out.endArray();
    out.key("mainMenu");
    menu(out, mainMenu);
    out.key("contactMenu");
    menu(out, contactMenu);
    out.key("soundsAdded").beginArray();
    for (const auto& s : soundsAdded) {
        out.beginObject();
        out.field("size", s.size);
        out.field("name", s.name);
        out.field("description", s.description);
        out.field("defaultFile", s.defaultFile);
        out.endObject();
    }
    out.endArray();
    out.key("soundsPlayed").beginArray();
    for (const auto& s : soundsPlayed) out.value(s);
    out.endArray();
    out.key("hostErrors").beginArray();
    for (const auto& e : hostErrors) out.value(e);
    out.endArray();
    out.endObject();
}

}  // namespace sandbox
