/*
 * Turns URL text into a checked Url value and back into the strings that get sent or logged, and
 * handles percent-encoding. parse_url() works left to right: scheme, authority, then target, and
 * gives up with an empty optional at the first part that does not fit. A Url it returns therefore
 * has a known scheme, a nonzero port and a target that starts with "/", which the Url methods
 * build on. The functions keep no state between calls; loopback_only() reads the environment
 * afresh each time.
 */
#include "engine/net/uri.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include "engine/core/strings.h"

namespace eng {

namespace {

bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view s) {
  return eng::str::to_lower_ascii(s);
}

// Characters allowed in a registered host name or an address literal.
bool host_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

std::string uri_encode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The byte must be unsigned: a negative char would index kHex out of range. "é" in UTF-8 is C3
  // A9 and comes out as "%C3%A9".
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string uri_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow the "%". In "%41" the test is 0 + 2 < 3 and gives "A"; "%4"
    // fails it and is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "ws" || scheme == "http") return 80;
  if (scheme == "wss" || scheme == "https") return 443;
  return 0;
}

std::string Url::path() const {
  auto q = target.find('?');
  return q == std::string::npos ? target : target.substr(0, q);
}

std::string Url::host_header() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  // The port is compared with the scheme's own default, so 443 is left out for wss but written for
  // ws.
  if (port != default_port(scheme)) h += ":" + std::to_string(port);
  return h;
}

std::string Url::redacted() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return scheme + "://" + h + ":" + std::to_string(port) + path();
}

std::optional<Url> parse_url(std::string_view url) {
  Url u;
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  u.scheme = lower(url.substr(0, sep));
  if (default_port(u.scheme) == 0) return std::nullopt;
  std::string_view rest = url.substr(sep + 3);

  // The fragment never goes on the wire.
  if (auto f = rest.find('#'); f != std::string_view::npos) rest = rest.substr(0, f);
  // A query may follow the host directly, so "?" ends the authority as well as "/".
  std::size_t auth_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view target = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host, port;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
      if (!std::isxdigit(c) && c != ':' && c != '.') return std::nullopt;
  } else {
    // With two colons outside brackets, as in "a:b:80", the host becomes "a:b" and host_char()
    // then refuses it.
    auto colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
      if (!host_char(c)) return std::nullopt;
  }
  u.host = lower(host);

  // A bare trailing colon ("example.net:") also lands here and gets the default port.
  if (port.empty()) {
    u.port = default_port(u.scheme);
  } else {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port text must be digits: "80a" stops before the end, and a number too big for
    // unsigned sets ec.
    if (ec != std::errc() || p != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    u.port = static_cast<std::uint16_t>(value);
  }

  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;  // no spaces or control bytes on the request line
  if (target.empty() || target.front() == '?')
    u.target = "/" + std::string(target);
  else
    u.target = std::string(target);
  return u;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // Four dotted decimal parts of 0..255, the first 127.
  int parts = 0;
  int first = -1;
  std::size_t i = 0;
  // The loop also runs with i at the end, so that a trailing dot ("127.0.0.1." or "127.0.0.")
  // meets an empty part or a fifth one and is refused. An empty host fails the same way.
  while (i <= host.size()) {
    std::size_t j = i;
    int v = 0;
    while (j < host.size() && host[j] >= '0' && host[j] <= '9' && j - i < 3) v = v * 10 + (host[j++] - '0');
    if (j == i || v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (j == host.size()) break;
    if (host[j] != '.' || parts == 4) return false;
    i = j + 1;
  }
  return parts == 4 && first == 127;
}

bool is_loopback_url(std::string_view url) {
  const auto u = parse_url(url);
  return u && is_loopback_host(u->host);
}

bool loopback_only() {
  const char* v = std::getenv(LOOPBACK_ONLY_ENV);
  return v && std::string_view(v) == "1";
}

}  // namespace eng
