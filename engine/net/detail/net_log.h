#pragma once
// Warnings of the network clients. Callers pass only redacted addresses (scheme://host:port/path):
// queries and headers may carry tokens and are never logged.
#include <string_view>

namespace eng::net_detail {

void net_warning(std::string_view text);

}  // namespace eng::net_detail
