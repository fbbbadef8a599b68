# Sources of this area; see tests/CMakeLists.txt.
target_sources(core_tests PRIVATE
  database/encrypted_connection_test.cc
  database/key_manager_test.cc
  database/table_test.cc
  database/unicode_like_test.cc
  database/watch_test.cc
  database/background_open_test.cc)
target_sources(core_tests PRIVATE database/app_database_test.cc)
target_sources(core_tests PRIVATE database/tenant_tables_test.cc)
