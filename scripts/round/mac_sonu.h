#pragma once
// The match-end screen: the final score table revealed as a small show, row by row from the last
// place up, then the winner on a lit podium in a 3D stage while a crown falls onto the head to a
// synthesised drum roll, crash and fanfare; then "TEKRAR OYNA" or "ÇIKIŞ". While it is open each
// other player's row tells whether that player is back in the lobby or has left the room.
//
// It talks to no server: the choice leaves through `back` or `again` (at most one, once), and who
// is where comes in through `set_players`. Its owner frees it.
//
// Definitions by concern: mac_sonu.cpp (inputs, layout, table, tags, buttons), mac_sonu_show.cpp
// (the timed show), mac_sonu_stage.cpp (the 3D stage, the crown and the synthesised sounds).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "scripts/ui/ui.h"

namespace eng {
class AudioStreamWAV;
class AudioStreamPlayer;
class Camera3D;
class DirectionalLight3D;
class Environment;
class Node3D;
class OmniLight3D;
class SpotLight3D;
class StandardMaterial3D;
class SubViewport;
class TextureRect;
class Tween;
}  // namespace eng
class ModelBody;

class MacSonu : public eng::Control {
 public:
  using Json = nlohmann::json;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;
  using Vec3 = eng::Vec3;
  using WavPtr = std::shared_ptr<eng::AudioStreamWAV>;

  // --- constants ----------------------------------------------------------------------------------
  static constexpr float BASLIK_H = 74.0f;
  static constexpr float BANT_H = 58.0f;
  static constexpr float RANK_W = 54.0f;
  static constexpr float TOTAL_W = 104.0f;
  static constexpr float TABLO_MAX = 960.0f;
  static constexpr float CIKIS_W = 210.0f, TEKRAR_W = 340.0f, BTN_ARA = 16.0f;
  static constexpr int RATE = 22050;
  static inline const Color GOLD = Color::html("#ffc23a");
  static inline const Color SILVER = Color::html("#cfd6e0");
  static inline const Color BRONZE = Color::html("#d98a4a");
  static inline const Color GREY = Color(0.36f, 0.4f, 0.38f);
  static inline const Color TEAL = Color::html("#5ff0ff");
  static inline const Color GREEN = Color::html("#5be37d");
  static inline const Color RED = Color::html("#ff5a5a");
  static inline const Color GRAY = Color(0.55f, 0.57f, 0.56f);
  static const std::vector<Color>& KONFETI();

  MacSonu();

  // --- interface ----------------------------------------------------------------------------------
  // Before the screen enters the tree: the "bitti" message, this player's id and the room's
  // player list. Entries that are not records are skipped.
  void setup(const Json& d, int me, const Json& players);
  // The room's current player list: sets the rows' tags.
  void set_players(const Json& players);
  eng::Signal<> back;
  eng::Signal<> again;

  // --- state --------------------------------------------------------------------------------------
  Json data = Json::object();
  int my_id = 0;
  std::map<int, Json> looks;  // player id -> look, as the setup list held it ({} without one)
  std::set<int> bots;         // from the setup list only
  Json rows = Json::array();   // table rows, first place first
  Json games = Json::array();  // the games, in play order
  double _donus = -1.0;
  bool _fast = false;
  bool _done = false;
  bool _chosen = false;
  bool _winner_started = false;
  // Seconds from the crown's drop to its landing; none before it landed.
  std::optional<double> _crown_landed;

  // The winner: `winner`, or the first row's player when it is 0.
  int winner_id() const;
  // The row index of a player, -1 when none.
  int row_of(int id) const;
  // The place of every row: the table is in rank order, and a row with the score of the row
  // above shares its place ("1, 1, 3").
  static std::vector<int> _places(const Json& rows);
  // Two or more rows share the first place: the match ended in a draw.
  bool berabere() const;
  // The names shown on the stage's plate: the winner's, or every first place's in a draw.
  std::string plate_text() const;

  // --- layout -------------------------------------------------------------------------------------
  struct Yerlesim {
    float L = 0, T = 0, R = 0, B = 0;
    float stage_w = 0, stage_h = 0;
    float tw = 0, x_min = 0, x_max = 0;
    float x_start = 0, x_final = 0;  // the table centred, then flush right
    float col_w = 0, name_w = 0;
    float row_h = 0, block_top = 0;
    Vec2 btn_pos{0, 0}, btn_size{0, 0};
  };
  static Yerlesim _layout(Vec2 screen, const UI::Insets& in, int ng, int n);
  Yerlesim lay;

  // One row's pace of the reveal: its speed factor and the wait after it.
  struct Adim {
    float k = 1.0f;
    float after = 0.0f;
  };
  static Adim _row_pace(int i, int n);

  // The tag of every tagged row's player ("lobi", "cikti"; absent: no tag) for a player list.
  static std::map<int, std::string> _tags_for(const Json& players, const Json& rows, int me, const std::set<int>& bots);
  std::map<int, std::string> tags() const;

  // The task a game picture is drawn for: `task`, else found from the game's name.
  static std::string _task_of(const std::string& task, const std::string& ad);
  // The one font size the game names share (16 down to 11).
  static int _fit(const std::vector<std::string>& names, float col_w);

  // --- widgets ------------------------------------------------------------------------------------
  class Satir;
  std::vector<eng::Ref<Satir>> _rows;
  eng::Ref<eng::Control> _table, _panel, _title, _head_row, _veil, _flash, _band_top, _band_bot;
  std::vector<eng::Ref<eng::Control>> _columns;
  eng::Ref<eng::Control> _btns;
  eng::Ref<eng::Button> _back_btn, _again_btn;
  eng::Ref<eng::Control> _badge;
  int _badge_shown = -1;

  // --- the stage ----------------------------------------------------------------------------------
  eng::Ref<eng::Control> _stage, _rays, _view;
  eng::Ref<eng::Label> _stage_title, _plate_name;
  eng::Ref<eng::Control> _plate;
  eng::Ref<eng::SubViewport> _vp;
  std::shared_ptr<eng::Environment> _env;
  eng::Ref<eng::DirectionalLight3D> _key;
  eng::Ref<eng::SpotLight3D> _spot;
  eng::Ref<ModelBody> _model;
  eng::Ref<eng::Node3D> _crown;
  bool _falling = false;
  double _fall_t = 0.0;
  double _drop_clock = 0.0;
  Vec3 _drop_from{0.0f};

  // The winner's look for the podium: the setup list's entry, else the table row's, else empty;
  // sanitised and bare-headed.
  Json _winner_look() const;
  static int _kalite(const eng::Node* n);
  static std::shared_ptr<eng::StandardMaterial3D> _gold_mat();
  static std::unique_ptr<eng::Node3D> _make_crown();
  Vec3 _head_top() const;
  Vec3 _crown_target() const { return _head_top() - Vec3(0, 0.05f, 0); }
  void _drop_crown();
  void _on_crown_landed();
  void _light_cue(const std::string& cue);
  static float _bounce(float t);

  // Synthesised sounds, made once per run and kept in `_ses_on`.
  static std::map<std::string, WavPtr> _ses_on;
  static WavPtr _drumroll(double len);
  static WavPtr _crash();
  static WavPtr _fanfare();
  eng::AudioStreamPlayer* _play(const WavPtr& s, float db);
  eng::Ref<eng::AudioStreamPlayer> _davul;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _gui_input(const eng::GuiEvent& e) override;

 private:
  void _build();
  void _build_table();
  void _build_stage();
  void _build_buttons();
  std::unique_ptr<Satir> _make_row(int i);
  void _choose(bool again_chosen);
  void _set_tag(Satir* r, const std::string& kind);
  void _update_badge();
  eng::Task<void> _run();
  eng::Task<void> _reveal(int i, float k);
  eng::Task<void> _winner();
  eng::Task<bool> _wait(double s, bool scaled = true);
  void _pop(eng::Control* c, float from, double t);
  bool _built = false;
  Json _pending_players;
  bool _has_pending = false;
};

// One table row: its frame, rank badge, game cells, total, the sheen's clip area and the tag host.
class MacSonu::Satir : public eng::Control {
 public:
  Satir() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  int index = 0;
  int id = 0;
  int score = 0;
  eng::Ref<eng::Control> badge;
  std::vector<eng::Ref<eng::Control>> cells;
  eng::Ref<eng::Label> total;
  eng::Ref<eng::Control> clip;
  eng::Ref<eng::Control> tag;
  std::string tag_kind;
};
