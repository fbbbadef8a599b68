#pragma once

// Makes the secret seed of a new organization. Stateless: one instance serves
// the whole run.

#include <cstdint>
#include <vector>

namespace klemvora {

class OrgCryptoService {
 public:
  // 32 bytes from the secure random source. The caller owns them and wipes
  // its copy once stored.
  [[nodiscard]] std::vector<std::uint8_t> generateOrgSeed() const;
};

}  // namespace klemvora
