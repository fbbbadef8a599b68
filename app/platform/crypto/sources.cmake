# The cryptography stand-ins: Argon2id (libargon2) and AES-256-GCM (OpenSSL).
# Both libraries are loaded when first used (platform/loaded_library.h), so
# the core takes their headers, not the libraries.
target_sources(app_core PRIVATE
  platform/crypto/aes_gcm.cc
  platform/crypto/argon2id.cc)
target_include_directories(app_core SYSTEM PRIVATE
  $<TARGET_PROPERTY:PkgConfig::ARGON2,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>)
