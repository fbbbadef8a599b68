# Sources of this area; see tests/CMakeLists.txt.
target_sources(core_tests PRIVATE
  platform/preferences_test.cc
  platform/providers_test.cc
  platform/router_test.cc
  platform/scheduling_test.cc)
