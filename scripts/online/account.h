#pragma once
// The account-server client: one socket for the whole life of the root scene, carrying identity,
// friends, the economy and moderation. It keeps the last records the server sent, turns every
// message into a signal, reconnects by itself and offers the handle and e-mail rules the account
// screens check before sending. What each server message does is in account_messages.cpp; the
// typed readers of the records are in scripts/account_records.h.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"

class Account : public eng::Node {
 public:
  using Json = nlohmann::json;

  // Requests that vanish without a word while offline.
  static inline const std::vector<std::string> _SESSIZ = {"liste",         "engeller", "durum",
                                                          "profil_kaydet", "ekonomi",  "liderlik"};
  static constexpr const char* OFFLINE_TEXT = "Sunucuya bağlı değilsin. İnternetini kontrol et.";
  static constexpr double PING_EVERY = 20.0;
  static constexpr double SILENCE_LIMIT = 50.0;
  static constexpr double CONNECT_LIMIT = 12.0;
  static constexpr double CLOSING_LIMIT = 3.0;
  static constexpr double RETRY_AFTER = 5.0;
  static constexpr double RETRY_BANNED = 60.0;
  static constexpr double NAME_CHECK_LIMIT = 4.0;
  // A purchase or economy request nobody answered is forgotten after the store's own time-out, so a
  // later unrelated error is not taken for its answer.
  static constexpr double WAIT_LIMIT_MS = 10000.0;

  // What the client needs of a WebSocket; the engine's peer by default, a scripted one in tests.
  class Link {
   public:
    enum State { CONNECTING, OPEN, CLOSING, CLOSED };
    virtual ~Link() = default;
    virtual bool connect(const std::string& url) = 0;
    virtual void poll() = 0;
    virtual State state() const = 0;
    virtual bool send_text(const std::string& text) = 0;
    // The next waiting frame; false when none. Binary frames come through as text too.
    virtual bool next(std::string& frame) = 0;
    virtual void close(int code, const std::string& reason) = 0;
  };
  // Makes every new socket (tests put their own in).
  static inline std::function<std::unique_ptr<Link>()> link_factory;
  // Milliseconds on the clock `eco_t` and the request waits read; tests put their own in.
  static inline std::function<std::uint64_t()> saat;
  // Milliseconds of real (monotonic) time the keep-alive reads, whatever the frames do: the server
  // closes an account socket that was silent for a minute of its own time. Tests put their own in.
  static inline std::function<std::uint64_t()> real_clock;

  Account() : eng::Node("Account") {}
  ~Account() override;

  // --- public state ---------------------------------------------------------------------------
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
  Json friends = Json::array();
  Json incoming = Json::array();
  Json outgoing = Json::array();
  Json aktifler = Json::array();
  Json eco = Json::object();
  std::int64_t eco_t = 0;
  Json engeller = Json::array();
  Json engeller_misafir = Json::array();
  Json lider = Json::object();
  std::string yasak_metni;
  bool son_hata = false;
  std::string room;
  bool room_game = false;

  // Every message handed to send(), whether or not it went out, newest last.
  std::vector<Json> sent;

  // --- signals --------------------------------------------------------------------------------
  eng::Signal<> me_changed;
  eng::Signal<std::string> token_changed;
  eng::Signal<> list_changed;
  eng::Signal<std::string, std::string, std::string> invited;
  eng::Signal<std::string> request_received;
  eng::Signal<> economy_changed;
  eng::Signal<Json> reward;
  eng::Signal<Json> chest_result;
  eng::Signal<bool, std::string> purchase_result;
  eng::Signal<bool, Json> islem_sonuc;
  eng::Signal<Json> gift_received;
  eng::Signal<Json> leaderboard;
  eng::Signal<> blocks_changed;
  eng::Signal<> account_deleted;
  eng::Signal<std::string, std::string> moderation;
  eng::Signal<std::string> name_reset;
  eng::Signal<std::string, Json> hesap_olay;
  eng::Signal<std::string> message;

  // --- connection -----------------------------------------------------------------------------
  void start(const std::string& url, const std::string& tok);
  void send(const Json& d);
  void set_room(const std::string& code, bool in_game = false);
  void sign_out();
  int online_count() const;
  // The socket address for the current token (never logged: the token is in its query).
  std::string socket_url() const;
  // Around a frame that may run long (a picture, a shader compile): writes out what is waiting and
  // pings now when the socket is open, so the server hears from us right before and after the
  // pause. Nothing that came in is handled here; the next frame's step does that.
  void keep_alive();
  // Advances the socket and the reconnect clocks by one frame; pings when PING_EVERY of real time
  // passed since the last ping.
  void step(double delta);
  // Handles one text frame as it came off the socket.
  void handle_text(const std::string& text);

  // --- identity requests ----------------------------------------------------------------------
  void sign_up(const std::string& new_handle, const std::string& email, const std::string& password);
  void sign_in(const std::string& user, const std::string& password);
  void eposta_ekle(const std::string& email, const std::string& sifre = "");
  void eposta_dogrula(const std::string& kod);
  void dogrulama_tekrar();
  void sifre_unuttum(const std::string& kim);
  void sifre_sifirla(const std::string& kim, const std::string& kod, const std::string& sifre);
  static std::string cihaz_adi();
  static std::string cihaz_adi_for(const std::string& model, const std::string& system);

  // --- other requests -------------------------------------------------------------------------
  // Calls `cb(ok)` exactly once. `owner` holds the callback weakly: once it is freed the
  // callback is skipped.
  void ad_dene(const std::string& ad, std::function<void(bool)> cb, eng::Node* owner = nullptr);
  void buy(const std::string& category, const std::string& id, bool deal = false, int fiyat = -1);
  void islem(const Json& d, const std::string& cevap);
  void push_profile(const Json& p);
  int kalan_sn(const std::string& alan) const;

  // --- validation (texts are "" when valid) ---------------------------------------------------
  static std::string clean_handle(std::string_view s);
  static std::string clean_email(std::string_view s);
  static std::string handle_error(std::string_view h);
  static std::string eposta_hatasi(std::string_view e);

  // What a waiting purchase or economy request is; for the store and the tests.
  bool purchase_waiting() const { return buy_wait_at_ >= 0; }
  const std::string& islem_waiting() const { return islem_cevap_; }

 protected:
  void _exit_tree() override;
  void _process(double delta) override;

 private:
  using Handler = void (*)(Account&, const Json&);
  static const std::unordered_map<std::string, Handler>& handlers();
  void handle_message(const Json& d);
  void connect();
  void _switch(const std::string& tok);
  void forget_stale_waits();
  void answer_names(const std::string& ad, bool ok);
  void answer_islem(const std::string& t, const Json& d);
  std::int64_t now_ms() const;
  std::uint64_t real_now_ms() const;
  static std::string text_of(const Json& d);

  struct NameWait {
    std::function<void(bool)> cb;
    eng::NodeRef owner;
    bool owned = false;
  };

  std::unique_ptr<Link> link_;
  bool was_open_ = false;
  double retry_clock_ = 0.0;
  std::uint64_t pinged_at_ = 0;  // real-time milliseconds of the last ping or of the opening
  double connect_clock_ = 0.0;
  double silence_clock_ = 0.0;
  std::int64_t buy_wait_at_ = -1;
  std::string islem_cevap_;
  std::int64_t islem_wait_at_ = -1;
  std::map<std::string, std::vector<NameWait>> names_;
  std::map<std::string, std::size_t> names_gen_;
  std::size_t name_gen_ = 0;
};
