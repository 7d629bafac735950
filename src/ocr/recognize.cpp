#include "ocr/recognize.h"

#include "ocr/photo_file.h"
#include "ocr/photo_prepare.h"
#include "platform/cp1251.h"

#include <QCoreApplication>
#include <set>
#include <utility>

namespace kx {

Recognition RecognizeFrame(MarkingReader& reader, const QImage& photo, double degrees,
                           QRect frame) {
    if (photo.isNull())
        throw EPhotoError(
            FromUnicode(QCoreApplication::translate("kx::Recognize", "Нет изображения")));
    const QRect canvas(QPoint(0, 0), TurnedSize(photo.size(), degrees));
    const QRect inside = frame.normalized().intersected(canvas);
    if (inside.width() < 4 || inside.height() < 4)
        throw EPhotoError(FromUnicode(QCoreApplication::translate(
            "kx::Recognize", "Рамка пуста: обведите надпись рамкой на снимке")));
    const QImage cut = CutFrame(Grey(photo), degrees, inside);
    Recognition result;
    std::vector<LineReading> readings;
    for (const Prepared& variant : PrepareVariants(cut))
        readings.push_back(reader.Read(variant.image));
    result.candidates = RankCandidates(readings, kShownReadings);
    if (result.candidates.empty())
        result.note = readings.empty()
                          ? QCoreApplication::translate("kx::Recognize",
                                                        "В рамке нет надписи: она одного тона")
                          : QCoreApplication::translate("kx::Recognize",
                                                        "В рамке не прочитано ни одного знака");
    return result;
}

std::vector<ReadingMatch> MatchReadings(const std::vector<const IndexedBase*>& bases,
                                        const std::vector<Candidate>& candidates,
                                        MatchQuery query) {
    std::vector<ReadingMatch> out;
    std::set<std::pair<size_t, uint32_t>> seen;
    query.column = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        query.text = candidates[i].code;
        for (Match& m : FindMatches(bases, query).matches) {
            if (m.kind == MatchKind::Computed) continue;
            const bool repeat = !seen.insert({m.base, m.line}).second;
            m.sameReason = Match::kOwnReason;  // numbered per search; these are of several
            out.push_back({i, std::move(m), repeat});
        }
    }
    return out;
}

QString SurenessText(double confidence) {
    if (confidence >= 0.6) return QCoreApplication::translate("kx::Recognize", "уверенно");
    if (confidence >= 0.25) return QCoreApplication::translate("kx::Recognize", "возможно");
    return QCoreApplication::translate("kx::Recognize", "сомнительно");
}

}  // namespace kx
