// Paths and files. A path inside the program is a described path: 8-bit (1251) bytes with
// "\" separators, built by plain concatenation off the data folder. It becomes a native
// path only at the system call.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace kx {

// The executable's folder with a trailing separator. It is kept in its native form (UTF-8
// bytes); NativePath() recognises it as a prefix and never converts it a second time.
const std::string& DataFolder();
// Tests point the program at a fixture folder (native path; a separator is appended).
void SetDataFolder(const std::string& nativeFolder);

// The running executable's full path, and its folder with a trailing separator; native.
std::string ExecutablePath();
std::string ExecutableFolder();

// The name of the entry of a native folder that is `name` (native), exactly or else without
// regard to letter case, as the program's own look-ups find it; empty when there is none.
std::string FindEntryWithoutCase(const std::string& nativeFolder, const std::string& name);

// Described path -> native UTF-8 path: "\" becomes "/", 1251 becomes UTF-8, and where no
// entry matches exactly each component is matched without regard to letter case.
std::string NativePath(const std::string& described);

// Text for the screen: 1251 bytes converted, except where the data folder's own native
// (UTF-8) form stands in it, which is kept as it is (a path in an error message).
QString ScreenText(std::string_view bytes);

// An existing entry that is not a folder.
bool FileExists(const std::string& described);

// The whole file. Raises EFOpenError "Cannot open file "%s". %s" when it cannot be opened.
std::string ReadWholeFile(const std::string& described);

// The operating system's text for an errno value, without trailing full stops and spaces.
std::string SystemErrorText(int err);

// Writes a temporary file beside the target and renames it over the target, so the old
// file survives any failure. Returns false (errno set) when that was refused.
bool ReplaceFileContents(const std::string& described, const std::string& bytes);

// The executable's file name (1251 bytes), the folder part dropped.
std::string ExecutableName();

// The application title: the executable's name cut at its first ".", every letter after
// the first lower-cased (TOOL.EXE gives Tool).
std::string ApplicationTitle();
std::string TitleFromExecutableName(const std::string& name);

}  // namespace kx
