// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A small streaming JSON writer. Texts of the host are single-byte strings in
// its code page, escaped by common/json_escape.h: bytes from 0x80 up are
// written as \u0080..\u00ff escapes, so the output is plain ASCII and every
// byte can be read back exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace sandbox {

class JsonWriter {
public:
    explicit JsonWriter(bool pretty = true) : pretty_(pretty) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(const std::string& k);
    JsonWriter& value(const std::string& s);
    JsonWriter& value(const char* s);  // null for a null pointer
    JsonWriter& value(const std::optional<std::string>& s);  // null for none
    JsonWriter& bytes(const std::uint8_t* data, std::size_t size);
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JsonWriter& value(T n) {
        if constexpr (std::is_signed_v<T>)
            return signedValue(static_cast<std::int64_t>(n));
        else
            return unsignedValue(static_cast<std::uint64_t>(n));
    }
    JsonWriter& value(bool b);
    JsonWriter& null();
    // A value already written as JSON text.
    JsonWriter& raw(const std::string& json);

    template <class T>
    JsonWriter& field(const std::string& k, const T& v) {
        key(k);
        return value(v);
    }

    // An array of the list's values.
    template <class List>
    JsonWriter& values(const List& list) {
        beginArray();
        for (const auto& v : list) value(v);
        return endArray();
    }
    // An array of one object per item of the list, whose fields `writeItem`
    // writes: writeItem(JsonWriter&, const Item&).
    template <class List, class WriteItem>
    JsonWriter& objects(const List& list, WriteItem writeItem) {
        beginArray();
        for (const auto& item : list) {
            beginObject();
            writeItem(*this, item);
            endObject();
        }
        return endArray();
    }

    const std::string& str() const { return out_; }

    static std::string quote(const std::uint8_t* data, std::size_t size);
    static std::string quote(const std::string& s) {
        return quote(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }

private:
    JsonWriter& signedValue(std::int64_t n);
    JsonWriter& unsignedValue(std::uint64_t n);
    JsonWriter& open(char bracket, bool array);
    JsonWriter& close(char bracket);
    void beforeValue();
    void newline();

    bool pretty_;
    std::string out_;
    struct Level {
        bool array;
        bool empty;
    };
    std::vector<Level> stack_;
    bool afterKey_ = false;
};

}  // namespace sandbox
