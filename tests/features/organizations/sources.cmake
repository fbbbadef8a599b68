# Tests of the organizations; see tests/features/sources.cmake.
target_sources(core_tests PRIVATE
  features/organizations/menu_items_test.cc
  features/organizations/organization_providers_test.cc
  features/organizations/system_organizations_repository_test.cc)
target_sources(ui_tests PRIVATE
  features/organizations/organization_list_screen_test.cc
  features/organizations/sidebar_screenshot_test.cc
  features/organizations/sidebar_test.cc)
