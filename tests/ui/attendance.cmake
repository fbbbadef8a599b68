# Screen tests of the visits pages and the check-in; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/attendance_screen_test.cc)
