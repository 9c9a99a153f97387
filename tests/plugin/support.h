// Shared helpers of the tests that run the plug-ins in the sandbox host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host_api.h"
#include "host/host_names.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/plugin.h"

namespace testing_support {

// The folder of the running test program: the build's bin folder, where the
// plug-ins are.
std::string binFolder();
std::string binPath(const std::string& file);

// Host errors one per line, for a failure message (without an argument:
// those recorded since the last reset).
std::string hostErrorList(const std::vector<std::string>& errors);
std::string hostErrorList();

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
        EXPECT_TRUE(errors.empty()) << "host errors:\n" << hostErrorList(errors);
        sandbox::Host::get().reset();
        sandbox::Host::get().takeAllHostErrors();
    }
    std::vector<std::string> takeHostErrors();

    sandbox::Host& host() { return sandbox::Host::get(); }
    sandbox::Database& db() { return host().db(); }
    sandbox::Records& records() { return host().records(); }
    // Loads a plug-in of the bin folder; fails the test when it does not load.
    sandbox::Plugin* loadPlugin(const std::string& file);
};

}  // namespace testing_support
