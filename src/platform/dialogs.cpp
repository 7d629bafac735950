#include "dialogs.h"

#include "cp1251.h"
#include "errors.h"
#include "files.h"

#include <cstdio>

namespace kx {

namespace {

// Before a window exists (or in a tool) reports go to the console.
class ConsoleDialogs : public DialogService {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", Cp1251ToUtf8(text).c_str());
    }
    void ShowError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", Cp1251ToUtf8(message).c_str());
    }
};

ConsoleDialogs g_console;
DialogService* g_dialogs = &g_console;

}  // namespace

bool HasScheme(std::string_view target) {
    if (target.find("://") != std::string_view::npos) return true;
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (colon + 1 < target.size() && digit(target[colon + 1])) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !(digit(c) || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::string WebAddress(std::string target) {
    if (target.empty() || HasScheme(target) || FileExists(target)) return target;
    return "http://" + target;
}

DialogService& Dialogs() { return *g_dialogs; }
void SetDialogs(DialogService* service) { g_dialogs = service ? service : &g_console; }

void ShowErrorBox(const std::string& message) { Dialogs().ShowError(WithFullStop(message)); }

}  // namespace kx
