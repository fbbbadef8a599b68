#pragma once

// Where the makers' web server is: the update manifest and the user guide
// are both fetched from it.

#include <optional>
#include <string>
#include <string_view>

namespace klemvora {

// The server used when the installation names none.
inline constexpr const char* kDefaultUpdateServerBaseUrl = "https://klemvora.ru";

// The installation file that may name another server, as one https address
// ("https://updates.example.org" or with a port), or a plain http one on this
// machine ("http://127.0.0.1:8080", for a local mirror and for tests);
// surrounding blanks and one trailing "/" are allowed.
inline constexpr const char* kUpdateServerSettingPath = "/etc/klemvora/update-server";

// The server's base address ("https://host[:port]", no trailing "/") that the
// text of the installation file names, or none when it is not a plain https
// address of a host or an http address of a loopback host: anything else
// (another scheme, plain http across the network, a user name, a path, a
// query) would send the update check and the guide somewhere unintended or
// let the network rewrite the answer.
[[nodiscard]] std::optional<std::string> parseUpdateServerSetting(std::string_view text);

// The base address from the file at `path`, or the default when the file is
// missing, unreadable or does not hold a valid address.
[[nodiscard]] std::string readUpdateServerBaseUrl(const std::string& path);

// The server's base address for this run: the installation file is read once.
[[nodiscard]] const std::string& updateServerBaseUrl();

// The user guide on the makers' server.
[[nodiscard]] std::string userGuideUrl();

}  // namespace klemvora
