# The cryptography stand-ins: Argon2id (libargon2) and AES-256-GCM (OpenSSL).
target_sources(app_core PRIVATE
  platform/crypto/aes_gcm.cc
  platform/crypto/argon2id.cc)
target_link_libraries(app_core PUBLIC PkgConfig::ARGON2 OpenSSL::Crypto)
