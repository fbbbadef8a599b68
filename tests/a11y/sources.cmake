# The accessibility walk: the real program driven through the accessibility
# bus, each test in a session of its own (see a11y_test_main.cc).
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
add_executable(a11y_tests
  a11y/a11y_test_main.cc
  a11y/accessibility_walk_test.cc
  a11y/dialog_modality_test.cc
  a11y/keyboard_road_test.cc)
target_include_directories(a11y_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(a11y_tests PRIVATE PkgConfig::ATSPI PkgConfig::GLIB X11 GTest::gtest kv_build_flags)
target_compile_definitions(a11y_tests PRIVATE
  KV_LAUNCHER_PATH="$<TARGET_FILE:launcher>"
  KV_SESSION_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/with-test-session.sh")
add_dependencies(a11y_tests launcher app_library)
# One at a time: two X servers started at once may pick the same display.
gtest_discover_tests(a11y_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES RESOURCE_LOCK a11y_display TIMEOUT 300)
