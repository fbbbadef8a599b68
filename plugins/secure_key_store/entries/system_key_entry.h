#pragma once

// The secure key store's entry that holds the system database's key. The
// launcher reads it ahead while the application library loads, and the
// application reads (or, for a new installation, creates) it; both name it
// from here, so the read made ahead is always the one the application makes.
#define KV_SYSTEM_KEY_ENTRY "crm_system_db_encryption_key"
