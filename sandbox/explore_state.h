// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The explorer's client as its steps build it (explore_steps.cpp) and its
// check reads it (explore_check.cpp, judge.cpp): the output folder and the
// inputs the program wrote there, the histories it imported, the times the
// interface thread was busy; and the helpers both sides use to look at the
// disk, the contacts and the viewers.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host_api.h"

namespace sandbox {

constexpr char kHistoryFolderName[] = "Avatars History";

struct Import {
    std::string tag;
    int records = 0, numbers = 0;
    std::string box;  // the text of the box that ended it
};

struct Busy {
    unsigned long from, to;
};

// A line that the user's "Delete" (or Delete key) took out of a viewer:
// with its file, or alone when its file was not in the history folder.
struct RemovedLine {
    host::Contact contact;
    std::string line;
    long long at;  // the trace's moment
};

struct Exploration {
    std::string root;  // the output folder: pictures, histories, plug-ins, history folders
    std::string library = "none";
    std::vector<std::string> cwdBefore;
    // What the program itself wrote under the root (paths relative to it, in
    // lower case): the pictures, the ICQCorp histories, the plug-ins' copies.
    // Nothing else may be there but history folders.
    std::set<std::string> inputs;
    std::map<std::string, std::string> pictures;  // relative path (lower case) -> bytes
    std::map<std::string, std::pair<int, int>> histories;  // tag -> records, numbers
    std::vector<Import> imports;
    std::vector<Busy> busy;
    std::vector<RemovedLine> removedLines;
};

Exploration& exploration();
bool exploring();  // a program has begun (explore-begin)
// Notes a file that a step of the program wrote under the root.
void noteInput(const std::string& path);

std::string lower(std::string s);
bool endsWith(const std::string& s, const std::string& tail);
// A folder's entries, sorted; folders end with a backslash.
std::vector<std::string> namesIn(const std::string& folder);
std::string currentDirectory();
bool readBytes(const std::string& path, std::string* bytes);
// The history index's value of `bytes`: SHA-1 by the system's own
// cryptography (not the plug-in's), in Base64 by the host.
std::string digestText(const std::string& bytes);
// The format that a picture's first bytes announce, as its extension names it.
std::string formatOf(const std::string& bytes);

// The history folder that the plug-in uses now: the stored option, else the
// profile's.
std::string currentHistoryFolder();
// "PROTO\ID" of a contact as the explorer names them (plain numbers and
// texts that a folder holds as they are), or "" without both.
std::string contactPart(host::Contact c);
std::string contactPartOn(const std::string& protocol, host::Contact c);

std::string displayNameOf(host::Contact c);
// The contact's history viewer (its caption ends with ": " and the display
// name), or null.
HWND viewerWindow(host::Contact c);
std::vector<std::string> viewerLines(HWND viewer);
// The viewer's sort key: the digits of a time-stamped name, 0 for others.
long long timeKey(const std::string& entry);

}  // namespace sandbox
