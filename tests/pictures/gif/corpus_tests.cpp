// Real GIF files made by ImageMagick (see data/README.md): every frame's indices and colour
// tables equal giflib's, and the fast frame decoder equals the plain one.
#include "fixture_files.h"
#include "giflib_file.h"
#include "reference_lzw.h"

#include "pictures/gif/gif.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx::test {
namespace {

std::vector<std::string> CorpusFiles() { return FilesIn(KODARIX_TEST_DATA, ".gif"); }

std::vector<TGIFColor> Colors(const ColorMapObject* map) {
    std::vector<TGIFColor> out;
    if (map)
        for (int i = 0; i < map->ColorCount; ++i)
            out.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return out;
}

std::vector<TGIFColor> Colors(TGIFColorMap& map) {
    std::vector<TGIFColor> out;
    for (int i = 0; i < map.Count(); ++i) out.push_back(map.Entry(i));
    return out;
}

// Offsets of each image block's data (at its minimum code size byte) in a well-formed file.
struct FrameData {
    int64_t offset;
    int width, height;
    bool interlaced;
};
std::vector<FrameData> WalkFrames(const std::string& b) {
    std::vector<FrameData> frames;
    size_t p = 13;
    if (uint8_t(b[10]) & 0x80) p += 3u * (2u << (b[10] & 7));
    auto skipBlocks = [&] {
        while (p < b.size() && b[p] != 0) p += 1 + uint8_t(b[p]);
        ++p;
    };
    while (p < b.size() && b[p] != ';') {
        if (b[p] == '!') {
            p += 2;
            skipBlocks();
            continue;
        }
        const uint8_t packed = uint8_t(b[p + 9]);
        FrameData f{0, uint8_t(b[p + 5]) | uint8_t(b[p + 6]) << 8,
                    uint8_t(b[p + 7]) | uint8_t(b[p + 8]) << 8, (packed & 0x40) != 0};
        p += 10;
        if (packed & 0x80) p += 3u * (2u << (packed & 7));
        f.offset = int64_t(p);
        frames.push_back(f);
        ++p;
        skipBlocks();
    }
    return frames;
}

TEST(GifCorpus, FramesEqualGiflibs) {
    const auto files = CorpusFiles();
    ASSERT_GE(files.size(), 10u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string bytes = ReadNativeFile(path);
        const GiflibFile gif(bytes);
        ASSERT_TRUE(gif.Ok()) << "giflib error " << gif.Error();

        TGIFImage image;
        std::vector<std::string> warnings;
        image.WarningHook = [&](TGIFImage*, int, const std::string& m) { warnings.push_back(m); };
        TMemoryStream stream(bytes);
        image.LoadFromStream(stream);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        EXPECT_EQ(Colors(image.GlobalColorMap()), Colors(gif->SColorMap));

        int compared = 0;
        for (int i = 0; i < image.Count(); ++i) {
            TGIFSubImage& frame = image.Images(i);
            if (frame.Empty()) continue;
            ASSERT_LT(compared, gif->ImageCount);
            const SavedImage& theirs = gif->SavedImages[compared++];
            EXPECT_EQ(frame.Left, theirs.ImageDesc.Left);
            EXPECT_EQ(frame.Top, theirs.ImageDesc.Top);
            EXPECT_EQ(frame.Interlaced(), bool(theirs.ImageDesc.Interlace));
            EXPECT_EQ(Colors(frame.ColorMap()), Colors(theirs.ImageDesc.ColorMap));
            const std::vector<uint8_t> ours = frame.Pixels().Flatten();
            ASSERT_EQ(ours.size(),
                      size_t(theirs.ImageDesc.Width) * size_t(theirs.ImageDesc.Height));
            EXPECT_EQ(0, std::memcmp(ours.data(), theirs.RasterBits, ours.size())) << "frame " << i;
        }
        EXPECT_EQ(compared, gif->ImageCount);
    }
}

TEST(GifCorpus, FastDecoderEqualsPlainDecoder) {
    for (const std::string& path : CorpusFiles()) {
        SCOPED_TRACE(path);
        const std::string bytes = ReadNativeFile(path);
        for (const FrameData& f : WalkFrames(bytes)) {
            TMemoryStream a(bytes), b(bytes);
            a.SetPosition(f.offset);
            b.SetPosition(f.offset);
            const auto fast =
                gif::DecodeFrame(a, f.width, f.height, f.interlaced, 0, [](const char*) {
                }).Flatten();
            const ReferenceResult plain = ReferenceDecode(b, f.width, f.height, f.interlaced, 0);
            EXPECT_TRUE(fast == plain.pixels);
            EXPECT_EQ(a.Position(), plain.endPosition);
        }
    }
}

}  // namespace
}  // namespace kx::test
