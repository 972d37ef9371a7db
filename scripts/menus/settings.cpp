/*
 * Builds the settings as a full screen with tabs or, when oyun_ici() holds, as a side panel that
 * slides in over the game. Entering the tree settles the context, builds the frame once and then
 * calls _build, which empties and refills _rows whenever the tab, the account data or the language
 * changes. Controls write straight into profile->settings and save at once; sliders also pass the
 * new value to the running game through _uygula. Closing stops a microphone test, plays the way
 * out, emits closed and frees the node.
 */
#include "scripts/menus/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/os/os.h"
#include "engine/audio/audio_player.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui_event.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/menus/giris.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/audio/muzik.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"
#include "scripts/audio/voice.h"

#ifndef VOLKARO_VERSION
#define VOLKARO_VERSION ""
#endif

namespace {

using Json = nlohmann::json;

// A translated format with one value filled in.
std::string fmt1(const char* format, long long v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, Dil::t(format).c_str(), v);
  return buf;
}

// Puts the value in place of the first %s by cutting the string, so its length is not bound to a
// buffer: "sürüm %s" with "2" gives "sürüm 2". A translation without %s is returned unchanged and
// the value is dropped.
std::string fmt_s(const char* format, const std::string& v) {
  const std::string f = Dil::t(format);
  const auto at = f.find("%s");
  return at == std::string::npos ? f : f.substr(0, at) + v + f.substr(at + 2);
}

// A label showing text made here (already translated or not to be translated).
std::unique_ptr<eng::Label> plain(const std::string& text, int size, const eng::Color& c) {
  // The label starts without text and gets it after translation is switched off, so the text is
  // never looked up as a translation key.
  auto l = UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

}  // namespace

// The screen must be a direct child of Main. Under any other parent this is null, and the callers
// then do without the running game.
Main* Settings::_root() const { return dynamic_cast<Main*>(get_parent()); }

// Rounds instead of truncating, because 0.29 * 100 comes out just below 29 in floating point and
// would otherwise show as 28. With the format "%d%%" and factor 100, 0.35 reads "35%".
std::string Settings::_gosterim(const std::string& format, double v, double factor) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format.c_str(), static_cast<int>(std::lround(v * factor)));
  return buf;
}

// The share of matches won, with the percent sign in front as Turkish writes it: 2 wins in 3
// matches give "%67". No matches give a dash, which also avoids dividing by zero.
std::string Settings::_kazanma(long long mac, long long galibiyet) {
  if (mac <= 0) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%%%lld", static_cast<long long>(std::llround(100.0 * galibiyet / mac)));
  return buf;
}

// --- opening ----------------------------------------------------------------------------------

void Settings::_enter_tree() {
  // A node can enter the tree more than once; the guard keeps a second entry from building
  // everything again on top of the first.
  if (_kuruldu) return;
  _kuruldu = true;
  // A context set by the caller before adding the node is kept.
  if (baglam.empty()) _baglam_bul();
  // Has to exist before the rows are built, since the profile tab asks it for the character's
  // picture.
  _thumbs = add_child(std::make_unique<Thumbs>());
  auto* p = make_child<eng::AudioStreamPlayer>("ZilOnizleme");
  p->set_bus("Efekt");
  _onizleme = p;
  if (oyun_ici()) _kur_panel();
  else _kur_tam();
}

// The user argument "baglam" outranks the real state. Otherwise a running game gives "lobi" or
// "mac" depending on in_lobby, and everything else, a missing Main included, gives "menu".
void Settings::_baglam_bul() {
  const std::string zorla = eng::UserArgs::get("baglam");
  if (!zorla.empty()) {
    baglam = zorla;
    return;
  }
  Main* m = _root();
  if (m && m->playing) baglam = m->in_lobby ? "lobi" : "mac";
  else baglam = "menu";
}

// The full screen: a column of tabs on the left and a scrolling list of rows on the right. Only
// _rows is refilled later; the tab buttons stay and are merely recoloured.
void Settings::_kur_tam() {
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "AYARLAR", "ayarlar", "bg_settings", 0.62f);
  _kok = k.kok;
  eng::Ref<Settings> self(this);
  auto* body = k.govde->make_child<eng::HBoxContainer>();
  body->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  body->set_separation(UI::B_L);
  auto* rail = body->make_child<eng::VBoxContainer>();
  rail->set_custom_minimum_size(eng::Vec2(290, 0));
  rail->set_separation(UI::B_S);
  _tabs.clear();
  for (std::size_t i = 0; i < SEKMELER.size(); ++i) {
    auto* b = rail->add_child(UI::button(SEKMELER[i].first, static_cast<int>(i) == sekme ? "ana" : "ikincil",
                                         UI::BTN_H_KUCUK, 22, SEKMELER[i].second));
    const int idx = static_cast<int>(i);
    b->set_name("sekme_" + std::to_string(i));
    b->pressed.connect(this, [self, idx] {
      if (self) self->_sec(idx);
    });
    _tabs.push_back(b);
  }
  auto* spacer = rail->make_child<eng::Control>();
  spacer->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  const std::string v = VOLKARO_VERSION;
  _surum = rail->add_child(plain(fmt_s("Volkaro  ·  sürüm %s", v.empty() ? "?" : v), UI::FS_KUCUK, UI::METIN_SOLUK));

  _scroll = body->make_child<eng::ScrollContainer>();
  _scroll->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(_scroll);
  _rows = _scroll->make_child<eng::VBoxContainer>();
  _rows->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _rows->set_separation(UI::B_S);

  if (Account* a = account.get()) {
    a->me_changed.connect(this, [self] {
      // Limited to the tabs that show account data, the profile and the account. A rebuild frees
      // the controls, so doing it on another tab could take a slider away while it is being
      // dragged.
      if (self && (self->sekme == 0 || self->sekme == 4)) self->_build();
    });
    a->economy_changed.connect(this, [self] {
      if (self && self->sekme == 0) self->_build();
    });
    a->blocks_changed.connect(this, [self] {
      if (self) self->_fill_blocks();
    });
  }
  _build();
  Ekran::intro(_kok, k.govde);
}

// The panel shown over a lobby or a match: one short list without tabs, and a button for leaving
// at the bottom.
void Settings::_kur_panel() {
  auto root = std::make_unique<eng::Control>();
  root->set_name("AyarPaneli");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  _kok = root.get();
  add_child(std::move(root));
  eng::Ref<Settings> self(this);
  auto* perde = _kok->make_child<eng::ColorRect>();
  perde->set_name("perde");
  perde->set_color(eng::Color(0, 0, 0, 0.3f));
  perde->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // A press on the dimmed area outside the panel closes it.
  perde->gui_input.connect(this, [self](const eng::GuiEvent& e) {
    if (self && e.type == eng::GuiEvent::MOUSE_BUTTON && e.pressed) self->_close();
  });
  auto* alan = _kok->make_child<eng::Control>();
  alan->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // This layer covers the whole screen above the dimmed one, so it must let presses through or
  // they would never reach the handler that closes the panel.
  alan->set_mouse_filter(eng::MouseFilter::IGNORE);
  UI::guvenli(alan, 16.0f);
  auto* panel = alan->add_child(UI::panel(eng::Vec2(PANEL_W, 0), 20));
  panel->set_name("panel");
  // Both side anchors sit on the right edge, so the offsets alone set the place: from -PANEL_W to
  // 0. The slide moves both by the same amount and the width stays the same.
  panel->set_anchor(eng::SIDE_LEFT, 1.0f);
  panel->set_anchor(eng::SIDE_RIGHT, 1.0f);
  panel->set_anchor(eng::SIDE_TOP, 0.0f);
  panel->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  panel->set_offset(eng::SIDE_LEFT, -PANEL_W);
  panel->set_offset(eng::SIDE_RIGHT, 0);
  panel->set_offset(eng::SIDE_TOP, 6);
  panel->set_offset(eng::SIDE_BOTTOM, -6);
  _panel = panel;
  auto* col = panel->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_S);
  auto* head = col->make_child<eng::HBoxContainer>();
  head->set_separation(UI::B_S);
  head->add_child(UI::icon("ayarlar", UI::IKON_ORTA));
  auto* t = head->add_child(UI::title("AYARLAR", 30));
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* kapat = head->add_child(UI::icon_button("kapat", "ikincil", UI::BTN_H_KUCUK));
  kapat->set_name("kapat");
  kapat->pressed.connect(this, [self] {
    if (self) self->_close();
  });
  _scroll = col->make_child<eng::ScrollContainer>();
  _scroll->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(_scroll);
  _rows = _scroll->make_child<eng::VBoxContainer>();
  _rows->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _rows->set_separation(UI::B_S);
  auto* cik = col->add_child(UI::button(baglam == "lobi" ? "ODADAN ÇIK" : "MAÇTAN ÇIK", "tehlike", UI::BTN_H_KUCUK,
                                        24, "geri"));
  cik->set_name("cik");
  cik->pressed.connect(this, [self] {
    if (self) self->_cikis_onayi();
  });
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  _build();

  anim::set_alpha(_kok, 0);
  // Starts the panel 70 units to the right, matching the first value of the tween below, so it
  // does not show at its final place for a frame.
  panel->set_position(panel->get_position() + eng::Vec2(70, 0));
  auto tw = _kok->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, _kok, 1.0f, 0.16);
  eng::Ref<eng::Control> pr(panel);
  tw->tween_method<float>(
        [pr](const float& d) {
          if (auto* p = pr.get()) {
            // At d = 70 the panel lies 70 units past its place, at d = 0 it is home.
            p->set_offset(eng::SIDE_LEFT, -PANEL_W + d);
            p->set_offset(eng::SIDE_RIGHT, d);
          }
        },
        70.0f, 0.0f, 0.26)
      ->set_trans(eng::Trans::CUBIC)
      ->set_ease(eng::Ease::OUT);
  // The user argument "cik_onay" set to 1 opens the leave question together with the panel.
  if (eng::UserArgs::get("cik_onay") == "1") _cikis_onayi();
}

// --- tabs and rows ----------------------------------------------------------------------------

void Settings::_sec(int i) {
  if (i < 0 || i == sekme || oyun_ici() || i >= static_cast<int>(SEKMELER.size())) return;
  // Comes before the rebuild, while the test button and level bar still exist; the test would
  // otherwise go on with no button on screen to stop it.
  _stop_mic_test();
  sekme = i;
  _restyle_tabs();
  _build();
  if (_rows) {
    Ekran::stagger(_rows, 0.04f);
    ++_stagger_sayisi;
  }
}

void Settings::_restyle_tabs() {
  for (std::size_t i = 0; i < _tabs.size(); ++i)
    if (_tabs[i]) UI::set_button_kind(_tabs[i], static_cast<int>(i) == sekme ? "ana" : "ikincil");
}

// Fills _rows again from scratch out of the present profile and account data. The old row controls
// are gone after this call, so a handler of one of them must not call it directly but has to defer
// it.
void Settings::_build() {
  if (!_rows) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _rows->get_children()) _rows->remove_child(c);
  // Both pointed into the rows just freed. _process tests _mic_bar every frame, so leaving the old
  // address would make it use a dead control.
  _mic_bar = nullptr;
  _mic_btn = nullptr;
  if (_scroll) _scroll->set_v_scroll(0);
  // Room above the first row for the accents of a capital heading.
  _rows->make_child<eng::Control>()->set_custom_minimum_size(eng::Vec2(0, 6));
  if (oyun_ici()) return _build_panel();
  switch (sekme) {
    case 0: return _build_profil();
    case 1: return _build_ses();
    case 2: return _build_goruntu();
    case 3: return _build_kontroller();
    default: return _build_hesap();
  }
}

// Adds one full-screen row and hands back the control placed in it. With stretch the control takes
// the spare width and the caption keeps 280; without it the caption takes the width and the
// control keeps its own size at the right.
eng::Control* Settings::_row(const std::string& title, const std::string& hint, std::unique_ptr<eng::Control> control,
                             bool stretch, bool translate) {
  auto* box = _rows->add_child(Ekran::row_box());
  auto* h = box->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_M);
  auto* left = h->make_child<eng::VBoxContainer>();
  left->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // A title that should read the same in every language goes through plain instead of a translated
  // label.
  left->add_child(translate ? UI::label(title, UI::FS_ORTA, UI::CREAM) : plain(title, UI::FS_ORTA, UI::CREAM));
  if (!hint.empty()) left->add_child(UI::label(hint, UI::FS_KUCUK, UI::METIN_SOLUK));
  eng::Control* c = h->add_child(std::move(control));
  c->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (stretch) {
    c->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    left->set_h_size_flags(eng::SIZE_FILL);
    left->set_custom_minimum_size(eng::Vec2(280, 0));
  }
  return c;
}

void Settings::_baslik(const std::string& text) { _rows->add_child(UI::title(text, 26, UI::AMBER)); }

// The narrower row of the side panel. The caption has 150 units and its text shrinks to fit them.
// With to_end an empty filler pushes the control to the right edge; otherwise the control fills
// the rest.
eng::Control* Settings::_prow(const std::string& title, std::unique_ptr<eng::Control> control, bool to_end) {
  auto* h = _rows->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_S);
  auto* l = h->add_child(UI::label(title, UI::FS_METIN, UI::CREAM));
  l->set_custom_minimum_size(eng::Vec2(150, 0));
  UI::sigdir(l, 150);
  if (to_end) {
    auto* gap = h->make_child<eng::Control>();
    gap->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  }
  eng::Control* c = h->add_child(std::move(control));
  if (!to_end) c->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  c->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  return c;
}

void Settings::_pbaslik(const std::string& icon, const std::string& text) {
  auto* h = _rows->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_S);
  h->add_child(UI::icon(icon, UI::IKON_KUCUK));
  h->add_child(UI::title(text, 24, UI::AMBER));
}

// A slider bound to one entry of the profile's settings. The key serves three purposes: the
// entry's name, the node's name and the effect chosen in _uygula. Value and factor are separate,
// so 0.7 is stored while "70%" is shown.
std::unique_ptr<eng::Control> Settings::_slider(double lo, double hi, const std::string& key, const std::string& format,
                                                double factor, double step) {
  auto h = std::make_unique<eng::HBoxContainer>();
  h->set_name("kaydirac_" + key);
  h->set_separation(UI::B_S);
  auto* s = h->make_child<eng::HSlider>();
  s->set_name("kaydirac");
  Ekran::style_slider(s);
  s->set_custom_minimum_size(eng::Vec2(200, 40));
  s->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  s->set_min(lo);
  s->set_max(hi);
  s->set_step(step);
  // A missing entry, or a missing profile, puts the slider at its lower end. Where that would
  // mislead, the entry has to be filled in beforehand, as _muzik_varsayilan does.
  const double v = profile ? kayit::sayi(profile->settings, key.c_str(), lo) : lo;
  // Set without a signal, because merely opening the screen should neither save the profile nor
  // touch the game.
  s->set_value_no_signal(v);
  auto* val = h->add_child(plain(_gosterim(format, v, factor), UI::FS_METIN, UI::AMBER));
  val->set_name("deger");
  val->set_custom_minimum_size(eng::Vec2(72, 0));
  eng::Ref<Settings> self(this);
  eng::Ref<eng::Label> vr(val);
  // Runs for each change during a drag: the number, the stored value, the file and the game follow
  // together, so there is no separate step to confirm.
  s->value_changed.connect(this, [self, vr, key, format, factor](double nv) {
    if (!self) return;
    if (vr) vr->set_text(_gosterim(format, nv, factor));
    if (self->profile) self->profile->settings[key] = nv;
    self->_save();
    self->_uygula(key, nv);
  });
  return h;
}

// A row of buttons of which one is marked. on_pick gets the index of the pressed button, also when
// it is the one already marked; a current index outside the list marks none.
std::unique_ptr<eng::Control> Settings::_choice(const std::vector<std::string>& options, int current,
                                                std::function<void(int)> on_pick, bool translate) {
  auto h = std::make_unique<eng::HBoxContainer>();
  h->set_name("secim");
  h->set_separation(UI::B_XS);
  const int font = options.size() < 4 ? 18 : 14;
  // Shared by all the handlers. Each is connected while the list is still growing, but through the
  // shared pointer it sees the complete list when pressed.
  auto buttons = std::make_shared<std::vector<eng::Ref<eng::Button>>>();
  auto pick = std::make_shared<std::function<void(int)>>(std::move(on_pick));
  for (std::size_t i = 0; i < options.size(); ++i) {
    // A name shown as it stands starts from a text without letters, which is never looked up.
    auto* b = h->add_child(UI::button(translate ? options[i] : "-", static_cast<int>(i) == current ? "ana" : "ikincil",
                                      UI::BTN_H_KUCUK, font));
    b->set_name("secim_" + std::to_string(i));
    // Four choices share a panel row: the text shrinks to its button rather than spilling out.
    if (eng::Label* l = UI::label_of(b)) {
      if (!translate) {
        l->set_auto_translate(false);
        l->set_text(options[i]);
      }
      // Fewer than four choices leave room for 200 units of text each. Four or more get 70 in the
      // panel and 150 on the full screen.
      UI::sigdir(l, options.size() < 4 ? 200.0f : oyun_ici() ? 70.0f : 150.0f);
    }
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    buttons->emplace_back(b);
    const int idx = static_cast<int>(i);
    b->pressed.connect(b, [buttons, pick, idx] {
      for (std::size_t j = 0; j < buttons->size(); ++j)
        if (auto* o = (*buttons)[j].get()) UI::set_button_kind(o, static_cast<int>(j) == idx ? "ana" : "ikincil");
      if (*pick) (*pick)(idx);
    });
  }
  return h;
}

// An on/off switch bound to one settings entry. The parameter missing is the state shown when the
// entry or the profile does not exist. A change is stored and saved, but unlike a slider it does
// not go through _uygula.
std::unique_ptr<eng::Control> Settings::_switch(const std::string& key, bool missing) {
  const bool on = profile ? kayit::bayrak(profile->settings, key.c_str(), missing) : missing;
  eng::Ref<Settings> self(this);
  auto s = Ekran::switch_(on, [self, key](bool v) {
    if (!self) return;
    if (self->profile) self->profile->settings[key] = v;
    self->_save();
  });
  s->set_name("anahtar_" + key);
  return s;
}

// One tile of the statistics row: icon, value and caption, centred under each other. Tiles expand
// equally and the value is already finished text.
std::unique_ptr<eng::Control> Settings::_istatistik(const std::string& icon, const std::string& caption,
                                                    const std::string& value) {
  auto box = Ekran::row_box();
  box->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* v = box->make_child<eng::VBoxContainer>();
  v->set_alignment(eng::BoxAlignment::CENTER);
  v->add_child(UI::icon(icon, UI::IKON_ORTA))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* big = v->add_child(plain(value, UI::FS_BUYUK, UI::CREAM));
  big->set_name("deger");
  big->set_horizontal_alignment(eng::HAlign::CENTER);
  auto* cap = v->add_child(UI::label(caption, UI::FS_KUCUK, UI::METIN_SOLUK));
  cap->set_horizontal_alignment(eng::HAlign::CENTER);
  return box;
}

// Writes the music volume the first time it is needed, because _slider would show a missing entry
// as 0%. A stored 0 is a choice of silence and stays. The object test comes first, since a json
// value of another kind cannot take a key.
void Settings::_muzik_varsayilan() {
  if (profile && profile->settings.is_object() && !profile->settings.contains("muzik_ses"))
    profile->settings["muzik_ses"] = 0.7;
}

// The profile tab. Figures come from the account's economy data; without them the level is 1, the
// statistics are 0 and the gems come from the local profile.
void Settings::_build_profil() {
  Account* a = account.get();
  const Json eco = a ? a->eco : Json::object();
  const int seviye = static_cast<int>(kayit::sayi(eco, "seviye", 1));
  const long long elmas = static_cast<long long>(kayit::sayi(eco, "elmas", profile ? profile->gems : 0));
  const Json ist = kayit::nesne(eco, "istatistik");
  const auto count = [&](const char* k) { return static_cast<long long>(kayit::sayi(ist, k, 0)); };

  auto* card = _rows->add_child(Ekran::row_box(UI::AMBER, {18, 14, 18, 14}));
  card->set_name("kart");
  auto* h = card->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_L);
  auto* pic_holder = h->make_child<eng::Control>();
  pic_holder->set_custom_minimum_size(eng::Vec2(150, 170));
  auto* glow = pic_holder->add_child(Ekran::glow(UI::AMBER));
  glow->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  auto* pic = pic_holder->make_child<eng::TextureRect>();
  pic->set_name("resim");
  pic->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The picture is filled in by the request; without a profile there is no look to draw and the
  // frame stays empty.
  if (_thumbs && profile) {
    _thumbs->request(profile->look, "aksesuar", kayit::metin(profile->look, "aksesuar"), pic);
  }
  auto* info = h->make_child<eng::VBoxContainer>();
  info->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  info->add_child(UI::label("Oyundaki adın (kullanıcı adın)", UI::FS_KUCUK, UI::METIN_SOLUK));
  auto* name = info->add_child(plain(profile ? profile->player_name() : "", UI::FS_DEV, UI::CREAM));
  name->set_name("ad");
  name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  auto* line = info->make_child<eng::HBoxContainer>();
  line->set_separation(UI::B_M);
  line->add_child(Ekran::level_shield(seviye, 52));
  auto* lv = line->make_child<eng::VBoxContainer>();
  lv->add_child(plain(fmt1("SEVİYE %d", seviye), UI::FS_ORTA, UI::CREAM))->set_name("seviye");
  const std::string handle = a ? a->handle : "";
  if (handle.empty()) lv->add_child(UI::label("Giriş yapılmadı", UI::FS_KUCUK, UI::METIN_SOLUK));
  else lv->add_child(plain("@" + handle, UI::FS_KUCUK, UI::AMBER));
  auto* gap = line->make_child<eng::Control>();
  gap->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  line->add_child(UI::counter("elmas", Ekran::sayi(elmas)));

  auto* btns = _rows->make_child<eng::HBoxContainer>();
  btns->set_separation(UI::B_M);
  eng::Ref<Settings> self(this);
  auto* ch = btns->add_child(UI::button("KARAKTERİ DÜZENLE", "ana", UI::BTN_H_KUCUK, 22));
  ch->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  ch->pressed.connect(this, [self] {
    if (self) self->open_character.emit();
  });
  auto* acc = btns->add_child(UI::button(a && a->has_account ? "HESABIM" : "GİRİŞ / KAYIT", "ikincil",
                                         UI::BTN_H_KUCUK, 22));
  acc->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  acc->pressed.connect(this, [self] {
    if (self) self->_open_login("");
  });

  auto* stats = _rows->make_child<eng::HBoxContainer>();
  stats->set_name("istatistik");
  stats->set_separation(UI::B_S);
  stats->add_child(_istatistik("oyna", "MAÇ", Ekran::sayi(count("mac"))));
  stats->add_child(_istatistik("tac", "GALİBİYET", Ekran::sayi(count("galibiyet"))));
  stats->add_child(_istatistik("liderlik", "KAZANMA", _kazanma(count("mac"), count("galibiyet"))));
  stats->add_child(_istatistik("kasa", "KASA", Ekran::sayi(count("kasa"))));

  std::vector<std::string> adlar;
  int shown = 0;
  for (std::size_t i = 0; i < Dil::DILLER.size(); ++i) {
    const std::string& kod = Dil::DILLER[i];
    // A language with no entry in the name table is shown by its code, so the list keeps one
    // choice per language and its indexes stay in step with Dil::DILLER.
    std::string ad = kod;
    for (const auto& [k, n] : Dil::ADLAR)
      if (k == kod) ad = n;
    adlar.push_back(ad);
    if (kod == Dil::kod()) shown = static_cast<int>(i);
  }
  _row("Dil / Language", "", _choice(adlar, shown, [self](int i) {
         if (!self || !self->profile) return;
         Dil::ayarla(*self->profile, Dil::DILLER[static_cast<std::size_t>(i)]);
         // Changing the language rebuilds the rows, which frees the very button whose press is
         // being handled. The rebuild therefore waits until that handler has returned.
         self->call_deferred([self] {
           if (self) self->_dil_degisti();
         });
       }, false),
       true, false);

  // The reminder appears only for a real account whose e-mail is not confirmed. With an address on
  // file it asks for the code, without one it asks for the address.
  if (a && a->has_account && !a->eposta_ok) {
    auto* box = _rows->add_child(Ekran::row_box(UI::AMBER));
    box->set_name("eposta_uyarisi");
    auto* bh = box->make_child<eng::HBoxContainer>();
    bh->set_separation(UI::B_M);
    bh->add_child(UI::icon("kilit", UI::IKON_ORTA));
    auto* bv = bh->make_child<eng::VBoxContainer>();
    bv->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    bv->add_child(UI::label(a->eposta_var ? "E-posta doğrulanmadı" : "E-posta eklenmedi", UI::FS_ORTA, UI::AMBER));
    auto* text = bv->add_child(
        a->eposta_var
            ? plain(fmt_s("%s adresine gelen 6 haneli kodu gir; şifreni unutursan hesabını kurtarabilirsin.", a->eposta),
                    UI::FS_KUCUK, UI::CREAM)
            : UI::label("Şifreni unutursan hesabını kurtarmak için e-posta adresini ekle.", UI::FS_KUCUK, UI::CREAM));
    text->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    // Copied so that the press opens the page matching the button's caption, whatever the account
    // holds by then.
    const bool var = a->eposta_var;
    auto* b = bh->add_child(UI::button(var ? "KODU GİR" : "E-POSTA EKLE", "ana", UI::BTN_H_KUCUK, 20));
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    b->pressed.connect(this, [self, var] {
      if (self) self->_open_login(var ? "dogrula" : "eposta");
    });
  }
}

void Settings::_build_ses() {
  // Must run before the music slider is made, which reads the entry at once.
  _muzik_varsayilan();
  _baslik("SES");
  _row("Müzik", "", _slider(0, 1, "muzik_ses", "%d%%", 100, 0.05), true);
  _row("Efektler", "Adımlar, kapılar, zil", _slider(0, 1, "oyun_ses", "%d%%", 100, 0.05), true);
  // Voice chat may be raised above its normal level: the end of 1.5 reads as 150%.
  _row("Sesli sohbet", "", _slider(0, 1.5, "konusma_ses", "%d%%", 100, 0.05), true);
  eng::Ref<Settings> self(this);
  const int zil = profile ? static_cast<int>(kayit::sayi(profile->settings, "zil", 0)) : 0;
  _row("Zil sesi", "", _choice(RINGS, zil, [self](int i) {
         if (!self) return;
         // Stored and saved first, then played as a sample, so the choice holds even if no sound
         // can be made.
         if (self->profile) self->profile->settings["zil"] = i;
         self->_save();
         self->_play_ring(i);
       }),
       true);
  _baslik("MİKROFON");
  auto test = std::make_unique<eng::HBoxContainer>();
  test->set_separation(UI::B_S);
  // The button and the bar are kept as members because _toggle_mic, _stop_mic_test and _process
  // change them later; _build clears both pointers.
  _mic_btn = test->add_child(UI::button("TEST ET", "ikincil", UI::BTN_H_KUCUK, 20, "mikrofon", 200));
  _mic_btn->set_name("mik_test");
  _mic_btn->pressed.connect(this, [self] {
    if (self) self->_toggle_mic();
  });
  auto bar = UI::progress(0.0f, 220.0f, 30.0f);
  bar->set_name("mik_seviye");
  bar->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _mic_bar = test->add_child(std::move(bar));
  _row("Mikrofon testi", "Konuş: çubuk dolmalı", std::move(test), false);
  _row("Bas-konuş", "Sadece basılıyken konuşursun", _switch("bas_konus", false), false);
}

void Settings::_build_goruntu() {
  _baslik("GÖRÜNTÜ");
  eng::Ref<Settings> self(this);
  // The hint speaks of a phone's heat: a desktop shows the choice without it.
  const bool telefon = eng::OS::singleton().is_mobile();
  _row("Grafik kalitesi", telefon ? "Pil dostu: telefon daha az ısınır" : "", _choice(KALITE, _kalite_idx(), [self](int i) {
         if (!self) return;
         self->_kalite_sec(i);
         self->_save();
       }),
       true);
  // Factor 1 shows the stored angle as it is: 75 reads "75°".
  _row("Görüş açısı", "", _slider(60, 95, "fov", "%d°", 1, 1), true);
  _row("FPS göster", "", _switch("fps", false), false);
}

void Settings::_build_kontroller() {
  _baslik("KONTROLLER");
  _row("Bakış hassasiyeti", "", _slider(0.5, 2.0, "hassasiyet", "%d%%", 100, 0.05), true);
  // The on-screen stick and vibration exist only on touch devices: a desktop, with keys, mouse
  // and no vibration motor, leaves their rows out (the stored values stay untouched).
  if (eng::OS::singleton().is_mobile()) {
    eng::Ref<Settings> self(this);
    // The stored flag and the index run opposite ways: true, the floating stick, is choice 0 and
    // false, the fixed one, is choice 1. The handler turns it back with i == 0.
    const bool yuzen = profile ? kayit::bayrak(profile->settings, "yuzen_joy", true) : true;
    _row("Joystick", "", _choice({"Değdiği yerde", "Sabit"}, yuzen ? 0 : 1, [self](int i) {
           if (!self) return;
           if (self->profile) self->profile->settings["yuzen_joy"] = i == 0;
           self->_save();
         }),
         true);
    _row("Titreşim", "", _switch("titresim", true), false);
  }
  _row("Kafa sallanması", "", _switch("bob", true), false);
}

// A short selection of the same settings under the same keys, so a change made here also shows on
// the full screen.
void Settings::_build_panel() {
  _muzik_varsayilan();
  _pbaslik("ses", "SES");
  _prow("Müzik", _slider(0, 1, "muzik_ses", "%d%%", 100, 0.05));
  _prow("Efektler", _slider(0, 1, "oyun_ses", "%d%%", 100, 0.05));
  _prow("Sesli sohbet", _slider(0, 1.5, "konusma_ses", "%d%%", 100, 0.05));
  _prow("Mikrofon", _mic_anahtar(), true);
  _pbaslik("controls", "OYUN");
  eng::Ref<Settings> self(this);
  _prow("Grafik", _choice(KALITE, _kalite_idx(), [self](int i) {
          if (!self) return;
          self->_kalite_sec(i);
          self->_save();
          // A game is running behind the panel, so the new quality is applied at once; the full
          // screen only stores it.
          self->_uygula("kalite", i);
        }));
  _prow("Hassasiyet", _slider(0.5, 2.0, "hassasiyet", "%d%%", 100, 0.05));
}

// --- effects ----------------------------------------------------------------------------------

void Settings::_save() {
  if (profile) profile->save();
}

// Passes a changed setting to the running game. Each target may be missing, for instance the
// player before a game, and is then skipped; the stored value remains. Keys without a branch here
// have no immediate effect.
void Settings::_uygula(const std::string& key, double v) {
  Main* m = _root();
  if (!m) return;
  const float f = static_cast<float>(v);
  if (key == "muzik_ses") {
    if (m->muzik) m->muzik->set_volume(f);
  } else if (key == "oyun_ses") {
    if (m->muzik) m->muzik->set_efekt(f);
  } else if (key == "konusma_ses") {
    if (voice) voice->set_volume(f);
  } else if (key == "hassasiyet") {
    if (m->player) m->player->sensitivity = f;
  } else if (key == "kalite") {
    if (m->player) m->apply_settings();
  }
}

// Turns the stored quality into the index of the button to mark. With the automatic flag and level
// 0 or 1 it is 3; with the flag and level 2 it is still 2. Levels outside 0..2 are clamped, so 7
// gives 2, and no profile gives 1.
int Settings::_kalite_idx() const {
  if (!profile) return 1;
  const auto& s = profile->settings;
  const int k = static_cast<int>(kayit::sayi(s, "kalite", 1));
  if (kayit::bayrak(s, "kalite_oto", false) && (k == 0 || k == 1)) return 3;
  return std::clamp(k, 0, 2);
}

// Choice 3 is never stored as a level. It sets the automatic flag and stores the default that
// Profile gives; choosing 0, 1 or 2 clears the flag again. Saving is left to the caller.
void Settings::_kalite_sec(int i) {
  if (!profile) return;
  profile->settings["kalite_oto"] = i == 3;
  profile->settings["kalite"] = i == 3 ? Profile::varsayilan_kalite() : std::clamp(i, 0, 2);
}

// Can be called at any time: without a running test it just puts the caption and the bar back to
// rest. Leaving the tab and closing the screen both rely on that.
void Settings::_stop_mic_test() {
  if (voice && voice->testing) voice->stop_test();
  if (_mic_btn) UI::set_button_text(_mic_btn, "TEST ET");
  if (auto* b = dynamic_cast<UI::Cubuk*>(_mic_bar)) b->set_value(0.0f);
}

void Settings::_toggle_mic() {
  if (!voice) return;
  if (voice->testing) {
    _stop_mic_test();
    return;
  }
  voice->start_test();
  if (_mic_btn) UI::set_button_text(_mic_btn, "DURDUR");
}

// The microphone has no flag of its own here; its state is read from the player's volume.
// mikrofon_ayarla sets 0 dB for on and -80 dB for off, and the limit of -60 dB lies between them.
// Without a player it counts as on.
bool Settings::mikrofon_acik(Voice* v) {
  if (!v || !v->_mic_player) return true;
  return v->_mic_player->get_volume_db() > -60.0f;
}

void Settings::mikrofon_ayarla(Voice* v, bool on) {
  if (!v || !v->_mic_player) return;
  v->_mic_player->set_volume_db(on ? 0.0f : -80.0f);
}

// With a HUD the switch goes through it, so that the HUD's own microphone state follows. The
// senses are opposite: the switch says on, the HUD stores closed. Without a HUD the voice player's
// volume is set directly and a short message confirms it.
std::unique_ptr<eng::Control> Settings::_mic_anahtar() {
  Main* m = _root();
  eng::Ref<Settings> self(this);
  if (m && m->hud) {
    eng::Ref<Hud> hud(m->hud.get());
    auto s = Ekran::switch_(!m->hud->mik_kapali, [hud](bool on) {
      if (hud) hud->mik_kapat(!on);
    });
    s->set_name("mikrofon");
    return s;
  }
  auto s = Ekran::switch_(mikrofon_acik(voice.get()), [self](bool on) {
    if (!self) return;
    mikrofon_ayarla(self->voice.get(), on);
    UI::toast(Dil::t(on ? "Mikrofon açık" : "Mikrofon kapalı"), nullptr, 1.6f, "bilgi");
  });
  s->set_name("mikrofon");
  return s;
}

// Plays a ring as a sample and stops it after 1.6 seconds. A sample still playing is stopped
// first, so quick presses do not overlap.
void Settings::_play_ring(int kind) {
  if (!_onizleme) return;
  _onizleme->stop();
  _onizleme->set_stream(Sfx::ring(kind));
  _onizleme->play(0.0);
  eng::Ref<eng::AudioStreamPlayer> p = _onizleme;
  if (eng::SceneTree* t = get_tree())
    t->create_timer(1.6)->timeout.connect(this, [p] {
      if (p) p->stop();
    });
}

void Settings::_dil_degisti() {
  // The version line stands outside the rows and was made without automatic translation, so the
  // rebuild below would leave it in the old language. The side panel has no such line.
  if (_surum) {
    const std::string v = VOLKARO_VERSION;
    _surum->set_text(fmt_s("Volkaro  ·  sürüm %s", v.empty() ? "?" : v));
  }
  _build();
}

void Settings::_cikis_onayi() {
  const bool lobi = baglam == "lobi";
  auto dlg = UI::modal(lobi ? "ODADAN ÇIK" : "MAÇTAN ÇIK", 600.0f);
  // Hung under the root control, the question lies above the panel and fades out with it; without
  // a root it goes under this node.
  UI::Modal* d = _kok ? _kok->add_child(std::move(dlg)) : add_child(std::move(dlg));
  d->set_name("cikis_onayi");
  d->body->add_child(UI::icon("kapi", 72))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* t = d->body->add_child(UI::label(lobi ? "Ana menüye dönersin." : "Maçtan çıkarsın.", UI::FS_ORTA, UI::CREAM));
  t->set_horizontal_alignment(eng::HAlign::CENTER);
  auto* row = d->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* no = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H_KUCUK, 22));
  no->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* yes = row->add_child(UI::button("ÇIK", "tehlike", UI::BTN_H_KUCUK, 22, "kapi"));
  yes->set_name("cik_evet");
  yes->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  eng::Ref<UI::Modal> dr(d);
  no->pressed.connect(d, [dr] {
    if (dr) dr->close();
  });
  eng::Ref<Settings> self(this);
  eng::Ref<eng::Button> nr(no), yr(yes);
  // Both buttons are disabled before the signal goes out, so leaving is asked for once and cannot
  // be called off halfway. The dialog stays open; what happens next is up to whoever listens to
  // leave_room.
  yes->pressed.connect(d, [self, nr, yr] {
    if (nr) nr->set_disabled(true);
    if (yr) yr->set_disabled(true);
    if (self) self->leave_room.emit();
  });
}

// The account screen covers this one and goes with it; its rows are rebuilt when it closes.
void Settings::_open_login(const std::string& ilk_ekran) {
  auto g = std::make_unique<Giris>();
  g->account = account.get();
  g->profile = profile.get();
  g->ilk_ekran = ilk_ekran;
  Giris* raw = add_child(std::move(g));
  eng::Ref<Settings> self(this);
  // The rows are rebuilt however the account screen ended, since the name, the handle and the
  // e-mail reminder may all have changed.
  raw->closed.connect(this, [self] {
    if (self) self->_build();
  });
}

void Settings::_close() {
  // The way out takes time, and the back key, the close button and the dimmed area can all fire
  // during it; the flag lets the first one through.
  if (_kapaniyor) return;
  _kapaniyor = true;
  _stop_mic_test();
  eng::Ref<Settings> self(this);
  // Runs after the fade. The signal goes out before the node is queued for freeing, so listeners
  // still find a living screen.
  auto done = [self] {
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  };
  if (!_kok) return done();
  if (_panel) {
    eng::Ref<eng::Control> pr(_panel);
    auto tw = _panel->create_tween();
    // The reverse of the opening slide, from 0 to 70 units to the right. It exists in panel form
    // only; the fade that follows is shared by both forms.
    tw->tween_method<float>(
        [pr](const float& d) {
          if (auto* p = pr.get()) {
            p->set_offset(eng::SIDE_LEFT, -PANEL_W + d);
            p->set_offset(eng::SIDE_RIGHT, d);
          }
        },
        0.0f, 70.0f, 0.16);
  }
  Ekran::outro(_kok, done);
}

void Settings::_process(double) {
  // The bar moves only while a test runs. _mic_bar is set on the sound tab alone, so on the other
  // tabs this ends at the first check.
  if (!_mic_bar || !voice || !voice->testing) return;
  if (auto* b = dynamic_cast<UI::Cubuk*>(_mic_bar)) b->set_value(voice->level);
}
