# Whole roads through the real program: driven through the accessibility bus
# as in the accessibility walk, each result checked on screen and in the
# organization's encrypted file, read through the sqlite3 C API with the keys
# the program stored. Each test process runs in a session of its own.
add_executable(e2e_tests
  a11y/a11y_test_main.cc
  e2e/deletions_test.cc
  e2e/organization_file_test.cc
  e2e/restore_test.cc
  e2e/sale_to_visits_test.cc)
target_include_directories(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(e2e_tests PRIVATE
  PkgConfig::ATSPI PkgConfig::GLIB PkgConfig::LIBSECRET sqlite3mc secure_key_store_entries X11 GTest::gtest kv_build_flags)
target_compile_definitions(e2e_tests PRIVATE
  KV_LAUNCHER_PATH="$<TARGET_FILE:launcher>"
  KV_SESSION_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/with-test-session.sh")
add_dependencies(e2e_tests launcher app_library)
# One X server at a time, as the accessibility tests.
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES RESOURCE_LOCK a11y_display TIMEOUT 600)
