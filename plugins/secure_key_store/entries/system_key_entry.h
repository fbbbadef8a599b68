#pragma once

// The secure key store's entry that holds the system database's key. The
// launcher reads it ahead while the application library loads, and the
// application reads (or, for a new installation, creates) it; both name it
// from here, so the read made ahead is always the one the application makes.
#define KV_SYSTEM_KEY_ENTRY "crm_system_db_encryption_key"

// The application library's function that the launcher calls on the thread
// that loaded the library, with the entry's value read ahead: it starts the
// system database's opening (its key derivation) at once. Looked up by name.
#define KV_SYSTEM_DATABASE_AHEAD "klemvora_open_system_database_ahead"
typedef void (*KvSystemDatabaseAhead)(const char* key);
