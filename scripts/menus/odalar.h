#pragma once
// The rooms: the rooms list (a full screen that asks the back end every 5 s for the public rooms and
// the rooms of online friends, and lets the player pick one), and, class-level, the room settings
// dialog (visibility, player limit and name, the name checked by the account server), the default
// room name, and the lobby's room button with which the host edits the room's settings.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Control;
class HttpRequest;
class Label;
class VBoxContainer;
class HBoxContainer;
}  // namespace eng

class Hud;
class Net;
class Account;

class Odalar : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  Odalar() : eng::CanvasLayer(16) { set_name("Odalar"); }
  ~Odalar() override;

  // --- shared by the unit ----------------------------------------------------------------------
  static constexpr int KISI_MIN = 4;
  static constexpr int KISI_MAX = 8;
  static constexpr int AD_MAX = 22;

  // The room settings dialog; the caller adds the returned control to its host. `tamam` gets the
  // result record ({gor, max, oda_ad, botla}) once, when the player confirms and the name passes.
  static std::unique_ptr<eng::Control> kur_penceresi(const Json& ayar, bool duzenle, const std::string& oyuncu,
                                                     std::function<void(const Json&)> tamam,
                                                     Account* account = nullptr);
  // The room name a player gets when they give none ("Kaptan'ın odası", "Kaptan's room").
  static std::string varsayilan_ad(const std::string& isim);
  // The prefill as the dialog reads it: {gor, max, ad}.
  static Json _on_ayar(const Json& ayar);

  static std::unique_ptr<eng::Button> lobi_bilgi(Hud* hud);
  static void lobi_bilgi_guncelle(eng::Button* b, const Json& players, bool is_host);
  static int sinir(Hud* hud);

  // --- the rooms list ---------------------------------------------------------------------------
  static constexpr double YENILE_SN = 5.0;
  static constexpr double ZAMAN_ASIMI = 8.0;

  eng::Ref<Net> net;
  eng::Ref<Account> account;
  std::string demo;

  eng::Signal<std::string, bool> katil;
  eng::Signal<> kur_iste;
  eng::Signal<> closed;

  void baglaniyor(const std::string& kod);
  void _close();
  void _yenile();
  // What one finished request shows: drawn, unchanged (a 429 without rows) or unreachable.
  void _cevap(int result, int status, const std::string& body);
  void _ciz(const Json& d);
  void _ulasilamadi();
  // Room code -> [shown name, in a match], in the friends list's order.
  Json _arkadas_odalari() const;
  static Json demo_kaydi(const std::string& demo);
  // Whether a reply body is one the list draws.
  static bool kabul(int result, const std::string& body, Json* out = nullptr);

  const std::string& son() const { return _son; }
  const std::string& katiliyor() const { return _katiliyor; }
  bool istekte() const { return _istekte; }
  int cizim_sayisi() const { return _cizim; }
  double t() const { return _t; }
  std::string durum() const { return _durum; }

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  eng::Task<void> _bekle(std::string body);
  void _satirlar(const Json& liste, const Json& arkadas);
  std::unique_ptr<eng::Control> _satir(const Json& r, const Json& arkadas);
  void _blok(std::unique_ptr<eng::Control> c, const std::string& durum);

  double _t = 0.0;
  bool _istekte = false;
  std::string _son;
  Json _son_veri = Json::object();
  bool _ilk = true;
  std::string _katiliyor;
  bool _kapaniyor = false;
  bool _katil_yapildi = false;
  int _cizim = 0;
  std::string _durum = "yukleniyor";

  eng::Control* _kok = nullptr;
  eng::VBoxContainer* _liste = nullptr;
  eng::Label* _sayi = nullptr;
  eng::Button* _kur_btn = nullptr;
  eng::Ref<eng::HttpRequest> _http;
};
