// The 1251 conversions to and from the toolkit's strings, apart from the others: whatever
// uses only those runs without the toolkit.
#include "cp1251.h"

namespace kx {

QString ToUnicode(std::string_view bytes) {
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data();
    for (unsigned char c : bytes) *dst++ = QChar(Cp1251Unicode(c));
    return out;
}

std::string FromUnicode(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        const int b = Cp1251Byte(ch.unicode());
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

}  // namespace kx
