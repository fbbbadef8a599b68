# Sources of this area; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  platform/crypto_random.cc
  platform/durable_files.cc
  platform/paths.cc)
target_sources(app_core PRIVATE
  platform/uuid.cc)
