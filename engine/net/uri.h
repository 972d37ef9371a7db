#pragma once
// Percent-encoding and URL parsing for the network clients.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Percent-encodes every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~), so the result can
// stand as a query value or a path segment. UTF-8 text is encoded byte by byte.
std::string uri_encode(std::string_view text);
// Decodes %XX sequences; "+" is kept as it is (only form bodies use it for spaces). A malformed
// sequence ("%4", "%zz") is kept literally rather than dropped.
std::string uri_decode(std::string_view text);

struct Url {
  std::string scheme;  // lower case: "ws", "wss", "http", "https"
  std::string host;    // without brackets for an IPv6 literal
  std::uint16_t port = 0;
  std::string target;  // path and query, always starting with "/"

  bool is_secure() const { return scheme == "wss" || scheme == "https"; }
  // The path without the query.
  std::string path() const;
  // "host" or "host:port" when the port is not the scheme's default; brackets around IPv6.
  std::string host_header() const;
  // scheme://host:port/path with no query or fragment: what may be logged (queries carry tokens).
  std::string redacted() const;
};

// Parses an absolute URL of one of the four schemes. User info ("user@") is refused, the fragment
// is dropped, a missing path becomes "/". Returns nothing for anything malformed.
std::optional<Url> parse_url(std::string_view url);

// True for a host that names this machine: "localhost", "::1" or an IPv4 address in 127.0.0.0/8
// written as four decimal parts. Compared exactly, so "localhost.example.net" or
// "127.0.0.1.example.org" is not loopback.
bool is_loopback_host(std::string_view host);
// True when `url` parses and its host is loopback.
bool is_loopback_url(std::string_view url);

// The name of the environment switch that keeps a process's connections on this machine.
inline constexpr const char* LOOPBACK_ONLY_ENV = "VOLKARO_LOOPBACK_ONLY";
// True while the environment holds VOLKARO_LOOPBACK_ONLY=1. A connection to any other host then
// fails as an unreachable one would, before its name is looked up: the test programs set it, and the
// game instances they start inherit it, so nothing a test runs talks to the outside world.
bool loopback_only();

// The default port of a scheme, 0 when unknown.
std::uint16_t default_port(std::string_view scheme);

}  // namespace eng
