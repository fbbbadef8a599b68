/*
 * Builds the organization menu's entries and finds which of them matches a location. A fixed table
 * gives the feature pages; each page's route is the organization's base path plus a suffix. The
 * sidebar reuses that list between its own first and last entries, so the dashboard and the
 * sidebar can't drift apart. The lookup then works on such a list purely by comparing route text
 * and keeps no state.
 */
#include "features/organizations/presentation/controllers/menu_items.h"

namespace klemvora {

std::vector<MenuNavItem> getAppMenuNavigationItems(std::string_view orgId) {
  const std::string base = "/organization/" + std::string(orgId);
  struct Entry {
    const char* title;
    const char* description;
    const char* suffix;
    const char* icon;
  };
  // The order here is the menu order. The ten rows fill sidebar places 1 to 10, which the index
  // constants in the header count on: adding or removing a row shifts every entry after it.
  static constexpr Entry kEntries[] = {
      {"Студенты", "Управление студентами", "/students", "system-users-symbolic"},
      {"Расписание занятий", "Управление расписанием занятий", "/classes", "x-office-calendar-symbolic"},
      {"Посещения занятий", "Посещения занятий студентами", "/attendance", "checkbox-checked-symbolic"},
      {"Шаблоны абонементов", "Управление шаблонами абонементов для продажи", "/ticket-templates",
       "application-certificate-symbolic"},
      {"Абонементы", "Проданные абонементы", "/tickets", "emblem-documents-symbolic"},
      {"История финансов студентов", "Управление финансами студентов", "/student-money-transactions",
       "auth-smartcard-symbolic"},
      {"История бонусов студентов", "Управление бонусными баллами студентов", "/student-bonus-transactions",
       "starred-symbolic"},
      {"Партнерская программа", "Настройки партнерской программы для студентов", "/partner-settings",
       "emblem-shared-symbolic"},
      {"Импорт студентов", "Импорт студентов из Excel", "/import-students", "document-send-symbolic"},
      {"Настройки организации", "Управление системными данными организации", "/organization-settings",
       "go-home-symbolic"},
  };
  std::vector<MenuNavItem> items;
  items.reserve(std::size(kEntries));
  for (const Entry& entry : kEntries) {
    // The fields are filled by position, and a table row has another order (description second,
    // icon last). For orgId "7" the first route becomes "/organization/7/students".
    items.push_back(MenuNavItem{entry.title, entry.icon, base + entry.suffix, std::string(entry.description)});
  }
  return items;
}

std::vector<MenuNavItem> sidebarMenuItems(std::string_view orgId) {
  std::vector<MenuNavItem> items;
  items.push_back(MenuNavItem{"Панель управления", "view-grid-symbolic", "/organization/" + std::string(orgId), {}});
  for (MenuNavItem& item : getAppMenuNavigationItems(orgId)) {
    // The description belongs to the dashboard only; the list is this function's own copy, so
    // entries can be changed and moved from.
    item.description.reset();
    items.push_back(std::move(item));
  }
  // Lands at 1 + 10 = 11, which must stay equal to kChangeOrganizationIndex; the guide below lands
  // at 13, kUserGuideIndex.
  items.push_back(MenuNavItem{"Сменить организацию", "system-switch-user-symbolic",
                              std::string(kChangeOrganizationRoute), {}});
  items.push_back(MenuNavItem{"Настройки приложения", "emblem-system-symbolic", std::string(kAppSettingsRoute), {}});
  items.push_back(MenuNavItem{"Руководство пользователя", "help-browser-symbolic", std::string(kUserGuideRoute), {}});
  return items;
}

std::size_t selectedMenuIndex(const std::vector<MenuNavItem>& items, std::string_view uri) {
  // The location relative to the root: no leading "/", no query.
  std::string_view path = uri.substr(0, uri.find('?'));
  if (path.starts_with('/')) path.remove_prefix(1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view route = items[i].route;
    if (route == path) return i;
    // The slash before the match keeps it to whole segments. For "/settings" the path is
    // "settings": the route ending in "/partner-settings" also ends with it, but has '-' in front
    // and is passed over, while "/settings" at index 12 matches.
    if (route.size() > path.size() && route.ends_with(path) && route[route.size() - path.size() - 1] == '/') {
      return i;
    }
  }
  return 0;
}

}  // namespace klemvora
