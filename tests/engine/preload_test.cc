// How the application library is loaded: bound to its own dependencies first
// only with nothing preloaded (whose interposed functions, a memory checker's
// allocator, the application must call as well), and with the loader's tables
// handed back once it is bound.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine_preload.h"

namespace klemvora {
namespace {

TEST(EnginePreload, BindsDeepOnlyWithNothingPreloaded) {
  struct Case {
    const char* ldPreload;
    bool systemPreload;
    bool deep;
  };
  const Case cases[] = {
      {nullptr, false, true},
      {"", false, true},
      {"/usr/lib/x86_64-linux-gnu/libjemalloc.so.2", false, false},
      {"vgpreload_core-amd64-linux.so:vgpreload_memcheck-amd64-linux.so", false, false},
      {nullptr, true, false},
      {"libfoo.so", true, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.ldPreload != nullptr ? each.ldPreload : "(unset)");
    EXPECT_EQ(engine_preload_binds_deep(each.ldPreload, each.systemPreload) != FALSE, each.deep);
  }
}

// The resident kilobytes of this process's mapping that starts at `start`.
long residentKb(std::uintptr_t start) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%lx-", static_cast<unsigned long>(start));
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind(prefix, 0) == 0) {
      inside = true;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

// A library loaded and bound has its tables handed back, and still works:
// its symbols are found and its functions run.
TEST(EnginePreload, ReleasesALoadedLibrarysTablesAndItStillWorks) {
  void* handle = dlopen("libsoup-3.0.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  struct link_map* map = nullptr;
  ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
  // The file's first segment is mapped at the library's base.
  const auto base = static_cast<std::uintptr_t>(map->l_addr);
  const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
  const long before = residentKb(base);
  ASSERT_GT(before, pageKb) << "the loader's tables were not resident to begin with";

  engine_preload_release_load_tables("not-loaded.so");
  EXPECT_EQ(residentKb(base), before);
  engine_preload_release_load_tables(map->l_name);
  // All but the last page, which the segment may share with the next.
  EXPECT_LE(residentKb(base), pageKb);

  using Version = unsigned (*)();
  auto major = reinterpret_cast<Version>(dlsym(handle, "soup_get_major_version"));
  ASSERT_NE(major, nullptr);
  EXPECT_EQ(major(), 3u);
  dlclose(handle);
}

}  // namespace
}  // namespace klemvora
