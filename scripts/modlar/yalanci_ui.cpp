// The liar's interface: the hat on the own locker's shelf, the item card, wearing it, the vote
// board and the tally.
#include "scripts/modlar/yalanci_ui.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "protocol/modes.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"
#include "scripts/world/cell.h"

using eng::Vec2;

namespace {

// Checks a message against the protocol of this mode. A rejected one leaves its reason in the log
// and gives the caller nothing; the callers then return with their data unchanged, except
// on_result, which goes on with an empty object.
std::optional<nlohmann::json> read(const nlohmann::json& d) {
  std::string why;
  auto r = volkaro::protocol::read_mode_message("yalanci", d, &why);
  if (!r) eng::log_warning("yalanci: message dropped: {}", why);
  return r;
}

constexpr double CARD_AFTER_S = 0.55;
constexpr double BOARD_AFTER_S = 1.5;

}  // namespace

bool YalanciUI::liar() const { return GameUI::_b(secret, "yalanci"); }
// Gives "?" while no secret has arrived, so the banner and the card have something to print.
std::string YalanciUI::item() const { return GameUI::_s(secret, "esya_ad", "?"); }

void YalanciUI::refresh_banner() {
  if (g) g->_update_banner();
}

// Null without a world, and cell_at may give no cell, so callers test the result before touching
// the locker.
Cell* YalanciUI::own_cell() const { return w ? w->cell_at(w->my_cell) : nullptr; }

// Returns a copy of the profile's look, or an empty object. _wear can put the hat into that copy
// while the profile keeps its own look, and cleanup gets the hatless look back by calling this
// again.
YalanciUI::Json YalanciUI::profile_look() const {
  if (w && w->profile && w->profile->look.is_object()) return w->profile->look;
  return Json::object();
}

// Keeps the order of the server's list, which is also the order of the buttons on the vote board.
// Entries that are not integers are skipped, and the own id is left out because nobody votes for
// themselves.
std::vector<int> YalanciUI::others() const {
  std::vector<int> out;
  if (const auto it = state.find("players"); it != state.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_number_integer() && v.get<int>() != me()) out.push_back(v.get<int>());
  return out;
}

// --- hooks ------------------------------------------------------------------------------------------

void YalanciUI::on_state(const Json& d, bool entered) {
  auto r = read(d);
  if (!r) return;
  state = *r;
  // With `entered` false only the stored data is replaced. The sounds, the resets and the board
  // timer below belong to the entry into a phase and must not repeat on each update within it.
  if (!entered) return;
  const std::string ph = phase();
  if (ph == "anons") {
    // A new game starts in this phase: the last vote is forgotten and the banner asks for the
    // locker again.
    voted = 0;
    seen = false;
    play("anons", 0.0f);
  } else if (ph == "telefon") {
    close_card();
    play("sec", -6.0f);
  } else if (ph == "oylama") {
    close_card();
    if (Cell* c = own_cell()) c->set_locker(false);
    play("anons", -4.0f);
    flash("OYLAMA", "Yalancı kim?", UI::AMBER, 1.0f);
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<YalanciUI> self = this;
      tree->create_timer(BOARD_AFTER_S)->timeout.connect([self] {
        // 1.5 seconds have passed since the timer was set. The object may be gone, the phase may
        // have changed, or the player may have voted already; in each case the board stays shut.
        if (self && self->phase() == "oylama" && self->voted == 0) self->open_board();
      });
    }
  }
  // The button is hidden by the same call on entering any phase other than the vote.
  show_main_button("OYLA", ph == "oylama");
}

void YalanciUI::on_secret(const Json& d) {
  auto r = read(d);
  if (!r) return;
  // Stored before show_card, which reads it to tell the liar from the rest.
  secret = *r;
  if (Cell* c = own_cell()) {
    c->set_locker_item(GameUI::_s(secret, "esya"));
    // The door is shut over the new hat, so the player has to open it to see which one it is; the
    // role card that follows names no item.
    c->set_locker(false);
  }
  show_card();
}

void YalanciUI::on_event(const Json& d) {
  // The kind is tested before read, so other events are ignored without a dropped-message warning.
  if (GameUI::_s(d, "tur") != "oy") return;
  auto r = read(d);
  if (!r) return;
  // Only the number of voters is merged in. The phase and the player list stay as the last state
  // message gave them.
  state["oy_veren"] = (*r)["oy_veren"];
  refresh_banner();
}

// Only the liar's own result has a mood: 1 for getting away, -1 for being caught. Everyone else
// gets 0 however the vote ended.
int YalanciUI::mood(bool i_am_liar, bool caught) {
  if (!i_am_liar) return 0;
  return caught ? -1 : 1;
}

YalanciUI::Json YalanciUI::tally_rows(const Json& oylar, int liar_id) const {
  std::vector<std::pair<int, int>> t;  // id, count
  if (oylar.is_object())
    for (const auto& [k, v] : oylar.items()) {
      // The keys are player ids written as text. Only plain digits pass, so "-3" and "12a" are
      // skipped, and at most nine of them, because 999999999 still fits an int and std::stoi
      // cannot overflow.
      if (!v.is_number_integer() || k.empty() || k.size() > 9 ||
          !std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      t.emplace_back(std::stoi(k), v.get<int>());
    }
  // Stable, so players with equal votes keep the order in which they were read: counts of 1, 3 and
  // 1 for ids 2, 3 and 5 give the rows 3, 2, 5.
  std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json rows = Json::array();
  for (const auto& [id, n] : t)
    rows.push_back({{"a", n == 1 ? std::string("1 OY") : GameUI::_fmt("%d OY", {std::to_string(n)})},
                    {"b", pname(id)},
                    {"c", id == liar_id ? "YALANCI" : ""},  // the round-end screen translates its rows
                    {"col", "#ff5a5a"},
                    {"me", id == me()}});
  return rows;
}

void YalanciUI::on_result(const Json& d) {
  show_main_button("", false);
  auto r = read(d);
  // The result screen opens even when the message was rejected; the empty object then yields the
  // defaults, a liar named "?" with id 0 who was not caught.
  const Json res = r ? *r : Json::object();
  const bool caught = GameUI::_b(res, "yakalandi");
  const int liar_id = res.value("yalanci", 0);
  const std::string name = up(GameUI::_s(res, "yalanci_ad", "?"));
  const std::string head = GameUI::_fmt(caught ? "YALANCI %s YAKALANDI!" : "YALANCI %s KAÇTI!", {name});
  const std::string detail = GameUI::_fmt("Herkeste: %s   ·   Onda: %s",
                                          {Dil::t(GameUI::_s(res, "cogunluk")), Dil::t(GameUI::_s(res, "farkli"))});
  // `res` is const, and reading a missing key from a const object with [] is not allowed, hence
  // the test first.
  const Json rows = tally_rows(res.contains("oylar") ? res["oylar"] : Json::object(), liar_id);
  // The test for 0 keeps a missing liar id, which reads as 0, from matching a player who has no id
  // yet.
  result_modal(head, caught ? GREEN : RED, {detail}, d, rows, mood(liar_id == me() && me() != 0, caught));
  if (caught) play("kilit", -2.0f);
}

bool YalanciUI::tahta_var() { return phase() == "oylama" && has_secret(); }
std::string YalanciUI::tahta_yazisi() { return "Oyla"; }

std::pair<std::string, std::string> YalanciUI::banner() {
  if (phase() == "oylama") {
    const std::string title =
        voted != 0 ? GameUI::_fmt("OYUN: %s", {up(pname(voted))}) : std::string("YALANCIYI SEÇ");
    // others() leaves this player out, so one is added back: with five others and two votes in,
    // the banner reads "2/6 oy".
    return {title, GameUI::_fmt("%d/%d oy", {std::to_string(GameUI::_i(state, "oy_veren")),
                                             std::to_string(others().size() + 1)})};
  }
  // Comes before the liar test, so the banner names neither the role nor the item until the locker
  // has been opened.
  if (!seen) return {"DOLABINA BAK", "Sol duvar"};
  if (liar()) return {"YALANCISIN", item()};
  return {"EŞYAN", item()};
}

ModUI::Rows YalanciUI::help_rows() {
  return {{"envanter", "Dolabındaki eşyaya bak"},
          {"telefon", "Biri farklı: konuş, onu bul"},
          {"engelle", "Süre bitince yalancıyı oyla"}};
}

void YalanciUI::show_card() {
  if (!has_secret()) return;
  if (liar())
    role_card("SEN YALANCISIN!", UI::KIRMIZI, "Eşyan farklı. Çaktırma.");
  else
    role_card("DOLABINA BAK", UI::YESIL, "Birinin eşyası farklı. Onu bul.");
}

std::optional<ModUI::Hedef> YalanciUI::hedef(bool) {
  // The hint lasts until the first opening of the locker, since `seen` stays true when the door is
  // closed again.
  if (!has_secret() || seen || !talking()) return std::nullopt;
  return Hedef{"dolap", "DOLABINA BAK", "envanter", UI::AMBER};
}

std::vector<ModUI::Target> YalanciUI::targets(int cell) {
  // The locker can be used only in the player's own cell, with a secret at hand and before the
  // vote begins.
  if (!w || cell != w->my_cell || !has_secret() || !talking()) return {};
  Cell* c = own_cell();
  if (!c) return {};
  return {Target{"dolap", c->locker_world(), 2.3f, c->locker_open ? "Dolabı kapat" : "Dolabı aç"}};
}

void YalanciUI::do_action(const std::string& name) {
  if (name != "dolap") return;
  Cell* c = own_cell();
  if (!c) return;
  // One action both opens and closes; the label in targets() follows the same locker_open flag.
  c->set_locker(!c->locker_open);
  if (c->locker_open) {
    seen = true;
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<YalanciUI> self = this;
      // The wait lets the door open before the card covers it. The phase may change meanwhile, so
      // _item_card tests it again.
      tree->create_timer(CARD_AFTER_S)->timeout.connect([self] {
        if (self) self->_item_card();
      });
    }
  }
  refresh_banner();
}

void YalanciUI::cleanup() {
  // Only a worn hat needs undoing: the look without it is put back on the player, then the profile
  // is sent again.
  if (worn) {
    worn = false;
    if (w && w->player) w->player->set_look(profile_look());
    if (w) w->_send_profile();
  }
  close_panel();
  close_card();
  show_main_button("", false);
  // The shelf is emptied as well, so no hat from this mode stays in the cell.
  if (Cell* c = own_cell()) {
    c->set_locker(false);
    c->set_locker_item("");
  }
}

// --- the item and the hat ----------------------------------------------------------------------------

void YalanciUI::_item_card() {
  if (!talking() || !g) return;
  close_card();
  GameUI::Pencere p = g->_clean_modal(560.0f);
  if (!p.overlay) return;
  card = p.overlay;
  const bool l = liar();
  auto* center = p.column->make_child<eng::CenterContainer>();
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* frame = center->add_child(UI::card_frame(l ? "epik" : "efsane", Vec2(230, 250)));
  frame->set_name("cerceve");
  auto* holder = frame->make_child<eng::Control>();
  holder->set_custom_minimum_size(Vec2(190, 210));
  holder->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The mode's badge shows until the hat's thumbnail arrives over it.
  auto* badge = holder->add_child(OyunIci::rozet(task, 150));
  badge->set_position(Vec2(20, 30));
  auto* pic = holder->make_child<eng::TextureRect>();
  pic->set_name("resim");
  pic->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  pic->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (w && w->profile) {
    // Made at the first card and reused by later ones.
    if (!_thumbs) _thumbs = add_child(std::make_unique<Thumbs>());
    _thumbs->request(profile_look(), "sapka", GameUI::_s(secret, "esya"), pic, true);
  }
  const std::string name = item();
  // Counts characters, not bytes, since Turkish letters can take two bytes each. Names under 18
  // characters get size 40, longer ones 32.
  auto* nl = p.column->add_child(UI::title(name, eng::str::utf8_length(name) < 18 ? 40 : 32,
                                           l ? UI::KIRMIZI : UI::AMBER, true));
  nl->set_name("esya");
  nl->set_horizontal_alignment(eng::HAlign::CENTER);
  if (l) {
    auto* odd = p.column->add_child(UI::title("FARKLI OLAN SENSİN!", 28, UI::KIRMIZI, true));
    odd->set_horizontal_alignment(eng::HAlign::CENTER);
  }
  auto* row_c = p.column->make_child<eng::CenterContainer>();
  row_c->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* row = row_c->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  eng::Ref<YalanciUI> self = this;
  auto* wear = row->add_child(UI::button(worn ? "ÇIKAR" : "KAFANA TAK", "ana", UI::BTN_H, 28, "", 260));
  wear->set_name("tak");
  wear->pressed.connect(wear, [self] {
    if (!self) return;
    // Read at the press, not when the card was built, so it reverses whatever is true at that
    // moment.
    const bool on = !self->worn;
    self->close_card();
    self->_wear(on);
  });
  auto* ok = row->add_child(UI::button("TAMAM", "ikincil", UI::BTN_H, 28, "", 200));
  ok->set_name("tamam");
  ok->pressed.connect(ok, [self] {
    if (self) self->close_card();
  });
  // The pivot is the middle of the 230 by 250 frame. Starting at a twentieth of its width, the
  // frame widens evenly to both sides, like a card being turned over.
  frame->set_pivot_offset(Vec2(115, 125));
  frame->set_scale(Vec2(0.05f, 1.0f));
  auto tw = frame->create_tween();
  tw->tween_interval(0.1);
  anim::out(anim::scale(tw, frame, Vec2(1, 1), 0.35), eng::Trans::BACK);
  play("parilti", -6.0f);
}

// Moves the hat between shelf and head so that it is in one place at a time. The look is built
// from the profile's copy, so taking the hat off needs no removal: the copy never had it.
void YalanciUI::_wear(bool on) {
  worn = on;
  Json look = profile_look();
  Cell* c = own_cell();
  const std::string esya = GameUI::_s(secret, "esya");
  if (on) {
    look["sapka"] = esya;
    if (c) c->set_locker_item("");
    if (w && w->hud) w->hud->show_toast(Dil::t("Ayna sol duvarda."));
    play("kumas", -2.0f);
  } else if (c) {
    c->set_locker_item(esya);
  }
  if (w && w->player) w->player->set_look(look);
  // Sent for putting on and for taking off alike, because the other players see the look only
  // through the server.
  if (w && w->net && w->profile) w->net->send({{"t", "profil"}, {"ad", w->profile->player_name()}, {"g", look}});
}

// --- the vote ----------------------------------------------------------------------------------------

YalanciUI::Layout YalanciUI::vote_layout(int n) {
  // Up to four buttons share one row; more are split over two, rounded up, so seven give four
  // columns. The lower bound of 1 avoids a division by zero on an empty list.
  const int cols = n <= 4 ? std::max(1, n) : (n + 1) / 2;
  // The 24 is the grid's horizontal gap. Four columns give 760 / 4 - 24 = 166; three give about
  // 229, which is cut to 220.
  const float wd = std::clamp(760.0f / static_cast<float>(cols) - 24.0f, 160.0f, 220.0f);
  return {cols, wd, n <= 4 ? 200.0f : 150.0f};
}

void YalanciUI::open_board() {
  // Tested here as well, because the board is opened by a timer and not only by the player.
  if (phase() != "oylama" || !has_secret()) return;
  Pano p = chalk_modal("Yalancı kim?", "", 1000.0f);
  if (!p.column) return;
  const std::vector<int> ids = others();
  const Layout lay = vote_layout(static_cast<int>(ids.size()));
  auto* center = p.column->make_child<eng::CenterContainer>();
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* grid = center->make_child<eng::GridContainer>();
  grid->set_name("oylar");
  grid->set_columns(lay.columns);
  grid->add_theme_constant_override("h_separation", 24);
  grid->add_theme_constant_override("v_separation", 16);
  _votes = grid;
  eng::Ref<YalanciUI> self = this;
  for (int id : ids) {
    // An earlier vote does not block the board: that player is drawn in yellow, and pressing
    // another button sends a new choice.
    const bool mine = id == voted;
    const Color col = mine ? OyunIci::CHALK_SARI : CHALK;
    auto b = chalk_button("", "", mine, lay.w, lay.h, col);
    b->set_name("oy_" + std::to_string(id));
    auto* box = b->make_child<eng::VBoxContainer>();
    box->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    box->set_alignment(eng::BoxAlignment::CENTER);
    // The box covers the whole button, so it has to let the mouse through for the press to arrive.
    box->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* person = box->add_child(chalk_draw("kisi", Vec2(lay.h / 2, lay.h / 2), col));
    person->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    const std::string name = pname(id);
    auto* nl = box->add_child(chalk(name, eng::str::utf8_length(name) < 11 ? 32 : 26, col));
    // A player's name must not be looked up as a translatable text.
    nl->set_auto_translate(false);
    nl->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    nl->set_custom_minimum_size(Vec2(lay.w - 20, 0));
    b->pressed.connect(b.get(), [self, id] {
      if (self) self->_vote(id);
    });
    // Moved into the grid last, since `b` is empty from here on and the lines above still use it.
    grid->add_child(std::move(b));
  }
}

void YalanciUI::_vote(int id) {
  // Set before refresh_banner, which prints the chosen name from it, and without waiting for an
  // answer from the server.
  voted = id;
  if (g) g->decided.emit(Json{{"oy", id}});
  chalk_sfx();
  play("sec", -4.0f);
  refresh_banner();
  close_panel();
  flash(GameUI::_fmt("OYUN: %s", {up(pname(id))}), "", UI::AMBER, 0.9f);
}
