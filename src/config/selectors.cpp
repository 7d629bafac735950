#include "config/selectors.h"

#include "platform/convert.h"
#include "platform/cp1251.h"

namespace kx {

std::string LineValue(const std::string& nameValue) {
    const size_t eq = nameValue.find('=');
    return eq == std::string::npos ? std::string() : nameValue.substr(eq + 1);
}

int SearchPresetIndex(const std::string& defaultSearch, int itemCount) {
    const int32_t n = StrToInt(defaultSearch);  // converted even when there is nothing to select
    if (itemCount <= 0) return -1;
    if (n <= 0) return 0;
    if (itemCount < n) return itemCount - 1;
    return n - 1;
}

int FindBaseIndex(const std::vector<std::string>& items, const std::string& defaultBase) {
    for (size_t i = 0; i < items.size(); ++i)
        if (SameText(items[i], defaultBase)) return static_cast<int>(i);
    return -1;
}

}  // namespace kx
