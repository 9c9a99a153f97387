// Names of the avatar history on disk and in the viewer: the time-stamped
// file name, its one-second step on a collision, the protocol and contact
// folders, and the time key and entry text that the viewer derives from a
// file name. Platform-neutral: the glue converts the local time and the host's
// unique identifier into the plain values taken here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace facetrove
