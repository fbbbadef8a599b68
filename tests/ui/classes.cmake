# Screen tests of the class sheets; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/class_sheets_test.cc ui/classes_screen_test.cc)
