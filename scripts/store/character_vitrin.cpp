// The store's showcase (the day's deals and the weekly set, with their countdowns) and the sets tab.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/store/character.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

// Frames, pictures and labels laid over a card let mouse events through; one that took them would
// keep a press from the Button beneath, which holds the handler.
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }
void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }
std::string str_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Accepts a JSON integer or float and drops the fraction, so 4.9 gives 4. A string, boolean or
// null gives 0, which is why the price code needs no type checks of its own.
int int_of(const Json& v) { return v.is_number() ? static_cast<int>(v.get<double>()) : 0; }

// A set without a proper part list reads as an empty array, so callers can loop without a test. An
// entry is [category, id, price, owned]; each caller checks that it is long enough for the fields
// it reads.
Json parts_of(const Json& s) {
  return s.is_object() && s.contains("parcalar") && s["parcalar"].is_array() ? s["parcalar"] : Json::array();
}

// Counts in the device's local time. At 23:59:30 that is 86400 - 86370 = 30, and at 00:00:00 it is
// a full 86400, not 0.
int seconds_to_midnight() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return 86400 - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// The label of a pill, to write a countdown into.
eng::Label* pill_label(eng::Control* pill) {
  // A null pill gives a null label. Automatic translation is turned off because the text will be a
  // running clock, not a phrase to look up.
  auto* l = pill ? pill->find_child_of_type<eng::Label>() : nullptr;
  if (l) l->set_auto_translate(false);
  return l;
}

}  // namespace

// --- the records --------------------------------------------------------------------------------------

Character::Json Character::_sets() const {
  // Without an account the result is an empty array, which _fill_sets shows as a notice and
  // _set_by_key simply finds nothing in.
  if (auto* a = account.get()) return kayit::Eco{a->eco}.setler();
  return Json::array();
}

// Returns a copy of the first set with this key, or an empty object when there is none. Callers
// test empty() before they use the result.
Character::Json Character::_set_by_key(const std::string& k) const {
  for (const Json& s : _sets())
    if (s.is_object() && s.value("k", "") == k) return s;
  return Json::object();
}

// An empty object stands for no weekly set, whether the account is absent, the record names no
// key, or the key matches none of the sets. The showcase then leaves out the big card.
Character::Json Character::_haftanin_seti() const {
  auto* a = account.get();
  if (!a) return Json::object();
  const Json v = kayit::Eco{a->eco}.vitrin();
  const std::string k = kayit::metin(v, "haftanin_seti");
  return k.empty() ? Json::object() : _set_by_key(k);
}

int Character::_rarity_index(int price) {
  // The first bound that covers the price wins and the bound itself is included, so RARITY has to
  // stay in ascending order. The index is also used on NADIR_KEYS, so both lists must keep the
  // same order.
  for (int i = 0; i < static_cast<int>(Catalog::RARITY.size()); ++i)
    if (price <= Catalog::RARITY[i].bound) return i;
  return 0;
}

// A set is as rare as its dearest part: parts with rarity indexes 0, 2 and 1 give NADIR_KEYS[2]. A
// set with no readable parts gets index 0.
std::string Character::set_rarity(const Json& s) {
  int best = 0;
  for (const Json& p : parts_of(s))
    if (p.is_array() && p.size() >= 3) best = std::max(best, _rarity_index(int_of(p[2])));
  return NADIR_KEYS[best];
}

Character::Json Character::sorted_sets(Json sets) {
  if (!sets.is_array()) return Json::array();
  auto key = [](const Json& s) {
    if (!s.is_object()) return 20;
    // Featured sets come first, and owned ones drop behind within each group: featured 0, featured
    // and owned 1, plain 10, plain and owned 11. The 20 above puts entries that are not objects
    // last.
    return (s.value("one_cikan", false) ? 0 : 1) * 10 + (s.value("hepsi_sende", false) ? 1 : 0);
  };
  auto price = [](const Json& s) { return s.is_object() ? int_of(s.value("fiyat", Json(0))) : 0; };
  // Equal ranks go by price, cheapest first. The sort is stable, so sets equal in both keep the
  // order the account gave them.
  std::stable_sort(sets.begin(), sets.end(), [&](const Json& a, const Json& b) {
    if (key(a) != key(b)) return key(a) < key(b);
    return price(a) < price(b);
  });
  return sets;
}

// --- the showcase -------------------------------------------------------------------------------------

void Character::_fill_showcase() {
  if (auto* a = account.get()) {
    // Seen once per opening while wishes are on offer, and again only when more arrive: the
    // answer is a fresh economy record that refills this very showcase.
    const int n = kayit::Eco{a->eco}.istek_yeni();
    // With 2 wishes and 0 reported this sends once; the refill then finds 2 > 2 false and stays
    // quiet, while a third wish sends again. The count is stored before sending so that a refill
    // cannot repeat the message.
    if (n > 0 && n > _vitrin_bakti_n) {
      _vitrin_bakti_n = n;
      a->send({{"t", "vitrin_bakti"}});
    }
  }
  // Fills the visible height less 14 px, but never under 380. With no scroll container the sum is
  // -14, so the minimum applies.
  const float h = std::max(380.0f, (_scroll ? _scroll->get_size().y : 0.0f) - 14.0f);
  auto* row = _list->make_child<eng::HBoxContainer>();
  row->set_name("vitrin");
  row->set_separation(16);
  const Json weekly = _haftanin_seti();
  if (!weekly.empty()) {
    // The stretch ratios 0.8 here and 1.25 on the deals column share out the row's width. With no
    // weekly set the column is the row's only child.
    auto* big = row->add_child(_set_card(weekly, true, h));
    big->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    big->set_stretch_ratio(0.8f);
  }
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_name("firsatlar");
  col->set_separation(12);
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_stretch_ratio(1.25f);
  auto* head = col->make_child<eng::HBoxContainer>();
  head->set_separation(12);
  head->set_custom_minimum_size(Vec2(0, 40));
  head->add_child(UI::icon("deal", 36))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* title = head->add_child(UI::title("GÜNÜN FIRSATLARI", UI::FS_ORTA, UI::METIN));
  title->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  title->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  title->set_clip_contents(true);
  title->set_vertical_alignment(eng::VAlign::CENTER);
  auto* pill = head->add_child(Ekran::pill("00:00:00", UI::AMBER, UI::FS_ORTA - 4));
  pill->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _gun_label = pill_label(pill);

  auto* grid = col->make_child<eng::GridContainer>();
  grid->set_name("firsat_izgara");
  grid->set_columns(3);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  // Two rows of cards must fit under the heading: 40 is the heading's height and 24 two gaps of
  // 12. At h = 380 that gives (380 - 64) / 2 = 158, cut to whole pixels.
  const float card_h = static_cast<float>(static_cast<int>((h - 40 - 24) / 2));
  const Json saved = _saved_look();
  // A row is [category, id, name, old price, discount, price now], the order _server_deals builds.
  // The indexes here and in _pick_deal depend on it.
  for (const Json& d : _server_deals()) {
    const std::string cat = str_of(d[0]), id = str_of(d[1]);
    auto b = item_card(cat, id, str_of(d[2]), _rarity_of(cat, id), _thumbs, saved, card_h);
    auto* foot = dynamic_cast<eng::Control*>(UI::part(b.get(), "foot"));
    if (_owns(cat, id)) {
      foot->add_child(Ekran::pill("SENDE", UI::YESIL, UI::FS_KUCUK));
    } else {
      card_lock(b.get());
      if (_wished(cat, id)) card_heart(b.get());
      foot->add_child(_old_price(int_of(d[3])));
      foot->make_child<eng::Control>()->set_custom_minimum_size(Vec2(2, 0));
      price_row(foot, int_of(d[5]), _gems() >= int_of(d[5]), 20);
    }
    _ribbon(b.get(), int_of(d[4]));
    // Refilling the list makes new cards, so the selection is restored from _pending, which
    // outlives them.
    set_card_selected(b.get(), _pending[0] == cat && _pending[1] == id);
    auto* bp = grid->add_child(std::move(b));
    // The row is captured by value, since the array it comes from is gone by the time the card is
    // pressed.
    bp->pressed.connect(this, [this, d] { _pick_deal(d); });
  }
  if (_anim) {
    Ekran::stagger(grid, 0.04f);
    Ekran::stagger(row, 0.06f);
  }
  // A selected set covers the whole figure, so the camera stays back for it. The flag must be set
  // before _place_camera is called.
  _close_up = _pending[0] != "set";
  _place_camera();
}

void Character::_pick_deal(const Json& d) {
  _play("kumas", -4.0f);
  // Drops the previous try-on without redrawing the model. Each branch below therefore has to
  // redraw it: an item does so anyway, an emote only if the look really changed.
  const bool changed = _onizleme_geri_al(false);
  const std::string cat = str_of(d[0]), id = str_of(d[1]);
  if (cat == "hareket") {
    if (changed) _model_look();
    // Set after the revert, which clears _preview_item; the other way round the new emote would be
    // forgotten at once.
    _preview_item = id;
    if (_model) _model->play_emote(id);
  } else {
    _look[cat] = id;
    _model_look();
  }
  // _pending is what the action bar and the cards read, so it has to be in place before the
  // selection is refreshed.
  _pending = {cat, id};
  _refresh_selection();
}

void Character::_countdowns() {
  auto* a = account.get();
  if (_gun_label && _gun_label->is_inside_tree()) {
    // -1 means there is no server timer to show, and the local time to midnight stands in for it.
    int left = a ? a->kalan_sn("gun_kalan") : -1;
    const bool server_timer = left != -1;
    if (!server_timer) left = seconds_to_midnight();
    _gun_label->set_text(sure_yaz(left));
    // Only the server's own timer reaching 0 asks for a fresh record. The flag is raised with the
    // first request, so later calls that still read 0 do not send it again.
    if (left == 0 && a && server_timer && !_yenile_istendi) {
      _yenile_istendi = true;
      a->send({{"t", "ekonomi"}});
    }
  }
  if (_hafta_label && _hafta_label->is_inside_tree() && a) _hafta_label->set_text(sure_yaz(a->kalan_sn("hafta_kalan")));
}

// --- the sets -----------------------------------------------------------------------------------------

std::unique_ptr<eng::Control> Character::_part_pic(const std::string& cat, const std::string& id, bool owned,
                                                   int price) {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("parca");
  const Color rc = UI::rarity_color(NADIR_KEYS[_rarity_index(price)]);
  const Json saved = _saved_look();
  Color fill(0, 0, 0, 0.38f);
  // A tattoo is shown as its ink on a patch of the player's saved skin colour, not as a rendered
  // thumbnail. The id "yok" has no ink and takes the ordinary path.
  const bool tattoo = cat == "dovme" && id != "yok";
  if (tattoo) {
    // An index outside the palette would read past the end of SKIN, so it is clamped; a look
    // without one uses 1.
    const int ten = std::clamp(saved.value("ten", 1), 0, static_cast<int>(Catalog::SKIN.size()) - 1);
    fill = Color::html(std::string(Catalog::SKIN[ten])).darkened(0.2f);
  }
  auto s = UI::flat(fill, Color(rc.r, rc.g, rc.b, 0.7f), UI::R_KUCUK);
  s->set_border_width_all(2);
  s->content_margin = {3, 3, 3, 3};
  p->add_theme_stylebox_override("panel", s);
  p->set_custom_minimum_size(Vec2(56, 56));
  p->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  p->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  p->set_clip_contents(true);
  ignore(p.get());
  // The glow, picture and marks overlap inside one plain Control, placed by their own anchors and
  // offsets. The container itself holds just this child.
  auto* holder = p->make_child<eng::Control>();
  ignore(holder);
  auto* g = holder->add_child(_glow(rc, 0.25f));
  ignore(g);
  full(g);
  g->set_offset(eng::SIDE_TOP, 13);
  auto* pic = holder->make_child<eng::TextureRect>();
  pic->set_name("thumb");
  pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  full(pic);
  ignore(pic);
  if (tattoo) {
    pic->set_texture(ModelBody::ink_texture(id));
  } else {
    pic->set_material(_fade_material());
    // The thumbnail service is handed the picture node and the saved look, so parts are drawn on
    // the saved character and not on what is being tried on.
    if (_thumbs) _thumbs->request(saved, cat, id, pic);
  }
  if (cat == "hareket") {
    auto* ic = holder->add_child(UI::icon("emote", 24));
    ic->set_position(Vec2(4, 4));
    ic->set_size(Vec2(24, 24));
    ignore(ic);
  }
  if (owned) {
    auto* ok = holder->add_child(UI::icon("onay", 26));
    ok->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
    ok->set_offset(eng::SIDE_LEFT, -30);
    ok->set_offset(eng::SIDE_RIGHT, -4);
    ok->set_offset(eng::SIDE_TOP, 4);
    ok->set_offset(eng::SIDE_BOTTOM, 30);
    ignore(ok);
  }
  return p;
}

// Builds both kinds of set card. The big one is the showcase's weekly card, with a countdown, a
// two-line name and 2 columns of parts; the small one, for the sets tab, has a one-line name and 4
// columns.
std::unique_ptr<eng::Button> Character::_set_card(const Json& s, bool big, float h) {
  const std::string k = s.value("k", "");
  const std::string rarity = set_rarity(s);
  const bool all = s.value("hepsi_sende", false);
  auto b = std::make_unique<eng::Button>();
  b->set_name("set_" + k);
  b->set_extra("set", k);
  b->set_focus_mode(eng::FocusMode::NONE);
  b->set_custom_minimum_size(Vec2(0, h));
  b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto empty = std::make_shared<eng::StyleBoxEmpty>();
  // One empty style covers all five button states, so the button draws nothing of its own and only
  // the frame is seen.
  for (const char* st : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(st, empty);
  // The same selection frame as an item card.
  auto* sel = b->add_child(_selection_frame());
  b->set_meta("sel", eng::NodeRef(sel));
  sel->set_visible(_pending[0] == "set" && _pending[1] == k);
  auto* frame = b->add_child(UI::card_frame(rarity, Vec2(0, h)));
  full(frame);
  ignore(frame);
  auto* col = frame->make_child<eng::VBoxContainer>();
  col->set_separation(6);
  ignore(col);
  const Color name_c = UI::rarity_color(rarity).lightened(0.25f);
  if (big) {
    auto* r = col->make_child<eng::HBoxContainer>();
    r->set_alignment(eng::BoxAlignment::END);
    ignore(r);
    auto* pill = r->add_child(Ekran::pill("", UI::AMBER, UI::FS_KUCUK));
    // Only the big card has this pill, and _countdowns writes the time into it; it starts out
    // blank.
    _hafta_label = pill_label(pill);
    col->add_child(UI::title("HAFTANIN SETİ", UI::FS_KUCUK + 2, UI::AMBER, true));
  } else {
    col->make_child<eng::Control>()->set_custom_minimum_size(Vec2(0, 8));
  }
  auto* name = _fixed(col->add_child(UI::title("", big ? UI::FS_ORTA : UI::FS_ORTA - 2, name_c, true)),
                      Dil::t(s.value("ad", "")));
  name->set_name("ad");
  if (big) {
    name->set_autowrap_mode(eng::AutowrapMode::WORD);
    name->set_max_lines_visible(2);
  } else {
    name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    name->set_clip_contents(true);
  }
  auto* parts = col->make_child<eng::GridContainer>();
  parts->set_name("parcalar");
  parts->set_columns(big ? 2 : 4);
  parts->add_theme_constant_override("h_separation", 6);
  parts->add_theme_constant_override("v_separation", 6);
  parts->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  ignore(parts);
  for (const Json& p : parts_of(s)) {
    // The owned flag is the fourth field, so shorter entries get no tile. A flag that is not a
    // boolean counts as not owned.
    if (!p.is_array() || p.size() < 4) continue;
    parts->add_child(_part_pic(str_of(p[0]), str_of(p[1]), p[3].is_boolean() && p[3].get<bool>(), int_of(p[2])));
  }
  auto* foot = col->make_child<eng::HBoxContainer>();
  foot->set_alignment(eng::BoxAlignment::CENTER);
  foot->set_separation(6);
  foot->set_custom_minimum_size(Vec2(0, 34));
  ignore(foot);
  const int fiyat = int_of(s.value("fiyat", Json(0)));
  if (all) {
    foot->add_child(Ekran::pill("SENDE", UI::YESIL, UI::FS_KUCUK));
  } else {
    foot->add_child(_old_price(int_of(s.value("toplam", Json(0))), UI::FS_KUCUK + 2));
    price_row(foot, fiyat, _gems() >= fiyat, big ? 24 : 22);
  }
  col->make_child<eng::Control>()->set_custom_minimum_size(Vec2(0, 4));
  if (!all) _ribbon(b.get(), int_of(s.value("indirim", Json(0))), big ? UI::FS_METIN + 2 : UI::FS_METIN);
  // The pivot must be the centre before the press animations run, or the card would shrink towards
  // a corner.
  anim::pivot_centre(b.get());
  eng::Ref<eng::Button> ref(b.get());
  b->button_down.connect(b.get(), [ref] {
    if (auto* c = ref.get()) anim::scale(c->create_tween(), c, Vec2(0.97f, 0.97f), 0.06);
  });
  b->button_up.connect(b.get(), [ref] {
    if (auto* c = ref.get()) anim::out(anim::scale(c->create_tween(), c, Vec2(1, 1), 0.16), eng::Trans::BACK);
  });
  // The whole set is captured by value, so the press works on the data this card was built from.
  b->pressed.connect(this, [this, s] { _pick_set(s); });
  return b;
}

void Character::_fill_sets() {
  const Json sets = sorted_sets(_sets());
  // Returns before any grid is made, and leaves the camera as it was.
  if (sets.empty()) {
    auto* l = _list->add_child(UI::label("Setler bağlanınca gelir", UI::FS_METIN, UI::METIN_SOLUK, true));
    l->set_custom_minimum_size(Vec2(0, 200));
    l->set_vertical_alignment(eng::VAlign::CENTER);
    return;
  }
  auto* g = _new_grid(320);
  for (const Json& s : sets) g->add_child(_set_card(s, false, 246));
  if (_anim) Ekran::stagger(g, 0.03f);
  _close_up = false;
  _place_camera();
}

void Character::_pick_set(const Json& s) {
  _play("kumas", -4.0f);
  // The old preview goes first, so parts of two sets never mix on the model. No redraw is asked
  // for because _model_look follows in every case.
  _onizleme_geri_al(false);
  std::string emote;
  // Clothes go into _look, while an emote is only remembered, as it is played and not worn. If a
  // set lists several, the last one plays.
  for (const Json& p : parts_of(s)) {
    if (!p.is_array() || p.size() < 2) continue;
    const std::string cat = str_of(p[0]), id = str_of(p[1]);
    if (cat == "hareket")
      emote = id;
    else if (!cat.empty())
      _look[cat] = id;
  }
  _preview_item = emote;
  // The model is dressed before the emote starts, so the emote plays on the finished look.
  _model_look();
  if (!emote.empty() && _model) _model->play_emote(emote);
  _pending = {"set", s.value("k", "")};
  _refresh_selection();
}
