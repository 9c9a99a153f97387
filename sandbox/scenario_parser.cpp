// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/scenario_parser.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sandbox {
namespace {

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits one line; false with a message on a malformed line.
bool splitLine(const std::string& line, Step* step, std::string* error) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    bool first = true;
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') break;
        std::string word;
        std::string key;
        bool quotedBeforeEquals = false, haveKey = false;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            const char c = line[i];
            if (c == '"') {
                if (!haveKey) quotedBeforeEquals = true;
                ++i;
                bool closed = false;
                while (i < n) {
                    char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d == '\\' && i < n) {
                        const char e = line[i++];
                        switch (e) {
                        case 'n': word += '\n'; break;
                        case 't': word += '\t'; break;
                        case 'r': word += '\r'; break;
                        case '0': word += '\0'; break;
                        case 'x': {
                            const int hi = i < n ? hexValue(line[i]) : -1;
                            const int lo = i + 1 < n ? hexValue(line[i + 1]) : -1;
                            if (hi < 0 || lo < 0) {
                                *error = "bad \\x escape (two hexadecimal digits expected)";
                                return false;
                            }
                            word += static_cast<char>(hi * 16 + lo);
                            i += 2;
                            break;
                        }
                        default: word += e;
                        }
                    } else {
                        word += d;
                    }
                }
                if (!closed) {
                    *error = "unterminated quoted text";
                    return false;
                }
                continue;
            }
            if (c == '=' && !haveKey && !quotedBeforeEquals && !first && !word.empty()) {
                bool allKey = true;
                for (char k : word) allKey = allKey && isKeyChar(k);
                if (allKey) {
                    key = word;
                    word.clear();
                    haveKey = true;
                    ++i;
                    continue;
                }
            }
            word += c;
            ++i;
        }
        if (first) {
            step->name = word;
            first = false;
        } else if (haveKey) {
            step->options[key] = word;
        } else {
            step->args.push_back(word);
        }
    }
    return true;
}

}  // namespace

Scenario parseScenario(const std::string& text) {
    Scenario s;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        Step step;
        step.line = number;
        std::string error;
        if (!splitLine(line, &step, &error)) {
            s.error = error;
            s.errorLine = number;
            s.steps.clear();
            return s;
        }
        if (!step.name.empty()) s.steps.push_back(std::move(step));
    }
    return s;
}

bool parseNumber(const std::string& word, long long* out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        v = static_cast<long long>(std::strtoull(word.c_str() + 2, &end, 16));
    else
        v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || !end || *end != 0 || end == word.c_str()) return false;
    *out = v;
    return true;
}

}  // namespace sandbox
