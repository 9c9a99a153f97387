// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Shared helpers of the tests that run the plug-ins in the sandbox host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/host_api.h"
#include "host/host_names.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/plugin.h"

// How the host's records print in a failed check (found by googletest
// through the type's namespace): what the plug-in did, not the bytes.
namespace sandbox {
struct ContactWindowCall;
struct HistoryEvent;
struct IcqCorpGetInfoCall;
struct OptionPageCall;
struct PopupShown;
struct ProgressDialogRecord;
void PrintTo(const MessageBoxCall& m, std::ostream* os);
void PrintTo(const OpenFileCall& d, std::ostream* os);
void PrintTo(const FolderBrowseCall& b, std::ostream* os);
void PrintTo(const ShellExecuteCall& s, std::ostream* os);
void PrintTo(const MenuItemCall& m, std::ostream* os);
void PrintTo(const SoundRegistration& s, std::ostream* os);
void PrintTo(const IcqCorpGetInfoCall& c, std::ostream* os);
void PrintTo(const OptionPageCall& p, std::ostream* os);
void PrintTo(const ContactWindowCall& c, std::ostream* os);
void PrintTo(const HistoryEvent& e, std::ostream* os);
void PrintTo(const PopupShown& p, std::ostream* os);
void PrintTo(const ProgressDialogRecord& d, std::ostream* os);
}  // namespace sandbox

namespace testing_support {

// Checks that print what they saw when they fail.
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The folder of the running test program: the build's bin folder, where the
// plug-ins are.
std::string binFolder();
std::string binPath(const std::string& file);

// Host errors one per line, for a failure message.
std::string hostErrorList(const std::vector<std::string>& errors);

// A fresh sandbox host for every test. At its end the plug-ins are stopped as
// the client stops them, and whatever they did wrong with the host (texts
// never released, hooks, windows or popups left after Unload, calls outside
// the contract: every host error) fails the test. A test that provokes host
// errors on purpose takes them with takeHostErrors().
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::Host::get().reset();
        sandbox::Host::get().takeAllHostErrors();  // not this test's
    }
    void TearDown() override {
        sandbox::Host::get().finish();
        const std::vector<std::string> errors = sandbox::Host::get().takeAllHostErrors();
        EXPECT_THAT(errors, IsEmpty()) << "host errors:\n" << hostErrorList(errors);
        sandbox::Host::get().reset();
        sandbox::Host::get().takeAllHostErrors();
    }
    std::vector<std::string> takeHostErrors();

    sandbox::Host& host() { return sandbox::Host::get(); }
    sandbox::Database& db() { return host().db(); }
    sandbox::Records& records() { return host().records(); }
    // The texts of the message boxes shown so far, in order.
    std::vector<sandbox::Text> boxTexts();
    // Loads a plug-in of the bin folder; fails the test when it does not load.
    sandbox::Plugin* loadPlugin(const std::string& file);
    // The user deletes a contact; returns once the threads that the
    // plug-ins made meanwhile (a history's files going) have ended.
    void deleteContact(host::Contact c);
};

}  // namespace testing_support
