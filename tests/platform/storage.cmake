# Sources of this area; see tests/CMakeLists.txt.
target_sources(core_tests PRIVATE
  platform/crypto_random_test.cc)
