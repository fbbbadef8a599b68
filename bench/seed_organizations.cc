// Gives the start-up benchmark an installation with many organizations:
// adds <count> organizations to the system database of the installation in
// <data home>, opened with the system key the launcher keeps in the secret
// store (run it after the launcher has started once there). Only the system
// rows: the organization list reads nothing else.
//
//   seed_organizations <data home> <count>

#include <glib.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/di/encryption_key_manager.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "platform/uuid.h"

int main(int argc, char** argv) {
  using namespace klemvora;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data home> <count>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / KV_APP_ID;
  const int count = std::atoi(argv[2]);
  // The launcher's own entry: the same schema name and attribute.
  SecretSchema schema{};
  schema.name = KV_APP_ID ".SecureKeyStore";
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  gchar* key = secret_password_lookup_sync(&schema, nullptr, &error, "key", EncryptionKeyManager::kSystemKeyEntry,
                                           nullptr);
  if (key == nullptr) {
    std::fprintf(stderr, "no system key in the secret store: %s\n", error != nullptr ? error->message : "no entry");
    return 1;
  }
  auto system = std::make_shared<SystemDatabase>(
      openEncryptedDatabase(folder, std::string(kSystemDatabaseStem), key, FileCreation::kMustExist));
  secret_password_free(key);
  system->batch([&] {
    for (int i = 0; i < count; ++i) {
      const std::string id = generateUuidV7();
      (void)system->systemOrganizations().insert(SystemOrganizationsCompanion::insert(
          id, strCat("Организация номер ", std::to_string(i + 1)), strCat("org_", id, ".sqlite"),
          EncryptionKeyManager::generateTenantKey()));
    }
  });
  return 0;
}
