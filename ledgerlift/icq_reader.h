// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The ICQCorp 98 history files: a data file of history records and an index
// file that says where each record begins and in which order to take them.
//
// Plain C++ over an abstract byte source, so the plug-in (over Windows
// files), the dump tool (over stdio files), the tests and the fuzzer (over
// memory) share one reader. Nothing here trusts a length or offset from the
// files: whatever runs past the end of a file is reported as damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerlift {

// Random-access read-only bytes. The reader keeps its own positions, so the
// source needs no notion of a current position. Each call may be a system
// call: the reader asks for whole windows of bytes, not for fields.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The current size; false when it cannot be told. Another program may
    // be writing the file meanwhile, so the answer is only a moment's.
    virtual bool size(std::uint64_t* out) = 0;
    // Reads up to `count` bytes from `offset`; returns how many arrived.
    // Fewer (also 0) at the end of the file or on a read error.
    virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// A run of a source's bytes read in one call, so that the fields and records
// that lie close together cost no further reads. Only bytes that a read
// delivered are ever handed out. What the window holds stays as it was read;
// a request that it does not hold whole is read anew from the file, so a
// file that has shrunk meanwhile gives a short read there, and one that has
// grown gives its new bytes. A window read can fail for bytes beyond the
// request (a range that ICQCorp holds locked further on): the requested
// bytes alone are read again before the request counts as failed.
class ByteWindow {
public:
    // Tens of kilobytes: one call per few hundred records of a typical history.
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;

    explicit ByteWindow(ByteSource& source, std::size_t capacity = kDefaultCapacity)
        : source_(source), capacity_(capacity ? capacity : 1) {}

    // The `count` bytes at `offset`, valid until the next call; null when
    // fewer than `count` arrive.
    const std::uint8_t* get(std::uint64_t offset, std::size_t count);

private:
    ByteSource& source_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t allocated_ = 0;
    std::uint64_t start_ = 0;   // where the bytes in the buffer begin in the source
    std::size_t length_ = 0;    // how many arrived
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MemorySource(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    bool size(std::uint64_t* out) override;
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override;

private:
    std::vector<std::uint8_t> bytes_;
};

// A file through the C library (the dump tool and the tests). Null when the
// file cannot be opened.
std::unique_ptr<ByteSource> openStdioFile(const std::string& path);

// The index file of a data file: the text before the last dot of the whole
// path (empty when there is none) followed by ".idx".
std::string IndexFileName(const std::string& dataPath);

// Record kinds that the import turns into events.
constexpr std::uint16_t kKindMessage = 1;
constexpr std::uint16_t kKindUrl = 4;
constexpr std::uint16_t kKindAddedYou = 12;
constexpr std::uint16_t kKindAdministrator = 20;

constexpr std::uint16_t kDataFormatWord = 122;
constexpr std::uint64_t kIndexFirstEntry = 10;
constexpr std::int32_t kHighestContactNumber = 10000;

// One history record as read from the data file.
struct HistoryRecord {
    std::uint16_t kind = 0;
    std::int32_t number = 0;   // the other party's ICQ Corp user number
    std::string text;          // the bytes before the first zero of the text field
    std::uint32_t direction = 0;  // 1: the database owner sent it
    std::uint32_t time = 0;    // seconds since 1970, the host's form
    std::uint64_t offset = 0;  // where the record begins in the data file
};

// Which records are imported: numbers above 10000 are not ICQ Corp user
// numbers, and negative ones could never be matched to their contact again
// (contacts are looked up by the low 16 bits), so both are passed over.
inline bool passesNumberRule(std::int32_t number) { return number >= 0 && number <= kHighestContactNumber; }

enum class ReadFailure {
    None,
    OpenData,      // the data file cannot be opened
    OpenIndex,     // the index file cannot be opened
    BadFormat,     // the data file does not begin with the format word 122
    DataDamaged,   // a record lies (partly) outside the data file, or cannot be read
    IndexDamaged,  // the index ends inside an entry, or cannot be read
};

// The user's text for a failure (also the plug-in's language-pack key).
const char* failureText(ReadFailure f);

// Both files of a history, opened as the import opens them: the data file
// first, then the index file.
using FileOpener = std::unique_ptr<ByteSource> (*)(const std::string& path);
struct HistoryFiles {
    std::unique_ptr<ByteSource> data, index;
    ReadFailure failure = ReadFailure::None;  // OpenData or OpenIndex
    std::string detail;                       // then the path that failed
};
// The index path defaults to IndexFileName(dataPath).
HistoryFiles openHistoryFiles(const std::string& dataPath, FileOpener open, const std::string& indexPath = {});

// Walks the index entry by entry and reads the records it points to, both
// files through windows: in the common case no call per field or record.
//
// The index's size is asked when the walk begins: the walk takes the entries
// that began inside the index then (an entry ICQCorp was still writing is
// read whole once written). When the walk reaches that end, the size is
// asked again, and the whole entries that ICQCorp appended meanwhile are
// walked too, until a look finds no new whole entry. An index that shrinks
// under the walk gives a short read at the first entry that is gone,
// reported as damage at that entry. The data file's size is never needed to
// read it; it is asked only to put a failure into words.
//
//   HistoryReader r(data, index);
//   if (!r.start()) ...                      // format word
//   while (r.next(rec) == HistoryReader::Step::Record) {
//       if (passesNumberRule(rec.number)) { import(rec); if (!r.finishRecord()) break; }
//   }
//   if (r.failure() != ReadFailure::None) ...
class HistoryReader {
public:
    enum class Step { Record, End, Failed };

    // `window`: the bytes read per call from each file (the tests make it small).
    HistoryReader(ByteSource& data, ByteSource& index, std::size_t window = ByteWindow::kDefaultCapacity)
        : data_(data), index_(index), dataWindow_(data, window), indexWindow_(index, window) {}

    // Checks the data file's format word. False with BadFormat when it is
    // not 122 (also when the file is shorter than the word).
    bool start();

    // Reads the next index entry and its record. The entry count grows
    // before the entry is read, so the entry with status 0 that ends the
    // walk counts too. End: status 0 or no more index bytes.
    Step next(HistoryRecord& out);

    // After a URL record has been imported, its 2-byte trailer is read (and
    // not used); false when it lies past the end of the data file.
    bool finishRecord();

    // Index entries read so far, as the summary shows them: 32-bit (an index
    // would need 32 GiB of entries to run past it).
    std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entryNumber_); }
    // The 1-based number of the entry read last.
    std::uint64_t entryNumber() const { return entryNumber_; }
    // The index's entries as far as the walk knows them: whole entries up to
    // the end it last learnt, 0 before the first step. Grows with the index.
    std::uint64_t entriesKnown() const {
        return indexEnd_ > kIndexFirstEntry ? (indexEnd_ - kIndexFirstEntry) / 8 : 0;
    }
    // Whether the walk ended at an entry of status 0, rather than at the
    // index's end (or not yet).
    bool closedByEntry() const { return closedByEntry_; }
    ReadFailure failure() const { return failure_; }
    // Where and why, in words: empty for BadFormat.
    const std::string& failureDetail() const { return detail_; }

private:
    Step fail(ReadFailure f, std::string detail);
    std::string dataEndDetail(std::uint64_t recordOffset, std::uint64_t needEnd);
    std::string indexShortDetail();
    bool indexGrew();

    ByteSource& data_;
    ByteSource& index_;
    ByteWindow dataWindow_;
    ByteWindow indexWindow_;
    bool indexSized_ = false;
    std::uint64_t indexEnd_ = 0;  // where the walk ends unless the index has grown
    std::uint64_t indexPos_ = kIndexFirstEntry;
    std::uint64_t entryNumber_ = 0;  // 1-based number of the current entry
    bool ended_ = false;
    bool closedByEntry_ = false;
    std::uint16_t pendingKind_ = 0;
    std::uint64_t pendingTrailer_ = 0;  // offset of the current record's trailer
    std::uint64_t pendingOffset_ = 0;
    ReadFailure failure_ = ReadFailure::None;
    std::string detail_;
};

}  // namespace ledgerlift
