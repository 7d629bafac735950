// Presetting the search-site and base selectors.
#pragma once
#include <string>
#include <vector>

namespace kx {

// Everything after the first "=" of a name=value string; empty when there is none.
std::string LineValue(const std::string& nameValue);

// The site preset: StrToInt(defaultSearch) (raises EConvertError), then n <= 0 -> 0, fewer
// than n items -> the last, else n - 1; -1 when there are no items.
int SearchPresetIndex(const std::string& defaultSearch, int itemCount);

// The first item equal to defaultBase without regard to letter case, or -1.
int FindBaseIndex(const std::vector<std::string>& items, const std::string& defaultBase);

}  // namespace kx
