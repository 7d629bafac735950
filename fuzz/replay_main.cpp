// A plain main() for a fuzz target, so that the ordinary test run replays its seed corpus
// and its past crashers without libFuzzer:
//   fuzz_replay_<name> DIR_OR_FILE...
// Every regular file directly in each folder (sorted by name), and every file named, goes
// through LLVMFuzzerTestOneInput in a buffer of exactly its size, as libFuzzer hands it.
// A folder that does not exist holds nothing (a target may have no crashers yet); no input
// at all is a failure, since a target without seeds replays nothing.
#include "fixture_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (std::filesystem::is_directory(argv[i], error)) {
            for (const std::string& file : kx::test::FilesIn(argv[i])) inputs.push_back(file);
        } else if (std::filesystem::exists(argv[i], error)) {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    try {
        for (const std::string& path : inputs) {
            // Named before it runs: a crash ends the process, and this line says which file.
            std::fprintf(stderr, "replaying %s\n", path.c_str());
            std::fflush(stderr);
            const std::string bytes = kx::test::ReadNativeFile(path);
            // A heap block of exactly the input's size, so an overread is a real overread.
            const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
            std::copy(bytes.begin(), bytes.end(), copy.get());
            LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
