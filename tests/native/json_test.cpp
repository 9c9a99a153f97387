// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/json.h"

#include <gtest/gtest.h>

#include "sandbox/database.h"

using sandbox::JsonWriter;

TEST(Json, EscapesEveryByteSoItCanBeReadBack) {
    const std::string bytes = std::string("a\"b\\c\n\t", 7) + std::string("\x01\x7f\xfe\xff", 4) + std::string(1, '\0');
    EXPECT_EQ(JsonWriter::quote(bytes), "\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\\u00fe\\u00ff\\u0000\"");
}

TEST(Json, NestedCompactOutput) {
    JsonWriter w(false);
    // With false the writer adds no spaces or line breaks; field is a key then its value, and
    // commas fall only between items of the same level.
    w.beginObject().field("n", -5).field("u", 7u).key("list").beginArray().value(true).null().value("x").endArray();
    w.key("empty").beginObject().endObject().endObject();
    EXPECT_EQ(w.str(), "{\"n\":-5,\"u\":7,\"list\":[true,null,\"x\"],\"empty\":{}}");
}

TEST(Database, SettingsKeepFirstWriteOrderAndContactsTheirCreationOrder) {
    sandbox::Database db;
    const auto a = db.addContact(), b = db.addContact(), c = db.addContact();
    EXPECT_NE(a, 0u);
    db.setText(b, "M", "z", "1");
    db.setByte(b, "M", "a", 2);
    db.setText(b, "M", "z", "3");  // an update keeps its place
    EXPECT_EQ(db.names(b, "M"), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(db.text(b, "M", "z"), "3");
    EXPECT_EQ(db.number(b, "M", "a"), 2u);
    EXPECT_FALSE(db.number(b, "M", "z")) << "a text is no number";
    // Removing b takes it out of the creation order, so a's successor becomes c, and a later write
    // to b fails.
    EXPECT_TRUE(db.removeContact(b));
    EXPECT_EQ(db.first(), a);
    EXPECT_EQ(db.next(a), c);
    EXPECT_EQ(db.next(c), 0u);
    EXPECT_FALSE(db.write(b, "M", "k", {}));
    EXPECT_TRUE(db.erase(0, "M", "none") == false);
}
