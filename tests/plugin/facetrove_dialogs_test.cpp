// The dialog templates of the built avatar plug-in, read back from the DLL
// as resources and compared control by control with the table of each
// window: numbers, classes, texts, positions and sizes in dialog units,
// window styles, the dialog's frame and font.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"

using namespace testing_support;

namespace {

struct Control {
    int id;
    std::string cls;
    std::string text;
    int x, y, cx, cy;
    std::uint32_t style;
};

struct Dialog {
    bool extended = false;
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int pointSize = 0;
    std::string font;
    std::vector<Control> controls;
};

// A reader over the resource bytes: words, double words, strings and
// "string or ordinal" fields of the two template forms.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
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
    std::string string() {
        std::string s;
        for (std::uint16_t c = word(); ok_ && c; c = word()) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    // An ordinal comes back as "#n".
    std::string stringOrOrdinal() {
        const std::uint16_t first = peek();
        if (first == 0xFFFF) {
            word();
            return "#" + std::to_string(word());
        }
        return string();
    }
    void align4() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }
    void skip(std::size_t n) { at_ += n; }

private:
    std::uint16_t peek() {
        std::uint16_t v = 0;
        if (at_ + 2 <= n_) std::memcpy(&v, p_ + at_, 2);
        return v;
    }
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

bool equalNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool parse(const std::uint8_t* bytes, std::size_t size, Dialog* d) {
    Reader r(bytes, size);
    d->extended = size >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    std::uint16_t count;
    if (d->extended) {
        r.skip(4);
        r.dword();  // help id
        d->exStyle = r.dword();
        d->style = r.dword();
    } else {
        d->style = r.dword();
        d->exStyle = r.dword();
    }
    count = r.word();
    d->x = static_cast<std::int16_t>(r.word());
    d->y = static_cast<std::int16_t>(r.word());
    d->cx = static_cast<std::int16_t>(r.word());
    d->cy = static_cast<std::int16_t>(r.word());
    r.stringOrOrdinal();  // menu
    r.stringOrOrdinal();  // class
    d->caption = r.string();
    if (d->style & DS_SETFONT) {
        d->pointSize = r.word();
        if (d->extended) {
            r.word();  // weight
            r.byte();  // italic
            r.byte();  // character set
        }
        d->font = r.string();
    }
    for (int i = 0; i < count && r.ok(); ++i) {
        r.align4();
        Control c{};
        if (d->extended) {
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
        c.id = d->extended ? static_cast<int>(r.dword()) : r.word();
        c.cls = className(r.stringOrOrdinal());
        c.text = r.stringOrOrdinal();
        r.skip(r.word());  // creation data
        d->controls.push_back(c);
    }
    return r.ok();
}

class DialogTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(binPath("facetrove.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "facetrove.dll not found in " << binFolder();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    Dialog read(int id) {
        Dialog d;
        HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
        EXPECT_NE(r, nullptr) << "no dialog " << id;
        if (!r) return d;
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, r)));
        EXPECT_TRUE(parse(bytes, SizeofResource(module_, r), &d)) << "dialog " << id << " is cut short";
        return d;
    }
    void expectControls(const Dialog& d, const std::vector<Control>& expected) {
        ASSERT_EQ(d.controls.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Control& e = expected[i];
            const Control& a = d.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(e.id) + " \"" + e.text + "\")");
            EXPECT_EQ(a.id, e.id);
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

TEST_F(DialogTemplates, GeneralOptionsPage110) {
    const Dialog d = read(110);
    EXPECT_FALSE(d.extended) << "a plain dialog template";
    EXPECT_EQ(d.style, 0x800000C0u) << std::hex << d.style;
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 205);
    EXPECT_EQ(d.cy, 187);
    EXPECT_EQ(d.caption, "");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.font, "MS Sans Serif");
    expectControls(d, {
        {1008, "Button", "General options", 5, 3, 196, 104, 0x50000007},
        {1000, "Button", "Enable Popups", 11, 31, 100, 10, 0x50010003},
        {1013, "Button", "Visibles contacts only", 113, 16, 85, 10, 0x50010003},
        {1015, "Button", "Autoload avatars", 11, 16, 100, 10, 0x50010003},
        {1016, "Button", "Avatars History", 113, 31, 85, 10, 0x50010003},
        {1042, "Static", "Avatars History Folder :", 12, 76, 187, 8, 0x50020000},
        {1040, "Edit", "", 11, 89, 162, 12, 0x50810880},
        {1041, "Button", "...", 176, 89, 18, 12, 0x50010000},
        {1051, "Button", "Avatars History Files format", 5, 110, 196, 73, 0x50000007},
        {1043, "Button", "BMP (no compression)", 10, 123, 189, 10, 0x50020009},
        {1044, "Button", "PNG (loseless)", 10, 138, 188, 10, 0x50000009},
        {1045, "Button", "GIF (256 colors)", 10, 153, 189, 10, 0x50000009},
        {1046, "Button", "JPEG (lossy)", 10, 168, 113, 10, 0x50000009},
        {1052, "Static", "JPEG quality :", 126, 168, 45, 8, 0x50020000},
        {1047, "Edit", "", 174, 166, 20, 12, 0x50812080},
        {1053, "Button", "Remove image when avatar removed", 11, 46, 188, 10, 0x50010003},
        {1054, "Button", "Don't save duplicated avatars", 11, 62, 187, 10, 0x50010003},
    });
}

TEST_F(DialogTemplates, PopupOptionsPage101) {
    const Dialog d = read(101);
    EXPECT_FALSE(d.extended) << "a plain dialog template";
    EXPECT_EQ(d.style, 0x40000040u) << std::hex << d.style;
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.cx, 235);
    EXPECT_EQ(d.cy, 187);
    EXPECT_EQ(d.caption, "");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.font, "MS Sans Serif");
    expectControls(d, {
        {1001, "ColourPicker", "", 12, 17, 34, 11, 0x50010000},
        {1011, "Static", "Background color", 51, 18, 71, 8, 0x50020000},
        {1002, "ColourPicker", "", 12, 31, 34, 11, 0x50010000},
        {1012, "Static", "Text color", 51, 33, 71, 8, 0x50020000},
        {1003, "Button", "Use default colors", 12, 49, 110, 10, 0x50010003},
        {1004, "Edit", "", 181, 32, 33, 12, 0x50812080},
        {1009, "Button", "Popup colors", 5, 3, 120, 76, 0x50000007},
        {1010, "Button", "Popup timeout", 133, 3, 95, 76, 0x50000007},
        {1005, "Button", "From PopUp plugin", 138, 18, 87, 10, 0x50020009},
        {1006, "Button", "Custom", 138, 34, 42, 10, 0x50000009},
        {1007, "Button", "Permanent", 138, 50, 87, 10, 0x50000009},
        {1014, "Button", "Use Windows colors", 12, 64, 110, 10, 0x50010003},
        {1023, "Button", "Popup/Sound notification", 5, 82, 223, 46, 0x50000007},
        {1024, "Button", "When contact change avatar", 12, 96, 212, 10, 0x50020009},
        {1025, "Button", "When avatar is loaded", 12, 112, 212, 10, 0x50000009},
        {1037, "Button", "Popup click actions", 5, 131, 223, 51, 0x50000007},
        {1038, "Static", "On left click", 14, 148, 50, 8, 0x50020000},
        {1039, "Static", "On right click", 14, 164, 51, 9, 0x50020000},
        {1035, "ComboBox", "", 68, 145, 149, 55, 0x50210043},
        {1036, "ComboBox", "", 68, 162, 149, 57, 0x50210043},
    });
}

TEST_F(DialogTemplates, HistoryViewer105) {
    const Dialog d = read(105);
    // Pop-up with caption, system menu and minimize box, modal frame (so not
    // resizable), foreground on creation, 3-D look; not visible until shown.
    const std::uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                                DS_SETFOREGROUND | DS_3DLOOK | DS_SETFONT;
    EXPECT_EQ(d.style, style) << std::hex << d.style;
    EXPECT_EQ(d.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE), 0u);
    EXPECT_EQ(d.exStyle, static_cast<std::uint32_t>(WS_EX_CONTROLPARENT)) << std::hex << d.exStyle;
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 185);
    EXPECT_EQ(d.cy, 135);
    EXPECT_EQ(d.caption, "");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.font, "MS Sans Serif");
    const std::uint32_t child = WS_CHILD | WS_VISIBLE;
    expectControls(d, {
        {1018, "Button", "OK", 65, 113, 53, 14, child | WS_TABSTOP | BS_PUSHBUTTON},
        {1019, "ListBox", "", 8, 8, 94, 96,
         child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY},
        {1020, "Button", "", 110, 8, 68, 63, child | WS_TABSTOP | BS_BITMAP | BS_CENTER | BS_VCENTER | BS_FLAT},
        {1022, "Button", "Delete", 116, 82, 53, 14, child | WS_TABSTOP | BS_PUSHBUTTON},
    });
    // The list is not sorted by the control: the viewer orders it.
    for (const Control& c : d.controls) {
        if (c.id == 1019) {
            EXPECT_EQ(c.style & LBS_SORT, 0u);
        }
    }
}

}  // namespace
