// Enhanced metafiles: the input becomes a file whose header passes the recognition test
// (type, signature, total size), so that the bytes reach the header checks and the player.
#include "metafile_target.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() > 100) {
        auto put32 = [&bytes](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xff);
        };
        put32(0, 1);
        put32(40, 0x464D4520);
        put32(48, uint32_t(bytes.size()));
    }
    LoadAndDrawMetafile(std::move(bytes));
    return 0;
}
