#include "ledgerlift/icq_events.h"

namespace ledgerlift {

const char kAddedYouText[] =
    "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC"  // пользователь
    " \xE4\xEE\xE1\xE0\xE2\xE8\xEB"                      // добавил
    " \xE2\xE0\xF1"                                      // вас
    " \xE2"                                              // в
    " \xF1\xEF\xE8\xF1\xEE\xEA";                         // список
static_assert(sizeof kAddedYouText == kAddedYouTextLength + 1, "33 bytes and the terminator");

std::string urlEventText(const std::string& recordText) {
    const char mark = static_cast<char>(0xFE);
    const auto first = recordText.find(mark);
    std::string address, description;
    if (first == std::string::npos) {
        address = recordText;
    } else {
        description = recordText.substr(0, first);
        address = recordText.substr(recordText.rfind(mark) + 1);
    }
    std::string out = address;
    out.push_back('\0');
    out += description;
    out.push_back('\0');
    return out;
}

EventPlan planEvent(const HistoryRecord& record) {
    EventPlan p;
    switch (record.kind) {
    case kKindMessage:
        p.target = EventTarget::RecordContact;
        p.text = record.text;
        break;
    case kKindUrl:
        p.target = EventTarget::RecordContact;
        p.type = 1;
        p.text = urlEventText(record.text);
        break;
    case kKindAddedYou:
        p.target = EventTarget::RecordContact;
        p.text.assign(kAddedYouText, kAddedYouTextLength);
        break;
    case kKindAdministrator:
        p.target = EventTarget::Administrator;
        p.text = record.text;
        break;
    default:
        break;
    }
    return p;
}

std::uint32_t eventFlags(std::uint32_t direction) { return direction == 1 ? 6 : 4; }

std::vector<std::uint8_t> eventBlob(const std::string& text) {
    std::vector<std::uint8_t> blob(text.begin(), text.end());
    blob.push_back(0);
    return blob;
}

std::string contactNick(std::int32_t number) {
    return number == kAdministratorNumber ? "ICQ Admin" : std::to_string(number);
}

}  // namespace ledgerlift
