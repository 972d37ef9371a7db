#pragma once
// The game's one connection to the room server: opens the room of a four-character code, keeps the
// room as the server last described it, turns every server message into a signal, sends the
// player's messages and voice frames, measures the ping, asks the back end for a quick match and,
// after a drop during a match, tries to rejoin for 45 s.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"

namespace eng {
class WebSocketPeer;
class HttpRequest;
}  // namespace eng

#ifndef VOLKARO_DEFAULT_SERVER
#define VOLKARO_DEFAULT_SERVER "ws://127.0.0.1:8520"
#endif

class Net : public eng::Node {
 public:
  using Json = nlohmann::json;
  using Bytes = std::vector<std::uint8_t>;

  static constexpr const char* DEFAULT_SERVER = VOLKARO_DEFAULT_SERVER;
  static constexpr const char* CODE_CHARS = "ABCDEFGHJKLMNPRSTUVYZ23456789";
  static constexpr int SES_BIRIKME = 9600;
  static constexpr double PING_ARALIK = 4.0;
  static constexpr int OYUN_SURUMU = 5;
  static constexpr double REJOIN_SECONDS = 45.0;
  static constexpr int SOCKET_BUFFER = 1 << 20;
  static constexpr double QUICK_MATCH_TIMEOUT = 10.0;
  // How long a left socket is polled so its last frames and the close frame go out.
  static constexpr double LINGER_SECONDS = 5.0;

  Net();
  ~Net() override;

  // --- public state -------------------------------------------------------------------------
  std::string server_url = DEFAULT_SERVER;
  bool connected = false;
  int my_id = 0;
  int my_cell = 0;
  bool is_host = false;
  std::string room_code;
  Json players = Json::array();
  std::vector<int> busy_ids;
  int ping_ms = -1;
  bool in_game = false;
  std::string account_token;
  std::string rejoin_token;
  Json oda_ayar = Json::object();
  // Milliseconds of real (monotonic) time the keep-alive and the ping read, whatever the frames
  // do: the server closes a socket that was silent for 15 s of its own time. Tests put their own in.
  std::function<std::uint64_t()> real_clock;

  // --- operations ---------------------------------------------------------------------------
  // Four characters drawn uniformly from CODE_CHARS with the process-wide generator.
  static std::string new_code();
  // Exactly four characters of the code alphabet, in either letter case.
  static bool valid_code(const std::string& code);
  // The HTTP base of a WebSocket base address (ws→http, wss→https).
  static std::string http_base(const std::string& ws_url);

  void join(const std::string& code, const std::string& player_name, bool create,
            const std::string& rejoin = "", bool is_public = false, const Json& ayar = Json::object(),
            bool liste = false);
  void quick_match(const std::string& player_name);
  void leave();
  bool baglanti_bitti() const;
  std::string player_name(int id) const;
  void send(const Json& d);
  void send_voice(const Bytes& data);
  int baglanti_kalitesi() const;

  // The join address for these arguments, as join() would open it (tests, logging decisions).
  std::string join_url(const std::string& code, const std::string& player_name, bool create,
                       const std::string& rejoin, bool is_public, const Json& ayar, bool liste) const;
  // Handles one text frame as it came off the socket.
  void handle_text(const std::string& text);
  // Advances the socket and the rejoin clock by one frame; pings when PING_ARALIK of real time
  // passed since the last ping.
  void step(double delta);
  // Around a frame that may run long (a picture, a shader compile): writes out what is waiting and
  // pings now when the room is open, so the server hears from us right before and after the pause.
  // Nothing that came in is handled here; the next frame's step does that. The pause does not
  // count as network delay: a ping in flight across it measures nothing.
  void keep_alive();
  // Pings sent on this client's sockets.
  int pings_sent() const { return pings_sent_; }
  bool quick_match_pending() const { return quick_pending_; }
  // Ends the socket without a goodbye, as a lost network would (tests and the developer harness
  // use it to exercise the rejoin path).
  void drop_connection();
  double rejoin_left() const { return rejoin_left_; }

  // --- signals ------------------------------------------------------------------------------
  eng::Signal<> welcomed;
  eng::Signal<> players_changed;
  eng::Signal<> started;
  eng::Signal<std::string> failed;
  eng::Signal<int, Json> remote_state;
  eng::Signal<int> player_left;
  eng::Signal<int, bool> door;
  eng::Signal<int> ringing;
  eng::Signal<int, bool> ring_cell;
  eng::Signal<int> call_connected;
  eng::Signal<> call_ended;
  eng::Signal<> busy;
  eng::Signal<> lines_changed;
  eng::Signal<Bytes> voice;
  eng::Signal<int, std::string> emote;
  eng::Signal<Json> game_state;
  eng::Signal<Json> game_secret;
  eng::Signal<Json> game_result;
  eng::Signal<Json> game_over;
  eng::Signal<std::string> info;
  eng::Signal<std::string, int, std::string> notice;
  eng::Signal<std::string> written;
  eng::Signal<Json> devre_event;
  eng::Signal<Json> devre_status;
  eng::Signal<Json> mode_event;
  eng::Signal<double> reconnecting;
  eng::Signal<> rejoined;
  eng::Signal<> lobby_back;
  eng::Signal<int> public_countdown;
  eng::Signal<> room_settings_changed;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  // What the client does with one kind of server message, after its description read it.
  using Handler = void (*)(Net&, const Json&);
  static const std::unordered_map<std::string, Handler>& handlers();
  static void use_protocol_log();
  void handle_message(const Json& d);
  void handle_close();
  void drain(bool keep_voice);
  void rejoin_clock(double delta);
  void close_socket();
  eng::Task<void> quick_match_task(std::string player_name);

  struct Lingering {
    std::unique_ptr<eng::WebSocketPeer> peer;
    double age = 0.0;
  };
  std::unique_ptr<eng::WebSocketPeer> socket_;
  std::vector<Lingering> lingering_;
  eng::Ref<eng::HttpRequest> http_;
  std::uint64_t now_ms() const;
  void ping(eng::WebSocketPeer& sock, bool measure);
  // Real-time milliseconds: of the last ping (or of the socket's opening), and of the ping that
  // waits for its pong (-1: none waits).
  std::uint64_t pinged_at_ = 0;
  std::int64_t ping_sent_at_ = -1;
  int pings_sent_ = 0;
  bool was_open_ = false;
  bool connecting_ = false;
  bool got_hata_ = false;
  std::string last_name_;
  double rejoin_left_ = 0.0;
  double next_try_ = 0.0;
  bool demo_settings_ = false;
  bool quick_pending_ = false;
};
