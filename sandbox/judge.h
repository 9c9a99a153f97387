// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The explorer's judge: what a program must have left behind, computed from
// what the program did (the trace: every arrival, request, Apply, deletion
// and Unload, in order) and set against what it left (the history folders on
// disk, the open viewers, the popups and sounds of each protocol job).
//
// An interleaving may leave more than one outcome legal (an arrival that
// races a contact's deletion, an Apply or Unload); the judge then accepts
// each of them, and nothing else:
// - an arrival that was admitted, with the history on, for a contact that
//   stays, ended before Unload returned, and had no copy of its picture to
//   skip, stored its picture: one file and one index entry;
// - an arrival stores nothing with the history off, after Unload began, for a
//   contact whose deletion had begun, or again while a copy of its picture
//   was on disk with duplicates skipped;
// - every file and every contact folder in any history folder is one that a
//   legal arrival made; a deleted contact has none in the folder that was
//   current at its deletion;
// - a stored file goes only by the user's hand or a contact's deletion;
// - each protocol job played the sounds and showed the popups that its
//   arrival and its requests' answers call for under the options of its
//   time;
// - each open viewer lists exactly its contact's files: those of the
//   folder it was opened on and those stored since.
#pragma once

#include <string>
#include <vector>

#include "sandbox/explore_state.h"
#include "sandbox/trace.h"

namespace sandbox {

struct HistoryFile {
    std::string historyFolder;  // ends with a backslash
    std::string contactPart;    // "PROTO\ID"
    std::string name;
};

struct ContactFolderSeen {
    std::string historyFolder;
    std::string contactPart;
};

// Every history folder under the program's root, as found after it.
struct DiskView {
    std::vector<HistoryFile> files;
    std::vector<ContactFolderSeen> folders;
};

// Findings, one line each; empty when everything left behind is legal.
// Runs on the interface thread (it reads the viewers).
std::vector<std::string> judgeProgram(const Exploration& e, const DiskView& disk);

}  // namespace sandbox
