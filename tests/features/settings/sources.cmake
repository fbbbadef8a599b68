# Tests of the settings; see tests/features/sources.cmake.
target_sources(core_tests PRIVATE
  features/settings/theme_mode_test.cc)
