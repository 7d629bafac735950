#include "ocr/marking_reader.h"

#include "ocr/photo_file.h"
#include "platform/cp1251.h"

#include <tesseract/baseapi.h>
#include <tesseract/ltrresultiterator.h>
#include <tesseract/resultiterator.h>
#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool InAlphabet(const char* text) {
    return text && text[0] && !text[1] && std::strchr(kAlphabet, text[0]);
}

}  // namespace

struct MarkingReader::Engine {
    tesseract::TessBaseAPI api;
};

MarkingReader::MarkingReader(const std::string& tessdata) : engine_(std::make_unique<Engine>()) {
    // Where the model is looked for, for the message when it is not there.
    QString folder = QString::fromStdString(tessdata);
    if (folder.isEmpty()) folder = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!folder.isEmpty()) {
        const QString file = QDir(folder).filePath(QStringLiteral("eng.traineddata"));
        if (!QFileInfo(file).isFile())
            throw EPhotoError(FromUnicode(
                QCoreApplication::translate(
                    "kx::MarkingReader",
                    "Нет данных распознавания: не найден файл %1 (пакет tesseract-ocr-eng)")
                    .arg(file)));
    }
    // Dictionaries would pull a marking towards English words; Tesseract's chatter goes
    // nowhere instead of to the terminal.
    std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg", "debug_file"};
    std::vector<std::string> values = {"0", "0", "/dev/null"};
    const std::string path = tessdata.empty() ? std::string() : tessdata;
    if (engine_->api.Init(path.empty() ? nullptr : path.c_str(), "eng", tesseract::OEM_LSTM_ONLY,
                          nullptr, 0, &names, &values, false) != 0)
        throw EPhotoError(FromUnicode(QCoreApplication::translate(
            "kx::MarkingReader",
            "Нет данных распознавания: не удалось загрузить eng.traineddata (пакет "
            "tesseract-ocr-eng)")));
    engine_->api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engine_->api.SetVariable("tessedit_char_whitelist", kAlphabet);
    // The alternatives of every character, as the network weighed them.
    engine_->api.SetVariable("lstm_choice_mode", "2");
}

MarkingReader::~MarkingReader() {
    if (engine_) engine_->api.End();
}

LineReading MarkingReader::Read(const QImage& prepared) {
    LineReading line;
    if (prepared.isNull()) return line;
    const QImage grey = prepared.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                 static_cast<int>(grey.bytesPerLine()));
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0) return line;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return line;
    do {
        std::unique_ptr<char[]> best(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!best || !InAlphabet(best.get())) continue;
        CharPosition position;
        tesseract::ChoiceIterator choice(*it);
        do {
            const char* text = choice.GetUTF8Text();
            if (!InAlphabet(text)) continue;
            const double p = std::clamp(double(choice.Confidence()), 0.0, 1.0);
            auto same = std::find_if(position.begin(), position.end(),
                                     [&](const CharChoice& c) { return c.c == text[0]; });
            if (same == position.end()) position.push_back({text[0], p});
            else same->p = std::max(same->p, p);
        } while (choice.Next());
        // The best string's character leads even where the choices rank it otherwise.
        const char top = best.get()[0];
        auto found = std::find_if(position.begin(), position.end(),
                                  [&](const CharChoice& c) { return c.c == top; });
        if (found == position.end()) {
            position.insert(
                position.begin(),
                {top, std::clamp(it->Confidence(tesseract::RIL_SYMBOL) / 100.0, 0.0, 1.0)});
        } else {
            std::rotate(position.begin(), found, found + 1);
        }
        std::stable_sort(position.begin() + 1, position.end(),
                         [](const CharChoice& a, const CharChoice& b) { return a.p > b.p; });
        line.push_back(std::move(position));
    } while (it->Next(tesseract::RIL_SYMBOL));
    api.Clear();
    return line;
}

}  // namespace kx
