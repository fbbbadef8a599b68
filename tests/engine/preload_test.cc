// When the application library may be bound to its own dependencies first:
// never past a preloaded library, whose interposed functions (a memory
// checker's allocator) the application must call as well.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace klemvora
