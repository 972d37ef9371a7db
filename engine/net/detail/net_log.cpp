/*
 * Forwards network warnings to the engine log under a "net: " prefix.
 */
#include "engine/net/detail/net_log.h"

#include "engine/core/log.h"

namespace eng::net_detail {

void net_warning(std::string_view text) { log_warning("net: {}", text); }

}  // namespace eng::net_detail
