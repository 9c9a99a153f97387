#include "support.h"

#include <windows.h>

namespace testing_support {

std::string binFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\'));
}

std::string binPath(const std::string& file) { return binFolder() + "\\" + file; }

std::string hostErrorList(const std::vector<std::string>& errors) {
    std::string out;
    for (const auto& e : errors) out += "  " + e + "\n";
    return out;
}

std::string hostErrorList() {
    sandbox::HostLock lock(sandbox::hostMutex());
    return hostErrorList(sandbox::Host::get().records().hostErrors);
}

std::vector<std::string> SandboxTest::takeHostErrors() { return host().takeAllHostErrors(); }

sandbox::Plugin* SandboxTest::loadPlugin(const std::string& file) {
    std::string error;
    sandbox::Plugin* p = host().load(binPath(file), &error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

}  // namespace testing_support
