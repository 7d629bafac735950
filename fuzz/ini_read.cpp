// config.ini over arbitrary bytes: every read, and a write whose result must read back.
#include "config/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line names the section and key to look at, the rest is the file.
    const size_t cut = text.find('\n');
    const std::string_view head =
        cut == std::string_view::npos ? std::string_view() : text.substr(0, cut);
    const std::string_view file = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const size_t eq = head.find('=');
    const std::string section(head.substr(0, eq));
    const std::string key(eq == std::string_view::npos ? std::string_view("k")
                                                       : head.substr(eq + 1));

    for (const std::string& name : kx::ini::ReadSection(file, section))
        (void)kx::ini::ReadString(file, section, name, "");
    (void)kx::ini::ReadSectionValues(file, section);
    (void)kx::ini::ReadString(file, section, key, "def");

    const std::string written = kx::ini::WriteString(file, section, key, "v1");
    const std::string back = kx::ini::ReadString(written, section, key, "missing");
    // A key that can be named must read back as written: names are single-line and
    // trimmed, and a line that begins with ";" or "[" or holds no name before "=" is no key.
    const std::string line = key.substr(0, key.find_first_of("\r\n"));
    const size_t first = line.find_first_not_of(" \t");
    const bool nameable = first != std::string::npos && line[first] != ';' && line[first] != '[' &&
                          line.find('=') == std::string::npos;
    if (nameable && back != "v1") std::abort();
    std::string deleted;
    (void)kx::ini::DeleteKey(written, section, key, deleted);
    return 0;
}
