// The mode UI base: default hooks and the helpers every mode shares.
#include "scripts/modlar/mod_ui.h"

#include <cstdlib>

#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/online/net.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Vec2;

// --- hooks: the defaults ----------------------------------------------------------------------

void ModUI::on_state(const Json&, bool) {}
void ModUI::on_secret(const Json&) {}
void ModUI::on_event(const Json&) {}
// A mode without its own ending gets the shared result window with the time-up heading and no
// extra lines.
void ModUI::on_result(const Json& d) { result_modal("SÜRE BİTTİ", GOLD, {}, d); }
void ModUI::open_board() {}
bool ModUI::tahta_var() { return false; }
std::string ModUI::tahta_yazisi() { return "Tahtaya yaz"; }

// Gives the state's title and an empty second text. A title that is missing or not a string counts
// as empty.
std::pair<std::string, std::string> ModUI::banner() {
  const auto it = state.find("title");
  return {it != state.end() && it->is_string() ? it->get<std::string>() : "", ""};
}

ModUI::Rows ModUI::help_rows() { return {}; }
void ModUI::show_card() {}
// No value means that the mode has no goal to show.
std::optional<ModUI::Hedef> ModUI::hedef(bool) { return std::nullopt; }
std::vector<ModUI::Target> ModUI::targets(int) { return {}; }
void ModUI::do_action(const std::string&) {}
bool ModUI::doors_open() { return false; }
bool ModUI::locks_seat() { return false; }
ModUI::Json ModUI::contacts() { return Json::array(); }
std::string ModUI::contact_name(int) { return ""; }
void ModUI::process(double) {}
void ModUI::on_remote_added(int) {}
void ModUI::cleanup() {}
bool ModUI::test_ekran(const std::string&, const Json&) { return false; }

// --- helpers ----------------------------------------------------------------------------------

int ModUI::me() const { return g ? g->my_id : 0; }

// Empty when the state has no phase yet, so comparisons with a phase name, as in
// KimkimUI::playing, are simply false.
std::string ModUI::phase() const {
  const auto it = state.find("phase");
  return it != state.end() && it->is_string() ? it->get<std::string>() : "";
}

// Without a connection the name is built from the number: id 3 gives "Oyuncu 3" before any
// translation.
std::string ModUI::pname(int id) const {
  if (g && g->net) return g->net->player_name(id);
  return GameUI::_fmt("Oyuncu %d", {std::to_string(id)});
}

void ModUI::play(const std::string& n, float vol) {
  if (g) g->_play(n, vol);
}

void ModUI::flash(const std::string& title, const std::string& sub, const Color& col, float t) {
  if (g) g->_flash(title, sub, col, t);
}

// Null without a game UI; the helpers that build on it check this and then create nothing.
eng::Control* ModUI::root() const { return g ? g->_root.get() : nullptr; }

void ModUI::close_panel() {
  GameUI::_clear(panel.get());
  // The reference is dropped at once, so later code does not take the cleared panel for an open
  // one.
  panel = nullptr;
}

void ModUI::close_card() {
  GameUI::_clear(card.get());
  card = nullptr;
}

std::unique_ptr<eng::Label> ModUI::chalk(const std::string& text, int size, const Color& col) const {
  return OyunIci::chalk_label(text, size, col);
}

std::unique_ptr<eng::Button> ModUI::chalk_button(const std::string& text, const std::string& icon_kind, bool filled,
                                                 float wd, float h, const Color& col) const {
  return OyunIci::chalk_button(text, icon_kind, filled, wd, h, col);
}

std::unique_ptr<eng::Control> ModUI::chalk_draw(const std::string& kind, Vec2 sz, const Color& col) const {
  return OyunIci::chalk_draw(kind, sz, col);
}

// The previous card goes first, so there is at most one. The body is translated here, the title is
// handed on as given.
void ModUI::role_card(const std::string& title, const Color& col, const std::string& body, const std::string&,
                      std::unique_ptr<eng::Control> extra) {
  close_card();
  if (g) card = g->rol_karti(task, title, col, Dil::t(body), std::move(extra));
}

ModUI::Pano ModUI::chalk_modal(const std::string& title, const std::string& sub, float bw) {
  // Opening a board replaces the open panel, even when there turns out to be no root to build on.
  // In that case the returned Pano is empty, and callers must check it before adding anything.
  close_panel();
  Pano p;
  eng::Control* r = root();
  if (!r) return p;
  OyunIci::Tahta t = OyunIci::chalk_board(r, title, sub.empty() ? sub : Dil::t(sub), bw);
  // The handler looks the mode up through a Ref at the time of the click and does nothing if it is
  // gone.
  eng::Ref<ModUI> self = this;
  if (t.kapat)
    t.kapat->pressed.connect(t.overlay, [self] {
      if (ModUI* m = self.get()) m->close_panel();
    });
  // The overlay is kept, not the board inside it, so close_panel removes the whole window.
  panel = t.overlay;
  p.overlay = t.overlay;
  p.column = t.icerik;
  p.board = t.board;
  return p;
}

std::unique_ptr<eng::Control> ModUI::big_value(const std::string& small, const std::string& value, const Color& col,
                                               const std::string& icon) const {
  auto row = std::make_unique<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(UI::B_S);
  // The row and its column let touches through to whatever lies beneath them.
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (!icon.empty()) {
    auto* ic = row->add_child(UI::icon(icon, 64));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* col_box = row->make_child<eng::VBoxContainer>();
  col_box->set_separation(-8);
  col_box->set_mouse_filter(eng::MouseFilter::IGNORE);
  col_box->add_child(UI::title(small, 18, UI::METIN_SOLUK, true))->set_name("ust");
  auto* v = col_box->add_child(UI::title(value, 60, col, true));
  v->set_name("deger");
  // The value may be a name or a number and must appear as given, so automatic translation is off
  // for it.
  v->set_auto_translate(false);
  return row;
}

// Picks one of tebesir_1 to tebesir_3 at random, so repeated strokes do not sound the same.
void ModUI::chalk_sfx() { play("tebesir_" + std::to_string(1 + std::rand() % 3), -6.0f); }

TurSonu* ModUI::result_modal(const std::string& head, const Color& col, const std::vector<std::string>& lines,
                             const Json& d, const Json& items, int mood) {
  if (!g) return nullptr;
  // Everything that could cover the result is removed first, including an earlier result. This
  // happens even if there is no root and null is returned.
  g->clear_flashes();
  close_panel();
  close_card();
  GameUI::_clear(g->_overlay.get());
  g->_overlay = nullptr;
  eng::Control* r = root();
  if (!r) return nullptr;
  auto s = std::make_unique<TurSonu>();
  // The data is set before the window enters the tree. add_child then takes ownership, and the
  // returned pointer is only borrowed.
  s->setup(d, me(), head, col, lines, items, mood);
  TurSonu* t = r->add_child(std::move(s));
  g->_overlay = t;
  return t;
}

eng::Control* ModUI::screen_flash(const Color& col, float peak, float t_in, float t_out) {
  eng::Control* r = root();
  if (!r) return nullptr;
  auto* f = r->make_child<eng::ColorRect>(col);
  f->set_name("ekran_flas");
  f->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Touches keep reaching the controls below while the flash covers the screen.
  f->set_mouse_filter(eng::MouseFilter::IGNORE);
  anim::set_alpha(f, 0.0f);
  auto tw = f->create_tween();
  anim::alpha(tw, f, peak, t_in);
  anim::alpha(tw, f, 0.0f, t_out);
  // The flash frees itself once it has faded out, so the returned pointer must not be kept beyond
  // t_in plus t_out.
  tw->tween_callback([f] { f->queue_free(); });
  return f;
}

void ModUI::show_main_button(const std::string& text, bool on) {
  if (!g || !g->_write_btn) return;
  eng::Button* b = g->_write_btn.get();
  // The text changes only when the button is shown; hiding it leaves the old text in place.
  if (on) UI::set_button_text(b, text);
  b->set_visible(on);
}

// --- language ---------------------------------------------------------------------------------

std::string ModUI::up(const std::string& s) { return Dil::buyuk(s); }

namespace {

// The Turkish lowering: I is dotless ı and İ is i before anything else is lowered.
std::u32string tr_lower(const std::string& s) {
  std::string t = eng::str::replace_all(s, "I", "ı");
  t = eng::str::replace_all(t, "İ", "i");
  // Decoded to code points because letters such as ş and ı take two bytes, and the checks below
  // look at whole letters.
  return eng::str::utf8_decode(eng::str::to_lower(t));
}

bool vowel(char32_t c) {
  return c == U'a' || c == U'e' || c == U'ı' || c == U'i' || c == U'o' || c == U'ö' || c == U'u' || c == U'ü';
}

char32_t last_vowel(const std::u32string& s) {
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if (vowel(*it)) return *it;
  // Text without a vowel, such as "XYZ", is treated as if its last vowel were e.
  return U'e';
}

bool back(char32_t v) { return v == U'a' || v == U'ı' || v == U'o' || v == U'u'; }

// The voiceless consonants, after which the suffix starts with t instead of d.
bool hard(const std::u32string& s) {
  if (s.empty()) return false;
  const char32_t c = s.back();
  return c == U'f' || c == U's' || c == U't' || c == U'k' || c == U'ç' || c == U'ş' || c == U'h' || c == U'p';
}

}  // namespace

// Adds the Turkish "at" suffix after an apostrophe: "Kurt" ends in t and has u last, giving
// "Kurt'ta"; "Kedi" gives "Kedi'de". In other languages the text stays unchanged.
std::string ModUI::loc(const std::string& s) {
  if (!Dil::tr_mi()) return s;
  const std::u32string l = tr_lower(s);
  return s + "'" + (hard(l) ? "t" : "d") + (back(last_vowel(l)) ? "a" : "e");
}

std::string ModUI::abl(const std::string& s) {
  // Needed although loc checks too: loc would return the bare text, and the n would still be added
  // to it.
  if (!Dil::tr_mi()) return s;
  return loc(s) + "n";
}

// Adds the Turkish possessive suffix, whose vowel follows the last vowel in four ways: "Kurt'un",
// "Göl'ün", "Aslan'ın", "Kedi'nin".
std::string ModUI::gen(const std::string& s) {
  if (!Dil::tr_mi()) return s;
  const std::u32string l = tr_lower(s);
  const char32_t v = last_vowel(l);
  std::string h = "i";
  if (v == U'a' || v == U'ı') h = "ı";
  else if (v == U'o' || v == U'u') h = "u";
  else if (v == U'ö' || v == U'ü') h = "ü";
  // A final vowel needs a linking n before the suffix: "Kaya" becomes "Kaya'nın". The size check
  // guards back() on empty text.
  const bool ends_vowel = !l.empty() && vowel(l.back());
  return s + "'" + (ends_vowel ? "n" : "") + h + "n";
}
