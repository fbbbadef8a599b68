target_sources(core_tests PRIVATE
  platform/sqlite_build_test.cc)
