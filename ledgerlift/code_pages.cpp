// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/code_pages.h"

#include <cstdint>

#include "ledgerlift/code_page_tables.h"

namespace ledgerlift {
namespace {

using code_page_tables::kTables;
using code_page_tables::Table;

const Table* find(int number) {
    for (const Table& t : kTables)
        if (t.number == number) return &t;
    return nullptr;
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

std::vector<CodePage> knownCodePages() {
    std::vector<CodePage> out;
    for (const Table& t : kTables) out.push_back({t.number, t.name});
    return out;
}

bool isKnownCodePage(int number) { return find(number) != nullptr; }

std::string decodeText(const std::string& bytes, int codePage) {
    const Table* table = find(codePage);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;  // ASCII in every one of these code pages
            continue;
        }
        const std::uint32_t c = table ? table->upper[b - 0x80] : 0;
        appendUtf8(out, c ? c : kReplacement);
    }
    return out;
}

}  // namespace ledgerlift
