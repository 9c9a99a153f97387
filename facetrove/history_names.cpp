// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/history_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "facetrove/sha1.h"

namespace facetrove {
namespace {

// "0%i" below 10, "%i" otherwise.
std::string twoDigits(int v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, v < 10 ? "0%i" : "%i", v);
    return buffer;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool isValid(const CalendarTime& t) {
    return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.milliseconds >= 0 && t.milliseconds <= 999;
}

bool isUnsafeCharacter(unsigned char c) {
    return c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

bool isDeviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

constexpr std::size_t kMarkDigits = 8;

bool endsWithMark(const std::string& name) {
    if (name.size() < kMarkDigits + 1 || name[name.size() - kMarkDigits - 1] != '~') return false;
    for (std::size_t i = name.size() - kMarkDigits; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// "~" and the first four bytes of the name's SHA-1 digest in hexadecimal.
std::string mark(const std::string& name) {
    std::uint8_t digest[kSha1DigestSize];
    sha1Digest(reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), digest);
    char text[2 + 2 * 4] = "~";
    for (int i = 0; i < 4; ++i) std::snprintf(text + 1 + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// The key by which entries rank newest first: entries without a positive
// key rank alike, at the bottom.
std::int64_t rankOf(const std::string& entry) { return std::max<std::int64_t>(entryTimeKey(entry), 0); }

}  // namespace

unsigned historyFormat(unsigned compression) { return compression < kHistoryFormatCount ? compression : 0; }

std::string historyExtension(bool converting, unsigned compression, const std::string& arrivedPath) {
    if (converting) return kHistoryExtensions[historyFormat(compression)];
    const std::size_t n = arrivedPath.size();
    return arrivedPath.substr(n > 3 ? n - 3 : 0);
}

std::string timeStampedName(const CalendarTime& time, const std::string& extension) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%i-%s-%s %sh%sm%ss.", time.year, twoDigits(time.month).c_str(),
                  twoDigits(time.day).c_str(), twoDigits(time.hour).c_str(), twoDigits(time.minute).c_str(),
                  twoDigits(time.second).c_str());
    return buffer + extension;
}

bool stepOneSecond(CalendarTime& time) {
    if (!isValid(time)) return false;
    if (++time.second < 60) return true;
    time.second = 0;
    if (++time.minute < 60) return true;
    time.minute = 0;
    if (++time.hour < 24) return true;
    time.hour = 0;
    if (++time.day <= daysInMonth(time.year, time.month)) return true;
    time.day = 1;
    if (++time.month <= 12) return true;
    time.month = 1;
    ++time.year;
    return true;
}

std::string safeFolderName(const std::string& name) {
    std::string safe;
    if (name.find_first_not_of(". ") == std::string::npos) {
        safe.assign(name.size(), '_');
    } else {
        safe = name;
        for (char& c : safe)
            if (isUnsafeCharacter(static_cast<unsigned char>(c))) c = '_';
        if (isDeviceName(safe)) safe.insert(safe.begin(), '_');
    }
    const bool dropped = !name.empty() && (name.back() == '.' || name.back() == ' ');
    if (safe == name && !dropped && !endsWithMark(name)) return name;
    return safe + mark(name);
}

bool protocolFolderPath(const std::string& historyFolder, const std::string& protocol, std::string* folder) {
    if (protocol.empty()) return false;
    std::string path = historyFolder + safeFolderName(protocol);
    if (path.size() > kMaxPathLength) return false;
    *folder = std::move(path);
    return true;
}

bool contactFolderPath(const std::string& historyFolder, const std::string& protocol,
                       const ContactIdentifier& identifier, std::string* folder) {
    std::string name;
    switch (identifier.type) {
    case host::kInfoByte:
        name = std::to_string(identifier.number & 0xFFu);
        break;
    case host::kInfoWord:
        name = std::to_string(identifier.number & 0xFFFFu);
        break;
    case host::kInfoDword:
        name = std::to_string(static_cast<std::int32_t>(identifier.number));
        break;
    case host::kInfoText:
        if (identifier.text.empty()) return false;
        name = safeFolderName(identifier.text);
        break;
    default:
        return false;
    }
    std::string path;
    if (!protocolFolderPath(historyFolder, protocol, &path)) return false;
    path += '\\';
    path += name;
    path += '\\';
    if (path.size() > kMaxPathLength) return false;
    *folder = std::move(path);
    return true;
}

std::int64_t entryTimeKey(const std::string& entry) {
    static const int positions[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    std::string gathered;
    for (int p : positions) {
        if (static_cast<std::size_t>(p) >= entry.size() || entry[p] == '\0') break;
        gathered += entry[p];
    }
    std::size_t i = 0;
    while (i < gathered.size() && std::isspace(static_cast<unsigned char>(gathered[i]))) ++i;
    bool negative = false;
    if (i < gathered.size() && (gathered[i] == '+' || gathered[i] == '-')) negative = gathered[i++] == '-';
    // At most 14 digits: no overflow.
    std::int64_t key = 0;
    for (; i < gathered.size() && gathered[i] >= '0' && gathered[i] <= '9'; ++i) key = key * 10 + (gathered[i] - '0');
    return negative ? -key : key;
}

std::string entryFromFileName(const std::string& fileName) {
    return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
}

std::string fileNameOfEntry(const std::string& entry, const std::string& extension) { return entry + "." + extension; }

bool isPngFileName(const std::string& path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "png") == 0;
}

bool listedAbove(const std::string& a, const std::string& b) { return rankOf(a) > rankOf(b); }

void sortNewestFirst(std::vector<std::string>* entries) {
    // Each key once, not once per comparison.
    std::vector<std::pair<std::int64_t, std::string>> ranked;
    ranked.reserve(entries->size());
    for (std::string& e : *entries) {
        const std::int64_t rank = rankOf(e);
        ranked.emplace_back(rank, std::move(e));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ranked.size(); ++i) (*entries)[i] = std::move(ranked[i].second);
}

}  // namespace facetrove
