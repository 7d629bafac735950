#include "formats.h"

#include "pictures/gif/gif.h"
#include "pictures/jpeg/jpeg.h"

namespace kx {

void RegisterPictureFormats() {
    static const bool done = [] {
        RegisterJPEG();
        RegisterGIF();
        return true;
    }();
    (void)done;
}

}  // namespace kx
