#include "bitmap.h"

#include "platform/errors.h"

namespace kx {

// Placeholder until the bmp reader lands: an empty stream gives an empty bitmap.
void TBitmap::LoadFromStream(TStream& stream) {
    if (stream.Remaining() <= 0) {
        Assign(QImage());
        return;
    }
    throw EInvalidGraphic("Bitmap image is not valid");
}

}  // namespace kx
