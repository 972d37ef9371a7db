#pragma once
// What the room server asks of the account side, and what it tells it. The account server
// (server/account/) implements this over its database; rooms and the account socket share it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/conn.h"

namespace volkaro::server {

struct AccountInfo {
  std::string key;     // identifies one account, or one guest device (never shown or logged)
  std::string handle;  // "" for a guest
  bool registered = false;
  std::string refusal;  // not empty: this token may not play (a ban text, a closed session)
};

// Room membership as the server sees it, for presence and invitations.
class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // nullopt when the account sits in no seat of that room; else whether a match runs there.
  virtual std::optional<bool> seat_of(const std::string& account_key, const std::string& code) = 0;
};

// One player's line of a finished match.
struct MatchOutcome {
  std::string account_key;
  bool won = false;
  int score = 0;
};

class Accounts {
 public:
  virtual ~Accounts() = default;
  // The account (or guest) a token stands for; nullopt when the token is malformed.
  virtual std::optional<AccountInfo> lookup(std::string_view token) = 0;
  // May this token quick-match (false → 403)?
  virtual bool may_quick_match(std::string_view token) = 0;
  // Is the account of `token` a friend of the player with `handle`?
  virtual bool is_friend(std::string_view token, std::string_view handle) = 0;
  // Whether a room name passes the account side's name check (already cleaned).
  virtual bool name_allowed(std::string_view name) = 0;
  // Has either of two accounts blocked the other?
  virtual bool blocked_either(const std::string& key_a, const std::string& key_b) = 0;

  // What rooms report.
  virtual void room_block(const std::string& owner_key, const std::string& target_key,
                          const std::string& target_name) = 0;
  virtual void room_report(const std::string& reporter_key, const std::string& target_key,
                           const std::string& target_name, const std::string& room, const std::string& reason) = 0;
  virtual void match_over(const std::vector<MatchOutcome>& players, int humans) = 0;
  virtual void call_made(const std::string& caller_key) = 0;
  virtual void seat_changed(const std::string& account_key) = 0;

  // The account socket /hesap.
  virtual void hesap_open(const std::shared_ptr<Conn>& conn, std::string_view query, const std::string& peer) = 0;
  virtual void hesap_text(const std::shared_ptr<Conn>& conn, const nlohmann::json& msg) = 0;
  virtual void hesap_closed(const std::shared_ptr<Conn>& conn) = 0;
  virtual void set_rooms(RoomDirectory* rooms) = 0;
  virtual void tick() = 0;
};

}  // namespace volkaro::server
