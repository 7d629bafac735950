// A base file's text with one row added, replaced or removed, and everything else kept byte
// for byte: the other lines, their line ends, a byte-order mark. The values become bytes in
// the file's own encoding; what the file cannot hold is refused. Which files may be changed
// at all, and how they are written, is for the caller (lookup/own_bases).
#pragma once
#include "base/base_file.h"
#include "platform/errors.h"

#include <QString>

#include <string>
#include <vector>

namespace kx {

// A change declined for a reason the user can act on (a character the code page lacks, a ";"
// in a field, a row that changed on disk, a base that is not theirs, a name in use). The
// message is 1251 text for a message box.
class EBaseRefused : public Exception {
public:
    using Exception::Exception;
};

// The header caption of the column that gives each row's source address.
inline QString SourceCaption() { return QString::fromUtf8(kSourceCaption); }

// What the add-code form edits: the six described columns and the source.
struct CodeRow {
    QString code, type, maker, pinout, package, parameters, source;
    bool operator==(const CodeRow&) const = default;
};
CodeRow ReadCodeRow(const BaseTable& table, size_t line);

// A new base holding this row: UTF-8 with a byte-order mark (Ω, µ and ± fit), CR LF, the six
// captions and "Источник".
std::string NewBaseText(const CodeRow& row);

// The text after the edit. Values are trimmed. A source given to a base without the source
// column adds that column to the header. `line` counts from 1 (0 is the header) and must still
// read as `seen`, the fields the caller showed; a replaced line keeps its further columns.
// Raise EBaseRefused for a text holding a NUL byte (the table ends there), a value holding ";"
// or a line break, a character a Windows-1251 base lacks, or a line that no longer reads as
// `seen`.
std::string WithRowAppended(std::string text, const CodeRow& row);
std::string WithRowReplaced(std::string text, size_t line, const std::vector<std::string>& seen,
                            const CodeRow& row);
std::string WithRowDeleted(std::string text, size_t line, const std::vector<std::string>& seen);

}  // namespace kx
