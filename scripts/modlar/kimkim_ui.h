#pragma once
// Who's who: names are hidden and voices robotic; every player holds a numbered telephone line.
// Players phone the lines, listen, and tie each line to a player on a chalk board.
#include <map>
#include <set>
#include <string>

#include "engine/audio/audio_player.h"
#include "engine/ui/containers.h"
#include "scripts/modlar/mod_ui.h"

class KimkimUI : public ModUI {
 public:
  static constexpr int GIZLI = 99;      // the contact id of a hidden caller
  static constexpr int LINE_BASE = 100;  // line n is the contact id 100 + n

  std::map<int, int> picks;  // line -> player id
  bool saved = false;
  std::set<int> called;      // lines the player has talked to in this game
  int _son_hat = 0;          // the line of the current call, 0 for none or a hidden caller
  eng::Ref<eng::Control> _chooser;
  eng::Ref<eng::AudioStreamPlayer> _kimim;

  int my_line() const;
  int total() const;

  void on_state(const Json& d, bool entered) override;
  void on_secret(const Json& d) override;
  void on_event(const Json& d) override;
  void on_result(const Json& d) override;
  void open_board() override;
  bool tahta_var() override;
  std::string tahta_yazisi() override;
  std::pair<std::string, std::string> banner() override;
  Rows help_rows() override;
  void show_card() override;
  std::optional<Hedef> hedef(bool aradi) override;
  Json contacts() override;
  std::string contact_name(int id) override;
  void cleanup() override;
  bool test_ekran(const std::string& ek, const Json& args) override;

  void _on_call_connected(int with_id);
  void _on_call_ended();
  // The chooser of one line over the board; `rows` maps lines to the board's buttons.
  void _open_chooser(int line, const std::map<int, eng::Button*>& rows);
  void _choose(int line, int id);
  void _save();

  // The board's layout for `n` lines.
  struct Layout {
    int columns;
    int v_sep;
    float button_w, button_h;
    bool arrows;
  };
  static Layout board_layout(int n);
  // The open board's grid and its row buttons by line.
  eng::Ref<eng::GridContainer> _grid;
  std::map<int, eng::Ref<eng::Button>> _rows;

 protected:
  void _enter_tree() override;

 private:
  bool has_secret() const { return secret.contains("hat"); }
  bool playing() const { return phase() == "anons" || phase() == "telefon"; }
  void set_robot(bool on);
  void refresh_banner();
  void refresh_row(int line);
  std::string candidate_name(int id) const;
};
