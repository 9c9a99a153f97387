// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Names of the avatar history on disk and in the viewer: the formats and
// extensions of history files, the time-stamped file name and its one-second
// step on a collision, the protocol and contact folders, the entry (the
// viewer's line) of a file name and the file names of an entry, the entries'
// time key and their newest-first order. Platform-neutral: the glue converts
// the local time and the host's unique identifier into the plain values taken
// here, and the store and the viewer only call these rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace facetrove {

// Characters a path may have: the platform's path buffers hold 260 with the
// terminator.
constexpr std::size_t kMaxPathLength = 259;

// A local calendar time, the fields of the platform's local-time record
// (the day of the week is not needed).
struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// The history's picture formats: index = the image library's output format
// (image_library_api.h), value = its extension. Also the order in which the
// viewer looks for the file of an entry.
inline constexpr const char* kHistoryExtensions[] = {"bmp", "png", "gif", "jpg"};
inline constexpr unsigned kHistoryFormatCount = sizeof kHistoryExtensions / sizeof kHistoryExtensions[0];

// The output format asked of the image library for the option "Compression":
// the option as it is, or BMP (0) for a value the options page never stores
// (a hand-edited one).
unsigned historyFormat(unsigned compression);

// The extension of a new history file: converting, that of historyFormat;
// copying, the arrived file's last three characters as they are (the whole
// path when it is shorter).
std::string historyExtension(bool converting, unsigned compression, const std::string& arrivedPath);

// "2004-10-21 09h05m14s.png": year as a plain number, the other fields with a
// leading zero below 10, a dot and `extension` as given (any length).
// Milliseconds play no part.
std::string timeStampedName(const CalendarTime& time, const std::string& extension);

// Moves `time` one second on: seconds, minutes, hours, days, months and years
// roll over, 29 February in leap years (Gregorian), milliseconds kept.
// Returns false and leaves `time` alone when it is not a valid calendar time
// (years 1601..30827, as the platform's file-time form holds them).
bool stepOneSecond(CalendarTime& time);

// A contact's unique identifier on its protocol, as the host answers it:
// type 1 byte, 2 word, 3 double word (`number`), 4 text (`text`); anything
// else means the contact has none.
struct ContactIdentifier {
    host::ContactInfoType type = host::kInfoNone;
    std::uint32_t number = 0;
    std::string text;
};

// `name` made usable as one folder level inside its parent, and never the
// folder of another name. A name that needs no change comes back as it is,
// so that existing histories stay where they are. Otherwise each character
// a Windows file name cannot hold or that would change the path (\ / : * ?
// " < > |, control characters) becomes '_'; a name made only of dots and
// spaces (".", "..", ". ") has every character replaced by '_'; a device name
// (CON, PRN, AUX, NUL, COM1..9, LPT1..9, also with an extension) gets a
// leading '_'; and the result is followed by '~' and eight hexadecimal digits
// of the SHA-1 digest of the original name, so that "a:b" and "a_b" stay
// apart. A name ending in a dot or a space (which Windows would drop) and a
// name that already ends like that mark ('~' and eight hexadecimal digits)
// count as needing a change too: no name that is kept can equal a changed one.
std::string safeFolderName(const std::string& name);

// Protocol folder: `historyFolder` (ends in a backslash) + the protocol name,
// no trailing backslash. False (and `folder` untouched) when the protocol
// name is empty or the result would pass kMaxPathLength.
bool protocolFolderPath(const std::string& historyFolder, const std::string& protocol, std::string* folder);

// Contact folder: protocol folder + "\" + identifier + "\". Byte and word
// identifiers print unsigned, a double word signed; a text identifier goes
// through safeFolderName, as does the protocol name. False (and `folder`
// untouched) when there is no protocol name, no identifier of type 1..4, an
// empty text identifier, or the result would pass kMaxPathLength: the caller
// then has no folder to work in, and must not fall back to a parent.
bool contactFolderPath(const std::string& historyFolder, const std::string& protocol,
                       const ContactIdentifier& identifier, std::string* folder);

// The viewer's sort key of an entry: the characters at 0-3, 5-6, 8-9, 11-12,
// 14-15 and 17-18 (the digits of a time-stamped name) read as a signed
// decimal number: leading blanks and a sign accepted, reading stops at the
// first non-digit, no digits gives 0. A shorter entry gives what its own
// characters hold (gathering stops at its end).
std::int64_t entryTimeKey(const std::string& entry);

// The viewer's line for a history file: the name without its last four
// characters (the dot and a three-character extension); empty for names of
// four characters or fewer.
std::string entryFromFileName(const std::string& fileName);

// The file name of `entry` with `extension` (one of kHistoryExtensions): its
// index entry, and the file the viewer looks for in the contact folder.
std::string fileNameOfEntry(const std::string& entry, const std::string& extension);

// Whether the viewer previews `path` as PNG: its last three characters are
// "png" (in that case).
bool isPngFileName(const std::string& path);

// The viewer's order, newest first: true when `a` is listed above `b`. An
// entry whose time key is above 0 comes before every entry with a lower key;
// entries with a key of 0 or below (no time stamp) all rank alike, below the
// others. A strict weak order.
bool listedAbove(const std::string& a, const std::string& b);

// `entries` in the viewer's order; entries that rank alike keep the order
// they came in.
void sortNewestFirst(std::vector<std::string>* entries);

// Where a newly stored entry goes in a list of `count` lines kept newest
// first: below every line whose time key is above the entry's own, above
// the first that is not. `lineAt(i, &text)` reads line i; when it cannot,
// the entry goes there. The lines are read from the top and only as far as
// needed.
template <class LineAt>
std::size_t placeOfNewEntry(const std::string& entry, std::size_t count, LineAt lineAt) {
    const std::int64_t key = entryTimeKey(entry);
    std::size_t place = 0;
    std::string line;
    while (place < count && lineAt(place, &line) && entryTimeKey(line) > key) ++place;
    return place;
}

}  // namespace facetrove
