#pragma once
// The level road: the player's level and XP over one horizontal road of nodes, one per level, each
// with the reward that level gives; the rewards of the levels reached are collected here. The
// account server decides levels, XP and prizes; the screen shows its economy record, sends each
// claim, waits for the answer and shows the prize. Frees itself when closed.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class HBoxContainer;
class Label;
class ScrollContainer;
}  // namespace eng
class Account;
class Profile;
class Thumbs;

class SeviyeYolu : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  SeviyeYolu() : eng::CanvasLayer(21) { set_name("SeviyeYolu"); }

  static constexpr int NODE_W = 172;
  static constexpr int CARD_H = 208;

  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Signal<> closed;
  // The player asked for the store's chests (emitted after this screen started to close).
  eng::Signal<std::string> open_store;

  void _close();
  void _build();
  // After two frames, centres node i of the road.
  void _kaydir(int i);
  void _kasaya_git();
  void _al(int s);

  // The node to centre: the first collectable one, else the next level's, else the first.
  static int merkez(const Json& yol, int level);
  // The free chest openings of the record, wooden and gold together.
  static int kasa_toplam(const Json& eco);
  // The scroll that centres node i on a road `road_w` wide.
  static float kaydirma(int i, float road_w);

  // --- what the driver and the tests read ---------------------------------------------------------
  eng::ScrollContainer* _scroll = nullptr;
  eng::HBoxContainer* _road = nullptr;
  eng::Button* _kasa_btn = nullptr;
  eng::Button* _back_btn = nullptr;
  eng::Control* _kalkan = nullptr;  // the header's level shield, built for the level it shows
  eng::Label* _seviye_label = nullptr;
  bool _ilk = true;
  bool _bekle = false;
  int _seviye = 1;
  int _merkez = -1;  // index of the node the first build centred on
  int builds = 0;
  // The claim buttons by level.
  eng::Button* claim_button(int s) const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  eng::Task<void> _claim(int s, eng::Ref<eng::Button> b);
  std::unique_ptr<eng::Control> _node(const Json& e, int level);
  std::unique_ptr<eng::Control> _card(const Json& e, bool locked, bool taken);
  std::unique_ptr<eng::Control> _item_pic(const std::string& kat, const std::string& id);
  void _play(const std::string& n, float db);

  eng::Control* _kok = nullptr;
  eng::HBoxContainer* _bar_sag = nullptr;
  eng::HBoxContainer* _kalkan_yeri = nullptr;
  eng::Control* _xp_bar = nullptr;
  eng::Label* _gem_label = nullptr;
  Thumbs* _thumbs = nullptr;
  bool _closing = false;
  // Controls of the previous build, kept until the next frame: a claim that fails at once (offline)
  // rebuilds the road from inside its own button's press.
  std::vector<std::unique_ptr<eng::Node>> _eski;
};
