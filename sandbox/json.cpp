// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/json.h"

#include "common/json_escape.h"

namespace sandbox {

// Streams JSON text into the out_ buffer as begin/key/value calls arrive, and str() returns the
// text built so far. stack_ holds one Level per open object or array, and beforeValue reads it to
// place commas and, when pretty_, the newlines and indentation. key sets afterKey_, so the value
// that follows joins it directly with no comma. Each end call must match an earlier begin, because
// close reads and pops stack_.back(). quote is static: it returns an escaped string and never
// touches the buffer.
std::string JsonWriter::quote(const std::uint8_t* data, std::size_t size) { return common::jsonString(data, size); }

void JsonWriter::newline() {
    if (!pretty_) return;
    out_ += '\n';
    // Indents two spaces per open level; close pops first, so its bracket lines up with the
    // opener.
    out_.append(stack_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
    // A value right after its key takes no comma or newline; the flag is used once.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (stack_.empty()) return;
    // The first element of a container gets no comma: in [1,2] only the 2 gets one.
    if (!stack_.back().empty) out_ += ',';
    stack_.back().empty = false;
    newline();
}

JsonWriter& JsonWriter::open(char bracket, bool array) {
    beforeValue();
    out_ += bracket;
    stack_.push_back({array, true});
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    // An empty container stays on one line, as {} or [].
    if (!empty) newline();
    out_ += bracket;
    return *this;
}

JsonWriter& JsonWriter::beginObject() { return open('{', false); }
JsonWriter& JsonWriter::endObject() { return close('}'); }
JsonWriter& JsonWriter::beginArray() { return open('[', true); }
JsonWriter& JsonWriter::endArray() { return close(']'); }

JsonWriter& JsonWriter::key(const std::string& k) {
    beforeValue();
    common::appendJsonString(out_, k.data(), k.size());
    out_ += pretty_ ? ": " : ":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& s) {
    beforeValue();
    common::appendJsonString(out_, s.data(), s.size());
    return *this;
}

JsonWriter& JsonWriter::value(const char* s) {
    if (!s) return null();
    return value(std::string(s));
}

JsonWriter& JsonWriter::value(const std::optional<std::string>& s) {
    if (!s) return null();
    return value(*s);
}

JsonWriter& JsonWriter::bytes(const std::uint8_t* data, std::size_t size) {
    beforeValue();
    common::appendJsonString(out_, data, size);
    return *this;
}

JsonWriter& JsonWriter::signedValue(std::int64_t n) {
    beforeValue();
    out_ += std::to_string(n);
    return *this;
}

JsonWriter& JsonWriter::unsignedValue(std::uint64_t n) {
    beforeValue();
    out_ += std::to_string(n);
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(const std::string& json) {
    beforeValue();
    out_ += json;
    return *this;
}

}  // namespace sandbox
