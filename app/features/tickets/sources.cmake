# Sources of the tickets feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/tickets/data/tickets_repository.cc
  features/tickets/domain/ticket_form_validator.cc
  features/tickets/domain/ticket_model.cc
  features/tickets/domain/ticket_validity.cc
  features/tickets/presentation/controllers/ticket_providers.cc
  features/tickets/presentation/controllers/ticket_sale_draft.cc
  features/tickets/presentation/controllers/tickets_controller.cc)
target_sources(app PRIVATE
  features/tickets/presentation/screens/ticket_screens.cc
  features/tickets/presentation/screens/tickets_screen.cc
  features/tickets/presentation/widgets/ticket_create_form.cc
  features/tickets/presentation/widgets/ticket_date_field.cc
  features/tickets/presentation/widgets/ticket_detail_view.cc
  features/tickets/presentation/widgets/ticket_update_form.cc)
