#include "metafile.h"

#include "platform/errors.h"

namespace kx {

// Placeholder until the metafile reader lands.
void TMetafile::Draw(TCanvas&, const TRect&) {}
bool TMetafile::Empty() const { return true; }
int TMetafile::Width() const { return 0; }
int TMetafile::Height() const { return 0; }
void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafile is not valid"); }

}  // namespace kx
