// What the update check reads and compares: the manifest's entry for this
// platform, the version order, and which download links may be opened.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "features/app_update/data/models/update_info_model.h"
#include "features/app_update/data/repositories/update_repository_impl.h"
#include "features/app_update/domain/usecases/check_for_update.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

// One row of the version-order table: the version and build a manifest offers, those installed,
// and the expected verdict. The offered build is a number while the installed one is text, so a
// row can also give an installed build that does not parse.
struct NewerCase {
  const char* name;
  const char* offeredVersion;
  std::int64_t offeredBuild;
  const char* installedVersion;
  const char* installedBuild;
  bool newer;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. Without it a failing row would be printed as raw bytes rather than by its name.
void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.name; }

class VersionOrder : public ::testing::TestWithParam<NewerCase> {};

// Build numbers decide first; equal ones leave it to the dotted version,
// whose parts compare as numbers, never as text.
TEST_P(VersionOrder, NewerByBuildNumberOrElseByDottedVersion) {
  const NewerCase& c = GetParam();
  // The link, the empty changelog and the false flag are the same for every row, so only version
  // and build can change the verdict.
  const UpdateInfo offered{c.offeredVersion, c.offeredBuild, "https://example.org/", "", false};
  EXPECT_EQ(isNewerThanInstalled(offered, InstalledVersion{c.installedVersion, c.installedBuild}), c.newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    ::testing::Values(NewerCase{"HigherBuildSameVersion", "1.2.0", 16, "1.2.0", "15", true},
                      NewerCase{"HigherMinorSameBuild", "1.3.0", 15, "1.2.0", "15", true},
                      NewerCase{"PartsCompareAsNumbers", "1.10", 15, "1.9.9", "15", true},
                      NewerCase{"MissingPartCountsAsZero", "1.2", 15, "1.2.0", "15", false},
                      NewerCase{"LongerOfferedWithNonZeroTail", "1.2.0.1", 15, "1.2", "15", true},
                      NewerCase{"SameVersionSameBuild", "1.0.0", 1, "1.0.0", "1", false},
                      NewerCase{"OlderVersion", "1.1.9", 15, "1.2.0", "15", false},
                      NewerCase{"LowerBuildButHigherVersion", "2.0.0", 3, "1.9.0", "40", true},
                      NewerCase{"InstalledBuildNotANumberIsZero", "1.0.0", 1, "1.0.0", "1a", true},
                      NewerCase{"NonNumericPartIsZero", "1.3-beta", 15, "1.2.0", "15", false},
                      NewerCase{"InstalledNonNumericPartIsZero", "1.2.0", 15, "1.2-rc1", "15", true},
                      NewerCase{"EmptyOfferedVersion", "", 15, "0.0.1", "15", false}),
    testing::CaseName());

// One manifest text with one of three outcomes: an entry read, no entry for this platform, or an
// exception.
struct ManifestCase {
  const char* name;
  const char* body;
  // none: no entry for this platform; "error": malformed.
  std::optional<UpdateInfo> expected;
  // Checked before `expected`, which rows that set it leave as `{}` and which is then never
  // compared.
  bool error = false;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestReader : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestReader, ReadsTheLinuxEntryAsTheFormatSays) {
  const ManifestCase& c = GetParam();
  if (c.error) {
    // Passes only for this exception type or one derived from it; another type escaping the parser
    // fails the row.
    EXPECT_THROW((void)parseUpdateManifest(c.body), UpdateManifestError);
    // Without this return the parser would run again below and its exception would fail the test.
    return;
  }
  EXPECT_EQ(parseUpdateManifest(c.body), c.expected);
}

// The entry that KV_ENTRY spells out as JSON; the two must agree on version, build and link. The
// default arguments are what the reader is expected to give when the optional keys are missing or
// null.
UpdateInfo offer(const char* changelog = "", bool mandatory = false) {
  return UpdateInfo{"1.4.2", 17, "https://example.org/get", changelog, mandatory};
}

// A macro because adjacent string literals are joined at compile time, so `extra` must itself be a
// literal. It lands right after the link's closing quote and so has to begin with a comma, or be
// empty.
#define KV_ENTRY(extra) \
  R"({"linux-x64": {"version": "1.4.2", "buildNumber": 17, "url": "https://example.org/get")" extra "}}"

// 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum, and must throw rather than
// wrap to -1; 17.5 must not be cut to 17. Null is accepted for the two optional keys but not for
// the version. Another platform's entry may be malformed, as the 5 under "windows-x64" shows. The
// NotUtf8 row is an ordinary literal because a raw one would keep \xff as four characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReader,
    ::testing::Values(
        ManifestCase{"RequiredKeysOnly", KV_ENTRY(""), offer()},
        ManifestCase{"ChangelogAndMandatory", KV_ENTRY(R"(, "changelog": "Быстрее", "mandatory": true)"),
                     offer("Быстрее", true)},
        ManifestCase{"NullOptionalsTakeDefaults", KV_ENTRY(R"(, "changelog": null, "mandatory": null)"), offer()},
        ManifestCase{"ExtraKeysIgnored",
                     R"({"windows-x64": 5, "linux-x64": {"version": "1.4.2", "buildNumber": 17,)"
                     R"( "url": "https://example.org/get", "sha256": "ab"}, "note": []})",
                     offer()},
        ManifestCase{"NoEntryForThisPlatform", R"({"windows-x64": {"version": "9"}})", std::nullopt},
        ManifestCase{"EmptyObject", "{}", std::nullopt},
        ManifestCase{"MissingVersion", R"({"linux-x64": {"buildNumber": 17, "url": "u"}})", {}, true},
        ManifestCase{"MissingBuildNumber", R"({"linux-x64": {"version": "1", "url": "u"}})", {}, true},
        ManifestCase{"MissingUrl", R"({"linux-x64": {"version": "1", "buildNumber": 17}})", {}, true},
        ManifestCase{"BuildNumberAsString",
                     R"({"linux-x64": {"version": "1.4.2", "buildNumber": "17", "url": "u"}})", {}, true},
        ManifestCase{"BuildNumberAsFraction",
                     R"({"linux-x64": {"version": "1.4.2", "buildNumber": 17.5, "url": "u"}})", {}, true},
        ManifestCase{"BuildNumberBeyondRange",
                     R"({"linux-x64": {"version": "1", "buildNumber": 18446744073709551615, "url": "u"}})", {},
                     true},
        ManifestCase{"VersionAsNumber", R"({"linux-x64": {"version": 1.4, "buildNumber": 17, "url": "u"}})", {},
                     true},
        ManifestCase{"NullVersion", R"({"linux-x64": {"version": null, "buildNumber": 17, "url": "u"}})", {},
                     true},
        ManifestCase{"MandatoryAsString", KV_ENTRY(R"(, "mandatory": "true")"), {}, true},
        ManifestCase{"ChangelogAsList", KV_ENTRY(R"(, "changelog": ["a"])"), {}, true},
        ManifestCase{"EntryNotAnObject", R"({"linux-x64": "1.4.2"})", {}, true},
        ManifestCase{"RootIsAList", R"([{"linux-x64": {}}])", {}, true},
        ManifestCase{"NotJson", "<html>Not found</html>", {}, true},
        ManifestCase{"Truncated", R"({"linux-x64": {"version": "1.4.2")", {}, true},
        ManifestCase{"Empty", "", {}, true},
        ManifestCase{"NotUtf8", "{\"linux-x64\": {\"version\": \"1.4\xff\", \"buildNumber\": 1, \"url\": \"u\"}}",
                     {}, true}),
    testing::CaseName());

#undef KV_ENTRY

// One link and whether it may be handed to the desktop.
struct LinkCase {
  const char* name;
  const char* url;
  bool openable;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DownloadLink : public ::testing::TestWithParam<LinkCase> {};

// Only a web address reaches the desktop: a manifest must not be able to
// start a local file or a program registered for some other scheme.
TEST_P(DownloadLink, OnlyHttpAndHttpsAddressesOfAHost) {
  EXPECT_EQ(isOpenableDownloadUrl(GetParam().url), GetParam().openable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadLink,
    ::testing::Values(LinkCase{"Https", "https://klemvora.ru/download/1.4.2", true},
                      LinkCase{"HttpUpperCase", "HTTP://example.org/get", true},
                      LinkCase{"File", "file:///usr/bin/xterm", false},
                      LinkCase{"FileWithHost", "file://localhost/etc/passwd", false},
                      LinkCase{"Javascript", "javascript:alert(1)", false},
                      LinkCase{"Ftp", "ftp://example.org/get", false},
                      LinkCase{"SchemeRelative", "//example.org/get", false},
                      LinkCase{"NoHost", "https:///get", false},
                      LinkCase{"Spaces", "https://exa mple.org/", false},
                      LinkCase{"LineBreak", "https://example.org/\nfile:///etc/passwd", false},
                      LinkCase{"Empty", "", false}),
    testing::CaseName());

}  // namespace
}  // namespace klemvora
