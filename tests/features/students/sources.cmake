target_sources(core_tests PRIVATE
  features/students/student_model_test.cc
  features/students/student_repository_test.cc
  features/students/students_state_test.cc)
