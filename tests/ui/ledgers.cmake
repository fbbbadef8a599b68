# Screen tests of the money and bonus ledgers; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/ledgers_screen_test.cc)
