// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/protocols.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "common/win_thread.h"
#include "host/host_names.h"
#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/services.h"
#include "sandbox/shares.h"
#include "sandbox/system_calls.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace names = host::names;
namespace {

std::optional<std::string> baseProtocol(Contact c) {
    if (c == 0) return std::nullopt;
    HostLock lock(hostMutex());
    return Host::get().db().text(c, "Protocol", "p");
}

void dispatchQueued() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Waits for `event`, dispatching this thread's messages meanwhile (sent ones
// included) as the client's user-interface thread does; what the work posted
// to this thread before it ended is dispatched too. False on timeout.
bool pumpUntil(HANDLE event, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &event, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) {
            dispatchQueued();
            return true;
        }
        dispatchQueued();
    }
}

}  // namespace

// The worker threads of the threaded protocols: one queue per thread, run in
// order; a burst holds every queue until it is let go at once.
class ProtocolThreads {
public:
    struct Job {
        std::function<int()> action;
        std::string what;
        int result = 0;
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ~Job() { CloseHandle(done); }
    };

    ProtocolThreads() : idle_(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}
    ~ProtocolThreads() {
        stop();
        CloseHandle(idle_);
    }

    std::shared_ptr<Job> post(const std::string& protocol, int threadCount, std::function<int()> action,
                              std::string what) {
        auto job = std::make_shared<Job>();
        job->action = std::move(action);
        job->what = std::move(what);
        std::lock_guard<win::CriticalSection> lock(m_);
        const int index = next_[protocol]++ % threadCount;
        auto& worker = workers_[{protocol, index}];
        if (!worker) {
            worker = std::make_unique<Worker>();
            worker->name = protocol + " thread " + std::to_string(index + 1);
            Worker* w = worker.get();
            worker->thread = win::Thread([this, w] { loop(*w); });
        }
        worker->queue.push_back(job);
        if (pending_++ == 0) ResetEvent(idle_);
        cv_.notify_all();
        return job;
    }

    void hold() {
        std::lock_guard<win::CriticalSection> lock(m_);
        held_ = true;
    }
    void release() {
        std::lock_guard<win::CriticalSection> lock(m_);
        held_ = false;
        cv_.notify_all();
    }
    bool held() const {
        std::lock_guard<win::CriticalSection> lock(m_);
        return held_;
    }

    void waitIdle(int seconds) {
        if (!pumpUntil(idle_, static_cast<DWORD>(seconds) * 1000)) deadlock(seconds);
    }
    bool waitIdleWithin(DWORD milliseconds) { return pumpUntil(idle_, milliseconds); }
    bool idle() const { return WaitForSingleObject(idle_, 0) == WAIT_OBJECT_0; }

    std::vector<ProtocolJob> jobs() const {
        std::lock_guard<win::CriticalSection> lock(m_);
        return jobs_;
    }
    void forgetJobs() {
        std::lock_guard<win::CriticalSection> lock(m_);
        jobs_.clear();
    }
    void waitFor(const Job& job, int seconds) {
        if (!pumpUntil(job.done, static_cast<DWORD>(seconds) * 1000)) deadlock(seconds);
    }

    // Lets every queue run dry, then ends the threads.
    void stop() {
        {
            std::lock_guard<win::CriticalSection> lock(m_);
            held_ = false;
            stopping_ = true;
            cv_.notify_all();
        }
        for (auto& [key, w] : workers_)
            if (w->thread.joinable()) w->thread.join();
        std::lock_guard<win::CriticalSection> lock(m_);
        workers_.clear();
        next_.clear();
        stopping_ = false;
    }

    [[noreturn]] void deadlock(int seconds, const std::string& whose = "protocol threads") {
        std::string report = "sandbox: " + whose + " did not finish within " + std::to_string(seconds) +
                             " s: a deadlock (the run fails here rather than hang)\n";
        {
            std::lock_guard<win::CriticalSection> lock(m_);
            for (const auto& [key, w] : workers_)
                report += "  " + w->name + ": " + (w->current.empty() ? "idle" : "stuck in " + w->current) + ", " +
                          std::to_string(w->queue.size()) + " waiting\n";
        }
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 124);
        for (;;) Sleep(INFINITE);
    }

private:
    struct Worker {
        std::string name;
        win::Thread thread;
        std::deque<std::shared_ptr<Job>> queue;
        std::string current;  // what it is doing, for a deadlock report
    };

    void loop(Worker& w) {
        std::unique_lock<win::CriticalSection> lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return (!held_ && !w.queue.empty()) || (stopping_ && w.queue.empty()); });
            if (w.queue.empty()) return;
            std::shared_ptr<Job> job = w.queue.front();
            w.queue.pop_front();
            w.current = job->what;
            lock.unlock();
            ProtocolJob timing{job->what, GetTickCount(), 0, 0};
            // The gates a test closed and the shares' time are the world's,
            // not this piece of work's.
            const unsigned long gatedBefore = Gates::waitedOnThisThread() + Shares::waitedOnThisThread();
            job->result = job->action();
            timing.end = GetTickCount();
            timing.netMilliseconds = timing.end - timing.start -
                                     (Gates::waitedOnThisThread() + Shares::waitedOnThisThread() - gatedBefore);
            gates().passService(kJobEndGate);
            SetEvent(job->done);
            lock.lock();
            jobs_.push_back(std::move(timing));
            w.current.clear();
            if (--pending_ == 0) SetEvent(idle_);
        }
    }


    mutable win::CriticalSection m_;
    win::ConditionVariable cv_;
    std::map<std::pair<std::string, int>, std::unique_ptr<Worker>> workers_;
    std::map<std::string, int> next_;
    bool held_ = false, stopping_ = false;
    int pending_ = 0;
    HANDLE idle_;
    std::vector<ProtocolJob> jobs_;
};

Protocols& protocols() {
    static Protocols p;
    static const HostPart part("protocols", [] { p.clear(); }, [](JsonWriter& out) { p.dump(out); },
                               // The client stops its protocols before it unloads the plug-ins,
                               // waiting for them, or (a shutdown) only so long.
                               [] {
                                   const int wait = Host::get().protocolStopWait();
                                   if (wait < 0)
                                       p.settle();
                                   else
                                       p.settleWithin(static_cast<unsigned>(wait));
                               });
    return p;
}

Protocols::Protocols() : threads_(std::make_unique<ProtocolThreads>()) {}
Protocols::~Protocols() = default;

void Protocols::clear() {
    threads_->stop();
    threads_->forgetJobs();
    HostLock lock(hostMutex());
    protocols_.clear();
    order_.clear();
    descriptors_.clear();
    descriptorList_.clear();
    icons_.clear();
    enumerationFails = false;
    displayNames.clear();
    calls.clear();
    infoRequests.clear();
    iconLoads.clear();
    deadlockSeconds = 120;
}

FakeProtocol& Protocols::add(const std::string& name, std::int32_t type) {
    HostLock lock(hostMutex());
    auto it = protocols_.find(name);
    if (it != protocols_.end()) {
        it->second.type = type;
        return it->second;
    }
    FakeProtocol& p = protocols_[name];
    p.name = name;
    p.type = type;
    order_.push_back(name);

    Host& h = Host::get();
    h.provide(name + names::kProtoGetCaps, [this, name](WParam w, LParam l) -> Result {
        HostLock lock(hostMutex());
        calls.push_back({name + names::kProtoGetCaps, w, l, 0, 0});
        FakeProtocol* p = find(name);
        return p && w == host::kCapsFlags4 ? p->caps4 : 0;
    });
    h.provide(name + names::kProtoGetStatus, [this, name](WParam w, LParam l) -> Result {
        HostLock lock(hostMutex());
        calls.push_back({name + names::kProtoGetStatus, w, l, 0, 0});
        FakeProtocol* p = find(name);
        return p ? p->status : host::kStatusOffline;
    });
    h.provide(name + names::kProtoGetAvatarInformation, [this, name](WParam w, LParam l) -> Result {
        auto* info = reinterpret_cast<host::AvatarInformation*>(l);
        HostLock lock(hostMutex());
        calls.push_back({name + names::kProtoGetAvatarInformation, w, l, info ? info->size : 0,
                         info ? info->contact : 0});
        FakeProtocol* p = find(name);
        if (!p || !info) return host::kServiceNotFound;
        auto a = p->avatarFor.find(info->contact);
        const AvatarAnswer& answer = a != p->avatarFor.end() ? a->second : p->avatar;
        std::strncpy(info->fileName, answer.file.c_str(), sizeof info->fileName - 1);
        traceEvent(TraceEvent::Request, [&](TraceEvent& e) {
            e.contact = info->contact;
            e.number = answer.result;
            e.flag = Host::get().db().number(info->contact, "Facetrove", "Avatar").value_or(0) != 0;
        });
        return answer.result;
    });
    return p;
}

FakeProtocol* Protocols::find(const std::string& name) {
    HostLock lock(hostMutex());
    auto it = protocols_.find(name);
    return it == protocols_.end() ? nullptr : &it->second;
}

std::vector<Contact> Protocols::avatarRequests(const std::string& protocol) const {
    HostLock lock(hostMutex());
    std::vector<Contact> out;
    for (const auto& c : calls) {
        const auto slash = c.service.rfind('/');
        if (c.service.compare(slash, std::string::npos, names::kProtoGetAvatarInformation) != 0) continue;
        if (protocol.empty() || c.service.compare(0, slash, protocol) == 0) out.push_back(c.contact);
    }
    return out;
}

int Protocols::run(const std::string& protocol, std::function<int()> action, const std::string& what) {
    const FakeProtocol* p = find(protocol);
    const int threadCount = p ? p->threads : 0;
    if (threadCount <= 0) return action();
    if (p->jitter > 0) {
        // Drawn here, in the order the work is asked for: one seed, one set of delays.
        HostLock lock(hostMutex());
        FakeProtocol* q = find(protocol);
        q->jitterSeed = q->jitterSeed * 1103515245u + 12345u;
        const DWORD delay = (q->jitterSeed >> 16) % static_cast<unsigned>(q->jitter + 1);
        action = [delay, inner = std::move(action)] {
            Sleep(delay);
            return inner();
        };
    }
    auto job = threads_->post(protocol, threadCount, std::move(action), what + " (" + protocol + ")");
    if (threads_->held()) return -1;
    threads_->waitFor(*job, deadlockSeconds);
    return job->result;
}

int Protocols::ack(const std::string& module, Contact contact, std::int32_t type, std::int32_t result, void* process,
                   LParam parameter) {
    return run(module, [module, contact, type, result, process, parameter] {
        const JobScope job(traceJobOf(type == host::kAckTypeStatus ? "own status" : "ack", contact, result));
        host::AckRecord a{};
        a.size = sizeof a;
        a.module = module.c_str();
        a.contact = contact;
        a.type = type;
        a.result = result;
        a.process = process;
        a.parameter = parameter;
        return Host::get().raise(names::kEventProtoAck, 0, &a);
    }, "an acknowledgement of type " + std::to_string(type) + " for contact " + std::to_string(contact));
}

int Protocols::ackStatus(const std::string& module, std::uint16_t previous, std::int32_t result) {
    return ack(module, 0, host::kAckTypeStatus, result, reinterpret_cast<void*>(static_cast<std::uintptr_t>(previous)));
}

int Protocols::ackAvatar(const std::string& module, Contact contact, std::int32_t result,
                         const std::optional<std::string>& file) {
    // The record lives as long as the acknowledgement: on a protocol thread
    // that may be after this call has returned.
    auto info = std::make_shared<host::AvatarInformation>();
    std::memset(info.get(), 0, sizeof *info);
    info->size = sizeof *info;
    info->contact = contact;
    if (file) std::strncpy(info->fileName, file->c_str(), sizeof info->fileName - 1);
    const bool withRecord = file.has_value();
    return run(module, [module, contact, result, info, withRecord] {
        const JobScope job(traceJobOf("avatar", contact, result, withRecord ? info->fileName : ""));
        host::AckRecord a{};
        a.size = sizeof a;
        a.module = module.c_str();
        a.contact = contact;
        a.type = host::kAckTypeAvatar;
        a.result = result;
        a.process = withRecord ? info.get() : nullptr;
        return Host::get().raise(names::kEventProtoAck, 0, &a);
    }, "an avatar acknowledgement (result " + std::to_string(result) + ") for contact " + std::to_string(contact));
}

bool Protocols::setStatus(Contact contact, std::uint16_t status) {
    const std::optional<std::string> protocol = baseProtocol(contact);
    if (!protocol) return false;
    return run(*protocol, [protocol, contact, status] {
               const JobScope job(traceJobOf("status", contact, status));
               host::SettingWrite w{protocol->c_str(), "Status", {}};
               w.value.type = host::kTypeWord;
               w.value.wordValue = status;
               return static_cast<int>(Host::get().call(names::kWriteSetting, contact, &w));
           }, "status " + std::to_string(status) + " of contact " + std::to_string(contact)) <= 0;
}

void Protocols::beginBurst() { threads_->hold(); }

void Protocols::releaseBurst() { threads_->release(); }

void Protocols::endBurst() {
    threads_->release();
    settle();
}

bool Protocols::inBurst() const { return threads_->held(); }

void Protocols::settle() {
    threads_->waitIdle(deadlockSeconds);
    // The plug-ins' own threads (a deleted contact's files going) end too.
    if (!pluginThreadsEnded(static_cast<unsigned>(deadlockSeconds) * 1000u))
        threads_->deadlock(deadlockSeconds, "threads of the plug-ins' own");
}

bool Protocols::settleWithin(unsigned milliseconds) { return threads_->waitIdleWithin(milliseconds); }

bool Protocols::idle() const { return threads_->idle(); }

std::vector<ProtocolJob> Protocols::jobs() const { return threads_->jobs(); }

void* Protocols::iconFor(const std::string& protocol, int status) {
    HostLock lock(hostMutex());
    auto key = std::make_pair(protocol, status);
    auto it = icons_.find(key);
    if (it == icons_.end()) it = icons_.emplace(key, 0x5000 + 0x10 * icons_.size()).first;
    return reinterpret_cast<void*>(it->second);
}

Result Protocols::enumerate(WParam w, LParam l) {
    auto* count = reinterpret_cast<int*>(w);
    auto* list = reinterpret_cast<host::ProtocolDescriptor***>(l);
    HostLock lock(hostMutex());
    if (enumerationFails || !count || !list) return 1;
    // The array stays valid until the next enumeration, as the client's does.
    descriptors_.clear();
    descriptorList_.clear();
    descriptors_.reserve(order_.size());
    for (const auto& n : order_) {
        const FakeProtocol& p = protocols_.at(n);
        descriptors_.push_back({static_cast<std::int32_t>(sizeof(host::ProtocolDescriptor)), p.name.c_str(), p.type});
    }
    for (auto& d : descriptors_) descriptorList_.push_back(&d);
    *count = static_cast<int>(descriptorList_.size());
    *list = descriptorList_.data();
    return 0;
}

Result Protocols::contactInfo(LParam l) {
    auto* req = reinterpret_cast<host::ContactInfoRequest*>(l);
    if (!req) return 1;
    ContactInfoCall call{req->item, req->contact, std::nullopt};
    if (req->protocol) call.protocol = req->protocol;
    const auto protocol = req->protocol ? std::optional<std::string>(req->protocol) : baseProtocol(req->contact);
    HostLock lock(hostMutex());
    infoRequests.push_back(call);
    FakeProtocol* p = protocol ? find(*protocol) : nullptr;
    if (req->item != host::kContactInfoUniqueId || !p) return 1;
    auto it = p->identifiers.find(req->contact);
    if (it == p->identifiers.end() || it->second.type == host::kInfoNone) return 1;
    const ContactIdentifier& id = it->second;
    req->resultType = id.type;
    switch (id.type) {
    case host::kInfoByte: req->byteValue = static_cast<std::uint8_t>(id.number); break;
    case host::kInfoWord: req->wordValue = static_cast<std::uint16_t>(id.number); break;
    case host::kInfoDword: req->dwordValue = id.number; break;
    default: req->text = const_cast<char*>(internText(id.text)); break;
    }
    return p->contactInfoResult;
}

Result Protocols::displayName(Contact c) {
    HostLock lock(hostMutex());
    auto it = displayNames.find(c);
    if (it != displayNames.end()) return it->second ? reinterpret_cast<Result>(internText(*it->second)) : 0;
    Database& db = Host::get().db();
    if (auto handle = db.text(c, "CList", "MyHandle")) return reinterpret_cast<Result>(internText(*handle));
    if (auto p = baseProtocol(c))
        if (auto nick = db.text(c, *p, "Nick")) return reinterpret_cast<Result>(internText(*nick));
    return reinterpret_cast<Result>(internText("(Unknown Contact)"));
}

void Protocols::install() {
    Host& h = Host::get();
    h.provide(names::kEnumProtocols, [this](WParam w, LParam l) { return enumerate(w, l); });
    h.provide(names::kGetContactInfo, [this](WParam, LParam l) { return contactInfo(l); });
    h.provide(names::kGetContactDisplayName, [this](WParam w, LParam) { return displayName(w); });
    h.provide(names::kLoadProtoIcon, [this](WParam w, LParam l) -> Result {
        const std::string protocol = w ? reinterpret_cast<const char*>(w) : "";
        {
            HostLock lock(hostMutex());
            iconLoads.emplace_back(protocol, static_cast<int>(l));
        }
        return reinterpret_cast<Result>(iconFor(protocol, static_cast<int>(l)));
    });
}

void Protocols::dump(JsonWriter& out) const {
    HostLock lock(hostMutex());
    out.beginObject();
    out.key("protocols").beginArray();
    for (const auto& n : order_) {
        const FakeProtocol& p = protocols_.at(n);
        out.beginObject();
        out.field("name", p.name).field("type", p.type).field("caps4", static_cast<std::int64_t>(p.caps4));
        out.field("status", static_cast<std::int64_t>(p.status));
        if (p.threads) out.field("threads", p.threads);
        out.endObject();
    }
    out.endArray();
    out.key("calls").objects(calls, [](JsonWriter& out, const ProtocolCall& c) {
        out.field("service", c.service).field("wParam", static_cast<std::uint64_t>(c.wParam));
        if (c.recordSize) out.field("recordSize", c.recordSize).field("contact", static_cast<std::uint64_t>(c.contact));
    });
    out.field("contactInfoRequests", infoRequests.size());
    out.endObject();
}

}  // namespace sandbox
