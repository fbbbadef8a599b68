// The harness itself, on the smallest road: a new organization made through
// the window is a row of the system database, keyed there, and an encrypted
// file of its own that opens with that key and holds the partner settings
// every new organization starts with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/e2e_session.h"

namespace klemvora {
namespace {

using testing::E2eApp;
using testing::Rows;

TEST(OrganizationFile, ANewOrganizationIsAKeyedFileWithItsPartnerSettings) {
  E2eApp app;
  ASSERT_TRUE(app.started()) << "the application did not show up on the accessibility bus";
  ASSERT_TRUE(app.createOrganization("Студия танца")) << app.tree();

  const auto organization = app.files().organization("Студия танца");
  ASSERT_TRUE(organization.has_value()) << "the system database lists the organization";
  EXPECT_TRUE(std::filesystem::exists(organization->file));
  EXPECT_EQ(organization->key.size(), 44U) << "a key of 32 random bytes in base64";
  // Encrypted: no page of it reads as a plain database.
  std::ifstream raw(organization->file, std::ios::binary);
  const std::string head(std::istreambuf_iterator<char>(raw), {});
  EXPECT_EQ(head.find("SQLite format 3"), std::string::npos);

  EXPECT_TRUE(app.waitForRows("Студия танца", "SELECT id, percent, max_days FROM partner_settings",
                              Rows{{"global", "0", "0"}}));
  EXPECT_TRUE(app.waitForRows("Студия танца", "SELECT count(*) FROM students", Rows{{"0"}}));

  // The organization opens in the window on the same file.
  ASSERT_TRUE(app.openOrganization("Студия танца")) << app.tree();
}

}  // namespace
}  // namespace klemvora
