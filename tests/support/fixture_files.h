// Reading fixtures and corpora by their native paths, for tests, benchmarks, tools and the
// fuzz replays alike. Unlike the program's own ReadWholeFile, the path is taken as it is (no
// 1251 conversion, no letter-case matching), so a test reads exactly the file it names.
#pragma once
#include <string>
#include <vector>

namespace kx::test {

// The whole file; throws std::runtime_error naming the path when it cannot be read.
std::string ReadNativeFile(const std::string& path);

// The regular files directly in a folder, sorted by name; only those ending in `extension`
// when one is given (".gif"). A missing folder gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension = "");

}  // namespace kx::test
