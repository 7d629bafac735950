// Our own playback of metafile records with QPainter: enhanced metafiles and Windows
// metafiles. It covers the records that package drawings, clip art and office documents
// use (mapping, drawing state, pens, brushes, fonts, lines, shapes, paths, text, clipping,
// regions, bitmaps with their masks and raster operations, flood fills); other records are
// skipped. A record whose size or counts do not fit ends playback. Drawing that cannot
// show (outside the painter's clip and surface) is skipped, so a picture far larger than
// its box costs what the box shows.
#pragma once
#include <QPainter>
#include <QRect>

#include <string_view>

namespace kx {

// Plays an enhanced metafile (its bytes from the header record on) so that the header's
// frame rectangle spans `dest`: its left and top edges land on dest's left and top, its
// right and bottom edges on dest's right and bottom. The painter's clip, if any, stays.
void PlayEnhancedMetafile(QPainter& painter, std::string_view emf, const QRectF& dest);

// Plays a Windows metafile (the 18-byte header and the records that follow it) so that its
// window spans `dest`. `window` is the logical area the picture covers (a placeable file's
// bounding box); the records' own window origin and extent replace it when they set them.
void PlayWindowsMetafile(QPainter& painter, std::string_view wmf, const QRect& window,
                         const QRectF& dest);

}  // namespace kx
