#pragma once

#include <string>
#include <string_view>

namespace klemvora {

// Joins texts with one allocation. (Also sidesteps GCC 12's false -Wrestrict
// on "literal" + std::string at -O2.)
template <class... Parts>
[[nodiscard]] std::string strCat(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  std::size_t size = 0;
  for (const auto v : views) size += v.size();
  std::string out;
  out.reserve(size);
  for (const auto v : views) out += v;
  return out;
}

}  // namespace klemvora
