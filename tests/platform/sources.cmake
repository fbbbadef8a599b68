# Tests of the platform layer; see tests/CMakeLists.txt.
target_sources(core_tests PRIVATE
  platform/crypto_gzip_test.cc
  platform/crypto_random_test.cc
  platform/loaded_library_test.cc
  platform/preferences_test.cc
  platform/providers_test.cc
  platform/router_test.cc
  platform/scheduling_test.cc
  platform/sqlite_build_test.cc
  platform/uuid_test.cc
  platform/xlsx_reader_test.cc)
