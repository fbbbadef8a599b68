target_sources(core_tests PRIVATE
  features/settings/theme_mode_test.cc)
