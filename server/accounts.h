#pragma once
// What the room server asks the account side. The account server implements this interface
// later; until then every token is a guest that may play.
#include <optional>
#include <string>
#include <string_view>

namespace volkaro::server {

struct AccountInfo {
  std::string key;     // identifies one account, or one guest device (never shown or logged)
  std::string handle;  // "" for a guest
};

class Accounts {
 public:
  virtual ~Accounts() = default;
  // The account (or guest) a token stands for; nullopt when it is not acceptable at all.
  virtual std::optional<AccountInfo> lookup(std::string_view token) = 0;
  // May this token quick-match (false → 403)?
  virtual bool may_quick_match(std::string_view token) = 0;
  // Is the account of `token` a friend of the player with `handle`?
  virtual bool is_friend(std::string_view token, std::string_view handle) = 0;
  // Whether a room name passes the account side's name check (already cleaned).
  virtual bool name_allowed(std::string_view name) = 0;
};

// Every token is a guest, every guest is allowed, nobody has friends.
class GuestAccounts : public Accounts {
 public:
  std::optional<AccountInfo> lookup(std::string_view token) override;
  bool may_quick_match(std::string_view) override { return true; }
  bool is_friend(std::string_view, std::string_view) override { return false; }
  bool name_allowed(std::string_view name) override;
};

}  // namespace volkaro::server
