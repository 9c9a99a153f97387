// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The dialog templates of the built avatar plug-in, read back from the DLL
// as resources and compared control by control with the table of each
// window: numbers, classes, texts, positions and sizes in dialog units,
// window styles, the dialog's frame and font.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "facetrove/resource.h"
#include "support.h"

using namespace testing_support;

namespace {

// One row of a control table, either expected or read from the template. Parsed rows keep name at
// 0, since parse starts from Control c{} and never sets it.
struct Control {
    int name;  // expected rows: the control's name in resource.h, by which the window tests reach it
    int id;
    std::string cls;
    std::string text;
    int x, y, cx, cy;
    std::uint32_t style;
};

// The dialog itself: template form, styles, place and size, caption, font.
struct Frame {
    // True for the DIALOGEX form, which parse detects from the first four bytes. Without
    // DS_SETFONT, pointSize and font keep their zero defaults, so an expected Frame must also
    // leave them empty.
    bool extended = false;
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int pointSize = 0;
    std::string font;

    // Every field takes part, so one EXPECT_EQ checks the whole frame at once.
    bool operator==(const Frame& o) const {
        return extended == o.extended && style == o.style && exStyle == o.exStyle && x == o.x && y == o.y &&
               cx == o.cx && cy == o.cy && caption == o.caption && pointSize == o.pointSize && font == o.font;
    }
    // Lets gtest print a mismatched frame as a template-like line, with the styles in hex.
    friend void PrintTo(const Frame& f, std::ostream* os) {
        *os << (f.extended ? "DIALOGEX " : "DIALOG ") << f.x << ", " << f.y << ", " << f.cx << ", " << f.cy << std::hex
            << " style 0x" << f.style << " exStyle 0x" << f.exStyle << std::dec << " caption \"" << f.caption
            << "\" font " << f.pointSize << " \"" << f.font << "\"";
    }
};

// The controls are kept in template order; expectControls compares them by position.
struct Dialog {
    Frame frame;
    std::vector<Control> controls;
};

// A reader over the resource bytes: words, double words, strings and
// "string or ordinal" fields of the two template forms.
class Reader {
public:
    // Only borrows the bytes. The caller must keep them alive; here they belong to the module held
    // by DialogTemplates until TearDown.
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    // Becomes false at the first read that would pass the end and never turns true again. Reads
    // after that return 0 and leave the position alone.
    bool ok() const { return ok_; }
    std::uint16_t word() {
        std::uint16_t v = 0;
        take(&v, 2);
        return v;
    }
    std::uint32_t dword() {
        std::uint32_t v = 0;
        take(&v, 4);
        return v;
    }
    std::uint8_t byte() {
        std::uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    // Reads UTF-16 units up to a zero unit. Any unit at or above 0x80 becomes '?', so only ASCII
    // texts can match. Running out of bytes also stops the loop, because ok_ goes false.
    std::string string() {
        std::string s;
        for (std::uint16_t c = word(); ok_ && c; c = word()) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    // An ordinal comes back as "#n".
    std::string stringOrOrdinal() {
        // peek does not advance and gives 0 past the end. A first word of 0xFFFF marks an ordinal
        // stored as two words. For example, FFFF 0080 yields "#128", which className turns into
        // "Button". A first word of 0 is read by string() as the empty text.
        const std::uint16_t first = peek();
        if (first == 0xFFFF) {
            word();
            return "#" + std::to_string(word());
        }
        return string();
    }
    // Rounds the position up to a multiple of four, so 37 becomes 40 and 40 stays 40. The position
    // counts from the start of the resource bytes.
    void align4() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }
    // Checks nothing by itself. An overrun shows at the next take, which then fails and sets ok_
    // to false.
    void skip(std::size_t n) { at_ += n; }

private:
    std::uint16_t peek() {
        std::uint16_t v = 0;
        if (at_ + 2 <= n_) std::memcpy(&v, p_ + at_, 2);
        return v;
    }
    // All or nothing. On short input, out keeps its zero and at_ stays where it was.
    void take(void* out, std::size_t size) {
        if (at_ + size > n_) {
            ok_ = false;
            return;
        }
        std::memcpy(out, p_ + at_, size);
        at_ += size;
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The predefined classes are stored as ordinals.
std::string className(const std::string& raw) {
    if (raw == "#128") return "Button";
    if (raw == "#129") return "Edit";
    if (raw == "#130") return "Static";
    if (raw == "#131") return "ListBox";
    if (raw == "#132") return "ScrollBar";
    if (raw == "#133") return "ComboBox";
    return raw;
}

// Lets a template naming "BUTTON" match an expected "Button".
bool equalNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Fills d from one dialog resource, choosing the layout by the extended signature. Returns false
// if any read ran past the end; the controls read before that point stay in d.
bool parse(const std::uint8_t* bytes, std::size_t size, Dialog* d) {
    Reader r(bytes, size);
    Frame& f = d->frame;
    // A DIALOGEX starts with version word 1 and then the word 0xFFFF, stored little-endian as 01
    // 00 FF FF. In the plain form these four bytes are the style.
    f.extended = size >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    std::uint16_t count;
    if (f.extended) {
        // Skips the version and signature words. The extended form puts the help id first and the
        // extended style before the style, the reverse of the plain form's order.
        r.skip(4);
        r.dword();  // help id
        f.exStyle = r.dword();
        f.style = r.dword();
    } else {
        f.style = r.dword();
        f.exStyle = r.dword();
    }
    // The control count follows the styles in both forms.
    count = r.word();
    // Positions and sizes are signed 16-bit dialog units. The cast keeps negatives, so 0xFFFE
    // reads as -2.
    f.x = static_cast<std::int16_t>(r.word());
    f.y = static_cast<std::int16_t>(r.word());
    f.cx = static_cast<std::int16_t>(r.word());
    f.cy = static_cast<std::int16_t>(r.word());
    r.stringOrOrdinal();  // menu
    r.stringOrOrdinal();  // class
    f.caption = r.string();
    // Font fields exist only when DS_SETFONT is set. The extended form adds weight, italic and
    // character set between the point size and the face name.
    if (f.style & DS_SETFONT) {
        f.pointSize = r.word();
        if (f.extended) {
            r.word();  // weight
            r.byte();  // italic
            r.byte();  // character set
        }
        f.font = r.string();
    }
    // Stops after count controls or at the first overrun, whichever comes first.
    for (int i = 0; i < count && r.ok(); ++i) {
        r.align4();
        Control c{};
        if (f.extended) {
            r.dword();  // help id
            r.dword();  // extended style
            c.style = r.dword();
        } else {
            c.style = r.dword();
            r.dword();  // extended style
        }
        c.x = static_cast<std::int16_t>(r.word());
        c.y = static_cast<std::int16_t>(r.word());
        c.cx = static_cast<std::int16_t>(r.word());
        c.cy = static_cast<std::int16_t>(r.word());
        // The control id is a double word in the extended form and a word in the plain one.
        c.id = f.extended ? static_cast<int>(r.dword()) : r.word();
        c.cls = className(r.stringOrOrdinal());
        c.text = r.stringOrOrdinal();
        // The creation data is a byte count followed by that many bytes, which are skipped unread.
        r.skip(r.word());  // creation data
        d->controls.push_back(c);
    }
    return r.ok();
}

// Turns the controls into their ids, in order, so one assertion shows a missing, extra or moved
// control.
std::vector<int> ids(const std::vector<Control>& controls) {
    std::vector<int> out;
    for (const Control& c : controls) out.push_back(c.id);
    return out;
}

class DialogTemplates : public ::testing::Test {
protected:
    // LOAD_LIBRARY_AS_DATAFILE maps the DLL only for its resources. Its entry point does not run
    // and its imports are not resolved, so no host is needed.
    void SetUp() override {
        module_ = LoadLibraryExA(binPath("facetrove.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "facetrove.dll not found in " << binFolder();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    // Looks up the RT_DIALOG resource by number. If it is missing, the failure is recorded and an
    // empty Dialog is returned, so later checks fail instead of crashing. The locked bytes stay
    // valid while module_ is loaded.
    Dialog read(int id) {
        Dialog d;
        HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
        EXPECT_NE(r, nullptr) << "no dialog " << id;
        if (!r) return d;
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, r)));
        EXPECT_TRUE(parse(bytes, SizeofResource(module_, r), &d)) << "dialog " << id << " is cut short";
        return d;
    }
    // A failing ASSERT_EQ returns from this helper only. The loop below therefore never indexes
    // past d.controls.
    void expectControls(const Dialog& d, const std::vector<Control>& expected) {
        // The numbers in order first: a missing or extra control shows as such.
        ASSERT_EQ(ids(d.controls), ids(expected));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Control& e = expected[i];
            const Control& a = d.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(e.id) + " \"" + e.text + "\")");
            EXPECT_EQ(a.id, e.id);
            // Checks that the resource.h constant in the row equals the number written beside it.
            EXPECT_EQ(e.name, e.id) << "resource.h gives the control another number";
            EXPECT_TRUE(equalNoCase(a.cls, e.cls)) << "class " << a.cls << ", expected " << e.cls;
            EXPECT_EQ(a.text, e.text);
            EXPECT_EQ(a.x, e.x);
            EXPECT_EQ(a.y, e.y);
            EXPECT_EQ(a.cx, e.cx);
            EXPECT_EQ(a.cy, e.cy);
            EXPECT_EQ(a.style, e.style) << std::hex << "0x" << a.style << " expected 0x" << e.style;
        }
    }
    HMODULE module_ = nullptr;
};

// 0x800000C0 is WS_POPUP with DS_MODALFRAME (0x80) and DS_SETFONT (0x40). For the controls,
// 0x50010003 is a visible child auto check box with WS_TABSTOP. The first radio button,
// 0x50020009, also carries WS_GROUP (0x20000) to start its group, while the later ones are
// 0x50000009.
TEST_F(DialogTemplates, GeneralOptionsPage110) {
    const Dialog d = read(110);
    // A plain dialog template.
    EXPECT_EQ(d.frame, (Frame{false, 0x800000C0, 0, 0, 0, 205, 187, "", 8, "MS Sans Serif"}));
    expectControls(
        d, {
               {IDC_FT_GENERAL_GROUP, 1008, "Button", "General options", 5, 3, 196, 104, 0x50000007},
               {IDC_FT_POPUP_ENABLE, 1000, "Button", "Enable Popups", 11, 31, 100, 10, 0x50010003},
               {IDC_FT_VISIBLES_ONLY, 1013, "Button", "Visibles contacts only", 113, 16, 85, 10, 0x50010003},
               {IDC_FT_AUTOLOAD, 1015, "Button", "Autoload avatars", 11, 16, 100, 10, 0x50010003},
               {IDC_FT_AVATARS_HISTORY, 1016, "Button", "Avatars History", 113, 31, 85, 10, 0x50010003},
               {IDC_FT_FOLDER_LABEL, 1042, "Static", "Avatars History Folder :", 12, 76, 187, 8, 0x50020000},
               {IDC_FT_FOLDER, 1040, "Edit", "", 11, 89, 162, 12, 0x50810880},
               {IDC_FT_BROWSE, 1041, "Button", "...", 176, 89, 18, 12, 0x50010000},
               {IDC_FT_FORMAT_GROUP, 1051, "Button", "Avatars History Files format", 5, 110, 196, 73, 0x50000007},
               {IDC_FT_FORMAT_BMP, 1043, "Button", "BMP (no compression)", 10, 123, 189, 10, 0x50020009},
               {IDC_FT_FORMAT_PNG, 1044, "Button", "PNG (loseless)", 10, 138, 188, 10, 0x50000009},
               {IDC_FT_FORMAT_GIF, 1045, "Button", "GIF (256 colors)", 10, 153, 189, 10, 0x50000009},
               {IDC_FT_FORMAT_JPEG, 1046, "Button", "JPEG (lossy)", 10, 168, 113, 10, 0x50000009},
               {IDC_FT_QUALITY_LABEL, 1052, "Static", "JPEG quality :", 126, 168, 45, 8, 0x50020000},
               {IDC_FT_QUALITY, 1047, "Edit", "", 174, 166, 20, 12, 0x50812080},
               {IDC_FT_REMOVE, 1053, "Button", "Remove image when avatar removed", 11, 46, 188, 10, 0x50010003},
               {IDC_FT_DUPLICATED, 1054, "Button", "Don't save duplicated avatars", 11, 62, 187, 10, 0x50010003},
           });
}

// 0x40000040 is WS_CHILD with DS_SETFONT, the style of a page placed inside another window.
// 0x50000007 is a visible child group box.
TEST_F(DialogTemplates, PopupOptionsPage101) {
    const Dialog d = read(101);
    // A plain dialog template.
    EXPECT_EQ(d.frame, (Frame{false, 0x40000040, 0, 0, 0, 235, 187, "", 8, "MS Sans Serif"}));
    expectControls(d,
                   {
                       {IDC_FT_BACKGROUND_COLOUR, 1001, "ColourPicker", "", 12, 17, 34, 11, 0x50010000},
                       {IDC_FT_BACKGROUND_LABEL, 1011, "Static", "Background color", 51, 18, 71, 8, 0x50020000},
                       {IDC_FT_TEXT_COLOUR, 1002, "ColourPicker", "", 12, 31, 34, 11, 0x50010000},
                       {IDC_FT_TEXT_LABEL, 1012, "Static", "Text color", 51, 33, 71, 8, 0x50020000},
                       {IDC_FT_DEFAULT_COLOURS, 1003, "Button", "Use default colors", 12, 49, 110, 10, 0x50010003},
                       {IDC_FT_DELAY, 1004, "Edit", "", 181, 32, 33, 12, 0x50812080},
                       {IDC_FT_COLOURS_GROUP, 1009, "Button", "Popup colors", 5, 3, 120, 76, 0x50000007},
                       {IDC_FT_TIMEOUT_GROUP, 1010, "Button", "Popup timeout", 133, 3, 95, 76, 0x50000007},
                       {IDC_FT_TIMEOUT_POPUP, 1005, "Button", "From PopUp plugin", 138, 18, 87, 10, 0x50020009},
                       {IDC_FT_TIMEOUT_CUSTOM, 1006, "Button", "Custom", 138, 34, 42, 10, 0x50000009},
                       {IDC_FT_TIMEOUT_PERMANENT, 1007, "Button", "Permanent", 138, 50, 87, 10, 0x50000009},
                       {IDC_FT_WINDOWS_COLOURS, 1014, "Button", "Use Windows colors", 12, 64, 110, 10, 0x50010003},
                       {IDC_FT_NOTIFY_GROUP, 1023, "Button", "Popup/Sound notification", 5, 82, 223, 46, 0x50000007},
                       {IDC_FT_NOTIFY_EARLY, 1024, "Button", "When contact change avatar", 12, 96, 212, 10, 0x50020009},
                       {IDC_FT_NOTIFY_LOADED, 1025, "Button", "When avatar is loaded", 12, 112, 212, 10, 0x50000009},
                       {IDC_FT_CLICK_GROUP, 1037, "Button", "Popup click actions", 5, 131, 223, 51, 0x50000007},
                       {IDC_FT_LEFT_LABEL, 1038, "Static", "On left click", 14, 148, 50, 8, 0x50020000},
                       {IDC_FT_RIGHT_LABEL, 1039, "Static", "On right click", 14, 164, 51, 9, 0x50020000},
                       {IDC_FT_LEFT_CLICK, 1035, "ComboBox", "", 68, 145, 149, 55, 0x50210043},
                       {IDC_FT_RIGHT_CLICK, 1036, "ComboBox", "", 68, 162, 149, 57, 0x50210043},
                   });
}

// Styles here are spelled out with their named constants, and the extended form is expected.
TEST_F(DialogTemplates, HistoryViewer105) {
    const Dialog d = read(105);
    // Pop-up with caption, system menu and minimize box, modal frame (so not
    // resizable), foreground on creation, 3-D look; not visible until shown.
    const std::uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                                DS_SETFOREGROUND | DS_3DLOOK | DS_SETFONT;
    EXPECT_EQ(d.frame, (Frame{true, style, WS_EX_CONTROLPARENT, 0, 0, 185, 135, "", 8, "MS Sans Serif"}));
    // Restates on its own the three bits that must stay clear, so a failure names them directly.
    EXPECT_EQ(d.frame.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE), 0u);
    const std::uint32_t child = WS_CHILD | WS_VISIBLE;
    expectControls(
        d, {
               {IDC_FT_VIEWER_OK, 1018, "Button", "OK", 65, 113, 53, 14, child | WS_TABSTOP | BS_PUSHBUTTON},
               {IDC_FT_VIEWER_LIST, 1019, "ListBox", "", 8, 8, 94, 96,
                child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY},
               {IDC_FT_VIEWER_PREVIEW, 1020, "Button", "", 110, 8, 68, 63,
                child | WS_TABSTOP | BS_BITMAP | BS_CENTER | BS_VCENTER | BS_FLAT},
               {IDC_FT_VIEWER_DELETE, 1022, "Button", "Delete", 116, 82, 53, 14, child | WS_TABSTOP | BS_PUSHBUTTON},
           });
    // The list is not sorted by the control: the viewer orders it.
    for (const Control& c : d.controls) {
        // Checks only the list control's style, found by its id.
        if (c.id == IDC_FT_VIEWER_LIST) {
            EXPECT_EQ(c.style & LBS_SORT, 0u);
        }
    }
}

}  // namespace
