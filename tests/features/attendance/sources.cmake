target_sources(core_tests PRIVATE
  features/attendance/admission_controller_test.cc
  features/attendance/attended_classes_controller_test.cc
  features/attendance/attendance_repository_test.cc)
