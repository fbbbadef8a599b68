# Sources of the organization list screen; see app/app/sources.cmake.
target_sources(app PRIVATE
  features/organizations/presentation/screens/organization_list_screen.cc)
