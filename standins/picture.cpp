// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "standins/picture.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/scoped_win.h"

namespace standins {
namespace gp = Gdiplus::DllExports;
using Gdiplus::GpBitmap;
using Gdiplus::GpImage;
using Gdiplus::Ok;

namespace {

// Files larger than this are not pictures we take in.
constexpr LONGLONG kMaxFileBytes = 256LL * 1024 * 1024;

// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}: GDI+'s quality parameter.
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// A GDI+ image of the flat API, disposed of when it goes.
struct Disposed {
    // Null until a GDI+ create call fills it through a cast pointer; the destructor then disposes
    // of it on every later return, so the callers below can give up at any check without leaking
    // the image.
    GpImage* image = nullptr;
    ~Disposed() {
        if (image) gp::GdipDisposeImage(image);
    }
};

// A stream over a copy of the bytes; the stream owns the copy.
IStream* streamOf(const std::uint8_t* bytes, std::size_t length) {
    // At least one byte is asked for, so an empty input still gets a handle; the block is movable,
    // the kind CreateStreamOnHGlobal takes.
    win::ScopedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, length ? length : 1));
    if (!memory) return nullptr;
    {
        // The lock lives in its own block, so it is released before the stream takes the handle.
        const win::ScopedGlobalLock p(memory.get());
        if (!p) return nullptr;
        if (length) std::memcpy(p.get(), bytes, length);
    }
    IStream* stream = nullptr;
    // With the delete-on-release flag set, releasing the stream frees the memory. If creation
    // fails, the handle stays with ScopedGlobal, which frees it instead.
    if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, &stream))) return nullptr;
    memory.release();  // the stream's now
    // A new stream's size is that of the whole block, which may be larger than asked for. SetSize
    // cuts it to exactly `length`, so a zero-length input gives an empty stream, not one byte. Its
    // result is not checked.
    ULARGE_INTEGER size;
    size.QuadPart = length;
    stream->SetSize(size);
    return stream;
}

// Copies the whole stream into `bytes` from its first byte. The seek is needed because writing
// leaves the position after the last byte. Streams over kMaxFileBytes are refused. A short read
// fails, and an empty stream succeeds with an empty vector.
bool streamBytes(IStream* stream, std::vector<std::uint8_t>* bytes) {
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > static_cast<ULONGLONG>(kMaxFileBytes))
        return false;
    bytes->resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
    ULONG read = 0;
    // No read is made for an empty stream. The size fits in a ULONG because it was limited to 256
    // MiB above.
    if (!bytes->empty() &&
        (FAILED(stream->Read(bytes->data(), static_cast<ULONG>(bytes->size()), &read)) || read != bytes->size()))
        return false;
    return true;
}

// GDI+ gives the size of one block that holds the codec array followed by the strings it points
// into. The buffer is therefore sized in bytes and reinterpreted. The MIME type must match
// exactly, case included. False if no installed encoder has it.
bool encoderFor(const wchar_t* mimeType, CLSID* clsid) {
    UINT count = 0, size = 0;
    if (gp::GdipGetImageEncodersSize(&count, &size) != Ok || !size) return false;
    std::vector<std::uint8_t> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (gp::GdipGetImageEncoders(count, size, codecs) != Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// Encodes into a stream that allocates its own growable memory (null HGLOBAL) and frees it when
// ScopedComPtr releases it. Output of zero bytes counts as failure.
bool saveToBytes(GpBitmap* bitmap, const wchar_t* mimeType, const Gdiplus::EncoderParameters* parameters,
                 std::vector<std::uint8_t>* bytes) {
    CLSID clsid;
    if (!encoderFor(mimeType, &clsid)) return false;
    win::ScopedComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.receive()))) return false;
    if (gp::GdipSaveImageToStream(bitmap, stream.get(), &clsid, parameters) != Ok) return false;
    return streamBytes(stream.get(), bytes) && !bytes->empty();
}

// Rounds to nearest. Colour 200 at alpha 128 over background 255 gives (25600 + 32385 + 127) / 255
// = 227. Alpha 255 returns the colour unchanged and alpha 0 the background.
std::uint8_t over(std::uint8_t colour, std::uint8_t alpha, std::uint8_t background) {
    return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

// Rows of 24-bit pixels (B G R), each padded to four bytes.
std::vector<std::uint8_t> rows24(const Picture& p, unsigned* stride) {
    *stride = (p.width * 3 + 3) & ~3u;
    // Width 5 gives 15 bytes of pixels and a stride of (15 + 3) & ~3 = 16; the padding bytes stay
    // zero. Copying the first three bytes of each pixel drops alpha, and B G R is the memory order
    // of PixelFormat24bppRGB.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(*stride) * p.height);
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            std::memcpy(&out[static_cast<std::size_t>(y) * *stride + x * 3], &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4], 3);
    return out;
}

// 8-bit indices and their palette (0xFFRRGGBB). At most 256 colours are kept
// exactly; more go to a 6 x 7 x 6 colour cube with Floyd-Steinberg error
// diffusion, which keeps gradients and photographs recognisable.
void quantize(const Picture& p, unsigned stride, std::vector<std::uint8_t>* indices, std::vector<Gdiplus::ARGB>* palette) {
    // Padding columns past the width keep index 0.
    indices->assign(static_cast<std::size_t>(stride) * p.height, 0);
    palette->clear();
    // Packs a pixel as 0xRRGGBB and ignores alpha; the only caller passes a picture already
    // flattened to alpha 255.
    auto rgbAt = [&](std::size_t i) {
        const std::uint8_t* px = &p.bgra[i * 4];
        return static_cast<std::uint32_t>(px[2]) << 16 | static_cast<std::uint32_t>(px[1]) << 8 | px[0];
    };
    const std::size_t count = static_cast<std::size_t>(p.width) * p.height;
    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    bool tooMany = false;
    // First pass: each new colour gets the next index in order of first appearance. The scan stops
    // at the first colour that would be the 257th.
    for (std::size_t i = 0; i < count && !tooMany; ++i) {
        const std::uint32_t rgb = rgbAt(i);
        if (exact.count(rgb)) continue;
        // The test is on the map's size, so exactly 256 colours still fit, as indices 0 to 255.
        if (exact.size() == 256) {
            tooMany = true;
        } else {
            exact.emplace(rgb, static_cast<std::uint8_t>(exact.size()));
            palette->push_back(0xFF000000u | rgb);
        }
    }
    // Every colour was seen in the first pass, so operator[] only finds existing entries here.
    if (!tooMany) {
        for (unsigned y = 0; y < p.height; ++y)
            for (unsigned x = 0; x < p.width; ++x)
                (*indices)[static_cast<std::size_t>(y) * stride + x] = exact[rgbAt(static_cast<std::size_t>(y) * p.width + x)];
        return;
    }

    // 6 x 7 x 6 = 252 entries, under the 256 an 8-bit palette holds. Red and blue levels are 0,
    // 51, 102, 153, 204, 255; green's are 0, 42, 85, 127, 170, 212, 255.
    static const int levels[3] = {6, 7, 6};  // red, green, blue
    // The first pass already pushed 256 exact colours, which must go.
    palette->clear();
    for (int r = 0; r < levels[0]; ++r)
        for (int g = 0; g < levels[1]; ++g)
            for (int b = 0; b < levels[2]; ++b)
                palette->push_back(0xFF000000u | static_cast<std::uint32_t>(r * 255 / (levels[0] - 1)) << 16 |
                                   static_cast<std::uint32_t>(g * 255 / (levels[1] - 1)) << 8 |
                                   static_cast<std::uint32_t>(b * 255 / (levels[2] - 1)));
    // Error rows, per channel (r g b), one pixel of margin at each end.
    const std::size_t span = (p.width + 2) * 3;
    // Errors are held sixteen times too large. Pixel x uses slot (x + 1), so its left neighbour
    // (slot x) and right neighbour (slot x + 2) stay in range at both edges.
    std::vector<int> current(span, 0), next(span, 0);
    for (unsigned y = 0; y < p.height; ++y) {
        // After each row's swap, `next` holds the previous row's spent errors, so it is cleared
        // before use.
        std::fill(next.begin(), next.end(), 0);
        for (unsigned x = 0; x < p.width; ++x) {
            const std::uint8_t* px = &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
            const int wanted[3] = {px[2], px[1], px[0]};
            int level[3], error[3];
            for (int c = 0; c < 3; ++c) {
                // The accumulated error is divided by 16 here and the result clamped, so diffusion
                // can't push a value outside 0..255.
                const int v = std::clamp(wanted[c] + current[(x + 1) * 3 + c] / 16, 0, 255);
                const int steps = levels[c] - 1;
                // Nearest level. Red 100 with 5 steps gives (500 + 127) / 255 = 2, palette value
                // 102 and error 100 - 102 = -2.
                level[c] = (v * steps + 127) / 255;
                error[c] = v - level[c] * 255 / steps;
            }
            (*indices)[static_cast<std::size_t>(y) * stride + x] =
                static_cast<std::uint8_t>((level[0] * levels[1] + level[1]) * levels[2] + level[2]);
            // The index (r * 7 + g) * 6 + b matches the order the cube palette was built in, red
            // outermost. The error then goes Floyd-Steinberg style: 7/16 to the right, 3/16 below
            // left, 5/16 below and 1/16 below right; the margin slots take what falls off the
            // edges.
            for (int c = 0; c < 3; ++c) {
                current[(x + 2) * 3 + c] += error[c] * 7;
                next[x * 3 + c] += error[c] * 3;
                next[(x + 1) * 3 + c] += error[c] * 5;
                next[(x + 2) * 3 + c] += error[c];
            }
        }
        // The row below's errors become the current ones.
        std::swap(current, next);
    }
}

// 8-bit rows are padded to four bytes, so width 5 gets a stride of 8. The bitmap is made empty and
// given the palette, and only then are the indices copied in.
bool encodeIndexedGif(const Picture& p, std::vector<std::uint8_t>* bytes) {
    const unsigned stride = (p.width + 3) & ~3u;
    std::vector<std::uint8_t> indices;
    std::vector<Gdiplus::ARGB> colours;
    quantize(p, stride, &indices, &colours);

    Disposed bitmap;
    if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(p.width), static_cast<INT>(p.height), 0, PixelFormat8bppIndexed,
                                      nullptr, reinterpret_cast<GpBitmap**>(&bitmap.image)) != Ok)
        return false;
    // Count tells GDI+ how many entries follow, and all the colours are copied after the header.
    std::vector<std::uint8_t> paletteBuffer(sizeof(Gdiplus::ColorPalette) + colours.size() * sizeof(Gdiplus::ARGB));
    auto* palette = reinterpret_cast<Gdiplus::ColorPalette*>(paletteBuffer.data());
    palette->Flags = 0;
    palette->Count = static_cast<UINT>(colours.size());
    std::memcpy(palette->Entries, colours.data(), colours.size() * sizeof(Gdiplus::ARGB));
    if (gp::GdipSetImagePalette(bitmap.image, palette) != Ok) return false;

    // The indices go in through a user buffer of the bitmap's own format.
    Gdiplus::GpRect all(0, 0, static_cast<INT>(p.width), static_cast<INT>(p.height));
    Gdiplus::BitmapData data{};
    data.Width = p.width;
    data.Height = p.height;
    data.Stride = static_cast<INT>(stride);
    data.PixelFormat = PixelFormat8bppIndexed;
    data.Scan0 = indices.data();
    auto* gpBitmap = reinterpret_cast<GpBitmap*>(bitmap.image);
    // With ImageLockModeUserInputBuf, Scan0 is this code's buffer. In write mode, unlocking copies
    // it into the bitmap, so `indices` must stay alive until the unlock.
    if (gp::GdipBitmapLockBits(gpBitmap, &all, Gdiplus::ImageLockModeWrite | Gdiplus::ImageLockModeUserInputBuf,
                               PixelFormat8bppIndexed, &data) != Ok)
        return false;
    if (gp::GdipBitmapUnlockBits(gpBitmap, &data) != Ok) return false;
    return saveToBytes(gpBitmap, L"image/gif", nullptr, bytes);
}

}  // namespace

// token_ stays 0 if startup fails, which ok() reports; the destructor shuts down only a session
// that started.
GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Ok) token_ = token;
}

GdiplusSession::~GdiplusSession() {
    if (token_) Gdiplus::GdiplusShutdown(token_);
}

// Files over 256 MiB are refused before any memory is allocated. Reads go in pieces of at most 1
// MiB (1 << 20), which fit ReadFile's DWORD count. A read of zero bytes before the end fails
// rather than loop forever. On failure, `bytes` may be partly filled.
bool readFileBytes(const char* path, std::vector<std::uint8_t>* bytes) {
    if (!path || !*path) return false;
    const win::AutoCloseFile file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxFileBytes) return false;
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes->size()) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - done, 1u << 20));
        if (!ReadFile(file.get(), bytes->data() + done, want, &read, nullptr) || read == 0) return false;
        done += read;
    }
    return true;
}

bool decodePicture(const std::uint8_t* bytes, std::size_t length, Picture* picture) {
    if (!bytes || !length) return false;
    const win::ScopedComPtr<IStream> stream(streamOf(bytes, length));
    if (!stream) return false;
    // `image` is declared after `stream` and so disposed of first, since a GDI+ bitmap made from a
    // stream may read it for as long as it exists.
    Disposed image;
    if (gp::GdipCreateBitmapFromStream(stream.get(), reinterpret_cast<GpBitmap**>(&image.image)) != Ok) return false;
    // The product is taken in 64 bits, so huge dimensions can't wrap past the kMaxPixels test; at
    // most 16 Mi pixels means a buffer of up to 64 MiB.
    UINT width = 0, height = 0;
    if (gp::GdipGetImageWidth(image.image, &width) != Ok || gp::GdipGetImageHeight(image.image, &height) != Ok ||
        !width || !height || static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;

    picture->width = width;
    picture->height = height;
    picture->bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
    Gdiplus::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    // A read lock into a user buffer makes GDI+ convert whatever format it decoded into
    // straight-alpha 32-bit ARGB. It writes this straight into picture->bgra with rows width * 4
    // bytes apart, the memory layout Picture keeps. On failure, `picture` may already hold the new
    // size.
    Gdiplus::BitmapData data{};
    data.Width = width;
    data.Height = height;
    data.Stride = static_cast<INT>(width * 4);
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = picture->bgra.data();
    auto* bitmap = reinterpret_cast<GpBitmap*>(image.image);
    if (gp::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                               PixelFormat32bppARGB, &data) != Ok)
        return false;
    return gp::GdipBitmapUnlockBits(bitmap, &data) == Ok;
}

// 0xRRGGBB is unpacked into B G R order to match the pixel bytes, so 0x102030 gives {0x30, 0x20,
// 0x10}. Every pixel ends opaque.
void flatten(Picture* picture, std::uint32_t backgroundRgb) {
    const std::uint8_t bg[3] = {static_cast<std::uint8_t>(backgroundRgb), static_cast<std::uint8_t>(backgroundRgb >> 8),
                                static_cast<std::uint8_t>(backgroundRgb >> 16)};
    for (std::size_t i = 0; i < picture->bgra.size(); i += 4) {
        std::uint8_t* px = &picture->bgra[i];
        for (int c = 0; c < 3; ++c) px[c] = over(px[c], px[3], bg[c]);
        px[3] = 255;
    }
}

// PNG keeps alpha. Every other format is first laid over white. GIF then takes its own path, BMP
// and JPEG go through 24-bit rows, and any other value fails.
bool encodePicture(const Picture& picture, Format format, int quality, std::vector<std::uint8_t>* bytes) {
    if (!picture.width || !picture.height) return false;
    if (format == Format::Png) {
        std::vector<std::uint8_t> pixels = picture.bgra;  // GDI+ wants a writable buffer
        // `bitmap` is declared after `pixels` and disposed of first, because a bitmap made from a
        // Scan0 buffer uses that memory for its pixels.
        Disposed bitmap;
        if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(picture.width), static_cast<INT>(picture.height),
                                          static_cast<INT>(picture.width * 4), PixelFormat32bppARGB, pixels.data(),
                                          reinterpret_cast<GpBitmap**>(&bitmap.image)) != Ok)
            return false;
        return saveToBytes(reinterpret_cast<GpBitmap*>(bitmap.image), L"image/png", nullptr, bytes);
    }

    Picture opaque = picture;
    flatten(&opaque, 0xFFFFFF);
    if (format == Format::Gif) return encodeIndexedGif(opaque, bytes);
    // Unknown format values are caught only here, after the flattening copy.
    if (format != Format::Bmp && format != Format::Jpeg) return false;

    unsigned stride = 0;
    std::vector<std::uint8_t> pixels = rows24(opaque, &stride);
    // As for PNG, the 24-bit rows outlive the bitmap that points into them.
    Disposed bitmap;
    if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(opaque.width), static_cast<INT>(opaque.height),
                                      static_cast<INT>(stride), PixelFormat24bppRGB, pixels.data(),
                                      reinterpret_cast<GpBitmap**>(&bitmap.image)) != Ok)
        return false;
    auto* gpBitmap = reinterpret_cast<GpBitmap*>(bitmap.image);
    if (format == Format::Bmp) return saveToBytes(gpBitmap, L"image/bmp", nullptr, bytes);

    // Quality -5 becomes 0 and 150 becomes 100. `value` is pointed to by the parameter block, so
    // it must live until the save.
    ULONG value = static_cast<ULONG>(std::clamp(quality, 0, 100));
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = kEncoderQuality;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].Value = &value;
    return saveToBytes(gpBitmap, L"image/jpeg", &parameters, bytes);
}

// The file is opened with no sharing, and writes go in pieces of at most 1 MiB. A write of zero
// bytes ends the loop, and the file is then left incomplete.
bool writeFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    if (!path || !*path) return false;
    win::AutoCloseFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // An empty vector writes an empty file and succeeds.
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file.get(), bytes.data() + done, want, &written, nullptr) || written == 0) break;
        done += written;
    }
    // Closed before an incomplete file is deleted; a close that fails may
    // have lost the last bytes.
    const bool written = done == bytes.size();
    const bool complete = file.close() && written;
    if (!complete) DeleteFileA(path);
    return complete;
}

// A DIB section with negative height, so row 0 is at the top like the Picture's rows. 32-bit rows
// need no padding, so one memcpy copies everything. On failure, ScopedGdiObj deletes the section;
// on success, the caller owns the handle.
HBITMAP makeBitmap(const Picture& picture, std::uint32_t backgroundRgb) {
    if (!picture.width || !picture.height) return nullptr;
    Picture opaque = picture;
    flatten(&opaque, backgroundRgb);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(opaque.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(opaque.height);  // top-down, as the rows are held
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::ScopedGdiObj<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return nullptr;
    std::memcpy(bits, opaque.bgra.data(), opaque.bgra.size());
    GdiFlush();
    return bitmap.release();
}

// GMEM_FIXED makes the handle the block's address, so it is cast straight to the header. The
// header is zeroed first, leaving fields such as biClrUsed at 0. With positive height the rows are
// stored bottom-up: in a picture 3 high, row 0 goes into the last row slot.
HGLOBAL makePackedDib(const Picture& picture, std::uint32_t backgroundRgb) {
    if (!picture.width || !picture.height) return nullptr;
    Picture opaque = picture;
    flatten(&opaque, backgroundRgb);
    const std::size_t rowBytes = static_cast<std::size_t>(opaque.width) * 4;
    const std::size_t imageBytes = rowBytes * opaque.height;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof(BITMAPINFOHEADER) + imageBytes);
    if (!block) return nullptr;
    auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(block));
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(opaque.width);
    header->biHeight = static_cast<LONG>(opaque.height);  // bottom-up
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(imageBytes);
    auto* bits = reinterpret_cast<std::uint8_t*>(header + 1);
    for (unsigned y = 0; y < opaque.height; ++y)
        std::memcpy(bits + (opaque.height - 1 - y) * rowBytes, &opaque.bgra[y * rowBytes], rowBytes);
    return block;
}

}  // namespace standins
