// Placeable Windows metafiles: the first 10 bytes give the bounding box and units per inch
// of a placeable header with the right key and checksum; the rest is the metafile itself.
#include "metafile_target.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    std::string bytes("\xD7\xCD\xC6\x9A\0\0", 6);
    bytes.append(reinterpret_cast<const char*>(data), 10);
    bytes.append(4, '\0');
    uint16_t check = 0;
    for (size_t i = 0; i < 20; i += 2)
        check ^= uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    bytes += char(check & 0xff);
    bytes += char(check >> 8);
    bytes.append(reinterpret_cast<const char*>(data) + 10, size - 10);
    LoadAndDrawMetafile(std::move(bytes));
    return 0;
}
