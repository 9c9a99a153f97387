// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// History folders on a share, as slow or as stuck as real ones: every file
// call that a plug-in makes on a path under a share's folder (a search, an
// open, a folder made or removed, a file deleted) and on a handle opened
// there (reads, writes, the next search result) takes that share's time
// before it runs: some hundreds of milliseconds to seconds a call, or, for
// a share that does not answer, until it answers again. The wait is the
// calling thread's, whatever it holds meanwhile: a plug-in must not hold a
// lock across a file call, nor make its interface thread wait for one.
#pragma once

#include <string>

namespace sandbox {

class Shares {
public:
    // `folder` (a full path) answers each call in `minMs` to `maxMs`
    // milliseconds, drawn from `seed`.
    void slow(const std::string& folder, unsigned minMs, unsigned maxMs, unsigned seed = 1);
    // `folder` answers no call until answers(folder), or for `milliseconds`
    // (0: until then).
    void stuck(const std::string& folder, unsigned milliseconds = 0);
    void answers(const std::string& folder);

    // The share's time for a call on `path`, spent on the calling thread.
    void call(const char* path);
    // ... for a call on a handle that was opened on a share.
    void call(void* handle);
    void opened(void* handle, const char* path);
    void closed(void* handle);

    void clear();  // every share answers at once again, and is forgotten

    // The milliseconds this thread has spent in shares' time so far.
    static unsigned long waitedOnThisThread();
};

Shares& shares();

}  // namespace sandbox
