// The average-number game's interface: the keypad, the staged reveal and the per-hand result.
#include "scripts/modlar/ortalama_ui.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "protocol/modes.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Vec2;

namespace {

// A message of this game as its book reads it; nothing (with one warning) when it is refused.
std::optional<nlohmann::json> read(const nlohmann::json& d) {
  // The reason text is used only for the warning. Callers get an empty optional and decide
  // themselves: on_state, on_secret and on_event leave what they hold untouched, while on_result
  // goes on with an empty object.
  std::string why;
  auto r = volkaro::protocol::read_mode_message("ortalama", d, &why);
  if (!r) eng::log_warning("ortalama: message dropped: {}", why);
  return r;
}

// A list that is missing or not an array counts as not holding the id. Entries that are not whole
// numbers are skipped before get<int>, which would throw on text.
bool has_id(const nlohmann::json& list, int id) {
  if (!list.is_array()) return false;
  for (const auto& v : list)
    if (v.is_number_integer() && v.get<int>() == id) return true;
  return false;
}

// A whole number read through the book (a JSON number), "-" for null.
std::string whole(const nlohmann::json& v) {
  // Any value that is not a number gives "-". Numbers pass through a double and are rounded, so 26
  // and 26.0 both read "26" without the decimals std::to_string adds to a double.
  if (!v.is_number()) return "-";
  return std::to_string(static_cast<long long>(std::llround(v.get<double>())));
}

// The pivot goes to the centre before each pop, because the control's size may have changed with
// its text and it would otherwise grow towards one side.
void pop(eng::Control* c, float to, double up, double down) {
  if (!c) return;
  anim::pivot_centre(c);
  auto tw = c->create_tween();
  anim::scale(tw, c, Vec2(to, to), up);
  anim::scale(tw, c, Vec2(1, 1), down);
}

}  // namespace

// The tolerance for "whole" is relative: 0.00001 of the value, but at least 0.00001. So 16.0 gives
// "16", and from 50000 upwards half a unit is within it, so 60000.5 gives "60001". Rounding to
// tenths before printing makes 8.25 read "8.3", where "%.1f" alone may print 8.2. Infinity and NaN
// leave first, since converting them to an integer is undefined.
std::string OrtalamaUI::_fmt(double v) {
  if (!std::isfinite(v)) return "0";
  const double r = std::round(v);
  if (std::fabs(v - r) <= 0.00001 * std::max(1.0, std::fabs(v))) return std::to_string(static_cast<long long>(r));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", std::round(v * 10.0) / 10.0);
  return buf;
}

int OrtalamaUI::players_count() const {
  const auto it = state.find("players");
  return it != state.end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

void OrtalamaUI::refresh_banner() {
  // _key calls this after changing `saved` and on_event after changing "yazan", the two values
  // banner() builds its writing text from.
  if (g) g->_update_banner();
}

// --- hooks ------------------------------------------------------------------------------------------

void OrtalamaUI::on_state(const Json& d, bool entered) {
  auto r = read(d);
  if (!r) return;
  state = *r;
  // The state is replaced even when no phase was entered, so the counts stay current. What follows
  // must run only on entry: a repeated state in the middle of a hand would otherwise wipe the
  // digits being typed.
  if (!entered) return;
  const std::string ph = phase();
  if (ph == "anons") {
    play("anons", 0.0f);
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<OrtalamaUI> self = this;
      // Within these 0.6 s the interface may go away or the phase may move on, so both are checked
      // again before the card opens.
      tree->create_timer(0.6)->timeout.connect([self] {
        if (self && self->phase() == "anons") self->show_card();
      });
    }
  } else if (writing()) {
    close_card();
    if (g) {
      GameUI::_clear(g->_overlay.get());
      g->_overlay = nullptr;
    }
    // Both must be reset before open_board, which draws `number` and shows the "Tahtada" hint for
    // any `saved` of 0 or more.
    number.clear();
    saved = -1;
    _reveal_done = false;
    if (g) g->board_written.emit("");
    play("sec", -4.0f);
    open_board();
  } else if (showing()) {
    // Only the keypad goes away here. The reveal is opened by the "goster" event through _reveal.
    close_panel();
  }
  // Runs on every entered phase, so entering one that is not a writing phase also takes the button
  // away.
  show_main_button("SAYI YAZ", writing());
}

void OrtalamaUI::on_secret(const Json& d) {
  if (auto r = read(d)) secret = *r;  // the game keeps no secret of its own
}

void OrtalamaUI::on_event(const Json& d) {
  const std::string tur = GameUI::_s(d, "tur");
  // Other kinds of event leave before read(), so they are neither parsed here nor logged as
  // dropped.
  if (tur != "yazdi" && tur != "goster") return;
  auto r = read(d);
  if (!r) return;
  if (tur == "yazdi") {
    state["yazan"] = (*r)["yazan"];
    refresh_banner();
  } else {
    _reveal(*r);
  }
}

void OrtalamaUI::on_result(const Json& d) {
  show_main_button("", false);
  auto r = read(d);
  // A refused result becomes an empty object: there are then no rows and no hands won, and the
  // modal still opens.
  const Json res = r ? *r : Json::object();
  Json rows = Json::array();
  int won = 0;
  // One branch is an lvalue and the other a temporary, so the conditional yields a copy whose life
  // this reference extends. It does not point into a dead array.
  const Json& hands = res.contains("sonuclar") ? res["sonuclar"] : Json::array();
  for (const auto& h : hands) {
    const bool mine = has_id(h["kazananlar"], me());
    if (mine) ++won;
    // Stays "-" when the hand has no entry for this player. A null number gives the same text
    // through whole().
    std::string own = "-";
    for (const auto& e : h["sayilar"])
      if (e["id"].get<int>() == me()) own = whole(e["sayi"]);
    rows.push_back({{"a", GameUI::_fmt("EL %d", {std::to_string(h["el"].get<int>())})},
                    {"b", GameUI::_fmt("Hedef: %s", {_fmt(h["hedef"].get<double>())})},
                    {"c", GameUI::_fmt("Sen: %s", {own})},
                    {"col", mine ? "#5be37d" : "#ccd1e6"}});
  }
  if (won > 0)
    result_modal(GameUI::_fmt("%d ELDE EN YAKIN SENDİN", {std::to_string(won)}), GREEN, {}, d, rows, 1);
  else
    result_modal("HİÇ EL KAZANAMADIN", RED, {}, d, rows, -1);
}

bool OrtalamaUI::tahta_var() { return writing(); }
std::string OrtalamaUI::tahta_yazisi() { return "Sayı yaz"; }

std::pair<std::string, std::string> OrtalamaUI::banner() {
  const std::string ph = phase();
  if (ph == "anons") return {"HAZIRLAN", "Bir sayı yaz"};
  if (writing()) {
    // Zero is a number that can be sent, so the test is `>= 0` and -1 stands for none. With 26
    // sent and two of four players done, the banner reads "TAHTADA: 26" and "2/4 yazdı".
    const std::string title =
        saved >= 0 ? GameUI::_fmt("TAHTADA: %d", {std::to_string(saved)}) : std::string("SAYINI YAZ");
    return {title, GameUI::_fmt("%d/%d yazdı", {std::to_string(GameUI::_i(state, "yazan")),
                                                std::to_string(players_count())})};
  }
  if (showing()) return {"SONUÇ", ""};
  return {"", ""};
}

ModUI::Rows OrtalamaUI::help_rows() {
  return {{"tahta", "Gizlice bir sayı yaz"}, {"liderlik", "Hedef: ortalamanın yarısı"}, {"tac", "En yakın sayı kazanır"}};
}

void OrtalamaUI::show_card() {
  role_card("ORTALAMA SAYI", UI::MAVI, "Sayı yaz. Ortalamanın yarısına en yakın kazanır.");
}

void OrtalamaUI::cleanup() {
  close_panel();
  close_card();
  show_main_button("", false);
}

// --- the keypad ------------------------------------------------------------------------------------

void OrtalamaUI::open_board() {
  if (!writing()) return;
  Pano p = chalk_modal("Sayını yaz", "", 960.0f);
  if (!p.column) return;
  // Remembered so that the delayed close in _key can tell this board from one opened after it.
  _keypad = p.overlay;
  auto* center = p.column->make_child<eng::CenterContainer>();
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* row = center->make_child<eng::HBoxContainer>();
  row->set_separation(48);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* left = row->make_child<eng::VBoxContainer>();
  left->set_custom_minimum_size(Vec2(300, 0));
  left->set_alignment(eng::BoxAlignment::CENTER);
  left->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* faint = left->add_child(chalk("Değiştirebilirsin", 26));
  anim::set_alpha(faint, 0.6f);
  auto* disp = left->add_child(chalk("_", 150));
  disp->set_name("ekran");
  disp->set_auto_translate(false);
  // The fixed height keeps the line and the hint in place when display_size drops from 150 to 112
  // and then 84 as digits are added. The hint below reserves its 44 in the same way while it is
  // empty.
  disp->set_custom_minimum_size(Vec2(0, 170));
  _display = disp;
  auto* line = left->add_child(chalk_draw("cizgi", Vec2(260, 10)));
  line->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* hint = left->add_child(chalk("", 28, OyunIci::CHALK_YESIL));
  hint->set_name("ipucu");
  hint->set_auto_translate(false);  // filled in already translated
  hint->set_custom_minimum_size(Vec2(0, 44));
  _hint = hint;

  auto* keys = row->make_child<eng::GridContainer>();
  keys->set_columns(3);
  keys->add_theme_constant_override("h_separation", 10);
  keys->add_theme_constant_override("v_separation", 8);
  // The grid has three columns and fills row by row, so this order puts erase, 0 and confirm on
  // the bottom row.
  static const char* ORDER[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "sil", "0", "onay"};
  eng::Ref<OrtalamaUI> self = this;
  for (const char* k : ORDER) {
    const std::string key = k;
    std::unique_ptr<eng::Button> b;
    if (key == "sil")
      b = chalk_button("", "silgi", false, 100, 72);
    else if (key == "onay")
      b = chalk_button("", "onay", true, 100, 72, OyunIci::CHALK_YESIL);
    else
      b = chalk_button(key, "", false, 100, 72);
    b->set_name("tus_" + key);
    b->pressed.connect(b.get(), [self, key] {
      if (self) self->_key(key);
    });
    keys->add_child(std::move(b));
  }
  // `number` is cleared only when a writing phase is entered, so a board closed and opened again
  // within the hand shows the digits typed before.
  refresh_display();
  if (saved >= 0) set_hint(GameUI::_fmt("Tahtada: %d", {std::to_string(saved)}), OyunIci::CHALK_YESIL);
}

void OrtalamaUI::refresh_display() {
  // The label is gone once the board is closed. The size() below counts digits, because _key lets
  // nothing but the characters 0 to 9 into `number`.
  eng::Label* d = _display.get();
  if (!d) return;
  d->set_text(number.empty() ? "_" : number);
  d->set_font_size(display_size(static_cast<int>(number.size())));
  pop(d, 1.08f, 0.05, 0.12);
}

void OrtalamaUI::set_hint(const std::string& text, const Color& col) {
  if (eng::Label* h = _hint.get()) {
    h->set_text(text);
    h->set_font_color(col);
  }
}

void OrtalamaUI::_key(const std::string& k) {
  if (k == "onay") {
    if (number.empty()) {
      set_hint(Dil::t("Bir sayı yaz!"), OyunIci::CHALK_KIRMIZI);
      play("hata", -10.0f);
      return;
    }
    // _key keeps `number` to at most MAX_DIGITS digits, so the largest value is 999999: it fits an
    // int and std::stoi has nothing to throw on.
    saved = std::stoi(number);
    if (g) {
      g->decided.emit(Json{{"sayi", saved}});
      g->board_written.emit(std::to_string(saved));
    }
    set_hint(GameUI::_fmt("Tahtada: %d", {std::to_string(saved)}), OyunIci::CHALK_YESIL);
    play("sec", -4.0f);
    refresh_banner();
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<OrtalamaUI> self = this;
      // The board stays up for half a second so the hint can be read. The comparison with `panel`
      // keeps this timer from closing another board, such as the reveal, that has taken its place
      // meanwhile.
      eng::Ref<eng::Control> board = _keypad;
      tree->create_timer(0.5)->timeout.connect([self, board] {
        if (self && board && self->panel.get() == board.get()) self->close_panel();
      });
    }
    return;
  }
  if (k == "sil") {
    if (!number.empty()) number.pop_back();
  } else if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
    // A lone 0 gives way to the next digit: 0 then 7 leaves "7", and 0 then 0 leaves "0". A digit
    // beyond the sixth is dropped, though the chalk sound and the redraw still follow.
    if (number == "0") number.clear();  // no leading zero
    if (static_cast<int>(number.size()) < MAX_DIGITS) number += k;
  } else {
    return;
  }
  chalk_sfx();
  refresh_display();
}

// --- the reveal ------------------------------------------------------------------------------------

void OrtalamaUI::_reveal(const Json& d) {
  close_panel();
  // Goes back to true only in the last step of the tween below, so it tells whether the staging
  // has run to its end.
  _reveal_done = false;
  Pano p = chalk_modal("Sonuç", "", 1000.0f);
  if (!p.column) return;
  const Json& list = d.contains("sayilar") && d["sayilar"].is_array() ? d["sayilar"] : Json::array();
  const Json& winners = d.contains("kazananlar") ? d["kazananlar"] : Json::array();
  const double avg = d.value("ortalama", 0.0);
  const double target = d.value("hedef", 0.0);
  const int n = static_cast<int>(list.size());

  auto* center = p.column->make_child<eng::CenterContainer>();
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* grid = center->make_child<eng::GridContainer>();
  grid->set_name("sayilar");
  // Each number takes two cells, a name and a value. Up to three numbers share one row (three need
  // 6 columns); from four on, the rows hold two pairs each. The max keeps two columns for an empty
  // list.
  grid->set_columns(n > 3 ? 4 : std::max(2, 2 * n));
  grid->add_theme_constant_override("h_separation", 30);
  grid->add_theme_constant_override("v_separation", 0);
  _pairs = grid;
  struct Pair {
    eng::Control* name;
    eng::Control* cell;
    eng::Label* num;
    eng::Control* ring;
    bool won;
  };
  std::vector<Pair> pairs;
  for (const auto& e : list) {
    const int id = e["id"].get<int>();
    const bool mine = id == me();
    auto* name = grid->add_child(chalk(mine ? "SEN" : e.value("ad", ""), 30, mine ? OyunIci::CHALK_SARI : CHALK));
    // Only the own label "SEN" is a text to translate. Other players' names must appear exactly as
    // they are.
    name->set_auto_translate(mine);
    name->set_horizontal_alignment(eng::HAlign::RIGHT);
    auto* cell = grid->make_child<eng::Control>();
    cell->set_custom_minimum_size(Vec2(96, 60));
    cell->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* ring = cell->add_child(chalk_draw("daire", Vec2(96, 60), OyunIci::CHALK_YESIL));
    ring->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    ring->hide();
    auto* num = cell->add_child(chalk(whole(e["sayi"]), 46));
    num->set_auto_translate(false);
    num->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    // Transparent rather than hidden, so that each pair already has its place in the grid and
    // nothing shifts as the pairs appear one by one.
    anim::set_alpha(name, 0.0f);
    anim::set_alpha(cell, 0.0f);
    pairs.push_back({name, cell, num, ring, has_id(winners, id)});
  }

  auto* gap = p.column->make_child<eng::Control>();
  gap->set_custom_minimum_size(Vec2(0, 6));
  auto* eq_c = p.column->make_child<eng::CenterContainer>();
  eq_c->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* eq = eq_c->make_child<eng::HBoxContainer>();
  eq->set_separation(18);
  eq->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* avg_l = eq->add_child(chalk("", 44));
  avg_l->set_auto_translate(false);
  auto* div_l = eq->add_child(chalk("/ 2 =", 44));
  div_l->set_auto_translate(false);
  auto* tgt_l = eq->add_child(chalk("", 64, OyunIci::CHALK_SARI));
  tgt_l->set_auto_translate(false);
  for (eng::Control* c : {static_cast<eng::Control*>(avg_l), static_cast<eng::Control*>(div_l),
                          static_cast<eng::Control*>(tgt_l)})
    anim::set_alpha(c, 0.0f);
  auto* res_c = p.column->make_child<eng::CenterContainer>();
  res_c->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* res = res_c->make_child<eng::HBoxContainer>();
  res->set_separation(12);
  res->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* crown = res->add_child(chalk_draw("tac", Vec2(54, 40), OyunIci::CHALK_YESIL));
  crown->hide();
  auto* who = res->add_child(chalk("", 34, OyunIci::CHALK_YESIL));
  who->set_name("kazananlar");
  who->set_auto_translate(false);

  // The cell board gets the outcome at once, ahead of the staged steps.
  if (g) g->board_written.emit(GameUI::_fmt("ORT %s / 2 = %s", {_fmt(avg), _fmt(target)}));

  std::vector<std::string> names;
  bool i_won = false;
  if (winners.is_array())
    for (const auto& w : winners) {
      const int id = w.get<int>();
      if (id == me()) i_won = true;
      // The label `who` has automatic translation off, because it mixes names with this word. The
      // word is therefore translated here.
      names.push_back(id == me() ? Dil::t("SEN") : pname(id));
    }
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];

  eng::Ref<OrtalamaUI> self = this;
  // The callbacks hold raw pointers to controls inside the overlay, so the tween must belong to
  // the overlay and not outlive it. The waits must add up to reveal_length(): four pairs take 4 *
  // 0.28 = 1.12 s, then 0.45 + 0.3 + 0.6 = 1.35 s, 2.47 s in all. Changing a wait here means
  // changing REST_S too.
  auto tw = p.overlay->create_tween();
  for (const Pair& pr : pairs) {
    tw->tween_interval(PAIR_S);
    tw->tween_callback([self, pr] {
      anim::set_alpha(pr.name, 1.0f);
      anim::set_alpha(pr.cell, 1.0f);
      if (self) self->chalk_sfx();
    });
  }
  tw->tween_interval(0.45);
  tw->tween_callback([self, avg_l, tgt_l, avg, target] {
    avg_l->set_text(_fmt(avg));
    // The target's text is set one step before it is shown, so the row already has its final width
    // when the average appears.
    tgt_l->set_text(_fmt(target));
    anim::set_alpha(avg_l, 1.0f);
    if (self) self->chalk_sfx();
  });
  tw->tween_interval(0.3);
  tw->tween_callback([self, div_l, tgt_l] {
    anim::set_alpha(div_l, 1.0f);
    anim::set_alpha(tgt_l, 1.0f);
    anim::pivot_centre(tgt_l);
    // Starts at one and a half times its size and settles back to 1, which draws the eye to the
    // target.
    tgt_l->set_scale(Vec2(1.5f, 1.5f));
    auto t2 = tgt_l->create_tween();
    anim::out(anim::scale(t2, tgt_l, Vec2(1, 1), 0.25), eng::Trans::BACK);
    if (self) self->play("tik", -2.0f);
  });
  tw->tween_interval(0.6);
  tw->tween_callback([self, pairs, crown, who, joined, i_won] {
    for (const Pair& pr : pairs)
      if (pr.won) {
        pr.num->set_font_color(OyunIci::CHALK_YESIL);
        pr.ring->show();
      }
    // No winners leaves `joined` empty: the line then says that nobody wrote and the crown stays
    // hidden.
    who->set_text(joined.empty() ? Dil::t("Kimse yazmadı") : joined);
    crown->set_visible(!joined.empty());
    if (!self) return;
    self->chalk_sfx();
    if (i_won)
      self->play("odul", -2.0f);
    else
      self->play("sec", -6.0f);
    self->_reveal_done = true;
  });
}
