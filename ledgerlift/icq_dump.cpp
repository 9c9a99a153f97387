#include "ledgerlift/icq_dump.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/json_escape.h"

namespace ledgerlift {

std::string jsonQuote(const std::string& bytes) { return common::jsonString(bytes); }

std::string recordJsonLine(const HistoryRecord& r, std::uint64_t entry) {
    return "{\"entry\":" + std::to_string(entry) + ",\"offset\":" + std::to_string(r.offset) +
           ",\"kind\":" + std::to_string(r.kind) + ",\"number\":" + std::to_string(r.number) +
           ",\"direction\":" + std::to_string(r.direction) + ",\"time\":" + std::to_string(r.time) +
           ",\"text\":" + jsonQuote(r.text) + ",\"imported\":" + (passesNumberRule(r.number) ? "true" : "false") +
           "}";
}

namespace {

enum class PathKind { Missing, File, Other };

// Something other than a regular file would read as a damaged or foreign
// file (a folder), or make the open wait for a writer for ever (a FIFO).
// A missing path is left to the open, which says so.
PathKind pathKind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}

int writeFailed(std::ostream& err) {
    const int e = errno;
    err << "icqdump: cannot write the output" << (e ? std::string(": ") + std::strerror(e) : std::string()) << "\n";
    return 1;
}

}  // namespace

int runIcqDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args.size() > 2 || args[0].empty() || args[0][0] == '-') {
        err << "usage: icqdump DATA.dat [INDEX.idx]\n"
               "Prints the records of an ICQCorp 98 history as JSON lines, in the order the import takes them.\n"
               "The index file defaults to the data file's name with the extension .idx.\n";
        return 2;
    }
    auto report = [&err](ReadFailure f, const std::string& detail) {
        err << "icqdump: " << failureText(f) << "\n";
        if (!detail.empty()) err << detail << "\n";
        return 1;
    };
    // In the order the files are opened: the data file, then the index.
    const PathKind data = pathKind(args[0]);
    const std::string index = args.size() > 1 ? args[1] : IndexFileName(args[0]);
    const std::string* refused = data == PathKind::Other ? &args[0]
                                 : data == PathKind::File && pathKind(index) == PathKind::Other ? &index
                                                                                               : nullptr;
    if (refused) {
        err << "icqdump: not a regular file: " << *refused << "\n";
        return 1;
    }
    HistoryFiles files = openHistoryFiles(args[0], openStdioFile, args.size() > 1 ? args[1] : std::string());
    if (files.failure != ReadFailure::None) return report(files.failure, files.detail);

    HistoryReader reader(*files.data, *files.index);
    if (!reader.start()) return report(reader.failure(), reader.failureDetail());
    HistoryRecord record;
    errno = 0;
    // Stops at the first line that cannot be written (a full disk, a closed pipe).
    while (out && reader.next(record) == HistoryReader::Step::Record) {
        out << recordJsonLine(record, reader.entryNumber()) << "\n";
        // The trailer is checked for the records the import would take, as it does.
        if (passesNumberRule(record.number) && !reader.finishRecord()) break;
    }
    out.flush();
    if (!out) return writeFailed(err);
    if (reader.failure() != ReadFailure::None) return report(reader.failure(), reader.failureDetail());
    return 0;
}

}  // namespace ledgerlift
