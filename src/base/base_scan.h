// One search of a base file while it is read block by block: the file is never held whole
// and no table of it is built, so memory does not grow with the file and a single exact
// search costs about one read of it. What the command line's exact searches use.
//
//   LoadedTable found = ScanBaseFile(path, 0, "1Ft");
//   found.table: the header line and the lines whose code is 1Ft, in the file's encoding
#pragma once
#include "base/base_file.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

// Large enough that the calls cost nothing beside the bytes, small enough to stay in cache.
inline constexpr size_t kScanBlock = size_t(1) << 17;

// The header line (line 0) and the lines after it whose field `column` (0: code, 1: type) is
// `text` (UTF-8) byte for byte in the file's encoding, in file order, cut into a table by the same
// rules as the whole file would be: its Encoding() and CutShortNote() are the whole file's.
// The file is read as LoadBaseFile reads it (the same refusals, size limit and messages;
// read again when it changed meanwhile), `blockSize` bytes at a time. afterRead, when given,
// runs between the read and the second stamp.
LoadedTable ScanBaseFile(const std::string& described, size_t column, std::string_view text,
                         size_t blockSize = kScanBlock,
                         const std::function<void()>& afterRead = nullptr);

}  // namespace kx
