# Sources of the sidebar, dashboard and organization settings screens; see app/app/sources.cmake.
target_sources(app PRIVATE
  features/organizations/presentation/widgets/app_sidebar.cc)
