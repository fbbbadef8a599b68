# Sources of this area; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  platform/preferences.cc
  platform/providers/container.cc
  platform/router/location.cc
  platform/router/router.cc
  platform/scheduling.cc)
target_sources(app PRIVATE
  platform/router/page_stack_view.cc)
