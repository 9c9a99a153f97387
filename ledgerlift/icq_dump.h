// The dump tool's work: the records of a history as JSON lines, checked the
// way the import checks them and failing with the import's own texts.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ledgerlift/icq_reader.h"

namespace ledgerlift {

// A byte string as a JSON string, escaped as the sandbox host writes its
// texts (common/json_escape.h): every byte of the host's code page reads back.
std::string jsonQuote(const std::string& bytes);

// {"entry":N,"offset":N,"kind":N,"number":N,"direction":N,"time":N,"text":"...","imported":true|false}
// "imported" tells whether the import would take the record (number rule).
std::string recordJsonLine(const HistoryRecord& record, std::uint64_t entry);

// icqdump DATA.dat [INDEX.idx]: exit status 0 when the walk ran to its end
// and every line was written; 1 on a failure (text and detail on `err`): a
// file that cannot be opened, is damaged or is not a regular file (a folder,
// a FIFO: refused without opening it), or output that cannot be written;
// 2 for wrong usage.
int runIcqDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ledgerlift
