// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/shares.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/win_thread.h"
#include "sandbox/host.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

struct Share {
    std::string prefix;  // lower case, ending with a backslash
    unsigned minMs = 0, maxMs = 0;
    std::uint64_t state = 1;
    HANDLE answering = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // reset while stuck
    ~Share() {
        SetEvent(answering);
        CloseHandle(answering);
    }
};

struct State {
    win::CriticalSection lock;
    std::vector<win::Thread> timers;  // shares that answer again by themselves
    std::vector<std::shared_ptr<Share>> shares;
    std::map<void*, std::shared_ptr<Share>> handles;
    std::atomic<bool> any{false};  // cheap test on the path of every file call
};

State& state() {
    static State s;
    return s;
}

thread_local unsigned long t_waited = 0;

std::string lowerPath(std::string p) {
    for (char& c : p) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

std::shared_ptr<Share> shareOf(const std::string& folder, bool make) {
    std::string prefix = lowerPath(folder);
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    for (auto& share : s.shares)
        if (share->prefix == prefix) return share;
    if (!make) return nullptr;
    auto share = std::make_shared<Share>();
    share->prefix = prefix;
    s.shares.push_back(share);
    s.any = true;
    return share;
}

std::shared_ptr<Share> shareOfPath(const char* path) {
    if (!path) return nullptr;
    const std::string p = lowerPath(path);
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    for (auto& share : s.shares)
        if (p.compare(0, share->prefix.size(), share->prefix) == 0 || p + "\\" == share->prefix) return share;
    return nullptr;
}

void spend(const std::shared_ptr<Share>& share) {
    if (!share) return;
    const DWORD start = GetTickCount();
    unsigned ms = 0;
    {
        std::lock_guard<win::CriticalSection> hold(state().lock);
        if (share->maxMs > share->minMs) {
            share->state = share->state * 6364136223846793005ull + 1442695040888963407ull;
            ms = share->minMs + static_cast<unsigned>((share->state >> 33) % (share->maxMs - share->minMs + 1));
        } else {
            ms = share->minMs;
        }
    }
    WaitForSingleObject(share->answering, INFINITE);
    if (ms) Sleep(ms);
    const unsigned long spent = GetTickCount() - start;
    t_waited += spent;
    noteInterfaceWait(spent, "a file call on a share");
}

}  // namespace

Shares& shares() {
    static Shares s;
    static const HostPart part("shares", [] { s.clear(); });
    return s;
}

void Shares::slow(const std::string& folder, unsigned minMs, unsigned maxMs, unsigned seed) {
    auto share = shareOf(folder, true);
    std::lock_guard<win::CriticalSection> hold(state().lock);
    share->minMs = minMs;
    share->maxMs = maxMs < minMs ? minMs : maxMs;
    share->state = seed ? seed : 1;
}

void Shares::stuck(const std::string& folder, unsigned milliseconds) {
    auto share = shareOf(folder, true);
    ResetEvent(share->answering);
    if (!milliseconds) return;
    std::lock_guard<win::CriticalSection> hold(state().lock);
    state().timers.emplace_back([share, milliseconds] {
        if (WaitForSingleObject(share->answering, milliseconds) == WAIT_TIMEOUT) SetEvent(share->answering);
    });
}

void Shares::answers(const std::string& folder) {
    if (auto share = shareOf(folder, false)) SetEvent(share->answering);
}

void Shares::call(const char* path) {
    if (state().any) spend(shareOfPath(path));
}

void Shares::call(void* handle) {
    State& s = state();
    if (!s.any) return;
    std::shared_ptr<Share> share;
    {
        std::lock_guard<win::CriticalSection> hold(s.lock);
        auto it = s.handles.find(handle);
        if (it != s.handles.end()) share = it->second;
    }
    spend(share);
}

void Shares::opened(void* handle, const char* path) {
    State& s = state();
    if (!s.any) return;
    auto share = shareOfPath(path);
    std::lock_guard<win::CriticalSection> hold(s.lock);
    if (share)
        s.handles[handle] = share;
    else
        s.handles.erase(handle);
}

void Shares::closed(void* handle) {
    State& s = state();
    if (!s.any) return;
    std::lock_guard<win::CriticalSection> hold(s.lock);
    s.handles.erase(handle);
}

unsigned long Shares::waitedOnThisThread() { return t_waited; }

void Shares::clear() {
    State& s = state();
    std::vector<win::Thread> timers;
    {
        std::lock_guard<win::CriticalSection> hold(s.lock);
        for (auto& share : s.shares) SetEvent(share->answering);
        timers.swap(s.timers);
    }
    for (auto& t : timers) t.join();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    s.shares.clear();
    s.handles.clear();
    s.any = false;
}

}  // namespace sandbox
