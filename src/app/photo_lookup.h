// --photo's reading of a picture and the look-up of its readings, for the command line.
#pragma once
#include "app/command_line.h"

#include <string>

namespace kx {

// The whole picture is the frame (the user crops it to the marking); its readings looked up
// as codes. Raises EPhotoError for a picture that cannot be read.
PhotoLookup LookUpPhoto(const std::string& file, const std::vector<const IndexedBase*>& bases,
                        const MatchQuery& query);

}  // namespace kx
