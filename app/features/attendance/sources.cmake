# Visits and the check-in: data, domain and controllers (no gtkmm).
target_sources(app_core PRIVATE
  features/attendance/data/attendance_repository.cc
  features/attendance/domain/admission_model.cc
  features/attendance/domain/attended_class_model.cc
  features/attendance/presentation/controllers/admission_controller.cc
  features/attendance/presentation/controllers/admissions_state.cc)
target_sources(app_core PRIVATE
  features/attendance/presentation/controllers/attended_classes_controller.cc)
target_sources(app PRIVATE
  features/attendance/presentation/widgets/visitor_check_in_form.cc)
target_sources(app PRIVATE
  features/attendance/presentation/screens/attendance_screen.cc
  features/attendance/presentation/widgets/attended_class_detail_view.cc
  features/attendance/presentation/widgets/attended_classes_filter_form.cc
  features/attendance/presentation/widgets/select_class_form.cc)
