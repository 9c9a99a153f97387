// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/langpack.h"

#include <fstream>
#include <sstream>

#include "host/host_names.h"
#include "sandbox/host.h"
#include "sandbox/services.h"

namespace sandbox {

// The HostPart is built once, on the first call, and is handed a callback that empties the table;
// installLangPackServices calls this before any lookup so that registration happens first.
LangPack& langPack() {
    static LangPack pack;
    static const HostPart part("langpack", [] { pack.clear(); });
    return pack;
}

bool LangPack::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    return loadText(s.str());
}

// A "[text]" line becomes the pending key and the next non-comment line its translation, so
// "[Hello]" then "Hallo" maps Hello to Hallo. A second header before any translation replaces the
// first. Entries overwrite earlier ones without clearing the table, and the result is always true.
bool LangPack::loadText(const std::string& text) {
    std::istringstream in(text);
    std::string line, pending;
    bool havePending = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            pending = line.substr(1, line.size() - 2);
            havePending = true;
        } else if (havePending) {
            table_[pending] = line;
            havePending = false;
        }
    }
    return true;
}

const std::string* LangPack::find(const std::string& english) const {
    auto it = table_.find(english);
    // The pointer refers to the map's own storage and stays usable until that entry is erased or
    // the table is cleared.
    return it == table_.end() ? nullptr : &it->second;
}

void installLangPackServices(Host& h) {
    langPack();
    // Every non-null text is recorded under the host lock before lookup; the result is the stored
    // translation's characters, or the caller's own pointer when the pack has none.
    h.provide(host::names::kTranslateString, [](WParam, LParam l) -> Result {
        auto* text = reinterpret_cast<const char*>(l);
        if (!text) return 0;
        HostLock lock(hostMutex());
        Host::get().records().translations.push_back(text);
        const std::string* t = langPack().find(text);
        return t ? reinterpret_cast<Result>(t->c_str()) : l;
    });
}

}  // namespace sandbox
