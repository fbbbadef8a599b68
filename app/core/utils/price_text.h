#pragma once

#include <cstdint>
#include <string>

namespace klemvora {

// A price as a ticket or a template shows it: "бесплатно" for 0, else the
// digits.
[[nodiscard]] inline std::string priceText(std::int64_t price) {
  return price == 0 ? "бесплатно" : std::to_string(price);
}

}  // namespace klemvora
