#include "cp1251.h"

namespace kx {

namespace {
#include "cp1251_tables.inc"
}

QString ToUnicode(std::string_view bytes) {
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data();
    for (unsigned char c : bytes) *dst++ = QChar(c < 0x80 ? char16_t(c) : kToUnicode[c - 0x80]);
    return out;
}

std::string FromUnicode(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        char found = '?';
        for (int i = 0; i < 128; ++i) {
            if (kToUnicode[i] == u) {
                found = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += found;
    }
    return out;
}

std::string LowerCase(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    return out;
}

std::string UpperCase(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (kLower[static_cast<unsigned char>(a[i])] != kLower[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

}  // namespace kx
