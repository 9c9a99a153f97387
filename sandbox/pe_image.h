// Reads the facts of a Windows DLL or program file that the build checks:
// its machine, the names it exports and the DLLs it imports. Plain C++ over
// the file's bytes, so the check runs on any platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct PeImage {
    std::uint16_t machine = 0;  // 0x14c i386, 0x8664 x86-64
    bool dll = false;
    std::vector<std::string> exports;
    std::vector<std::string> imports;  // DLL names as the file spells them
};

// False with a message when the bytes are not a PE file this reader knows.
bool readPeImage(const std::vector<std::uint8_t>& bytes, PeImage* out, std::string* error);
bool readPeFile(const std::string& path, PeImage* out, std::string* error);

}  // namespace sandbox
