# Screen tests of the organization list; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE
  ui/focus_ring_screenshot_test.cc
  ui/organization_list_screen_test.cc)
