// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "explorer/program.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace explorer {
namespace {

const char* const kProtocols[] = {"ICQ", "JABBER"};
const char* const kStatuses[] = {"40071", "40072", "40073"};  // offline, online, away
const char* const kGatedServices[] = {"DB/Contact/WriteSetting", "Netlib/Base64Encode", "Skin/Sounds/Play",
                                      "PopUp/AddPopUpEx"};

struct Contact {
    std::string alias;
    std::string protocol;
    bool deleted = false;
};

// What a program knows of the client it drives while it is written: the
// contacts, pictures and histories it made, and whether protocol work is
// held for a burst.
class Writer {
public:
    explicit Writer(std::uint64_t seed) : random_(seed) { program_.seed = seed; }

    Program write() {
        setup();
        const unsigned segments = 2 + random_.below(5);
        for (unsigned i = 0; i < segments; ++i) segment();
        ending();
        return program_;
    }

private:
    void add(std::vector<Line>& to, const std::string& text, const std::string& kind = "") { to.push_back({text, kind}); }
    void body(const std::string& text, const std::string& kind) { add(program_.body, text, kind); }
    // An act of the user or the client.
    void act(const std::string& text, const std::string& kind) { program_.body.push_back({text, kind, true}); }
    void setupLine(const std::string& text) { add(program_.setup, text); }

    static std::string num(unsigned long long n) { return std::to_string(n); }

    void setup() {
        static const char* const kLibraries[] = {"none", "pictoforge", "gated", "png2dib"};
        program_.library = kLibraries[random_.below(4)];
        setupLine("explore-begin " + program_.library);
        setupLine("profile profile");
        if (random_.chance(50)) setupLine("clock 2004-12-31 23:59:58");  // one second: names collide, and roll over
        if (random_.chance(40)) setupLine("popups fade " + std::string(random_.chance(50) ? "150" : "400"));
        for (const char* p : kProtocols)
            setupLine(std::string("protocol ") + p + " threads=2 jitter=" + num(random_.below(30)) + " seed=" +
                      num(random_.below(1000000) + 1));
        setupLine("load facetrove.dll");
        setupLine("load ledgerlift.dll");
        setupLine("modules-loaded");
        const unsigned contacts = 2 + random_.below(4);
        for (unsigned i = 1; i <= contacts; ++i) {
            Contact c{"c" + num(i), kProtocols[random_.below(2)], false};
            setupLine("contact " + c.alias + " proto=" + c.protocol);
            setupLine("identifier " + c.alias + " " + c.protocol +
                      (c.protocol == "ICQ" ? " dword " + num(100 + i) : " text user" + num(i)));
            setupLine("display-name " + c.alias + " " + c.alias);
            contacts_.push_back(c);
        }
        pictures_ = 2 + random_.below(3);
        for (unsigned i = 1; i <= pictures_; ++i) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(random_.next() & 0xFFFFFF));
            setupLine("picture pictures\\p" + num(i) + ".bmp 8 8 " + colour);
        }
        const unsigned histories = random_.below(3);
        for (unsigned i = 1; i <= histories; ++i) {
            const std::string tag = "h" + num(i);
            setupLine("explore-history " + tag + " " + num(5 + random_.below(40)) + " " + num(1 + random_.below(4)));
            histories_.push_back(tag);
        }
        // Repeated pictures skipped from the start, now and then.
        if (random_.chance(35)) setupLine("explore-apply duplicates on");
        // The popup service keeps its popups on the interface thread, now
        // and then, fading them by its timers there.
        if (random_.chance(20)) setupLine("popups interface-thread");
        // The history folder on a slow share, now and then: every file call
        // there takes a while (h2 may be chosen later too, on a disk of
        // its own).
        if (random_.chance(20)) {
            setupLine("share h1 slow " + num(100 + random_.below(200)) + "-" + num(400 + random_.below(400)) +
                      " seed=" + num(1 + random_.below(1000)));
            setupLine("explore-apply folder h1");
            slowShare_ = true;
            folder_ = "h1";
        }
        setupLine("burst begin");
        inBurst_ = true;
    }

    const Contact* anyContact() {
        std::vector<const Contact*> live;
        for (const Contact& c : contacts_)
            if (!c.deleted) live.push_back(&c);
        return live.empty() ? nullptr : live[random_.below(static_cast<unsigned>(live.size()))];
    }

    std::string picture() { return "pictures\\p" + num(1 + random_.below(pictures_)) + ".bmp"; }

    // Protocol work (held while a burst is), then what the user and the
    // client do meanwhile: while a protocol thread is caught inside its work,
    // while the work runs free, or while it still waits to start.
    void segment() {
        if (random_.chance(8)) {
            deletionMidArrival();
            return;
        }
        if (!inBurst_) body("burst begin", "burst begin");
        inBurst_ = true;
        const unsigned work = 1 + random_.below(8);
        for (unsigned i = 0; i < work; ++i) protocolStep();
        const unsigned mode = random_.below(10);
        if (mode < 5) {
            holdAndAct();
        } else if (mode < 9) {
            release();
            clientSteps();
        } else {
            clientSteps();
        }
        if (!inBurst_ && random_.chance(50)) body("settle 30", "settle");
    }

    void release() {
        body("release", "release");
        inBurst_ = false;
    }

    void clientSteps() {
        const unsigned n = 1 + random_.below(5);
        for (unsigned i = 0; i < n; ++i) clientStep();
    }

    // A protocol thread caught at a gate inside its work (if any of the work
    // reaches that gate) while the client acts; the gate opens by itself if
    // a client act is caught there too.
    void holdAndAct() {
        // The share that holds the history folder stops answering while
        // the client acts; it answers again afterwards.
        if (slowShare_ && folder_ == "h1" && random_.chance(30)) {
            // It answers by itself after a while: a user's act on the
            // viewer waits for the share (the viewer's file work is the
            // interface thread's).
            body("share h1 stuck for=" + num(1000 + random_.below(2000)), "hold share");
            release();
            clientSteps();
            body("share h1 answers", "");
            return;
        }
        static const char* const kHeld[] = {"DB/Contact/WriteSetting", "Netlib/Base64Encode", "PopUp/AddPopUpEx",
                                            "Skin/Sounds/Play", "Proto/GetContactBaseProto", "FindFirstFileA"};
        const std::string gate = program_.library == "gated" && random_.chance(40) ? "library" : kHeld[random_.below(6)];
        body("gate close " + gate + " after=" + num(500 + random_.below(1000)), "hold " + gate);
        release();
        body("gate wait " + gate + " within=1500", "");
        clientSteps();
        body("gate open " + gate, "");
    }

    // The user deletes a contact while a picture of it arrives: the arrival
    // is caught at its first setting write, and goes on once the deletion
    // has cleaned up and waits for the contact's removal.
    void deletionMidArrival() {
        const Contact* c = anyContact();
        if (!c) return;
        if (!inBurst_) body("burst begin", "burst begin");
        inBurst_ = true;
        body("ack-avatar " + c->alias + " 0 " + picture(), "ack success");
        body("gate close DB/Contact/WriteSetting after=4000", "");
        release();
        body("gate wait DB/Contact/WriteSetting within=2000", "");
        body("gate close contact-removal after=1500", "");
        body("gate open DB/Contact/WriteSetting when=contact-removal", "");
        act("explore-delete " + c->alias, "delete mid-arrival");
        for (Contact& d : contacts_)
            if (d.alias == c->alias) d.deleted = true;
    }

    void protocolStep() {
        const Contact* c = anyContact();
        if (!c) return;
        switch (random_.below(9)) {
        case 0:
        case 1: body("status " + c->alias + " " + kStatuses[random_.below(3)], "status"); break;
        case 2:
        case 3:
        case 4: body("ack-avatar " + c->alias + " 0 " + picture(), "ack success"); break;
        case 5: body("ack-avatar " + c->alias + " 108", "ack changed"); break;
        case 6: body("ack-avatar " + c->alias + " 1", "ack failed"); break;
        case 7: body(std::string("ack-status ") + kProtocols[random_.below(2)] + " 40078", "leave invisible"); break;
        default: {
            static const char* const kAnswers[] = {"1", "2", "0"};
            const std::string result = kAnswers[random_.below(3)];
            body("avatar-answer " + c->protocol + " " + c->alias + " " + result + (result == "0" ? " " + picture() : ""),
                 "answer " + result);
        }
        }
    }

    void clientStep() {
        const Contact* c = anyContact();
        switch (random_.below(14)) {
        case 0: {
            static const char* const kOptions[][2] = {{"format", "0"},      {"format", "1"},     {"format", "2"},
                                                      {"format", "3"},      {"duplicates", "on"}, {"duplicates", "off"},
                                                      {"history", "off"},   {"history", "on"},   {"popups", "off"},
                                                      {"popups", "on"},     {"notify", "early"}, {"notify", "loaded"}};
            const auto& o = kOptions[random_.below(12)];
            act(std::string("explore-apply ") + o[0] + " " + o[1], std::string("apply ") + o[0]);
            break;
        }
        case 1:
            folder_ = "h" + num(1 + random_.below(2));
            act("explore-apply folder " + folder_, "apply folder");
            break;
        case 2:
        case 3:
            if (c) {
                static const char* const kActions[] = {"open", "open", "close", "select 1", "delete", "key"};
                const std::string action = kActions[random_.below(6)];
                act("explore-viewer " + c->alias + " " + action, "viewer " + action.substr(0, action.find(' ')));
            }
            break;
        case 4: act(std::string("explore-click ") + (random_.chance(50) ? "left" : "right"), "click"); break;
        case 5:
            if (!histories_.empty()) {
                const std::string tag = histories_[random_.below(static_cast<unsigned>(histories_.size()))];
                if (random_.chance(50))
                    act("explore-import " + tag + " cancel=" + num(1 + random_.below(4)), "import cancelled");
                else
                    act("explore-import " + tag, "import");
            }
            break;
        case 6: act("menu \"Update ICQ Corp contacts\"", "refresh"); break;
        case 7: act("busy " + std::string(random_.chance(60) ? "300" : "1500"), "busy"); break;
        case 8:
            if (c && random_.chance(40)) {
                act("explore-delete " + c->alias, "delete");
                for (Contact& d : contacts_)
                    if (d.alias == c->alias) d.deleted = true;
            }
            break;
        case 9:
            if (c) act("setting " + c->alias + " CList Hidden byte " + num(random_.below(2)), "hidden");
            break;
        case 10:
            if (program_.library == "gated")
                body("gate close library after=" + num(50 + random_.below(400)), "gate library");
            else
                body(std::string("gate close ") + kGatedServices[random_.below(4)] + " after=" + num(20 + random_.below(200)),
                     "gate service");
            break;
        case 11: act("clock 2005-01-0" + num(1 + random_.below(3)) + " 00:00:0" + num(random_.below(10)), "clock"); break;
        default:
            if (c) act("explore-viewer " + c->alias + " open", "viewer open");
            break;
        }
    }

    void ending() {
        if (random_.chance(30)) {
            // What the program left so far, the viewers among it, is judged
            // before the exit closes them.
            if (inBurst_) add(program_.ending, "release");
            add(program_.ending, "settle 60");
            add(program_.ending, "check");
            // The client exits while protocols still deliver.
            add(program_.ending, "burst begin");
            const unsigned arrivals = 1 + random_.below(4);
            for (unsigned i = 0; i < arrivals; ++i)
                if (const Contact* c = anyContact()) add(program_.ending, "ack-avatar " + c->alias + " 0 " + picture());
            std::string held;
            bool beyondUnload = false;
            if (program_.library == "gated") {
                // Mostly within the time the client waits for its protocols;
                // now and then beyond it, within Unload's own wait (10 s),
                // and beyond that too: Unload then gives up on the thread.
                const unsigned draw = random_.below(100);
                const unsigned after = draw < 60 ? 100 + random_.below(1500) : draw < 75 ? 6000 : 12000;
                held = "library";
                beyondUnload = after == 12000;
                add(program_.ending, "gate close library after=" + num(after));
            } else if (random_.chance(75)) {
                // A thread caught in a host call when the client stops the
                // plug-ins, let go within Unload's wait, now and then only
                // once Unload has given up on it.
                // One held beyond is caught where every arrival asks the
                // host early (its contact's protocol), so that what it does
                // on its return is seen; and not where the interface thread
                // calls at the exit (settings), which would open the gate.
                beyondUnload = random_.chance(50);
                held = beyondUnload ? "Proto/GetContactBaseProto" : kGatedServices[random_.below(4)];
                add(program_.ending,
                    "gate close " + held + " after=" + num(beyondUnload ? 12000 : 200 + random_.below(2500)));
            }
            // The share does not answer when the client exits, now and then.
            const bool shareStuck = slowShare_ && folder_ == "h1" && random_.chance(30);
            if (shareStuck) add(program_.ending, "share h1 stuck for=" + num(random_.chance(50) ? 3000 : 12000));
            add(program_.ending, "release");
            // Mostly the exit comes once a thread is caught (if one is).
            // (always for one held beyond Unload's wait, which is the point)
            if (!held.empty() && (beyondUnload || random_.chance(70)))
                add(program_.ending, "gate wait " + held + " within=2000");
            // The popup service's thread hangs at the exit, now and then.
            if (random_.chance(10)) add(program_.ending, "popups hang for=4000");
            add(program_.ending, "shutdown " + num(random_.below(300)), "shutdown in flight");
            add(program_.ending, "gate open all");
            if (shareStuck) add(program_.ending, "share h1 answers");
        } else if (inBurst_) {
            add(program_.ending, "release");
        }
        add(program_.ending, "settle 60");
        add(program_.ending, "check", "check");
    }

    Random random_;
    Program program_;
    std::vector<Contact> contacts_;
    std::vector<std::string> histories_;
    unsigned pictures_ = 0;
    bool inBurst_ = false;
    bool slowShare_ = false;  // h1 is on a slow share
    std::string folder_;      // the history folder chosen last ("" the profile's)
};

}  // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string Program::text() const {
    std::string t = "# explorer program, seed " + std::to_string(seed) + "\n";
    for (const auto* part : {&setup, &body, &ending})
        for (const Line& l : *part) t += l.text + "\n";
    return t;
}

std::vector<int> Program::clientLines() const {
    std::vector<int> lines;
    int line = 1;  // the heading
    for (const auto* part : {&setup, &body, &ending})
        for (const Line& l : *part) {
            ++line;
            if (l.client) lines.push_back(line);
        }
    return lines;
}

std::vector<std::string> Program::kinds() const {
    std::vector<std::string> k;
    for (const auto* part : {&body, &ending})
        for (const Line& l : *part)
            if (!l.kind.empty()) k.push_back(l.kind);
    return k;
}

Program generate(std::uint64_t seed) { return Writer(seed).write(); }

}  // namespace explorer
