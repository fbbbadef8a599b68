target_sources(app_core PRIVATE
  platform/secure_key_store.cc
  platform/url_opener.cc)
# The method channels over the engine's messenger: a library of their own,
# as the application and the engine's tests both use them.
add_library(engine_channels STATIC platform/engine_channels.cc)
target_link_libraries(engine_channels PUBLIC app_core engine PRIVATE kv_build_flags)
target_link_libraries(app PRIVATE engine_channels)
