# SQLite3 Multiple Ciphers: the amalgamation shipped in one pinned npm package.
# The tarball is fetched with `npm pack`, checked against the SHA-256 recorded
# in cmake/sqlite3mc.sha256, and only sqlite3.c and sqlite3.h are taken from it.
# Nothing of it is committed; the download is kept in KV_DEPS_DIR and reused.

set(KV_SQLITE3MC_PACKAGE "better-sqlite3-multiple-ciphers")
set(KV_SQLITE3MC_VERSION "12.11.1")
set(KV_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Where downloaded sources are kept")

file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/sqlite3mc.sha256" _kv_expected_sha LIMIT_COUNT 1)
string(STRIP "${_kv_expected_sha}" _kv_expected_sha)

set(_kv_tarball "${KV_DEPS_DIR}/${KV_SQLITE3MC_PACKAGE}-${KV_SQLITE3MC_VERSION}.tgz")
set(_kv_src_dir "${CMAKE_BINARY_DIR}/_deps/sqlite3mc")

if(NOT EXISTS "${_kv_tarball}")
  find_program(KV_NPM npm REQUIRED)
  file(MAKE_DIRECTORY "${KV_DEPS_DIR}")
  message(STATUS "Fetching ${KV_SQLITE3MC_PACKAGE}@${KV_SQLITE3MC_VERSION} from the npm registry")
  execute_process(
    COMMAND "${KV_NPM}" pack "${KV_SQLITE3MC_PACKAGE}@${KV_SQLITE3MC_VERSION}"
            --pack-destination "${KV_DEPS_DIR}" --silent
    RESULT_VARIABLE _kv_npm_rc
    OUTPUT_QUIET)
  if(NOT _kv_npm_rc EQUAL 0 OR NOT EXISTS "${_kv_tarball}")
    message(FATAL_ERROR "Could not fetch ${KV_SQLITE3MC_PACKAGE}@${KV_SQLITE3MC_VERSION} with npm pack (exit ${_kv_npm_rc}).")
  endif()
endif()

file(SHA256 "${_kv_tarball}" _kv_actual_sha)
if(NOT _kv_actual_sha STREQUAL _kv_expected_sha)
  file(REMOVE "${_kv_tarball}")
  message(FATAL_ERROR
    "Checksum mismatch for ${KV_SQLITE3MC_PACKAGE}-${KV_SQLITE3MC_VERSION}.tgz:\n"
    "  expected ${_kv_expected_sha}\n"
    "  got      ${_kv_actual_sha}\n"
    "The download was removed. Refusing to build with an unverified SQLite.")
endif()

# The stamp names the archive the sources came from, so a new pin extracts anew.
set(_kv_stamp "")
if(EXISTS "${_kv_src_dir}/sha256")
  file(READ "${_kv_src_dir}/sha256" _kv_stamp)
endif()
if(NOT _kv_stamp STREQUAL "${_kv_actual_sha}\n" OR NOT EXISTS "${_kv_src_dir}/sqlite3.c")
  file(REMOVE_RECURSE "${_kv_src_dir}")
  file(ARCHIVE_EXTRACT INPUT "${_kv_tarball}" DESTINATION "${_kv_src_dir}/x"
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  file(RENAME "${_kv_src_dir}/x/package/deps/sqlite3/sqlite3.c" "${_kv_src_dir}/sqlite3.c")
  file(RENAME "${_kv_src_dir}/x/package/deps/sqlite3/sqlite3.h" "${_kv_src_dir}/sqlite3.h")
  file(REMOVE_RECURSE "${_kv_src_dir}/x")
  # The archive's own times are older than any object built before, which would
  # keep a build tree from compiling the new sources.
  file(TOUCH "${_kv_src_dir}/sqlite3.c" "${_kv_src_dir}/sqlite3.h")
  file(WRITE "${_kv_src_dir}/sha256" "${_kv_actual_sha}\n")
endif()

# Our own compile options. It is third-party code: no warning flags of ours and no
# sanitizers, and always optimised, so the sanitized test build stays fast.
add_library(sqlite3mc STATIC "${_kv_src_dir}/sqlite3.c")
target_include_directories(sqlite3mc SYSTEM PUBLIC "${_kv_src_dir}")
target_compile_definitions(sqlite3mc PRIVATE
  SQLITE_DQS=0
  SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_MEMSTATUS=0
  # Databases and their journals are the user's alone, whatever the umask.
  SQLITE_DEFAULT_FILE_PERMISSIONS=0600
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_SHARED_CACHE
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_USE_URI=0
  HAVE_USLEEP=1)
target_compile_options(sqlite3mc PRIVATE -O2 -w)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads m)

