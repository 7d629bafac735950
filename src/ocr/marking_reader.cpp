#include "ocr/marking_reader.h"

#include "ocr/photo_file.h"
#include "platform/cp1251.h"

#include <tesseract/capi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kx {

namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool InAlphabet(const char* text) {
    return text && text[0] && !text[1] && std::strchr(kAlphabet, text[0]);
}

// Tesseract's C interface, looked up in its library the first time a photo is read: loading
// the library and the fifty it needs takes longer than the window's whole start.
struct Tesseract {
#define KX_TESSERACT_FUNCTIONS(X)          \
    X(TessBaseAPICreate)                   \
    X(TessBaseAPIDelete)                   \
    X(TessBaseAPIInit4)                    \
    X(TessBaseAPIEnd)                      \
    X(TessBaseAPISetPageSegMode)           \
    X(TessBaseAPISetVariable)              \
    X(TessBaseAPISetImage)                 \
    X(TessBaseAPISetSourceResolution)      \
    X(TessBaseAPIRecognize)                \
    X(TessBaseAPIGetIterator)              \
    X(TessBaseAPIClear)                    \
    X(TessResultIteratorDelete)            \
    X(TessResultIteratorNext)              \
    X(TessResultIteratorGetUTF8Text)       \
    X(TessResultIteratorConfidence)        \
    X(TessResultIteratorGetChoiceIterator) \
    X(TessChoiceIteratorDelete)            \
    X(TessChoiceIteratorNext)              \
    X(TessChoiceIteratorGetUTF8Text)       \
    X(TessChoiceIteratorConfidence)        \
    X(TessDeleteText)
#define KX_POINTER(name) decltype(&::name) name = nullptr;
    KX_TESSERACT_FUNCTIONS(KX_POINTER)
#undef KX_POINTER
    std::string problem;  // why the library could not be used; empty when it can
};

const Tesseract& TheTesseract() {
    static const Tesseract t = [] {
        Tesseract loaded;
        void* library = ::dlopen(KODARIX_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            loaded.problem = why ? why : KODARIX_TESSERACT_LIBRARY;
            return loaded;
        }
#define KX_LOOK_UP(name)                                                            \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(::dlsym(library, #name)); \
    if (!loaded.name && loaded.problem.empty()) loaded.problem = #name;
        KX_TESSERACT_FUNCTIONS(KX_LOOK_UP)
#undef KX_LOOK_UP
        return loaded;
    }();
    return t;
}

// A text Tesseract made, freed by Tesseract.
struct TessText {
    const Tesseract& t;
    char* text;
    ~TessText() {
        if (text) t.TessDeleteText(text);
    }
};

}  // namespace

struct MarkingReader::Engine {
    const Tesseract& t;
    TessBaseAPI* api;
    explicit Engine(const Tesseract& tesseract)
        : t(tesseract), api(tesseract.TessBaseAPICreate()) {}
    ~Engine() {
        t.TessBaseAPIEnd(api);
        t.TessBaseAPIDelete(api);
    }
};

MarkingReader::MarkingReader(const std::string& tessdata) {
    const Tesseract& t = TheTesseract();
    if (!t.problem.empty())
        throw EPhotoError(FromUnicode(
            QCoreApplication::translate("kx::MarkingReader",
                                        "Распознавание недоступно: не загружена библиотека "
                                        "Tesseract (пакет libtesseract5): %1")
                .arg(QString::fromStdString(t.problem))));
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
    engine_ = std::make_unique<Engine>(t);
    // Dictionaries would pull a marking towards English words; Tesseract's chatter goes
    // nowhere instead of to the terminal.
    const char* names[] = {"load_system_dawg", "load_freq_dawg", "debug_file"};
    const char* values[] = {"0", "0", "/dev/null"};
    if (t.TessBaseAPIInit4(engine_->api, tessdata.empty() ? nullptr : tessdata.c_str(), "eng",
                           tesseract::OEM_LSTM_ONLY, nullptr, 0, const_cast<char**>(names),
                           const_cast<char**>(values), std::size(names), false) != 0)
        throw EPhotoError(FromUnicode(QCoreApplication::translate(
            "kx::MarkingReader",
            "Нет данных распознавания: не удалось загрузить eng.traineddata (пакет "
            "tesseract-ocr-eng)")));
    t.TessBaseAPISetPageSegMode(engine_->api, tesseract::PSM_SINGLE_LINE);
    t.TessBaseAPISetVariable(engine_->api, "tessedit_char_whitelist", kAlphabet);
    // The alternatives of every character, as the network weighed them.
    t.TessBaseAPISetVariable(engine_->api, "lstm_choice_mode", "2");
}

MarkingReader::~MarkingReader() = default;

LineReading MarkingReader::Read(const QImage& prepared) {
    LineReading line;
    if (prepared.isNull()) return line;
    const QImage grey = prepared.convertToFormat(QImage::Format_Grayscale8);
    const Tesseract& t = engine_->t;
    TessBaseAPI* api = engine_->api;
    t.TessBaseAPISetImage(api, grey.constBits(), grey.width(), grey.height(), 1,
                          static_cast<int>(grey.bytesPerLine()));
    t.TessBaseAPISetSourceResolution(api, 300);
    if (t.TessBaseAPIRecognize(api, nullptr) != 0) return line;
    const std::unique_ptr<TessResultIterator, decltype(t.TessResultIteratorDelete)> it(
        t.TessBaseAPIGetIterator(api), t.TessResultIteratorDelete);
    if (!it) return line;
    do {
        const TessText best{t, t.TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_SYMBOL)};
        if (!InAlphabet(best.text)) continue;
        CharPosition position;
        const std::unique_ptr<TessChoiceIterator, decltype(t.TessChoiceIteratorDelete)> choice(
            t.TessResultIteratorGetChoiceIterator(it.get()), t.TessChoiceIteratorDelete);
        if (choice) {
            do {
                const char* text = t.TessChoiceIteratorGetUTF8Text(choice.get());
                if (!InAlphabet(text)) continue;
                const double p =
                    std::clamp(double(t.TessChoiceIteratorConfidence(choice.get())), 0.0, 1.0);
                auto same = std::find_if(position.begin(), position.end(),
                                         [&](const CharChoice& c) { return c.c == text[0]; });
                if (same == position.end()) position.push_back({text[0], p});
                else same->p = std::max(same->p, p);
            } while (t.TessChoiceIteratorNext(choice.get()));
        }
        // The best string's character leads even where the choices rank it otherwise.
        const char top = best.text[0];
        auto found = std::find_if(position.begin(), position.end(),
                                  [&](const CharChoice& c) { return c.c == top; });
        if (found == position.end()) {
            position.insert(
                position.begin(),
                {top,
                 std::clamp(t.TessResultIteratorConfidence(it.get(), tesseract::RIL_SYMBOL) / 100.0,
                            0.0, 1.0)});
        } else {
            std::rotate(position.begin(), found, found + 1);
        }
        std::stable_sort(position.begin() + 1, position.end(),
                         [](const CharChoice& a, const CharChoice& b) { return a.p > b.p; });
        line.push_back(std::move(position));
    } while (t.TessResultIteratorNext(it.get(), tesseract::RIL_SYMBOL));
    t.TessBaseAPIClear(api);
    return line;
}

}  // namespace kx
