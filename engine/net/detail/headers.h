#pragma once
// Extra request headers given as "Name: value" lines.
#include <optional>
#include <string>
#include <vector>

namespace eng::net_detail {

struct Header {
  std::string name;
  std::string value;
};

// Splits each line at the first colon and trims the value. Refuses (nothing returned) a line
// without a name, a name that is not a token, or any CR, LF or NUL: a header must not be able to
// smuggle a second header or a second request onto the wire.
std::optional<std::vector<Header>> parse_headers(const std::vector<std::string>& lines);

}  // namespace eng::net_detail
