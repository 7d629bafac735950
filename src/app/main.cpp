// Program entry. A search or an import from the command line runs here, with only the
// libraries it needs loaded: the window and the reading of photos live in a library of their
// own, loaded when they are asked for (loading the toolkit's widgets, the picture readers
// and the recogniser takes longer than searching a small base).
#include "command_line.h"
#include "window_main.h"

#include "platform/files.h"

#include <dlfcn.h>

#include <cstdio>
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
    // Options of the command line answer in the terminal: no window, no display.
    if (kx::WantsCommandLine(argc, argv) && !kx::WantsPhoto(argc, argv)) {
        return kx::AnswerInTerminal(argc, argv, nullptr);
    }
    return RunWindowLibrary(argc, argv);
}
