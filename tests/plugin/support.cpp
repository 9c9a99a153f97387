// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "support.h"

#include <windows.h>

#include "sandbox/contact_windows.h"
#include "sandbox/database.h"
#include "sandbox/icq_corp_services.h"
#include "sandbox/options_dialog.h"
#include "sandbox/popups.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/system_calls.h"

namespace sandbox {
namespace {

// A text of the host quoted and escaped as googletest prints strings; null as null.
std::string shown(const Text& t) { return t ? ::testing::PrintToString(*t) : "null"; }

}  // namespace

// Each printer that shows a number in hex switches the stream back with std::dec, so numbers
// printed after it in the same failure message come out in decimal again.
void PrintTo(const MessageBoxCall& m, std::ostream* os) {
    *os << "box " << shown(m.text) << " caption " << shown(m.caption) << " owner " << m.owner << " style 0x" << std::hex
        << m.style << std::dec;
}

void PrintTo(const OpenFileCall& d, std::ostream* os) {
    *os << "open-file dialog " << shown(d.title) << " filter " << ::testing::PrintToString(d.filter) << " folder "
        << shown(d.initialDir) << " flags 0x" << std::hex << d.flags << std::dec;
}

void PrintTo(const FolderBrowseCall& b, std::ostream* os) {
    *os << "folder browser " << shown(b.title) << " flags 0x" << std::hex << b.flags << std::dec;
}

void PrintTo(const ShellExecuteCall& s, std::ostream* os) {
    *os << "shell " << shown(s.verb) << " " << shown(s.file) << " parameters " << shown(s.parameters) << " show "
        << s.show;
}

void PrintTo(const MenuItemCall& m, std::ostream* os) {
    *os << m.kind << " menu item " << shown(m.text) << " service " << shown(m.service) << " position " << m.position;
}

void PrintTo(const SoundRegistration& s, std::ostream* os) {
    *os << "sound " << shown(s.name) << " " << shown(s.description) << " file " << shown(s.defaultFile);
}

void PrintTo(const IcqCorpGetInfoCall& c, std::ostream* os) {
    *os << "GetInfo for " << c.wParam;
    // The record's fields are printed only when hasRecord is set; otherwise the call shows just
    // its wParam.
    if (c.hasRecord) *os << " record " << c.contact << " " << shown(c.service) << " " << c.first << " " << c.second;
}

void PrintTo(const OptionPageCall& p, std::ostream* os) {
    *os << "options page " << shown(p.group) << " / " << shown(p.title) << " template " << p.templateId;
}

void PrintTo(const ContactWindowCall& c, std::ostream* os) {
    *os << c.service << " contact " << c.contact << " lParam " << c.lParam;
}

// The blob's bytes are copied into a std::string so that googletest prints them quoted and escaped
// rather than as a list of numbers.
void PrintTo(const HistoryEvent& e, std::ostream* os) {
    *os << e.module << " event type " << e.type << " flags 0x" << std::hex << e.flags << std::dec << " time "
        << e.timestamp << " " << ::testing::PrintToString(std::string(e.blob.begin(), e.blob.end()));
}

void PrintTo(const PopupShown& p, std::ostream* os) {
    *os << "popup " << ::testing::PrintToString(p.name()) << " / " << ::testing::PrintToString(p.text())
        << (p.open ? " open" : " closed");
}

void PrintTo(const ProgressDialogRecord& d, std::ostream* os) {
    *os << "progress dialog " << ::testing::PrintToString(d.title) << " calls " << ::testing::PrintToString(d.calls);
}

}  // namespace sandbox

namespace testing_support {

// GetModuleFileNameA with a null module gives the path of the running program; n is the count of
// characters written, so the string holds no trailing garbage.
std::string binFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    // Cutting at the last backslash drops the file name, e.g. "C:\build\bin\tests.exe" gives
    // "C:\build\bin"; with no backslash find_last_of yields npos and the whole path comes back.
    return p.substr(0, p.find_last_of('\\'));
}

std::string binPath(const std::string& file) { return binFolder() + "\\" + file; }

// Each error is indented by two spaces and ends its own line; an empty list gives an empty string.
std::string hostErrorList(const std::vector<std::string>& errors) {
    std::string out;
    for (const auto& e : errors) out += "  " + e + "\n";
    return out;
}

// The errors taken here leave the host's list, so TearDown's check no longer sees them.
std::vector<std::string> SandboxTest::takeHostErrors() { return host().takeAllHostErrors(); }

std::vector<sandbox::Text> SandboxTest::boxTexts() {
    std::vector<sandbox::Text> texts;
    for (const auto& box : records().messageBoxes) texts.push_back(box.text);
    return texts;
}

void SandboxTest::deleteContact(host::Contact c) {
    host().call(host::names::kDeleteContact, c, 0);
    // The wait is bounded at 10000 ms, and EXPECT_TRUE only records the failure, so the test goes
    // on even when a thread still runs.
    EXPECT_TRUE(sandbox::pluginThreadsEnded(10000)) << "a plug-in's thread still runs 10 s after the deletion";
}

sandbox::Plugin* SandboxTest::loadPlugin(const std::string& file) {
    std::string error;
    sandbox::Plugin* p = host().load(binPath(file), &error);
    // The failure here does not stop the test; the null pointer is still returned, so callers
    // check it with ASSERT_NE before using it.
    EXPECT_NE(p, nullptr) << error;
    return p;
}

}  // namespace testing_support
