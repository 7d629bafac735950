#include "formats.h"

#ifdef KODARIX_HAVE_JPEG
#include "pictures/jpeg/jpeg.h"
#endif
#ifdef KODARIX_HAVE_GIF
#include "pictures/gif/gif.h"
#endif

namespace kx {

void RegisterPictureFormats() {
    static const bool done = [] {
#ifdef KODARIX_HAVE_JPEG
        RegisterJPEG();
#endif
#ifdef KODARIX_HAVE_GIF
        RegisterGIF();
#endif
        return true;
    }();
    (void)done;
}

}  // namespace kx
