// The frame decoder: hand-made code streams for the rules that matter, and the fast decoder
// against the plain reference on damaged data.
#include "gif_writer.h"
#include "reference_lzw.h"

#include "pictures/gif/lzw.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <random>

namespace kx::test {
namespace {

struct Decoded {
    std::vector<uint8_t> pixels;
    std::vector<std::string> warnings;
    std::string error;
    int64_t endPosition = 0;
};

Decoded Fast(const std::string& bytes, int width, int height, bool interlaced = false,
             uint8_t fill = 0) {
    TMemoryStream stream(bytes);
    Decoded d;
    try {
        d.pixels =
            gif::DecodeFrame(stream, width, height, interlaced, fill, [&](const char* message) {
                d.warnings.push_back(message);
            }).Flatten();
    } catch (const GIFException& e) {
        d.error = e.Message();
    }
    d.endPosition = stream.Position();
    return d;
}

// Decodes with both decoders, checks that they agree, and returns the fast one's result.
Decoded Both(const std::string& bytes, int width, int height, bool interlaced = false,
             uint8_t fill = 0) {
    Decoded fast = Fast(bytes, width, height, interlaced, fill);
    TMemoryStream stream(bytes);
    ReferenceResult plain = ReferenceDecode(stream, width, height, interlaced, fill);
    EXPECT_EQ(fast.error, plain.error);
    EXPECT_EQ(fast.warnings, plain.warnings);
    if (fast.error.empty()) {
        EXPECT_EQ(fast.pixels, plain.pixels);
        EXPECT_EQ(fast.endPosition, plain.endPosition);
    }
    return fast;
}

std::string Codes(int minSize, const std::vector<std::pair<int, int>>& codes) {
    CodePacker packer;
    for (auto [code, width] : codes) packer.Put(code, width);
    return char(minSize) + SubBlocks(packer.Finish());
}

std::vector<uint8_t> Pattern(int count, int colours, int seed = 1) {
    std::vector<uint8_t> p(static_cast<size_t>(count));
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (int i = 0; i < count; ++i)
        p[size_t(i)] = uint8_t((i / 3 + (rng() % 4 == 0 ? rng() : 0)) % colours);
    return p;
}

TEST(GifDecoder, HandMadeCodeStreams) {
    const std::vector<uint8_t> image = Pattern(12 * 10, 4);
    const std::string lzw = LzwEncode(image, 2);
    std::vector<uint8_t> noise(128 * 128);  // enough codes to fill the table
    std::mt19937 rng(5);
    for (uint8_t& v : noise) v = uint8_t(rng());
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        std::vector<uint8_t> want;
    } cases[] = {
        // clear, 1, then 6 and 7 each equal to the next free entry; 7 makes the width 4.
        {"code equal to next free",
         Codes(2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}),
         6,
         {1, 1, 1, 1, 1, 1}},
        {"leading clear", char(2) + SubBlocks(lzw), 12, image},
        {"no leading clear", char(2) + SubBlocks(LzwEncode(image, 2, {.leadingClear = false})), 12,
         image},
        {"no end code, no terminator",
         char(2) + SubBlocks(LzwEncode(image, 2, {.endCode = false}), 255, false), 12, image},
        {"sub-blocks of one byte", char(2) + SubBlocks(lzw, 1), 12, image},
        {"minimum code size 9 read as 8", char(9) + SubBlocks(LzwEncode(image, 8)), 12, image},
        {"table full without a clear",
         char(8) + SubBlocks(LzwEncode(noise, 8, {.clearWhenFull = false})), 128, noise},
        {"table full, then a clear", char(8) + SubBlocks(LzwEncode(noise, 8)), 128, noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Both(c.bytes, c.width, int(c.want.size()) / c.width);
        EXPECT_EQ(d.pixels, c.want);
        EXPECT_EQ(d.warnings, std::vector<std::string>{});
        EXPECT_EQ(d.endPosition, int64_t(c.bytes.size()));
    }
}

TEST(GifDecoder, MinimumCodeSizeOneUsesClearTwoEndThree) {
    // 1-bit colours: clear 2, end 3, codes start 2 bits wide.
    const std::vector<uint8_t> image = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(Both(Codes(1, {{2, 2}, {0, 2}, {1, 2}, {1, 2}, {3, 3}}), 3, 1).pixels,
              (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(Both(char(1) + SubBlocks(LzwEncode(image, 1)), 4, 4).pixels, image);
}

TEST(GifDecoder, InterlacedFramesFillEveryRowOnce) {
    for (int height : {1, 2, 3, 5, 8, 9, 17}) {
        SCOPED_TRACE(height);
        const int width = 3;
        std::vector<uint8_t> rows;
        for (int y = 0; y < height; ++y) rows.insert(rows.end(), width, uint8_t(y + 1));
        GifBuilder b;
        b.Image(0, 0, width, height, rows, 5, true);
        const std::string data = b.Bytes().substr(10);
        EXPECT_EQ(Both(data, width, height, true, 0xEE).pixels, rows);
    }
}

TEST(GifDecoder, StreamEndsInsideData) {
    // A size byte promising 200 bytes of which 50 remain: a warning, and the 50 bytes decode.
    const std::vector<uint8_t> image = Pattern(40 * 40, 16, 7);
    const std::string lzw = LzwEncode(image, 4);
    ASSERT_GT(lzw.size(), 50u);
    const std::string bytes = std::string("\x04\xC8", 2) + lzw.substr(0, 50);
    Decoded d = Both(bytes, 40, 40, false, 9);
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Premature end of data"});
    size_t same = 0;
    while (same < image.size() && d.pixels[same] == image[same]) ++same;
    EXPECT_GT(same, 50u);
    EXPECT_LT(same, image.size());
    EXPECT_EQ(d.pixels.back(), 9);  // never reached: the fill index

    // The image data ends at once: the frame keeps the fill.
    EXPECT_EQ(Both("", 2, 2, false, 3).pixels, std::vector<uint8_t>(4, 3));
}

TEST(GifDecoder, EndCodeSkipsTheRemainingSubBlocks) {
    const std::vector<uint8_t> image = Pattern(8 * 8, 4);
    const std::string bytes =
        char(2) + SubBlocks(LzwEncode(image, 2), 255, false) + "\x03xyz\x02pq" + '\0' + "!";
    Decoded d = Both(bytes, 8, 8);
    EXPECT_EQ(d.pixels, image);
    EXPECT_EQ(d.endPosition, int64_t(bytes.size()) - 1);
}

TEST(GifDecoder, CodesAfterTheLastBitWarnOfUnderRun) {
    // 8-bit codes ending exactly with the data: the request after the last code and the
    // extra one after the pixel loop both find no bits left.
    Decoded d = Both(std::string("\x07\x04\x80\x01\x02\x03\x00", 7), 5, 1, false, 0);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(d.warnings, std::vector<std::string>(2, "Decoder bit buffer under-run"));
}

TEST(GifDecoder, TableLoopsAreErrors) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> codes;
    } cases[] = {
        // 7 arrives beyond the table, so the entry 7 is later made its own prefix.
        {"entry is its own prefix", {{4, 3}, {1, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}}},
        // After the clear comes 7: entries 6 and 7 end up as each other's prefix.
        {"two entries in a ring", {{4, 3}, {7, 3}, {6, 3}, {1, 3}, {6, 4}, {5, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Both(Codes(2, c.codes), 40, 40).error, "Circular decoder table entry");
    }
}

TEST(GifDecoder, HugeDeclaredSizeCostsOnlyWhatTheDataHolds) {
    const std::string bytes = char(2) + SubBlocks(LzwEncode(Pattern(100, 4), 2));
    TMemoryStream stream(bytes);
    gif::FramePixels p = gif::DecodeFrame(stream, 65535, 65535, false, 1, [](const char*) {});
    EXPECT_EQ(p.StoredRows(), 1);
    EXPECT_EQ(p.Row(0)[99], Pattern(100, 4)[99]);
    EXPECT_EQ(p.Row(0)[100], 1);
    EXPECT_EQ(p.Row(65534)[65534], 1);
    EXPECT_EQ(stream.Position(), int64_t(bytes.size()));
}

TEST(GifDecoder, AgreesWithThePlainDecoderOnDamagedData) {
    // Random code bytes with random sub-block sizes and minimum code sizes: the fast paths
    // must give the same pixels, warnings, errors and end position as the plain loop.
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(1, char(rng() % 10));
        const int blocks = int(rng() % 4);
        for (int b = 0; b < blocks; ++b) {
            const int size = 1 + int(rng() % (rng() % 3 == 0 ? 4 : 255));
            bytes += char(size);
            const int real = rng() % 8 == 0 ? int(rng() % size) : size;
            for (int i = 0; i < real; ++i)
                bytes += char(rng() % 5 == 0 ? (rng() % 2 ? 0xFF : 0) : rng());
        }
        if (rng() % 2) bytes += '\0';
        bytes += "\x21\x3b";
        const int width = 1 + int(rng() % 40), height = 1 + int(rng() % 40);
        SCOPED_TRACE(round);
        Both(bytes, width, height, rng() % 3 == 0, uint8_t(rng()));
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace kx::test
