// The entry of the library that holds the window and the photo reader: the whole program for
// the arguments given, as if it were main() (the executable hands over to it when a window or
// --photo is asked for).
#pragma once
#include "platform/data_folder.h"

extern "C" __attribute__((visibility("default"))) int KodarixMain(int argc, char** argv);

// Its name, for dlsym; the library's file name is kWindowLibraryFile.
inline constexpr const char* kWindowEntry = "KodarixMain";
