// libFuzzer target: the time-stamped file name, its one-second step, and the
// viewer's time key and entry line. The step must land on a valid, strictly
// later time; the name it gives must read back, through the viewer's key,
// as the same time (four-digit years: the key reads fixed positions).
#include <cstdint>
#include <string>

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
    return 0;
}
