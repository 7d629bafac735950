// The command line run with the toolkit: in any language, with the spreadsheet reader for
// --import and whatever photo reader the caller links. What the window's library answers
// when the executable hands a command line over to it, and what tests drive.
#pragma once
#include "app/command_line.h"

#include <string>

namespace kx {

// Empty when the window has somewhere to show; otherwise the message that says so (the
// toolkit would abort the process instead).
std::string NoDisplayProblem(int argc, const char* const* argv);

// Runs the command line in the language its --lang asks for (else the one spoken): out and
// err receive what goes to standard output and standard error. Without `photo`, --photo is
// an error.
int RunCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                   BaseReading reading = BaseReading::Streamed, PhotoLookupFn photo = nullptr);

// Runs it for the program's own arguments in the language they or the system ask for, and
// writes what it says to standard output and standard error; returns the exit status.
int AnswerInTerminal(int argc, char** argv, PhotoLookupFn photo);

}  // namespace kx
