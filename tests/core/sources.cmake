# Sources of this area; see tests/CMakeLists.txt.
target_sources(core_tests PRIVATE
  core/utils/app_input_formatters_test.cc
  core/utils/app_validators_test.cc
  core/utils/date_extensions_test.cc
  core/utils/password_generator_test.cc
  core/utils/text_test.cc)
target_sources(core_tests PRIVATE
  core/theme/app_breakpoints_test.cc
  core/theme/palette_test.cc)
target_sources(core_tests PRIVATE
  core/presentation/paged_list_test.cc)
