#include "engine_preload.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gmodule.h>
#include <link.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine_project.h"

namespace {

// Loads the fonts' configuration and caches, which the first text the window
// lays out would otherwise wait for.
gpointer init_fonts(gpointer) {
  FcInit();
  return nullptr;
}

struct Loading {
  gchar* path;
  EnginePreloadLoaded loaded;
};

// The sanitizers' runtime refuses a library bound to its own dependencies.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

gpointer load_app_library(gpointer data) {
  auto* loading = static_cast<Loading*>(data);
  if (!kSanitized && engine_preload_binds_deep(g_getenv("LD_PRELOAD"),
                                g_file_test("/etc/ld.so.preload", G_FILE_TEST_EXISTS))) {
    // Opened once more below, which only counts a second reference: the
    // library stays bound as loaded here. A failure is the view's to report.
    (void)dlopen(loading->path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  }
  // Kept open for good: the view opens the same module, and the application
  // stays loaded for the rest of the process anyway.
  GModule* module = g_module_open(loading->path, G_MODULE_BIND_LOCAL);
  if (module != nullptr) engine_preload_release_load_tables(loading->path);
  if (module != nullptr && loading->loaded != nullptr) loading->loaded(module);
  g_free(loading->path);
  g_free(loading);
  return nullptr;
}

// A library is loaded under the dynamic loader's lock, and while it is held
// no other thread can start a thread, open a module or look up a symbol.
// The toolkit does all three until the application has registered on the
// message bus and started (a library loading meanwhile held that up by
// about 100 ms on two cores); after that its start-up is the window, which
// needs the loader little, so the application library waits for that.
void start_loading_app_library(EnginePreloadLoaded loaded) {
  auto* loading = g_new0(Loading, 1);
  loading->path = engine_project_default_app_library_path();
  loading->loaded = loaded;
  g_thread_unref(g_thread_new("app-preload", load_app_library, loading));
}

}  // namespace

void engine_preload_release_load_tables(const gchar* path) {
  struct Tables {
    const gchar* path;
    uintptr_t start = 0;
    uintptr_t end = 0;
  } tables{path};
  // The range is only noted here: the program headers read meanwhile are in
  // the very pages handed back, which reading them again would bring back.
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* tables = static_cast<Tables*>(data);
        if (info->dlpi_name == nullptr || strcmp(info->dlpi_name, tables->path) != 0) return 0;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          // Only the read-only segment the file starts with, which holds the
          // loader's tables: never code, and never data the loader wrote.
          if (segment.p_type != PT_LOAD || segment.p_offset != 0 || segment.p_flags != PF_R) continue;
          tables->start = info->dlpi_addr + segment.p_vaddr;
          tables->end = tables->start + segment.p_filesz;
        }
        return 1;
      },
      &tables);
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t end = tables.end & ~(page - 1);
  if (end > tables.start) madvise(reinterpret_cast<void*>(tables.start), end - tables.start, MADV_DONTNEED);
}

gboolean engine_preload_binds_deep(const gchar* ld_preload, gboolean system_preload) {
  if (system_preload) return FALSE;
  return ld_preload == nullptr || *ld_preload == '\0';
}

void engine_preload(void) {
  static gsize started = 0;
  if (!g_once_init_enter(&started)) return;
  g_thread_unref(g_thread_new("font-preload", init_fonts, nullptr));
  g_once_init_leave(&started, 1);
}

void engine_preload_app_library(EnginePreloadLoaded loaded) {
  static gsize started = 0;
  if (!g_once_init_enter(&started)) return;
  start_loading_app_library(loaded);
  g_once_init_leave(&started, 1);
}
