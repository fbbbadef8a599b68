# Sources of the organization list screen; see app/app/sources.cmake.
target_sources(app PRIVATE
  features/organizations/presentation/screens/organization_list_screen.cc
  features/organizations/presentation/widgets/add_organization_dialog.cc
  features/organizations/presentation/widgets/delete_organization_dialog.cc
  features/organizations/presentation/widgets/organization_list_styles.cc)
