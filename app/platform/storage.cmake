# Sources of this area; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  platform/crypto_random.cc
  platform/durable_files.cc
  platform/paths.cc)
target_link_libraries(app_core PUBLIC OpenSSL::Crypto)
target_sources(app_core PRIVATE
  platform/uuid.cc)
