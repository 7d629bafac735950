#include "metafile.h"

#include "pictures/metafile/metafile_player.h"
#include "platform/display.h"
#include "platform/errors.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// Enhanced metafile header (the first record), as far as we read it:
//    0 u32 type (1)        4 u32 header size       8 bounds (4 x i32)
//   24 frame, hundredths of a millimetre: left, top, right, bottom (i32)
//   40 u32 signature " EMF" 44 u32 version        48 u32 total bytes   52 u32 records
//   56 u16 handles        58 u16 reserved         60 description: u32 length, u32 offset
//   68 u32 palette entries 72 reference device in pixels (2 x i32)
//   80 reference device in millimetres (2 x i32)  ... 100 bytes in all
// Placeable Windows metafile header, before the standard 18-byte one:
//    0 u32 key 0x9AC6CDD7  4 u16 handle  6 bounding box: left, top, right, bottom (i16)
//   14 u16 units per inch  16 u32 reserved  20 u16 exclusive-or of the ten words before
constexpr size_t kEnhancedHeader = 100, kPlaceableHeader = 22, kStandardHeader = 18;
constexpr uint32_t kEmfSignature = 0x464D4520, kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmrEof = 14;

uint16_t U16(const char* p) { return static_cast<uint16_t>(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
int16_t I16(const char* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const char* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
int32_t I32(const char* p) { return static_cast<int32_t>(U32(p)); }

[[noreturn]] void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

// a * b / c rounded to nearest, halves away from zero; false when c is 0 or the result does
// not fit an int.
bool MulDiv(int64_t a, int64_t b, int64_t c, int& out) {
    if (c == 0) return false;
    __int128 n = static_cast<__int128>(a) * b;
    const bool negative = (n < 0) != (c < 0);
    if (n < 0) n = -n;
    if (c < 0) c = -c;
    const __int128 q = (n + c / 2) / c;
    if (q > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(negative ? -q : q);
    return true;
}

// The palette kept in the end-of-file record, when the header announces one.
HPALETTE EnhancedPalette(const std::string& emf) {
    if (U32(emf.data() + 68) == 0) return nullptr;
    size_t pos = U32(emf.data() + 4);
    while (emf.size() - pos >= 8) {
        const char* r = emf.data() + pos;
        const uint32_t type = U32(r), size = U32(r + 4);
        if (size < 8 || size > emf.size() - pos) return nullptr;
        if (type == kEmrEof) {
            if (size < 16) return nullptr;
            const uint32_t count = U32(r + 8), offset = U32(r + 12);
            if (count == 0 || count > 256 || offset > size || (size - offset) / 4 < count)
                return nullptr;
            auto palette = std::make_shared<TPalette>();
            for (uint32_t i = 0; i < count; ++i) {
                const char* e = r + offset + 4 * i;
                palette->push_back(qRgb(uint8_t(e[0]), uint8_t(e[1]), uint8_t(e[2])));
            }
            return palette;
        }
        pos += size;
    }
    return nullptr;
}

}  // namespace

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    if (stream.Remaining() > int64_t(kEnhancedHeader)) {
        char head[44];
        stream.ReadBuffer(head, sizeof head);
        stream.SetPosition(start);
        if (U32(head) == 1 && U32(head + 40) == kEmfSignature) {
            LoadEnhanced(stream);
            return;
        }
    }
    LoadPlaceable(stream);
}

void TMetafile::LoadEnhanced(TStream& stream) {
    std::string emf(kEnhancedHeader, '\0');
    stream.ReadBuffer(emf.data(), kEnhancedHeader);
    const uint32_t total = U32(emf.data() + 48);
    if (total < kEnhancedHeader) Invalid();
    if (int64_t(total - kEnhancedHeader) > stream.Remaining()) ThrowReadError();
    emf.resize(total);
    stream.ReadBuffer(emf.data() + kEnhancedHeader, total - kEnhancedHeader);

    // What creating the metafile checks: a header record that fits, and a usable reference
    // device. A frame turned inside out has no size to show.
    const uint32_t headerSize = U32(emf.data() + 4);
    if (headerSize < 88 || headerSize > total || headerSize % 4 != 0) Invalid();
    const int64_t frameWidth = int64_t(I32(emf.data() + 32)) - I32(emf.data() + 24);
    const int64_t frameHeight = int64_t(I32(emf.data() + 36)) - I32(emf.data() + 28);
    const int32_t devX = I32(emf.data() + 72), devY = I32(emf.data() + 76);
    const int32_t mmX = I32(emf.data() + 80), mmY = I32(emf.data() + 84);
    if (frameWidth < 0 || frameHeight < 0 || frameWidth > INT32_MAX || frameHeight > INT32_MAX)
        Invalid();
    if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0) Invalid();
    int width, height;
    if (!MulDiv(frameWidth, devX, int64_t(mmX) * 100, width) ||
        !MulDiv(frameHeight, devY, int64_t(mmY) * 100, height))
        Invalid();

    data_ = std::move(emf);
    enhanced_ = true;
    mmWidth_ = int(frameWidth);
    mmHeight_ = int(frameHeight);
    inch_ = 0;
    width_ = width;
    height_ = height;
    palette_ = EnhancedPalette(data_);
}

void TMetafile::LoadPlaceable(TStream& stream) {
    char head[kPlaceableHeader];
    if (stream.Remaining() < int64_t(kPlaceableHeader)) Invalid();
    stream.ReadBuffer(head, sizeof head);
    if (U32(head) != kPlaceableKey) Invalid();
    uint16_t check = 0;
    for (size_t i = 0; i < 10; ++i) check ^= U16(head + 2 * i);
    if (check != U16(head + 20)) Invalid();
    std::string records = stream.ReadRest();

    // The records must start with a standard header: its size in words is 9, its type memory
    // or disk.
    if (records.size() < kStandardHeader || U16(records.data() + 2) != 9) Invalid();
    const uint16_t type = U16(records.data());
    if (type != 1 && type != 2) Invalid();

    const int left = I16(head + 6), top = I16(head + 8), right = I16(head + 10),
              bottom = I16(head + 12);
    int inch = U16(head + 14);
    if (inch == 0) inch = 96;
    int mmWidth, mmHeight, width, height;
    if (right < left || bottom < top) Invalid();
    if (!MulDiv(right - left, 2540, inch, mmWidth) || !MulDiv(bottom - top, 2540, inch, mmHeight))
        Invalid();
    if (!MulDiv(mmWidth, ScreenPixelsPerInch(), 2540, width) ||
        !MulDiv(mmHeight, ScreenPixelsPerInch(), 2540, height))
        Invalid();

    data_ = std::move(records);
    enhanced_ = false;
    mmWidth_ = mmWidth;
    mmHeight_ = mmHeight;
    inch_ = inch;
    width_ = width;
    height_ = height;
    window_ = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    palette_ = nullptr;
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty() || canvas.Surface().isNull() || rect.Width() <= 0 || rect.Height() <= 0) return;
    // The platform's playback takes the rectangle's right and bottom edges as painted, so
    // the picture is spread over one pixel less.
    const QRectF dest(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
    {
        QPainter painter(&canvas.Surface());
        const TRect clip = canvas.Clip();
        painter.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
        painter.translate(canvas.OriginX(), canvas.OriginY());
        if (enhanced_) PlayEnhancedMetafile(painter, data_, dest);
        else PlayWindowsMetafile(painter, data_, window_, dest);
    }
    canvas.Changed();
}

}  // namespace kx
