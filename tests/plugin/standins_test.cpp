// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The image-library stand-ins, loaded as the plug-in loads them: SaveFile
// turns real pictures (made here, and Debian's own where installed) into each
// of the four formats, checked by decoding the result again, and hands the
// JPEG quality to GDI+'s encoder (seen at that call); File2Button puts
// the picture on a real dialog's button and cleans up after itself;
// mempng2dib hands out a packed DIB; bad input fails cleanly.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "facetrove/image_library_api.h"
#include "facetrove/resource.h"
#include "sandbox/intercept.h"
#include "sandbox/pe_image.h"
#include "support.h"

using namespace testing_support;

namespace {

// Sizes the buffer at one wide character per input byte, which is never too few because each ANSI
// character takes at least one byte, then trims it to the count that MultiByteToWideChar returns;
// a failed conversion returns 0 and so gives an empty string.
std::wstring wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    w.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), &w[0],
                                                          static_cast<int>(w.size()))));
    return w;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, not an
// error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True for anything with attributes, so a folder counts as existing too.
bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An entry point by its undecorated name, typed as the plug-in binds it.
template <class Fn>
Fn entry(HMODULE library, const char* name) {
    // A missing export gives nullptr, which SetUp asserts against before any test calls through
    // the pointer.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}: GDI+'s JPEG quality parameter.
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// What the test knows of a format: its number, file signature and GDI+ raw
// format.
struct FormatInfo {
    // The format code that SaveFile takes; kFormats is also indexed by it (kFormats[kImageGif],
    // kFormats[kImagePng]), so the table's rows must stay in the order of those numbers.
    int number;
    const char* extension;
    // The leading bytes that expectConverted compares against the start of an output file.
    std::vector<std::uint8_t> signature;
    GUID rawFormat;
    const wchar_t* mimeType;
};
// Drives every conversion loop: each row is one output format, and makeQuadrants uses extension
// and mimeType to write the test's own copy of the picture.
const FormatInfo kFormats[] = {
    {kImageBmp, "bmp", {'B', 'M'}, {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/bmp"},
    {kImagePng, "png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'},
     {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, L"image/png"},
    {kImageGif, "gif", {'G', 'I', 'F', '8'}, {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     L"image/gif"},
    {kImageJpeg, "jpg", {0xff, 0xd8, 0xff}, {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     L"image/jpeg"},
};

// The test's own GDI+ encoder of a MIME type.
bool encoderFor(const wchar_t* mimeType, CLSID* clsid) {
    // Two-step query: first the count and byte size, then one byte buffer for the whole block,
    // because the codec entries point at strings stored in the same block after them; with no
    // encoders the loop never runs and the result is false.
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<std::uint8_t> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// A picture decoded by the test's own GDI+.
struct Decoded {
    // Stays false when GDI+ cannot open or decode the file, and then pixels stays empty.
    bool ok = false;
    GUID rawFormat{};
    UINT width = 0, height = 0;
    std::vector<Gdiplus::ARGB> pixels;  // top-down
    // Row-major with the top row first; callers keep x below width and y below height.
    Gdiplus::ARGB at(UINT x, UINT y) const { return pixels[y * width + x]; }
};

Decoded decode(const std::string& path) {
    Decoded d;
    // FromFile hands back a new Bitmap, which the unique_ptr deletes on every return.
    std::unique_ptr<Gdiplus::Bitmap> b(Gdiplus::Bitmap::FromFile(wide(path).c_str()));
    if (!b || b->GetLastStatus() != Gdiplus::Ok) return d;
    b->GetRawFormat(&d.rawFormat);
    d.width = b->GetWidth();
    d.height = b->GetHeight();
    // Widened before multiplying so the pixel count is computed in size_t.
    d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
    for (UINT y = 0; y < d.height; ++y)
        for (UINT x = 0; x < d.width; ++x) {
            Gdiplus::Color c;
            b->GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
            d.pixels[y * d.width + x] = c.GetValue();
        }
    d.ok = true;
    return d;
}

// Colour distance (largest channel difference, alpha included).
int distance(Gdiplus::ARGB a, Gdiplus::ARGB b) {
    // Compares the four bytes one at a time and keeps the worst. Example: 0xFFFF0000 against
    // 0xFFF00A00 differs by 0 in alpha, 15 in red, 10 in green and 0 in blue, so the distance is
    // 15.
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return worst;
}

std::string hexColour(Gdiplus::ARGB c) {
    char b[16];
    // Eight hex digits, so failure messages and the string comparisons of the button tests show
    // every channel, alpha included.
    std::snprintf(b, sizeof b, "%08lX", static_cast<unsigned long>(c));
    return b;
}

// The test's own picture: 37 x 23, four coloured quadrants with a band of
// columns 16..19 between them that is transparent (PNG) or white (formats
// without alpha). Odd sizes and distinct corners show swapped axes, flipped
// rows and swapped channels.
constexpr UINT kWidth = 37, kHeight = 23;
// Opaque colours for the quadrants; kClear has alpha 0 and is what the band holds in a picture
// with alpha.
constexpr Gdiplus::ARGB kRed = 0xFFFF0000, kGreen = 0xFF00C000, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                        kWhite = 0xFFFFFFFF, kClear = 0x00000000;
Gdiplus::ARGB quadrantColour(UINT x, UINT y, Gdiplus::ARGB band) {
    // Example: (17,5) falls in columns 16..19 and returns the band; (34,2) is right of the band
    // and above row 11, so green; (2,20) is left and below, so blue.
    if (x >= 16 && x < 20) return band;
    return y < 11 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kYellow);
}
struct Probe {
    UINT x, y;
};
// One pixel inset two from each corner, one per quadrant, and one inside the band, so a flip of
// either axis or a swap of channels moves a probe onto a wrong colour.
const Probe kProbes[] = {{2, 2}, {34, 2}, {2, 20}, {34, 20}, {17, 5}};

// Each test gets both image libraries loaded afresh and its own temporary folder, both undone in
// TearDown.
class ImageLibraries : public SandboxTest {
protected:
    // GDI+ is started once for the whole suite and its token kept in a static; every decode and
    // every picture the test makes depends on it.
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(gdiplusToken_); }

    void SetUp() override {
        SandboxTest::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        folder_ = std::string(temp) + "standins_test_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder_.c_str(), nullptr);
        // Both are loaded before either is asserted; TearDown frees only the handles that are
        // non-null.
        pictoforge_ = LoadLibraryA(binPath("Pictoforge.dll").c_str());
        png2dib_ = LoadLibraryA(binPath("png2dib.dll").c_str());
        ASSERT_NE(pictoforge_, nullptr);
        ASSERT_NE(png2dib_, nullptr);
        saveFile_ = entry<SaveFileFn>(pictoforge_, "SaveFile");
        file2Button_ = entry<File2ButtonFn>(pictoforge_, "File2Button");
        mempng2dib_ = entry<Mempng2dibFn>(png2dib_, "mempng2dib");
        ASSERT_NE(saveFile_, nullptr);
        ASSERT_NE(file2Button_, nullptr);
        ASSERT_NE(mempng2dib_, nullptr);
    }
    void TearDown() override {
        // Deletes only the plain files directly inside the folder; the "." and ".." entries fail
        // to delete without harm, and RemoveDirectoryA fails if anything is left in it.
        if (pictoforge_) FreeLibrary(pictoforge_);
        if (png2dib_) FreeLibrary(png2dib_);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder_ + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileA((folder_ + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder_.c_str());
        SandboxTest::TearDown();
    }

    std::string path(const std::string& name) const { return folder_ + name; }

    // Writes the quadrant picture with the test's own GDI+ encoder.
    std::string makeQuadrants(const FormatInfo& format) {
        // Only the PNG carries alpha, so only it gets the transparent band; the other formats are
        // written at 24 bits with a white band.
        const bool alpha = format.number == kImagePng;
        Gdiplus::Bitmap b(kWidth, kHeight, alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x)
                b.SetPixel(static_cast<INT>(x), static_cast<INT>(y), Gdiplus::Color(quadrantColour(x, y, alpha ? kClear : kWhite)));
        // Returns the path even when the save failed; the failure is already recorded by save.
        return save(b, std::string("made.") + format.extension, format.mimeType);
    }

    // A 64 x 48 picture of thousands of colours (smooth gradients).
    std::string makeGradient() {
        // Red rises by 4 per column (0..252), green by 5 per row (0..235) and blue falls by 2 per
        // column (255..129), giving 64 x 48 = 3072 distinct colours, far more than a GIF palette
        // holds.
        Gdiplus::Bitmap b(64, 48, PixelFormat32bppARGB);
        for (UINT y = 0; y < 48; ++y)
            for (UINT x = 0; x < 64; ++x)
                b.SetPixel(static_cast<INT>(x), static_cast<INT>(y),
                           Gdiplus::Color(255, static_cast<BYTE>(x * 4), static_cast<BYTE>(y * 5), static_cast<BYTE>(255 - x * 2)));
        return save(b, "gradient.png", L"image/png");
    }

    std::string save(Gdiplus::Bitmap& b, const std::string& name, const wchar_t* mimeType) {
        const std::string p = path(name);
        CLSID encoder;
        // An encoder that is missing or a save that fails is recorded as a test failure, not an
        // exception, so the caller goes on with the path.
        if (!encoderFor(mimeType, &encoder))
            ADD_FAILURE() << "no GDI+ encoder for " << name;
        else
            EXPECT_EQ(b.Save(wide(p).c_str(), &encoder, nullptr), Gdiplus::Ok) << name;
        return p;
    }

    // SaveFile's output exists, starts with the format's signature and
    // decodes as that format at the expected size.
    Decoded expectConverted(const std::string& output, const FormatInfo& format, UINT width, UINT height,
                            const std::string& what) {
        const auto bytes = fileBytes(output);
        EXPECT_GE(bytes.size(), format.signature.size()) << what;
        // The bytes are compared only when the file is long enough, so a short or empty output
        // fails on its size instead of reading past the end.
        if (bytes.size() >= format.signature.size()) {
            EXPECT_TRUE(std::equal(format.signature.begin(), format.signature.end(), bytes.begin()))
                << what << ": not a " << format.extension << " file";
        }
        Decoded d = decode(output);
        EXPECT_TRUE(d.ok) << what << ": does not decode";
        EXPECT_TRUE(IsEqualGUID(d.rawFormat, format.rawFormat)) << what << ": decodes as another format";
        EXPECT_EQ(d.width, width) << what;
        EXPECT_EQ(d.height, height) << what;
        // Callers skip pixel checks when d.ok is false, since the pixels are then empty.
        return d;
    }

    std::string folder_;
    HMODULE pictoforge_ = nullptr;
    HMODULE png2dib_ = nullptr;
    SaveFileFn saveFile_ = nullptr;
    File2ButtonFn file2Button_ = nullptr;
    Mempng2dibFn mempng2dib_ = nullptr;
    // Shared by every test of the suite between SetUpTestSuite and TearDownTestSuite.
    static ULONG_PTR gdiplusToken_;
};
ULONG_PTR ImageLibraries::gdiplusToken_ = 0;

TEST_F(ImageLibraries, ExportsAreUndecoratedAndImportsAreWindowsOnly) {
    // DLL names are compared in lower case, so the case in an import table does not matter.
    const std::vector<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "gdiplus.dll", "ole32.dll",
                                              "msvcrt.dll"};
    struct Case {
        const char* file;
        std::vector<std::string> exports;
    } cases[] = {{"Pictoforge.dll", {"File2Button", "SaveFile"}}, {"png2dib.dll", {"mempng2dib"}}};
    for (const auto& c : cases) {
        sandbox::PeImage pe;
        std::string error;
        ASSERT_TRUE(sandbox::readPeFile(binPath(c.file), &pe, &error)) << error;
        // An exact comparison: the export names must match both in full and in the order listed
        // here.
        EXPECT_EQ(pe.exports, c.exports) << c.file;
        for (std::string dll : pe.imports) {
            for (char& ch : dll) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), dll), allowed.end()) << c.file << " imports " << dll;
        }
    }
}

TEST_F(ImageLibraries, SaveFileConvertsTheTestsPicturesToEveryFormat) {
    // Sources: the quadrant picture as PNG (with its transparent band), BMP
    // and JPEG from the test's encoder, and as GIF from SaveFile itself.
    std::vector<std::pair<std::string, const FormatInfo*>> sources;
    // The sources follow kFormats' order with GIF left out, so sources[1] below is the second
    // non-GIF row, the PNG in this table.
    for (const auto& f : kFormats)
        if (f.number != kImageGif) sources.emplace_back(makeQuadrants(f), &f);
    const std::string gif = path("made.gif");
    // The GIF source is SaveFile's own output from the PNG, made with quality 80.
    ASSERT_EQ(saveFile_(sources[1].first.c_str(), gif.c_str(), kImageGif, 80), 1);
    sources.emplace_back(gif, &kFormats[kImageGif]);

    // Four sources by four outputs makes 16 conversions, each to its own file named
    // out_from_<source>.<output>.
    for (const auto& [source, sourceFormat] : sources) {
        for (const auto& out : kFormats) {
            const std::string what = std::string(sourceFormat->extension) + " to " + out.extension;
            const std::string output = path(std::string("out_from_") + sourceFormat->extension + "." + out.extension);
            ASSERT_EQ(saveFile_(source.c_str(), output.c_str(), out.number, 90), 1) << what;
            const Decoded d = expectConverted(output, out, kWidth, kHeight, what);
            if (!d.ok) continue;
            // Lossless all the way: exact colours; through JPEG: close ones.
            const bool lossy = sourceFormat->number == kImageJpeg || out.number == kImageJpeg;
            // Alpha survives only from PNG to PNG; every other path must show the band as white,
            // so SaveFile must flatten transparency onto white.
            const bool keepsAlpha = sourceFormat->number == kImagePng && out.number == kImagePng;
            for (const auto& p : kProbes) {
                const Gdiplus::ARGB expected = quadrantColour(p.x, p.y, keepsAlpha ? kClear : kWhite);
                const Gdiplus::ARGB actual = d.at(p.x, p.y);
                // For a fully transparent pixel only the alpha is checked; its colour channels are
                // not.
                if (expected == kClear)
                    EXPECT_EQ(actual >> 24, 0u) << what << " at " << p.x << "," << p.y << ": " << hexColour(actual);
                else
                    EXPECT_LE(distance(actual, expected), lossy ? 48 : 0)
                        << what << " at " << p.x << "," << p.y << ": " << hexColour(actual) << ", wanted "
                        << hexColour(expected);
            }
        }
    }
}

TEST_F(ImageLibraries, GifOfManyColoursKeepsThePicture) {
    // More than 256 colours: each 8 x 8 block of the GIF averages to the
    // source's colours.
    const std::string source = makeGradient(), output = path("gradient.gif");
    // Quality 0 for a GIF; the test checks only the picture that comes out.
    ASSERT_EQ(saveFile_(source.c_str(), output.c_str(), kImageGif, 0), 1);
    const Decoded gif = expectConverted(output, kFormats[kImageGif], 64, 48, "gradient to gif");
    const Decoded png = decode(source);
    ASSERT_TRUE(gif.ok && png.ok);
    // 8 x 6 = 48 blocks, three channels each (shifts 0, 8, 16), alpha left out. The mean
    // difference is truncated: a summed difference of 800 over 64 pixels gives 12 and passes, 832
    // gives 13 and fails.
    for (UINT by = 0; by < 48; by += 8)
        for (UINT bx = 0; bx < 64; bx += 8)
            for (int shift = 0; shift < 24; shift += 8) {
                int sumGif = 0, sumPng = 0;
                for (UINT y = by; y < by + 8; ++y)
                    for (UINT x = bx; x < bx + 8; ++x) {
                        sumGif += (gif.at(x, y) >> shift) & 0xff;
                        sumPng += (png.at(x, y) >> shift) & 0xff;
                    }
                EXPECT_LE(std::abs(sumGif - sumPng) / 64, 12) << "block " << bx << "," << by << " channel " << shift / 8;
            }
}

TEST_F(ImageLibraries, SaveFileConvertsDebiansPictures) {
    // Pictures that Debian packages install, read through Wine's Z: drive:
    // palette and 2-bit PNG, RGBA PNG, GIF 87a, progressive JPEG, 1-bit BMP.
    const char* candidates[] = {
        "Z:\\usr\\share\\gitweb\\static\\git-logo.png",
        "Z:\\usr\\share\\gitweb\\static\\git-favicon.png",
        "Z:\\usr\\share\\doc\\python3\\_static\\file.png",
        "Z:\\usr\\share\\doc\\libxslt1-dev\\html\\node.gif",
        "Z:\\usr\\share\\doc\\nodejs\\thin-white-stripe.jpg",
        "Z:\\usr\\share\\doc\\fp-compiler\\3.2.2\\palmos\\pilrc.bmp",
    };
    int converted = 0;
    for (const char* source : candidates) {
        // Pictures not installed on this system are passed over.
        if (!fileExists(source)) continue;
        const Decoded original = decode(source);
        ASSERT_TRUE(original.ok) << source;
        for (const auto& out : kFormats) {
            const std::string output = path(std::string("debian.") + out.extension);
            // Only the format and size of these outputs are checked, not their pixels; every
            // candidate writes to the same debian.<ext> files in turn.
            ASSERT_EQ(saveFile_(source, output.c_str(), out.number, 75), 1) << source << " to " << out.extension;
            expectConverted(output, out, original.width, original.height, std::string(source) + " to " + out.extension);
            ++converted;
        }
    }
    // A run where nothing failed but this skipped ends with status 77 through the tests' own main,
    // not as a pass.
    if (!converted) GTEST_SKIP() << "none of the Debian pictures is installed here";
}

TEST_F(ImageLibraries, SaveFileOverwritesAndMayWriteOverItsSource) {
    const std::string png = makeQuadrants(kFormats[kImagePng]);
    const std::string copy = path("copy.png");
    ASSERT_TRUE(CopyFileA(png.c_str(), copy.c_str(), FALSE));
    // Source and destination are the same file: SaveFile must read the PNG fully before it writes
    // the BMP over it.
    ASSERT_EQ(saveFile_(copy.c_str(), copy.c_str(), kImageBmp, 0), 1);
    expectConverted(copy, kFormats[kImageBmp], kWidth, kHeight, "png over itself as bmp");
    ASSERT_EQ(saveFile_(png.c_str(), copy.c_str(), kImageJpeg, 255), 1) << "a quality above 100 counts as 100";
    expectConverted(copy, kFormats[kImageJpeg], kWidth, kHeight, "jpeg over the bmp");
}

// The encoder calls that the image library makes of GDI+, recorded on their
// way through its import table: which encoder, and the quality parameter.
struct EncoderCall {
    // Only the first parameter is kept; value is read only when it is a LONG with at least one
    // value, otherwise it stays 0.
    CLSID encoder{};
    bool parameters = false;  // any encoder parameters at all
    UINT count = 0;
    GUID guid{};
    ULONG type = 0, values = 0, value = 0;  // of the first parameter
};
// googletest finds this by argument-dependent lookup, because it sits in EncoderCall's namespace,
// and uses it to print the recorded calls when SizeIs fails.
void PrintTo(const EncoderCall& c, std::ostream* os) {
    if (!c.parameters)
        *os << "no parameters";
    else
        *os << c.count << " parameter(s), the first of type " << c.type << " with " << c.values << " value(s), "
            << c.value << (IsEqualGUID(c.guid, kEncoderQuality) ? " (quality)" : " (not the quality)");
}
// Global because the hook is a plain function with no context of its own; the quality test clears
// it before each conversion.
std::vector<EncoderCall> g_encoderCalls;
using SaveImageToStreamFn = Gdiplus::GpStatus(WINGDIPAPI*)(Gdiplus::GpImage*, IStream*, const CLSID*,
                                                            const Gdiplus::EncoderParameters*);
// The real GDI+ function, taken before the import is patched and put back into the import at the
// end of the quality test.
SaveImageToStreamFn g_saveImageToStream = nullptr;

Gdiplus::GpStatus WINGDIPAPI recordingSaveImageToStream(Gdiplus::GpImage* image, IStream* stream, const CLSID* encoder,
                                                         const Gdiplus::EncoderParameters* parameters) {
    EncoderCall call;
    if (encoder) call.encoder = *encoder;
    if (parameters) {
        call.parameters = true;
        call.count = parameters->Count;
        if (parameters->Count >= 1) {
            const Gdiplus::EncoderParameter& first = parameters->Parameter[0];
            call.guid = first.Guid;
            call.type = first.Type;
            call.values = first.NumberOfValues;
            if (first.Value && first.Type == Gdiplus::EncoderParameterValueTypeLong && first.NumberOfValues >= 1)
                call.value = *static_cast<const ULONG*>(first.Value);
        }
    }
    g_encoderCalls.push_back(call);
    // Forwards the arguments unchanged, so the file is still written and SaveFile sees GDI+'s real
    // status.
    return g_saveImageToStream(image, stream, encoder, parameters);
}

TEST_F(ImageLibraries, JpegQualityReachesTheEncoder) {
    // Wine's GDI+ writes the same JPEG file whatever the quality, so the
    // files cannot tell; the quality is checked where it leaves the library.
    g_saveImageToStream = reinterpret_cast<SaveImageToStreamFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("gdiplus.dll"), "GdipSaveImageToStream")));
    ASSERT_NE(g_saveImageToStream, nullptr);
    // The count of patched import slots must be at least one, so a library that does not call this
    // function through its import table fails here.
    ASSERT_GE(sandbox::patchImport(pictoforge_, "gdiplus.dll", "GdipSaveImageToStream",
                                   reinterpret_cast<void*>(recordingSaveImageToStream)),
              1);
    CLSID jpeg;
    ASSERT_TRUE(encoderFor(L"image/jpeg", &jpeg));
    const std::string source = makeGradient(), output = path("quality.jpg");
    struct Case {
        unsigned char quality;
        ULONG passed;
    } cases[] = {{0, 0}, {10, 10}, {70, 70}, {95, 95}, {100, 100}, {101, 100}, {255, 100}};
    for (const auto& k : cases) {
        SCOPED_TRACE("quality " + std::to_string(k.quality));
        g_encoderCalls.clear();
        ASSERT_EQ(saveFile_(source.c_str(), output.c_str(), kImageJpeg, k.quality), 1);
        expectConverted(output, kFormats[kImageJpeg], 64, 48, "gradient to jpg");
        // Exactly one save call per SaveFile of a JPEG.
        ASSERT_THAT(g_encoderCalls, SizeIs(1));
        const EncoderCall& call = g_encoderCalls[0];
        EXPECT_TRUE(IsEqualGUID(call.encoder, jpeg)) << "not the JPEG encoder";
        ASSERT_TRUE(call.parameters) << "no encoder parameters";
        EXPECT_EQ(call.count, 1u);
        EXPECT_TRUE(IsEqualGUID(call.guid, kEncoderQuality)) << "the parameter is not the quality";
        EXPECT_EQ(call.type, static_cast<ULONG>(Gdiplus::EncoderParameterValueTypeLong));
        EXPECT_EQ(call.values, 1u);
        EXPECT_EQ(call.value, k.passed);
    }
    sandbox::patchImport(pictoforge_, "gdiplus.dll", "GdipSaveImageToStream", reinterpret_cast<void*>(g_saveImageToStream));
}

TEST_F(ImageLibraries, SaveFileRefusesBadInputAndLeavesNoFile) {
    const std::string png = makeQuadrants(kFormats[kImagePng]);
    const std::string text = path("notes.txt"), truncated = path("truncated.png");
    std::ofstream(text, std::ios::binary) << "not a picture at all";
    const auto pngBytes = fileBytes(png);
    // The truncated PNG is the first 40 bytes of a valid one.
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(pngBytes.data()), 40);
    const std::string missing = path("missing.png");
    const std::string out = path("out.bmp"), outInMissingFolder = path("no such folder\\out.bmp");
    struct Case {
        const char* why;
        const char* source;
        const char* destination;
        int format;
    } cases[] = {
        {"missing source", missing.c_str(), out.c_str(), kImageBmp},
        {"not a picture", text.c_str(), out.c_str(), kImagePng},
        {"truncated PNG", truncated.c_str(), out.c_str(), kImageGif},
        {"format -1", png.c_str(), out.c_str(), -1},
        {"format 4", png.c_str(), out.c_str(), 4},
        {"destination folder missing", png.c_str(), outInMissingFolder.c_str(), kImageBmp},
        {"no source", nullptr, out.c_str(), kImageBmp},
        {"no destination", png.c_str(), nullptr, kImageBmp},
    };
    for (const auto& c : cases) {
        // Every case writes to the same out path, so a file left by one case would also fail the
        // checks of every later case.
        EXPECT_EQ(saveFile_(c.source, c.destination, c.format, 70), 0) << c.why;
        EXPECT_FALSE(fileExists(out)) << c.why;
        EXPECT_FALSE(fileExists(outInMissingFolder)) << c.why;
    }
}

// A dialog like the history viewer's: its bitmap push button and a static
// text, from an in-memory template.
constexpr WORD kButton = IDC_FT_VIEWER_PREVIEW;
// The static control's id, used for the case of a control that exists but is not a button.
constexpr WORD kStatic = 1021;

// Returns FALSE for every message, so the dialog manager handles them all by default.
INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

HWND createViewerLikeDialog() {
    std::vector<WORD> t;
    auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom) {
        // t counts WORDs, so an odd count is a byte offset that is not a multiple of 4: the header
        // is 12 WORDs, the first item 13, so the second item gets one padding WORD.
        if (t.size() % 2) t.push_back(0);  // items start on a DWORD
        dword(style);
        dword(0);
        for (short v : {x, y, cx, cy}) t.push_back(static_cast<WORD>(v));
        t.push_back(id);
        // 0xFFFF followed by an atom names a predefined class: 0x0080 is the button class and
        // 0x0082 the static one.
        t.push_back(0xFFFF);
        t.push_back(atom);
        t.push_back(0);  // no text
        t.push_back(0);  // no creation data
    };
    // No WS_VISIBLE, so the dialog is created hidden; no DS_SETFONT, so the template has no font
    // fields.
    dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    dword(0);
    t.push_back(2);
    for (short v : {0, 0, 185, 135}) t.push_back(static_cast<WORD>(v));
    t.push_back(0);  // no menu
    t.push_back(0);  // standard class
    t.push_back(0);  // no title
    item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP | BS_CENTER | BS_VCENTER | BS_FLAT, 110, 8, 68,
         63, kButton, 0x0080);
    item(WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 94, 96, kStatic, 0x0082);
    // Modeless and owned by the test's own executable; the test destroys it at its end.
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATE>(t.data()), nullptr,
                                      quietDialog, 0);
}

HBITMAP buttonImage(HWND dialog) {
    // The handle currently set on the button, or null when none is.
    return reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, kButton, BM_GETIMAGE, IMAGE_BITMAP, 0));
}

SIZE bitmapSize(HBITMAP b) {
    BITMAP info{};
    // GetObjectA returns the bytes it wrote; anything short of a full BITMAP, a null handle
    // included, gives a size of 0 x 0.
    if (!b || GetObjectA(b, sizeof info, &info) != sizeof info) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The colour (0xAARRGGBB, alpha forced to 255) of one pixel of a bitmap.
Gdiplus::ARGB bitmapPixel(HBITMAP b, int x, int y) {
    const SIZE size = bitmapSize(b);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height asks GetDIBits for top-down rows, so y*cx+x addresses the same pixel as
    // the test's coordinates.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(size.cx) * size.cy);
    // GetDIBits needs a device context; the screen's is borrowed and given back at once.
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, b, 0, static_cast<UINT>(size.cy), rows.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A 32-bit BI_RGB row read as uint32 holds 0x00RRGGBB in its low bytes, already in ARGB order
    // once alpha is forced to 255.
    return 0xFF000000u | (rows[static_cast<std::size_t>(y) * size.cx + x] & 0xFFFFFFu);
}

Gdiplus::ARGB buttonFace() {
    // COLORREF stores 0x00BBGGRR, so the channels are rebuilt in ARGB order: for example
    // RGB(240,240,240) becomes 0xFFF0F0F0.
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return 0xFF000000u | static_cast<Gdiplus::ARGB>(GetRValue(c)) << 16 | static_cast<Gdiplus::ARGB>(GetGValue(c)) << 8 |
           GetBValue(c);
}

TEST_F(ImageLibraries, File2ButtonShowsThePictureAndReplacesItsOwnBitmapOnly) {
    const std::string png = makeQuadrants(kFormats[kImagePng]), gradient = makeGradient();
    HWND dialog = createViewerLikeDialog();
    ASSERT_NE(dialog, nullptr);

    ASSERT_EQ(file2Button_(dialog, kButton, png.c_str()), 1);
    HBITMAP first = buttonImage(dialog);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bitmapSize(first).cx, static_cast<LONG>(kWidth));
    EXPECT_EQ(bitmapSize(first).cy, static_cast<LONG>(kHeight));
    for (const auto& p : kProbes) {
        // The transparent band is expected to be drawn over the button face colour, not over
        // white.
        const Gdiplus::ARGB expected = quadrantColour(p.x, p.y, buttonFace());
        EXPECT_EQ(hexColour(bitmapPixel(first, static_cast<int>(p.x), static_cast<int>(p.y))), hexColour(expected))
            << "at " << p.x << "," << p.y << " (the transparent band shows the button face)";
    }

    // Its own bitmap is replaced and deleted.
    ASSERT_EQ(file2Button_(dialog, kButton, gradient.c_str()), 1);
    HBITMAP second = buttonImage(dialog);
    EXPECT_EQ(bitmapSize(second).cx, 64);
    EXPECT_EQ(bitmapSize(second).cy, 48);
    // File2Button deletes a bitmap that it put on the button itself when it replaces it.
    EXPECT_EQ(GetObjectType(first), 0u) << "the replaced bitmap was deleted";

    // A bitmap the caller put there stays the caller's.
    HBITMAP callers = CreateBitmap(5, 5, 1, 32, nullptr);
    // BM_SETIMAGE returns the image it replaced, which must be File2Button's second bitmap.
    EXPECT_EQ(reinterpret_cast<HBITMAP>(
                  SendDlgItemMessageA(dialog, kButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(callers))),
              second);
    DeleteObject(second);  // taken off the button by the test, so the test's to delete
    ASSERT_EQ(file2Button_(dialog, kButton, png.c_str()), 1);
    // The caller's bitmap, replaced by File2Button, must still exist: only File2Button's own
    // bitmaps are deleted.
    EXPECT_EQ(GetObjectType(callers), static_cast<DWORD>(OBJ_BITMAP)) << "the caller's bitmap was not deleted";
    DeleteObject(callers);

    // Failures leave the button as it was.
    HBITMAP showing = buttonImage(dialog);
    const std::string missing = path("missing.png"), text = path("notes.txt");
    std::ofstream(text, std::ios::binary) << "not a picture";
    struct Case {
        const char* why;
        HWND dialog;
        int control;
        const char* file;
    } cases[] = {
        {"missing file", dialog, kButton, missing.c_str()},
        {"not a picture", dialog, kButton, text.c_str()},
        {"no path", dialog, kButton, nullptr},
        {"no such control", dialog, 999, png.c_str()},
        {"not a button", dialog, kStatic, png.c_str()},
        {"no dialog", nullptr, kButton, png.c_str()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file2Button_(c.dialog, c.control, c.file), 0) << c.why;
        // A failed call must neither change the button's image nor delete the one showing.
        EXPECT_EQ(buttonImage(dialog), showing) << c.why;
        EXPECT_EQ(GetObjectType(showing), static_cast<DWORD>(OBJ_BITMAP)) << c.why;
    }

    // The bitmap showing at the end is the caller's to take off and delete.
    SendDlgItemMessageA(dialog, kButton, BM_SETIMAGE, IMAGE_BITMAP, 0);
    EXPECT_TRUE(DeleteObject(showing));
    DestroyWindow(dialog);
}

TEST_F(ImageLibraries, Mempng2dibGivesAPackedDib) {
    const auto png = fileBytes(makeQuadrants(kFormats[kImagePng]));
    // Seeded with a non-null value so the test can tell that mempng2dib wrote its result.
    void* result = reinterpret_cast<void*>(1);
    ASSERT_EQ(mempng2dib_(png.data(), static_cast<unsigned>(png.size()), &result), 1);
    ASSERT_NE(result, nullptr);
    // GlobalHandle returns the pointer itself only for a GMEM_FIXED block.
    EXPECT_EQ(GlobalHandle(result), result) << "a GMEM_FIXED block";
    const auto* header = static_cast<const BITMAPINFOHEADER*>(result);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, static_cast<LONG>(kWidth));
    EXPECT_EQ(header->biHeight, static_cast<LONG>(kHeight)) << "bottom-up";
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biBitCount, 32);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    // 37 pixels x 4 bytes = 148 bytes, already a multiple of 4, so rows carry no padding; the
    // block must hold at least 40 + 148 x 23 = 3444 bytes.
    const std::size_t rowBytes = kWidth * 4;
    ASSERT_GE(GlobalSize(result), 40 + rowBytes * kHeight);
    // The bits follow the header directly, the bottom row first.
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + 40;
    for (const auto& p : kProbes) {
        // Bottom-up rows: picture row y is stored at row 22 - y, so the probe at y = 2 reads the
        // bytes at offset 20 x 148.
        const std::uint8_t* px = bits + (kHeight - 1 - p.y) * rowBytes + p.x * 4;
        const Gdiplus::ARGB actual = 0xFF000000u | static_cast<Gdiplus::ARGB>(px[2]) << 16 |
                                     static_cast<Gdiplus::ARGB>(px[1]) << 8 | px[0];
        EXPECT_EQ(hexColour(actual), hexColour(quadrantColour(p.x, p.y, buttonFace()))) << "at " << p.x << "," << p.y;
    }
    // A bitmap made from it has the picture's size.
    HDC dc = GetDC(nullptr);
    // A packed DIB serves as both header and BITMAPINFO, its bits straight after the 40-byte
    // header.
    HBITMAP b = CreateDIBitmap(dc, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(bitmapSize(b).cx, static_cast<LONG>(kWidth));
    EXPECT_EQ(bitmapSize(b).cy, static_cast<LONG>(kHeight));
    DeleteObject(b);
    // GlobalFree returns null on success; the block is the caller's to free.
    EXPECT_EQ(GlobalFree(result), nullptr);
}

TEST_F(ImageLibraries, Mempng2dibRefusesBadBytes) {
    const auto png = fileBytes(makeQuadrants(kFormats[kImagePng]));
    const auto jpeg = fileBytes(makeQuadrants(kFormats[kImageJpeg]));
    std::vector<std::uint8_t> garbage(png.begin(), png.begin() + 8);
    // Keeps the 8-byte PNG signature and fills the other 192 bytes with 0x5A.
    garbage.resize(200, 0x5A);
    struct Case {
        const char* why;
        const unsigned char* bytes;
        unsigned length;
    } cases[] = {
        {"JPEG bytes", jpeg.data(), static_cast<unsigned>(jpeg.size())},
        {"truncated PNG", png.data(), 40},
        {"signature only", png.data(), 8},
        {"PNG signature and garbage", garbage.data(), static_cast<unsigned>(garbage.size())},
        {"no bytes", nullptr, 100},
        {"length 0", png.data(), 0},
    };
    for (const auto& c : cases) {
        // Seeded non-null so the test sees that each failure sets the result to null.
        void* result = reinterpret_cast<void*>(1);
        EXPECT_EQ(mempng2dib_(c.bytes, c.length, &result), 0) << c.why;
        EXPECT_EQ(result, nullptr) << c.why;
    }
    // A call with no place for the result must fail instead of writing through a null pointer.
    EXPECT_EQ(mempng2dib_(png.data(), static_cast<unsigned>(png.size()), nullptr), 0) << "no result pointer";
}

}  // namespace
