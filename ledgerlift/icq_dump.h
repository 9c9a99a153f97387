// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The dump tool's work: the records of a history as JSON lines for people
// and scripts, checked the way the import checks them, each line saying
// what the import would make of its record.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ledgerlift/icq_reader.h"

namespace ledgerlift {

// Seconds since 1970 as ISO 8601 text: in UTC ("2001-04-01T08:00:00Z"), and
// in the local time of this computer with its offset from UTC
// ("2001-04-01T12:00:00+04:00").
std::string isoUtc(std::uint32_t seconds);
std::string isoLocal(std::uint32_t seconds);

// UTF-8 text as a JSON string. The quote, the backslash and the control
// characters (C0, DEL and C1) are escaped; every other character stays as
// it is, so that people read the text itself.
std::string jsonText(const std::string& utf8);

// One record as a JSON object on one line, the texts decoded from the code
// page (the fields: runIcqDump's usage text).
std::string recordJsonLine(const HistoryRecord& record, std::uint64_t entry, int codePage);

// What a path names, looked at without opening it (a FIFO would make an
// open wait for a writer for ever).
enum class PathKind { Missing, File, Other };

// The C library's reason for its last failure (errno), in its words.
std::string errnoText();
PathKind posixPathKind(const std::string& path);
// Whether the last failed write met a pipe that its reader had closed (EPIPE).
bool errnoPipeClosed();

// How the tool reaches the system: the C library's way by default.
struct DumpSystem {
    FileOpener open = openStdioFile;
    // Why the last open failed, in words; empty when it cannot be told.
    std::string (*openFailure)() = errnoText;
    PathKind (*pathKind)(const std::string& path) = posixPathKind;
    // Asked when the output cannot be written: whether its reader has gone.
    bool (*outputClosed)() = errnoPipeClosed;
};

// The exit status of a console tool whose reader has gone (`| head`): that
// of a process ended by SIGPIPE, as the shells report it.
constexpr int kOutputClosedStatus = 141;

// icqdump [--codepage N] [--summary] DATA.dat [INDEX.idx], and icqdump
// --help (on `out`, exit status 0). Exit status 0 when the walk ran to its
// end and everything was written (an index that lists no record or has no
// closing entry is said on `err`); 1 when a file cannot be opened, is
// damaged or is not a regular file (a folder, a FIFO: refused without
// opening it), or when the output cannot be written; 2 for wrong usage (one
// line on `err`); kOutputClosedStatus, silently, when the output's reader
// has gone.
int runIcqDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const DumpSystem& system = DumpSystem());

}  // namespace ledgerlift
