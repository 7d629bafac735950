#pragma once

namespace kx {

// Registers the JPEG class ("jpeg", "jpg") and then the GIF codec ("gif"), as at process
// start, before any window exists. Safe to call more than once.
void RegisterPictureFormats();

}  // namespace kx
