// The HUD's lobby panel over the waiting hall: the room card (code, copy, leave, room info, ready
// count, public countdown), the strip of player cards and the bar with invite, ready and start.
//
// The panel sends nothing itself but report and block: its buttons emit the HUD's lobby signals.
// It has no control for bots; bot fill is a room setting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/os/display.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/dil.h"
#include "scripts/player/hud.h"
#include "scripts/menus/odalar.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using eng::Color;
using eng::Vec2;
using Json = nlohmann::json;

// The readers below check presence and type before reading, since indexing a const JSON object
// with a missing key is undefined. A value such as 3.0 is not an integer and gives the default.
int int_of(const Json& p, const char* k, int d) {
  return p.is_object() && p.contains(k) && p[k].is_number_integer() ? p[k].get<int>() : d;
}
// Only a real JSON true counts; a missing key, 1 or "true" reads as false.
bool bool_of(const Json& p, const char* k) {
  return p.is_object() && p.contains(k) && p[k].is_boolean() && p[k].get<bool>();
}
std::string str_of(const Json& p, const char* k, const std::string& d) {
  return p.is_object() && p.contains(k) && p[k].is_string() ? p[k].get<std::string>() : d;
}

// Makes a whole subtree transparent to input, so presses land on the control behind it. A child
// that is not a Control casts to null and ends the descent there.
void ignore_all(eng::Control* c) {
  if (!c) return;
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  for (eng::Node* k : c->get_children()) ignore_all(dynamic_cast<eng::Control*>(k));
}

// A child placed at a fixed spot over the avatar.
template <class T>
T* at(eng::Control* parent, std::unique_ptr<T> c, Vec2 pos, Vec2 size, const char* name) {
  // Sets the minimum size along with the size, so the child does not shrink below it. The parent
  // takes ownership and the returned pointer is only borrowed.
  c->set_name(name);
  c->set_position(pos);
  c->set_size(size);
  c->set_custom_minimum_size(size);
  return parent->add_child(std::move(c));
}

}  // namespace

// --- building ------------------------------------------------------------------------------------

void Hud::_build_lobby() {
  // Builds once; show_lobby, update_lobby and set_public_countdown all call this first, so any of
  // them may come first. Without a root nothing is built, which is why those callers test for the
  // panel or its parts afterwards.
  if (lobby_panel || !_root) return;
  auto lp = std::make_unique<eng::Control>();
  lp->set_name("LobiPaneli");
  lp->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The panel covers the whole screen, so it must ignore the mouse itself, or it would swallow
  // touches meant for the hall behind it.
  lp->set_mouse_filter(eng::MouseFilter::IGNORE);
  lp->hide();
  eng::Control* panel = _root->add_child(std::move(lp));
  // Below the toast host: toasts, contacts and the top overlay draw above the panel.
  if (_toast_host) _root->move_child(panel, _toast_host->get_index());
  lobby_panel = panel;

  // The room card, right of the microphone indicator.
  auto card = UI::panel(Vec2(380, 0), 34);
  card->set_name("LobiKart");
  auto* col = card->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_S);
  {
    auto* row = col->make_child<eng::HBoxContainer>();
    row->set_separation(UI::B_S);
    auto* code_col = row->make_child<eng::VBoxContainer>();
    code_col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    code_col->set_separation(0);
    code_col->add_child(UI::label("ODA KODU", UI::FS_KUCUK, UI::METIN_SOLUK));
    auto* code = code_col->add_child(UI::title("----", 40, UI::AMBER));
    code->set_name("LobiKod");
    // A room code is not a phrase, so it must not be looked up in the translations.
    code->set_auto_translate(false);
    _lobby_code = code;
    auto* copy = row->add_child(UI::icon_button("kopyala", "ikincil", 64));
    copy->set_name("LobiKopyala");
    copy->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    // Reads _lobby_code_text at the moment of the press, so the button copies the code from the
    // latest update_lobby and not the one known while building.
    copy->pressed.connect(copy, [this] {
      eng::Display::singleton().clipboard_set(_lobby_code_text);
      char buf[160];
      std::snprintf(buf, sizeof buf, Dil::t("Oda kodu kopyalandı: %s").c_str(), _lobby_code_text.c_str());
      _toast_ver(buf, "basari");
    });
    auto* leave = row->add_child(UI::button("ÇIK", "tehlike", 64, UI::FS_ORTA, "", 92));
    leave->set_name("LobiCik");
    leave->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    leave->pressed.connect(leave, [this] { lobby_leave.emit(); });
  }
  _lobby_oda = col->add_child(Odalar::lobi_bilgi(this));
  {
    auto* row = col->make_child<eng::HBoxContainer>();
    row->set_separation(UI::B_XS);
    auto* ic = row->add_child(UI::icon("onay", 28));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* line = row->add_child(UI::title("", UI::FS_ORTA, UI::METIN));
    line->set_name("LobiHazirSatir");
    line->set_auto_translate(false);
    _lobby_ready_line = line;
  }
  {
    auto* block = col->make_child<eng::VBoxContainer>();
    block->set_name("LobiSayac");
    block->set_separation(UI::B_XS);
    // Stays hidden until set_public_countdown is called, so a room without a countdown never shows
    // it.
    block->hide();
    _lobby_sayac = block;
    auto* row = block->make_child<eng::HBoxContainer>();
    row->set_separation(UI::B_XS);
    _lobby_sayi_satir = row;
    auto* n = row->add_child(UI::title("30", UI::FS_BUYUK, UI::AMBER));
    n->set_name("LobiSayi");
    n->set_auto_translate(false);
    _lobby_sayi = n;
    auto* s = row->add_child(UI::label("sn içinde başlıyor", UI::FS_METIN, UI::METIN));
    s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* wait = block->add_child(UI::label("Herkes hazır olunca başlar", UI::FS_METIN, UI::AMBER));
    wait->set_name("LobiBekle");
    UI::sigdir(wait, 330);
    wait->hide();
    _lobby_bekle = wait;
    _lobby_cubuk = block->add_child(UI::progress(1.0f, 320, 24));
  }
  ignore_all(_lobby_code.get());
  _lobby_card = panel->add_child(std::move(card));
  _place_kenar(_lobby_card.get(), eng::LayoutPreset::TOP_LEFT, Vec2(MIK_OFS.x + MIK_PX + 12, 6), Vec2(0, 0));
  _tap_blockers.emplace_back(_lobby_card.get());

  // The player strip, top right, growing to the left.
  auto* strip = panel->make_child<eng::HBoxContainer>();
  strip->set_name("LobiSerit");
  strip->set_separation(6);
  strip->set_alignment(eng::BoxAlignment::END);
  strip->set_mouse_filter(eng::MouseFilter::IGNORE);
  _lobby_strip = strip;
  _place_kenar(strip, eng::LayoutPreset::TOP_RIGHT, Vec2(-14, 10), Vec2(0, 0));
  strip->set_h_grow_direction(eng::GrowDirection::BEGIN);
  _tap_blockers.emplace_back(strip);

  // The bottom bar.
  auto* bar = panel->make_child<eng::HBoxContainer>();
  bar->set_name("LobiBar");
  bar->set_separation(UI::B_S);
  bar->set_alignment(eng::BoxAlignment::CENTER);
  bar->set_mouse_filter(eng::MouseFilter::IGNORE);
  _lobby_bar = bar;
  _place(bar, eng::LayoutPreset::CENTER_BOTTOM, Vec2(-14, -90), Vec2(0, 0));
  // Growing to both sides keeps the bar centred when the start button appears or disappears.
  bar->set_h_grow_direction(eng::GrowDirection::BOTH);
  _tap_blockers.emplace_back(bar);
  auto* invite = bar->add_child(UI::button("DAVET", "ikincil", UI::BTN_H, UI::FS_ORTA, "davet", 166));
  invite->set_name("LobiDavet");
  invite->pressed.connect(invite, [this] { lobby_invite.emit(); });
  _lobby_davet = invite;
  auto* ready = bar->add_child(UI::button("HAZIRIM", "ana", UI::BTN_H, UI::FS_ORTA, "onay", 200));
  ready->set_name("LobiHazir");
  // The button changes at once, before any answer. The next update_lobby overwrites _ready_on with
  // the value in the player list, so a change that was not accepted is corrected there.
  ready->pressed.connect(ready, [this] {
    _ready_on = !_ready_on;
    _hazir_gorunum();
    lobby_ready.emit(_ready_on);
  });
  _lobby_hazir = ready;
  auto* start = bar->add_child(UI::button("BAŞLAT", "ana", UI::BTN_H, UI::FS_ORTA, "oyna", 206));
  start->set_name("LobiBaslat");
  start->pressed.connect(start, [this] { lobby_start.emit(); });
  // A disabled button takes no press, but the press still says who holds the start up.
  start->gui_input.connect(start, [this, start](const eng::GuiEvent& e) {
    // Accepts a left click or a touch, and only the press, not the release.
    const bool press = e.pressed && ((e.type == eng::GuiEvent::MOUSE_BUTTON && e.button == eng::MOUSE_BUTTON_LEFT) ||
                                     e.type == eng::GuiEvent::TOUCH);
    // With the button enabled the ordinary pressed signal does the work, so this handler stays
    // silent.
    if (!press || !start->is_disabled()) return;
    // Worked out at the moment of the press from the last list, so the names are current; two
    // players appear as "Ada, Can".
    const std::string names = eng::str::join(_hazir_olmayanlar(), ", ");
    _toast_ver(eng::str::replace_all(Dil::t("Herkes hazır değil: {0}"), "{0}", names), "hata");
  });
  // update_lobby shows it to the host only.
  start->hide();
  _lobby_baslat = start;
}

// Builds the plate for one state and does not change it later; update_lobby makes new cards, and
// with them new plates, on each call.
std::unique_ptr<eng::PanelContainer> Hud::hazir_rozet(bool on) {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("HazirRozet");
  std::shared_ptr<eng::StyleBoxFlat> st;
  if (on) st = UI::flat(UI::YESIL.darkened(0.25f).with_alpha(0.95f), UI::YESIL, UI::R_KUCUK);
  else st = UI::flat(UI::KIRMIZI.darkened(0.45f).with_alpha(0.92f), UI::KIRMIZI.with_alpha(0.8f), UI::R_KUCUK);
  st->set_border_width_all(2);
  st->shadow_size = 0;
  st->set_content_margin(eng::SIDE_LEFT, ROZET_PAY);
  st->set_content_margin(eng::SIDE_RIGHT, ROZET_PAY);
  st->set_content_margin(eng::SIDE_TOP, 1);
  st->set_content_margin(eng::SIDE_BOTTOM, 1);
  p->add_theme_stylebox_override("panel", st);
  p->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* l = p->add_child(UI::title(on ? "HAZIR" : "HAZIR DEĞİL", 15, Color(1, 1, 1), true));
  l->set_name("Yazi");
  // The plate stands inside a player card's column: its text fits what the card leaves after the
  // plate's own border and margins, so "HAZIR DEĞİL" and "NOT READY" are never cut at the card.
  UI::sigdir(l, ROZET_YAZI_W);
  // The plate sits inside a card that is itself a button, so it must let presses through.
  ignore_all(p.get());
  return p;
}

// Builds one card from a list entry and hands over ownership. Missing or mistyped fields fall back
// to id 0, the name "?" and cleared flags, so an incomplete entry still gives a card. `yeni` only
// decides whether the card pops in.
std::unique_ptr<eng::Button> Hud::_player_card(const Json& p, bool me, bool yeni) {
  const int id = int_of(p, "id", 0);
  const std::string name = str_of(p, "name", "?");
  const std::string handle = str_of(p, "handle", "");
  const bool r = bool_of(p, "r"), bot = bool_of(p, "bot"), ms = bool_of(p, "ms"), host = bool_of(p, "host");
  // The player's own card also looks at the local microphone state, so it is right even if the
  // list has not caught up.
  const bool mk = bool_of(p, "mk") || (me && mik_kapali);

  auto b = std::make_unique<eng::Button>();
  b->set_name("Kart_" + std::to_string(id));
  b->set_focus_mode(eng::FocusMode::NONE);
  b->set_custom_minimum_size(Vec2(88, 146));
  // One's own card is amber whether ready or not; the ready colour on the border is for the
  // others.
  const Color border = me ? UI::AMBER : r ? UI::YESIL : UI::CIZGI;
  const Color fill = me ? UI::YUZEY_2 : UI::YUZEY;
  auto st = UI::flat(fill.with_alpha(0.92f), border, UI::R_ORTA);
  st->set_border_width_all(2);
  st->border_width[eng::SIDE_BOTTOM] = 5;
  // The same box serves every button state, so hovering or pressing does not change the frame. The
  // feedback comes from the scale tweens below.
  for (const char* s : {"normal", "hover", "pressed", "hover_pressed", "focus", "disabled"})
    b->add_theme_stylebox_override(s, st);

  auto* col = b->make_child<eng::VBoxContainer>();
  col->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The side offsets of 4 leave 80 of the card's 88, which is the width the name label asks for
  // below.
  col->set_offset(eng::SIDE_TOP, 12);
  col->set_offset(eng::SIDE_LEFT, 4);
  col->set_offset(eng::SIDE_RIGHT, -4);
  col->set_separation(4);
  auto* holder = col->make_child<eng::Control>();
  holder->set_name("AvatarYeri");
  holder->set_custom_minimum_size(Vec2(62, 62));
  holder->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  // A player who is not ready gets a fully transparent ring, so the avatar keeps the same size in
  // both states.
  auto* av = holder->add_child(OyuncuUI::avatar(name, 62, r ? UI::YESIL : Color(0, 0, 0, 0)));
  av->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  if (!r) av->set_modulate(ms ? Color(0.5f, 0.5f, 0.5f) : Color(0.78f, 0.78f, 0.78f));
  if (ms) {
    auto plate = std::make_unique<eng::PanelContainer>();
    auto ps = UI::flat(UI::AMBER_KOYU, UI::AMBER, 6);
    ps->set_border_width_all(1);
    ps->shadow_size = 0;
    ps->set_content_margin_all(0);
    plate->add_theme_stylebox_override("panel", ps);
    auto* l = plate->add_child(UI::title("MAÇ SONU", 13, Color(1, 1, 1), true));
    l->set_vertical_alignment(eng::VAlign::CENTER);
    UI::sigdir(l, 74);
    // Runs from -10 to 72 across and from 51 to 73 down, so it is centred on the lower edge of the
    // 62 wide avatar and sticks out evenly on both sides.
    at(holder, std::move(plate), Vec2(-10, 62 - 11), Vec2(82, 22), "MacSonu");
  }
  if (host) {
    // Hangs over the upper left corner and is tilted around its own middle, which is why the pivot
    // is set before the rotation.
    auto* crown = at(holder, UI::icon("tac", 32), Vec2(-14, -18), Vec2(32, 32), "Tac");
    crown->set_pivot_offset(Vec2(16, 16));
    crown->set_rotation(-0.35f);
  }
  // The bot sign takes the upper right corner and the tick the lower right, so a ready bot can
  // carry both.
  if (bot) at(holder, UI::icon("bot", 30), Vec2(62 - 30 + 6, -6), Vec2(30, 30), "Bot");
  if (r) at(holder, UI::icon("onay", 32), Vec2(62 - 32 + 8, 62 - 32 + 8), Vec2(32, 32), "Onay");
  if (mk) {
    auto m = std::make_unique<Mik>();
    m->durum = "kapali";
    auto* mark = at(holder, std::move(m), Vec2(-8, 62 - 36 + 8), Vec2(36, 36), "MikIsaret");
    mark->set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  auto* l = col->add_child(UI::title(name, UI::FS_KUCUK, (r || me) ? UI::METIN : UI::METIN_SOLUK, true));
  l->set_name("Ad");
  l->set_auto_translate(false);
  // A long name is cut with an ellipsis so that it cannot widen the card.
  l->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  l->set_custom_minimum_size(Vec2(80, 0));
  // A player with the "ms" flag is shown as not ready even if "r" is set, the same rule
  // _hazir_olmayanlar uses.
  col->add_child(hazir_rozet(r && !ms));
  // Everything on the card lets presses through to the button, otherwise the avatar and texts
  // would block the menu.
  ignore_all(col);

  // The handlers need the address after `b` has been handed to the caller, so they capture this
  // plain pointer and are tied to the button itself.
  eng::Button* raw = b.get();
  // One cannot report or block oneself or a bot, so those cards get no menu.
  if (!me && !bot) {
    // Copied now, so a report carries the code of the room this card was built for even if the HUD
    // has moved on to another.
    const std::string kod = _lobby_code_text;
    auto open_menu = [this, raw, name, handle, kod, id] {
      std::vector<OyuncuUI::MenuItem> items;
      items.push_back({"ŞİKAYET ET", "sikayet", "tehlike",
                       Eylem<>(this, [this, name, handle, kod, id] { open_report(name, handle, kod, nullptr, id); })});
      items.push_back({"ENGELLE", "engelle", "ikincil", Eylem<>(this, [this, name, handle, id] {
                         OyuncuUI::engelle(_ust.get(), _account(), name, handle, nullptr, _oda_gonder(id));
                       })});
      OyuncuUI::menu(_ust.get(), raw, std::move(items), 262);
    };
    // A long press and a tap open the same menu. The uzun_mu test keeps the release after a long
    // press from opening it a second time.
    OyuncuUI::uzun_bas(raw, Eylem<>(raw, open_menu));
    raw->pressed.connect(raw, [raw, open_menu] {
      if (!OyuncuUI::uzun_mu(raw)) open_menu();
    });
  }
  raw->button_down.connect(raw, [raw] {
    // The pivot is set at press time, when the card has its laid-out size, so it shrinks towards
    // its middle.
    raw->set_pivot_offset(raw->get_size() * 0.5f);
    auto tw = raw->create_tween();
    anim::scale(tw, raw, Vec2(0.95f), 0.05);
    UI::tik();
  });
  raw->button_up.connect(raw, [raw] {
    auto tw = raw->create_tween();
    anim::scale(tw, raw, Vec2(1.0f), 0.12);
  });
  if (yeni) {
    anim::set_alpha(raw, 0.0f);
    // Half of the 88 by 146 minimum size, used because the card has not been laid out yet.
    raw->set_pivot_offset(Vec2(44, 73));
    raw->set_scale(Vec2(0.7f));
    auto tw = raw->create_tween();
    tw->set_parallel(true);
    anim::alpha(tw, raw, 1.0f, 0.2);
    anim::out(anim::scale(tw, raw, Vec2(1.0f), 0.3), eng::Trans::BACK);
  }
  return b;
}

// --- operations ----------------------------------------------------------------------------------

void Hud::show_lobby(bool on) {
  _build_lobby();
  eng::Control* p = lobby_panel.get();
  if (!p) return;
  const bool opening = on && !p->is_visible();
  p->set_visible(on);
  for (const auto& g : _game_pills)
    if (g) g->set_visible(!on);
  if (opening) {
    // Each part has its own offset: the card 440 to the left, the strip 170 up and the bar 140
    // down, towards the screen edge it belongs to.
    _kay(_lobby_card.get(), -440, 0);
    _kay(_lobby_strip.get(), 0, -170);
    _kay(_lobby_bar.get(), 0, 140);
  }
  _bildirim_diz();
}

// Takes a full snapshot of the room and rebuilds the player strip from it. Anything but an array
// counts as an empty list.
void Hud::update_lobby(const std::string& code, const Json& players, int my_id, bool is_host) {
  _build_lobby();
  if (!lobby_panel) return;
  const Json list = players.is_array() ? players : Json::array();
  // Has to be stored before _hazir_olmayanlar is called below, since that reads the list from here
  // and would otherwise judge the previous one.
  _lobby_son = {true, code, list, my_id, is_host};
  _lobby_host = is_host;
  _lobby_code_text = code;
  _lobby_code->set_text(code);

  int ready = 0;
  // Counts every entry with "r" set, bots and oneself included, and takes over one's own state for
  // the ready button.
  for (const auto& p : list) {
    if (bool_of(p, "r")) ++ready;
    if (int_of(p, "id", 0) == my_id) _ready_on = bool_of(p, "r");
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, Dil::t("%d/%d HAZIR").c_str(), ready, static_cast<int>(list.size()));
  _lobby_ready_line->set_text(buf);
  Odalar::lobi_bilgi_guncelle(_lobby_oda.get(), list, is_host);
  _lobby_baslat->set_visible(is_host);
  // The start is blocked as long as somebody else is holding it up. The host's own readiness plays
  // no part, and alone in the room the button is enabled.
  _lobby_baslat->set_disabled(!_hazir_olmayanlar().empty());
  _hazir_gorunum();

  eng::HBoxContainer* strip = _lobby_strip.get();
  // queue_free deletes later, so the old cards are still children while the new ones are added.
  // Renaming them frees names such as "Kart_5", and hiding them keeps them out of the row.
  for (eng::Node* c : strip->get_children()) {
    c->set_name("KartEski");
    static_cast<eng::Control*>(c)->hide();
    c->queue_free();
  }
  std::vector<Json> sorted(list.begin(), list.end());
  // One's own card comes first, the rest follow by cell. With my_id 7 and ids 3, 7, 4 in cells 2,
  // 5, 0 the order is 7, 4, 3; equal cells keep the order of the list.
  std::stable_sort(sorted.begin(), sorted.end(), [my_id](const Json& a, const Json& b) {
    const bool am = int_of(a, "id", 0) == my_id, bm = int_of(b, "id", 0) == my_id;
    if (am != bm) return am;
    return int_of(a, "cell", 0) < int_of(b, "cell", 0);
  });
  const std::vector<int> old = _lobby_ids;
  _lobby_ids.clear();
  for (const Json& p : sorted) {
    const int id = int_of(p, "id", 0);
    // On the first fill `old` is empty and nobody counts as new, so the cards do not all pop in at
    // once. Going from {1, 2} to {1, 2, 5} animates only 5.
    const bool yeni = !old.empty() && std::find(old.begin(), old.end(), id) == old.end();
    strip->add_child(_player_card(p, id == my_id, yeni));
    _lobby_ids.push_back(id);
  }
}

// Names the players who hold up the start, for both the disabled state and the toast. Bots and
// oneself are skipped, and before the first update the result is empty.
std::vector<std::string> Hud::_hazir_olmayanlar() const {
  std::vector<std::string> out;
  if (!_lobby_son.var) return out;
  for (const auto& p : _lobby_son.players) {
    if (bool_of(p, "bot") || int_of(p, "id", 0) == _lobby_son.my_id) continue;
    if (!bool_of(p, "r") || bool_of(p, "ms")) out.push_back(str_of(p, "name", "?"));
  }
  return out;
}

void Hud::_hazir_gorunum() {
  eng::Button* b = _lobby_hazir.get();
  if (!b) return;
  UI::set_button_text(b, _ready_on ? "HAZIRSIN" : "HAZIRIM");
  // The host already has the start button in the main style, so an unready host gets the secondary
  // style here; a ready player gets green either way.
  UI::set_button_kind(b, _ready_on ? "yesil" : _lobby_host ? "ikincil" : "ana");
}

// A negative value means the room is waiting for everyone to be ready: the number and bar give way
// to the waiting text. Otherwise the value is the seconds left.
void Hud::set_public_countdown(int seconds) {
  // Compared with the old remainder, so it must run before the next line. A jump of more than 1.5
  // s upward starts a new count: with 12.3 left, 13 is a small correction and keeps the bar's full
  // length, while 30 becomes the new total.
  if (seconds > _public_left + 1.5) _public_total = std::max(1, seconds);
  _public_left = seconds;
  _build_lobby();
  if (!_lobby_sayac) return;
  _lobby_sayac->show();
  const bool waiting = seconds < 0;
  _lobby_sayi_satir->set_visible(!waiting);
  _lobby_cubuk->set_visible(!waiting);
  _lobby_bekle->set_visible(waiting);
  _lobby_sayi->set_text(std::to_string(std::max(seconds, 0)));
  // The divisor is at least 1, so a total that was never set cannot cause a division by zero.
  if (!waiting) _lobby_cubuk->set_value(static_cast<float>(std::max(0.0, _public_left) / std::max(1.0, _public_total)));
}

// Counts down locally between two calls of set_public_countdown, so the bar moves smoothly.
void Hud::_lobby_step(double delta) {
  // Runs before the visibility test, so the time stays right while the panel is hidden. A negative
  // value is left alone, because raising it to 0 would end the waiting state.
  if (_public_left > 0) _public_left = std::max(0.0, _public_left - delta);
  if (_public_left < 0 || !lobby_panel || !lobby_panel->is_visible() || !_lobby_sayi) return;
  // Rounds up, so 4.2 reads "5" and "0" appears only at the end. The tiny subtraction keeps a
  // rounding error just above 5 from showing as 6.
  const std::string n = std::to_string(static_cast<int>(std::ceil(_public_left - 1e-9)));
  // The number changes about once a second, so the label is left alone on the steps in between.
  if (_lobby_sayi->get_text() != n) _lobby_sayi->set_text(n);
  _lobby_cubuk->set_value(static_cast<float>(_public_left / std::max(1.0, _public_total)));
}
