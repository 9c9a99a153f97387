#include "sandbox/trace.h"

#include <windows.h>

#include <atomic>

#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/services.h"
#include "tests/facetrove_option_table.h"

namespace sandbox {
namespace {

std::atomic<Moment> g_moment{0};
std::atomic<bool> g_on{false};
std::atomic<int> g_nextJob{0};
thread_local int t_job = 0;

constexpr char kHistoryFolderName[] = "Avatars History";

long long optionDefault(const char* key) {
    for (const auto& o : facetrove_options::kOptions)
        if (std::string(o.key) == key) return o.byDefault;
    return 0;
}

long long optionNumber(const Database& db, const char* key) {
    return db.number(0, facetrove_options::kModule, key).value_or(optionDefault(key));
}

// The plug-ins' file deletions: what went from the disk, by whom.
BOOL WINAPI tracedDeleteFileA(LPCSTR path) {
    const BOOL ok = DeleteFileA(path);
    if (ok && path) traceEvent(TraceEvent::FileDeleted, [path](TraceEvent& e) { e.text = path; });
    return ok;
}

}  // namespace

Moment nextMoment() { return ++g_moment; }

Trace& trace() {
    static Trace t;
    static const HostPart part("trace", [] {
        g_on = false;
        t = Trace();
    });
    return t;
}

bool tracing() { return g_on.load(std::memory_order_relaxed); }

TraceOptions optionsNow() {
    HostLock lock(hostMutex());
    const Database& db = Host::get().db();
    TraceOptions o;
    o.at = nextMoment();
    o.history = optionNumber(db, "Avatars_History") != 0;
    o.duplicates = optionNumber(db, "Duplicated") != 0;
    o.popups = optionNumber(db, "Popup_Enable") != 0;
    o.notify = static_cast<int>(optionNumber(db, "Popup_Notify"));
    o.format = static_cast<int>(optionNumber(db, "Compression"));
    if (auto stored = db.text(0, facetrove_options::kModule, "History_Folder"))
        o.folder = *stored;
    else
        o.folder = config().profileFolder + "\\" + kHistoryFolderName + "\\";
    return o;
}

void startTrace() {
    trace();
    {
        HostLock lock(hostMutex());
        trace() = Trace();
        trace().on = true;
    }
    g_on = true;
    const TraceOptions o = optionsNow();
    HostLock lock(hostMutex());
    trace().options.push_back(o);
}

void traceOptions(bool applyBegins) {
    if (!tracing()) return;
    TraceOptions o = optionsNow();
    o.applying = applyBegins;
    HostLock lock(hostMutex());
    trace().options.push_back(o);
}

int currentJob() { return t_job; }

void traceStep(int line, Moment begin) {
    HostLock lock(hostMutex());
    if (trace().on) trace().steps.push_back({line, begin, nextMoment()});
}

std::vector<int> stepsOverlappingJobs() {
    HostLock lock(hostMutex());
    std::vector<int> lines;
    for (const TraceStep& s : trace().steps)
        for (const TraceJob& j : trace().jobs)
            if (j.begin < s.end && (j.end == 0 || j.end > s.begin)) {
                lines.push_back(s.line);
                break;
            }
    return lines;
}

void addTraceEvent(TraceEvent e) {
    HostLock lock(hostMutex());
    Trace& t = trace();
    if (!t.on) return;
    e.at = nextMoment();
    e.job = t_job;
    e.thread = GetCurrentThreadId();
    t.events.push_back(std::move(e));
}

JobScope::JobScope(TraceJob job) : outer_(t_job) {
    if (!tracing()) return;
    id_ = ++g_nextJob;
    job.id = id_;
    HostLock lock(hostMutex());
    job.begin = nextMoment();
    trace().jobs.push_back(std::move(job));
    t_job = id_;
}

JobScope::~JobScope() {
    if (!id_) return;
    t_job = outer_;
    HostLock lock(hostMutex());
    for (auto it = trace().jobs.rbegin(); it != trace().jobs.rend(); ++it)
        if (it->id == id_) {
            it->end = nextMoment();
            break;
        }
}

void traceKeptLoaded(const std::string& plugin) {
    HostLock lock(hostMutex());
    auto& events = trace().events;
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->kind == TraceEvent::UnloadEnd && it->text == plugin) {
            it->flag = true;
            return;
        }
}

void installTrace(Host&) {
    static const bool intercepted = [] {
        addIntercept("kernel32.dll", "DeleteFileA", reinterpret_cast<void*>(tracedDeleteFileA));
        return true;
    }();
    (void)intercepted;
}

}  // namespace sandbox
