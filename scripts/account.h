#pragma once
// The account-server client: the account socket, identity, economy and social records, and every
// account request.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"

class Account : public eng::Node {
 public:
  using Json = nlohmann::json;
  Account() : eng::Node("Account") {}

  std::string server_url;
  std::string token;
  bool connected = false;
  std::string handle;
  bool has_account = false;
  bool ben_geldi = false;
  bool eposta_var = false;
  bool eposta_ok = false;
  std::string eposta;
  Json remote_profile;
  Json uzak_ayar = Json::object();
  Json eco = Json::object();
  std::string room;
  bool room_game = false;

  eng::Signal<std::string> token_changed;
  eng::Signal<> me_changed;
  eng::Signal<> economy_changed;
  eng::Signal<Json> reward;
  eng::Signal<std::string, std::string> moderation;
  eng::Signal<std::string> name_reset;
  eng::Signal<std::string> request_received;
  eng::Signal<std::string, bool> message;

  // Stores the base address and the token and connects.
  void start(const std::string& url, const std::string& tok);
  void send(const Json& d);
  void set_room(const std::string& code, bool in_game = false);
  void push_profile(const Json& p);

  // Every message handed to send() while it cannot go out (offline stand-in), newest last.
  std::vector<Json> sent;

 protected:
  void _process(double delta) override;
};
