#include "scripts/account.h"

#include "protocol/account.h"

// Stand-in: the account socket is not opened yet; requests are kept, nothing is answered.
void Account::start(const std::string& url, const std::string& tok) {
  server_url = url;
  token = tok;
  connected = false;
}

// Every request is checked against its description on the way out (a slip is logged).
void Account::send(const Json& d) { sent.push_back(volkaro::protocol::account_to_server().checked(d)); }

void Account::set_room(const std::string& code, bool in_game) {
  room = code;
  room_game = in_game && !code.empty();
  send({{"t", "durum"}, {"oda", room}, {"oyun", room_game}});
}

void Account::push_profile(const Json& p) {
  if (has_account) send({{"t", "profil_kaydet"}, {"p", p}});
}

void Account::_process(double) {}
