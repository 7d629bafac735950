/*
 * Reads the marking on a whole photo and looks its readings up as codes: every reading is reported
 * with its confidence, then each line found, paired with the index of the reading that found it.
 */
#include "app/photo_lookup.h"

#include "ocr/photo_file.h"
#include "ocr/recognize.h"

namespace kx {

PhotoLookup LookUpPhoto(const std::string& file, const std::vector<const IndexedBase*>& bases,
                        const MatchQuery& query) {
    PhotoLookup found;
    MarkingReader reader;
    const QImage photo = LoadPhoto(QString::fromStdString(file));
    // Angle 0 and the picture's own rectangle, so the frame is the whole unturned picture.
    const Recognition r = RecognizeFrame(reader, photo, 0, photo.rect());
    for (const Candidate& c : r.candidates) found.readings.push_back({c.code, c.confidence});
    if (r.candidates.empty()) found.note = r.note.toStdString();
    // A line comes once, under the likeliest reading that found it.
    for (ReadingMatch& m : MatchReadings(bases, r.candidates, query)) {
        if (m.repeat) continue;
        found.matches.push_back(std::move(m.match));
        found.readingOf.push_back(m.reading);
    }
    return found;
}

}  // namespace kx
