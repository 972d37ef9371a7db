// The HUD's short message queue: toasts by kind with an optional icon, the room server's notices,
// and the 3-2-1 countdown at the start of a match.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/text_case.h"
#include "engine/ui/text_layout.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using eng::Color;
using eng::Vec2;

// Plain case-sensitive substring test, so the caller has to pass text already in lower case.
bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }

// Any kind other than the two named ones, "bilgi" included, comes out amber.
Color kind_color(const std::string& kind) {
  if (kind == "basari") return UI::YESIL;
  if (kind == "hata") return UI::KIRMIZI;
  return UI::AMBER;
}

// Words that make a message an error, and the ones that make it a success whatever else it says.
// They are matched before translation, so both languages are listed.
constexpr const char* HATA_SOZ[] = {"açmadı", "meşgul",        "kilitli", "yapamazsın", "izleyici",      "kimse yok",
                                    "hata",   "koptu",         "önce ",   "didn't answer", "busy",       "locked",
                                    "can't",  "spectator",     "no one",  "error",      "disconnected",
                                    "lost connection", "first"};
// Checked after the error words, so a hit here wins: "Reconnected after an error" first turns
// "hata" on "error", then "basari" on "reconnected".
constexpr const char* BASARI_SOZ[] = {"kazandın", "geri döndün", "geri bağlandı", "you won", "you're back",
                                      "reconnected"};

struct Tur {
  const char* kind;
  const char* ikon;
};
// Returns a pointer into the static table, which stays valid for the whole run, or null for an
// unknown notice. The loop binds by reference; with a copy, &t would point at a dead local.
const Tur* notice_kind(const std::string& tur) {
  static const std::pair<const char*, Tur> table[] = {
      {"koptu", {"hata", "sinyal_yok"}}, {"geri", {"basari", "sinyal"}},    {"ayrildi", {"bilgi", "kapi"}},
      {"cikti", {"bilgi", "kapi"}},      {"katildi", {"basari", "arkadas"}}, {"sahip", {"bilgi", "tac"}},
      {"istek", {"bilgi", "arkadas"}},   {"davet", {"bilgi", "davet"}},
  };
  for (const auto& [k, t] : table)
    if (tur == k) return &t;
  return nullptr;
}

}  // namespace

// Guesses the kind from the wording: "bilgi" unless an error word occurs, then success overrides
// both. The lowered copy is for matching alone; the original text goes on to _toast_ver.
void Hud::show_toast(const std::string& text) {
  const std::string k = eng::text_to_lower(text);
  std::string kind = "bilgi";
  // Matching is by substring, not by whole word. The trailing space in "önce " keeps a word such
  // as "önceki" from counting as an error.
  for (const char* w : HATA_SOZ)
    if (has(k, w)) kind = "hata";
  // A leading '+' marks success without any keyword. It is not stripped, so it stays in the text
  // that is shown.
  bool basari = !k.empty() && k[0] == '+';
  for (const char* w : BASARI_SOZ) basari = basari || has(k, w);
  if (basari) kind = "basari";
  _toast_ver(text, kind);
}

// A known notice fixes kind and icon whatever the text says; an unknown one falls back to the word
// matching and gets no icon.
void Hud::bildirim(const std::string& tur, const std::string& text) {
  const Tur* t = notice_kind(tur);
  if (!t) {
    show_toast(text);
    return;
  }
  _toast_ver(text, t->kind, t->ikon);
}

// Records and logs the message first, then decides whether it needs a toast at all. With a
// non-empty anahtar it replaces the open or waiting message of the same key; without one, only an
// equal translated text counts as a duplicate.
void Hud::_toast_ver(const std::string& text, const std::string& kind, const std::string& ikon,
                     const std::string& anahtar) {
  const std::string metin = Dil::t(text);
  toasts.push_back({text, kind, anahtar});
  // One entry is added per call, so dropping one from the front is enough to hold the limit.
  if (toasts.size() > TOAST_KAYIT) toasts.erase(toasts.begin());
  eng::log_info("[hud] {}: {}", kind, metin);
  // Iterates over a copy because _bildirim_kapat erases from _bildirim_acik and may refill it
  // through _bildirim_isle, which would invalidate the loop's iterators.
  const auto acik = _bildirim_acik;
  for (const auto& r : acik) {
    Bildirim* p = r.get();
    if (!p) continue;
    // The key is tested before the text, so repeating a keyed message rebuilds it with a full
    // display time instead of being dropped as a duplicate.
    if (!anahtar.empty() && p->anahtar == anahtar) {
      _bildirim_kapat(p, true);
    } else if (!p->kapaniyor && p->metin == metin) {
      // The same text is already on screen: nothing is queued and the open toast's timer is not
      // extended.
      return;
    }
  }
  // A waiting twin is removed and the new entry goes to the back, so a text or key waits at most
  // once.
  std::erase_if(_bildirim_sira, [&](const Bekleyen& b) {
    return b.metin == metin || (!anahtar.empty() && b.anahtar == anahtar);
  });
  _bildirim_sira.push_back({metin, kind, ikon, anahtar});
  while (_bildirim_sira.size() > BILDIRIM_SIRA) _bildirim_sira.erase(_bildirim_sira.begin());
  _bildirim_isle();
}

// Drops closed toasts from the open list, fills the free slots from the queue in arrival order,
// then lays everything out again. Called after each new entry and after each close, which is what
// keeps the queue moving.
void Hud::_bildirim_isle() {
  std::erase_if(_bildirim_acik, [](const eng::Ref<Bildirim>& r) {
    return !r.valid() || r->kapaniyor || r->is_queued_for_deletion();
  });
  // Without the toast host (before the HUD is built) entries wait.
  while (_toast_host && _bildirim_acik.size() < static_cast<std::size_t>(BILDIRIM_MAX) &&
         !_bildirim_sira.empty()) {
    // Copied out before the erase; a reference to the front element would dangle.
    const Bekleyen b = _bildirim_sira.front();
    _bildirim_sira.erase(_bildirim_sira.begin());
    _bildirim_acik.emplace_back(_bildirim_kur(b.metin, b.kind, b.ikon, b.anahtar));
  }
  _bildirim_diz();
}

// Builds one panel, fully transparent and without a vertical position; _bildirim_diz places it and
// fades it in. Needs a non-null _toast_host, which the loop in _bildirim_isle checks. The host
// owns the result and the returned pointer only borrows it.
Hud::Bildirim* Hud::_bildirim_kur(const std::string& metin, const std::string& kind, const std::string& ikon,
                                  const std::string& anahtar) {
  const Color c = kind_color(kind);
  auto p = std::make_unique<Bildirim>();
  p->set_name("Toast");
  p->metin = metin;
  p->anahtar = anahtar;
  p->kind = kind;
  auto st = std::make_shared<eng::StyleBoxFlat>();
  st->bg_color = Color(0.05f, 0.06f, 0.06f, 0.95f);
  st->border_color = c.with_alpha(0.9f);
  st->set_border_width_all(2);
  st->border_width[eng::SIDE_LEFT] = 8;
  st->set_corner_radius_all(UI::R_BUYUK);
  st->shadow_color = c.with_alpha(0.22f);
  st->shadow_size = 12;
  st->anti_aliased = true;
  st->set_content_margin(eng::SIDE_LEFT, ikon.empty() ? 24 : 16);
  st->set_content_margin(eng::SIDE_RIGHT, 24);
  st->set_content_margin(eng::SIDE_TOP, 8);
  st->set_content_margin(eng::SIDE_BOTTOM, 8);
  p->add_theme_stylebox_override("panel", st);
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  p->set_anchors_preset(eng::LayoutPreset::CENTER_TOP);
  // Zero side offsets around the top centre plus growth both ways keep the panel centred at
  // whatever width its content needs.
  p->set_offset(eng::SIDE_LEFT, 0);
  p->set_offset(eng::SIDE_RIGHT, 0);
  p->set_h_grow_direction(eng::GrowDirection::BOTH);
  anim::set_alpha(p.get(), 0.0f);

  auto* row = p->make_child<eng::HBoxContainer>();
  row->set_separation(12);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  // These two names select the drawn Sinyal control; other non-empty names go to UI::icon.
  if (ikon == "sinyal" || ikon == "sinyal_yok") {
    auto* s = row->make_child<Sinyal>();
    s->set_custom_minimum_size(Vec2(32, 32));
    s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    if (ikon == "sinyal_yok") {
      s->seviye = 0;
      s->renk = UI::KIRMIZI;
      s->cizik = true;
    }
  } else if (!ikon.empty()) {
    auto* ic = row->add_child(UI::icon(ikon, 32));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* l = row->add_child(UI::title(metin, UI::FS_METIN, UI::METIN, true));
  l->set_name("Yazi");
  // The text was translated in _toast_ver already and must not go through translation again.
  l->set_auto_translate(false);
  l->set_outline(4, Color(0, 0, 0, 0.8f));
  l->set_vertical_alignment(eng::VAlign::CENTER);
  float text_h = 1.25f * UI::FS_METIN;
  // Text that fits on one line keeps its natural width. Longer text is fixed at BILDIRIM_GEN and
  // wrapped, and its height is measured here because the stacking needs it before the container
  // has been laid out.
  if (eng::FontPtr f = l->get_font(); f && f->get_string_size(metin, UI::FS_METIN).x > BILDIRIM_GEN) {
    l->set_autowrap_mode(eng::AutowrapMode::WORD);
    l->set_custom_minimum_size(Vec2(BILDIRIM_GEN, 0));
    eng::TextLayoutParams lp;
    lp.size = UI::FS_METIN;
    lp.width = BILDIRIM_GEN;
    lp.autowrap = eng::AutowrapMode::WORD;
    text_h = eng::layout_text(*f, metin, lp).height();
  }
  // The floor of 32 is the icon's height, and 16 is the two vertical margins of 8. Wrapped text 50
  // high gives h = 70.
  p->h = std::max(32.0f, text_h) + 16 + 4;

  Bildirim* raw = _toast_host->add_child(std::move(p));
  _toast = raw;
  eng::Ref<Bildirim> ref(raw);
  auto tw = raw->create_tween();
  // The display time starts when the toast is built, so time spent waiting in the queue does not
  // shorten it.
  tw->tween_interval(BILDIRIM_SURE);
  tw->tween_callback([this, ref] {
    if (ref) _bildirim_kapat(ref.get(), false);
  });
  return raw;
}

// Stacks the open toasts downward from a start height that depends on what else is visible. New
// ones drop in and the others slide to their new place.
void Hud::_bildirim_diz() {
  float total = 0.0f;
  // Height plus a gap of 12, at least 62. A lone icon row has h = 52 and takes 64; an unmeasured
  // toast counts as 50 and takes 62.
  auto step_of = [](const Bildirim* p) { return std::max(62.0f, (p->h > 0 ? p->h : 50.0f) + 12.0f); };
  for (const auto& r : _bildirim_acik)
    if (r) total += step_of(r.get());
  float top = 84.0f;
  if (GameUI* g = _ana().game_ui; g && g->is_visible() && g->_banner && g->_banner->is_visible()) {
    const eng::Rect2 b = g->_banner->get_global_rect();
    // Starts 8 below the banner, never above 146: a banner at y 100 with height 60 puts the first
    // toast at 168.
    top = std::max(146.0f, b.position.y + b.size.y + 8.0f);
  }
  // The lobby panel takes precedence over the banner and moves the stack near the bottom. At a
  // view height of 1080, one toast of 64 still reserves 124 and starts at 850; three reserve 192
  // and start at 782.
  if (lobby_panel && lobby_panel->is_visible()) top = _view_size().y - 90 - 16 - std::max(2 * 62.0f, total);
  float y = top;
  for (const auto& r : _bildirim_acik) {
    Bildirim* p = r.get();
    if (!p) continue;
    const float target = y;
    y += step_of(p);
    auto set_top = [p](const float& v) {
      p->set_offset(eng::SIDE_TOP, v);
      p->set_offset(eng::SIDE_BOTTOM, v);
    };
    // First placement: starts 24 above its slot and fades in while dropping. The flag makes later
    // calls take the sliding branch.
    if (!p->yerli) {
      p->yerli = true;
      set_top(target - 24);
      auto tw = p->create_tween();
      tw->set_parallel(true);
      anim::alpha(tw, p, 1.0f, 0.18);
      anim::out(tw->tween_method<float>(set_top, target - 24, target, 0.26), eng::Trans::BACK);
    } else if (std::abs(target - p->y) > 0.5f) {
      auto tw = p->create_tween();
      anim::out(tw->tween_method<float>(set_top, p->get_offset(eng::SIDE_TOP), target, 0.2), eng::Trans::CUBIC);
    }
    p->y = target;
  }
}

// Closes a toast at once or with a fade. Repeated calls for the same toast end at the first test.
void Hud::_bildirim_kapat(Bildirim* p, bool hemen) {
  if (!p || p->kapaniyor || p->is_queued_for_deletion()) return;
  p->kapaniyor = true;
  // Taken off the open list before the fade, so its slot is free and the toasts below move up
  // while it is still fading.
  std::erase_if(_bildirim_acik, [p](const eng::Ref<Bildirim>& r) { return r.get() == p; });
  if (hemen) {
    p->hide();
    p->queue_free();
  } else {
    auto tw = p->create_tween();
    anim::alpha(tw, p, 0.0f, 0.25);
    tw->tween_callback([p] { p->queue_free(); });
  }
  _bildirim_isle();
}

// --- the match countdown -------------------------------------------------------------------------

void Hud::geri_sayim(int n) {
  // Numbers below 1 show nothing, and neither does a call made before the host exists.
  if (n < 1 || !_toast_host) return;
  _sayi_goster(n);
  if (n == 1) return;
  // The first number is up; the rest follow on their own, one a second.
  auto tw = _toast_host->create_tween();
  // For n = 3, the 3 appears at once, 2 after one second and 1 after two.
  for (int i = n - 1; i >= 1; --i) {
    tw->tween_interval(1.0);
    tw->tween_callback([this, i] { _sayi_goster(i); });
  }
}

// Shows one number as its own label, which frees itself. It lives 0.3 + 0.4 + 0.25 = 0.95 s, just
// short of the one-second spacing, so numbers do not overlap.
void Hud::_sayi_goster(int i) {
  auto l = UI::title(std::to_string(i), 150, UI::AMBER, true);
  l->set_name("GeriSayim");
  l->set_auto_translate(false);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_mouse_filter(eng::MouseFilter::IGNORE);
  l->set_anchors_preset(eng::LayoutPreset::CENTER);
  l->set_offset(eng::SIDE_LEFT, -150);
  l->set_offset(eng::SIDE_RIGHT, 150);
  l->set_offset(eng::SIDE_TOP, -110);
  l->set_offset(eng::SIDE_BOTTOM, 110);
  // The offsets make a box of 300 by 220; the pivot is its centre, so the shrink from 1.7 to 1
  // stays centred.
  l->set_pivot_offset(Vec2(150, 110));
  l->set_scale(Vec2(1.7f));
  anim::set_alpha(l.get(), 0.0f);
  eng::Label* raw = _toast_host->add_child(std::move(l));
  _sayi = raw;
  _sayi_n = i;
  auto tw = raw->create_tween();
  anim::out(anim::scale(tw, raw, Vec2(1.0f), 0.3), eng::Trans::BACK);
  tw->parallel();
  anim::alpha(tw, raw, 1.0f, 0.15);
  tw->tween_interval(0.4);
  anim::alpha(tw, raw, 0.0f, 0.25);
  tw->tween_callback([raw] { raw->queue_free(); });
  _tik_cal(0.0f, i == 1 ? 1.3f : 1.0f);
}

// The number on screen, or 0 in the gaps and after the last label is gone.
int Hud::countdown() const { return _sayi && !_sayi->is_queued_for_deletion() ? _sayi_n : 0; }
