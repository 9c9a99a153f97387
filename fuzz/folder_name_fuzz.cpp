// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// libFuzzer target: a contact's identifier (and its protocol name) made into
// the contact's history folder. Whatever the host answers, the result must be
// exactly one level inside the protocol folder, which is exactly one level
// inside the history folder: no path separator or other forbidden character
// in either name, neither "." nor "..", no device name, no trailing dot or
// space (which Windows drops), within the length limit, and the history
// folder kept as its prefix. Two different identifiers never get one folder.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "facetrove/history_names.h"

using namespace facetrove;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool isDevice(std::string base) {
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// One path level that stays where it is put.
void checkLevel(const std::string& level) {
    check(!level.empty());
    check(level != "." && level != "..");
    check(level.find_first_not_of(". ") != std::string::npos);
    check(level.back() != '.' && level.back() != ' ');
    for (unsigned char c : level) check(c >= 0x20 && std::strchr("\\/:*?\"<>|", c) == nullptr);
    check(!isDevice(level));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider in(bytes, size);
    std::string history = in.ConsumeBool() ? "C:\\Miranda\\AvatarHistory\\" : in.ConsumeRandomLengthString(300);
    const std::string protocol = in.ConsumeRandomLengthString(300);
    ContactIdentifier id;
    id.type = static_cast<host::ContactInfoType>(in.ConsumeIntegralInRange<int>(-1, 6));
    id.number = in.ConsumeIntegral<std::uint32_t>();
    const std::string other = in.ConsumeRandomLengthString(64);
    id.text = in.ConsumeRemainingBytesAsString();

    const std::string safe = safeFolderName(id.text);
    if (!id.text.empty()) {
        checkLevel(safe);
        // Kept as it is, or changed and marked ('~' and eight digits).
        check(safe == id.text || (safe.size() >= id.text.size() + 9 && safe[safe.size() - 9] == '~'));
        check(other.empty() || other == id.text || safeFolderName(other) != safe);
    }

    std::string folder = "untouched";
    if (!contactFolderPath(history, protocol, id, &folder)) {
        check(folder == "untouched");
        return 0;
    }
    check(folder.size() <= kMaxPathLength);
    check(folder.compare(0, history.size(), history) == 0);
    const std::string rest = folder.substr(history.size());
    check(!rest.empty() && rest.back() == '\\');
    const std::size_t cut = rest.find('\\');
    check(cut != std::string::npos && cut + 1 < rest.size());
    const std::string protocolLevel = rest.substr(0, cut);
    const std::string contactLevel = rest.substr(cut + 1, rest.size() - cut - 2);
    checkLevel(protocolLevel);
    checkLevel(contactLevel);
    check(protocolLevel == safeFolderName(protocol));

    std::string protocolFolder;
    check(protocolFolderPath(history, protocol, &protocolFolder));
    check(protocolFolder == history + protocolLevel);
    return 0;
}
