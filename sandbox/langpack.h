// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox's language pack. Identity until a table is loaded; every
// lookup is recorded, so tests can tell which texts a plug-in translates.
#pragma once

#include <map>
#include <string>

namespace sandbox {

class LangPack {
public:
    void clear() { table_.clear(); }
    void add(const std::string& english, const std::string& translated) { table_[english] = translated; }
    // Reads a language-pack file: "[English]" on a line, its translation on
    // the next; lines before the first bracket and ";" comments are skipped.
    // Returns false when the file cannot be read.
    bool loadFile(const std::string& path);
    bool loadText(const std::string& text);
    // The translation, or null when the text has none.
    const std::string* find(const std::string& english) const;

private:
    std::map<std::string, std::string> table_;
};

LangPack& langPack();

}  // namespace sandbox
