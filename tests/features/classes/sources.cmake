target_sources(core_tests PRIVATE
  features/classes/class_form_validator_test.cc
  features/classes/class_model_test.cc
  features/classes/classes_controller_test.cc
  features/classes/classes_providers_test.cc
  features/classes/classes_repository_test.cc
  features/classes/create_recurring_classes_use_case_test.cc)
