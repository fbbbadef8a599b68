#pragma once

// Helpers of the tests that drive the organization list: its rows, a row's
// actions menu, and the organizations' files on disk.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "ui_support.h"

namespace klemvora::testing {

// A button whose label or accessible name is `name`; on screen unless told.
inline Gtk::Button* findButton(Gtk::Widget& root, const Glib::ustring& name, bool mapped = true) {
  return dynamic_cast<Gtk::Button*>(findWidget(root, [&name, mapped](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    return button != nullptr && (w.get_mapped() || !mapped) &&
           (button->get_label() == name || accessibleName(w) == name);
  }));
}

// The titles of the organization rows, top to bottom.
inline std::vector<std::string> rowTitles(OrganizationListScreen& screen) {
  std::vector<std::string> titles;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (dynamic_cast<AppExpressiveListTile*>(&w) != nullptr && w.get_mapped()) {
      titles.push_back(accessibleName(w));
      return;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : container->get_children()) walk(*child);
    }
  };
  walk(screen);
  return titles;
}

inline AppExpressiveListTile* rowOf(OrganizationListScreen& screen, const std::string& title) {
  return dynamic_cast<AppExpressiveListTile*>(findWidget(screen, [&title](Gtk::Widget& w) {
    return dynamic_cast<AppExpressiveListTile*>(&w) != nullptr && w.get_mapped() && accessibleName(w) == title;
  }));
}

// The "Действия" button of a row.
inline Gtk::MenuButton* actionsButton(AppExpressiveListTile& row) {
  return dynamic_cast<Gtk::MenuButton*>(findWidget(row, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::MenuButton*>(&w) != nullptr && accessibleName(w) == "Действия";
  }));
}

// The rows of a menu, top to bottom.
inline std::vector<Gtk::Button*> menuItems(Gtk::MenuButton& button) {
  std::vector<Gtk::Button*> items;
  if (Gtk::Popover* menu = button.get_popover()) {
    findWidget(*menu, [&items](Gtk::Widget& w) {
      if (auto* item = dynamic_cast<Gtk::Button*>(&w)) items.push_back(item);
      return false;
    });
  }
  return items;
}

// Chooses `item` ("Открыть", "Удалить") in the actions menu of a row, as a
// click does.
inline void chooseFromMenu(AppExpressiveListTile& row, const Glib::ustring& item) {
  Gtk::MenuButton* button = actionsButton(row);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->get_tooltip_text(), "Действия");
  ASSERT_NE(button->get_popover(), nullptr);
  button->set_active(true);
  settle();
  std::vector<Glib::ustring> names;
  Gtk::Button* chosen = nullptr;
  for (Gtk::Button* child : menuItems(*button)) {
    names.push_back(accessibleName(*child));
    if (accessibleName(*child) == item) chosen = child;
  }
  EXPECT_EQ(names, (std::vector<Glib::ustring>{"Открыть", "Удалить"}));
  ASSERT_NE(chosen, nullptr);
  chosen->clicked();
  settle();
}

// The organizations' files in `folder`: their databases and companions.
inline std::set<std::string> organizationFiles(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("org_")) names.insert(name);
  }
  return names;
}

}  // namespace klemvora::testing
