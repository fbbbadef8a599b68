target_sources(core_tests PRIVATE
  platform/sqlite_build_test.cc
  platform/xlsx_reader_test.cc)
