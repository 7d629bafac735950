#include "drawing.h"
#include "fixture_files.h"
#include "pictures/jpeg/jpeg.h"
#include "pictures/picture.h"
#include "pictures/registry.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "recording.h"
#include "reference_decoder.h"

#include <gtest/gtest.h>

#include <jerror.h>
#include <jpeglib.h>
#include <stdio.h>

#include <memory>
#include <set>

namespace kx {
namespace {

std::string FixturePath(const std::string& name) {
    return std::string(KODARIX_TEST_DATA) + "/" + name;
}
std::string Fixture(const std::string& name) { return test::ReadNativeFile(FixturePath(name)); }

void RegisterOnce() {
    static const bool done = [] {
        RegisterJPEG();
        return true;
    }();
    (void)done;
}

constexpr auto Loaded = &test::LoadGraphic<TJPEGImage>;

std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

std::string JpegError(int code) { return Format("JPEG error #%d", static_cast<long long>(code)); }

// A surface larger than the picture, filled with a colour no decoded pixel is compared to.
struct Surface {
    static constexpr QRgb kBackground = 0xff12ab34;
    explicit Surface(int w, int h) : image(w + 3, h + 2, QImage::Format_RGB32), canvas(&image) {
        image.fill(kBackground);
    }
    QImage image;
    TCanvas canvas;
};

using test::ScreenDepth;

// The first difference between our bitmap and libjpeg's own output, or "".
std::string FirstDifference(const QImage& ours, const test::ReferenceImage& ref) {
    if (ref.errorCode) return "reference decode failed with " + std::to_string(ref.errorCode);
    if (ours.width() != ref.width || ours.height() != ref.height)
        return "size " + std::to_string(ours.width()) + "x" + std::to_string(ours.height()) +
               ", want " + std::to_string(ref.width) + "x" + std::to_string(ref.height);
    if (ref.components == 1) {
        if (ours.format() != QImage::Format_Indexed8) return "not an 8-bit bitmap";
        const QList<QRgb> table = ours.colorTable();
        if (std::vector<QRgb>(table.begin(), table.end()) != ref.colormap)
            return "palette differs from the colour map";
    } else if (ours.format() != QImage::Format_RGB32) {
        return "not a 24-bit colour bitmap";
    }
    for (int y = 0; y < ref.height; ++y) {
        const uchar* row = ours.constScanLine(y);
        for (int x = 0; x < ref.width; ++x) {
            const unsigned char* want =
                &ref.pixels[(static_cast<size_t>(y) * ref.width + x) * ref.components];
            if (ref.components == 1) {
                if (row[x] != want[0])
                    return "index at (" + std::to_string(x) + "," + std::to_string(y) + ") " +
                           std::to_string(row[x]) + ", want " + std::to_string(want[0]);
            } else {
                const QRgb got = reinterpret_cast<const QRgb*>(row)[x];
                if (got != qRgb(want[2], want[1], want[0]))
                    return "pixel at (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
    }
    return "";
}

// What Draw put on the surface: the bitmap's pixels at the top-left, nothing around them.
std::string DrawnDifference(const Surface& s, const QImage& bitmap) {
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < s.image.height(); ++y)
        for (int x = 0; x < s.image.width(); ++x) {
            const bool inside = x < rgb.width() && y < rgb.height();
            const QRgb want = inside ? rgb.pixel(x, y) : Surface::kBackground;
            if (s.image.pixel(x, y) != want)
                return "surface at (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    return "";
}

// Bytes of the frame header (SOF0/SOF2) marker segment, found by walking the segments.
size_t FrameHeaderOffset(const std::string& jpeg) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uchar>(jpeg[pos]) == 0xFF) {
        const uchar marker = static_cast<uchar>(jpeg[pos + 1]);
        if (marker == 0xC0 || marker == 0xC2) return pos;
        pos += 2 + (static_cast<uchar>(jpeg[pos + 2]) << 8 | static_cast<uchar>(jpeg[pos + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return 0;
}

TEST(JPEGRegistration, JpegAndJpgChooseTheClassUntilUnregistered) {
    RegisterOnce();
    TFileFormatsList& list = TFileFormatsList::Instance();
    int rows = 0;
    for (const TFileFormat& f : list.Rows())
        if (f.graphicClass == &TJPEGImage::ClassRef()) {
            EXPECT_TRUE(f.extension == "jpeg" || f.extension == "jpg") << f.extension;
            EXPECT_EQ(f.description, "JPEG Image File");
            ++rows;
        }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(list.FindExt("JPG"), &TJPEGImage::ClassRef());
    EXPECT_EQ(list.FindExt("Jpeg"), &TJPEGImage::ClassRef());

    std::unique_ptr<TGraphic> fresh = TJPEGImage::ClassRef().create();
    EXPECT_TRUE(fresh->Empty());
    EXPECT_EQ(fresh->Width(), 0);

    UnregisterJPEG();
    EXPECT_EQ(list.FindExt("jpg"), nullptr);
    EXPECT_EQ(list.FindExt("jpeg"), nullptr);
    RegisterJPEG();
}

TEST(JPEGLoad, SizeAndKindKnownBeforeAnyDrawing) {
    struct Case {
        const char* file;
        int width, height;
        bool grayscale, progressive;
    };
    const Case cases[] = {
        {"baseline420.jpg", 123, 77, false, false},
        {"full444.jpg", 123, 77, false, false},
        {"progressive.jpg", 123, 77, false, true},
        {"grayscale.jpg", 123, 77, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TJPEGImage jpeg;
        int changes = 0;
        jpeg.OnChange = [&](TGraphic*) { ++changes; };
        jpeg.LoadFromFile(FixturePath(c.file));
        EXPECT_EQ(jpeg.Width(), c.width);
        EXPECT_EQ(jpeg.Height(), c.height);
        EXPECT_EQ(jpeg.Data().grayscale, c.grayscale);
        EXPECT_EQ(jpeg.Settings().ProgressiveEncoding, c.progressive);
        EXPECT_FALSE(jpeg.Empty());
        EXPECT_TRUE(jpeg.PaletteModified);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(jpeg.DecodedBitmap(), nullptr) << "decoded at load";
    }
}

// A stream that promises more bytes than it gives.
class ShortStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int64_t Size() const override { return TMemoryStream::Size() + 10; }
};

TEST(JPEGLoad, RejectedFilesFailTheLoad) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"GIF file named .jpg", Fixture("gif_named.jpg"), JpegError(JERR_NO_SOI)},
        {"start marker only", std::string("\xFF\xD8", 2), JpegError(JERR_NO_IMAGE)},
        {"CMYK", Fixture("cmyk.jpg"),
         "JPEG images with four color components (CMYK, YCCK) are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        TMemoryStream stream(c.bytes);
        try {
            jpeg.LoadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    TJPEGImage jpeg;
    ShortStream shortStream(Fixture("baseline420.jpg"));
    EXPECT_THROW(jpeg.LoadFromStream(shortStream), EReadError);
}

TEST(JPEGLoad, FailedLoadKeepsThePreviousPicture) {
    RegisterOnce();
    test::TempDir dir;
    dir.Write("gif.jpg", Fixture("gif_named.jpg"));
    TPicture picture;
    picture.LoadFromFile(FixturePath("baseline420.jpg"));
    TGraphic* before = picture.Graphic();
    EXPECT_EQ(Message([&] { picture.LoadFromFile(dir.path() + "gif.jpg"); }),
              JpegError(JERR_NO_SOI));
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 123);
}

TEST(JPEGDraw, EmptyFileReportsOnceThenDrawsNothing) {
    RegisterOnce();
    test::TempDir dir;
    dir.Write("empty.jpg", "");
    TPicture picture;
    picture.LoadFromFile(dir.path() + "empty.jpg");
    TGraphic& jpeg = *picture.Graphic();
    EXPECT_EQ(jpeg.Width(), 0);
    EXPECT_EQ(jpeg.Height(), 0);
    EXPECT_FALSE(jpeg.Empty());

    Surface s(4, 4);
    EXPECT_EQ(Message([&] { jpeg.Draw(s.canvas, Bounds(0, 0, jpeg.Width(), jpeg.Height())); }),
              JpegError(JERR_INPUT_EMPTY));
    for (int paint = 0; paint < 2; ++paint)
        EXPECT_EQ(Message([&] { jpeg.Draw(s.canvas, Bounds(0, 0, jpeg.Width(), jpeg.Height())); }),
                  "(no error)");
    EXPECT_EQ(DrawnDifference(s, QImage()), "");
}

TEST(JPEGDecode, BitmapIsWhatLibjpegGivesWithTheSameSettings) {
    struct Case {
        const char* file;
        TJPEGPixelFormat format;
        size_t keep;  // bytes kept of the file, 0 = all (a truncated file draws without error)
        bool bestSpeed = false;
        bool progressiveDisplay = false;
    };
    using PF = TJPEGPixelFormat;
    const Case cases[] = {
        {"baseline420.jpg", PF::jf24Bit, 0},
        {"full444.jpg", PF::jf24Bit, 0},
        {"progressive.jpg", PF::jf24Bit, 0},
        {"grayscale.jpg", PF::jf24Bit, 0},
        {"baseline420.jpg", PF::jf8Bit, 0},
        {"progressive.jpg", PF::jf8Bit, 0},
        {"baseline420.jpg", PF::jf8Bit, 0, true},
        {"progressive.jpg", PF::jf24Bit, 0, false, true},
        {"progressive.jpg", PF::jf8Bit, 0, false, true},
        {"baseline420.jpg", PF::jf24Bit, 1500},
        {"progressive.jpg", PF::jf24Bit, 1200},
        {"grayscale.jpg", PF::jf24Bit, 900},
    };
    for (const Case& c : cases) {
        std::string bytes = Fixture(c.file);
        if (c.keep) bytes.resize(c.keep);
        SCOPED_TRACE(std::string(c.file) + (c.format == PF::jf8Bit ? " 8-bit" : " 24-bit") +
                     (c.keep ? " cut at " + std::to_string(c.keep) : "") +
                     (c.bestSpeed ? " best speed" : "") +
                     (c.progressiveDisplay ? " progressive display" : ""));
        // The pixels are kept past the picture (a copy of the bitmap outlives it).
        QImage ours;
        std::unique_ptr<Surface> s;
        {
            TJPEGImage jpeg;
            jpeg.Settings().PixelFormat = c.format;
            jpeg.Settings().ProgressiveDisplay = c.progressiveDisplay;
            if (c.bestSpeed) jpeg.Settings().Performance = TJPEGPerformance::jpBestSpeed;
            TMemoryStream stream(bytes);
            jpeg.LoadFromStream(stream);
            s = std::make_unique<Surface>(jpeg.Width(), jpeg.Height());
            ASSERT_NO_THROW(jpeg.Draw(s->canvas, Bounds(0, 0, jpeg.Width(), jpeg.Height())));
            ASSERT_NE(jpeg.DecodedBitmap(), nullptr);
            ours = jpeg.DecodedBitmap()->Image();
        }

        test::ReferenceSettings settings;
        settings.eightBit = c.format == PF::jf8Bit;
        settings.bestSpeed = c.bestSpeed;
        EXPECT_EQ(FirstDifference(ours, test::ReferenceDecode(bytes, settings)), "");
        EXPECT_EQ(DrawnDifference(*s, ours), "");
    }
}

TEST(JPEGDecode, GrayscaleGivesAtMost236GreyLevelsOnATrueColourDisplay) {
    ScreenDepth depth(32);
    auto jpeg = Loaded(Fixture("grayscale.jpg"));
    int changes = 0;
    jpeg->OnChange = [&](TGraphic*) { ++changes; };
    jpeg->DIBNeeded();
    const QImage& image = jpeg->DecodedBitmap()->Image();
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    const QList<QRgb> table = image.colorTable();
    EXPECT_GT(table.size(), 1);
    EXPECT_LE(table.size(), 236);
    for (QRgb c : table)
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << std::hex << c;
    std::set<int> used;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) used.insert(image.constScanLine(y)[x]);
    EXPECT_LT(*used.rbegin(), table.size());
    ASSERT_NE(jpeg->Palette(), nullptr);
    EXPECT_EQ(*jpeg->Palette(), std::vector<QRgb>(table.begin(), table.end()));
    EXPECT_TRUE(jpeg->PaletteModified);
    EXPECT_EQ(changes, 1);
}

struct ProgressLog {
    struct Entry {
        TProgressStage stage;
        int percent;
        bool redraw;
        TRect rect;
    };
    std::vector<Entry> entries;
    TGraphic::ProgressListener Listener() {
        return [this](TGraphic*, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                      const std::string&) {
            entries.push_back({stage, percent, redraw, rect});
        };
    }
    int Count(TProgressStage stage) const {
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [&](const Entry& e) { return e.stage == stage; }));
    }
};

uint32_t g_fakeNow = 0;
uint32_t FakeClock() { return g_fakeNow += 600; }  // every call half a second and more later

class FakeClockScope {
public:
    FakeClockScope() { SetJPEGTickSource(&FakeClock); }
    ~FakeClockScope() { SetJPEGTickSource(nullptr); }
};

TEST(JPEGDecode, ProgressIsReportedWhileDecodingOnce) {
    FakeClockScope clock;
    auto jpeg = Loaded(Fixture("progressive.jpg"));
    jpeg->PaletteModified = false;  // as the picture box leaves it after the load
    ProgressLog log;
    jpeg->OnProgress = log.Listener();
    Surface s(jpeg->Width(), jpeg->Height());
    jpeg->Draw(s.canvas, Bounds(0, 0, jpeg->Width(), jpeg->Height()));
    jpeg->Draw(s.canvas, Bounds(0, 0, jpeg->Width(), jpeg->Height()));

    ASSERT_GE(log.entries.size(), 4u);
    EXPECT_EQ(log.Count(TProgressStage::psStarting), 1);
    EXPECT_EQ(log.Count(TProgressStage::psEnding), 1);
    EXPECT_EQ(log.entries.front().stage, TProgressStage::psStarting);
    EXPECT_EQ(log.entries.front().percent, 0);
    EXPECT_EQ(log.entries.back().stage, TProgressStage::psEnding);
    EXPECT_EQ(log.entries.back().percent, 100);
    EXPECT_FALSE(log.entries.back().redraw);  // 24-bit: no palette to realise
    int last = 0;
    for (size_t i = 1; i + 1 < log.entries.size(); ++i) {
        const ProgressLog::Entry& e = log.entries[i];
        EXPECT_EQ(e.stage, TProgressStage::psRunning);
        EXPECT_GT(e.percent, last) << "report " << i << " repeats or goes back";
        EXPECT_LT(e.percent, 100);
        last = e.percent;
        EXPECT_TRUE(e.rect.Top >= 0 && e.rect.Top <= e.rect.Bottom && e.rect.Bottom <= 77)
            << e.rect.Top << ".." << e.rect.Bottom;
        EXPECT_EQ(e.redraw, e.rect.Height() >= 4);
    }

    // The real clock: decoding this small file takes far less than half a second.
    SetJPEGTickSource(nullptr);
    auto quick = Loaded(Fixture("progressive.jpg"));
    ProgressLog quickLog;
    quick->OnProgress = quickLog.Listener();
    quick->DIBNeeded();
    EXPECT_EQ(quickLog.Count(TProgressStage::psRunning), 0);
}

TEST(JPEGDecode, ErrorsWhileDecodingAreRaisedOnceAndTheRowsStay) {
    // A second frame header after the image data: libjpeg fails while finishing, after all
    // rows have been output.
    const std::string clean = Fixture("baseline420.jpg");
    const size_t sof = FrameHeaderOffset(clean);
    const size_t sofLength =
        2 + (static_cast<uchar>(clean[sof + 2]) << 8 | static_cast<uchar>(clean[sof + 3]));
    const std::string damaged =
        clean.substr(0, clean.size() - 2) + clean.substr(sof, sofLength) + "\xFF\xD9";

    struct Throwing : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool listenerThrows;
        std::string message;
    };
    const Case cases[] = {
        {"library error after the rows", damaged, false, JpegError(JERR_SOF_DUPLICATE)},
        {"progress listener error", Fixture("baseline420.jpg"), true, "listener"},
    };
    FakeClockScope clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto jpeg = Loaded(c.bytes);
        ProgressLog log;
        auto record = log.Listener();
        jpeg->OnProgress = [&](TGraphic* g, TProgressStage stage, int percent, bool redraw,
                               const TRect& r, const std::string& m) {
            record(g, stage, percent, redraw, r, m);
            if (c.listenerThrows && stage == TProgressStage::psRunning &&
                log.Count(TProgressStage::psRunning) == 2)
                throw Throwing("listener");
        };
        Surface s(123, 77);
        std::string message = "(no error)";
        try {
            jpeg->Draw(s.canvas, Bounds(0, 0, 123, 77));
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        // Nothing is drawn before the error (the picture box relies on it).
        EXPECT_EQ(DrawnDifference(s, QImage()), "");
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back().stage, TProgressStage::psEnding);
        EXPECT_EQ(log.entries.back().percent, 0);
        ASSERT_NE(jpeg->DecodedBitmap(), nullptr);
        const QImage partial = jpeg->DecodedBitmap()->Image();
        EXPECT_EQ(partial.size(), QSize(123, 77));

        EXPECT_NO_THROW(
            jpeg->Draw(s.canvas, Bounds(0, 0, 123, 77)));  // later paints: silent, no new decoding
        EXPECT_EQ(log.Count(TProgressStage::psStarting), 1);
        EXPECT_EQ(DrawnDifference(s, partial), "");
        if (!c.listenerThrows) {
            EXPECT_EQ(FirstDifference(partial, test::ReferenceDecode(clean, {})), "");
        }
    }
}

TEST(JPEGPalette, HalftoneBeforeDecodingOnlyOnPaletteDisplays) {
    const std::string bytes = Fixture("baseline420.jpg");
    {
        ScreenDepth depth(32);
        auto jpeg = Loaded(bytes);
        EXPECT_EQ(jpeg->Palette(), nullptr);
    }
    ScreenDepth depth(8);
    {  // 24-bit output: a halftone palette until decoded, then none
        auto jpeg = Loaded(bytes);
        jpeg->Settings().PixelFormat = TJPEGPixelFormat::jf24Bit;
        const HPALETTE halftone = jpeg->Palette();
        ASSERT_NE(halftone, nullptr);
        EXPECT_EQ(halftone->size(), 236u);
        EXPECT_EQ(jpeg->Palette(), halftone);
        jpeg->DIBNeeded();
        EXPECT_EQ(jpeg->DecodedBitmap()->Image().format(), QImage::Format_RGB32);
        EXPECT_EQ(jpeg->Palette(), nullptr);
    }
    {  // 8-bit output: none until decoded, then the library's colour map
        auto jpeg = Loaded(bytes);
        jpeg->Settings().PixelFormat = TJPEGPixelFormat::jf8Bit;
        EXPECT_EQ(jpeg->Palette(), nullptr);
        jpeg->PaletteModified = false;
        ProgressLog log;
        jpeg->OnProgress = log.Listener();
        jpeg->DIBNeeded();
        ASSERT_NE(jpeg->Palette(), nullptr);
        EXPECT_LE(jpeg->Palette()->size(), 236u);
        EXPECT_TRUE(jpeg->PaletteModified);
        EXPECT_TRUE(log.entries.back().redraw);  // the new palette should be realised
    }
    {  // a halftone palette handed out earlier is what 8-bit output is quantized to
        auto jpeg = Loaded(bytes);
        const HPALETTE halftone = jpeg->Palette();
        jpeg->Settings().PixelFormat = TJPEGPixelFormat::jf8Bit;
        jpeg->DIBNeeded();
        EXPECT_EQ(jpeg->Palette(), halftone);
        test::ReferenceSettings settings;
        settings.eightBit = true;
        settings.colormap = halftone.get();
        EXPECT_EQ(
            FirstDifference(jpeg->DecodedBitmap()->Image(), test::ReferenceDecode(bytes, settings)),
            "");
    }
}

TEST(JPEGDecode, HugeDeclaredSizeIsRefusedWithoutTakingTheMemory) {
    std::string bytes = Fixture("baseline420.jpg");
    const size_t sof = FrameHeaderOffset(bytes);
    bytes[sof + 5] = bytes[sof + 7] = '\xFD';  // height and width 65000 (0xFDE8)
    bytes[sof + 6] = bytes[sof + 8] = '\xE8';
    auto jpeg = Loaded(bytes);
    EXPECT_EQ(jpeg->Width(), 65000);
    Surface s(2, 2);
    EXPECT_EQ(Message([&] { jpeg->Draw(s.canvas, Bounds(0, 0, 2, 2)); }),
              "JPEG image too large to decode (65000 x 65000 pixels)");
    EXPECT_EQ(Message([&] { jpeg->Draw(s.canvas, Bounds(0, 0, 2, 2)); }), "(no error)");
    EXPECT_EQ(jpeg->Width(), 0);
}

// The first scan of a progressive file, start-of-scan marker to the next marker.
std::string FirstScan(const std::string& jpeg) {
    const size_t sos = jpeg.find("\xFF\xDA");
    size_t end =
        sos + 2 + (static_cast<uchar>(jpeg[sos + 2]) << 8 | static_cast<uchar>(jpeg[sos + 3]));
    while (end + 1 < jpeg.size() && !(static_cast<uchar>(jpeg[end]) == 0xFF && jpeg[end + 1] != 0 &&
                                      (static_cast<uchar>(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    return jpeg.substr(sos, end - sos);
}

TEST(JPEGDecode, ScanCountIsBounded) {
    // Repeating a scan costs a full pass over the picture's coefficients each time; libjpeg
    // only warns about it. A few hundred repeats of a large picture would run for minutes.
    const std::string file = Fixture("progressive.jpg");
    const std::string scan = FirstScan(file);
    const size_t after = file.find(scan) + scan.size();
    struct Case {
        int repeats;
        std::string message;
    };
    const Case cases[] = {{100, "(no error)"}, {600, "JPEG image has too many scans"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeats);
        std::string bytes = file.substr(0, after);
        for (int i = 0; i < c.repeats; ++i) bytes += scan;
        bytes += file.substr(after);
        auto jpeg = Loaded(bytes);
        Surface s(jpeg->Width(), jpeg->Height());
        EXPECT_EQ(
            Message([&] { jpeg->Draw(s.canvas, Bounds(0, 0, jpeg->Width(), jpeg->Height())); }),
            c.message);
    }
}

}  // namespace
}  // namespace kx
