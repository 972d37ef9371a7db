#pragma once
// The inventory "ENVANTER": what the player owns, tab by tab, beside a turning 3D preview of the
// character. One tap wears an item and saves the look at once; tapping the worn item of a
// category that has a free "yok" takes it off; emotes play on the preview and are never worn. A
// collection counter tells how many of the catalog's priced items are owned. Frees itself when
// closed.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/transform.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Camera3D;
class Control;
class GridContainer;
class HBoxContainer;
class Label;
class Node3D;
class ScrollContainer;
class SubViewport;
class VBoxContainer;
}  // namespace eng
class ModelBody;
class Profile;
class Thumbs;

class Envanter : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  using Vec3 = eng::Vec3;
  Envanter() : eng::CanvasLayer(20) { set_name("Envanter"); }

  // The tabs in order: every owned priced item, then one per catalog category shown here.
  static inline const std::vector<std::string> TABS{"tumu",    "govde",   "sac",      "sakal",  "sapka",
                                                    "dovme",   "kiyafet", "aksesuar", "hareket"};
  static const std::map<std::string, std::string>& TAB_NAMES();
  static std::string tab_icon(const std::string& key);
  static inline const std::vector<std::string> ITEM_CATS{"govde", "sac",      "sakal",   "sapka",
                                                         "dovme", "kiyafet", "aksesuar", "hareket"};
  static inline const std::vector<std::string> HEAD_CATS{"sac", "sakal", "sapka", "aksesuar", "dovme"};

  // An owned catalog item.
  struct Item {
    std::string cat, id, name;
    int price = 0;
  };

  eng::Ref<Profile> profile;

  // The screen started to close; `changed` is true when something was worn.
  eng::Signal<bool> closed;
  // The player asked for the store (emitted after `closed`).
  eng::Signal<> open_store;

  void _select_tab(const std::string& c);
  // The owned items of a tab: "yok" first, then the dearest first.
  std::vector<Item> _owned(const std::string& cat) const;
  void _equip(const Item& it, eng::Button* b);
  void _refresh();
  void _close();
  void _go_store();
  void _focus(const std::string& cat);
  void _turn_to(float angle, float dur = 0.5f);
  // The yaw the turntable goes to after `it` is worn (`taken_off` when it was taken off), from `yaw`.
  static float turn_after(const Item& it, bool taken_off, float yaw);
  // Priced items of the categories shown here: the collection's total.
  static int collection_total();

  // --- state the driver and the tests read ------------------------------------------------------
  Json _look;
  Json _thumb_look;
  std::string _cat = "tumu";
  bool _changed = false;
  struct Card {
    std::string cat, id;
    eng::Button* button = nullptr;
  };
  std::vector<Card> _cards;
  Vec3 _cam_pos{0.0f, 1.02f, -3.6f};
  Vec3 _cam_aim{0.0f, 0.9f, 0.0f};
  Vec3 _aim{0.0f, 0.9f, 0.0f};
  float _idle_t = 10.0f;
  float _gems_shown = -1.0f;
  int _have = 0, _total = 0;
  // The turn under way: from `_turn_from` to `_turn_goal` over `_turn_dur` seconds.
  float _turn_from = 0.0f, _turn_goal = 0.35f, _turn_dur = 0.0f, _turn_t = 0.0f;
  bool _closing = false;

  std::map<std::string, eng::Button*> _tabs;
  std::map<std::string, int> _counts;
  eng::Button* _store_btn = nullptr;
  eng::Button* _back_btn = nullptr;
  eng::Button* _empty_btn = nullptr;  // "KASA AÇ" of the empty state
  eng::Control* _collection_bar = nullptr;
  eng::Label* _info_name = nullptr;
  eng::Label* _info_sub = nullptr;
  eng::ScrollContainer* _scroll = nullptr;
  eng::ScrollContainer* _tab_scroll = nullptr;
  ModelBody* _model = nullptr;
  eng::Node3D* _turntable = nullptr;
  float yaw() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build_stage(eng::Control* parent);
  void _build_tabs();
  void _fill_grid();
  void _layout_grid();
  std::unique_ptr<eng::Button> _card(const Item& it);
  void _update_marks();
  void _show_info(const std::string& name, int tier, const std::string& sub);
  void _set_info_default();
  void _pop(eng::Control* c);

  eng::Control* _kok = nullptr;
  eng::Label* _gem_label = nullptr;
  eng::HBoxContainer* _tab_row = nullptr;
  eng::VBoxContainer* _list = nullptr;
  eng::GridContainer* _grid = nullptr;
  eng::Camera3D* _camera = nullptr;
  eng::SubViewport* _vp = nullptr;
  Thumbs* _thumbs = nullptr;
  bool _built = false;
  // Controls of the previous build, kept until the next frame: the tab being pressed may be the
  // one that asked for the rebuild.
  std::vector<std::unique_ptr<eng::Node>> _eski;
};
