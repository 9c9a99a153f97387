// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/system_calls.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "common/win_lock.h"
#include "sandbox/file_locks.h"
#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/shares.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

// A plug-in that made something after its Unload returned: the client has
// let it go, and nothing of it may still act.
void madeAfterUnload(const void* caller, const char* what, const char* path) {
    // stoppedPluginAt maps the caller's return address to a plug-in whose Unload has returned. An
    // empty name means the caller is no such plug-in, and nothing is reported.
    const std::string stopped = stoppedPluginAt(caller);
    if (!stopped.empty()) hostError(stopped + " made " + what + " after its Unload: " + (path ? path : "(null)"));
}

HANDLE WINAPI sandboxFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
    // The share's time is spent before the real search, whether or not it then finds anything.
    shares().call(pattern);
    HANDLE h = FindFirstFileA(pattern, found);
    // Only a search that found nothing meets the gate; a search that found a file goes straight
    // on.
    if (h == INVALID_HANDLE_VALUE && gates().closed(kFindFileGate)) {
        // An arrival caught while it looks for a free name; searched again
        // after the wait: the world may have changed meanwhile.
        gates().passService(kFindFileGate);
        h = FindFirstFileA(pattern, found);
    }
    // Registering the search handle makes FindNextFileA on it take the same share's time until
    // FindClose forgets it.
    if (h != INVALID_HANDLE_VALUE) shares().opened(h, pattern);
    return h;
}

BOOL WINAPI sandboxFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found) {
    shares().call(search);
    return FindNextFileA(search, found);
}

BOOL WINAPI sandboxFindClose(HANDLE search) {
    // Forgotten before the real close. Once FindClose returns, the system may give the same value
    // to another open, and that handle's opened() must not be undone here.
    shares().closed(search);
    return FindClose(search);
}

HANDLE WINAPI sandboxCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
    // Only an open that can write counts as making a file after Unload; a read-only open of the
    // same path is not reported.
    if (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA))
        madeAfterUnload(__builtin_return_address(0), "a file", path);
    shares().call(path);
    HANDLE h = CreateFileA(path, access, share, security, disposition, flags, model);
    // As with searches, later reads, writes and size queries on this handle take the share's time.
    if (h != INVALID_HANDLE_VALUE) shares().opened(h, path);
    return h;
}

BOOL WINAPI sandboxReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    // The share's time is spent even when the lock then refuses the read.
    shares().call(file);
    if (readRefusedByLock(file, count, overlapped)) {
        // A refused read reports zero bytes and ERROR_LOCK_VIOLATION, as Windows does for a locked
        // range, and leaves the buffer untouched.
        if (read) *read = 0;
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    return ReadFile(file, buffer, count, read, overlapped);
}

BOOL WINAPI sandboxWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    shares().call(file);
    return WriteFile(file, buffer, count, written, overlapped);
}

BOOL WINAPI sandboxGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    shares().call(file);
    return GetFileSizeEx(file, size);
}

BOOL WINAPI sandboxCloseHandle(HANDLE handle) {
    // Same order as sandboxFindClose: the handle is forgotten first, so a value that another
    // thread's open gets right after CloseHandle is not dropped.
    shares().closed(handle);
    return CloseHandle(handle);
}

BOOL WINAPI sandboxDeleteFileA(LPCSTR path) {
    shares().call(path);
    const BOOL ok = DeleteFileA(path);
    // What went from the disk, by whom.
    if (ok && path) traceEvent(TraceEvent::FileDeleted, [path](TraceEvent& e) { e.text = path; });
    return ok;
}

BOOL WINAPI sandboxCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    // Unlike CreateFileA, every folder creation after Unload is reported, before the share's time
    // and whether or not it succeeds.
    madeAfterUnload(__builtin_return_address(0), "a folder", path);
    shares().call(path);
    return CreateDirectoryA(path, security);
}

BOOL WINAPI sandboxRemoveDirectoryA(LPCSTR path) {
    shares().call(path);
    return RemoveDirectoryA(path);
}

// A plug-in's thread that begins to wait, handling what is sent to it.
DWORD WINAPI sandboxMsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds,
                                              DWORD wake) {
    // The gate comes before the clock starts, so the time a test holds the thread at the gate is
    // never counted as the plug-in's wait.
    gates().reached(kPluginWaitGate);
    gates().passService(kPluginWaitGate);
    const DWORD start = GetTickCount();
    const DWORD woke = MsgWaitForMultipleObjects(count, handles, all, milliseconds, wake);
    // Unsigned subtraction keeps the difference right across a GetTickCount wrap.
    // noteInterfaceWait drops it unless this is the interface thread outside a plug-in dialog.
    noteInterfaceWait(GetTickCount() - start, "the plug-in's own wait");
    return woke;
}

// A message to another thread's window waits for that thread.
bool otherThreads(HWND window) { return GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId(); }

// A dialog of a plug-in's own (a viewer, an options page): made from a
// template of a module that is not the client's.
bool pluginDialog(HWND window) {
    // Sixteen bytes hold "#32770", the standard dialog class, with room to spare; a longer class
    // name is cut short and so never matches.
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    // Comparing the window's instance handle with the executable's tells a dialog built from a
    // DLL's template apart from the client's own dialogs.
    return std::string(name) == "#32770" &&
           reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) != GetModuleHandleA(nullptr);
}

LRESULT WINAPI sandboxSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Off the interface thread, or while not tracing, nothing is timed and the call passes
    // straight through.
    if (!onInterfaceThread()) return SendMessageA(window, message, wParam, lParam);
    // A window of this same thread runs its procedure directly, so there is no wait on another
    // thread to time.
    if (!otherThreads(window)) {
        if (!pluginDialog(window)) return SendMessageA(window, message, wParam, lParam);
        // What the dialog does with it is the dialog's (the user's) time.
        const InsideDialog inside;
        return SendMessageA(window, message, wParam, lParam);
    }
    // Only here can the interface thread block on another thread's message loop. For example, a
    // send that returns after 1200 ms adds 1200 to the step's wait.
    const DWORD start = GetTickCount();
    const LRESULT result = SendMessageA(window, message, wParam, lParam);
    noteInterfaceWait(GetTickCount() - start, "a message sent to another thread");
    return result;
}

LRESULT WINAPI sandboxSendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                          UINT milliseconds, PDWORD_PTR result) {
    // The same filtering as sandboxSendMessageA, but without the dialog case: only a send to
    // another thread's window is timed.
    if (!onInterfaceThread() || !otherThreads(window))
        return SendMessageTimeoutA(window, message, wParam, lParam, flags, milliseconds, result);
    const DWORD start = GetTickCount();
    const LRESULT answered = SendMessageTimeoutA(window, message, wParam, lParam, flags, milliseconds, result);
    noteInterfaceWait(GetTickCount() - start, "a message sent to another thread");
    return answered;
}

// The threads the plug-ins make.
struct Threads {
    win::CriticalSection lock;
    // Our own duplicate, so the plug-in closing its handle cannot invalidate the record. The tick
    // is taken when CreateThread returned.
    std::vector<std::pair<HANDLE, unsigned long>> made;  // a handle of our own, and when
};

Threads& threads() {
    static Threads t;
    // On the host's reset the duplicates are closed and the list is emptied, so threads from
    // earlier runs are neither awaited nor reported.
    static const HostPart part("plugin threads", [] {
        std::lock_guard<win::CriticalSection> hold(t.lock);
        for (auto& [h, begin] : t.made) CloseHandle(h);
        t.made.clear();
    });
    return t;
}

HANDLE WINAPI sandboxCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start,
                                  LPVOID parameter, DWORD flags, LPDWORD id) {
    HANDLE h = CreateThread(security, stack, start, parameter, flags, id);
    HANDLE ours = nullptr;
    // SYNCHRONIZE lets the handle be waited on, and THREAD_QUERY_INFORMATION lets GetThreadTimes
    // read the exit time. If creation or duplication fails, the thread goes unrecorded.
    if (h && DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &ours, SYNCHRONIZE | THREAD_QUERY_INFORMATION,
                             FALSE, 0)) {
        Threads& t = threads();
        std::lock_guard<win::CriticalSection> hold(t.lock);
        t.made.emplace_back(ours, GetTickCount());
    }
    return h;
}

// A thread's exit time as a tick count (FILETIMEs of the same clock, now).
unsigned long endTick(HANDLE h) {
    FILETIME created, exited, kernel, user, now;
    // Returns 0 while the thread still runs or its times cannot be read; callers read 0 as still
    // running.
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0 || !GetThreadTimes(h, &created, &exited, &kernel, &user)) return 0;
    GetSystemTimeAsFileTime(&now);
    const auto value = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    // FILETIMEs count 100 ns units, so dividing by 10000 gives milliseconds. An exit 25,000,000
    // units ago gives 2500, which is taken from the tick now. An exit that lies in the future
    // gives 0.
    const ULONGLONG ago = value(now) > value(exited) ? (value(now) - value(exited)) / 10000 : 0;
    const unsigned long tick = GetTickCount() - static_cast<unsigned long>(ago);
    // A computed tick of exactly 0 becomes 1, so an ended thread never reads as running.
    return tick ? tick : 1;
}

}  // namespace

bool pluginThreadsEnded(unsigned milliseconds) {
    std::vector<HANDLE> running;
    {
        Threads& t = threads();
        std::lock_guard<win::CriticalSection> hold(t.lock);
        // Handles are gathered under the lock and waited on after it is released, so a plug-in
        // thread that makes another thread meanwhile is not blocked. Threads made after this
        // snapshot are not awaited.
        for (auto& [h, begin] : t.made)
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) running.push_back(h);
    }
    // One budget covers all the threads. With 1000 ms and a first thread that ends after 700, the
    // second gets at most 300.
    const DWORD start = GetTickCount();
    for (HANDLE h : running) {
        for (;;) {
            const DWORD spent = GetTickCount() - start;
            // A zero budget returns false at once while any thread still runs; with none running,
            // the result is true.
            if (spent >= milliseconds) return false;
            // Waking for input as well as for the handle lets this thread drain its queue, so a
            // plug-in thread blocked sending a message to this thread's windows can still finish.
            if (MsgWaitForMultipleObjects(1, &h, FALSE, milliseconds - spent, QS_ALLINPUT) == WAIT_OBJECT_0) break;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    return true;
}

std::vector<PluginThread> pluginThreads() {
    Threads& t = threads();
    std::lock_guard<win::CriticalSection> hold(t.lock);
    std::vector<PluginThread> all;
    for (auto& [h, begin] : t.made) all.push_back({begin, endTick(h)});
    return all;
}

void installSystemCalls(Host&) {
    // The function-local static makes the interception run only once, however often this is
    // called; the Host argument is not used.
    static const bool intercepted = [] {
        const std::pair<const char*, void*> kernel[] = {
            {"FindFirstFileA", reinterpret_cast<void*>(sandboxFindFirstFileA)},
            {"FindNextFileA", reinterpret_cast<void*>(sandboxFindNextFileA)},
            {"FindClose", reinterpret_cast<void*>(sandboxFindClose)},
            {"CreateFileA", reinterpret_cast<void*>(sandboxCreateFileA)},
            {"ReadFile", reinterpret_cast<void*>(sandboxReadFile)},
            {"WriteFile", reinterpret_cast<void*>(sandboxWriteFile)},
            {"GetFileSizeEx", reinterpret_cast<void*>(sandboxGetFileSizeEx)},
            {"CloseHandle", reinterpret_cast<void*>(sandboxCloseHandle)},
            {"DeleteFileA", reinterpret_cast<void*>(sandboxDeleteFileA)},
            {"CreateDirectoryA", reinterpret_cast<void*>(sandboxCreateDirectoryA)},
            {"RemoveDirectoryA", reinterpret_cast<void*>(sandboxRemoveDirectoryA)},
            {"CreateThread", reinterpret_cast<void*>(sandboxCreateThread)},
        };
        for (const auto& [name, replacement] : kernel) addIntercept("kernel32.dll", name, replacement);
        addIntercept("user32.dll", "MsgWaitForMultipleObjects", reinterpret_cast<void*>(sandboxMsgWaitForMultipleObjects));
        addIntercept("user32.dll", "SendMessageA", reinterpret_cast<void*>(sandboxSendMessageA));
        addIntercept("user32.dll", "SendMessageTimeoutA", reinterpret_cast<void*>(sandboxSendMessageTimeoutA));
        return true;
    }();
    (void)intercepted;
}

}  // namespace sandbox
