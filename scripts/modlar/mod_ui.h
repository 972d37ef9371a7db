#pragma once
// The base of every mode's interface. The in-game UI controller hosts one mode UI at a time, the
// one of the current game's task, and drives it through the hooks below; the root scene asks it
// about targets, doors, seats and contacts every frame. A hook a mode leaves alone keeps the
// default given here, so a mode that overrides nothing shows a title banner and a plain result.
//
// The helpers give the modes the host's services (chalk widgets, role card, round-end screen,
// flashes, sounds, player names, Turkish name suffixes) without knowing the host's insides.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

class GameUI;
class Main;
class TurSonu;

class ModUI : public eng::Node {
 public:
  using Json = nlohmann::json;
  using Color = eng::Color;
  using Rows = std::vector<std::pair<std::string, std::string>>;

  static inline const Color CHALK = Color(0.95f, 0.96f, 0.9f);
  static inline const Color GREEN = Color::html("#5be37d");
  static inline const Color RED = Color::html("#ff5a5a");
  static inline const Color GOLD = Color::html("#ffcf8a");

  // The objective marker the HUD draws: at a named point ("telefon", "tahta", "kutu", "dolap" or
  // "oyuncu:" + id) with a label, an icon (or "rozet:" + task) and a colour. A marker that is not
  // `continuous` is dropped for the rest of the game once the player reaches it.
  struct Hedef {
    std::string name, label, icon;
    Color col = Color::html("#ffb020");
    bool continuous = false;
    bool operator==(const Hedef&) const = default;
  };
  // A mode's own interaction target: "m:" + id for the root scene, within `max_dist` metres.
  struct Target {
    std::string id;
    eng::Vec3 pos{0.0f};
    float max_dist = 2.0f;
    std::string label;
  };

  ModUI() : eng::Node("ModUI") {}

  // Set by the controller before the mode UI enters the tree.
  eng::Ref<GameUI> g;
  eng::Ref<Main> w;
  std::string task;
  // The mode's copies of the game state and the private record; its own overrides fill them.
  Json state = Json::object();
  Json secret = Json::object();
  eng::Ref<eng::Control> panel;
  eng::Ref<eng::Control> card;

  // --- hooks, in the order the controller and the root scene know them --------------------------
  virtual void on_state(const Json& d, bool entered);
  virtual void on_secret(const Json& d);
  virtual void on_event(const Json& d);
  virtual void on_result(const Json& d);
  virtual void open_board();
  virtual bool tahta_var();
  virtual std::string tahta_yazisi();
  // [tag, info]; the controller hides the banner when both are empty.
  virtual std::pair<std::string, std::string> banner();
  virtual Rows help_rows();
  virtual void show_card();
  virtual std::optional<Hedef> hedef(bool aradi);
  virtual std::vector<Target> targets(int cell);
  virtual void do_action(const std::string& name);
  virtual bool doors_open();
  virtual bool locks_seat();
  // A list of {"id", "name"}; non-empty replaces the living other players in the phone's list.
  virtual Json contacts();
  virtual std::string contact_name(int id);
  virtual void process(double delta);
  virtual void on_remote_added(int id);
  virtual void cleanup();

  // Capabilities only some modes have; the callers skip a mode whose answer is empty (false).
  virtual std::optional<bool> sadece_kendi() { return std::nullopt; }
  virtual bool test_ekran(const std::string& ek, const Json& args);

  // --- helpers ----------------------------------------------------------------------------------
  int me() const;
  std::string phase() const;
  std::string pname(int id) const;
  void play(const std::string& n, float vol = 0.0f);
  void flash(const std::string& title, const std::string& sub, const Color& col, float t = 1.6f);
  eng::Control* root() const;
  void close_panel();
  void close_card();
  std::unique_ptr<eng::Label> chalk(const std::string& text, int size, const Color& col = CHALK) const;
  std::unique_ptr<eng::Button> chalk_button(const std::string& text, const std::string& icon_kind, bool filled,
                                            float wd, float h = 76, const Color& col = CHALK) const;
  std::unique_ptr<eng::Control> chalk_draw(const std::string& kind, eng::Vec2 sz, const Color& col = CHALK) const;
  void role_card(const std::string& title, const Color& col, const std::string& body, const std::string& points = "",
                 std::unique_ptr<eng::Control> extra = nullptr);
  // The board window's overlay, its content column and the board; the mode fills the column.
  struct Pano {
    eng::Control* overlay = nullptr;
    eng::Control* column = nullptr;
    eng::Control* board = nullptr;
  };
  Pano chalk_modal(const std::string& title, const std::string& sub = "", float bw = 1000.0f);
  std::unique_ptr<eng::Control> big_value(const std::string& small, const std::string& value, const Color& col,
                                          const std::string& icon = "") const;
  void chalk_sfx();
  TurSonu* result_modal(const std::string& head, const Color& col, const std::vector<std::string>& lines,
                        const Json& d, const Json& items = Json::array(), int mood = 0);
  eng::Control* screen_flash(const Color& col, float peak, float t_in, float t_out);
  void show_main_button(const std::string& text, bool on);

  static std::string up(const std::string& s);
  // Turkish case suffixes by vowel harmony after an apostrophe (Kedi'de, Kurt'tan, Aslan'ın);
  // the text unchanged in English.
  static std::string loc(const std::string& s);
  static std::string abl(const std::string& s);
  static std::string gen(const std::string& s);
};
