#include "words.h"

#include "cp1251.h"

#include <atomic>
#include <cstring>

namespace kx {

namespace {

std::atomic<const ToolkitText*> g_toolkit{nullptr};
std::atomic<bool> g_wanted{false};

// The contexts whose texts are written in English, the language of the fallback; all
// others are written in Russian.
bool WrittenInEnglish(const char* context) {
    return std::strcmp(context, "kx::CommandLine") == 0 || std::strcmp(context, "kx::Csv") == 0;
}

}  // namespace

std::string Words::translate(const char* context, const char* source) {
    if (const ToolkitText* t = g_toolkit.load()) return t->translate(context, source);
    if (!WrittenInEnglish(context)) g_wanted = true;
    return source;
}

bool SameNameWithoutCase(std::string_view a, std::string_view b) {
    if (const ToolkitText* t = g_toolkit.load()) return t->sameNameWithoutCase(a, b);
    if (a == b) return true;
    // Names of 1251 characters compare by its case rules, which the toolkit's agree with
    // for those characters.
    const std::string a1251 = Utf8ToCp1251(a), b1251 = Utf8ToCp1251(b);
    if (Cp1251ToUtf8(a1251) == a && Cp1251ToUtf8(b1251) == b) return SameText(a1251, b1251);
    g_wanted = true;
    return false;
}

void SetToolkitText(const ToolkitText* text) { g_toolkit = text; }

bool ToolkitWanted() { return g_wanted; }
void ResetToolkitWanted() { g_wanted = false; }

}  // namespace kx
