target_sources(app_core PRIVATE
  platform/secure_key_store.cc
  platform/url_opener.cc)
target_sources(app PRIVATE
  platform/engine_channels.cc)
