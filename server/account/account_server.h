#pragma once
// The account side of the back end: the /hesap socket, identities and sessions, the economy,
// the social graph and the leaderboard, over one SQLite database in the data folder. Runs on the
// server's network thread; only password hashing runs on a worker pool, and a connection's
// next request waits until the answer to its current one has gone out.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "protocol/account.h"
#include "server/account/db.h"
#include "server/accounts.h"
#include "server/log.h"

namespace volkaro::server::account {

using json = nlohmann::json;

class AccountServer : public Accounts {
 public:
  AccountServer(boost::asio::io_context& ioc, std::string data_dir);
  ~AccountServer() override;
  bool open(std::string& error);

  // Accounts
  std::optional<AccountInfo> lookup(std::string_view token) override;
  bool may_quick_match(std::string_view token) override;
  bool is_friend(std::string_view token, std::string_view handle) override;
  bool name_allowed(std::string_view name) override;
  bool blocked_either(const std::string& key_a, const std::string& key_b) override;
  void room_block(const std::string& owner_key, const std::string& target_key,
                  const std::string& target_name) override;
  void room_report(const std::string& reporter_key, const std::string& target_key, const std::string& target_name,
                   const std::string& room, const std::string& reason) override;
  void match_over(const std::vector<MatchOutcome>& players, int humans) override;
  void call_made(const std::string& caller_key) override;
  void seat_changed(const std::string& account_key) override;
  void hesap_open(const std::shared_ptr<Conn>& conn, std::string_view query, const std::string& peer) override;
  void hesap_text(const std::shared_ptr<Conn>& conn, const json& msg) override;
  void hesap_closed(const std::shared_ptr<Conn>& conn) override;
  void set_rooms(RoomDirectory* rooms) override { rooms_ = rooms; }
  void tick() override;

 private:
  struct Client {
    std::shared_ptr<Conn> conn;
    int64_t id = 0;
    std::string peer;
    std::deque<json> queue;  // requests waiting for the current one's answer
    bool busy = false;
  };
  struct Presence {
    std::string room;
    bool oyun = false;
    int64_t last_active = 0;
  };
  struct Ident {
    int64_t id = 0;
    bool registered = false;
    std::string handle, email, email_pending, lang = "tr", look, pass_hash, ban_text;
    bool email_verified = false;
    int64_t handle_changed_at = 0, banned_until = 0;
  };

  // Who may make a request: anyone (a guest too), or an account only, a guest being told so or,
  // for what only matters with an account, quietly ignored.
  enum class Who { Anyone, Account, AccountQuiet };
  struct Request {
    Who who;
    void (*run)(AccountServer&, Client&, const json&);
  };
  static const std::unordered_map<std::string, Request>& requests();

  // account_server.cpp: connections, sessions, the request table
  void handle(Client& c, const json& m);
  void finish(const std::shared_ptr<Conn>& conn);
  template <class Work, class Done>
  void off_thread(Client& c, Work work, Done done);
  std::optional<Ident> ident(int64_t id);
  std::optional<int64_t> id_by_handle(const std::string& handle);
  // A sign-in name (an e-mail address or a handle), cleaned into `name`, to its registered account.
  std::optional<int64_t> id_by_login(const std::string& raw, std::string& name);
  std::optional<int64_t> session_identity(std::string_view token, bool* revoked = nullptr);
  std::string issue_session(int64_t id, const char* kind);
  void revoke_all(int64_t id, const char* why);
  int64_t create_guest();
  void send(Client& c, const json& m);
  void push(int64_t id, const json& m, const Conn* except = nullptr);
  bool online(int64_t id) const;
  void hata(Client& c, const std::string& key, const std::vector<std::string>& args = {});
  void bilgi(Client& c, const std::string& key);
  json ben(int64_t id);
  void mail(const Ident& who, const std::string& to, const std::string& subject, const std::string& body);
  std::string make_code(int64_t id, const char* purpose, const std::string& email, long life_s);
  bool limited(const std::string& key, int n, double window_s);
  std::string key_of(int64_t id) const { return "a:" + std::to_string(id); }
  std::optional<int64_t> id_of_key(const std::string& key) const;
  void deliver_moderation(int64_t id);

  // identity.cpp: sign-up, sign-in, e-mail, password reset, name change, deletion
  void do_uye_ol(Client& c, const json& m);
  void do_giris(Client& c, const json& m);
  void do_eposta_ekle(Client& c, const json& m);
  void do_eposta_dogrula(Client& c, const json& m);
  void do_dogrulama_tekrar(Client& c);
  void do_sifre_unuttum(Client& c, const json& m);
  void do_sifre_sifirla(Client& c, const json& m);
  void do_ad_degistir(Client& c, const json& m);
  void do_hesap_sil(Client& c);
  void do_profil_kaydet(Client& c, const json& m);
  void do_durum(Client& c, const json& m);
  void do_ad_kontrol(Client& c, const json& m);

  // economy.cpp
  json economy(int64_t id);
  json quests_json(int64_t id, const std::string& day);
  json achievements_json(int64_t id, int matches, int wins, int level);
  json road_json(int64_t id, int level, int& ready);
  void chest_odds(int64_t id, const std::set<std::string>& own, json& pity, json& olasilik);
  void push_economy(int64_t id);
  void reward_finished_week();
  std::set<std::string> owned(int64_t id);
  bool change_gems(int64_t id, int delta, const char* reason, const std::string& ref);
  void grant_item(int64_t id, const std::string& kat, const std::string& item, const char* source);
  std::vector<std::string> todays_quests(int64_t id, const std::string& day);
  void quest_progress(int64_t id, const std::string& qkey, int n);
  int set_price(int64_t id, size_t set_index, int* total = nullptr, bool* all_owned = nullptr);
  void do_gunluk_al(Client& c);
  void do_istek_listesi(Client& c, const json& m);
  void do_vitrin_bakti(Client& c);
  void do_satin_al(Client& c, const json& m);
  void do_set_al(Client& c, const json& m);
  void do_hediye(Client& c, const json& m);
  void do_kasa_ac(Client& c, const json& m);
  void do_yol_al(Client& c, const json& m);
  void do_gorev_al(Client& c, const json& m);
  void do_basarim_al(Client& c, const json& m);

  // social.cpp
  json liste(int64_t id);
  json engeller(int64_t id);
  bool friends(int64_t a, int64_t b);
  bool blocks(int64_t owner, int64_t target);
  int friend_count(int64_t id);
  bool lists_full(Client& c, int64_t other);
  bool befriend(Client& c, int64_t other);
  void push_liste_to_friends(int64_t id);
  std::vector<int64_t> friend_ids(int64_t id);
  Presence presence_of(int64_t id);
  void do_istek(Client& c, const json& m);
  void do_kabul(Client& c, const json& m);
  void do_reddet(Client& c, const json& m);
  void do_sil(Client& c, const json& m);
  void do_davet(Client& c, const json& m);
  void do_engelle(Client& c, const json& m);
  void do_engel_kaldir(Client& c, const json& m);
  void do_sikayet(Client& c, const json& m);
  void do_aktifler(Client& c);
  void do_liderlik(Client& c);
  void make_block(int64_t owner, int64_t target);

  boost::asio::io_context& ioc_;
  std::string data_dir_;
  Db db_;
  std::string pepper_;
  std::string dummy_hash_;
  RoomDirectory* rooms_ = nullptr;
  std::map<const Conn*, Client> clients_;
  std::map<int64_t, std::set<const Conn*>> by_id_;
  std::map<int64_t, Presence> presence_;
  std::map<std::string, std::deque<double>> hits_;
  std::map<std::string, std::deque<double>> fails_;
  std::string last_day_;
  double last_sweep_ = 0;
  int64_t last_drop_log_ = 0;  // when a malformed request was last logged
  // Last: joined first on the way out, so no worker outlives what it posts back to.
  std::unique_ptr<boost::asio::thread_pool> pool_;
};

// Runs `work` on the pool; `done(result)` then runs on the network thread, for this connection
// only while it is still open. The connection's later requests wait until then.
template <class Work, class Done>
void AccountServer::off_thread(Client& c, Work work, Done done) {
  c.busy = true;
  std::shared_ptr<Conn> conn = c.conn;
  boost::asio::post(*pool_, [this, conn, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    boost::asio::post(ioc_, [this, conn, result = std::move(result), done = std::move(done)]() mutable {
      auto it = clients_.find(conn.get());
      if (it == clients_.end()) return;
      try {
        done(it->second, std::move(result));
      } catch (const std::exception& e) {
        log_line(std::string("account request failed: ") + e.what());
      }
      it = clients_.find(conn.get());
      if (it != clients_.end()) finish(conn);
    });
  });
}

}  // namespace volkaro::server::account
