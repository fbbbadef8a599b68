target_sources(app_core PRIVATE
  platform/loaded_library.cc
  platform/secure_key_store.cc
  platform/url_opener.cc)
# The method channels over the engine's messenger: a library of their own,
# as the application and the engine's tests both use them.
add_library(engine_channels STATIC platform/engine_channels.cc)
# It compiles against the core's headers but does not link the core: what
# links it links the core too, once.
target_include_directories(engine_channels PUBLIC $<TARGET_PROPERTY:app_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(engine_channels PUBLIC $<TARGET_PROPERTY:app_core,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(engine_channels PUBLIC engine PkgConfig::GLIB PRIVATE kv_build_flags)
target_link_libraries(app PRIVATE engine_channels)
