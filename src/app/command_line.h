// The command line for scripts and terminals: no window, no display.
//   Kodarix --find CODE | --type TYPE [--similar] [--package NAME] [--pins N] [--base NAME]
//           [--csv] [--data DIR] [--lang ru|en]
//   Kodarix --import FILE --as NAME [--columns LIST] [--data DIR] [--lang ru|en]
//   Kodarix --help | --version
//   Kodarix [--data DIR] [--lang ru|en]   (the window, on that data folder, in that language)
// Prints the matches as tab-separated UTF-8 lines (a header line first): base, code, type,
// manufacturer, pin-out, package, parameters, how the line matched and why, and last the
// row's source (its base's column captioned "Источник"); with --csv the same rows as CSV.
// --import makes a new base of the user's own from a spreadsheet file. Exit code 0 when a
// base row matched, 1 when none did, 2 on an error (message on standard error).
// This part needs no toolkit: main() answers a search with it before loading any (the
// window's library runs it with the toolkit's translators, app/terminal.h).
#pragma once
#include "lookup/language.h"
#include "lookup/matching.h"

#include <optional>
#include <string>
#include <vector>

namespace kx {

// The value given to --lang (as `--lang X` or `--lang=X`); an empty string when --lang is
// last with nothing after it; nothing when the arguments hold no --lang.
std::optional<std::string> LangOption(int argc, const char* const* argv);
// "ru" or "en" (any letter case); nothing for any other text.
std::optional<Language> ParseLanguage(const std::string& value);

// The folder of `--data DIR` (or `--data=DIR`) when that is all the arguments say besides a
// --lang naming a language: the window then opens on that data folder.
std::optional<std::string> WindowDataOption(int argc, const char* const* argv);

// True when the arguments ask for the command line (any argument starting with "--", other
// than a lone --data and a --lang naming a language, or with "-" that is none of the
// toolkit's own window options, so that -h is refused as an unknown option); otherwise the
// program starts its window as usual.
bool WantsCommandLine(int argc, const char* const* argv);

// How the bases are read: an exact search (--find or --type without --similar) streams each
// file and keeps only the lines it finds; Whole loads every base as the window does, the
// answer the streamed one must equal (tests compare the two).
enum class BaseReading { Streamed, Whole };

// What --photo finds: the readings of the picture, likeliest first (or, when there are none,
// the note that says why, UTF-8), and the matches of the readings in the bases, each line
// once under the likeliest reading that found it (readingOf: its index in readings).
struct PhotoReading {
    std::string code;  // capitals and digits
    double confidence;
};
struct PhotoLookup {
    std::vector<PhotoReading> readings;
    std::string note;
    std::vector<Match> matches;
    std::vector<size_t> readingOf;
};
// Reading photos needs the picture readers and the recogniser, which the executable does
// not link (so that a search starts without loading them): whoever links them passes theirs.
// The file's name is UTF-8.
using PhotoLookupFn = PhotoLookup (*)(const std::string& file,
                                      const std::vector<const IndexedBase*>& bases,
                                      const MatchQuery& query);
// --import: a new base of the user's own named `name` (1251) from a spreadsheet file, with
// the column roles given or guessed; returns the rows written. The spreadsheet reader needs
// the toolkit, which the executable does not link either.
using ImportFn = size_t (*)(const std::string& file, const std::string& name,
                            const std::optional<std::string>& columns);

// True when the arguments hold --photo: the command line then needs a PhotoLookupFn.
bool WantsPhoto(int argc, const char* const* argv);

struct CommandLineTools {
    BaseReading reading = BaseReading::Streamed;
    PhotoLookupFn photo = nullptr;  // without it, --photo is an error
    ImportFn import = nullptr;      // without it, --import is an error
};

// Answers the arguments in the language spoken (Words): out and err receive what goes to
// standard output and standard error; returns the exit status.
int AnswerCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                      const CommandLineTools& tools);

// Whether the language chosen by --lang, or else by the system's locale (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), is certainly English, the language the command line is written in.
// False also where only the toolkit can tell.
bool SpeaksEnglishWithoutToolkit(int argc, const char* const* argv);

// The executable's own answer, without the toolkit: a search in English. Nothing (out and
// err then hold nothing of use) when the toolkit is needed: another language, --import,
// --photo, or a text or name only the toolkit's translators or case rules can answer for.
std::optional<int> QuickAnswer(int argc, const char* const* argv, std::string& out,
                               std::string& err);

}  // namespace kx
