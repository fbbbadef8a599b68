#pragma once

// The entries of the organization menu: the ten feature pages (shared by the
// sidebar and the dashboard) and the sidebar's own entries around them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klemvora {

// One entry of the menu. `icon` is the name of a themed symbolic icon.
struct MenuNavItem {
  std::string title;
  std::string icon;
  // A location, or one of the marker routes below.
  std::string route;
  // Shown only on the dashboard.
  std::optional<std::string> description;

  friend bool operator==(const MenuNavItem&, const MenuNavItem&) = default;
};

// Marker routes: entries that do something other than going to a location.
inline constexpr std::string_view kChangeOrganizationRoute = "/change_org";
inline constexpr std::string_view kAppSettingsRoute = "/settings";
inline constexpr std::string_view kUserGuideRoute = "/docs";

// The ten feature pages of the organization `orgId`, in menu order.
[[nodiscard]] std::vector<MenuNavItem> getAppMenuNavigationItems(std::string_view orgId);

// The sidebar's fourteen entries: the dashboard, the ten feature pages,
// "Сменить организацию", "Настройки приложения", "Руководство пользователя".
[[nodiscard]] std::vector<MenuNavItem> sidebarMenuItems(std::string_view orgId);

// Indexes of the sidebar entries that have a divider above them.
inline constexpr std::size_t kChangeOrganizationIndex = 11;
inline constexpr std::size_t kUserGuideIndex = 13;

// The entry to highlight for the location `uri` (a path with an optional
// query): the first entry whose route is that path or ends with it as its
// last segments, or the dashboard entry (0) when none does.
[[nodiscard]] std::size_t selectedMenuIndex(const std::vector<MenuNavItem>& items, std::string_view uri);

}  // namespace klemvora
