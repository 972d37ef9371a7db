#pragma once
// The in-game UI controller: the one 2D layer that carries every window of a match. The root
// scene hands it the room server's game messages; it keeps the game state and this player's
// private record, hands each game to the mode UI of its task or runs the chalkboard and circuit
// tasks itself, and shows the frame all games share (title pill, banner, role cards, flash
// strips, main button, help window, round-end and match-end screens). Decisions leave through
// `decided`; it never talks to a server itself.
//
// Definitions by concern: game_ui.cpp (messages, frame, host services), game_ui_tahta.cpp (the
// chalkboard word task), game_ui_devre.cpp (the circuit task's steps).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_stream.h"
#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/gui_event.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/round/oyun_ici.h"

class Net;
class Main;
class MacSonu;
namespace eng {
class LineEdit;
}

// A window with its own closing (the circuit schematic, the fuse box): the back key emits its
// `closed`, whose handler frees it, instead of freeing it outright.
class Kapanir {
 public:
  virtual ~Kapanir() = default;
  eng::Signal<> closed;
};

class GameUI : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  using Color = eng::Color;
  using Hedef = ModUI::Hedef;
  using Rows = ModUI::Rows;

  static constexpr int LAYER = 12;
  // The mode table: mode id -> the mode UI's maker. "tahta" and "devre" are the built-in tasks.
  // Tests add a mode of their own to it.
  static std::map<std::string, std::function<std::unique_ptr<ModUI>()>>& MODS();

  GameUI();

  // Set by the root scene before the controller enters the tree.
  eng::Ref<Net> net;
  eng::Ref<Main> world;
  int my_id = 0;

  eng::Ref<ModUI> mod;
  // The last "oyun" message whose phase was not "sonuc", and the last "gizli" message.
  Json state = Json::object();
  Json secret = Json::object();
  std::string _board_task;
  // This player's word on the own board this game, in capitals.
  std::string written;
  // The titles of the role cards shown this game, in order: a card lasts a few seconds, what it
  // said stays.
  std::vector<std::string> shown_cards;
  // The word as it was last typed (the decision sent), so a re-opened field shows it unchanged.
  std::string _typed;
  // The server acknowledged the word now on the board: the window's own closing keeps saying so.
  bool _acked = false;

  eng::Ref<eng::Control> _box;
  Json _box_state = Json::object();
  Json _devre_counts = Json::object();

  eng::Ref<eng::Control> _root;
  eng::Ref<eng::Control> _pill;
  eng::Vec2 _pill_home{0.0f};
  eng::Ref<OyunIci::Bant> _banner;
  eng::Ref<eng::Control> _card;
  eng::Ref<eng::Control> _panel;
  eng::Ref<eng::Control> _overlay;
  eng::Ref<eng::Button> _write_btn;
  eng::Ref<MacSonu> _mac_sonu;
  // The open word input's field and hint (while the chalkboard panel is open).
  eng::Ref<eng::LineEdit> _field;
  eng::Ref<eng::Label> _hint;

  eng::Signal<Json> decided;
  eng::Signal<std::string> board_written;
  eng::Signal<std::string> devre_fx;
  eng::Signal<> leave_game;
  eng::Signal<> play_again;

  // --- messages, in the order they arrive -----------------------------------------------------
  void on_state(const Json& d);
  void on_secret(const Json& d);
  void on_event(const Json& d);
  void on_result(const Json& d);
  void on_over(const Json& d);
  void on_written(const std::string& kind);
  void on_devre(const Json& d);
  void on_devre_status(const Json& d);
  // The match-end hand-off (game_ui_mac_sonu.cpp): opening the screen, the player list while it
  // is open, whether it is open, and freeing it.
  void _mac_sonu_ac(const Json& d);
  void mac_sonu_oyuncular(const Json& players);
  bool mac_sonu_acik() const;
  void _mac_sonu_kapat();

  // --- what the root scene and the HUD ask or do ----------------------------------------------
  void open_board();
  void open_box();
  void show_help();
  // Moves the title pill down to `top` px from the top edge, out from under a mode's own panel in
  // the corner; 0 puts it back in its corner.
  void pill_below(float top);
  std::optional<Hedef> hedef(bool aradi);
  bool tahta_var();
  std::string tahta_yazisi();
  bool pencere_acik() const;
  bool geri_kapat();
  void reset_after_match();

  // --- host services for the mode UIs ---------------------------------------------------------
  void _update_banner();
  void _play(const std::string& n, float vol = 0.0f, float pitch = 1.0f);
  // The sound of that name from assets/ses/, loaded once and kept for the program's lifetime;
  // null when there is no such file.
  static std::shared_ptr<eng::AudioStream> ses_akis(const std::string& n);
  // A one-shot player of that sound under `host`, freed when it ends; nothing without the file.
  static void cal(eng::Node* host, const std::string& n, float vol = 0.0f, float pitch = 1.0f);
  void _flash(const std::string& title, const std::string& sub, const Color& col, float t = 1.6f);
  void clear_flashes();
  static void _clear(eng::Node* n);
  eng::Control* rol_karti(const std::string& task, const std::string& title, const Color& col,
                          const std::string& line, std::unique_ptr<eng::Control> extra = nullptr,
                          float sure = 4.5f);
  struct Pencere {
    eng::Control* overlay = nullptr;
    eng::Control* column = nullptr;
  };
  Pencere _clean_modal(float min_w);
  static bool _pressed(const eng::GuiEvent& e);
  void _show_card();

  // A translated text with its %s and %d filled from `args` in order. The arguments are never
  // read as a format, so a server text with a % in it stays as it is.
  static std::string _fmt(const std::string& key, const std::vector<std::string>& args);
  // Keys read with their defaults, whatever type the message gave them.
  static std::string _s(const Json& d, const char* key, const std::string& def = "");
  static int _i(const Json& d, const char* key, int def = 0);
  static bool _b(const Json& d, const char* key, bool def = false);
  // The current task: the state's, else the private record's.
  std::string _task() const;
  std::string _phase() const;

  // --- the chalkboard word task (game_ui_tahta.cpp) -------------------------------------------
  void _tahta_phase(const std::string& phase);
  void _tahta_secret();
  void _tahta_card();
  void _tahta_banner();
  std::optional<Hedef> _tahta_hedef(bool aradi);
  bool _tahta_var();
  void _tahta_open();
  void _tahta_submit();
  void _ack_banner();
  void _tahta_result(const Json& d);
  bool _yazan() const;
  int _hedef_sayi() const;

  // --- the circuit task (game_ui_devre.cpp) ---------------------------------------------------
  void _devre_phase(const std::string& phase);
  void _devre_secret();
  void _devre_same_game();
  void _devre_card();
  void _devre_banner();
  std::optional<Hedef> _devre_hedef(bool aradi);
  void _devre_open();
  void _devre_result(const Json& d);
  void _devre_reset(int hak = 3);
  void _devre_card_due(int round);
  void drop_panel_overlay_box();
  // The board text of a private record, and the schematic's rows (from `sema`, else its text).
  static std::string _devre_board_text(const Json& d);
  static Json _devre_rows(const Json& d);
  static constexpr double KART_SONRA = 3.4;
  // The accepted plugs, shared with an open fuse box (one map, never a copy).
  std::shared_ptr<Json> _box_plugged;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build();
  void _game_change();
  void _ensure_mod(const std::string& task);
  void _drop_mod();
 public:
  // The next-game banner between games: "SIRADAKİ" with the next game's title and badge.
  void _next_banner(const std::string& sonraki);
  // Shows the banner with these texts, already as they are to be read.
  void _bant(const std::string& tag, const std::string& info);
 private:
  void _close_windows();
  bool _last(const Json& d) const;
  bool _built = false;
  // The phase steps run once per phase of a game: the server repeats a state (on "durum", and
  // every few seconds once its timer has run out), and a repeat must not wipe the board or
  // re-open the input. A result re-arms them so the next game of the same task runs its steps.
  bool _result_seen = false;
};
