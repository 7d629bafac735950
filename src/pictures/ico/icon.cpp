#include "icon.h"

#include "pictures/bmp/dib.h"
#include "platform/display.h"
#include "platform/errors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kx {

namespace {

// Icon file layout (all little-endian):
//   header  0: u16 reserved, 2: u16 type (1 icon, 2 cursor), 4: u16 count
//   entry   6 + 16*i: u8 width, u8 height, u8 colours, u8 reserved, u16 planes,
//                     u16 bits per pixel, u32 bytes of image data, u32 offset in the file
//   image   a PNG file, or an information header whose height counts the colour rows and
//           the 1-bit mask rows together, a colour table, the colour rows, the mask rows.
constexpr size_t kHeaderSize = 6, kEntrySize = 16;

uint16_t U16(const char* p) { return static_cast<uint16_t>(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t U32(const char* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }

[[noreturn]] void Invalid() { throw EInvalidGraphic("Icon image is not valid"); }

std::mutex g_appIconMutex;
QImage g_appIcon;

// A plain chip with leads: the icon shown for type-0 files when no program icon was set.
QImage DrawnDefaultIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb0, 0xb0, 0xb0));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(3, 7 + 6 * i, 4, 3);
        p.drawRect(25, 7 + 6 * i, 4, 3);
    }
    p.setBrush(QColor(0x30, 0x30, 0x38));
    p.drawRect(7, 4, 18, 24);
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawEllipse(QRectF(10, 7, 4, 4));
    return image;
}

// Nearest-neighbour scaling of a 1-bit mask, bit for bit (no colour conversion).
QImage ScaledMask(const QImage& mask, int width, int height) {
    QImage out(width, height, QImage::Format_Mono);
    out.fill(0);
    for (int y = 0; y < height; ++y) {
        const uchar* src = mask.constScanLine(int((2LL * y + 1) * mask.height() / (2LL * height)));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sx = int((2LL * x + 1) * mask.width() / (2LL * width));
            if (src[sx >> 3] & (0x80 >> (sx & 7))) dst[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return out;
}

}  // namespace

void SetStandardApplicationIcon(QImage image) {
    std::lock_guard lock(g_appIconMutex);
    g_appIcon = std::move(image);
}

QImage StandardApplicationIcon() {
    const int size = StandardIconSize();
    QImage icon;
    {
        std::lock_guard lock(g_appIconMutex);
        icon = g_appIcon;
    }
    if (icon.isNull()) return DrawnDefaultIcon(size);
    if (icon.width() != size || icon.height() != size)
        icon = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return icon.convertToFormat(QImage::Format_ARGB32);
}

size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, int targetSize, int displayBits) {
    constexpr long long kUnlimited = LLONG_MAX;
    const long long displayColours =
        displayBits >= 1 && displayBits <= 8 ? 1LL << displayBits : kUnlimited;
    auto colours = [](const TIconDirEntry& e) {
        return e.colourCount == 0 ? kUnlimited : (long long)e.colourCount;
    };
    // Not farther from the target than the best, and when above it, not above the best.
    auto closer = [targetSize](int size, int best) {
        if (std::abs(size - targetSize) > std::abs(best - targetSize)) return false;
        return size <= targetSize || size <= best;
    };
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const TIconDirEntry& e = entries[i];
        const TIconDirEntry& b = entries[best];
        if (colours(e) <= displayColours && colours(e) >= colours(b) && closer(e.width, b.width) &&
            closer(e.height, b.height))
            best = i;
    }
    return best;
}

void TIcon::LoadFromStream(TStream& stream) {
    std::string bytes = stream.ReadRest();
    if (bytes.size() < kHeaderSize) ThrowReadError();
    const uint16_t type = U16(bytes.data() + 2);
    if (type > 1) Invalid();
    if (type == 1 && U16(bytes.data() + 4) == 0) Invalid();  // nothing to choose from
    bytes_ = std::move(bytes);
    loaded_ = true;
    decoded_ = false;
    image_ = QImage();
    mask_ = QImage();
}

void TIcon::Decode() {
    if (!loaded_ || decoded_) return;
    const std::string_view file(bytes_);
    if (U16(file.data() + 2) == 0) {
        image_ = StandardApplicationIcon();
        mask_ = QImage();
        decoded_ = true;
        return;
    }

    const size_t count = U16(file.data() + 4);
    if (count == 0 || (file.size() - kHeaderSize) / kEntrySize < count) Invalid();
    std::vector<TIconDirEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const char* p = file.data() + kHeaderSize + i * kEntrySize;
        TIconDirEntry& e = entries[i];
        e.width = uint8_t(p[0]) ? uint8_t(p[0]) : 256;
        e.height = uint8_t(p[1]) ? uint8_t(p[1]) : 256;
        e.colourCount = uint8_t(p[2]);
        e.planes = U16(p + 4);
        e.bitCount = U16(p + 6);
        e.size = U32(p + 8);
        e.offset = U32(p + 12);
    }
    const TIconDirEntry& e =
        entries[ChooseIconEntry(entries, StandardIconSize(), ScreenBitsPerPixel())];
    if (e.size == 0 || e.offset > file.size() || e.size > file.size() - e.offset) Invalid();
    const std::string_view data = file.substr(e.offset, e.size);

    QImage image, mask;
    static constexpr char kPng[] = "\x89PNG\r\n\x1a\n";
    if (data.size() >= 8 && std::memcmp(data.data(), kPng, 8) == 0) {
        // Width and height of a PNG are 4-byte fields; refuse sizes no icon has before
        // letting the decoder allocate for them.
        if (data.size() < 24 || U32(data.data() + 16) == 0 || U32(data.data() + 20) == 0) Invalid();
        const auto be32 = [](const char* p) {
            return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 |
                   uint32_t(uint8_t(p[2])) << 8 | uint8_t(p[3]);
        };
        if (be32(data.data() + 16) > 1024 || be32(data.data() + 20) > 1024) Invalid();
        if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()),
                                "PNG"))
            Invalid();
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        TDibHeader h;
        if (!ParseDibHeader(data, h)) Invalid();
        const int rows = h.height / 2;  // the header counts the mask rows too
        if (rows <= 0) Invalid();
        const std::string_view bits = data.substr(h.size);
        const size_t colourBytes = DibRowBytes(h.width, h.bitCount) * size_t(rows);
        if (!DecodeDib(h, bits, rows, true, image)) Invalid();
        bool alpha = false;
        if (h.bitCount == 32)
            for (int y = 0; y < image.height() && !alpha; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(row[x]) != 0) {
                        alpha = true;
                        break;
                    }
            }
        if (!alpha) {
            // Without alpha the colour image shows through its mask, which must be there.
            image = image.convertToFormat(QImage::Format_RGB32);
            const size_t maskRow = DibRowBytes(h.width, 1);
            const std::string_view maskBits = bits.substr(colourBytes);
            if (maskBits.size() / maskRow < size_t(rows)) Invalid();
            mask = QImage(h.width, rows, QImage::Format_Mono);
            if (mask.isNull()) Invalid();
            const size_t copy = std::min<size_t>(maskRow, size_t(mask.bytesPerLine()));
            for (int r = 0; r < rows; ++r)
                std::memcpy(mask.scanLine(h.topDown ? r : rows - 1 - r),
                            maskBits.data() + size_t(r) * maskRow, copy);
        }
    }
    // The system icon takes the size of its directory entry.
    if (image.width() != e.width || image.height() != e.height) {
        image = image.scaled(e.width, e.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!mask.isNull()) mask = ScaledMask(mask, e.width, e.height);
    }
    if (image.isNull()) Invalid();
    image_ = std::move(image);
    mask_ = std::move(mask);
    decoded_ = true;
}

int TIcon::Width() const {
    if (!loaded_) return 0;
    return decoded_ ? image_.width() : StandardIconSize();
}

int TIcon::Height() const {
    if (!loaded_) return 0;
    return decoded_ ? image_.height() : StandardIconSize();
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    if (!loaded_) return;
    Decode();
    // At its own size from the top-left corner, never scaled. Where the mask is set the
    // background stays; the rare icon pixels that would invert the screen there keep it too.
    if (mask_.isNull()) canvas.AlphaDraw(rect.Left, rect.Top, image_);
    else
        canvas.MaskedStretchDraw(Bounds(rect.Left, rect.Top, image_.width(), image_.height()),
                                 image_, mask_);
}

}  // namespace kx
