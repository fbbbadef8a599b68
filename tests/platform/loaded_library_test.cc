// A library opened at run time: its functions work as linked ones do, and a
// missing library or function is reported by name instead of crashing later.

#include "platform/loaded_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace klemvora {
namespace {

TEST(LoadedLibrary, FindsFunctionsOrSaysWhatIsMissing) {
  struct Case {
    const char* soname;
    const char* function;
    // Empty when the function must be found.
    std::vector<std::string> failureNames;
  } cases[] = {
      {"libz.so.1", "zlibVersion", {}},
      {"libz.so.1", "kv_no_such_function", {"libz.so.1", "kv_no_such_function"}},
      {"libkv-no-such-library.so.0", "zlibVersion", {"libkv-no-such-library.so.0", "cannot be loaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.soname) + " " + c.function);
    LoadedLibrary library(c.soname);
    decltype(&zlibVersion) version = nullptr;
    library.find(c.function, version);
    if (c.failureNames.empty()) {
      EXPECT_EQ(library.failure(), "");
      ASSERT_NE(version, nullptr);
      EXPECT_STREQ(version(), zlibVersion());
    } else {
      EXPECT_EQ(version, nullptr);
      for (const std::string& name : c.failureNames) EXPECT_NE(library.failure().find(name), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace klemvora
