#include "icon.h"

#include "platform/errors.h"

namespace kx {

// Placeholder until the icon reader lands.
void TIcon::Draw(TCanvas&, const TRect&) {}
bool TIcon::Empty() const { return true; }
int TIcon::Width() const { return 0; }
int TIcon::Height() const { return 0; }
void TIcon::LoadFromStream(TStream&) { throw EInvalidGraphic("Icon image is not valid"); }

}  // namespace kx
