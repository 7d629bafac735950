#include "reference_lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kx::test {

namespace {

constexpr int kNoData = -1, kEnd = -2;

struct Plain {
    TStream& s;
    std::vector<std::string>& warnings;
    Plain(TStream& stream, std::vector<std::string>& w) : s(stream), warnings(w) {}

    uint8_t buf[300] = {};
    int cur = 0, last = 0, valid = 2;
    bool term = false, firstRequest = true;
    int minSize = 0, clear = 0, end = 0, width = 0, next = 0, limit = 0, first = 0, old = 0;
    uint16_t prefix[4096] = {}, suffix[4096] = {};
    uint16_t stack[8192];
    int sp = 0;

    int ReadSubBlock() {  // one size byte and its bytes; -1 at the end of the stream
        uint8_t size;
        if (s.Read(&size, 1) != 1) return -1;
        buf[0] = buf[valid - 2];
        buf[1] = buf[valid - 1];
        if (size == 0) term = true;
        int count = size;
        if (count > s.Remaining()) {
            warnings.push_back("Premature end of data");
            count = int(s.Remaining());
        }
        s.Read(buf + 2, size_t(count));
        valid = count + 2;
        cur = cur - last + 16;
        last = valid * 8;
        return count;
    }

    int Code() {
        if (firstRequest) {
            firstRequest = false;
            return clear;
        }
        if (cur + width >= last) {
            if (term) {
                if (cur >= last) warnings.push_back("Decoder bit buffer under-run");
                return kNoData;
            }
            do {
                if (ReadSubBlock() < 0) return kNoData;
            } while (cur + width > last && !term);
            if (cur + width > last) return kNoData;
        }
        int code = 0;
        for (int i = 0; i < width; ++i, ++cur)
            if (buf[cur / 8] & (1 << (cur % 8))) code |= 1 << i;
        return code;
    }

    void Push(int v) {
        if (sp == 8192) throw std::string("Circular decoder table entry");
        stack[sp++] = uint16_t(v);
    }

    int Value() {
        if (sp > 0) return stack[--sp];
        int code = Code();
        if (code == kNoData) return kNoData;
        if (code == clear) {
            for (int i = 0; i < clear; ++i) prefix[i] = 0, suffix[i] = uint16_t(i);
            for (int i = clear; i < 4096; ++i) prefix[i] = suffix[i] = 0;
            width = minSize + 1;
            limit = 2 * clear;
            next = clear + 2;
            sp = 0;
            do code = Code();
            while (code == clear);
            if (code == kNoData) return kNoData;
            first = old = code;
            return code;
        }
        if (code == end) {
            if (!term) {
                uint8_t size;
                while (s.Read(&size, 1) == 1) {
                    if (size == 0) {
                        term = true;
                        break;
                    }
                    s.SetPosition(s.Position() + size);
                }
            }
            return kEnd;
        }
        const int incoming = code;
        if (code >= next) {
            Push(first);
            code = old;
        }
        while (code >= clear) {
            Push(suffix[code]);
            if (prefix[code] == code) throw std::string("Circular decoder table entry");
            code = prefix[code];
        }
        first = suffix[code];
        Push(first);
        if (next <= 4095) {
            prefix[next] = uint16_t(old);
            suffix[next] = uint16_t(first);
            ++next;
            if (next >= limit && limit <= 4095) {
                limit *= 2;
                ++width;
            }
        }
        old = incoming;
        return stack[--sp];
    }
};

}  // namespace

ReferenceResult ReferenceDecode(TStream& stream, int width, int height, bool interlaced,
                                uint8_t fill) {
    ReferenceResult r;
    r.pixels.assign(size_t(width) * size_t(height), fill);
    uint8_t minSize;
    if (stream.Read(&minSize, 1) != 1) {
        r.endPosition = stream.Position();
        return r;
    }
    auto d = std::make_unique<Plain>(stream, r.warnings);
    d->minSize = std::min<int>(minSize, 8);
    d->clear = 1 << d->minSize;
    d->end = d->clear + 1;
    try {
        try {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            int pass = 0, row = 0, rows = 0;
            bool more = true;
            while (more && rows < height) {
                if (interlaced) {
                    while (pass < 4 && start[pass] >= height) ++pass;
                }
                uint8_t* line = r.pixels.data() + size_t(row) * size_t(width);
                for (int x = 0; x < width; ++x) {
                    const int v = d->Value();
                    if (v < 0) {
                        more = false;
                        break;
                    }
                    line[x] = uint8_t(v);
                }
                ++rows;
                if (!interlaced) {
                    ++row;
                } else {
                    row += step[pass];
                    while (pass < 4 && row >= height) {
                        ++pass;
                        if (pass < 4) row = start[pass];
                    }
                }
            }
        } catch (...) {
            try {
                d->Value();
            } catch (...) {}
            throw;
        }
        d->Value();
    } catch (const std::string& error) {
        r.error = error;
    }
    r.endPosition = stream.Position();
    return r;
}

}  // namespace kx::test
