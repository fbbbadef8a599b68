# Screen tests of the tickets pages; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/tickets_screen_test.cc)
