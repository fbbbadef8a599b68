# Sources of the students feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/students/data/student_repository.cc
  features/students/domain/student_form_validator.cc
  features/students/domain/student_import_parser.cc
  features/students/domain/student_model.cc
  features/students/domain/student_texts.cc
  features/students/presentation/controllers/import_students_controllers.cc
  features/students/presentation/controllers/student_controller.cc
  features/students/presentation/controllers/students_pagination_controller.cc
  features/students/presentation/controllers/students_search_controller.cc)
target_sources(app PRIVATE
  features/students/presentation/screens/import_students_screen.cc
  features/students/presentation/screens/student_screens.cc
  features/students/presentation/screens/students_screen.cc
  features/students/presentation/widgets/filter_student_field.cc
  features/students/presentation/widgets/import_students_instruction.cc
  features/students/presentation/widgets/select_student.cc
  features/students/presentation/widgets/student_detail_view.cc
  features/students/presentation/widgets/student_form_dialog.cc
  features/students/presentation/widgets/student_phones_section.cc)
