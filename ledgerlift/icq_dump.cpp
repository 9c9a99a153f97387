// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/icq_dump.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "ledgerlift/code_pages.h"
#include "ledgerlift/icq_events.h"
#include "ledgerlift/import_walk.h"

namespace ledgerlift {
namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and
// back (Howard Hinnant's civil-calendar algorithms): no time library needed
// for UTC, the same on every system and for every 32-bit time.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // March-based years: January and February count as the last months of the year before, so a
    // leap day falls at a year's end. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
    // (153*10+2)/5 = 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division for negative years: subtracting 399 first makes the division round down, not
    // toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153*mp+2)/5 sums the 31/30-day month pattern, mp being 0 for
    // March through 11 for February.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts the count so that 1970-01-01 is day 0, as the trace above shows.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civilFromSeconds(std::int64_t s) {
    // Floor division here too, so a negative second lands on the day before with a positive rest:
    // s = -1 gives day -1, rest 86399, i.e. 1969-12-31T23:59:59.
    std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    const std::int64_t rest = s - days * 86400;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Year of the 400-year era; the subtractions take out the leap days so every fourth year,
    // every hundredth and the 400th come out right.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Back from the March-based month to 1..12; for s = 0, doe 135080 gives yoe 369, doy 306, mp
    // 10, so d = 1 and m = 1.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year after the March-based one: 369 + 1600 + 1 = 1970.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {y, m, d, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
            static_cast<unsigned>(rest % 60)};
}

// Always two digits: 7 gives "07"; a value above 99 keeps only its last two.
void appendTwo(std::string& out, unsigned n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

void appendIsoDateTime(std::string& out, const Civil& c) {
    // No padding: a 32-bit seconds count only reaches years 1970 to 2106, all of four digits.
    out += std::to_string(c.year);
    out += '-';
    appendTwo(out, c.month);
    out += '-';
    appendTwo(out, c.day);
    out += 'T';
    appendTwo(out, c.hour);
    out += ':';
    appendTwo(out, c.minute);
    out += ':';
    appendTwo(out, c.second);
}

// Every line is built in one string, piece by piece: a line made of
// concatenated temporaries cost most of a dump's time.
void appendIsoUtc(std::string& out, std::uint32_t seconds) {
    // Every uint32 fits an int64 second count, so no time library and no negative time_t are
    // involved.
    appendIsoDateTime(out, civilFromSeconds(seconds));
    out += 'Z';
}

void appendIsoLocal(std::string& out, std::uint32_t seconds) {
#ifdef _WIN32
    // 64-bit: the 32-bit build's time_t would make times from 2038 on negative.
    const __time64_t t = seconds;
    // A null result falls through to the UTC branch below.
    const std::tm* local = _localtime64(&t);  // the run-time's own buffer per thread
#else
    // On systems with a 32-bit time_t, times from 2038 on would not fit.
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Not localtime: the C library would look at the time-zone file again
    // for every record (a million records: three times as long).
    std::tm buffer;
    const std::tm* local = localtime_r(&t, &buffer);
#endif
    if (!local) {  // a system that cannot tell: UTC, marked as such
        appendIsoUtc(out, seconds);
        return;
    }
    // tm counts years from 1900 and months from 0.
    const Civil c{local->tm_year + 1900LL, static_cast<unsigned>(local->tm_mon + 1),
                  static_cast<unsigned>(local->tm_mday), static_cast<unsigned>(local->tm_hour),
                  static_cast<unsigned>(local->tm_min), static_cast<unsigned>(local->tm_sec)};
    // The offset is what the local clock shows minus UTC: no tm_gmtoff on Windows.
    const std::int64_t shown = daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    // The local clock reading taken as if it were UTC, minus the real UTC second, is the zone
    // offset: at UTC+3, seconds 0 shows 10800, offset 10800, minutes 180, written "+03:00".
    const std::int64_t offset = shown - static_cast<std::int64_t>(seconds);
    // Magnitude only, so the sign is written apart: -18000 gives minutes 300 and "-05:00"; a zero
    // offset gives "+00:00", never "Z".
    const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    appendIsoDateTime(out, c);
    out += offset < 0 ? '-' : '+';
    appendTwo(out, static_cast<unsigned>(minutes / 60));
    out += ':';
    appendTwo(out, static_cast<unsigned>(minutes % 60));
}

// Bytes are copied as they are except for the escapes below, so multi-byte UTF-8 passes through
// unchanged.
void appendJsonText(std::string& out, const std::string& utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned control;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            continue;
        } else if (c == '\n') {
            out += "\\n";
            continue;
        } else if (c == '\r') {
            out += "\\r";
            continue;
        } else if (c == '\t') {
            out += "\\t";
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            control = c;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            control = static_cast<unsigned char>(utf8[++i]);  // U+0080 to U+009F, written as C2 80 to C2 9F
        } else {
            out += static_cast<char>(c);
            continue;
        }
        const char escape[] = {'\\', 'u', '0', '0', kHex[control >> 4], kHex[control & 0xF]};
        out.append(escape, sizeof escape);
    }
    out += '"';
}

// Any kind without a case of its own is "other".
const char* kindName(std::uint16_t kind) {
    switch (kind) {
    case kKindMessage: return "message";
    case kKindUrl: return "url";
    case kKindAddedYou: return "added_you";
    case kKindAdministrator: return "admin_message";
    default: return "other";
    }
}

// The usage, with the fields of the lines and of the summary, for --help.
std::string usageText() {
    std::string known;
    // Right-aligns each number to five columns: 1251 gets one space, 20866 none; the min keeps a
    // longer number from making the width negative.
    for (const CodePage& c : knownCodePages())
        known += "                  " + std::string(5 - std::min<std::size_t>(5, std::to_string(c.number).size()), ' ') +
                 std::to_string(c.number) + "  " + c.name + "\n";
    // The default code page and the end box's opening text come from the constants, so the help
    // follows them.
    return "usage: icqdump [--codepage N] [--summary] [--] DATA.dat [INDEX.idx]\n"
           "       icqdump --help\n"
           "Prints the records of an ICQCorp 98 history as JSON lines, one per record, in the\n"
           "order the import takes them, and says what the import would make of each; with\n"
           "--summary, only the totals of the whole import. The files are only read. The\n"
           "index file is INDEX.idx when given, else the data file's path up to its last\n"
           "dot, then .idx (user.dat: user.idx).\n"
           "\n"
           "  --codepage N    the code page of the history's texts, turned into UTF-8\n"
           "                  (also --codepage=N); by default " + std::to_string(kDefaultCodePage) + ". Known:\n" +
           known +
           "                  A byte that the code page leaves undefined shows as U+FFFD.\n"
           "  --summary       one JSON object instead of the lines: what importing the\n"
           "                  history into a database without ICQ Corp contacts would make\n"
           "  --help, -h      this text\n"
           "  --              ends the options: a file name after it may begin with -\n"
           "\n"
           "Fields of a line, always all of them, in this order:\n"
           "  entry           the index entry that names the record, counted from 1\n"
           "  offset          where the record begins in the data file (bytes)\n"
           "  kind            the record kind as stored; kind_name: message (1), url (4),\n"
           "                  added_you (12), admin_message (20), other (any other kind)\n"
           "  number          the other party's ICQ Corp user number\n"
           "  direction       as stored; direction_name: sent (1) or received (any other)\n"
           "  time            seconds since 1970 as stored; time_utc and time_local: the same\n"
           "                  in ISO 8601, in UTC and in this computer's local time\n"
           "  text            the text of the record's event: a message's text, a URL's\n"
           "                  description, or for added_you ICQCorp's fixed Russian notice\n"
           "                  (the record's own text is not imported); for other kinds the\n"
           "                  record's text\n"
           "  url             a URL record's address; null for other kinds\n"
           "  imported        true when the import adds an event for the record\n"
           "  event_to        whose history gets it: the contact of the record's number,\n"
           "                  by the nick the import gives it (\"1001\"), or \"ICQ Admin\" for\n"
           "                  an administrator message (and for number 1); null when no\n"
           "                  event is added: a record of another kind only makes sure its\n"
           "                  contact exists, one of a number above 10000 or below 0 is\n"
           "                  passed over\n"
           "\n"
           "Fields of the summary, in this order:\n"
           "  records         the records that the index names\n"
           "  entries         the index entries read, the closing entry included\n"
           "  contacts_created  the contacts the import creates, \"ICQ Admin\" included;\n"
           "                  icq_admin_created: whether \"ICQ Admin\" is among them\n"
           "  events_added    the events it adds; messages, urls, added_you and\n"
           "                  admin_messages: how many of them each record kind makes\n"
           "  no_event        records of other kinds (their contact is made, no event)\n"
           "  above_10000, below_0   records passed over for their number\n"
           "  box             the text of the box at the import's end, \"" + std::string(kImportComplete) +
           "Total:\n"
           "                  N contacts, M messages\": N is contacts_created less \"ICQ\n"
           "                  Admin\" where only administrator messages made it, M is\n"
           "                  entries; null when the import would stop at a damaged file\n"
           "\n"
           "Exit status: 0 when the whole history was read and written (a note on standard\n"
           "error when the index lists no record or has no closing entry); 1 when a file\n"
           "cannot be opened, is damaged or is not a regular file, or the output cannot be\n"
           "written; 2 for wrong usage; 141 when the output's reader has gone (| head).\n";
}

// One line, and where the usage is: the whole help would bury the mistake.
int usageError(std::ostream& err, const std::string& what) {
    // Returns 2, which runIcqDump passes on as the exit status for wrong usage.
    err << "icqdump: " << what << " (icqdump --help shows the usage)\n";
    return 2;
}

int writeFailed(std::ostream& err, const DumpSystem& system) {
    // errno is saved before outputClosed can run and change it.
    const int e = errno;
    // A reader that has gone (| head, a pager quit) is no failure of ours.
    if (system.outputClosed && system.outputClosed()) return kOutputClosedStatus;
    // No ": reason" when errno was 0, i.e. the failure left no error number.
    err << "icqdump: cannot write the output" << (e ? std::string(": ") + std::strerror(e) : std::string()) << "\n";
    return 1;
}

// A database that holds no ICQ Corp contact yet, as the first import of a
// history meets it: contacts by their "UIN", every event taken.
class EmptyDatabaseModel : public ImportDatabase {
public:
    // 0 means no contact, which the walk reads as "create one".
    Contact FindIcqCorpContact(std::uint16_t number) override {
        const auto it = byUin_.find(number);
        return it == byUin_.end() ? 0 : it->second;
    }
    // emplace leaves an existing key alone, so a second add of a number gets a fresh handle while
    // lookups keep returning the first.
    Contact AddIcqCorpContact(std::int32_t number) override {
        // The first contact of a number is the one that lookups find.
        byUin_.emplace(static_cast<std::uint32_t>(number), ++made_);
        // Handles count from 1, so 0 stays free for "none".
        return made_;
    }
    // Times are taken as stored.
    std::uint32_t eventTime(std::uint32_t recordTime) override { return recordTime; }
    // Every event is accepted, so the tally counts each event the import plans.
    bool AddHistoryEvent(std::uint16_t, Contact, std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t) override {
        return true;
    }

private:
    std::unordered_map<std::uint32_t, Contact> byUin_;
    Contact made_ = 0;
};

// A comma precedes every field except the first after the opening brace: "{" gives {"records":5,
// then ,"entries":6.
void appendField(std::string& out, const char* name, std::uint64_t value) {
    out += out.size() > 1 ? ",\"" : "\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}

// The summary's object: what the walk made, and the end box's text when
// it ran to its end (`entries` then being the box's second count).
std::string summaryJsonLine(const ImportTally& t, std::uint32_t entries, bool complete) {
    // Field order is the one the help lists.
    std::string line = "{";
    appendField(line, "records", t.records);
    appendField(line, "entries", entries);
    appendField(line, "contacts_created", t.contactsCreated);
    line += ",\"icq_admin_created\":";
    line += t.administratorCreated ? "true" : "false";
    appendField(line, "events_added", t.eventsAdded);
    appendField(line, "messages", t.messages);
    appendField(line, "urls", t.urls);
    appendField(line, "added_you", t.addedYou);
    appendField(line, "admin_messages", t.administratorMessages);
    appendField(line, "no_event", t.noEvent);
    appendField(line, "above_10000", t.aboveHighest);
    appendField(line, "below_0", t.belowZero);
    line += ",\"box\":";
    // Only a walk that ended without a read failure has an end box; otherwise the field is null.
    if (complete)
        appendJsonText(line, kImportComplete + endBoxTotals(t.boxContacts, entries));
    else
        line += "null";
    line += '}';
    return line;
}

// The reader's details begin a sentence of their own; here they follow a colon.
std::string continued(std::string detail) {
    // ASCII only: a detail beginning "The" continues as "the".
    if (!detail.empty() && detail[0] >= 'A' && detail[0] <= 'Z') detail[0] = static_cast<char>(detail[0] - 'A' + 'a');
    return detail;
}

std::string failureMessage(ReadFailure f, const std::string& detail, const std::string& dataPath,
                           const std::string& why) {
    // The system's reason is appended only when one was given, which runIcqDump does for open
    // failures alone.
    const std::string reason = why.empty() ? std::string() : ": " + why;
    switch (f) {
    case ReadFailure::OpenData: return "cannot open the data file " + detail + reason;
    case ReadFailure::OpenIndex: return "cannot open the index file " + detail + reason;
    case ReadFailure::BadFormat:
        return dataPath + " is not an ICQCorp 98 data file: it does not begin with the format word 122";
    case ReadFailure::DataDamaged: return "the data file is damaged: " + continued(detail);
    case ReadFailure::IndexDamaged: return "the index file is damaged: " + continued(detail);
    case ReadFailure::None: break;
    }
    // Reached only for ReadFailure::None.
    return "failed";
}

bool parseCodePage(const std::string& text, int* out) {
    // At most six digits, so atoi cannot overflow an int; empty text (a missing value, or
    // "--codepage=") is refused. Leading zeros pass: "01251" is 1251.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::atoi(text.c_str());
    return true;
}

}  // namespace

// Empty when errno is 0, so callers can leave the reason out.
std::string errnoText() { return errno ? std::strerror(errno) : std::string(); }

// Something other than a regular file would read as a damaged or foreign
// file (a folder), or make the open wait for a writer for ever (a FIFO).
// A missing path is left to the open, which says so.
PathKind posixPathKind(const std::string& path) {
    struct stat st;
    // Any stat failure counts as missing; the open that follows reports the real cause. stat
    // follows links, so a link to a regular file counts as a file.
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}

// EPIPE is what a write into a pipe whose reader has closed sets.
bool errnoPipeClosed() { return errno == EPIPE; }

// The string forms wrap the append forms used for the lines.
std::string isoUtc(std::uint32_t seconds) {
    std::string out;
    appendIsoUtc(out, seconds);
    return out;
}

std::string isoLocal(std::uint32_t seconds) {
    std::string out;
    appendIsoLocal(out, seconds);
    return out;
}

std::string jsonText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    appendJsonText(out, utf8);
    return out;
}

// One JSON object, with every field present in a fixed order.
std::string recordJsonLine(const HistoryRecord& r, std::uint64_t entry, int codePage) {
    const EventRoute route = routeEvent(r.kind);
    // Imported needs both: a number the import accepts and a kind whose event has a target.
    const bool imported = passesNumberRule(r.number) && route.target != EventTarget::None;
    const bool isUrl = r.kind == kKindUrl;
    // For other kinds the whole text is the description and the address starts at its end, so it
    // is empty.
    const UrlParts parts = isUrl ? splitUrlText(r.text) : UrlParts{r.text.size(), r.text.size()};
    std::string line;
    // A guess at the fixed fields plus room for the text's growth into UTF-8 and escapes.
    line.reserve(260 + 2 * r.text.size());
    line += "{\"entry\":";
    line += std::to_string(entry);
    line += ",\"offset\":";
    line += std::to_string(r.offset);
    line += ",\"kind\":";
    line += std::to_string(r.kind);
    line += ",\"kind_name\":\"";
    line += kindName(r.kind);
    line += "\",\"number\":";
    line += std::to_string(r.number);
    line += ",\"direction\":";
    line += std::to_string(r.direction);
    line += ",\"direction_name\":\"";
    // Only 1 is sent; every other stored value reads as received.
    line += r.direction == 1 ? "sent" : "received";
    line += "\",\"time\":";
    line += std::to_string(r.time);
    line += ",\"time_utc\":\"";
    appendIsoUtc(line, r.time);
    line += "\",\"time_local\":\"";
    appendIsoLocal(line, r.time);
    line += "\",\"text\":";
    if (r.kind == kKindAddedYou)  // the event's fixed text, whatever the record holds: Windows-1251 bytes
        appendJsonText(line, decodeText(planEvent(r).text, kAddedYouCodePage));
    else
        appendJsonText(line, decodeText(r.text.substr(0, parts.descriptionLength), codePage));
    line += ",\"url\":";
    if (isUrl)
        appendJsonText(line, decodeText(r.text.substr(parts.addressStart), codePage));
    else
        line += "null";
    line += ",\"imported\":";
    line += imported ? "true" : "false";
    line += ",\"event_to\":";
    if (imported)
        appendJsonText(line, contactNick(route.target == EventTarget::Administrator ? kAdministratorNumber : r.number));
    else
        line += "null";
    line += '}';
    return line;
}

int runIcqDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const DumpSystem& system) {
    std::vector<std::string> files;
    int codePage = kDefaultCodePage;
    bool summary = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and everything after "--" are file names, not options.
        const bool option = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!option) {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            // Help ends the run at once; arguments after it are not checked.
            out << usageText();
            out.flush();
            return out ? 0 : writeFailed(err, system);
        } else if (a == "--summary") {
            summary = true;
        } else if (a == "--codepage" || a.rfind("--codepage=", 0) == 0) {
            std::string value;
            if (a != "--codepage")
                value = a.substr(std::strlen("--codepage="));
            else if (i + 1 < args.size())
                value = args[++i];
            // Each --codepage is checked as it comes; the last valid one wins.
            if (!parseCodePage(value, &codePage)) return usageError(err, "--codepage needs a code page number");
            if (!isKnownCodePage(codePage)) {
                err << "icqdump: code page " << value << " is not one that icqdump knows; it knows";
                for (const CodePage& c : knownCodePages()) err << " " << c.number;
                err << " (icqdump --help names them)\n";
                return 2;
            }
        } else {
            return usageError(err, "unknown option " + a);
        }
    }
    if (files.empty()) return usageError(err, "no data file given");
    if (files.size() > 2) return usageError(err, "more than a data file and an index file given");
    if (files[0].empty()) return usageError(err, "the data file's name is empty");

    const std::string& dataPath = files[0];
    // Without a second file the index name is derived from the data file's name.
    const std::string indexPath = files.size() > 1 ? files[1] : IndexFileName(dataPath);
    // In the order the files are opened: the data file, then the index.
    const PathKind data = system.pathKind(dataPath);
    // The index is checked only when the data file is a regular one; a missing data file is left
    // for the open to report first.
    const std::string* refused = data == PathKind::Other ? &dataPath
                                 : data == PathKind::File && system.pathKind(indexPath) == PathKind::Other ? &indexPath
                                                                                                           : nullptr;
    if (refused) {
        err << "icqdump: not a regular file: " << *refused << "\n";
        return 1;
    }
    HistoryFiles opened = openHistoryFiles(dataPath, system.open, indexPath);
    if (opened.failure != ReadFailure::None) {
        // openFailure may be empty; the message then carries no reason.
        const std::string why = system.openFailure ? system.openFailure() : std::string();
        err << "icqdump: " << failureMessage(opened.failure, opened.detail, dataPath, why) << "\n";
        return 1;
    }

    HistoryReader reader(*opened.data, *opened.index);
    EmptyDatabaseModel database;
    ImportTally tally;
    // A reader that cannot start skips the walk; its failure is reported below.
    if (reader.start()) {
        ImportWalk walk(reader, database, tally);
        // Cleared so that a later write failure's errno belongs to the writes.
        errno = 0;
        // Stops at the first line that cannot be written (a full disk, a closed pipe).
        for (bool more = true; more && out;) {
            more = walk.step();
            // Only records the walk took get a line; the entry number is the reader's current one.
            if (!summary && walk.tookRecord())
                out << recordJsonLine(walk.record(), reader.entryNumber(), codePage) << "\n";
        }
        // The summary is written even after a read failure, with a null box.
        if (summary) out << summaryJsonLine(tally, reader.entryCount(), reader.failure() == ReadFailure::None) << "\n";
        out.flush();
        // A write failure is reported before any read failure.
        if (!out) return writeFailed(err, system);
    }
    if (reader.failure() != ReadFailure::None) {
        err << "icqdump: " << failureMessage(reader.failure(), reader.failureDetail(), dataPath, std::string())
            << "\n";
        return 1;
    }
    // Nothing wrong with these, and the import takes them as they are; but
    // whoever looks at a history wants to know.
    if (reader.entryNumber() == 0)
        err << "icqdump: note: the index file " << indexPath << " holds no entries: the import would add nothing\n";
    else if (!reader.closedByEntry())
        err << "icqdump: note: the index ends after entry " << reader.entryNumber()
            << " without a closing entry (one whose status word is 0); if the file was cut short, the records after that are missing\n";
    else if (tally.records == 0)
        err << "icqdump: note: the index's first entry closes it: the import would add nothing\n";
    // Reached only when everything was read and written.
    return 0;
}

}  // namespace ledgerlift
