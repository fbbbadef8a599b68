// The makers' server address that the installation may set.

#include "features/app_update/data/update_server.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/param_names.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

struct SettingCase {
  const char* text;
  const char* expected;  // null: refused
};

class UpdateServerSetting : public ::testing::TestWithParam<SettingCase> {};

// Only a plain https address of a host is taken, or plain http on this
// machine: anything else would send the update check and the guide somewhere
// the installer did not mean, or let the network rewrite the manifest.
TEST_P(UpdateServerSetting, TakesOnlyAPlainHttpsAddressOrLoopbackHttp) {
  const auto result = parseUpdateServerSetting(GetParam().text);
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(result.has_value()) << *result;
  } else {
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UpdateServerSetting,
    ::testing::Values(SettingCase{"https://updates.example.org", "https://updates.example.org"},
                      SettingCase{"  https://updates.example.org:8443/\n", "https://updates.example.org:8443"},
                      SettingCase{"https://[::1]:8443", "https://[::1]:8443"},
                      SettingCase{"", nullptr}, SettingCase{"\n", nullptr},
                      SettingCase{"http://updates.example.org", nullptr},
                      SettingCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                      SettingCase{"http://localhost:8080/", "http://localhost:8080"},
                      SettingCase{"http://[::1]:8080", "http://[::1]:8080"},
                      SettingCase{"http://127.0.0.1.example.org", nullptr},
                      SettingCase{"http://10.0.0.1", nullptr},
                      SettingCase{"updates.example.org", nullptr}, SettingCase{"https://", nullptr},
                      SettingCase{"https://user:pw@updates.example.org", nullptr},
                      SettingCase{"https://updates.example.org/path", nullptr},
                      SettingCase{"https://updates.example.org?x=1", nullptr},
                      SettingCase{"https://updates.example.org#top", nullptr},
                      SettingCase{"https://updates.example.org\nhttps://other.example.org", nullptr},
                      SettingCase{"https://bad host", nullptr}),
    [](const auto& info) { return testing::testNameOf(info.param.text); });

// A missing or unusable installation file leaves the compiled-in server.
TEST(UpdateServer, FileNamesTheServerOrTheDefaultStays) {
  testing::TempDir folder;
  const std::string path = folder.file("update-server");
  EXPECT_EQ(readUpdateServerBaseUrl(path), kDefaultUpdateServerBaseUrl);

  ASSERT_TRUE(g_file_set_contents(path.c_str(), "https://mirror.example.net/\n", -1, nullptr));
  EXPECT_EQ(readUpdateServerBaseUrl(path), "https://mirror.example.net");

  ASSERT_TRUE(g_file_set_contents(path.c_str(), "ftp://mirror.example.net", -1, nullptr));
  EXPECT_EQ(readUpdateServerBaseUrl(path), kDefaultUpdateServerBaseUrl);

  EXPECT_EQ(userGuideUrl(), updateServerBaseUrl() + "/docs/");
}

}  // namespace
}  // namespace klemvora
