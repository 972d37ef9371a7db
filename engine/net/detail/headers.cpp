/*
 * Turns header lines into name and value pairs, all or nothing: one refused line discards the
 * whole list.
 */
#include "engine/net/detail/headers.h"

#include <cctype>
#include <cstring>

namespace eng::net_detail {

namespace {
bool token_char(unsigned char c) {
  return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}
}  // namespace

std::optional<std::vector<Header>> parse_headers(const std::vector<std::string>& lines) {
  std::vector<Header> out;
  for (const std::string& line : lines) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Header h{line.substr(0, colon), line.substr(colon + 1)};
    for (unsigned char c : h.name)
      if (!token_char(c)) return std::nullopt;
    auto b = h.value.find_first_not_of(" \t");
    auto e = h.value.find_last_not_of(" \t");
    // A blank value has no first non-blank and becomes empty; " a b " becomes "a b".
    h.value = b == std::string::npos ? std::string() : h.value.substr(b, e - b + 1);
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace eng::net_detail
