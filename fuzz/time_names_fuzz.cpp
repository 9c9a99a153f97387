// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// libFuzzer target: the time-stamped file name, its one-second step, the
// viewer's time key and entry line, the file names of an entry, the history
// extension, and the newest-first order of entries. The step must land on a
// valid, strictly later time; the name it gives must read back, through the
// viewer's key, as the same time (four-digit years: the key reads fixed
// positions). The entry text, split at line breaks, is also a list to order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "facetrove/history_names.h"

using namespace facetrove;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A mix of plausible and arbitrary field values, so that both the rollovers
// and the rejection of invalid times are reached.
int field(FuzzedDataProvider& in, int lo, int hi) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange(lo - 1, hi + 1);
    return in.ConsumeIntegral<int>();
}

std::int64_t keyOf(const CalendarTime& t) {
    return ((((static_cast<std::int64_t>(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) *
               100 + t.second;
}

bool valid(const CalendarTime& t) {
    CalendarTime copy = t;
    return stepOneSecond(copy);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos && out.size() < 7; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

// The order found another way: the greatest key above 0 (the first of
// equals) moved to each place in turn, the others keeping their order.
std::vector<std::string> selectionOrder(std::vector<std::string> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::int64_t bestKey = 0;
        std::size_t best = i;
        for (std::size_t j = i; j < entries.size(); ++j)
            if (entryTimeKey(entries[j]) > bestKey) {
                bestKey = entryTimeKey(entries[j]);
                best = j;
            }
        std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(best),
                    entries.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return entries;
}

void checkOrder(const std::vector<std::string>& entries) {
    // listedAbove is a strict weak order, consistent with the time key.
    const std::size_t n = entries.size();
    std::vector<char> above(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const std::int64_t ki = entryTimeKey(entries[i]), kj = entryTimeKey(entries[j]);
            above[i * n + j] = listedAbove(entries[i], entries[j]);
            check(above[i * n + j] == (ki > 0 && ki > kj));
        }
    for (std::size_t a = 0; a < n; ++a) {
        check(!above[a * n + a]);
        for (std::size_t b = 0; b < n; ++b) {
            check(!(above[a * n + b] && above[b * n + a]));
            const bool abAlike = !above[a * n + b] && !above[b * n + a];
            for (std::size_t c = 0; c < n; ++c) {
                if (above[a * n + b] && above[b * n + c]) check(above[a * n + c]);
                const bool bcAlike = !above[b * n + c] && !above[c * n + b];
                if (abAlike && bcAlike) check(!above[a * n + c] && !above[c * n + a]);
            }
        }
    }
    // The sorted list: the same entries, ordered, alike ones in their order.
    std::vector<std::string> sorted = entries;
    sortNewestFirst(&sorted);
    check(sorted == selectionOrder(entries));
    for (std::size_t i = 1; i < sorted.size(); ++i) check(!listedAbove(sorted[i], sorted[i - 1]));

    // Each entry put into the ordered rest at its place keeps a stamped list
    // ordered: every line above it newer, the one below it not.
    for (std::size_t skip = 0; skip < sorted.size(); ++skip) {
        std::vector<std::string> rest = sorted;
        const std::string entry = rest[skip];
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(skip));
        const std::size_t place = placeOfNewEntry(entry, rest.size(), [&](std::size_t i, std::string* line) {
            check(i < rest.size());
            *line = rest[i];
            return true;
        });
        check(place <= rest.size());
        for (std::size_t i = 0; i < place; ++i) check(entryTimeKey(rest[i]) > entryTimeKey(entry));
        if (place < rest.size()) check(entryTimeKey(rest[place]) <= entryTimeKey(entry));
        if (entryTimeKey(entry) > 0) {
            rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(place), entry);
            for (std::size_t i = 1; i < rest.size(); ++i) check(!listedAbove(rest[i], rest[i - 1]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider in(bytes, size);
    CalendarTime t;
    t.year = field(in, 1601, 30827);
    t.month = field(in, 1, 12);
    t.day = field(in, 1, 31);
    t.hour = field(in, 0, 23);
    t.minute = field(in, 0, 59);
    t.second = field(in, 0, 59);
    t.milliseconds = field(in, 0, 999);
    const std::string extension = in.ConsumeRandomLengthString(64);
    const std::string entry = in.ConsumeRemainingBytesAsString();

    // Any time, valid or not, gives a name ending in "." + extension.
    const std::string name = timeStampedName(t, extension);
    check(name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0);
    check(name[name.size() - extension.size() - 1] == '.');

    CalendarTime next = t;
    if (stepOneSecond(next)) {
        check(valid(next) || next.year == 30828);  // the last second of 30827 steps past the range
        check(keyOf(next) > keyOf(t));
        check(next.milliseconds == t.milliseconds);
        if (t.year >= 1601 && t.year <= 9999) {
            const std::string stamped = timeStampedName(t, "png");
            check(stamped.size() == 24);
            check(entryFromFileName(stamped) == stamped.substr(0, 20));
            check(entryTimeKey(entryFromFileName(stamped)) == keyOf(t));
            if (next.year <= 9999) check(entryTimeKey(timeStampedName(next, "jpg")) > entryTimeKey(stamped));
        }
    } else {
        check(next.year == t.year && next.month == t.month && next.day == t.day && next.hour == t.hour &&
              next.minute == t.minute && next.second == t.second && next.milliseconds == t.milliseconds);
    }

    // Arbitrary entries: the key holds at most 14 digits.
    const std::int64_t key = entryTimeKey(entry);
    check(key > -100000000000000LL && key < 100000000000000LL);
    const std::string line = entryFromFileName(entry);
    check(entry.size() <= 4 ? line.empty() : line == entry.substr(0, entry.size() - 4));

    // Entry -> file name -> entry, for every history extension; the
    // extension of a new file is one of them, or the arrived file's end.
    for (const char* ext : kHistoryExtensions) check(entryFromFileName(fileNameOfEntry(entry, ext)) == entry);
    const unsigned compression = static_cast<unsigned char>(t.second);
    const std::string converted = historyExtension(true, compression, entry);
    check(std::count(std::begin(kHistoryExtensions), std::end(kHistoryExtensions), converted) == 1);
    const std::string copied = historyExtension(false, compression, entry);
    check(copied.size() == std::min<std::size_t>(entry.size(), 3) &&
          entry.compare(entry.size() - copied.size(), copied.size(), copied) == 0);
    check(isPngFileName(entry) == (copied == "png"));

    checkOrder(lines(entry));
    return 0;
}
