# Screen tests: the widgets and screens driven as a user would; see tests/CMakeLists.txt.
target_sources(ui_tests PRIVATE
  ui/adaptive_list_detail_layout_test.cc
  ui/app_shell_test.cc
  ui/backup_dialogs_test.cc
  ui/focus_ring_screenshot_test.cc
  ui/date_time_pickers_test.cc
  ui/gallery_test.cc
  ui/input_formatter_binding_test.cc
  ui/keyboard_focus_scroll_test.cc
  ui/organization_list_screen_test.cc
  ui/organization_scope_test.cc
  ui/restore_missing_students_test.cc
  ui/sidebar_screenshot_test.cc
  ui/sidebar_test.cc
  ui/paged_list_detail_test.cc
  ui/start_page_test.cc
  ui/theme_widgets_test.cc
  ui/toast_test.cc
  ui/update_notices_screenshot_test.cc
  ui/update_notices_test.cc
  ui/ui_test_main.cc)
include(ui/students.cmake)
include(ui/classes.cmake)
include(ui/tickets.cmake)
include(ui/attendance.cmake)
include(ui/ticket_templates.cmake)
include(ui/ledgers.cmake)
