// main() of the accessibility tests. Each test process runs in a session of
// its own (X server, session bus with the accessibility bus, keyring): keys
// synthesised on the bus go to whichever window has the X server's
// keyboard, so no other test's window may share it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  if (!listing && std::getenv("KV_A11Y_SESSION") == nullptr) {
    setenv("KV_A11Y_SESSION", "1", 1);
    unsetenv("KV_IN_TEST_SESSION");
    std::vector<char*> args{const_cast<char*>("/bin/sh"), const_cast<char*>(KV_SESSION_SCRIPT)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv("/bin/sh", args.data());
    perror("cannot start the test session");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The bus libraries keep their connections for the life of the process;
// what they leave at exit is not this test's to judge.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
