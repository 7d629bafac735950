#include "recording.h"

#include "platform/cp1251.h"

#include <QString>

namespace kx::test {

std::string Cp(const char* utf8) { return FromUnicode(QString::fromUtf8(utf8)); }

}  // namespace kx::test
