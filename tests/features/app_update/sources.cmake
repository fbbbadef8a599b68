# Tests of the update check; see tests/features/sources.cmake.
target_sources(core_tests PRIVATE
  features/app_update/update_server_test.cc)
