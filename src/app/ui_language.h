// The language the program speaks: Russian on a desktop whose first UI language is Russian,
// English on any other (the C locale included); `--lang ru|en` decides above both, for the
// window and the command line alike. Texts pass through Qt's translators: the window's
// texts are written in Russian and translated to English, the command line's in English and
// translated to Russian (translations/*.ts, built into the program).
#pragma once
#include "app/command_line.h"
#include "lookup/language.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>
#include <string>

namespace kx {

// The toolkit's translators and case rules for the layers below it (platform/words.h).
// Speaking a language installs them too. (LangOption and ParseLanguage: app/command_line.h.)
void UseToolkitText();

// The rule: the option when there is one; otherwise Russian when the first of the UI
// languages is Russian and the locale (`localeName`, as QLocale names it) is not C, which
// keeps LANGUAGE from overruling LANG=C or LC_ALL=C, as gettext does; otherwise English.
Language ChooseLanguage(const QStringList& uiLanguages, const QString& localeName,
                        std::optional<Language> option);

// The rule applied to the system's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and the
// arguments' --lang (a bad value counts as none: the command line refuses it).
Language LanguageFor(int argc, const char* const* argv);

// Makes the running application speak `language`: the translator for it replaces the one
// installed before. Needs the application object; without one it only records the choice.
void UseLanguage(Language language);

// The language of the windows: Russian, the language they are written in, until UseLanguage
// chose another. Texts the lower layers keep in both languages (a match's reason) follow it.
Language WindowLanguage();

// For a run without a window (the command line, the message that no display is there): an
// application object that only carries the translator, speaking what LanguageFor chooses. It
// reads no arguments, and the C locale it replaced is put back, as the command line has
// always run in it.
class TerminalLanguage {
public:
    TerminalLanguage(int argc, char** argv);
    TerminalLanguage(const TerminalLanguage&) = delete;
    TerminalLanguage& operator=(const TerminalLanguage&) = delete;

private:
    int argc_ = 1;  // the application object keeps a reference to it
    QCoreApplication app_;
};

// Speaks `language` while it lives (when given), then returns to what was spoken before.
class LanguageScope {
public:
    explicit LanguageScope(std::optional<Language> language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    bool changed_ = false;
    std::optional<Language> before_;
};

}  // namespace kx
