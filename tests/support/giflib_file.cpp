#include "giflib_file.h"

#include <algorithm>
#include <cstring>

namespace kx::test {

GiflibFile::GiflibFile(const std::string& bytes) : bytes_(bytes) {
    gif_ = DGifOpen(this, &GiflibFile::Read, &error_);
    if (!gif_) return;
    slurped_ = DGifSlurp(gif_) == GIF_OK;
    if (!slurped_) error_ = gif_->Error;
}

GiflibFile::~GiflibFile() {
    int ignored = 0;
    if (gif_) DGifCloseFile(gif_, &ignored);
}

int GiflibFile::Read(GifFileType* gif, GifByteType* out, int n) {
    auto* self = static_cast<GiflibFile*>(gif->UserData);
    if (n <= 0) return 0;
    const size_t count = std::min(size_t(n), self->bytes_.size() - self->pos_);
    std::memcpy(out, self->bytes_.data() + self->pos_, count);
    self->pos_ += count;
    return int(count);
}

}  // namespace kx::test
