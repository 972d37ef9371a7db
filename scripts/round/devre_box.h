#pragma once
// The hands-on fuse box of the circuit task: the player drags hanging cables into numbered
// sockets and raises the main lever. The box judges nothing: every plug and every lever pull
// leaves through `action`, and the room server's verdicts come back through `set_result`.
//
// Definitions: devre_box.cpp (model, input, decisions, verdicts), devre_box_draw.cpp (the frame
// step, ropes, effects and drawing).
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "scripts/round/game_ui.h"

class DevreBox : public eng::Control, public Kapanir {
 public:
  using Json = nlohmann::json;
  using Vec2 = eng::Vec2;
  using Color = eng::Color;

  // --- the box's layout, in design units ------------------------------------------------------
  static constexpr float W = 1200, H = 680, FRAME = 24;
  static constexpr int N = 18;
  static constexpr std::array<float, 4> ROWS = {196, 320, 444, 568};
  static constexpr float CABLE_X = 206, REST_X = 356, REST_DY = 22, SOCK_X = 690, PLATE_X = 830;
  static constexpr std::array<float, 3> FUSE_X = {118, 262, 406};
  static constexpr float FUSE_Y = 98;
  static constexpr float LAMP_X = 1062, LAMP_Y = 132;
  static constexpr float LEVER_X = 1062, LEVER_TOP = 352, LEVER_BOT = 540;
  static constexpr float KAPAT_X = 6, KAPAT_Y = 6, KAPAT_R = 40;
  static constexpr float PLUG_LEN = 118, TUT_R = 92, MIKNATIS_R = 118, KALDIR = 34;
  static constexpr float MARGIN_X = 90, MARGIN_Y = 76;
  static constexpr const char* DIR = "assets/ui/devre/";
  static constexpr std::array<const char*, 10> TEXTURES = {"zemin",   "kapak",         "priz",         "fis",
                                                           "plaka",   "sigorta",       "sigorta_yanik",
                                                           "salter_govde", "salter_kol", "rakor"};

  // A cable colour by name; grey for any other name.
  static Color color_of(const std::string& name);

  DevreBox();

  // Set before the box enters the tree.
  std::vector<std::string> wires;
  std::vector<std::string> symbols;
  int steps = 4;
  // The controller's own progress map, shared: a plug recorded here is in its record too.
  std::shared_ptr<Json> connected = std::make_shared<Json>(Json::object());
  int done_steps = 0;
  std::string status = "acik";
  int lives = 3;

  eng::Signal<Json> action;

  void set_result(const std::string& olay, int adim, std::string renk = "", std::string sembol = "", int hak = -1);
  void pull_lever();

  // --- pointer input in design units (the event handler maps into these) ---------------------
  void press(Vec2 p);
  void release(Vec2 p);
  void motion(Vec2 p);

  // --- what the box holds (read by its drawing, the driver and tests) -------------------------
  struct Rope {
    std::array<Vec2, N> pts{};
    std::array<Vec2, N> prev{};
    Vec2 end{0, 0};
    Vec2 vel{0, 0};
    Vec2 dir{0, 0};
  };
  struct Spark {
    Vec2 p, v;
    float age = 0, life = 0.4f;
    Color col;
    float w = 3;
    bool glass = false;
  };
  struct Smoke {
    Vec2 p, v;
    float age = 0, life = 1, r = 20;
  };
  struct Yazi {
    std::string text;
    Vec2 p;
    float t0 = 0;
    Color col;
    int fs = 36;
  };
  int rows() const;
  bool ready() const;
  bool _sock_busy(int j) const;
  int _plug_at(Vec2 p) const;
  int _socket_at(Vec2 p, float r) const;
  int socket_of(const std::string& sym) const;
  int wire_index(const std::string& renk) const;
  bool is_connected(const std::string& renk) const;
  static Vec2 anchor(int i) { return Vec2(CABLE_X, ROWS[i]); }
  static Vec2 rest(int i) { return Vec2(REST_X, ROWS[i] + REST_DY); }
  static Vec2 socket_pos(int j) { return Vec2(SOCK_X, ROWS[j]); }
  static float handle_y(float pos) { return LEVER_BOT - (LEVER_BOT - LEVER_TOP) * pos; }
  // Fuse i shows blown at the box-clock time given (from then on).
  bool fuse_blown(int i) const;

  std::map<std::string, Rope> _ropes;
  int _drag = -1, _picked = -1;
  Vec2 _press_p{0, 0}, _pointer{0, 0};
  std::optional<std::pair<std::string, std::string>> _pending;
  int _hover = -1;
  float lever = 0;
  bool _lever_drag = false;
  float _grab_dy = 0;
  float _lever_sent = 0;
  float clock = 0, idle = 0, door = 0, power = -1, banner = -1, shake = 0, flash = 0;
  Color flash_col{1, 1, 1, 1};
  std::map<int, float> _blown, _lit, _wrong;
  std::vector<Spark> _sparks;
  std::vector<Smoke> _smoke;
  std::vector<Yazi> _yazilar;
  // Every sound asked for, as "name dB", for whoever checks the box without speakers.
  std::vector<std::string> sounds;
  std::vector<int> vibrations;
  // Re-renders of the cached background since the box opened.
  int background_renders = 0;

  // --- the frame step and the ropes (devre_box_draw.cpp) -------------------------------------
  void step(double delta);
  void _step_rope(int i, float dt);
  static std::vector<Vec2> _smooth(const std::array<Vec2, N>& pts);
  void _burst(Vec2 p, int n, const Color& col, float speed);
  void _glass(Vec2 p);
  void _puffs(Vec2 p, bool fuse);
  void _yazi(const std::string& t, Vec2 p, const Color& col, int fs = 36);
  // The box's screen transform: scale, centring and the shake offset.
  float scale() const;
  Vec2 origin() const;
  Vec2 shake_off{0, 0};
  Vec2 to_design(Vec2 local) const;
  Vec2 to_screen(Vec2 d) const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _draw() override;
  void _gui_input(const eng::GuiEvent& e) override;

 private:
  void _open();
  void _lay_rope(int i, Vec2 end);
  void _drop(int cable, int sock);
  void _try_connect(int cable, const std::string& sym);
  void _release_lever();
  void _shock(const std::string& sym, int cable);
  void _blow_fuse();
  void _play(const std::string& n, float db);
  void _vibrate(int ms);
  void _lever_follow();
  bool _opened = false;

  // Drawing (devre_box_draw.cpp).
  void _make_layers();
  void _refresh_layers();
  void _paint_bg();
  void _draw_fuses();
  void _draw_lamp();
  void _draw_sockets();
  void _draw_lever();
  void _draw_hint();
 public:
  // The instruction line over the box ("" while none shows), and its height in box units.
  std::string hint_text() const;
  static constexpr float HINT_Y = 98.0f;
 private:
  void _draw_cable(int i);
  void _draw_effects();
  void _draw_door();
  void _draw_close();
  void _draw_texts();
  void _draw_symbol(const std::string& sym, Vec2 c, float r, const Color& col);
  void _dx(Vec2 p, float rot = 0, float sc = 1);  // sets the drawing transform for design point p
  std::map<std::string, std::shared_ptr<eng::Texture>> _tex;
  eng::FontPtr _font;
  std::shared_ptr<eng::Texture> _bg, _close_icon;
  Vec2 _bg_size{-1, -1};
  float _bg_scale = -1;
  Vec2 _bg_origin{0, 0};
  eng::RandomNumberGenerator _rng;
  eng::Ref<eng::Control> _bg_layer, _front_layer;
};
