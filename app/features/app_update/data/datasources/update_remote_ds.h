#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "features/app_update/domain/entities/update_info.h"
#include "platform/providers/future.h"

namespace klemvora {

// Where the offer of a newer version comes from.
class UpdateRemoteDataSource {
 public:
  virtual ~UpdateRemoteDataSource() = default;
  // The manifest's offer for this platform; none when the server answers
  // with another status than 200 or the manifest has no entry for this
  // platform. Fails on everything else.
  [[nodiscard]] virtual Future<std::optional<UpdateInfo>> fetchLatest() = 0;
};

// The fetch did not complete: no connection, too slow, too large, or a
// status line that could not be read.
class UpdateFetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdateFetchLimits {
  // The whole exchange (connecting, the response and reading the body) must
  // end within it: a server that trickles its body must not keep the check
  // going for ever.
  std::chrono::milliseconds timeout{4000};
  // A manifest is a few hundred bytes; a larger body is not one.
  std::size_t maxBodyBytes = 1024 * 1024;
};

// "<makers' server>/updates/version.json".
[[nodiscard]] std::string updateManifestUrl();

// Fetches the manifest over HTTP with libsoup, asynchronously on the main
// loop, verifying the server's TLS certificate. Redirects are not followed:
// one could lead from the https address to a plain http one.
class HttpUpdateRemoteDataSource final : public UpdateRemoteDataSource {
 public:
  explicit HttpUpdateRemoteDataSource(std::string manifestUrl, UpdateFetchLimits limits = {})
      : manifestUrl_(std::move(manifestUrl)), limits_(limits) {}

  [[nodiscard]] Future<std::optional<UpdateInfo>> fetchLatest() override;

 private:
  std::string manifestUrl_;
  UpdateFetchLimits limits_;
};

}  // namespace klemvora
