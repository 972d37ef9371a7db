#pragma once
// Telemetry: usage events and logged errors sent to the back end in batches, and the crash flag —
// a small file that says whether the game is running, so that a run that never stopped cleanly is
// reported at the next start. Also answers the system's low-memory warnings by emptying the caches.
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace eng {
class HttpRequest;
}

class Telemetri : public eng::Node {
 public:
  using Json = nlohmann::json;
  static constexpr int MAX_HATA = 25;
  static constexpr const char* OTURUM = "oturum.cfg";
  static constexpr double OLCUM_ARALIK = 15.0;
  static constexpr double GONDERIM_ARALIK = 10.0;
  static constexpr int PAKET = 40;
  static constexpr int KUYRUK_SINIR = 200;
  static std::string SURUM();

  Telemetri() : eng::Node("Telemetri") {}
  ~Telemetri() override;

  // The back end's base address (a WebSocket address); nothing is sent while it is empty.
  std::string server_url;

  void event(const std::string& name, const Json& data = Json::object());
  // The screen now shown; the flag file always names the last one.
  static void ekran(const std::string& ad);
  static inline std::string son_ekran;
  // [memory, video memory] in MiB to one decimal.
  static std::pair<double, double> bellek();
  // Empties the caches that are cheap to make again.
  static void bellek_bosalt();
  // The device model as reported to the back end.
  static std::string cihaz();

  // "wss://h/p" -> "https://h/p/telemetri"; "ws://" -> "http://".
  static std::string adres(const std::string& server_url);
  // An error text with the account token, any 32-hex run and any token=/hesap= value taken out.
  static std::string temizle(const std::string& text, const std::string& token);
  // The error text of a log entry: "file:line function code text".
  static std::string hata_metni(const eng::ErrorEntry& e);

  // What waits to be sent, oldest first.
  std::deque<Json> kuyruk;
  int hata_sayisi() const { return static_cast<int>(_errors.size()); }
  void _add_error(const std::string& text, int kind);

  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;

 private:
  // Hands log entries from any thread to the main thread.
  struct Yakalayici {
    std::mutex mu;
    std::vector<std::pair<std::string, int>> bekleyen;
  };

  std::string _flag_path() const;
  void _bayrak(bool running);
  void _previous_run();
  void _send();
  void _drain();
  void _low_memory();
  std::string _token() const;

  std::set<std::string> _seen;
  std::vector<std::string> _errors;
  bool _busy = false;
  double _t = 0.0;
  double _olcum_t = 0.0;
  std::string _son_olay;
  double _bas_ms = 0.0;
  std::vector<std::string> _son_hatalar;
  std::pair<double, double> _tepe{0.0, 0.0};
  std::shared_ptr<Yakalayici> _yakalayici;
  eng::ErrorHookId _hook = 0;
  eng::HttpRequest* _http = nullptr;
  static inline Telemetri* _canli = nullptr;
};
