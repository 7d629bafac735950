// The command line's argument handling over arbitrary arguments (the input cut at NUL bytes,
// which no argument can hold), searched in a data folder the target makes once: a 1251 base,
// a UTF-8 base and one whose rows a NUL hides. "--data <that folder>" always comes last, so
// that no input reaches the user's own data folder. Every run is made twice, the bases
// streamed and read whole, and must answer the same.
#include "app/photo_lookup.h"
#include "app/terminal.h"
#include "app/ui_language.h"
#include "platform/words.h"
#include "temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string& Folder() {
    static const kx::test::TempDir dir;
    static const bool made = [] {
        using namespace std::string_literals;
        dir.Write("config.ini",
                  "[General]\r\nSmdBase=Base.csv\r\n[Bases]\r\na=One\r\nb=Two\r\n"
                  "c=Cut\r\n");
        dir.Write("One/Base.csv",
                  "Code;Type;Maker;Pin;Package;Params\r\n2F;BC850B;NXP;NPN;"
                  "SOT-23;45 V\r\nZF;ZTX1;\xC4\xE8\xEE\xE4;;;\r\n104;R;;;;\r\n");
        dir.Write("Two/Base.csv",
                  "\xEF\xBB\xBF"
                  "Code;Type\r\n2F;MMBT2907A\r\n\xD0\x94"
                  "1;DIODE\r\n");
        dir.Write("Cut/Base.csv", "Code;Type\r\n1A;Before\r\n\0\r\n2F;After\r\n"s);
        return true;
    }();
    (void)made;
    return dir.path();
}

bool ValidUtf8(const std::string& s) {
    // What the command line accepts as a search text: the round trip through UTF-16.
    std::u16string wide;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        if (len == 0 || s.size() - i < len) return false;
        unsigned lo = 0x80, hi = 0xBF;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
        if (len > 1) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d < lo || d > hi) return false;
        }
        for (size_t k = 2; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (size_t pos = 0; pos <= input.size() && args.size() < 16;) {
        const size_t nul = std::min(input.find('\0', pos), input.size());
        args.emplace_back(input.substr(pos, nul - pos));
        pos = nul + 1;
    }
    std::vector<const char*> argv = {"Kodarix"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int givenArgc = static_cast<int>(argv.size());

    // What the window would make of the same arguments: never both the window and the
    // command line.
    if (kx::WindowDataOption(givenArgc, argv.data()) &&
        kx::WantsCommandLine(givenArgc, argv.data()))
        std::abort();

    const std::string folder = Folder();
    argv.push_back("--data");
    argv.push_back(folder.c_str());
    std::string out, err;
    const int code = kx::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err,
                                        kx::BaseReading::Streamed, kx::LookUpPhoto);
    if (code < 0 || code > 2) std::abort();
    // The streamed search answers exactly as the whole tables do.
    std::string wholeOut, wholeErr;
    if (kx::RunCommandLine(static_cast<int>(argv.size()), argv.data(), wholeOut, wholeErr,
                           kx::BaseReading::Whole, kx::LookUpPhoto) != code ||
        wholeOut != out || wholeErr != err)
        std::abort();
    // The executable's own answer without the toolkit is that answer too, or none.
    std::string quickOut, quickErr;
    kx::SetToolkitText(nullptr);
    const std::optional<int> quick =
        kx::QuickAnswer(static_cast<int>(argv.size()), argv.data(), quickOut, quickErr);
    kx::UseToolkitText();
    if (quick && (*quick != code || quickOut != out || quickErr != err)) std::abort();
    // Every failure says why; success and "no match" say nothing on standard error.
    if ((code == 2) != !err.empty()) std::abort();
    // Every line of the output has as many tab-separated fields as the header line.
    size_t lineStart = 0, headerTabs = std::string::npos;
    // (CSV output has its own rules: CR LF line ends, quoted fields.)
    bool help = false, csv = false;
    for (const std::string& a : args) {
        help = help || a == "--help" || a == "--version";
        csv = csv || a == "--csv";
    }
    if (!help && !csv) {
        while (lineStart < out.size()) {
            const size_t end = out.find('\n', lineStart);
            if (end == std::string::npos) std::abort();  // an unfinished line
            const std::string_view line(out.data() + lineStart, end - lineStart);
            size_t tabs = 0;
            for (const char c : line) tabs += c == '\t';
            if (headerTabs == std::string::npos) headerTabs = tabs;
            if (tabs != headerTabs || line.find('\r') != std::string_view::npos) std::abort();
            lineStart = end + 1;
        }
    }
    // A search text that is not UTF-8 is never searched (--help and --version answer
    // before anything is searched).
    // An option given twice takes its last value.
    std::map<std::string, std::string> last;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--find" || args[i] == "--type") last[args[i]] = args[i + 1];
    for (const auto& [option, text] : last)
        if (!ValidUtf8(text) && code != 2 && !help) std::abort();
    // The hidden rows of the cut base are never found, and the cut is always said.
    if (out.find("\tAfter\t") != std::string::npos) std::abort();
    if (code != 2 && out.find("Cut\t") != std::string::npos) std::abort();
    return 0;
}
