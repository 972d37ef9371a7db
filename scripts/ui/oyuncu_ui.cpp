// Player card widgets: avatars, long press, the pop-up menu and the report and block dialogs.
#include "scripts/ui/oyuncu_ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/i18n.h"
#include "engine/core/strings.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/os/os.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/text_case.h"
#include "scripts/online/account.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

// --- tables -----------------------------------------------------------------------------------

const std::vector<Color>& OyuncuUI::AVATAR_RENK() {
  // renk() takes its index modulo a literal 8, so this table must keep eight entries, or that
  // number must change with it. Reordering the entries gives existing players different colours.
  static const std::vector<Color> v = {Color::html("#c8892b"), Color::html("#6f8f3a"), Color::html("#3f7fa8"),
                                       Color::html("#a3473b"), Color::html("#7a5aa6"), Color::html("#2f8f7f"),
                                       Color::html("#b0673a"), Color::html("#8a8f2f")};
  return v;
}

// The key is what a report sends as "neden" and also names the reason's button in the dialog. The
// label is only what the button shows, so it can be reworded without touching the messages.
const std::vector<OyuncuUI::Neden>& OyuncuUI::NEDENLER() {
  static const std::vector<Neden> v = {{"kufur", "KÜFÜR"},
                                       {"taciz", "TACİZ"},
                                       {"hile", "HİLE"},
                                       {"uygunsuz_ad", "UYGUNSUZ AD"},
                                       {"diger", "DİĞER"}};
  return v;
}

// --- avatar -----------------------------------------------------------------------------------

int OyuncuUI::_renk_hash(const std::string& ad) {
  std::int64_t h = 0;
  // Lower case by the plain rule, so Abc and abc share a colour.
  for (char32_t c : eng::text_to_lower(eng::str::utf8_decode(ad), eng::CaseRules::DEFAULT))
    h = (h * 31 + static_cast<std::int64_t>(c)) % 9973;
  return static_cast<int>(h);
}

// The same name gives the same colour wherever it is shown, with nothing stored. "ab" hashes to
// 3105, and 3105 % 8 = 1 picks the second colour.
Color OyuncuUI::renk(const std::string& ad) { return AVATAR_RENK()[_renk_hash(ad) % 8]; }

// The first letter after trimming and after one leading "@": " @ali" becomes "ali" and gives "A".
// Nothing left, a name starting with "*", or text that decodes to nothing gives "?". The cut is
// made on decoded text because slicing bytes would split a letter such as "Ş".
std::string OyuncuUI::bas_harf(const std::string& ad) {
  std::string t = eng::str::trim(ad);
  if (!t.empty() && t[0] == '@') t.erase(0, 1);
  if (t.empty() || t[0] == '*') return "?";
  const std::u32string u = eng::str::utf8_decode(t);
  if (u.empty()) return "?";
  return eng::str::utf8_encode(eng::text_to_upper(std::u32string_view(u.data(), 1), eng::CaseRules::DEFAULT));
}

// Builds the disc as a square panel whose corner radius is half its side. Each call makes its own
// style box, which lets avatar_halka recolour one avatar without touching the others.
std::unique_ptr<eng::Panel> OyuncuUI::avatar(const std::string& ad, float px, const Color& halka) {
  const Color fill = renk(ad);
  auto p = std::make_unique<eng::Panel>();
  p->set_name("Avatar");
  p->set_custom_minimum_size(Vec2(px, px));
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  const float r = static_cast<float>(static_cast<int>(px / 2));
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = fill;
  s->set_corner_radius_all(r);
  // The ring grows with the avatar but is at least 3 wide: 64 px gives 3 (3.84 cut down), 120 px
  // gives 7.
  s->set_border_width_all(static_cast<float>(std::max(3, static_cast<int>(px * 0.06f))));
  // A fully transparent `halka`, the default, means no ring colour was asked for, and the ring
  // becomes the fill darkened to 55 %.
  s->border_color = halka.a > 0 ? halka : Color(fill.r * 0.55f, fill.g * 0.55f, fill.b * 0.55f, fill.a);
  s->shadow_color = Color(0, 0, 0, 0.45f);
  s->shadow_size = 4;
  s->shadow_offset = Vec2(0, 2);
  s->anti_aliased = true;
  p->add_theme_stylebox_override("panel", s);
  p->set_meta("style", eng::Json(true));
  // The mark avatar_halka looks for before it recolours a panel.
  p->set_extra("style", true);

  auto* hl = p->make_child<eng::Panel>();
  hl->set_name("parlak");
  hl->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto hs = std::make_shared<eng::StyleBoxFlat>();
  hs->bg_color = Color(1, 1, 1, 0.13f);
  hs->set_corner_radius_all(r);
  hs->shadow_size = 0;
  hl->add_theme_stylebox_override("panel", hs);
  // The highlight is inset 14 % from each side and covers the upper part only: at 64 px it is
  // about 46 wide and 25 high, starting 4.5 below the top.
  hl->set_position(Vec2(0.14f * px, 0.07f * px));
  hl->set_size(Vec2(px - 0.28f * px, 0.39f * px));

  auto* l = p->add_child(UI::title(bas_harf(ad), static_cast<int>(px * 0.5f), Color(1, 1, 1), true));
  // The letter comes from a player's name, so it must not be looked up as a translation key.
  l->set_auto_translate(false);
  l->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  p->set_meta("label", eng::NodeRef(l));
  return p;
}

// Changes the ring of an existing avatar by writing into its style box. Panels without the mark
// set by avatar() are left alone, since their style may be shared with other controls. The redraw
// is requested by hand because the style is changed through a plain field.
void OyuncuUI::avatar_halka(eng::Control* p, const Color& c) {
  if (!p) return;
  auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(p->get_theme_stylebox("panel"));
  if (!s || !p->has_extra("style")) return;
  s->border_color = c;
  p->queue_redraw();
}

// --- long press -------------------------------------------------------------------------------

bool OyuncuUI::uzun_mu(const eng::Control* b) {
  if (!b) return false;
  const eng::Json u = b->get_extra("uzun", false);
  return u.is_boolean() && u.get<bool>();
}

// Runs `cb` once a hold reaches 0.45 s, while the finger is still down. Call it once per button:
// each call adds another timer with its own connections, so a second call would run both actions.
void OyuncuUI::uzun_bas(eng::Button* b, Eylem<> cb) {
  if (!b) return;
  auto* t = b->make_child<eng::Timer>(0.45, true);
  t->set_name("uzun_bas");
  b->set_extra("uzun", false);
  b->button_down.connect(t, [b, t] {
    // The flag is cleared at the start of the next press and not on release, because the tap
    // handler asks uzun_mu after the finger has gone up.
    b->set_extra("uzun", false);
    t->start();
  });
  // A release before 0.45 s stops the timer, so the flag stays false and the press counts as a
  // tap.
  b->button_up.connect(t, [t] { t->stop(); });
  t->timeout.connect(t, [b, cb] {
    b->set_extra("uzun", true);
    // This buzz answers the player's own hold and does not consult the vibration setting.
    eng::OS::singleton().vibrate_handheld(40);
    cb();
  });
}

// --- pop-up menu ------------------------------------------------------------------------------

namespace {

// Fades the menu out and frees it. The mark makes a second call do nothing, so a backdrop tap and
// an item press close together cannot start two fades. Outside the tree there is no fade to wait
// for and the menu is freed directly.
void close_menu(eng::Control* root) {
  if (!root || root->has_extra("kapaniyor")) return;
  root->set_extra("kapaniyor", true);
  root->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (!root->is_inside_tree()) {
    root->queue_free();
    return;
  }
  auto tw = root->create_tween();
  anim::alpha(tw, root, 0.0f, 0.12);
  tw->tween_callback([root] { root->queue_free(); });
}

}  // namespace

// Opens the menu under `host`, which owns it. The full-size root catches presses outside the panel
// and closes on them. The returned pointer ends with the menu, which frees itself after closing.
eng::Control* OyuncuUI::menu(eng::Node* host, eng::Control* hedef, std::vector<MenuItem> items, float w) {
  if (!host) return nullptr;
  auto* root = host->make_child<eng::Control>();
  root->set_name("OyuncuMenu");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  root->set_mouse_filter(eng::MouseFilter::STOP);
  root->gui_input.connect(root, [root](const eng::GuiEvent& e) {
    if ((e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed) close_menu(root);
  });

  auto* panel = root->make_child<eng::PanelContainer>();
  panel->set_name("panel");
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = Color(UI::YUZEY.r, UI::YUZEY.g, UI::YUZEY.b, 0.97f);
  s->border_color = Color(UI::AMBER.r, UI::AMBER.g, UI::AMBER.b, 0.55f);
  s->set_border_width_all(2);
  s->set_corner_radius_all(UI::R_ORTA);
  s->set_content_margin_all(12);
  s->shadow_color = Color(0, 0, 0, 0.6f);
  s->shadow_size = 18;
  panel->add_theme_stylebox_override("panel", s);
  auto* col = panel->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_XS);
  for (MenuItem& it : items) {
    // The 24 is the panel's content margin of 12 on both sides, so the buttons fill the width `w`
    // exactly.
    auto* b = col->add_child(UI::button(it.text, it.kind, UI::BTN_H_KUCUK, UI::FS_METIN, it.icon, w - 24));
    Eylem<> action = std::move(it.action);
    b->pressed.connect(b, [root, action] {
      // The menu goes first; the action may open a dialog of its own.
      close_menu(root);
      action();
    });
  }

  // Without a target the rectangle is empty at the origin, and the clamps below put the menu at
  // (8, 8).
  const eng::Rect2 r = hedef ? hedef->get_global_rect() : eng::Rect2(Vec2(0, 0), Vec2(0, 0));
  const Vec2 vs = eng::root_area_size();
  // The panel has not been laid out yet, so its height is estimated from the item count. The
  // estimate serves placement only. Moving the actions out of the items above does not change that
  // count.
  const float n = static_cast<float>(items.size()) * (UI::BTN_H_KUCUK + UI::B_XS) + 2 * UI::B_S;
  float x = r.position.x + r.size.x / 2 - w / 2;
  float y = r.position.y + r.size.y + 6;
  // Flips above the target when there is no room below. With a 720 high area, a target from 600 to
  // 650 and a 200 high menu, 656 + 200 passes 712, so y becomes 394.
  if (y + n > vs.y - 8) y = r.position.y - n - 6;
  // Keeps 8 from the edges: a 280 wide menu centred on x = 130 would start at -10 and moves to 8.
  // The inner max keeps the upper bound from falling below the lower one on a small area, which
  // std::clamp does not allow.
  x = std::clamp(x, 8.0f, std::max(8.0f, vs.x - w - 8));
  y = std::clamp(y, 8.0f, std::max(8.0f, vs.y - n - 8));
  panel->set_position(Vec2(x, y));
  panel->set_size(Vec2(w, 0));
  panel->set_custom_minimum_size(Vec2(w, 0));

  anim::set_alpha(root, 0);
  panel->set_scale(Vec2(0.9f, 0.9f));
  panel->set_pivot_offset(Vec2(w / 2, 0));
  auto tw = root->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, root, 1.0f, 0.12);
  anim::out(anim::scale(tw, panel, Vec2(1, 1), 0.2), eng::Trans::BACK);
  return root;
}

// --- dialogs ----------------------------------------------------------------------------------

std::unique_ptr<eng::HBoxContainer> OyuncuUI::_kisi_satiri(const std::string& ad, const std::string& handle) {
  auto row = std::make_unique<eng::HBoxContainer>();
  row->set_name("kisi");
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(16);
  row->add_child(avatar(ad, 64));
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* n = col->add_child(UI::title(ad, UI::FS_ORTA + 2, UI::METIN));
  n->set_auto_translate(false);
  if (!handle.empty()) {
    auto* h = col->add_child(UI::label("@" + handle, UI::FS_KUCUK, UI::METIN_SOLUK));
    h->set_auto_translate(false);
  }
  return row;
}

namespace {

eng::HBoxContainer* bottom_row(eng::Node* body) {
  auto* row = body->make_child<eng::HBoxContainer>();
  row->set_name("alt");
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(16);
  return row;
}

void refuse() { UI::toast(OyuncuUI::BAGLI_DEGIL, nullptr, 2.4f, "hata"); }

}  // namespace

// Builds the report dialog under `host`. The choice lives in one shared record that the reason
// buttons, the block toggle and the send button all hold, so it lasts as long as their handlers.
UI::Modal* OyuncuUI::sikayet(eng::Node* host, Account* account, const std::string& hedef, const std::string& handle,
                             const std::string& oda, OdaGonder oda_gonder) {
  if (!host) return nullptr;
  auto* m = host->add_child(UI::modal("ŞİKAYET ET", 660));
  m->body->add_child(_kisi_satiri(hedef, handle));

  struct Secim {
    std::string neden;
    bool engelle = false;
  };
  auto secim = std::make_shared<Secim>();
  auto* grid = m->body->make_child<eng::GridContainer>();
  grid->set_name("nedenler");
  grid->set_columns(3);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  grid->set_h_size_flags(eng::SIZE_SHRINK_CENTER);

  eng::Button* gonder = nullptr;
  // The reason handlers are connected before the send button exists, so they share this slot,
  // which is filled once the button has been made.
  auto gonder_ref = std::make_shared<eng::Ref<eng::Button>>();
  std::vector<eng::Ref<eng::Button>> buttons;
  auto all = std::make_shared<std::vector<eng::Ref<eng::Button>>>();
  for (const Neden& n : NEDENLER()) {
    auto* b = grid->add_child(UI::button(n.label, "ikincil", UI::BTN_H_KUCUK, UI::FS_METIN, "", 192));
    b->set_name(n.key);
    all->emplace_back(b);
    const std::string key = n.key;
    // Picking a reason restyles the whole row, so exactly one button looks chosen, and opens the
    // send button. Picking another one replaces the key.
    b->pressed.connect(b, [secim, all, gonder_ref, b, key] {
      secim->neden = key;
      for (auto& r : *all)
        if (auto* o = r.get()) UI::set_button_kind(o, o == b ? "ana" : "ikincil");
      if (auto* g = gonder_ref->get()) g->set_disabled(false);
    });
  }

  // Fixed when the dialog opens: a report begun in a room does not turn to the account server if
  // the room goes away meanwhile.
  const bool oda_var = oda_gonder.gecerli();
  // Blocking needs a handle on the account route, while the room message names nobody. With
  // neither, the toggle is not offered.
  if (!handle.empty() || oda_var) {
    auto* sw = m->body->add_child(
        UI::button("AYRICA ENGELLE", "ikincil", UI::BTN_H_KUCUK, UI::FS_METIN, "engelle", 320));
    sw->set_name("ayrica_engelle");
    sw->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    sw->pressed.connect(sw, [secim, sw] {
      secim->engelle = !secim->engelle;
      UI::set_button_kind(sw, secim->engelle ? "tehlike" : "ikincil");
      UI::set_button_text(sw, secim->engelle ? "ENGELLENECEK" : "AYRICA ENGELLE");
    });
  }

  auto* row = bottom_row(m->body);
  auto* vazgec = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H, UI::FS_ORTA, "", 200));
  vazgec->set_name("vazgec");
  eng::Ref<UI::Modal> mref(m);
  vazgec->pressed.connect(vazgec, [mref] {
    if (auto* d = mref.get()) d->close();
  });
  gonder = row->add_child(UI::button("GÖNDER", "tehlike", UI::BTN_H, UI::FS_ORTA, "sikayet", 230));
  gonder->set_name("gonder");
  gonder->set_disabled(true);
  *gonder_ref = gonder;

  eng::Ref<Account> acc(account);
  // The strings are captured as copies because the parameters are references that end with this
  // call. The dialog and account are weak references, looked up again at the press.
  gonder->pressed.connect(gonder, [mref, acc, secim, hedef, handle, oda, oda_gonder, oda_var] {
    UI::Modal* d = mref.get();
    if (!d || d->kapaniyor() || secim->neden.empty()) return;
    if (oda_var) {
      // The room channel went away with the screen that gave it: nothing to send it to.
      if (!oda_gonder.gecerli()) return;
      oda_gonder(Json{{"t", "sikayet"}, {"neden", secim->neden}});
      if (secim->engelle) oda_gonder(Json{{"t", "engelle"}});
    } else {
      Account* a = acc.get();
      // Not connected: the dialog stays open with the choice kept, so the player can press again
      // later.
      if (!a || !a->connected) {
        refuse();
        return;
      }
      // The target is the handle when there is one and the shown name otherwise. The block below
      // goes out only with a handle.
      a->send(Json{{"t", "sikayet"}, {"hedef", handle.empty() ? hedef : handle}, {"oda", oda},
                   {"neden", secim->neden}});
      if (secim->engelle && !handle.empty()) a->send(Json{{"t", "engelle"}, {"handle", handle}});
    }
    UI::toast(ILETILDI, nullptr, 2.4f, "basari");
    d->close();
  });
  return m;
}

// Confirms a block and sends it by the same choice of route as sikayet(). `bitti` runs just before
// the dialog closes, and only after a message has been handed over; cancelling does not run it.
UI::Modal* OyuncuUI::engelle(eng::Node* host, Account* account, const std::string& ad, const std::string& handle,
                             Eylem<> bitti, OdaGonder oda_gonder) {
  if (!host) return nullptr;
  auto* m = host->add_child(UI::modal("ENGELLE", 600));
  m->body->add_child(_kisi_satiri(ad, handle));
  auto* t = m->body->add_child(UI::label("Sesi kapanır, sana istek atamaz.", UI::FS_METIN, UI::METIN_SOLUK, true));
  t->set_name("aciklama");
  auto* row = bottom_row(m->body);
  auto* vazgec = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H, UI::FS_ORTA, "", 200));
  vazgec->set_name("vazgec");
  eng::Ref<UI::Modal> mref(m);
  vazgec->pressed.connect(vazgec, [mref] {
    if (auto* d = mref.get()) d->close();
  });
  auto* ok = row->add_child(UI::button("ENGELLE", "tehlike", UI::BTN_H, UI::FS_ORTA, "engelle", 230));
  ok->set_name("engelle");
  const bool oda_var = oda_gonder.gecerli();
  eng::Ref<Account> acc(account);
  ok->pressed.connect(ok, [mref, acc, handle, bitti, oda_gonder, oda_var] {
    UI::Modal* d = mref.get();
    if (!d || d->kapaniyor()) return;
    if (oda_var) {
      if (!oda_gonder.gecerli()) return;
      oda_gonder(Json{{"t", "engelle"}});
      bitti();
      d->close();
      return;
    }
    Account* a = acc.get();
    if (!a || !a->connected) {
      refuse();
      return;
    }
    a->send(Json{{"t", "engelle"}, {"handle", handle}});
    // The name goes in after translation, so the lookup sees the fixed text with its "%s". For
    // "ali" the toast reads "@ali engellendi." when the text has no translation. The room route
    // above shows no toast of its own.
    UI::toast(eng::str::replace_all(eng::tr(ENGELLENDI), "%s", handle), nullptr, 2.2f, "basari");
    bitti();
    d->close();
  });
  return m;
}
