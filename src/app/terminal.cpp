#include "terminal.h"

#include "ui_language.h"

#include "lookup/own_bases.h"
#include "platform/words.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kx {

std::string NoDisplayProblem(int argc, const char* const* argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return {};
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-platform") return {};
    return Words::translate("kx::CommandLine",
                            "Kodarix: no display to open the window on (neither DISPLAY nor "
                            "WAYLAND_DISPLAY is set).\nThe command line needs "
                            "none: see 'Kodarix --help'.\n");
}

int RunCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                   BaseReading reading, PhotoLookupFn photo) {
    UseToolkitText();
    // Every word from here on, a refused option's message too, in the language asked for.
    const std::optional<std::string> lang = LangOption(argc, argv);
    const LanguageScope speaking(lang ? ParseLanguage(*lang) : std::nullopt);
    return AnswerCommandLine(argc, argv, out, err, {reading, photo, ImportFile});
}

int AnswerInTerminal(int argc, char** argv, PhotoLookupFn photo) {
    const TerminalLanguage speaking(argc, argv);
    std::string out, err;
    const int code = RunCommandLine(argc, argv, out, err, BaseReading::Streamed, photo);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}

}  // namespace kx
