target_sources(ui_tests PRIVATE
  ui/adaptive_list_detail_layout_test.cc
  ui/app_shell_test.cc
  ui/date_time_pickers_test.cc
  ui/gallery_test.cc
  ui/input_formatter_binding_test.cc
  ui/start_page_test.cc
  ui/theme_widgets_test.cc
  ui/toast_test.cc
  ui/update_notices_screenshot_test.cc
  ui/update_notices_test.cc
  ui/ui_test_main.cc)
include(ui/organization_list.cmake)
include(ui/sidebar.cmake)
include(ui/backups.cmake)
include(ui/students.cmake)
include(ui/classes.cmake)
