# Visits and the check-in: data, domain and controllers (no gtkmm).
target_sources(app_core PRIVATE
  features/attendance/data/attendance_repository.cc
  features/attendance/domain/admission_model.cc
  features/attendance/domain/attended_class_model.cc
  features/attendance/presentation/controllers/admission_controller.cc
  features/attendance/presentation/controllers/admissions_state.cc)
