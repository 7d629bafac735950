// Enhanced metafiles written record by record, for the tests and the benchmarks: the records
// follow a header whose bounds, frame and reference device the caller chooses.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace kx::test {

inline void Put16(std::string& s, uint32_t v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
inline void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xffff), Put16(s, v >> 16); }

// The reference device a metafile was recorded on, and the picture's bounds in its pixels.
struct EmfDevice {
    int boundsRight = 99, boundsBottom = 99;
    int handles = 16;
    int pixelsWide = 1000, pixelsHigh = 1000;
    int millimetresWide = 250, millimetresHigh = 250;
};

class EmfBuilder {
public:
    explicit EmfBuilder(EmfDevice device = {}) : device_(device) {}

    EmfBuilder& R(uint32_t type, std::initializer_list<int32_t> params) {
        std::string body;
        for (int32_t v : params) Put32(body, uint32_t(v));
        return Raw(type, body);
    }
    // The body as it is: a test may give a record a size that is not a multiple of four.
    EmfBuilder& Raw(uint32_t type, const std::string& body) {
        Put32(records_, type), Put32(records_, uint32_t(8 + body.size()));
        records_ += body;
        ++count_;
        return *this;
    }
    // The frame in hundredths of a millimetre.
    std::string Bytes(int frameRight = 2500, int frameBottom = 2500) const {
        const EmfDevice& d = device_;
        std::string eof;
        Put32(eof, 14), Put32(eof, 20), Put32(eof, 0), Put32(eof, 16), Put32(eof, 20);
        std::string h;
        Put32(h, 1), Put32(h, 108);
        for (int v : {0, 0, d.boundsRight, d.boundsBottom, 0, 0, frameRight, frameBottom})
            Put32(h, uint32_t(v));
        Put32(h, 0x464D4520), Put32(h, 0x10000);
        Put32(h, uint32_t(108 + records_.size() + eof.size())), Put32(h, uint32_t(count_ + 2));
        Put16(h, uint32_t(d.handles)), Put16(h, 0);
        Put32(h, 0), Put32(h, 0), Put32(h, 0);  // description, palette
        Put32(h, uint32_t(d.pixelsWide)), Put32(h, uint32_t(d.pixelsHigh));
        Put32(h, uint32_t(d.millimetresWide)), Put32(h, uint32_t(d.millimetresHigh));
        Put32(h, 0), Put32(h, 0), Put32(h, 0);  // pixel format, OpenGL
        Put32(h, uint32_t(d.millimetresWide * 1000)), Put32(h, uint32_t(d.millimetresHigh * 1000));
        return h + records_ + eof;
    }

private:
    EmfDevice device_;
    std::string records_;
    int count_ = 0;
};

}  // namespace kx::test
