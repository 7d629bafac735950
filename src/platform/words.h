// What needs the toolkit's knowledge of languages and scripts: a text for the user in the
// language the program speaks, and two names compared without regard to letter case in any
// script. Whoever links the toolkit installs its answers (app/ui_language); without them,
// as in the command line's quick search, a text stays as written and names compare by the
// case rules of code page 1251, and ToolkitWanted() says when that may have answered
// otherwise than the toolkit would: a text written in Russian had to be shown, or two names
// in another script were compared.
#pragma once
#include <string>
#include <string_view>

namespace kx {

struct Words {
    // `source` (UTF-8) of `context` in the language spoken, as UTF-8. Named as the toolkit's
    // own function is, so that its text extractor finds the texts.
    static std::string translate(const char* context, const char* source);
};

// Two UTF-8 names the same without regard to letter case.
bool SameNameWithoutCase(std::string_view a, std::string_view b);

struct ToolkitText {
    std::string (*translate)(const char* context, const char* source);
    bool (*sameNameWithoutCase)(std::string_view a, std::string_view b);
};
// Installs the toolkit's answers; nullptr returns to the fallback.
void SetToolkitText(const ToolkitText* text);

// Since the last ResetToolkitWanted: whether the fallback answered where the toolkit might
// have answered otherwise.
bool ToolkitWanted();
void ResetToolkitWanted();

}  // namespace kx
