# The timetable: data, domain and controllers (no gtkmm).
target_sources(app_core PRIVATE
  features/classes/data/classes_repository.cc
  features/classes/domain/class_form_validator.cc
  features/classes/domain/class_model.cc
  features/classes/domain/class_time_text.cc
  features/classes/domain/class_types.cc
  features/classes/domain/usecases/create_recurring_classes_use_case.cc
  features/classes/domain/usecases/delete_class_use_case.cc
  features/classes/presentation/controllers/class_detail_provider.cc
  features/classes/presentation/controllers/classes_controller.cc)
target_sources(app PRIVATE
  features/classes/presentation/screens/class_screens.cc
  features/classes/presentation/screens/classes_screen.cc
  features/classes/presentation/widgets/class_detail_view.cc
  features/classes/presentation/widgets/class_form_fields.cc
  features/classes/presentation/widgets/classes_create_form.cc
  features/classes/presentation/widgets/classes_filter_form.cc
  features/classes/presentation/widgets/classes_list_widget.cc
  features/classes/presentation/widgets/classes_update_form.cc)
