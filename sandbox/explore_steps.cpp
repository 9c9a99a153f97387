// Scenario steps of the interleaving explorer (explorer/): the parts of a
// real client that scripted tests rarely play at once (protocol threads that
// deliver while the interface thread is busy or applies options, a popup
// service that fades popups out, an image library or a host call that a
// thread is caught in, a client that stops the plug-ins before its
// protocols are done), steps that a generated program may take whatever
// state the client is in (a click on a popup that has closed meanwhile does
// nothing), and the check of what must hold after any program.
//
// Every step here is an ordinary scenario step: a program that the explorer
// shrinks to a few lines is printed as a scenario that the sandbox plays
// again, check included.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "facetrove/resource.h"
#include "host/host_names.h"
#include "icq_fixture.h"
#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/options_dialog.h"
#include "sandbox/popups.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/protocols.h"
#include "sandbox/scenario.h"
#include "sandbox/services.h"

namespace sandbox {
namespace {

constexpr char kHistoryFolderName[] = "Avatars History";
// A protocol's piece of work that runs this long, not counting gates that a
// program closed on purpose, while the interface thread was busy, waited
// for that thread.
constexpr unsigned long kBlockedMs = 1000;

struct Import {
    std::string tag;
    int records = 0, numbers = 0;
    std::string box;  // the text of the box that ended it
};

struct Deleted {
    std::string contactFolder;  // under the history folder of the moment
};

struct Busy {
    unsigned long from, to;
};

struct Exploration {
    std::string root;  // the output folder: pictures, histories, plug-ins, history folders
    std::string library = "none";
    std::vector<std::string> cwdBefore;
    std::map<std::string, std::pair<int, int>> histories;  // tag -> records, numbers
    std::vector<Import> imports;
    std::vector<Deleted> deleted;
    std::vector<Busy> busy;
    int folderChanges = 0;  // history folders chosen on the options page
};

Exploration& exploration() {
    static Exploration e;
    static const HostPart part("exploration", [] { e = Exploration(); });
    return e;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string n = fd.cFileName;
        if (n != "." && n != "..") names.push_back(n + ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::string currentDirectory() {
    char buffer[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
}

bool readBytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

bool copyInto(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

// The history index's value of `bytes`: SHA-1 by the system's own
// cryptography (not the plug-in's), in Base64 by the host.
std::string digestText(const std::string& bytes) {
    BYTE digest[20] = {};
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD size = sizeof digest;
    const bool ok = CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                    CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
                    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    if (!ok) return "(no digest)";
    char text[40] = {};
    host::Base64Request r{text, sizeof text, digest, 20};
    Host::get().call(host::names::kBase64Encode, 0, &r);
    return text;
}

// The format that a picture's first bytes announce, as its extension names it.
std::string formatOf(const std::string& bytes) {
    if (bytes.compare(0, 2, "BM") == 0) return "bmp";
    if (bytes.compare(0, 4, "\x89PNG") == 0) return "png";
    if (bytes.compare(0, 4, "GIF8") == 0) return "gif";
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
        return "jpg";
    return "?";
}

// The history folder that the plug-in uses now: the stored option, else the
// profile's.
std::string currentHistoryFolder() {
    HostLock lock(hostMutex());
    if (auto stored = Host::get().db().text(0, "Facetrove", "History_Folder")) return *stored;
    return config().profileFolder + "\\" + kHistoryFolderName + "\\";
}

// "PROTO\ID" of a contact as the explorer names them (plain numbers and
// texts that a folder holds as they are), or "" without both.
std::string contactPart(host::Contact c) {
    std::optional<std::string> protocol;
    {
        HostLock lock(hostMutex());
        protocol = Host::get().db().text(c, "Protocol", "p");
    }
    if (!protocol) return {};
    FakeProtocol* p = protocols().find(*protocol);
    if (!p) return {};
    HostLock lock(hostMutex());
    auto it = p->identifiers.find(c);
    if (it == p->identifiers.end()) return {};
    const ContactIdentifier& id = it->second;
    if (id.type == host::kInfoText) return *protocol + "\\" + id.text;
    if (id.type == host::kInfoDword) return *protocol + "\\" + std::to_string(static_cast<std::int32_t>(id.number));
    if (id.type == host::kInfoByte || id.type == host::kInfoWord) return *protocol + "\\" + std::to_string(id.number);
    return {};
}

std::string displayNameOf(host::Contact c) {
    const auto name = Host::get().call(host::names::kGetContactDisplayName, c, 0);
    return name && name != host::kServiceNotFound ? reinterpret_cast<const char*>(name) : "";
}

struct TitleSearch {
    std::string ending;
    HWND found = nullptr;
};

BOOL CALLBACK findByTitleEnding(HWND w, LPARAM l) {
    auto* s = static_cast<TitleSearch*>(reinterpret_cast<void*>(l));
    char title[1024] = "";
    GetWindowTextA(w, title, sizeof title);
    if (IsWindowVisible(w) && endsWith(title, s->ending)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// The contact's history viewer (its caption ends with ": " and the display
// name), or null.
HWND viewerWindow(host::Contact c) {
    TitleSearch search{": " + displayNameOf(c), nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findByTitleEnding, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::string> viewerLines(HWND viewer) {
    std::vector<std::string> lines;
    HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[512] = "";
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

// The viewer's sort key: the digits of a time-stamped name, 0 for others.
long long timeKey(const std::string& entry) {
    static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (entry.size() < 19) return 0;
    long long key = 0;
    for (int i : digits) {
        if (!std::isdigit(static_cast<unsigned char>(entry[static_cast<std::size_t>(i)]))) return 0;
        key = key * 10 + (entry[static_cast<std::size_t>(i)] - '0');
    }
    return key;
}

// The history files of every history folder under the root: relative path
// of the contact folder ("PROTO\ID") -> file names, by history folder.
struct HistoryFile {
    std::string historyFolder;  // ends with a backslash
    std::string contactPart;
    std::string name;
};

class Checker {
public:
    explicit Checker(const Exploration& e) : e_(e) {}

    std::vector<std::string> run() {
        hostErrors();
        walkRoot();
        pictures();
        historyFiles();
        indexEntries();
        viewers();
        imports();
        blockedThreads();
        workingFolder();
        return findings_;
    }

private:
    void find(const std::string& what) { findings_.push_back(what); }

    void hostErrors() {
        HostLock lock(hostMutex());
        for (const auto& error : Host::get().records().hostErrors) find("host error: " + error);
    }

    // Everything under the root is a picture, a history, a plug-in, the
    // profile or a history file of a history folder; nothing else.
    void walkRoot() { walk(e_.root + "\\", ""); }

    void walk(const std::string& folder, const std::string& relative) {
        for (const std::string& name : namesIn(folder)) {
            const bool dir = endsWith(name, "\\");
            const std::string rel = relative + name;
            if (relative.empty() && (name == "pictures\\" || name == "icq\\" || name == "plugins\\")) continue;
            if (!dir) {
                find("a file outside every history folder: " + rel);
                continue;
            }
            if (name == std::string(kHistoryFolderName) + "\\") {
                historyFolder(folder + name);
                continue;
            }
            // The profile and the folders offered to the folder browser hold
            // only history folders.
            walk(folder + name, rel);
        }
    }

    void historyFolder(const std::string& folder) {
        for (const std::string& proto : namesIn(folder)) {
            if (!endsWith(proto, "\\")) {
                find("a file directly in the history folder: " + folder + proto);
                continue;
            }
            for (const std::string& id : namesIn(folder + proto)) {
                if (!endsWith(id, "\\")) {
                    find("a file directly in a protocol folder: " + folder + proto + id);
                    continue;
                }
                for (const std::string& file : namesIn(folder + proto + id)) {
                    if (endsWith(file, "\\")) {
                        find("a folder inside a contact folder: " + folder + proto + id + file);
                        continue;
                    }
                    files_.push_back({folder, proto + id.substr(0, id.size() - 1), file});
                }
            }
        }
    }

    void pictures() {
        for (const std::string& name : namesIn(e_.root + "\\pictures")) {
            std::string bytes;
            if (endsWith(name, "\\") || !readBytes(e_.root + "\\pictures\\" + name, &bytes)) continue;
            pictureDigests_.insert(digestText(bytes));
            pictureBytes_[bytes] = lower(name.size() >= 3 ? name.substr(name.size() - 3) : name);
        }
    }

    host::Contact liveContact(const std::string& part) {
        if (contacts_.empty()) {
            std::vector<ContactHandle> all;
            {
                HostLock lock(hostMutex());
                all = Host::get().db().contacts();
            }
            for (ContactHandle c : all) {
                const std::string p = contactPart(static_cast<host::Contact>(c));
                if (!p.empty()) contacts_[lower(p)] = static_cast<host::Contact>(c);
            }
        }
        auto it = contacts_.find(lower(part));
        return it == contacts_.end() ? 0 : it->second;
    }

    std::optional<std::string> entry(host::Contact c, const std::string& name) {
        HostLock lock(hostMutex());
        return Host::get().db().text(c, "AvatarsHistory", name);
    }

    // The files of the current history folder. A folder that is no longer
    // the option's is left as it was (its files are neither listed nor
    // cleaned up), and as the index names a file without its folder, an
    // entry of an old folder's file may since name a file of the new one.
    void historyFiles() {
        const std::string current = lower(currentHistoryFolder());
        for (const HistoryFile& f : files_) {
            if (lower(f.historyFolder) != current) continue;
            const std::string path = f.historyFolder + f.contactPart + "\\" + f.name;
            const host::Contact c = liveContact(f.contactPart);
            if (!c) {
                // A deleted contact's files go from the history folder of the
                // moment; older folders keep theirs.
                for (const Deleted& d : e_.deleted)
                    if (lower(d.contactFolder) == lower(f.historyFolder + f.contactPart + "\\"))
                        find("a history file of a deleted contact is left: " + path);
                continue;
            }
            const std::optional<std::string> digest = entry(c, f.name);
            if (!digest) {
                find("a history file without its index entry: " + path);
                continue;
            }
            if (!pictureDigests_.count(*digest)) find("an index entry whose digest is no picture's: " + path);
            // A file of the same name in another history folder (chosen
            // again since) may have written the entry last.
            const bool shared = std::any_of(files_.begin(), files_.end(), [&](const HistoryFile& g) {
                return lower(g.historyFolder) != current && lower(g.contactPart) == lower(f.contactPart) &&
                       lower(g.name) == lower(f.name);
            });
            std::string bytes;
            if (!readBytes(path, &bytes)) {
                find("a history file that cannot be read: " + path);
                continue;
            }
            const std::string extension = lower(f.name.size() >= 3 ? f.name.substr(f.name.size() - 3) : f.name);
            if (e_.library == "pictoforge" || e_.library == "gated") {
                if (formatOf(bytes) != extension)
                    find("a history file whose extension is not its format (" + formatOf(bytes) + "): " + path);
            } else {
                auto it = pictureBytes_.find(bytes);
                if (it == pictureBytes_.end())
                    find("a history file that is no picture's copy: " + path);
                else if (it->second != extension)
                    find("a copy without the picture's extension (" + it->second + "): " + path);
                if (!shared && digestText(bytes) != *digest) find("an index entry whose digest is not its copy's: " + path);
            }
        }
    }

    void indexEntries() {
        std::vector<ContactHandle> all;
        {
            HostLock lock(hostMutex());
            all = Host::get().db().contacts();
        }
        for (ContactHandle handle : all) {
            const auto c = static_cast<host::Contact>(handle);
            const std::string part = contactPart(c);
            std::vector<std::string> names;
            {
                HostLock lock(hostMutex());
                names = Host::get().db().names(handle, "AvatarsHistory");
            }
            for (const std::string& name : names) {
                const bool found = std::any_of(files_.begin(), files_.end(), [&](const HistoryFile& f) {
                    return lower(f.contactPart) == lower(part) && lower(f.name) == lower(name);
                });
                if (!found) find("an index entry without its file: contact " + part + ", " + name);
            }
        }
    }

    // Every open viewer lists its contact's files of the current history
    // folder, newest first. A viewer keeps the lines of the folder it was
    // opened on, and adds those of the pictures stored since, whatever their
    // folder: once another folder was chosen, each line need only stand for
    // a file of the contact in one of the folders, once.
    void viewers() {
        const std::string current = lower(currentHistoryFolder());
        const bool oneFolder = e_.folderChanges == 0;
        for (const auto& [part, c] : contacts_) {
            HWND viewer = viewerWindow(c);
            if (!viewer) continue;
            std::vector<std::string> lines = viewerLines(viewer);
            for (std::size_t i = 1; i < lines.size(); ++i)
                if (timeKey(lines[i]) > timeKey(lines[i - 1]))
                    find("viewer of " + part + ": \"" + lines[i] + "\" below the older \"" + lines[i - 1] + "\"");
            std::vector<std::string> expected;
            for (const HistoryFile& f : files_)
                if ((!oneFolder || lower(f.historyFolder) == current) && lower(f.contactPart) == part && f.name.size() > 4)
                    expected.push_back(f.name.substr(0, f.name.size() - 4));
            std::sort(lines.begin(), lines.end());
            std::sort(expected.begin(), expected.end());
            const bool fits = oneFolder ? lines == expected
                                        : std::includes(expected.begin(), expected.end(), lines.begin(), lines.end());
            if (!fits) {
                std::string l, x;
                for (const auto& s : lines) l += " \"" + s + "\"";
                for (const auto& s : expected) x += " \"" + s + "\"";
                find("viewer of " + part + " lists" + l + " where the folder holds" + x);
            }
        }
    }

    // The number after `label` in a box's text, or -1.
    static long long countAfter(const std::string& text, const std::string& label) {
        const auto at = text.find(label);
        long long n = -1;
        if (at != std::string::npos) std::sscanf(text.c_str() + at + label.size(), "%lld", &n);
        return n;
    }

    // The database holds exactly the events of the imports: each import's
    // messages, all of them when it completed, as many as its box says it
    // added when it was cancelled (the first ones), each in its contact.
    // Importing a history again adds its events again.
    void imports() {
        std::map<std::string, std::vector<std::pair<long long, std::int32_t>>> byTag;  // tag -> (k, uin)
        std::vector<ContactHandle> all;
        {
            HostLock lock(hostMutex());
            all = Host::get().db().contacts();
        }
        for (ContactHandle c : all) {
            HostLock lock(hostMutex());
            const Database& db = Host::get().db();
            const std::int32_t uin = static_cast<std::int32_t>(db.number(c, "ICQ Corp", "UIN").value_or(0));
            for (const HistoryEvent& ev : db.events(c)) {
                const std::string text(ev.blob.begin(), std::find(ev.blob.begin(), ev.blob.end(), 0));
                const auto space = text.find(' ');
                long long k = 0;
                if (space == std::string::npos || !parseNumber(text.substr(space + 1), &k)) {
                    find("an event that no import made: \"" + text + "\"");
                    continue;
                }
                byTag[text.substr(0, space)].emplace_back(k, uin);
            }
        }
        std::map<std::string, std::map<long long, int>> expected;  // tag -> k -> times
        std::map<std::string, int> numbers;
        for (const Import& i : e_.imports) {
            long long added = i.records;
            if (i.box.rfind("Import cancelled!", 0) == 0) {
                added = countAfter(i.box, "Events added:");
            } else if (i.box.rfind("Import complete!", 0) != 0) {
                find("import " + i.tag + " ended with the box \"" + i.box + "\"");
                continue;
            }
            for (long long k = 1; k <= added; ++k) ++expected[i.tag][k];
            numbers[i.tag] = i.numbers;
        }
        std::set<std::string> tags;
        for (const auto& [tag, times] : expected) {
            tags.insert(tag);
            std::map<long long, int> got;
            for (const auto& [k, uin] : byTag[tag]) {
                ++got[k];
                if (uin != static_cast<std::int32_t>(1001 + (k - 1) % numbers[tag]))
                    find("import " + tag + ": message " + std::to_string(k) + " in the history of " + std::to_string(uin));
            }
            if (got != times) {
                std::string g, x;
                for (const auto& [k, n] : got) g += " " + std::to_string(k) + "x" + std::to_string(n);
                for (const auto& [k, n] : times) x += " " + std::to_string(k) + "x" + std::to_string(n);
                find("import " + tag + ": the database holds messages" + g + " where the imports added" + x);
            }
        }
        for (const auto& [tag, events] : byTag)
            if (!tags.count(tag) && !events.empty()) find("events of no import: " + tag);
    }

    void blockedThreads() {
        for (const ProtocolJob& job : protocols().jobs()) {
            if (job.netMilliseconds <= kBlockedMs) continue;
            const bool duringBusy = std::any_of(e_.busy.begin(), e_.busy.end(), [&](const Busy& b) {
                return b.from <= job.end && b.to >= job.start;
            });
            if (duringBusy && !gates().libraryClosedBetween(job.start, job.end))
                find("a protocol thread waited " + std::to_string(job.netMilliseconds) +
                     " ms while the interface thread was busy: " + job.what);
        }
    }

    void workingFolder() {
        if (namesIn(currentDirectory()) != e_.cwdBefore)
            find("the client's working folder changed: " + currentDirectory());
    }

    const Exploration& e_;
    std::vector<std::string> findings_;
    std::vector<HistoryFile> files_;
    std::set<std::string> pictureDigests_;
    std::map<std::string, std::string> pictureBytes_;  // bytes -> extension
    std::map<std::string, host::Contact> contacts_;     // "proto\id" in lower case
};

host::Contact contactArg(const Step& s, std::size_t i, const ScenarioContext& ctx) {
    return ctx.contact(arg(s, i, "contact"));
}

// The options dialog as a user leaves it after one change: opened, the
// control set, applied, closed.
void applyOption(const std::string& what, const std::string& value, ScenarioContext& ctx) {
    OptionsDialog& d = OptionsDialog::get();
    if (!d.isOpen() && !d.open()) return;  // the plug-in is gone
    const bool popupPage = what == "notify";
    const int index = d.find(popupPage ? "PopUps" : "Plugins", "Facetrove");
    if (index < 0 || !d.page(static_cast<std::size_t>(index))) {
        d.close();
        return;
    }
    d.select(static_cast<std::size_t>(index));
    HWND page = static_cast<HWND>(d.page(static_cast<std::size_t>(index)));
    auto click = [page](int control, bool on) {
        HWND c = GetDlgItem(page, control);
        if (!c) return;
        SendMessageA(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    };
    if (what == "folder") {
        ++exploration().folderChanges;
        const std::string folder = ctx.outPath(value);
        CreateDirectoryA(folder.c_str(), nullptr);
        {
            HostLock lock(hostMutex());
            answers().folder.push_back(folder);
        }
        HWND browse = GetDlgItem(page, IDC_FT_BROWSE);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_FT_BROWSE, BN_CLICKED), reinterpret_cast<LPARAM>(browse));
    } else if (what == "format") {
        const long f = static_cast<long>(number(value, "format"));
        if (f < 0 || f > 3) throw StepError("format 0 to 3");
        for (int i = 0; i <= 3; ++i) click(IDC_FT_FORMAT_BMP + i, i == f);
    } else if (what == "duplicates") {
        click(IDC_FT_DUPLICATED, value == "on");
    } else if (what == "history") {
        click(IDC_FT_AVATARS_HISTORY, value == "on");
    } else if (what == "popups") {
        click(IDC_FT_POPUP_ENABLE, value == "on");
    } else if (what == "notify") {
        click(value == "loaded" ? IDC_FT_NOTIFY_LOADED : IDC_FT_NOTIFY_EARLY, true);
        click(value == "loaded" ? IDC_FT_NOTIFY_EARLY : IDC_FT_NOTIFY_LOADED, false);
    } else {
        d.close();
        throw StepError("no option '" + what + "'");
    }
    d.apply();
    d.close();
}

void viewerAction(host::Contact c, const std::string& action, const Step& s, ScenarioContext& ctx) {
    if (action == "open") {
        if (Host::get().serviceExists("Facetrove/ContactMenuItem")) Host::get().call("Facetrove/ContactMenuItem", c, 0);
        return;
    }
    HWND viewer = viewerWindow(c);
    if (!viewer) {
        ctx.say("  no viewer is open");
        return;
    }
    HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
    if (action == "close") {
        SendMessageA(viewer, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (action == "select") {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(number(arg(s, 2, "line"), "line")), 0);
        SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_FT_VIEWER_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    } else if (action == "delete") {
        SendMessageA(GetDlgItem(viewer, IDC_FT_VIEWER_DELETE), BM_CLICK, 0, 0);
    } else if (action == "key") {
        SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
        SendMessageA(list, WM_KEYUP, VK_DELETE, 0);
    } else {
        throw StepError("open, close, select N, delete or key, not '" + action + "'");
    }
}

}  // namespace

void registerExploreSteps() {
    addStep("explore-begin", "explore-begin none|pictoforge|gated|png2dib   the explorer's client: its folders, and "
            "the plug-ins (with that image library) copied to OUT\\plugins, where load finds them",
            [](const Step& s, ScenarioContext& ctx) {
                Exploration& e = exploration();
                e.root = ctx.outFolder;
                e.library = arg(s, 0, "library");
                e.cwdBefore = namesIn(currentDirectory());
                for (const char* folder : {"pictures", "icq", "plugins"}) CreateDirectoryA(ctx.outPath(folder).c_str(), nullptr);
                const std::string plugins = ctx.outPath("plugins");
                std::vector<std::pair<std::string, std::string>> files = {{"facetrove.dll", "facetrove.dll"},
                                                                          {"ledgerlift.dll", "ledgerlift.dll"}};
                if (e.library == "pictoforge") files.emplace_back("Pictoforge.dll", "Pictoforge.dll");
                else if (e.library == "gated") files.emplace_back("Pictoforge_gated.dll", "Pictoforge.dll");
                else if (e.library == "png2dib") files.emplace_back("png2dib.dll", "png2dib.dll");
                else if (e.library != "none") throw StepError("none, pictoforge, gated or png2dib");
                for (const auto& [from, to] : files)
                    if (!copyInto(ctx.pluginPath(from), plugins + "\\" + to))
                        throw StepError("cannot copy " + ctx.pluginPath(from));
                ctx.pluginFolder = plugins;
            });
    addStep("explore-history", "explore-history TAG RECORDS NUMBERS   OUT\\icq\\TAG.dat/.idx: RECORDS messages \"TAG k\" "
            "to the user numbers 1001 to 1000+NUMBERS in turn",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& tag = arg(s, 0, "tag");
                const long long records = number(arg(s, 1, "records"), "records");
                const long long numbers = number(arg(s, 2, "numbers"), "numbers");
                if (records < 0 || numbers < 1 || numbers > 9000) throw StepError("records >= 0, numbers 1 to 9000");
                icq_fixture::History h;
                for (long long k = 1; k <= records; ++k)
                    h.add({icq_fixture::kMessage, static_cast<std::int32_t>(1001 + (k - 1) % numbers),
                           tag + " " + std::to_string(k), static_cast<std::uint32_t>(k % 2),
                           static_cast<std::uint32_t>(986112000 + k * 60)});
                h.end();
                const std::string base = ctx.outPath("icq\\" + tag);
                if (!h.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat");
                exploration().histories[tag] = {static_cast<int>(records), static_cast<int>(numbers)};
            });
    addStep("explore-import", "explore-import TAG [cancel=N]   import OUT\\icq\\TAG.dat through the menu, the "
            "progress dialog shown (a moving clock), the user pressing Cancel at its Nth question if asked",
            [](const Step& s, ScenarioContext& ctx) {
                Import i;
                i.tag = arg(s, 0, "tag");
                const std::string path = ctx.outPath("icq\\" + i.tag + ".dat");
                const auto history = exploration().histories.find(i.tag);
                if (history == exploration().histories.end()) throw StepError("no history " + i.tag + " (explore-history)");
                i.records = history->second.first;
                i.numbers = history->second.second;
                ProgressScript& p = progressScript();
                p.realClock = false;
                p.clockStep = 400;
                p.cancelAtAsk = s.option("cancel") ? static_cast<int>(number(*s.option("cancel"), "cancel")) : 0;
                if (!Host::get().serviceExists("Ledgerlift/DoMenu")) return;
                {
                    HostLock lock(hostMutex());
                    answers().openFile.push_back(path);
                }
                const std::size_t boxes = Host::get().records().messageBoxes.size();
                Host::get().call("Ledgerlift/DoMenu", 0, 0);
                // The moving clock is the import's: the other plug-ins' waits
                // go by the real one again.
                p.cancelAtAsk = 0;
                p.realClock = true;
                HostLock lock(hostMutex());
                const auto& all = Host::get().records().messageBoxes;
                i.box = all.size() > boxes && all[boxes].text ? *all[boxes].text : "(no box)";
                exploration().imports.push_back(i);
            });
    addStep("explore-delete", "explore-delete CONTACT   delete a contact, remembering its folder under the history "
            "folder of the moment",
            [](const Step& s, ScenarioContext& ctx) {
                const host::Contact c = contactArg(s, 0, ctx);
                const std::string part = contactPart(c);
                if (!part.empty()) exploration().deleted.push_back({currentHistoryFolder() + part + "\\"});
                Host::get().call(host::names::kDeleteContact, c, 0);
            });
    addStep("explore-click", "explore-click left|right   click the newest popup still open, if any",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& button = arg(s, 0, "button");
                std::size_t index = 0;
                bool any = false;
                {
                    HostLock lock(hostMutex());
                    const auto& shown = popups().shown;
                    for (std::size_t i = shown.size(); i-- > 0;)
                        if (shown[i]->open && !shown[i]->fading) {
                            index = i;
                            any = true;
                            break;
                        }
                }
                if (!any) {
                    ctx.say("  no popup is open");
                    return;
                }
                const bool clicked = button == "left" ? popups().leftClick(index) : popups().rightClick(index);
                if (!clicked) ctx.say("  the popup closed meanwhile");
            });
    addStep("explore-viewer", "explore-viewer CONTACT open|close|select N|delete|key   the contact's history viewer, "
            "if open: its close box, a line, \"Delete\", the Delete key",
            [](const Step& s, ScenarioContext& ctx) { viewerAction(contactArg(s, 0, ctx), arg(s, 1, "action"), s, ctx); });
    addStep("explore-apply", "explore-apply folder NAME|format N|duplicates on|off|history on|off|popups on|off|notify early|loaded   "
            "open the options dialog, make one change, apply, close",
            [](const Step& s, ScenarioContext& ctx) { applyOption(arg(s, 0, "option"), arg(s, 1, "value"), ctx); });
    addStep("popups", "popups fade MS            the popup service fades each popup out over MS milliseconds before it goes",
            [](const Step& s, ScenarioContext&) {
                if (arg(s, 0, "fade") != "fade") throw StepError("popups fade MS");
                popups().fadeMilliseconds = static_cast<int>(number(arg(s, 1, "milliseconds"), "milliseconds"));
            });
    addStep("busy", "busy MS                  the interface thread is busy for MS milliseconds, handling no message",
            [](const Step& s, ScenarioContext&) {
                const auto ms = static_cast<DWORD>(number(arg(s, 0, "milliseconds"), "milliseconds"));
                const unsigned long from = GetTickCount();
                Sleep(ms);
                exploration().busy.push_back({from, GetTickCount()});
            });
    addStep("gate", "gate close|open|wait NAME [after=MS]   NAME: library (the gated image library's SaveFile), "
            "FindFirstFileA (the plug-ins' file searches that find nothing), contact-removal (a deletion between "
            "DB/Contact/Deleted and the contact's removal) or a host service; after: opened from another thread MS "
            "milliseconds later; open NAME when=OTHER: opened from another thread once a thread is held at OTHER; "
            "wait: until a thread is held at the closed gate (pumping, 30 s at most)",
            [](const Step& s, ScenarioContext&) {
                const std::string& what = arg(s, 0, "close or open");
                const std::string& name = arg(s, 1, "name");
                if (what == "close") {
                    gates().close(name);
                    if (auto after = s.option("after")) gates().openAfter(name, static_cast<unsigned>(number(*after, "after")));
                } else if (what == "open") {
                    if (auto other = s.option("when"))
                        gates().openWhenHeld(name, *other);
                    else if (name == "all")
                        gates().openAll();
                    else
                        gates().open(name);
                } else if (what == "wait") {
                    if (!gates().waitHeld(name, 30000)) throw StepError("no thread reached the gate " + name + " in 30 s");
                } else {
                    throw StepError("close, open or wait, not '" + what + "'");
                }
            });
    addStep("release", "release                  let what threaded protocols hold since \"burst begin\" go, "
            "and go on at once (they run while the next steps do)",
            [](const Step&, ScenarioContext&) {
                if (!protocols().inBurst()) throw StepError("no burst has begun");
                protocols().releaseBurst();
            });
    addStep("settle", "settle [SECONDS]         wait until every protocol thread is idle (not within SECONDS, "
            "default 120: a deadlock, exit status 124)",
            [](const Step& s, ScenarioContext&) {
                if (!s.args.empty()) protocols().deadlockSeconds = static_cast<int>(number(s.args[0], "seconds"));
                protocols().settle();
            });
    addStep("shutdown", "shutdown [MS]            the client exits: it waits up to MS (default 2000) for its protocols' "
            "threads, then stops every plug-in, threads still inside or not",
            [](const Step& s, ScenarioContext&) {
                Host::get().shutdown(s.args.empty() ? 2000 : static_cast<unsigned>(number(s.args[0], "milliseconds")));
            });
    addStep("check", "check                    what must hold after any program: history files and index entries, "
            "digests, formats, nothing outside the history folders, viewers, imported events, no host error, "
            "no protocol thread that waited for the interface thread",
            [](const Step&, ScenarioContext& ctx) {
                const std::vector<std::string> findings = Checker(exploration()).run();
                if (findings.empty()) {
                    ctx.say("  all holds");
                    return;
                }
                std::string text;
                for (const auto& f : findings) text += "\n    " + f;
                throw StepError(std::to_string(findings.size()) + " finding(s):" + text);
            });
}

}  // namespace sandbox
