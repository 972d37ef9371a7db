// The main menu: building, the play gate and its four ways in, the status line, the code and exit
// dialogs, the profile refresh and the presence reports. The social side is in menu_sosyal.cpp, the
// ambience and layout in menu_ortam.cpp.
#include "scripts/menus/menu.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/core/node3d.h"
#include "engine/os/os.h"
#include "engine/render/viewport.h"
#include "engine/ui/gui.h"
#include "engine/ui/font.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/avatar/model_body.h"
#include "scripts/online/account.h"
#include "common/catalog.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/menus/giris.h"
#include "scripts/store/gorevler.h"
#include "scripts/menus/liderlik.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/menus/odalar.h"
#include "scripts/core/profile.h"
#include "scripts/store/seviye_yolu.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Json = nlohmann::json;

// A missing key, a non-object d or a value that is no number gives the fallback, so callers can
// read server data without checks of their own. A fraction is cut towards zero: 3.7 reads as 3.
int sayi_of(const Json& d, const char* k, int fallback) {
  return d.is_object() && d.contains(k) && d[k].is_number() ? d[k].get<int>() : fallback;
}

// The format is looked up in the language table before it is filled, so every translation of it
// has to keep exactly one %d. Text beyond 95 bytes is cut to fit the buffer.
std::string fmt_d(const char* f, int a) {
  char buf[96];
  std::snprintf(buf, sizeof buf, Dil::t(f).c_str(), a);
  return buf;
}

// Counts the entries whose goal is reached but whose reward is not yet taken. With ilerleme 3 and
// hedef 3 an entry counts, with 2 of 3 it does not. The defaults 0 and 1 keep an entry that lacks
// both numbers from counting as ready.
int hazir_sayisi(const Json& liste) {
  if (!liste.is_array()) return 0;
  int n = 0;
  for (const Json& e : liste) {
    if (!e.is_object()) continue;
    // Only a real boolean true marks the entry as taken; a missing or differently typed value
    // leaves it open.
    const bool alindi = e.contains("alindi") && e["alindi"].is_boolean() && e["alindi"].get<bool>();
    if (!alindi && sayi_of(e, "ilerleme", 0) >= sayi_of(e, "hedef", 1)) ++n;
  }
  return n;
}

const UI::Color HATA_YAZI(1.0f, 0.5f, 0.45f);

}  // namespace

// --- building ------------------------------------------------------------------------------------

void Menu::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // A node can enter the tree more than once. Without this flag a second entry would build a
  // second set of widgets and connect every signal twice.
  if (_kuruldu) return;
  _kuruldu = true;
  set_layer(10);
  _kur();
}

void Menu::_exit_tree() {
  // Whatever the menu last did, the world draws again once it is gone.
  eng::Viewport::main().disable_3d = false;
  eng::CanvasLayer::_exit_tree();
}

// Builds the widgets first, then connects the signals, then fills in the values. account, profile
// and net have to be set before the menu enters the tree, because their signals are connected only
// here and a null one is skipped.
void Menu::_kur() {
  // The callbacks capture this handle and test it before use, so one that fires when the menu is
  // gone does nothing.
  eng::Ref<Menu> self(this);
  _ortam_kur();
  visibility_changed.connect(this, [self] {
    if (!self) return;
    // Empty text also ends a running wait and enables the play buttons again. _process does not
    // count down while the menu is hidden, so a wait left standing would go on from its old value
    // at the next showing.
    if (!self->is_visible()) self->_set_status("", false);
    self->_dunya_ciz();
  });
  auto kok = std::make_unique<eng::Control>();
  kok->set_name("MenuKok");
  kok->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  kok->set_mouse_filter(eng::MouseFilter::IGNORE);
  _kok = add_child(std::move(kok));
  // The cards keep their own margins from the screen's edges; only the top and the bottom follow
  // the safe area here.
  auto* alan = _kok->make_child<eng::Control>();
  alan->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  alan->set_mouse_filter(eng::MouseFilter::IGNORE);
  _alan = alan;
  _kur_orta(alan);
  _kur_kart(alan);
  _kur_arkadas(alan);
  _kur_ust(alan);
  _kok->resized.connect(this, [self] {
    if (self) self->_yerlesim();
  });
  if (eng::Gui* gui = eng::Gui::current())
    gui->size_changed.connect(this, [self] {
      if (self) self->_yerlesim();
    });

  // The back key asks before quitting.
  eng::OS::singleton().set_quit_on_go_back(false);
  // The same key does nothing here while the exit or the code dialog exists; _cikis_onayi checks
  // that itself.
  UI::geri_tusu(_kok, [self] {
    if (self) self->_cikis_onayi();
  });

  // Both me_changed and economy_changed lead to the full refresh, which reads everything anew, so
  // it does not matter which of them comes first or whether both come.
  if (Account* a = account.get()) {
    a->me_changed.connect(this, [self] {
      if (self) self->refresh_profile();
    });
    a->economy_changed.connect(this, [self] {
      if (self) self->refresh_profile();
    });
    a->list_changed.connect(this, [self] {
      if (self) self->_refresh_friends();
    });
    a->invited.connect(this, [self](const std::string& h, const std::string& n, const std::string& kod) {
      if (self) self->_on_invited(h, n, kod);
    });
    a->reward.connect(this, [self](const Json& d) {
      if (self) self->_on_reward(d);
    });
    a->gift_received.connect(this, [self](const Json& d) {
      if (self) self->_on_gift(d);
    });
  }
  if (Profile* p = profile.get())
    p->changed.connect(this, [self] {
      if (self) self->refresh_profile();
    });
  // These four connections keep the account's presence in step with the connection: the room on
  // welcome, playing on start, and the same room but no longer playing after the game.
  if (Net* n = net.get()) {
    n->welcomed.connect(this, [self] {
      if (self && self->account && self->net) self->account->set_room(self->net->room_code, self->net->in_game);
    });
    n->started.connect(this, [self] {
      if (self && self->account && self->net) self->account->set_room(self->net->room_code, true);
    });
    n->game_over.connect(this, [self](const Json&) {
      if (self && self->account && self->net) self->account->set_room(self->net->room_code, false);
    });
    // A failure clears the room only when the connection is gone. One that is reported while still
    // connected leaves the player shown in the room.
    n->failed.connect(this, [self](const std::string&) {
      if (self && self->account && self->net && !self->net->connected) self->account->set_room("");
    });
  }
  // This has to come after the four building calls: refresh_profile returns at once while _seviye
  // is null and would leave the placeholders standing.
  _yerlesim();
  refresh_profile();
  _refresh_friends();
  _intro();

  // Runs an action one second after the menu is built, and only if the menu still exists by then.
  const auto sonra = [this, self](std::function<void(Menu*)> f) {
    auto tw = create_tween();
    tw->tween_interval(1.0);
    tw->tween_callback([self, f] {
      if (self) f(self.get());
    });
  };
  // Start arguments that open a window without a press. Each match gets its own tween, so several
  // of them can be given together.
  for (const std::string& arg : eng::UserArgs::raw_user_args()) {
    if (arg == "kurallar=1") sonra([](Menu* m) { Giris::kurallar_onayi(m, m->profile.get()); });
    else if (arg == "odalar=1") sonra([](Menu* m) { m->_open_odalar(); });
    else if (arg == "oda_kur=1") sonra([](Menu* m) { m->_oda_kur_penceresi(); });
  }
}

// The texts set here are placeholders; refresh_profile overwrites them through the pointers kept
// in _seviye, _xp, _elmas, _kalkan and _yol_rozet.
void Menu::_kur_ust(eng::Control* kok) {
  eng::Ref<Menu> self(this);
  auto* bar = kok->make_child<eng::HBoxContainer>();
  bar->set_name("ust_bar");
  _ust_bar = bar;
  bar->set_anchors_and_offsets_preset(eng::LayoutPreset::TOP_WIDE);
  bar->set_offset(eng::SIDE_LEFT, KENAR);
  bar->set_offset(eng::SIDE_RIGHT, -KENAR);
  bar->set_offset(eng::SIDE_BOTTOM, BAR_H);
  bar->set_separation(UI::B_M);
  bar->set_mouse_filter(eng::MouseFilter::IGNORE);

  // One flat button lies under the shield, the level and the bar, so the whole group is a single
  // press area.
  auto* seviye = bar->add_child(std::make_unique<eng::Button>());
  seviye->set_name("seviye");
  seviye->set_flat(true);
  seviye->set_custom_minimum_size(eng::Vec2(300, BAR_H - 8));
  seviye->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  seviye->pressed.connect(this, [self] {
    if (self) self->_open_yol();
  });
  auto* srow = seviye->make_child<eng::HBoxContainer>();
  srow->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  srow->set_separation(UI::B_S);
  // The row covers the whole button. If it took the mouse, presses would stop at the row and never
  // open the level path.
  srow->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The shield keeps the first rank's picture; only its number follows the level.
  _kalkan = srow->add_child(Ekran::level_shield(1, 60));
  _kalkan->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _yol_rozet = UI::badge_on(_kalkan, 0, 26);
  auto* scol = srow->make_child<eng::VBoxContainer>();
  scol->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  scol->set_separation(4);
  scol->set_mouse_filter(eng::MouseFilter::IGNORE);
  _seviye = scol->add_child(UI::title("", 24));
  // fmt_d has already translated the text and put the number in, so the label must not try to
  // translate the result again.
  _seviye->set_auto_translate(false);
  _seviye->set_text(fmt_d("SEVİYE %d", 1));
  auto* xp = scol->add_child(UI::progress(0.0f, 200, 26, ""));
  if (eng::Label* c = xp->caption()) c->set_auto_translate(false);
  xp->set_text("0/100");
  _xp = xp;

  // An empty control that takes all the spare width and so pushes the gem counter and the settings
  // button to the right end.
  auto* bosluk = bar->make_child<eng::Control>();
  bosluk->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  bosluk->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* gem = bar->add_child(UI::counter("elmas", "", 36));
  gem->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _elmas = UI::label_of(gem);
  // label_of may find no label, so the pointer is tested here and again in refresh_profile.
  if (_elmas) {
    _elmas->set_auto_translate(false);
    _elmas->set_text("0");
    _elmas->add_theme_color_override("font_color", UI::ELMAS);
  }
  auto* ayar = bar->add_child(UI::icon_button("ayarlar", "ikincil", UI::DOKUNMA));
  ayar->set_name("ayarlar");
  ayar->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  ayar->pressed.connect(this, [self] {
    if (self) self->open_settings.emit();
  });
}

// Builds the middle column from top to bottom: logo, the main play button, three smaller ways in,
// four tiles and the status line. The order of creation is the order on the screen.
void Menu::_kur_orta(eng::Control* kok) {
  eng::Ref<Menu> self(this);
  auto* col = kok->make_child<eng::VBoxContainer>();
  col->set_name("orta");
  _orta = col;
  col->set_anchors_preset(eng::LayoutPreset::CENTER_TOP);
  // The preset anchors the column at the middle of the width, so minus and plus half of ORTA_W
  // centre it.
  col->set_offset(eng::SIDE_LEFT, -ORTA_W / 2.0f);
  col->set_offset(eng::SIDE_RIGHT, ORTA_W / 2.0f);
  col->set_offset(eng::SIDE_TOP, BAR_H);
  // The preset ties the bottom edge to the top of the parent. Moving that anchor to 1.0 makes the
  // column reach down to KENAR above the lower edge.
  col->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  col->set_offset(eng::SIDE_BOTTOM, -KENAR);
  col->set_separation(UI::B_S);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);

  // Without a logo picture the name is drawn as text in a lower box. _logo points to whichever of
  // the two was built.
  if (UI::has("logo")) {
    auto* logo = col->make_child<eng::TextureRect>();
    logo->set_texture(UI::texture("logo", LOGO_H));
    logo->set_custom_minimum_size(eng::Vec2(0, LOGO_H));
    logo->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    logo->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    _logo = logo;
  } else {
    auto* yer = col->make_child<eng::CenterContainer>();
    yer->set_custom_minimum_size(eng::Vec2(0, LOGO_H * 0.6f));
    _logo = yer;
    auto title = UI::title("VOLKARO", 84, UI::AMBER, true);
    title->set_auto_translate(false);  // the game's name, the same in every language
    auto* l = yer->add_child(std::move(title));
    l->set_auto_translate(false);
  }

  // A plain control and not a container, so that the glow, the button and the small caption can
  // lie over each other instead of being lined up.
  auto* oyna_yer = col->make_child<eng::Control>();
  oyna_yer->set_custom_minimum_size(eng::Vec2(ORTA_W, UI::BTN_H_BUYUK + 14));
  oyna_yer->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* glow = oyna_yer->add_child(Ekran::glow(UI::AMBER, 0.8f));
  glow->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The glow reaches past the button, 40 to each side and 24 above and below, so that its light
  // shows around the edges.
  glow->set_offset(eng::SIDE_LEFT, -40);
  glow->set_offset(eng::SIDE_RIGHT, 40);
  glow->set_offset(eng::SIDE_TOP, -24);
  glow->set_offset(eng::SIDE_BOTTOM, 24);
  _parilti = glow;
  {
    // The glow breathes between 0.45 and full strength; one round takes 2.2 seconds.
    auto tw = glow->create_tween();
    tw->set_loops();
    anim::alpha(tw, glow, 0.45f, 1.1)->set_trans(eng::Trans::SINE);
    anim::alpha(tw, glow, 1.0f, 1.1)->set_trans(eng::Trans::SINE);
  }
  auto oyna = UI::button("OYNA", "ana", UI::BTN_H_BUYUK + 14, 40, "oyna");
  _oyna = oyna_yer->add_child(std::move(oyna));
  _oyna->set_name("oyna");
  _oyna->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  auto* alt = oyna_yer->add_child(UI::label("Hızlı oyun · hemen eşleş", UI::FS_KUCUK, UI::METIN_KOYU, true));
  alt->set_anchors_and_offsets_preset(eng::LayoutPreset::BOTTOM_WIDE);
  alt->set_offset(eng::SIDE_TOP, -26);
  alt->set_offset(eng::SIDE_BOTTOM, -6);
  // The caption lies on top of the button and has to let the press through to it.
  alt->set_mouse_filter(eng::MouseFilter::IGNORE);
  _oyna->pressed.connect(this, [self] {
    if (self) self->_on_quick();
  });

  // The pointer is kept because _show compares against it to know that the code dialog is wanted.
  play_box = col->make_child<eng::HBoxContainer>();
  play_box->set_name("play_box");
  play_box->set_separation(UI::B_S);
  // which chooses the action in the callback below: 0 opens the room list, 1 the window for a new
  // room, anything else the code dialog. A new entry needs its own number and branch.
  const struct {
    const char* text;
    const char* icon;
    int which;
  } ikinciller[] = {{"ODALAR", "kapi", 0}, {"ODA KUR", "arkadas", 1}, {"KODLA KATIL", "davet", 2}};
  // The list starts with the main button and gets the three tiles in the loop. _durum_guncelle
  // disables all of them together, so a button that starts a match or a join belongs in here.
  _oyun_dugmeleri = {_oyna};
  for (const auto& d : ikinciller) {
    // Three tiles have two gaps between them, so two separations come off the width before it is
    // divided. The row of four below takes off three in the same way.
    auto* b = play_box->add_child(Ekran::tile(d.text, d.icon, (ORTA_W - 2 * UI::B_S) / 3.0f, 96));
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    const int which = d.which;
    b->pressed.connect(this, [self, which] {
      if (!self) return;
      if (which == 0) self->_open_odalar();
      else if (which == 1) self->_on_create();
      else self->_kod_penceresi();
    });
    _oyun_dugmeleri.push_back(b);
  }

  auto* tiles = col->make_child<eng::HBoxContainer>();
  tiles->set_name("tiles");
  tiles->set_separation(UI::B_S);
  const float tw = (ORTA_W - 3 * UI::B_S) / 4.0f;
  _magaza = tiles->add_child(Ekran::tile("MAĞAZA", "magaza", tw, TILE_H));
  _gorev = tiles->add_child(Ekran::tile("GÖREVLER", "gorev", tw, TILE_H));
  _basarim = tiles->add_child(Ekran::tile("BAŞARIMLAR", "basarim", tw, TILE_H));
  auto* lider = tiles->add_child(Ekran::tile("LİDERLİK", "liderlik", tw, TILE_H));
  _hale = Ekran::halo(_gorev, UI::AMBER);
  // Hidden until refresh_profile finds the daily reward ready.
  if (_hale) _hale->hide();
  _magaza_rozet = UI::badge_on(_magaza, 0);
  _gorev_rozet = UI::badge_on(_gorev, 0);
  _basarim_rozet = UI::badge_on(_basarim, 0);
  _magaza->pressed.connect(this, [self] {
    if (self) self->open_character.emit();
  });
  _gorev->pressed.connect(this, [self] {
    if (self) self->_open_gorevler(0);
  });
  _basarim->pressed.connect(this, [self] {
    if (self) self->_open_gorevler(1);
  });
  lider->pressed.connect(this, [self] {
    if (self) self->_open_liderlik();
  });

  auto* durum_yer = col->make_child<eng::CenterContainer>();
  durum_yer->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The panel holds both the spinner and the warning icon; _set_status shows one and hides the
  // other. It starts hidden because there is nothing to say yet.
  _durum = durum_yer->add_child(UI::panel(eng::Vec2(0, 0), 12));
  _durum->set_name("durum");
  auto* drow = _durum->make_child<eng::HBoxContainer>();
  drow->set_separation(UI::B_S);
  auto sp = Ekran::spinner(30);
  _donen = drow->add_child(std::move(sp));
  _donen->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _uyari = drow->add_child(UI::icon("sikayet", 30));
  _uyari->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _durum_yazi = drow->add_child(UI::label("", UI::FS_METIN, UI::CREAM));
  _durum_yazi->set_name("durum_yazi");
  _durum->hide();
}

void Menu::_kur_kart(eng::Control* kok) {
  eng::Ref<Menu> self(this);
  auto* kart = kok->add_child(UI::panel(eng::Vec2(SOL_W, 0), 14));
  kart->set_name("karakter_karti");
  _sol_kart = kart;
  kart->set_anchors_preset(eng::LayoutPreset::LEFT_WIDE);
  kart->set_offset(eng::SIDE_LEFT, KENAR);
  // Both side anchors sit on the left edge, so the offsets alone give the width: from KENAR to
  // KENAR + SOL_W is exactly SOL_W.
  kart->set_offset(eng::SIDE_RIGHT, KENAR + SOL_W);
  kart->set_offset(eng::SIDE_TOP, BAR_H + 10);
  kart->set_offset(eng::SIDE_BOTTOM, -KENAR);
  auto* col = kart->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_S);

  auto* plaka = col->add_child(std::make_unique<eng::Button>());
  plaka->set_name("ad_plakasi");
  plaka->set_flat(true);
  plaka->set_custom_minimum_size(eng::Vec2(0, 64));
  plaka->pressed.connect(this, [self] {
    if (!self) return;
    // The plate opens the login with false, the play gate with true. If the parent is not a Main,
    // the press does nothing.
    if (Main* m = dynamic_cast<Main*>(self->_ana())) m->open_login(false);
  });
  auto* pcol = plaka->make_child<eng::VBoxContainer>();
  pcol->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  pcol->set_separation(0);
  pcol->set_mouse_filter(eng::MouseFilter::IGNORE);
  _ad = pcol->add_child(UI::title("", 26, UI::CREAM, true));
  _ad->set_name("oyuncu_adi");
  _ad->set_auto_translate(false);
  // A name too long for the card ends in dots instead of widening it.
  _ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _ad_alt = pcol->add_child(UI::label("Giriş yapılmadı", UI::FS_KUCUK, UI::METIN_SOLUK, true));

  auto* sahne = col->add_child(std::make_unique<eng::Button>());
  sahne->set_name("sahne");
  sahne->set_flat(true);
  sahne->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  sahne->button_down.connect(this, [] { UI::tik(); });
  sahne->pressed.connect(this, [self] {
    if (self) self->open_inventory.emit();
  });
  _build_preview(sahne);
  _nadir = sahne->add_child(Ekran::pill("NADİR", UI::rarity_color("nadir"), 14));
  _nadir->set_name("nadirlik");
  _nadir->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  // Measured from the top right corner, these offsets give a pill 100 wide and 30 high, 10 away
  // from both edges.
  _nadir->set_offset(eng::SIDE_LEFT, -110);
  _nadir->set_offset(eng::SIDE_RIGHT, -10);
  _nadir->set_offset(eng::SIDE_TOP, 10);
  _nadir->set_offset(eng::SIDE_BOTTOM, 40);
  _nadir->set_mouse_filter(eng::MouseFilter::IGNORE);
  // Stays hidden until refresh_profile finds a look of tier 1 or higher.
  _nadir->hide();

  auto* env = col->add_child(UI::button("ENVANTER", "ikincil", UI::BTN_H_KUCUK, 22, "envanter"));
  env->set_name("envanter");
  env->pressed.connect(this, [self] {
    if (self) self->open_inventory.emit();
  });
}

eng::Node* Menu::_ana() const { return get_parent(); }

// --- the play gate ---------------------------------------------------------------------------------

std::string Menu::_player_name() const {
  // The handle of a signed-in account comes first, then the name in the local profile. The last
  // resort is the account's handle even without has_account, which may be empty, so callers must
  // expect an empty name.
  const Account* a = account.get();
  if (a && a->has_account && !a->handle.empty()) return a->handle;
  if (const Profile* p = profile.get(); p && !p->player_name().empty()) return p->player_name();
  return a ? a->handle : "";
}

// Besides answering, this opens the login when there is no account. The action the player wanted
// is not kept: after signing in the button has to be pressed again.
bool Menu::_hesap_var() {
  if (account && account->has_account) return true;
  if (Main* m = dynamic_cast<Main*>(_ana())) m->open_login(true);
  return false;
}

// Every way into a game passes here. The account is checked first; then the action goes to the
// rules step, with the screen it should appear on. A null host, such as a room list that is gone,
// falls back to the menu.
void Menu::_kapi(eng::Node* host, std::function<void()> eylem) {
  if (!_hesap_var()) return;
  Giris::kurallar_sonra(host ? host : this, profile.get(), std::move(eylem));
}

void Menu::_on_quick() {
  eng::Ref<Menu> self(this);
  _kapi(this, [self] {
    // The action may run later than the press, so the menu and the connection are tested again at
    // that moment.
    if (!self || !self->net) return;
    // Only a typed code may bring the code dialog back after an error; clearing it keeps
    // show_error from opening it for a failed quick match.
    self->_son_kod.clear();
    // The status is set before the call, so an error reported from within quick_match would not be
    // overwritten by the waiting text.
    self->_set_status("Oyuncu aranıyor…", false);
    self->net->quick_match(self->_player_name());
  });
}

void Menu::_on_create() { _oda_kur_penceresi(); }

void Menu::_oda_kur_penceresi() {
  // The window starts from the choices saved by _oda_kur, or from an empty object when there are
  // none or they have the wrong type.
  Json on = Json::object();
  if (profile && profile->settings.is_object() && profile->settings.contains("oda_ayar") &&
      profile->settings["oda_ayar"].is_object())
    on = profile->settings["oda_ayar"];
  // The room's name is never carried over; each new room starts with an empty one.
  on["oda_ad"] = "";
  if (eng::UserArgs::has("oda_kur_gor")) on["gor"] = eng::UserArgs::get("oda_kur_gor");
  eng::Ref<Menu> self(this);
  auto dlg = Odalar::kur_penceresi(on, false, _player_name(), [self](const Json& ayar) {
    if (self) self->_oda_kur(ayar);
  }, account.get());
  // The window hangs on the room list while that is open, otherwise on the menu itself.
  if (Odalar* o = _odalar.get()) o->add_child(std::move(dlg));
  else add_child(std::move(dlg));
}

// ayar has to be a JSON object, since value() throws on any other type. The choices are saved
// before the gate, so they are remembered even when the login stops the player.
void Menu::_oda_kur(const Json& ayar) {
  if (Profile* p = profile.get()) {
    // Settings of any other type are replaced by an empty object, because writing a key into, say,
    // a string or a list would throw.
    if (!p->settings.is_object()) p->settings = Json::object();
    p->settings["oda_ayar"] = {{"gor", ayar.value("gor", "arkadas")}, {"max", ayar.value("max", 8)},
                               {"botla", ayar.value("botla", false)}};
    p->save();
  }
  eng::Ref<Menu> self(this);
  eng::Node* host = _odalar ? static_cast<eng::Node*>(_odalar.get()) : this;
  // ayar is captured as a copy: the reference belongs to the caller and may be gone when the
  // action runs.
  _kapi(host, [self, ayar] {
    if (!self || !self->net) return;
    self->_son_kod.clear();
    self->_set_status("Oda kuruluyor…", false);
    // The same join call as for entering a room, but with a fresh code and true in the third
    // place, and with the chosen settings at the end.
    self->net->join(Net::new_code(), self->_player_name(), true, "", false, ayar);
  });
}

// Only one room list exists at a time. A second call returns null and not the open one; use
// odalar() to get that.
Odalar* Menu::_open_odalar() {
  if (_odalar) return nullptr;
  auto o = std::make_unique<Odalar>();
  o->net = net.get();
  o->account = account.get();
  if (eng::UserArgs::has("odalar_demo")) o->demo = eng::UserArgs::get("odalar_demo");
  // The plain pointer is taken before the unique_ptr is moved into the tree; afterwards o is empty
  // while the node itself lives on.
  Odalar* raw = o.get();
  eng::Ref<Menu> self(this);
  raw->kur_iste.connect(this, [self] {
    if (self) self->_oda_kur_penceresi();
  });
  // liste is passed on to join as it came. A code that arrives this way is not kept in _son_kod,
  // so a failure shows in the status line without opening the code dialog.
  raw->katil.connect(this, [self](const std::string& kod, bool liste) {
    if (!self) return;
    self->_kapi(self->_odalar.get(), [self, kod, liste] {
      if (!self || !self->net) return;
      self->_son_kod.clear();
      // The list is looked up again at this point, because it may have been closed while the gate
      // was waiting.
      if (Odalar* od = self->_odalar.get()) od->baglaniyor(kod);
      self->_set_status("Bağlanılıyor…", false);
      self->net->join(kod, self->_player_name(), false, "", false, Json::object(), liste);
    });
  });
  if (eng::Node* ana = _ana()) ana->add_child(std::move(o));
  else add_child(std::move(o));
  _odalar = raw;
  return raw;
}

// Spaces go and letters become capitals before the check, so " abcd " joins as "ABCD". The length
// is counted in characters, not bytes; "abc" brings the dialog back with a message and an empty
// field.
void Menu::_on_join(const std::string& raw) {
  const std::string kod = eng::str::to_upper(eng::str::trim(raw));
  if (eng::str::utf8_length(kod) != 4) {
    _kod_penceresi("Oda kodu 4 harf olmalı.", "");
    return;
  }
  eng::Ref<Menu> self(this);
  _kapi(this, [self, kod] {
    if (!self || !self->net) return;
    // The only place that stores a code. show_error uses it to offer the same code again when the
    // join fails.
    self->_son_kod = kod;
    self->_set_status("Bağlanılıyor…", false);
    self->net->join(kod, self->_player_name(), false);
  });
}

// --- status line -----------------------------------------------------------------------------------

void Menu::_set_status(const std::string& text, bool hata) {
  // One call sets the text, the wait and the error state together. Normal text starts the
  // countdown and locks the play buttons, an error ends the wait and shakes the panel, and empty
  // text ends the wait and hides it.
  if (!_durum) return;
  _hata = hata && !text.empty();
  // A normal message means that an answer is awaited, so it starts the countdown that _process
  // runs. Text that waits for nothing should not be shown this way, as it would turn into an error
  // when the time is up.
  _mesgul = (!hata && !text.empty()) ? MESGUL_SURE : 0.0;
  _durum_yazi->set_text(text);
  _durum_yazi->add_theme_color_override("font_color", hata ? HATA_YAZI : UI::METIN);
  _durum->add_theme_stylebox_override(
      "panel", UI::flat(UI::Color(0.04f, 0.05f, 0.05f, 0.85f), hata ? UI::KIRMIZI : UI::AMBER, 12));
  _donen->set_visible(!hata);
  _uyari->set_visible(hata);
  if (text.empty()) {
    _durum->hide();
  } else if (!_durum->is_visible()) {
    // The fade runs only when the panel was hidden; a change of text on a visible panel does not
    // make it blink.
    _durum->show();
    anim::set_alpha(_durum, 0);
    auto tw = _durum->create_tween();
    anim::alpha(tw, _durum, 1.0f, 0.18);
  }
  // Has to follow the new _mesgul, from which the buttons take their state.
  _durum_guncelle();
  if (_hata) {
    eng::Ref<Menu> self(this);
    eng::Ref<eng::Control> box(_durum);
    auto tw = create_tween();
    // The panel's width follows its text and its container centres it. The short wait lets that
    // settle before _salla reads the position it will return to.
    tw->tween_interval(0.1);
    tw->tween_callback([self, box] {
      if (self && box) self->_salla(box.get());
    });
  }
}

void Menu::_durum_guncelle() {
  for (eng::Button* b : _oyun_dugmeleri) b->set_disabled(_mesgul > 0);
}

std::string Menu::durum_metni() const { return _durum_yazi && _durum && _durum->is_visible() ? _durum_yazi->get_text() : ""; }

// Moves the box sideways around its present place: 12 right, 10 left, 6 right, 3 left and back to
// 0, one step every 0.05 seconds. The last 0 matters, as without it the box would stay off its
// place.
void Menu::_salla(eng::Control* box) {
  if (!box) return;
  UI::tik();
  const float x0 = box->get_position().x;
  eng::Ref<eng::Control> br(box);
  auto tw = box->create_tween();
  for (float dx : {12.0f, -10.0f, 6.0f, -3.0f, 0.0f}) {
    tw->tween_callback([br, x0, dx] {
      // Only x is set from the remembered value; y is read anew at each step, so a vertical move
      // in the meantime is kept.
      if (auto* b = br.get()) b->set_position(eng::Vec2(x0 + dx, b->get_position().y));
    });
    tw->tween_interval(0.05);
  }
}

// The message goes to the status line in any case. If the failed join came from a typed code and
// the menu is visible, the code dialog opens again too, with the message and that code filled in.
void Menu::show_error(const std::string& msg) {
  _set_status(msg, true);
  if (_son_kod.empty() || !is_visible()) return;
  auto* d = dynamic_cast<UI::Modal*>(_kod_penceresi(msg, _son_kod));
  // Cleared only after the dialog has read it, since _son_kod is passed by reference. Clearing it
  // also makes one failed join bring the dialog back only once.
  _son_kod.clear();
  if (!d) return;
  eng::Ref<Menu> self(this);
  eng::Ref<UI::Modal> dr(d);
  auto tw = create_tween();
  tw->tween_interval(0.3);
  tw->tween_callback([self, dr] {
    if (self && dr) self->_salla(dr->box);
  });
}

void Menu::_process(double delta) {
  // Done once, at the first frame and before the visibility test, so that it also happens for a
  // menu that starts hidden.
  if (_ilk_kare) {
    _ilk_kare = false;
    _dunya_ciz();
  }
  // A hidden menu stands still: neither the ambience nor the wait for an answer moves on.
  if (!is_visible()) return;
  _ortam_t += delta;
  _ortam_isle(delta);
  // The turntable swings instead of going round: up to 0.55 radians, about 31 degrees, to each
  // side, with a full swing in about 14 seconds.
  if (eng::Node3D* t = _donen_tabla) t->set_rotation(eng::Vec3(0, static_cast<float>(0.55 * std::sin(0.45 * _ortam_t)), 0));
  if (_mesgul > 0) {
    // When the wait runs out, the waiting text becomes an error, and that call also enables the
    // play buttons again. The countdown does not cancel the request itself.
    _mesgul -= delta;
    if (_mesgul <= 0) {
      _mesgul = 0;
      _set_status("Cevap yok. Tekrar dene.", true);
    }
  }
}

// --- dialogs ---------------------------------------------------------------------------------------

eng::Control* Menu::kod_modal() const { return _kod_modal.get(); }
eng::Control* Menu::cikis_modal() const { return _cikis_modal.get(); }
Odalar* Menu::odalar() const { return _odalar.get(); }

// Only the play box has something to show here; any other control, or null, is ignored.
void Menu::_show(eng::Control* box) {
  if (box && box == play_box) _kod_penceresi();
}

eng::Control* Menu::_kod_penceresi(const std::string& hata, const std::string& kod) {
  // An open dialog is returned as it is, and hata and kod are then not used. One that is already
  // closing does not count, so a new one can open while the old one fades.
  if (auto* m = dynamic_cast<UI::Modal*>(_kod_modal.get()); m && !m->kapaniyor()) return m;
  auto dlg = UI::modal("KODLA KATIL", 560.0f);
  UI::Modal* d = add_child(std::move(dlg));
  d->set_name("KodPenceresi");
  _kod_modal = d;
  auto* ipucu = d->body->add_child(UI::label("4 harfli oda kodu", UI::FS_METIN, UI::METIN_SOLUK, true));
  (void)ipucu;
  auto* alan = d->body->make_child<eng::LineEdit>();
  alan->set_name("kod");
  UI::style_edit(alan, 56);
  if (eng::FontPtr f = eng::Font::load(UI::TITLE_FONT)) alan->add_theme_font_override("font", f);
  alan->set_max_length(4);
  alan->set_alignment(eng::HAlign::CENTER);
  alan->set_auto_translate(false);
  alan->set_placeholder("ABCD");
  alan->set_custom_minimum_size(eng::Vec2(0, 96));
  alan->set_text(kod);
  alan->set_caret_column(static_cast<int>(eng::str::utf8_length(kod)));
  auto* hl = d->body->add_child(UI::label(hata, UI::FS_METIN, HATA_YAZI, true));
  hl->set_name("kod_hata");
  hl->set_visible(!hata.empty());
  auto* katil = d->body->add_child(UI::button("KATIL", "ana", UI::BTN_H, 28, "oyna"));
  katil->set_name("kod_katil");
  // A code filled in from a failed try is already complete, so it can be sent again at once.
  katil->set_disabled(eng::str::utf8_length(kod) != 4);
  eng::Ref<eng::LineEdit> ar(alan);
  eng::Ref<eng::Label> hr(hl);
  eng::Ref<eng::Button> kr(katil);
  eng::Ref<UI::Modal> dr(d);
  eng::Ref<Menu> self(this);
  alan->text_changed.connect(d, [ar, hr, kr](const std::string& t) {
    const std::string ust = eng::str::to_upper(t);
    // Written back only when the capitals differ. Should set_text emit the signal again, the
    // second pass finds equal text and stops there. The caret is put at the end, so typing goes on
    // after the last letter.
    if (ust != t && ar) {
      ar->set_text(ust);
      ar->set_caret_column(static_cast<int>(eng::str::utf8_length(ust)));
    }
    if (hr) hr->hide();
    // The trimmed length decides: " abc" fills all four places but has three letters, so the
    // button stays off.
    if (kr) kr->set_disabled(eng::str::utf8_length(eng::str::trim(ust)) != 4);
  });
  // Shared by the button and the enter key. Enter works even while the button is disabled, so the
  // length has to be checked again here.
  auto gonder = [ar, hr, dr, self] {
    if (!ar || !dr || !self) return;
    const std::string t = eng::str::to_upper(eng::str::trim(ar->get_text()));
    if (eng::str::utf8_length(t) != 4) {
      if (hr) {
        hr->set_text("Oda kodu 4 harf olmalı.");
        hr->show();
      }
      self->_salla(dr->box);
      return;
    }
    // Closed before _on_join runs, so that a dialog opened from there is not taken for this one.
    dr->close();
    self->_on_join(t);
  };
  katil->pressed.connect(d, gonder);
  alan->text_submitted.connect(d, [gonder](const std::string&) { gonder(); });
  _klavye_kaydir(d, alan, katil);
  auto tw = d->create_tween();
  // The focus is taken from a tween step instead of directly, after the dialog has been built and
  // returned.
  tw->tween_callback([ar] {
    if (ar) ar->grab_focus();
  });
  return d;
}

void Menu::_cikis_onayi() {
  // No question on top of another: while the exit or the code dialog exists, the call does
  // nothing.
  if (_cikis_modal || _kod_modal) return;
  auto dlg = UI::modal("ÇIKIŞ", 520.0f);
  UI::Modal* d = add_child(std::move(dlg));
  d->set_name("CikisPenceresi");
  _cikis_modal = d;
  d->body->add_child(UI::label("Çıkılsın mı?", UI::FS_ORTA, UI::CREAM, true));
  auto* row = d->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* no = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H_KUCUK, 22));
  no->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* yes = row->add_child(UI::button("ÇIK", "tehlike", UI::BTN_H_KUCUK, 22, "geri"));
  yes->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  eng::Ref<UI::Modal> dr(d);
  no->pressed.connect(d, [dr] {
    if (dr) dr->close();
  });
  eng::Ref<Menu> self(this);
  yes->pressed.connect(d, [self] {
    if (!self) return;
    if (eng::SceneTree* t = self->get_tree()) t->quit();
  });
}

// --- other screens ---------------------------------------------------------------------------------

void Menu::_open_gorevler(int tab) {
  // tab is 0 from the quests tile and 1 from the achievements tile. The fields are set before the
  // node enters the tree. Without a parent nothing opens, and the new screen is destroyed when g
  // goes out of scope.
  auto g = std::make_unique<Gorevler>();
  g->account = account.get();
  g->profile = profile.get();
  g->tab = tab;
  if (eng::Node* ana = _ana()) ana->add_child(std::move(g));
}

eng::Node* Menu::_open_yol() {
  auto y = std::make_unique<SeviyeYolu>();
  y->account = account.get();
  y->profile = profile.get();
  eng::Ref<Menu> self(this);
  // The path screen's wish to open the store is passed on as the menu's own signal, with the
  // category unchanged.
  y->open_store.connect(this, [self](const std::string& cat) {
    if (self) self->open_store_tab.emit(cat);
  });
  eng::Node* ana = _ana();
  return ana ? ana->add_child(std::move(y)) : nullptr;
}

// Returns null when the menu has no parent to hang the screen on.
Liderlik* Menu::_open_liderlik() {
  auto l = std::make_unique<Liderlik>();
  l->account = account.get();
  l->profile = profile.get();
  eng::Node* ana = _ana();
  return ana ? ana->add_child(std::move(l)) : nullptr;
}

// --- profile refresh -------------------------------------------------------------------------------

int Menu::_kademe(int fiyat) { return fiyat <= 0 ? 0 : Catalog::rarity_index(fiyat); }

// The look is as rare as its rarest piece: with tiers 0, 2 and 1 the result is 2. Missing
// categories and values that are not strings are skipped, and a price of 0 or less counts as tier
// 0.
int Menu::nadirlik(const Json& look) {
  if (!look.is_object()) return 0;
  int en = 0;
  for (const char* kat : {"sac", "sakal", "sapka", "dovme", "kiyafet", "aksesuar"}) {
    if (!look.contains(kat) || !look[kat].is_string()) continue;
    en = std::max(en, _kademe(Catalog::price(kat, look[kat].get<std::string>())));
  }
  return en;
}

// Reads everything anew from account and profile at each call, so it can be called at any time and
// as often as needed. Values the server has not sent fall back to those of a new player.
void Menu::refresh_profile() {
  if (!_seviye) return;
  ++refreshes;
  const Json eco = account && account->eco.is_object() ? account->eco : Json::object();
  const Profile* p = profile.get();
  // The account's gem count wins over the one in the local profile; with neither it is 0.
  const long long gems = eco.contains("elmas") && eco["elmas"].is_number() ? eco["elmas"].get<long long>()
                                                                          : (p ? p->gems : 0);
  if (_elmas) _elmas->set_text(Ekran::sayi(gems));
  const int seviye = sayi_of(eco, "seviye", 1);
  const int ic = sayi_of(eco, "xp_ic", 0);
  // At least 1, because it is the divisor for the bar. With 45 of 100 the bar stands at 0.45.
  const int gerek = std::max(1, sayi_of(eco, "xp_gerek", 100));
  _seviye->set_text(fmt_d("SEVİYE %d", seviye));
  if (auto* shield = _kalkan) {
    if (auto* l = UI::label_of(shield)) {
      l->set_auto_translate(false);
      l->set_text(std::to_string(seviye));
    }
  }
  if (auto* bar = dynamic_cast<UI::Cubuk*>(_xp)) {
    bar->set_value(static_cast<float>(ic) / static_cast<float>(gerek));
    char buf[64];
    std::snprintf(buf, sizeof buf, Dil::t("%d / %d XP").c_str(), ic, gerek);
    bar->set_text(buf);
  }
  // The server's flag and the local profile both have to say that the daily reward is ready;
  // without a profile it never shows.
  const bool gunluk = eco.contains("gunluk_hazir") && eco["gunluk_hazir"] == true && p && p->daily_available();
  if (_hale) _hale->set_visible(gunluk);
  // The daily reward counts as one more item: two finished quests and a ready daily give 3.
  UI::set_badge(_gorev_rozet, hazir_sayisi(eco.value("gorevler", Json::array())) + (gunluk ? 1 : 0));
  UI::set_badge(_basarim_rozet, hazir_sayisi(eco.value("basarimlar", Json::array())));
  UI::set_badge(_yol_rozet, sayi_of(eco, "yol_hazir", 0));
  UI::set_badge(_magaza_rozet, sayi_of(eco, "istek_yeni", 0));
  if (_ad) _ad->set_text(_player_name());
  // The settings screen saves the profile at every slider step: the model rebuilds only for a new look.
  if (ModelBody* mb = _model.get()) {
    // A profile without a look is compared as an empty object, so its model is not rebuilt at
    // every call either.
    const Json look = p && p->look.is_object() ? p->look : Json::object();
    if (look != _gosterilen_look) {
      _gosterilen_look = look;
      mb->set_look(look);
      ++look_verildi;
    }
  }
  if (_ad_alt) _ad_alt->set_text(account && account->has_account ? "Oyundaki adın" : "Giriş yapılmadı");
  if (_nadir) {
    const int t = p ? nadirlik(p->look) : 0;
    // Both lists are indexed by tier, so they have to stay the same length and in the same order,
    // and cover the highest tier that Catalog::rarity_index returns.
    static const char* ADLAR[] = {"", "NADİR", "EPİK", "EFSANE"};
    static const char* KEYS[] = {"", "nadir", "epik", "efsane"};
    if (t >= 1) {
      const UI::Color c = UI::rarity_color(KEYS[t]);
      if (auto* l = UI::label_of(_nadir)) {
        l->set_text(ADLAR[t]);
        // Text and background come from the same rarity colour, one lightened and one darkened, so
        // the word stays readable for every tier.
        l->add_theme_color_override("font_color", c.lightened(0.45f));
      }
      UI::Color bg = c.darkened(0.6f);
      bg.a = 0.92f;
      _nadir->add_theme_stylebox_override("panel", UI::flat(bg, c, 10));
      _nadir->show();
    } else {
      _nadir->hide();
    }
  }
}
