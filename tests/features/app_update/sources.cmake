# Tests of the update check; see tests/features/sources.cmake.
target_sources(core_tests PRIVATE
  features/app_update/update_check_test.cc
  features/app_update/update_manifest_test.cc
  features/app_update/update_server_test.cc)
kv_use_libsoup(core_tests features/app_update/update_check_test.cc)
