#pragma once
// The weekly leaderboard: the first three on a podium, the others as rows, the player's own place,
// the clock to the weekly reset (Monday 00:00 at UTC+3) and a tab of the players online now. It
// keeps no ranking of its own: it asks the account server and draws every answer whole.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Control;
class HBoxContainer;
class Label;
class VBoxContainer;
class Button;
}  // namespace eng

class Account;
class Profile;

class Liderlik : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  Liderlik() : eng::CanvasLayer(16) { set_name("Liderlik"); }

  static constexpr double YENILE_SN = 8.0;

  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Signal<> closed;

  void _close();
  void _doldur(const Json& d);
  void _sekme_sec(const std::string& s);
  // The reset clock's text for a Unix time.
  static std::string _kalan(std::int64_t unix_s);

  // --- what tests and the driver read -------------------------------------------------------------
  const std::string& sekme() const { return _sekme; }
  bool yuklendi() const { return _yuklendi; }
  int bekle() const { return _bekle; }
  const std::string& durum() const { return _durum; }
  int stagger_sayisi() const { return _stagger; }
  eng::HBoxContainer* kursu() const { return _kursu; }
  eng::VBoxContainer* liste() const { return _liste; }
  eng::Control* ben() const { return _ben; }
  // For tests: the clock the screen reads (Unix seconds); the system clock when unset.
  static inline std::int64_t (*saat)() = nullptr;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _istek();
  void _yukleniyor();
  void _baglanti_yok();
  void _kursu_doldur(const Json& liste);
  void _ben_doldur(int sira, int puan);
  void _sekme_ciz();
  void _aktif_doldur(const Json& aktif);
  void _liste_bosalt();

  std::string _sekme = "siralama";
  Json _son = Json::object();
  bool _yuklendi = false;
  int _bekle = 0;
  double _t = 0.0;
  double _yenile = 0.0;
  bool _kapaniyor = false;
  int _stagger = 0;
  std::string _durum = "yukleniyor";

  eng::Control* _kok = nullptr;
  eng::Label* _saat = nullptr;
  eng::HBoxContainer* _kursu = nullptr;
  eng::HBoxContainer* _sekmeler = nullptr;
  eng::VBoxContainer* _liste = nullptr;
  eng::Control* _ben = nullptr;
};
