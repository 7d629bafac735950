// One libjpeg decompression object over in-memory bytes, with the error manager that turns
// a fatal library error into EJPEG, the memory source (fatal error when empty at the start,
// a fake end-of-image marker after a premature end) and the progress hook. Nothing of it is shared
// between operations.
#pragma once
#include "pictures/graphic.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

#include <jpeglib.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

namespace kx::jpeg {

struct THeader {
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool progressive = false;
};

struct TDecodeParams {
    int scaleDenom = 1;
    bool smoothing = true;
    bool grayscale = false;
    bool eightBit = false;
    bool bestSpeed = false;
    bool progressiveDisplay = false;
    const TPalette* colormap = nullptr;  // a fixed map to quantize to (8-bit colour output)
};

// Called with the percentage, the rows decoded since the last report and the redraw hint.
using TProgressFn = std::function<void(int percent, int firstRow, int endRow, bool redraw)>;

class TDecompressor {
public:
    explicit TDecompressor(std::string_view data);
    ~TDecompressor();
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    // Header only (markers up to the first scan), for loading.
    THeader ReadHeader();

    // Decoding: set-up (after ReadHeader, or reading the header itself), then start, rows,
    // finish. Every step raises EJPEG on a library error, or passes on an error of the
    // progress function after the object is spent.
    void SetUp(const TDecodeParams& params, TProgressFn progress);
    void Start();
    // The output size, known after SetUp (before any pixel memory is taken).
    int OutputWidth() const { return static_cast<int>(cinfo_.output_width); }
    int OutputHeight() const { return static_cast<int>(cinfo_.output_height); }
    int OutputComponents() const { return cinfo_.output_components; }
    bool GrayscaleOutput() const { return cinfo_.out_color_space == JCS_GRAYSCALE; }
    bool Quantized() const { return cinfo_.quantize_colors; }
    bool BufferedImage() const { return cinfo_.buffered_image; }
    // The library's colour map as palette entries (empty without quantization).
    TPalette ColorMap() const;

    // Rows go to base + row * stride; RowsDone() counts those written, also after an error.
    void SetTarget(unsigned char* base, ptrdiff_t stride) {
        base_ = base;
        stride_ = stride;
    }
    // Buffered-image mode: one full output pass per scan that has arrived; afterPass runs
    // after each (the caller refreshes the palette). Then the final pass is started.
    void OutputScans(const std::function<void()>& afterPass);
    void ReadRemainingRows();
    void Finish();
    int RowsDone() const { return static_cast<int>(rowsDone_); }

private:
    friend struct TCallbacks;
    using Step = void (*)(TDecompressor*);
    bool Guard(Step step);      // runs step under setjmp; false after a failure (err_.failure)
    void Run(Step step);        // Guard, then raises the failure
    int OnProgress() noexcept;  // 0, or the failure that ends decoding

    struct ErrorManager {
        jpeg_error_mgr pub;
        jmp_buf jump;
        int failure;
    };
    struct Source {
        jpeg_source_mgr pub;
        bool startOfFile;
    };

    jpeg_decompress_struct cinfo_{};
    ErrorManager err_{};
    Source src_{};
    jpeg_progress_mgr progressMgr_{};
    TDecodeParams params_;
    int consumed_ = 0;  // the last jpeg_consume_input result (buffered-image mode)
    std::string_view data_;
    size_t pos_ = 0;
    bool spent_ = false;       // a failure left the object usable only for destruction
    bool headerDone_ = false;  // the object is created and the header read
    std::exception_ptr pending_;

    unsigned char* base_ = nullptr;
    ptrdiff_t stride_ = 0;
    unsigned rowsDone_ = 0;

    TProgressFn progress_;
    bool progressStarted_ = false;
    uint32_t lastTime_ = 0;
    int lastPercent_ = 0;
    int lastRow_ = 0;

    J_DCT_METHOD finalDct_ = JDCT_FLOAT;
    bool finalTwoPass_ = true;
    J_DITHER_MODE finalDither_ = JDITHER_FS;
};

// The clock of the progress hook (milliseconds).
uint32_t Ticks();

// Failures that are not library errors (library message codes are never negative).
constexpr int kProgressFailed = -1;
constexpr int kTooManyScans = -2;
// More scans than any encoder writes: a bound on the work a hostile file can cause.
constexpr int kMaxScans = 500;

}  // namespace kx::jpeg
