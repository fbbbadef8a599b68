# Sources of the ticket templates feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/ticket_templates/data/ticket_template_repository.cc
  features/ticket_templates/domain/ticket_template_form_validator.cc
  features/ticket_templates/domain/ticket_template_model.cc
  features/ticket_templates/domain/ticket_template_static_utils.cc
  features/ticket_templates/presentation/controllers/ticket_templates_controller.cc)
target_sources(app PRIVATE
  features/ticket_templates/presentation/screens/ticket_template_screens.cc
  features/ticket_templates/presentation/screens/ticket_templates_screen.cc
  features/ticket_templates/presentation/widgets/ticket_template_detail_view.cc
  features/ticket_templates/presentation/widgets/ticket_template_form_dialog.cc)
