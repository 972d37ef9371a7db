#pragma once
// The liar: every player finds a hat in the own locker, all the same but the liar's; players phone
// each other, may wear the hat for all to see, and at the end vote for the liar.
#include <string>

#include "engine/ui/containers.h"
#include "scripts/modlar/mod_ui.h"

class Thumbs;

class YalanciUI : public ModUI {
 public:
  int voted = 0;      // the player voted for; 0 before a vote
  bool seen = false;  // the locker was opened in this game
  bool worn = false;  // the locker's hat is on the player's head
  eng::Ref<Thumbs> _thumbs;

  bool liar() const;
  std::string item() const;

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
  std::vector<Target> targets(int cell) override;
  void do_action(const std::string& name) override;
  void cleanup() override;

  void _item_card();
  void _wear(bool on);
  void _vote(int id);

  // The vote board's grid for `n` buttons: columns and each button's size.
  struct Layout {
    int columns;
    float w, h;
  };
  static Layout vote_layout(int n);
  // The tally's rows, highest count first: {"a": "%d OY", "b": name, "c": "YALANCI" or ""}.
  Json tally_rows(const Json& oylar, int liar_id) const;
  // The result's mood for this player.
  static int mood(bool i_am_liar, bool caught);

  eng::Ref<eng::GridContainer> _votes;  // the open vote board's buttons

 private:
  bool has_secret() const { return secret.contains("esya"); }
  bool talking() const { return phase() == "anons" || phase() == "telefon"; }
  std::vector<int> others() const;
  void refresh_banner();
  class Cell* own_cell() const;
  Json profile_look() const;
};
