// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The version resource of each plug-in DLL, read back from the built file
// the way Explorer's properties page reads it, against the information record
// that the plug-in hands the client: both must name the same version and texts.
// The image libraries and icqdump.exe carry one too, and the release
// archive is named after the plug-ins' versions.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

using namespace testing_support;

namespace {

struct VersionResource {
    bool found = false;
    DWORD fileMs = 0, fileLs = 0, productMs = 0, productLs = 0, fileType = 0;
    std::vector<std::pair<WORD, WORD>> translations;
    std::string text(const std::string& key) const {
        if (translations.empty()) return "(no translation)";
        char path[128];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translations[0].first,
                      translations[0].second, key.c_str());
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data.data(), path, &value, &length) || !value) return "(missing " + key + ")";
        return static_cast<const char*>(value);
    }
    std::vector<char> data;
};

VersionResource readVersion(const std::string& file) {
    VersionResource r;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (!size) return r;
    r.data.resize(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, r.data.data())) return r;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(r.data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return r;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != 0xFEEF04BD) return r;
    r.fileMs = fixed->dwFileVersionMS;
    r.fileLs = fixed->dwFileVersionLS;
    r.productMs = fixed->dwProductVersionMS;
    r.productLs = fixed->dwProductVersionLS;
    r.fileType = fixed->dwFileType;
    if (VerQueryValueA(r.data.data(), "\\VarFileInfo\\Translation", &value, &length))
        for (UINT i = 0; i + 4 <= length; i += 4) {
            const auto* w = reinterpret_cast<const WORD*>(static_cast<const char*>(value) + i);
            r.translations.emplace_back(w[0], w[1]);
        }
    r.found = true;
    return r;
}

// The record's one-byte-per-part version as the resource's two words hold it.
DWORD high(std::uint32_t v) { return ((v >> 24) & 0xFF) << 16 | ((v >> 16) & 0xFF); }
DWORD low(std::uint32_t v) { return ((v >> 8) & 0xFF) << 16 | (v & 0xFF); }
std::string dotted(std::uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) +
           "." + std::to_string(v & 0xFF);
}

class VersionResourceTest : public SandboxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VersionResourceTest, MatchesTheInformationRecord) {
    const std::string file = GetParam();
    sandbox::Plugin* p = loadPlugin(file);
    ASSERT_NE(p, nullptr);
    const host::PluginInfo* info = p->info();
    ASSERT_NE(info, nullptr);

    const VersionResource r = readVersion(binPath(file));
    ASSERT_TRUE(r.found) << file << " carries no version resource";
    EXPECT_EQ(r.fileMs, high(info->version));
    EXPECT_EQ(r.fileLs, low(info->version));
    EXPECT_EQ(r.productMs, r.fileMs);
    EXPECT_EQ(r.productLs, r.fileLs);
    EXPECT_EQ(r.fileType, static_cast<DWORD>(VFT_DLL));
    ASSERT_FALSE(r.translations.empty());
    EXPECT_EQ(r.text("FileVersion"), dotted(info->version));
    EXPECT_EQ(r.text("ProductVersion"), dotted(info->version));
    EXPECT_EQ(r.text("ProductName"), info->shortName);
    EXPECT_EQ(r.text("FileDescription"), info->description);
    EXPECT_EQ(r.text("LegalCopyright"), info->copyright);
    EXPECT_EQ(r.text("CompanyName"), info->author);
    EXPECT_EQ(r.text("OriginalFilename"), file);
}

INSTANTIATE_TEST_SUITE_P(Plugins, VersionResourceTest, ::testing::Values("facetrove.dll", "ledgerlift.dll"),
                         [](const auto& i) { return std::string(i.param).substr(0, std::string(i.param).find('.')); });

// The shipped numbers themselves, so that a change of both record and
// resource together is a deliberate one.
TEST(VersionNumbers, AreTheReleasedOnes) {
    const VersionResource facetrove = readVersion(binPath("facetrove.dll"));
    const VersionResource ledgerlift = readVersion(binPath("ledgerlift.dll"));
    EXPECT_EQ(facetrove.text("FileVersion"), "1.0.0.14");
    EXPECT_EQ(ledgerlift.text("FileVersion"), "0.0.0.2");
}

// The release archive's name says which versions it holds: those of the DLLs.
TEST(VersionNumbers, AreTheOnesTheArchiveIsNamedAfter) {
    EXPECT_EQ(readVersion(binPath("facetrove.dll")).text("FileVersion"), FACETROVE_VERSION);
    EXPECT_EQ(readVersion(binPath("ledgerlift.dll")).text("FileVersion"), LEDGERLIFT_VERSION);
}

// The other shipped files carry the version of the plug-in they come with,
// in the fixed words as in the texts, and their own names.
TEST(VersionResource, TheImageLibrariesAndIcqdumpCarryTheirs) {
    struct Case {
        const char* file;
        const char* version;
        const char* product;
        DWORD type;
    } cases[] = {
        {"Pictoforge.dll", FACETROVE_VERSION, "Facetrove", VFT_DLL},
        {"png2dib.dll", FACETROVE_VERSION, "Facetrove", VFT_DLL},
        {"icqdump.exe", LEDGERLIFT_VERSION, "Ledgerlift", VFT_APP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const VersionResource r = readVersion(binPath(c.file));
        ASSERT_TRUE(r.found) << c.file << " carries no version resource";
        const std::string fixed = std::to_string(HIWORD(r.fileMs)) + "." + std::to_string(LOWORD(r.fileMs)) + "." +
                                  std::to_string(HIWORD(r.fileLs)) + "." + std::to_string(LOWORD(r.fileLs));
        EXPECT_EQ(fixed, c.version);
        EXPECT_EQ(r.productMs, r.fileMs);
        EXPECT_EQ(r.productLs, r.fileLs);
        EXPECT_EQ(r.fileType, c.type);
        EXPECT_EQ(r.text("FileVersion"), c.version);
        EXPECT_EQ(r.text("ProductVersion"), c.version);
        EXPECT_EQ(r.text("ProductName"), c.product);
        EXPECT_EQ(r.text("OriginalFilename"), c.file);
        const std::string description = r.text("FileDescription");
        EXPECT_FALSE(description.empty() || description[0] == '(') << description;
    }
}

}  // namespace
