# Sources of the tickets feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/tickets/data/tickets_repository.cc
  features/tickets/domain/ticket_model.cc
  features/tickets/presentation/controllers/ticket_providers.cc
  features/tickets/presentation/controllers/tickets_controller.cc)
