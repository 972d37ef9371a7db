#pragma once
// The quests and achievements screen: the daily-login streak with today's gift, the day's quests
// with the time left until they renew, and the achievements. The account server decides every
// goal, progress and reward; the screen shows its economy record, sends the player's claims and
// builds itself anew from every record that follows. Frees itself when closed.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class HBoxContainer;
class Label;
class PanelContainer;
class ScrollContainer;
class VBoxContainer;
}  // namespace eng
class Account;
class Profile;

class Gorevler : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  Gorevler() : eng::CanvasLayer(16) { set_name("Gorevler"); }
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  int tab = 0;  // 0 quests, 1 achievements
  eng::Signal<> closed;
  void _close();

  // A day box of the streak row.
  enum class Gun { DONE, TODAY, COMING };
  // The seven day boxes for a streak of `seri` days, today's gift ready or not.
  static std::array<Gun, 7> gunler(int seri, bool ready);
  // Gems of day d (1..7) of the streak.
  static int gun_odulu(int d) { return 2 + d; }
  // The time left until the next midnight of UTC+3, "hh:mm:ss" ("24:00:00" at that very second).
  static std::string kalan_yaz(std::int64_t unix_s);
  // The achievements ranked: claimable first, then by progress, claimed last.
  static Json sirali(const Json& basarimlar);
  // Entries of a list that can be claimed now.
  static int alinabilir_sayisi(const Json& liste);

  // What the driver and the tests read: one row per entry of the shown tab, in the shown order.
  struct Satir {
    std::string k;
    int i = -1;  // place in the server's list
    int ilerleme = 0, hedef = 1;
    bool alindi = false;
    eng::Button* button = nullptr;  // the claim button, when the entry is claimable
    eng::Control* kutu = nullptr;
  };
  std::vector<Satir> _satirlar;
  std::array<eng::Button*, 2> _sekmeler{nullptr, nullptr};
  eng::Button* _gunluk_btn = nullptr;
  eng::Label* _sayac = nullptr;
  eng::Button* _back_btn = nullptr;
  // The streak row's day boxes as built, for the tests.
  std::array<Gun, 7> _gun_durum{};
  int builds = 0;

  // `anim`: the rows fade in one after another, `adim` seconds apart.
  void _build(bool anim, float adim = 0.06f);
  void _select_tab(int t);
  std::int64_t _now() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _streak_row();
  void _quests_tab();
  void _achievements_tab();
  std::unique_ptr<eng::PanelContainer> _goal_row(const Json& d, int i, bool narrow, bool achievement);
  void _claim(eng::Button* b, int i, const std::string& k, bool achievement);

  eng::Control* _kok = nullptr;
  eng::Label* _baslik = nullptr;
  eng::Label* _gem_label = nullptr;
  eng::HBoxContainer* _sekme_satiri = nullptr;
  eng::PanelContainer* _panel = nullptr;
  eng::ScrollContainer* _scroll = nullptr;
  eng::VBoxContainer* _liste = nullptr;
  std::string _sayac_metni;
  bool _closing = false;
  // Controls of the previous build, kept until the next frame: the tab being pressed may be the
  // one that asked for the rebuild.
  std::vector<std::unique_ptr<eng::Node>> _eski;
};
