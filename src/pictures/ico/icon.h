// TIcon: icon files (ico). Loading keeps the file's bytes and checks the 6-byte header; the
// image is chosen and decoded at the first drawing and kept afterwards.
#pragma once
#include "pictures/graphic.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The program's own icon, drawn for icon files of type 0 (which stand for "the standard
// application icon"). main() sets it to the window's icon (resources/mainicon_32.png, built
// into the program); without it a drawn default is used.
void SetStandardApplicationIcon(QImage image);
QImage StandardApplicationIcon();  // always StandardIconSize() square, ARGB32

// One 16-byte directory entry of an icon file.
struct TIconDirEntry {
    int width = 0, height = 0;  // 0 in the file means 256
    int colourCount = 0;        // 0 in the file: more than the byte can hold
    int planes = 0, bitCount = 0;
    uint32_t size = 0, offset = 0;
};

// The entry drawn on this display: the one closest to the standard icon size among those
// with no more colours than the display shows, later entries winning ties.
size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, int targetSize, int displayBits);

class TIcon : public TGraphic {
    KX_GRAPHIC_CLASS(TIcon, nullptr)

public:
    TIcon() { transparent_ = true; }
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return !loaded_; }
    int Width() const override;
    int Height() const override;
    void SetTransparent(bool) override {}  // icons are always drawn through their mask
    void LoadFromStream(TStream& stream) override;

    // Decodes now if not yet done (the first drawing does this); raises EInvalidGraphic
    // "Icon image is not valid" for a bad directory or image, and tries again next time.
    void Decode();
    bool Decoded() const { return decoded_; }

private:
    std::string bytes_;
    bool loaded_ = false;
    bool decoded_ = false;
    QImage image_;  // ARGB32 when it carries alpha, otherwise RGB32 drawn through mask_
    QImage mask_;   // Format_Mono, 1 = keep what is under the icon; null with alpha
};

}  // namespace kx
