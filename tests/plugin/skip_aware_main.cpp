// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The Windows tests' main: as googletest's own, except that a run in which
// nothing failed but a test skipped ends with status 77, which ctest shows
// as "Skipped" (SKIP_RETURN_CODE) rather than counting the skip as a pass. A
// failure still fails.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed) return failed;
    return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
