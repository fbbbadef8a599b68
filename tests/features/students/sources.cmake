target_sources(core_tests PRIVATE
  features/students/import_students_controllers_test.cc
  features/students/student_form_validator_test.cc
  features/students/student_import_parser_test.cc
  features/students/student_model_test.cc
  features/students/student_repository_test.cc
  features/students/students_state_test.cc)
# The workbook another producer wrote, kept beside the tests.
target_compile_definitions(core_tests PRIVATE KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/features/students/data")
