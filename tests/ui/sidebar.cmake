# Screen tests of the sidebar, dashboard and organization settings; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE
  ui/sidebar_screenshot_test.cc
  ui/sidebar_test.cc)
# The menu's entries need no display.
target_sources(core_tests PRIVATE
  features/organizations/menu_items_test.cc)
