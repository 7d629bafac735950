// The language of a text for the user. Texts kept here in both languages (a match's reason,
// a computed value) are asked for in the language the window speaks; the command line's
// output columns stay English for the scripts that read them.
#pragma once

namespace kx {

enum class Language { English, Russian };

}  // namespace kx
