# Sources of the students feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/students/data/student_repository.cc
  features/students/domain/student_model.cc
  features/students/presentation/controllers/student_controller.cc
  features/students/presentation/controllers/students_pagination_controller.cc
  features/students/presentation/controllers/students_search_controller.cc)
