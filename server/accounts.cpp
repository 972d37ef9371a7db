/*
 * Turns any token, even an empty one, into a guest key and leaves names to room_name_allowed.
 */
#include "server/accounts.h"

#include "server/text.h"

namespace volkaro::server {

std::optional<AccountInfo> GuestAccounts::lookup(std::string_view token) {
  AccountInfo a;
  a.key = "guest:" + std::string(token);
  return a;
}

bool GuestAccounts::name_allowed(std::string_view name) { return room_name_allowed(name); }

}  // namespace volkaro::server
