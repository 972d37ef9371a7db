#pragma once
// The average-number game: in each hand the player writes a whole number on a chalk keypad; the
// server then reveals every number, their average and half of it (the target), and who came
// closest. The number sent is written on the player's own cell board.
#include <string>

#include "engine/ui/containers.h"
#include "scripts/modlar/mod_ui.h"

class OrtalamaUI : public ModUI {
 public:
  static constexpr int MAX_DIGITS = 6;
  // The reveal shows one pair every 0.28 s, then needs 1.35 s for the average, target and winners.
  static constexpr double PAIR_S = 0.28;
  static constexpr double REST_S = 0.45 + 0.3 + 0.6;

  // The digits typed in this hand ("" for none) and the last number sent (-1 for none).
  std::string number;
  int saved = -1;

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
  void cleanup() override;

  // One keypad key: "0".."9", "sil" (erase) or "onay" (confirm).
  void _key(const std::string& k);
  // The staged reveal of one "goster" event (already read through the game's book).
  void _reveal(const Json& d);
  // Seconds from opening a reveal of `n` numbers to its last step.
  static double reveal_length(int n) { return PAIR_S * n + REST_S; }
  // An average or target as shown: whole when it is whole, else to one decimal.
  static std::string _fmt(double v);
  // The display's font size for `n` digits.
  static int display_size(int n) { return n <= 3 ? 150 : (n == 4 ? 112 : 84); }

  // What the open board shows, for the harness and the tests.
  eng::Ref<eng::Label> _display, _hint;
  eng::Ref<eng::GridContainer> _pairs;
  bool _reveal_done = false;

 private:
  bool writing() const { return phase().rfind("yaz", 0) == 0; }
  bool showing() const { return phase().rfind("goster", 0) == 0; }
  void refresh_display();
  void set_hint(const std::string& text, const Color& col);
  void refresh_banner();
  int players_count() const;

  eng::Ref<eng::Control> _keypad;  // the keypad's overlay while it is the open board
};
