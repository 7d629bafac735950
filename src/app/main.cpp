// Program entry. A search from the command line runs here, with none of the toolkit's
// libraries loaded: the window, the reading of photos and the command line in other languages
// live in a library of their own, loaded when they are asked for (loading the toolkit alone
// takes longer than searching a small base).
#include "command_line.h"
#include "window_main.h"

#include "platform/files.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// The library beside the executable (a build or portable folder), else where an
// installation puts it. Bound lazily, as a program linked with it would be: the window's
// start does not wait for every symbol of the toolkit to be looked up.
int RunWindowLibrary(int argc, char** argv) {
    const std::string folder = kx::ExecutableFolder();
    std::string failures;
    for (const std::string& path :
         {folder + kx::kWindowLibraryFile,
          folder + KODARIX_WINDOW_LIBRARY_RELATIVE + "/" + kx::kWindowLibraryFile}) {
        void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        const char* problem = nullptr;
        if (library) {
            if (void* entry = ::dlsym(library, kWindowEntry))
                return reinterpret_cast<int (*)(int, char**)>(entry)(argc, argv);
            problem = ::dlerror();
        } else {
            problem = ::dlerror();
        }
        failures += std::string("\n  ") + (problem ? problem : path.c_str());
    }
    std::fprintf(stderr, "Kodarix: cannot load the window's library:%s\n", failures.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Options of the command line answer in the terminal: no window, no display. A search
    // in English is answered here, without loading the toolkit at all; anything else (another
    // language, --import, --photo) by the window's library.
    if (kx::WantsCommandLine(argc, argv)) {
        std::string out, err;
        if (const std::optional<int> code = kx::QuickAnswer(argc, argv, out, err)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fwrite(err.data(), 1, err.size(), stderr);
            return *code;
        }
    }
    return RunWindowLibrary(argc, argv);
}
