// The store's chest tab: the two chest cards with their odds, guarantee bars and open buttons,
// the gift chest, the odds dialog, and the open request that asks the account server for a prize.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/core/tween.h"
#include "engine/os/os.h"
#include "engine/render/viewport.h"
#include "engine/ui/basic_controls.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/store/character_kasa.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

Color with_alpha_(Color c, float a) {
  c.a = a;
  return c;
}

void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }
void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

// The translated text is itself the printf format, so each translation of a key must keep the same
// specifier as the key. snprintf cuts the result at 255 bytes.
std::string fmt_d(const std::string& key, int n) {
  char buf[256];
  std::snprintf(buf, sizeof buf, Dil::t(key).c_str(), n);
  return buf;
}

std::string fmt_s(const std::string& key, const std::string& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, Dil::t(key).c_str(), s.c_str());
  return buf;
}

// The arguments go in as number, then string, so a translation has to keep %d ahead of %s even
// where its word order would prefer the reverse.
std::string fmt_ds(const std::string& key, int n, const std::string& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, Dil::t(key).c_str(), n, s.c_str());
  return buf;
}

// Falls back to def when o is not an object, the key is missing or the value is not a number. The
// number is read as a double and truncated, so 3 and 3.0 both give 3.
int int_in(const Json& o, const char* k, int def) {
  return o.is_object() && o.contains(k) && o[k].is_number() ? static_cast<int>(o[k].get<double>()) : def;
}

// Clamping keeps a tier number from the account record inside the four-entry table: 7 is shown as
// tier 3, -1 as tier 0. tier_color does the same.
std::string tier_label(int i) {
  i = std::clamp(i, 0, 3);
  return Dil::t(std::string(Catalog::RARITY[i].label));
}

Color tier_color(int i) { return UI::rarity_color(Character::NADIR_KEYS[std::clamp(i, 0, 3)]); }

// Account::saat, when set, replaces the steady clock. The two have different starting points, so a
// value is useful only for differences, as in the timeout of _chest_wait.
std::int64_t clock_ms() {
  if (Account::saat) return static_cast<std::int64_t>(Account::saat());
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Recognises the two texts this code produces itself. _chest_wait passes the negated answer to
// _toast, so these two are told apart from texts that came with an account message.
bool own_text(const std::string& m) { return m == "Sunucuya bağlanılamadı" || m == "Sunucu yanıt vermedi"; }

// A label with a text already filled in.
std::unique_ptr<eng::Label> fixed_title(const std::string& text, int size, const Color& c) {
  // The title is made empty and gets its text after auto-translation is off, because the text is
  // already translated or is a plain number and must not be looked up as a key.
  auto l = UI::title("", size, c, true);
  l->set_auto_translate(false);
  l->set_text(text);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  return l;
}

}  // namespace

// --- rows and economy values -----------------------------------------------------------------------

std::string Character::chest_kind(const Json& ch) {
  // A chest row is an array: name, price, gold flag, four tier weights and, optionally, the kind.
  // A row without a kind gets one from the gold flag, so the kind works as a key in either case.
  if (ch.is_array() && ch.size() >= 5 && ch[4].is_string()) return ch[4].get<std::string>();
  return chest_gold(ch) ? "altin" : "tahta";
}

bool Character::chest_gold(const Json& ch) { return ch.is_array() && ch.size() >= 3 && ch[2].is_boolean() && ch[2].get<bool>(); }

int Character::chest_price(const Json& ch) {
  // A row that is too short or has no numeric price counts as 0. A fractional price is truncated.
  return ch.is_array() && ch.size() >= 2 && ch[1].is_number() ? static_cast<int>(ch[1].get<double>()) : 0;
}

int Character::_gift_chests() const {
  if (auto* a = account.get()) return kayit::Eco{a->eco}.hediye_kasa();
  return 0;
}

// The "nadir" kind is the gift chest and has its own counter; the other kinds look up their free
// openings by name. Without an account the count is 0.
int Character::_free_chests(const std::string& kind) const {
  if (kind == "nadir") return _gift_chests();
  if (auto* a = account.get()) return kayit::Eco{a->eco}.kasa_hak(kind);
  return 0;
}

// Each level is checked before it is indexed, since the account record may lack any of them. An
// empty object means no guarantee data, and _fill_chests then leaves the bar out.
Character::Json Character::_pity(const std::string& kind) const {
  if (auto* a = account.get()) {
    const Json& e = a->eco;
    if (e.is_object() && e.contains("pity") && e["pity"].is_object() && e["pity"].contains(kind) &&
        e["pity"][kind].is_object())
      return e["pity"][kind];
  }
  return Json::object();
}

// The account's odds win over the ones in the chest row, so the screen follows the record when it
// has them. A row without weights counts as 100 for the lowest tier.
Character::Json Character::_chest_weights(const Json& ch) const {
  if (auto* a = account.get())
    if (auto y = kayit::Eco{a->eco}.yuzde(chest_kind(ch))) return Json(*y);
  return ch.is_array() && ch.size() >= 4 ? ch[3] : Json::array({100, 0, 0, 0});
}

// Works on a copy of CHESTS, so appending the gift chest does not change the shared list. The gift
// row is there only while at least one gift is waiting.
Character::Json Character::_chest_list() const {
  Json l = CHESTS;
  if (_gift_chests() > 0) l.push_back(HEDIYE_KASA);
  return l;
}

// Whole values lose their decimals, others keep one: 70 gives "70" and 12.5 gives "12.5", or
// "12,5" in Turkish. The percent sign comes from a translated format, so a language can place it
// on its own side; the key itself puts it in front.
std::string Character::yuzde(double p) {
  char num[32];
  if (std::fabs(p - std::round(p)) < 1e-9)
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(std::llround(p)));
  else
    std::snprintf(num, sizeof num, "%.1f", p);
  std::string s = num;
  if (Dil::tr_mi()) std::replace(s.begin(), s.end(), '.', ',');
  return fmt_s("%%%s", s);
}

// Missing fields default to n = 10, kalan = n and tier 2, which draws an empty bar.
Character::GuvenceCubugu Character::guvence_bar(const Json& pity) {
  const int n = int_in(pity, "n", 10);
  const int kalan = int_in(pity, "kalan", n);
  const std::string tier = tier_label(int_in(pity, "min", 2));
  GuvenceCubugu g;
  // The divisor is n - 1 so that the bar is full when one chest remains, not after it. With n =
  // 10, kalan 10 gives 0, kalan 4 gives 6/9 and kalan 1 gives 9/9. The max keeps n = 1 from
  // dividing by zero.
  g.fill = std::clamp(static_cast<float>(n - kalan) / static_cast<float>(std::max(1, n - 1)), 0.0f, 1.0f);
  g.text = kalan <= 1 ? fmt_s("Sıradaki kasada %s garanti!", tier) : fmt_ds("%d kasa içinde %s garanti", kalan, tier);
  return g;
}

// --- the odds bar ----------------------------------------------------------------------------------

std::vector<std::pair<float, float>> Character::OddsBar::segments(const std::vector<double>& weights, float w) {
  // Returns a start and width for each positive weight, scaled by the total, so weights need not
  // add up to 100. With weights 70, 25, 5 and a width of 200 the result is (0, 138), (140, 48),
  // (190, 8). An empty list means there is nothing to draw.
  std::vector<std::pair<float, float>> out;
  double total = 0;
  for (double x : weights) total += std::max(0.0, x);
  if (total <= 0) return out;
  float x = 0;
  for (double wt : weights) {
    const float share = static_cast<float>(w * std::max(0.0, wt) / total);
    // Two pixels are taken off as the gap to the next segment, but a very small share still keeps
    // one pixel, so a rare tier stays visible.
    if (share > 0) out.emplace_back(x, std::max(1.0f, share - 2.0f));
    // The position moves on by the full share, not the shortened width; otherwise the gaps would
    // add up and the bar would end too early.
    x += share;
  }
  return out;
}

void Character::OddsBar::_draw() {
  const Vec2 s = get_size();
  const auto segs = segments(weights, s.x);
  if (segs.empty()) return;
  eng::StyleBoxFlat back;
  back.bg_color = Color(0, 0, 0, 0.55f);
  back.set_corner_radius_all(static_cast<int>(s.y / 2 + 2));
  draw_style_box(back, eng::Rect2(Vec2(-2, -2), s + Vec2(4, 4)));
  // Zero weights have no segment, so k counts segments while i counts weights. With weights 0, 80,
  // 20 the first segment takes colors[1]; a single shared index would shift the colours.
  std::size_t k = 0;
  for (std::size_t i = 0; i < weights.size() && k < segs.size(); ++i) {
    if (weights[i] <= 0) continue;
    const Color c = i < colors.size() ? colors[i] : Color(1, 1, 1);
    draw_rect(eng::Rect2(Vec2(segs[k].first, 0), Vec2(segs[k].second, s.y)), c);
    ++k;
  }
}

// --- the tab ---------------------------------------------------------------------------------------

namespace {

// "ÜCRETSİZ ×n" pulsing, or "AÇ" with the gem price, after the button's label.
void open_button_tail(eng::Button* b, int free, int price) {
  // A button without an inner row keeps just its label.
  eng::Control* row = UI::row_of(b);
  if (!row) return;
  if (free > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, Dil::t("×%d").c_str(), free);
    auto* l = row->add_child(fixed_title(buf, UI::FS_ORTA, Color(1, 1, 1)));
    l->set_name("adet");
  } else {
    auto* ic = row->add_child(UI::icon("elmas", 34));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    ignore(ic);
    auto* l = row->add_child(fixed_title(Ekran::sayi(price), UI::FS_ORTA, Color(1, 1, 1)));
    l->set_name("fiyat");
  }
}

}  // namespace

// Appends the header and one card for each row of CHESTS to _list, and the open buttons to
// _chest_btns. Nothing is cleared here, so both should be emptied before the tab is filled again.
// Counts, odds and guarantee are read once, and a changed account record shows up at the next
// fill.
void Character::_fill_chests() {
  auto* head = _list->make_child<eng::HBoxContainer>();
  head->set_name("kasa_basi");
  head->set_separation(12);
  auto* ic = head->add_child(UI::icon("kasa", 36));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* t = head->add_child(UI::title("KASALAR", UI::FS_BUYUK, UI::METIN));
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  t->set_vertical_alignment(eng::VAlign::CENTER);
  const int gifts = _gift_chests();
  if (gifts > 0) {
    auto* g = head->add_child(UI::button("HEDİYE KASA", "yesil", UI::DOKUNMA, UI::FS_ORTA, "gift", 270));
    g->set_name("hediye_kasa");
    // _set_chest_busy finds the button by the "ch" extra and restores its label from "etiket", so
    // a button put in _chest_btns needs both.
    g->set_extra("ch", HEDIYE_KASA);
    g->set_extra("etiket", "HEDİYE KASA");
    if (auto* row = UI::row_of(g)) {
      char buf[32];
      std::snprintf(buf, sizeof buf, Dil::t("×%d").c_str(), gifts);
      row->add_child(fixed_title(buf, UI::FS_ORTA, Color(1, 1, 1)))->set_name("adet");
    }
    Ekran::pulse(g, 1.04f, 0.6f);
    g->pressed.connect(this, [this] { _open_chest(HEDIYE_KASA); });
    _chest_btns.emplace_back(g);
  }
  auto* odds = head->add_child(UI::button("OLASILIKLAR", "ikincil", UI::DOKUNMA, UI::FS_KUCUK + 2, "", 190));
  odds->set_name("olasiliklar");
  odds->pressed.connect(this, [this] { _odds_modal(); });

  // The cards fill the scroll area less 90 px, but are at least 380 px high. A 600 px area gives
  // 510; a missing scroll or one not laid out yet gives 380.
  const float h = std::max(380.0f, (_scroll ? _scroll->get_size().y : 0.0f) - 90.0f);
  auto* row = _list->make_child<eng::HBoxContainer>();
  row->set_name("kasalar");
  row->set_separation(16);
  for (const Json& ch : CHESTS) {
    const bool gold = chest_gold(ch);
    const std::string kind = chest_kind(ch);
    auto* card = row->add_child(UI::card_frame(gold ? "efsane" : "siradan", Vec2(0, h)));
    card->set_name("kasa_" + kind);
    card->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    auto* col = card->make_child<eng::VBoxContainer>();
    col->set_separation(8);

    auto* name = col->add_child(UI::title("", UI::FS_BUYUK, gold ? UI::rarity_color("efsane") : UI::METIN, true));
    _fixed(name, tr_upper(ch[0].get<std::string>()));
    name->set_clip_contents(true);
    name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);

    auto* pic = col->make_child<eng::Control>();
    pic->set_name("resim");
    pic->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    pic->set_clip_contents(true);
    ignore(pic);
    auto* glow = pic->add_child(_glow(gold ? UI::AMBER : Color::html("#c9d27a"), gold ? 0.45f : 0.25f));
    full(glow);
    if (gold) {
      auto* rays = pic->make_child<StoreFx::Rays>();
      rays->color = with_alpha_(Color::html("#ffcf6a"), 0.55f);
      full(rays);
      ignore(rays);
    }
    // Picture and drawn chest share one pointer type, so naming, placing and floating below work
    // the same whether or not the texture loads.
    std::unique_ptr<eng::Control> art;
    if (auto tex = UI::texture(CHEST_ART[gold ? 1 : 0][0], 360)) {
      auto r = std::make_unique<eng::TextureRect>();
      r->set_texture(tex);
      r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
      r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
      art = std::move(r);
    } else {
      auto c = std::make_unique<StoreFx::Chest>();
      c->gold = gold;
      art = std::move(c);
    }
    art->set_name("kasa_resmi");
    eng::Control* a = pic->add_child(std::move(art));
    ignore(a);
    // The chest keeps the pictures' 4:3 within the area (inset 18 px at the sides, 6 px above and
    // below), and floats up and tilts, for ever.
    auto lift = std::make_shared<float>(0.0f);
    // Fits the largest 4:3 box into the area and centres it. A 236 x 212 picture area leaves 200 x
    // 200, so the chest is 200 x 150 at x = 18, and y runs from 31 at lift 0 to 23 at lift 1. The
    // lift is shared with the tween, so a resize in mid-float keeps the current height.
    auto place = [pic, a, lift] {
      const Vec2 area = pic->get_size() - Vec2(36, 12);
      // Before the first layout the area is zero or negative once the inset is taken off, and no
      // usable size could be worked out.
      if (area.x <= 0 || area.y <= 0) return;
      const float w = std::min(area.x, area.y * 4.0f / 3.0f), hh = w * 3.0f / 4.0f;
      a->set_size(Vec2(w, hh));
      // The pivot sits near the bottom edge, so the tilt rocks the chest on its base instead of
      // turning it about its middle.
      a->set_pivot_offset(Vec2(w * 0.5f, hh * 0.9f));
      a->set_position(Vec2(18 + (area.x - w) / 2, 6 + (area.y - hh) / 2 - 8 * *lift));
      // The tilt is centred on half lift and swings from -0.015 to 0.015 radians.
      a->set_rotation(0.03f * (*lift - 0.5f));
    };
    pic->resized.connect(pic, place);
    {
      auto tw = a->create_tween();
      tw->set_loops(0);
      // Each tween step stores the lift and places the chest again, so the first placement does
      // not depend on a resize signal. The second leg ends at the value where the first begins,
      // and the loop repeats without a jump.
      auto set = [lift, place](const float& k) {
        *lift = k;
        place();
      };
      tw->tween_method<float>(set, 0.0f, 1.0f, 1.1)->set_trans(eng::Trans::SINE);
      tw->tween_method<float>(set, 1.0f, 0.0f, 1.1)->set_trans(eng::Trans::SINE);
    }

    const Json w = _chest_weights(ch);
    auto* bar = col->make_child<OddsBar>();
    bar->set_name("olasilik_cubugu");
    bar->set_custom_minimum_size(Vec2(0, 12));
    for (std::size_t i = 0; i < 4 && i < w.size(); ++i) {
      // A weight that is not a number is stored as 0 rather than skipped, because the index in
      // this list is the tier number used for colours and labels.
      bar->weights.push_back(w[i].is_number() ? w[i].get<double>() : 0.0);
      bar->colors.push_back(tier_color(static_cast<int>(i)));
    }
    auto* odds_row = col->make_child<eng::HBoxContainer>();
    odds_row->set_name("olasilik_satiri");
    odds_row->set_alignment(eng::BoxAlignment::CENTER);
    odds_row->set_separation(12);
    for (std::size_t i = 0; i < bar->weights.size(); ++i) {
      if (bar->weights[i] <= 0) continue;
      auto* dot = odds_row->make_child<eng::Panel>();
      dot->add_theme_stylebox_override("panel", UI::flat(tier_color(static_cast<int>(i)), Color(0, 0, 0, 0), 6));
      dot->set_custom_minimum_size(Vec2(12, 12));
      dot->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      auto* l = odds_row->add_child(fixed_title(yuzde(bar->weights[i]), UI::FS_KUCUK + 2,
                                                tier_color(static_cast<int>(i)).lightened(0.25f)));
      l->set_name("yuzde");
    }

    const Json pity = _pity(kind);
    if (!pity.empty()) {
      const GuvenceCubugu g = guvence_bar(pity);
      auto* pb = col->add_child(UI::progress(g.fill, 0, 30, g.text));
      pb->set_name("guvence");
      pb->set_h_size_flags(eng::SIZE_EXPAND_FILL);
      if (eng::Label* cap = pb->caption()) {
        // The caption text is already translated and has numbers filled in, so translation is
        // switched off before it is set again.
        cap->set_auto_translate(false);
        cap->set_text(g.text);
        cap->set_name("guvence_yazi");
        cap->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
        // The resize handler holds references it can test, not plain pointers, and does nothing if
        // the bar or its caption is gone. At 40 px or less there is no useful width to fit the
        // text to.
        eng::Ref<eng::Label> cr(cap);
        eng::Ref<UI::Cubuk> br(pb);
        pb->resized.connect(pb, [cr, br] {
          if (cr && br && br->get_size().x > 40) UI::sigdir(cr.get(), br->get_size().x - 20);
        });
      }
    }

    // This count chooses only the button's look. _open_chest counts again when pressed, so a free
    // opening used up in the meantime is not requested as free.
    const int free = _free_chests(kind);
    const std::string label = free > 0 ? "ÜCRETSİZ" : "AÇ";
    auto* b = col->add_child(UI::button(label, "yesil", UI::BTN_H, UI::FS_ORTA));
    b->set_name("ac");
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    b->set_extra("ch", ch);
    b->set_extra("etiket", label);
    open_button_tail(b, free, chest_price(ch));
    if (free > 0) Ekran::pulse(b, 1.03f, 0.7f);
    b->pressed.connect(this, [this, ch] { _open_chest(ch); });
    _chest_btns.emplace_back(b);
    col->make_child<eng::Control>()->set_custom_minimum_size(Vec2(0, 10));
  }
  if (_anim) Ekran::stagger(row, 0.08f);
  _close_up = false;
  _place_camera();
}

// --- the odds dialog -------------------------------------------------------------------------------

void Character::_odds_modal() {
  _play("kumas", -6.0f);
  auto m = UI::modal("OLASILIKLAR", 760);
  m->set_name("olasilik_penceresi");
  auto* list = m->body->make_child<eng::VBoxContainer>();
  list->set_name("kasalar");
  list->set_separation(12);
  const Json olasilik = account ? account->eco.value("olasilik", Json::object()) : Json::object();
  for (const Json& ch : _chest_list()) {
    const std::string kind = chest_kind(ch);
    // Anything but an object under this kind becomes an empty object, so the contains checks below
    // can run without further tests.
    const Json d = olasilik.is_object() && olasilik.contains(kind) && olasilik[kind].is_object() ? olasilik[kind]
                                                                                               : Json::object();
    const Json w = _chest_weights(ch);
    auto* box = list->add_child(Ekran::row_box());
    box->set_name("kasa_" + kind);
    auto* col = box->make_child<eng::VBoxContainer>();
    col->set_separation(8);
    auto* top = col->make_child<eng::HBoxContainer>();
    top->set_separation(12);
    auto* n = top->add_child(UI::title("", UI::FS_ORTA, chest_gold(ch) ? UI::rarity_color("efsane") : UI::METIN));
    _fixed(n, tr_upper(ch[0].get<std::string>()));
    n->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    if (d.contains("guvence") && d["guvence"].is_object() && !d["guvence"].empty()) {
      const Json& g = d["guvence"];
      auto* pill = top->add_child(
          Ekran::pill(fmt_ds("Her %d kasada en az %s", int_in(g, "n", 10), tier_label(int_in(g, "min", 2))), UI::AMBER,
                      UI::FS_KUCUK));
      pill->set_name("guvence");
      if (auto* l = pill->find_child_of_type<eng::Label>()) l->set_auto_translate(false);
    }
    // The pool sizes are used only when there are exactly four, one for each tier, which makes
    // havuz[i] valid in the loop. Otherwise the item counts are left out.
    const Json havuz = d.contains("havuz") && d["havuz"].is_array() && d["havuz"].size() == 4 ? d["havuz"] : Json();
    auto* cols = col->make_child<eng::HBoxContainer>();
    cols->set_separation(8);
    for (int i = 0; i < 4; ++i) {
      // Tiers with no chance stay in the dialog, dimmed and at 0, so the four columns line up from
      // chest to chest. The cards leave such tiers out.
      const double p = i < static_cast<int>(w.size()) && w[i].is_number() ? w[i].get<double>() : 0.0;
      auto* c = cols->make_child<eng::HBoxContainer>();
      c->set_name("kademe_" + std::to_string(i));
      c->set_h_size_flags(eng::SIZE_EXPAND_FILL);
      c->set_separation(8);
      auto* dot = c->make_child<eng::Panel>();
      dot->set_name("nokta");
      Color dc = UI::CIZGI;
      dc.a = 0.6f;
      dot->add_theme_stylebox_override("panel", UI::flat(p > 0 ? tier_color(i) : dc, Color(0, 0, 0, 0), 7));
      dot->set_custom_minimum_size(Vec2(14, 14));
      dot->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      auto* v = c->make_child<eng::VBoxContainer>();
      v->set_separation(0);
      auto* pl = v->add_child(fixed_title(yuzde(p), UI::FS_ORTA, p > 0 ? tier_color(i).lightened(0.25f) : UI::METIN_SOLUK));
      pl->set_name("yuzde");
      pl->set_horizontal_alignment(eng::HAlign::LEFT);
      std::string sub = tier_label(i);
      if (!havuz.is_null() && havuz[i].is_number()) sub += "  " + fmt_d("%d eşya", static_cast<int>(havuz[i].get<double>()));
      auto* sl = v->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK));
      _fixed(sl, sub);
      sl->set_name("alt");
    }
  }
  auto* note = m->body->add_child(UI::label("Önce eksiklerin çıkar. Hepsi varsa elmas iade.", UI::FS_KUCUK,
                                            UI::METIN_SOLUK));
  note->set_name("not");
  note->set_autowrap_mode(eng::AutowrapMode::WORD);
  // add_child takes over the modal and returns a plain pointer, which is what _dialog can still be
  // given after the move.
  UI::Modal* mp = add_child(std::move(m));
  _dialog = mp;
}

// --- the open request ------------------------------------------------------------------------------

int Character::_refund_amount(const Json& ch) const { return _refund >= 0 ? _refund : chest_price(ch) / 2; }

// Buttons are matched by comparing the whole chest row, and entries whose button no longer exists
// are skipped. Only this chest's button changes; presses on the others are stopped by _opening.
void Character::_set_chest_busy(const Json& ch, bool busy) {
  for (const auto& r : _chest_btns) {
    eng::Button* b = r.get();
    if (!b || b->get_extra("ch") != ch) continue;
    b->set_disabled(busy);
    const Json et = b->get_extra("etiket", Json(""));
    UI::set_button_text(b, busy ? std::string("...") : et.get<std::string>());
  }
}

// All refusals come before _opening is set, so a refused press leaves nothing to undo. The
// account's record decides between free and paid, and the gem check applies to paid openings
// alone.
void Character::_open_chest(const Json& ch) {
  if (_opening) return;
  const std::string kind = chest_kind(ch);
  const bool free = _free_chests(kind) > 0;
  // The gift chest cannot be bought, so without a gift the press ends here instead of falling
  // through to the gem check.
  if (kind == "nadir" && !free) return;
  if (!free && _gems() < chest_price(ch)) {
    _play("hata", -6.0f);
    _toast("Elmas yetmiyor", 1.8f, "hata");
    return;
  }
  Account* a = account.get();
  if (!a || !a->connected) {
    _play("hata", -4.0f);
    _toast("Sunucuya bağlanılamadı", 2.2f, "hata");
    return;
  }
  // Set before the task starts, so a second press cannot send a second request. _chest_wait clears
  // it again.
  _opening = true;
  _set_chest_busy(ch, true);
  // The last argument asks to use a free opening. It is true for an ordinary chest with one left,
  // and false for a paid chest and for the gift chest, which the kind "nadir" already identifies.
  start(_chest_wait(ch, kind, free && kind != "nadir"));
}

// Takes the row and the kind by value, because the coroutine runs on over many frames after the
// caller's references may have ended.
eng::Task<void> Character::_chest_wait(Json ch, std::string kind, bool hak) {
  // This object or the account may go away during the wait, so both are held as references that
  // can be tested after each frame.
  eng::Ref<Character> self(this);
  eng::Ref<Account> acc(account.get());
  // The handlers and the coroutine share these two slots: the handlers fill them and the loop
  // below polls them.
  auto result = std::make_shared<std::optional<Json>>();
  auto failure = std::make_shared<std::optional<std::string>>();
  // Disconnects both handlers in its destructor, so every way out of the coroutine, early returns
  // included, stops listening.
  struct Listening {
    eng::Ref<Account> acc;
    eng::ConnectionId r, m;
    ~Listening() {
      if (acc) {
        acc->chest_result.disconnect(r);
        acc->message.disconnect(m);
      }
    }
  } listening{acc, acc->chest_result.connect([result](Json d) {
                // The first answer is kept; a second one during the same wait does not overwrite
                // it.
                if (!*result) *result = std::move(d);
              }),
              // Only an error ends the wait: a notice belongs to something else (a friend's answer).
              acc->message.connect([acc, failure](std::string text) {
                if (acc && acc->son_hata && !*failure) *failure = std::move(text);
              })};
  _chest_waiting = true;
  // Forgets a chest still expected from an earlier timeout, so the next answer belongs to this
  // request. The handlers are connected before the send, so even an immediate answer is caught.
  _late_chest = nullptr;
  acc->send({{"t", "kasa_ac"}, {"kasa", kind}, {"hak", hak}});
  // The wait ends with a result, an error message, the loss of the account or BEKLEME_MS passing,
  // whichever comes first, and is checked once a frame.
  const std::int64_t t0 = clock_ms();
  while (!*result && !*failure && acc && static_cast<double>(clock_ms() - t0) < BEKLEME_MS) co_await eng::next_frame();
  // Must come before any member is touched, since the object may have been freed while the
  // coroutine was suspended.
  if (!self) co_return;
  // The waiting state and the button are reset before the outcome is handled, so success and
  // failure both leave the tab usable.
  _chest_waiting = false;
  _opening = false;
  _set_chest_busy(ch, false);
  // The result is tested first, so a prize that arrives in the same frame as an error still plays.
  if (*result) {
    _on_chest_result(ch, **result);
    co_return;
  }
  // The server may still open it: its late answer plays when it comes.
  _late_chest = ch;
  // Without an error message, the wait ended by timeout or because the account went away; both
  // show the no-answer text.
  const std::string text = *failure ? **failure : std::string("Sunucu yanıt vermedi");
  _play("hata", -4.0f);
  _toast(text, 2.4f, "hata", !own_text(text));
}

void Character::_on_chest_result(const Json& ch, const Json& d) {
  const kayit::KasaSonuc k = kayit::KasaSonuc::oku(d);
  // -1 marks that the answer named no refund, and _refund_amount then uses half the price, rounded
  // down: 75 gives 37. A refund of 0 in the answer stays 0.
  _refund = k.iade_var ? k.iade : -1;
  _last_garanti = k.garanti;
  // An array that stays empty tells spin that the prize was a duplicate. Otherwise it holds kat,
  // id, display name and price, in that order.
  Json won = Json::array();
  if (!k.kopya) {
    std::string name = Catalog::item_name(k.kat, k.id);
    // An item the catalogue has no name for is shown by its id rather than as a blank.
    if (name.empty()) name = k.id;
    won = Json::array({k.kat, k.id, name, Catalog::price(k.kat, k.id)});
    // Owned from now on, until the next economy record says so itself.
    _yeni_alinan.insert(Catalog::owned_key(k.kat, k.id));
  }
  // Comes last, so that the refund, the guarantee flag and the owned set already describe this
  // opening when the spin begins.
  spin(ch, won);
}

// Turns the viewport's rendering on for each frame or off altogether, which saves the work while
// the scene need not be drawn. Without a viewport it does nothing.
void Character::_sahne_ciz(bool acik) {
  if (_vp) _vp->render_target_update_mode = acik ? eng::Viewport::UpdateMode::ALWAYS : eng::Viewport::UpdateMode::DISABLED;
}

// Vibration is on unless the profile holds an explicit false; a missing profile, a missing setting
// or a value that is not a boolean all count as on.
bool Character::_vibration_on() const {
  if (auto* p = profile.get()) {
    auto it = p->settings.find("titresim");
    if (it != p->settings.end() && it->is_boolean()) return it->get<bool>();
  }
  return true;
}

void Character::_vibrate(int ms) {
  if (_vibration_on()) eng::OS::singleton().vibrate_handheld(ms);
}
