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
#pragma once
#include "lookup/matching.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kx {

// The folder of `--data DIR` (or `--data=DIR`) when that is all the arguments say besides a
// --lang naming a language: the window then opens on that data folder.
std::optional<std::string> WindowDataOption(int argc, const char* const* argv);

// True when the arguments ask for the command line (any argument starting with "--", other
// than a lone --data and a --lang naming a language, or with "-" that is none of the
// toolkit's own window options, so that -h is refused as an unknown option); otherwise the
// program starts its window as usual.
bool WantsCommandLine(int argc, const char* const* argv);

// Empty when the window has somewhere to show; otherwise the message that says so (the
// toolkit would abort the process instead).
std::string NoDisplayProblem(int argc, const char* const* argv);

// How the bases are read: an exact search (--find or --type without --similar) streams each
// file and keeps only the lines it finds; Whole loads every base as the window does, the
// answer the streamed one must equal (tests compare the two).
enum class BaseReading { Streamed, Whole };

// What --photo finds: the readings of the picture, likeliest first (or, when there are none,
// the note that says why), and the matches of the readings in the bases, each line once under
// the likeliest reading that found it (readingOf: its index in readings).
struct PhotoReading {
    std::string code;  // capitals and digits
    double confidence;
};
struct PhotoLookup {
    std::vector<PhotoReading> readings;
    QString note;
    std::vector<Match> matches;
    std::vector<size_t> readingOf;
};
// Reading photos needs the picture readers and the recogniser, which the command line does
// not link (so that a search starts without loading them): whoever links them passes theirs.
using PhotoLookupFn = PhotoLookup (*)(const QString& file,
                                      const std::vector<const IndexedBase*>& bases,
                                      const MatchQuery& query);

// True when the arguments hold --photo: the command line then needs a PhotoLookupFn.
bool WantsPhoto(int argc, const char* const* argv);

// Runs it; out and err receive what goes to standard output and standard error. Without
// `photo`, --photo is an error.
int RunCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                   BaseReading reading = BaseReading::Streamed, PhotoLookupFn photo = nullptr);

// Runs it for the program's own arguments in the language they or the system ask for, and
// writes what it says to standard output and standard error; returns the exit status.
int AnswerInTerminal(int argc, char** argv, PhotoLookupFn photo);

}  // namespace kx
