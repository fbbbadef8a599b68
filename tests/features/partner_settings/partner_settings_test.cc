// The partner program's settings: the field checks at their edges, and the
// one row read and written back over real organization databases.

#include "features/partner_settings/data/partner_settings_repository.h"

#include <gtest/gtest.h>

#include "database/app_database.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/partner_settings/domain/partner_settings_form_validator.h"
#include "platform/errors.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using TenantDb = std::shared_ptr<TenantDatabase>;
using V = PartnerSettingsFormValidator;

// Runs one table of texts through both field checks, then drives the repository and its providers
// over tenant databases made in a temporary folder. Each table entry names the error expected from
// the percent check and from the days check, where nullopt means the text is accepted. The
// database tests share a fixture that opens an organization by its stem, and time comes from a
// clock variable the test moves itself. The provider test swaps the open database behind an
// override and has to invalidate that override after each swap.
struct FieldCase {
  std::string name;
  std::optional<std::string> text;
  std::optional<std::string> percent;
  std::optional<std::string> days;
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// These strings are copied into kFieldCases while the program starts, so they must stay above it:
// within one source file such objects are built in the order they are defined.
const std::string kRequired = "Обязательно для заполнения";
const std::string kBelowZero = "Не может быть меньше 0";
// The two fields word the same refusal differently: "-1" gives kBelowZero for the percent and
// kNegative for the days.
const std::string kNegative = "Не может быть отрицательным";
const std::string kPercentTooLarge = "Не может быть больше 100";
const std::string kDaysTooLarge = "Максимальное значение — 10000";

// Blanks around a number are dropped, so " 10000 " is exactly at the days limit and passes there.
// Texts that are no whole number, such as "1.5" and "abc", share the message for negatives. A
// number too long for 64 bits is still reported as too large, not as unreadable.
const FieldCase kFieldCases[] = {
    {"Absent", std::nullopt, kRequired, kRequired},
    {"Empty", "", kRequired, kRequired},
    {"Blanks", "   ", kRequired, kRequired},
    {"Zero", "0", std::nullopt, std::nullopt},
    {"Hundred", "100", std::nullopt, std::nullopt},
    {"HundredAndOne", "101", kPercentTooLarge, std::nullopt},
    {"TenThousand", " 10000 ", kPercentTooLarge, std::nullopt},
    {"TenThousandAndOne", "10001", kPercentTooLarge, kDaysTooLarge},
    {"MinusOne", "-1", kBelowZero, kNegative},
    {"Fraction", "1.5", kBelowZero, kNegative},
    {"Letters", "abc", kBelowZero, kNegative},
    {"TooLongFor64Bits", "99999999999999999999999999", kPercentTooLarge, kDaysTooLarge},
};

class PartnerFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PartnerFieldTest, PercentAndDaysAtTheirEdges) {
  const FieldCase& c = GetParam();
  // The view borrows the characters of the case, which outlives the test body; an absent text
  // stays nullopt and does not turn into an empty one.
  const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
  EXPECT_EQ(V::validatePercent(text), c.percent);
  EXPECT_EQ(V::validateMaxDays(text), c.days);
}

INSTANTIATE_TEST_SUITE_P(Texts, PartnerFieldTest, ::testing::ValuesIn(kFieldCases), testing::CaseName());

class PartnerSettingsTest : public ::testing::Test {
 protected:
  // The member dir is built before this body runs, so the folder already exists when the user
  // folders are pointed at it, and that happens before a test opens a database.
  PartnerSettingsTest() { testing::isolateUserFolders(dir); }
  testing::TempDir dir;
  TenantDb open(const std::string& stem) {
    return std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", stem, "tenant-key");
  }
};

// A new organization holds 0 and 0; a save writes both and keeps the row's
// creation time; without the row nothing is written and the Russian error
// says so.
TEST_F(PartnerSettingsTest, ReadSaveAndAMissingRow) {
  TenantDb db = open("org_a");
  DateTime clock{std::chrono::seconds(1773133200)};
  // The lambda reads clock by reference, so moving the variable moves the repository's time
  // without waiting.
  PartnerSettingsRepository repository(db, [&] { return clock; });
  const PartnerSettingEntity fresh = repository.getSettings();
  EXPECT_EQ(fresh.percent, 0);
  EXPECT_EQ(fresh.maxDays, 0);

  clock += 24h;
  repository.updateSettings(10, 30);
  // The creation time must still be the one read before the clock moved by a day; only the two
  // values differ from the fresh row.
  EXPECT_EQ(repository.getSettings(), (PartnerSettingEntity{10, 30, fresh.createdAt}));
  EXPECT_EQ(db->partnerSettings().select().front().updatedAt, clock);
  // One row after the save shows that it was changed in place and not added beside the old one.
  EXPECT_EQ(db->partnerSettings().select().size(), 1u);

  (void)db->execute("DELETE FROM partner_settings");
  // Reading and saving must fail alike. An exception of an unrelated type passes the catch below
  // and fails the test too.
  for (const auto& attempt : std::vector<std::function<void()>>{[&] { (void)repository.getSettings(); },
                                                                [&] { repository.updateSettings(5, 5); }}) {
    try {
      attempt();
      ADD_FAILURE() << "no error without the row";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), kPartnerSettingsMissingMessage);
    }
  }
  EXPECT_TRUE(db->partnerSettings().select().empty()) << "nothing written";
}

// The providers follow the open organization: another one shows its own
// values, not the first's; none open is the Russian state error.
TEST_F(PartnerSettingsTest, ProvidersFollowTheOpenOrganization) {
  TenantDb first = open("org_a");
  TenantDb second = open("org_b");
  PartnerSettingsRepository(first).updateSettings(15, 60);
  TenantDb current = first;
  ProviderContainer root;
  // The override captures current by reference, so every rebuild of the provider hands out the
  // database that is open at that moment.
  ProviderContainer scope{
      root, {overrideWith(currentTenantDatabaseProvider, [&](Ref&) { return Future<TenantDb>::ready(current); })}};
  Subscription s = scope.listen(partnerSettingsProvider, [](const auto&) {});
  EXPECT_EQ(scope.read(partnerSettingsProvider).value().percent, 15);

  current = second;
  // Assigning current notifies nobody. The invalidation makes the provider run again, and the
  // settings built on it follow: 15 from org_a gives way to the 0 of the untouched org_b.
  scope.invalidate(currentTenantDatabaseProvider);
  EXPECT_EQ(scope.read(partnerSettingsProvider).value().percent, 0);

  current = nullptr;
  scope.invalidate(currentTenantDatabaseProvider);
  try {
    (void)scope.read(partnerSettingsRepositoryProvider);
    ADD_FAILURE() << "a repository without an organization";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), kPartnerSettingsNoOrganizationMessage);
  }
  // The same lack of an organization shows in two ways: the repository provider throws when read,
  // while the settings provider keeps the error inside its value.
  EXPECT_TRUE(scope.read(partnerSettingsProvider).hasError());
}

}  // namespace
}  // namespace klemvora
