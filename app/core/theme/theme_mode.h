#pragma once

#include <optional>
#include <string_view>

namespace klemvora {

// How the application picks its theme: system follows the desktop's light or
// dark setting; light and dark force one.
enum class ThemeMode { system, light, dark };

// "system", "light" or "dark": the names stored in the preferences.
[[nodiscard]] constexpr std::string_view themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return "light";
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::system:
      break;
  }
  return "system";
}

// The mode whose name is exactly `name`; none for anything else.
[[nodiscard]] constexpr std::optional<ThemeMode> themeModeByName(std::string_view name) {
  for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    if (themeModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

}  // namespace klemvora
