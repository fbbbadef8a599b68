/*
 * Decides whether an offer is worth reporting. An automatic check first passes the preference
 * gates, which can end it without a request; the fetched offer is then compared with the installed
 * version and, for automatic checks, with the skipped tag. Version and build texts go through the
 * same lenient number parser, so odd text counts as 0 and never raises an error.
 */
#include "features/app_update/domain/usecases/check_for_update.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace klemvora {
namespace {

// The whole text as a decimal integer, or 0: "3-beta" and "" are 0.
std::int64_t integerOrZero(std::string_view text) {
  std::int64_t value = 0;
  // from_chars stops at the first character that does not fit, so `end` must reach the end of the
  // text. A leading blank or "+" and a number too large for 64 bits also give 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// The result has at least one part: "" gives {0}, and "1..2" gives {1, 0, 2}.
std::vector<std::int64_t> versionParts(std::string_view version) {
  std::vector<std::int64_t> parts;
  while (true) {
    const std::size_t dot = version.find('.');
    parts.push_back(integerOrZero(version.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    version.remove_prefix(dot + 1);
  }
}

bool isNewerSemver(std::string_view offered, std::string_view installed) {
  const std::vector<std::int64_t> a = versionParts(offered);
  const std::vector<std::int64_t> b = versionParts(installed);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::int64_t left = i < a.size() ? a[i] : 0;
    const std::int64_t right = i < b.size() ? b[i] : 0;
    if (left != right) return left > right;
  }
  return false;
}

}  // namespace

std::int64_t InstalledVersion::buildNumber() const { return integerOrZero(buildNumberText); }

bool isNewerThanInstalled(const UpdateInfo& offered, const InstalledVersion& installed) {
  // A smaller build number does not rule the offer out: 1.5.0+3 is still newer than 1.4.2+17,
  // because 5 > 4 decides in the second part.
  if (offered.buildNumber > installed.buildNumber()) return true;
  return isNewerSemver(offered.version, installed.version);
}

Future<std::optional<UpdateInfo>> CheckForUpdate::call(bool manual) const {
  using Offer = std::optional<UpdateInfo>;
  if (!manual) {
    if (!repository_->isAutoCheckEnabled()) return Future<Offer>::ready(std::nullopt);
    const auto until = repository_->getRemindLaterUntil();
    if (until && std::chrono::system_clock::now() < *until) return Future<Offer>::ready(std::nullopt);
  }
  // The callback holds its own share of the repository, since the CheckForUpdate may be a
  // temporary that is gone before the answer arrives.
  return repository_->fetchRemoteUpdate().map([repository = repository_, manual](const Offer& offer) -> Offer {
    if (!offer || !isNewerThanInstalled(*offer, repository->getCurrentVersionInfo())) return std::nullopt;
    // With no tag stored the comparison is false. A skipped "1.4.2+17" does not hide "1.4.2+18".
    if (!manual && !offer->mandatory && repository->getSkippedVersionTag() == offer->versionTag()) {
      return std::nullopt;
    }
    return offer;
  });
}

}  // namespace klemvora
