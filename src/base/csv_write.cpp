// Writing CSV, apart from reading it: the command line writes it without the toolkit, which
// the reader's messages need.
#include "base/csv.h"

#include "base/base_file.h"

namespace kx {

std::string CsvField(std::string_view utf8) {
    // ";" and tab too, so that a reader guessing the separator is never misled.
    const bool quote = utf8.find_first_of(",;\t\"\r\n") != std::string_view::npos ||
                       (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ')) ||
                       utf8.starts_with(kUtf8Bom);  // at the file's start it would read as the mark
    if (!quote) return std::string(utf8);
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"\r\n";  // an empty line would read as no record at all
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

}  // namespace kx
