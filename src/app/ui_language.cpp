#include "ui_language.h"

#include "platform/words.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <memory>
#include <string_view>

namespace kx {

namespace {

struct Spoken {
    std::optional<Language> chosen;  // nothing: each text in the language it is written in
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<QTranslator> toolkit;  // Qt's own buttons and file dialogs, in Russian
};

Spoken& State() {
    static Spoken spoken;
    return spoken;
}

std::string Translate(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

bool SameWithoutCase(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

void Apply(std::optional<Language> language) {
    UseToolkitText();
    Spoken& s = State();
    for (std::unique_ptr<QTranslator>* t : {&s.translator, &s.toolkit})
        if (*t) {
            QCoreApplication::removeTranslator(t->get());
            t->reset();
        }
    s.chosen = language;
    if (!language || !QCoreApplication::instance()) return;
    auto translator = std::make_unique<QTranslator>();
    // English turns the window's Russian into English; Russian, the command line's English
    // into Russian.
    const QString file = *language == Language::English ? QStringLiteral(":/i18n/kodarix_en.qm")
                                                        : QStringLiteral(":/i18n/kodarix_ru.qm");
    if (translator->load(file) && QCoreApplication::installTranslator(translator.get()))
        s.translator = std::move(translator);
    // Where Debian's qt6-translations-l10n is installed, Qt's standard buttons (Yes, No,
    // Cancel) and file dialogs speak Russian too.
    if (*language != Language::Russian) return;
    auto toolkit = std::make_unique<QTranslator>();
    if (toolkit->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(toolkit.get()))
        s.toolkit = std::move(toolkit);
}

}  // namespace

Language ChooseLanguage(const QStringList& uiLanguages, const QString& localeName,
                        std::optional<Language> option) {
    if (option) return *option;
    if (uiLanguages.isEmpty() || localeName == u"C" || localeName == u"POSIX")
        return Language::English;
    return QLocale(uiLanguages.first()).language() == QLocale::Russian ? Language::Russian
                                                                       : Language::English;
}

Language LanguageFor(int argc, const char* const* argv) {
    const std::optional<std::string> option = LangOption(argc, argv);
    const QLocale system = QLocale::system();
    return ChooseLanguage(system.uiLanguages(), system.name(),
                          option ? ParseLanguage(*option) : std::nullopt);
}

void UseToolkitText() {
    static const ToolkitText qt{Translate, SameWithoutCase};
    SetToolkitText(&qt);
}

void UseLanguage(Language language) { Apply(language); }

Language WindowLanguage() { return State().chosen.value_or(Language::Russian); }

TerminalLanguage::TerminalLanguage(int argc, char** argv) : app_(argc_, argv) {
    std::setlocale(LC_ALL, "C");
    UseLanguage(LanguageFor(argc, argv));
}

LanguageScope::LanguageScope(std::optional<Language> language) {
    // Already spoken (the program's start chose it from the same arguments): nothing to load.
    if (!language || (State().chosen == language && State().translator)) return;
    before_ = State().chosen;
    changed_ = true;
    Apply(language);
}

LanguageScope::~LanguageScope() {
    if (changed_) Apply(before_);
}

}  // namespace kx
