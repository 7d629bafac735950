// giflib's reading of a GIF held in memory: the independent decoder that the GIF tests
// compare with and the benchmarks race against. Never part of the program.
#pragma once
#include <gif_lib.h>

#include <string>

namespace kx::test {

class GiflibFile {
public:
    // Opens and slurps the whole file (DGifOpen + DGifSlurp); `bytes` must outlive the object.
    explicit GiflibFile(const std::string& bytes);
    ~GiflibFile();
    GiflibFile(const GiflibFile&) = delete;
    GiflibFile& operator=(const GiflibFile&) = delete;

    // True when giflib read the whole file.
    bool Ok() const { return gif_ && slurped_; }
    // giflib's error code of a failed open or read (0 when none).
    int Error() const { return error_; }
    // The file as giflib read it; null when the open failed.
    const GifFileType* operator->() const { return gif_; }
    const GifFileType* Get() const { return gif_; }

private:
    static int Read(GifFileType* gif, GifByteType* out, int n);

    const std::string& bytes_;
    size_t pos_ = 0;
    int error_ = 0;
    bool slurped_ = false;
    GifFileType* gif_ = nullptr;
};

}  // namespace kx::test
