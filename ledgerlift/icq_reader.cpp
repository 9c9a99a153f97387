// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/icq_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ledgerlift {
namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string num(std::uint64_t n) { return std::to_string(n); }

// The first zero byte of a text field, eight bytes at a time (a word holds a
// zero byte exactly when this bit trick leaves a high bit set): every record
// is scanned, and the C library's memchr goes byte by byte where the import
// is measured, under Wine.
const std::uint8_t* firstZero(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word - kOnes) & ~word & kHighs) break;
    }
    for (; i < n; ++i)
        if (p[i] == 0) return p + i;
    return nullptr;
}

// Record layout, counted from the record's start; L is the text length.
constexpr std::size_t kHeadSize = 10;     // reserved 2, kind 2, number 4, length 2
constexpr std::size_t kTailSize = 16;     // reserved 4, direction 4, reserved 2, time 4, reserved 2
constexpr std::size_t kTailDirection = 4;
constexpr std::size_t kTailTime = 10;
constexpr std::size_t kTrailerSize = 2;   // URL records only
constexpr std::size_t kEntrySize = 8;     // status 4, record offset 4

class StdioFile : public ByteSource {
public:
    explicit StdioFile(std::FILE* f) : f_(f) {}
    ~StdioFile() override { std::fclose(f_); }
    bool size(std::uint64_t* out) override {
        if (!seek(0, SEEK_END)) return false;
#ifdef _WIN32
        const long long end = _ftelli64(f_);
#else
        const long long end = ftello(f_);
#endif
        if (end < 0) return false;
        *out = static_cast<std::uint64_t>(end);
        return true;
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (offset > static_cast<std::uint64_t>(INT64_MAX) || !seek(static_cast<long long>(offset), SEEK_SET)) return 0;
        return std::fread(buffer, 1, count, f_);
    }

private:
    bool seek(long long offset, int whence) {
#ifdef _WIN32
        return _fseeki64(f_, offset, whence) == 0;
#else
        return fseeko(f_, static_cast<off_t>(offset), whence) == 0;
#endif
    }
    std::FILE* f_;
};

}  // namespace

const std::uint8_t* ByteWindow::get(std::uint64_t offset, std::size_t count) {
    static const std::uint8_t kNothing = 0;
    if (count == 0) return &kNothing;
    if (offset >= start_ && offset - start_ <= length_ && count <= length_ - (offset - start_))
        return buffer_.get() + (offset - start_);

    // A new window from `offset`: records follow each other in the usual
    // history, so the bytes after this request are the next ones asked for.
    const std::size_t want = std::max(capacity_, count);
    if (allocated_ < want) {
        buffer_.reset(new std::uint8_t[want]);
        allocated_ = want;
    }
    start_ = offset;
    length_ = std::min(source_.readAt(offset, buffer_.get(), want), want);
    if (length_ < count && want > count) {
        // The window reached past the request, and a read fails as a whole
        // for a locked range anywhere in it: the bytes asked for, alone.
        length_ = std::min(source_.readAt(offset, buffer_.get(), count), count);
    }
    return count <= length_ ? buffer_.get() : nullptr;
}

bool MemorySource::size(std::uint64_t* out) {
    *out = bytes_.size();
    return true;
}

std::size_t MemorySource::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

std::unique_ptr<ByteSource> openStdioFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    // The reader asks for whole windows: a stdio buffer would only copy them twice.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return std::make_unique<StdioFile>(f);
}

std::string IndexFileName(const std::string& dataPath) {
    // The last dot of the whole path, not of its last component: that is
    // where ICQCorp's own files have it, and what users of the import expect.
    const auto dot = dataPath.rfind('.');
    return (dot == std::string::npos ? std::string() : dataPath.substr(0, dot)) + ".idx";
}

const char* failureText(ReadFailure f) {
    switch (f) {
    case ReadFailure::None: return "";
    case ReadFailure::OpenData: return "Import failed! Cannot open the data file";
    case ReadFailure::OpenIndex: return "Import failed! Cannot open the index file";
    case ReadFailure::BadFormat: return "Import failed! Invalid data file";
    case ReadFailure::DataDamaged: return "Import failed! The data file is damaged";
    case ReadFailure::IndexDamaged: return "Import failed! The index file is damaged";
    }
    return "";
}

HistoryFiles openHistoryFiles(const std::string& dataPath, FileOpener open, const std::string& indexPath) {
    HistoryFiles f;
    const std::string idx = indexPath.empty() ? IndexFileName(dataPath) : indexPath;
    f.data = open(dataPath);
    if (!f.data) {
        f.failure = ReadFailure::OpenData;
        f.detail = dataPath;
        return f;
    }
    f.index = open(idx);
    if (!f.index) {
        f.failure = ReadFailure::OpenIndex;
        f.detail = idx;
    }
    return f;
}

bool HistoryReader::start() {
    const std::uint8_t* word = dataWindow_.get(0, 2);
    if (!word || le16(word) != kDataFormatWord) {
        fail(ReadFailure::BadFormat, std::string());
        return false;
    }
    return true;
}

HistoryReader::Step HistoryReader::fail(ReadFailure f, std::string detail) {
    failure_ = f;
    detail_ = std::move(detail);
    return Step::Failed;
}

std::string HistoryReader::dataEndDetail(std::uint64_t recordOffset, std::uint64_t needEnd) {
    const std::string where = "index entry " + num(entryNumber_);
    std::uint64_t size;
    if (!data_.size(&size)) return "The data file's size cannot be read (" + where + ")";
    if (recordOffset >= size)
        return "Index entry " + num(entryNumber_) + " points to byte " + num(recordOffset) +
               ", past the end of the data file (" + num(size) + " bytes)";
    if (needEnd > size)
        return "The record at byte " + num(recordOffset) + " (" + where + ") runs past the end of the data file (" +
               num(size) + " bytes)";
    return "The data file cannot be read at byte " + num(recordOffset) + " (" + where + ")";
}

std::string HistoryReader::indexShortDetail() {
    const std::string where = "entry " + num(entryNumber_) + " (byte " + num(indexPos_) + ")";
    if (indexPos_ + kEntrySize > indexEnd_) return "The index file ends inside " + where;
    // The entry lay inside the index when the walk began: either the file
    // has shrunk since, or it cannot be read there.
    std::uint64_t now;
    if (index_.size(&now) && now < indexPos_ + kEntrySize)
        return "The index file shrank to " + num(now) + " bytes while it was read: " + where + " is no longer whole";
    return "The index file cannot be read at " + where;
}

// At the end the walk knew: ICQCorp may have appended entries meanwhile.
// Only whole entries move the end; one still being written is left for a
// later look. An index that is now shorter has nothing more to walk.
bool HistoryReader::indexGrew() {
    std::uint64_t now = 0;
    if (!index_.size(&now) || now < indexPos_ + kEntrySize) return false;
    indexEnd_ = indexPos_ + (now - indexPos_) / kEntrySize * kEntrySize;
    return true;
}

HistoryReader::Step HistoryReader::next(HistoryRecord& out) {
    if (failure_ != ReadFailure::None) return Step::Failed;
    pendingKind_ = 0;
    if (ended_) return Step::End;

    if (!indexSized_) {
        if (!index_.size(&indexEnd_)) return fail(ReadFailure::IndexDamaged, "The index file's size cannot be read");
        indexSized_ = true;
    }
    if (indexPos_ >= indexEnd_ && !indexGrew()) {
        ended_ = true;
        return Step::End;
    }
    ++entryNumber_;  // before the read: the ending entry counts too
    const std::uint8_t* entry = indexWindow_.get(indexPos_, kEntrySize);
    if (!entry) return fail(ReadFailure::IndexDamaged, indexShortDetail());
    const std::uint32_t status = le32(entry);
    const std::uint64_t at = le32(entry + 4);
    indexPos_ += kEntrySize;
    if (status == 0) {
        ended_ = true;
        closedByEntry_ = true;
        return Step::End;
    }

    const std::uint8_t* head = dataWindow_.get(at, kHeadSize);
    if (!head) return fail(ReadFailure::DataDamaged, dataEndDetail(at, at + kHeadSize));
    const std::size_t length = le16(head + 8);
    const std::size_t size = kHeadSize + length + kTailSize;
    // Usually the same window as the head; every field is taken from it.
    const std::uint8_t* record = dataWindow_.get(at, size);
    if (!record) return fail(ReadFailure::DataDamaged, dataEndDetail(at, at + size));

    out.kind = le16(record + 2);
    out.number = static_cast<std::int32_t>(le32(record + 4));
    const auto* text = record + kHeadSize;
    const auto* zero = firstZero(text, length);
    out.text.assign(reinterpret_cast<const char*>(text), zero ? static_cast<std::size_t>(zero - text) : length);
    out.direction = le32(text + length + kTailDirection);
    out.time = le32(text + length + kTailTime);
    out.offset = at;

    pendingKind_ = out.kind;
    pendingOffset_ = at;
    pendingTrailer_ = at + size;
    return Step::Record;
}

bool HistoryReader::finishRecord() {
    if (failure_ != ReadFailure::None) return false;
    const std::uint16_t kind = pendingKind_;
    pendingKind_ = 0;
    if (kind != kKindUrl) return true;
    if (dataWindow_.get(pendingTrailer_, kTrailerSize)) return true;
    fail(ReadFailure::DataDamaged, dataEndDetail(pendingOffset_, pendingTrailer_ + kTrailerSize));
    return false;
}

}  // namespace ledgerlift
