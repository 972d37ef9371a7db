// The store's wardrobe: prices, ownership, the colour and item grids, trying on, the action bar,
// leaving and saving the look.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/core/telemetri.h"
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

// Pictures and colour chips on the cards pass mouse events on to the Button they sit on, which
// would otherwise miss presses there.
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }

// The local date, such as 2024-03-09, picks the fallback deals. The showcase's fallback countdown
// also runs on local time, so both turn over at the same midnight.
std::string today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string str_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
int int_of(const Json& v) { return v.is_number() ? static_cast<int>(v.get<double>()) : 0; }

}  // namespace

// --- prices and ownership ------------------------------------------------------------------------------

Character::Json Character::_server_deals() const {
  Json rows = Json::array();
  if (auto* a = account.get()) {
    for (const Json& r : kayit::Eco{a->eco}.firsatlar()) {
      // Rows that are too short, or whose category or id is not a non-empty string, are dropped
      // one by one; the rest still show.
      if (!r.is_array() || r.size() < 5) continue;
      const std::string kat = str_of(r[0]), id = str_of(r[1]);
      if (kat.empty() || id.empty()) continue;
      // The name is put in third, so the account's fields 2, 3 and 4 become 3, 4 and 5. A record
      // [c, i, 400, 25, 300] turns into [c, i, name, 400, 25, 300], with the price now at index 5.
      rows.push_back({kat, id, Catalog::item_name(kat, id), int_of(r[2]), int_of(r[3]), int_of(r[4])});
    }
  }
  // The catalog's deals for the date are used when the account gives no usable row, so the two
  // sources are never mixed.
  if (rows.empty())
    for (const Catalog::Deal& d : Catalog::daily_deals(today())) rows.push_back(d);
  return rows;
}

// A deal on the item beats the catalog price. An item listed at 400 with a deal at 300 costs 300,
// and both the cards and the buy button ask here.
int Character::_price_now(const std::string& cat, const std::string& id) const {
  for (const Json& r : _server_deals())
    if (r[0] == cat && r[1] == id) return int_of(r[5]);
  return Catalog::price(cat, id);
}

std::string Character::_rarity_of(const std::string& cat, const std::string& id) const {
  // Rarity follows the full catalog price, so a deal does not make an item look more common.
  return NADIR_KEYS[_rarity_index(Catalog::price(cat, id))];
}

bool Character::_owns(const std::string& cat, const std::string& id) const {
  // Ownership may come from several places and one is enough: the profile, the account's record,
  // or the keys kept in _yeni_alinan. Without a profile, free items count as owned.
  if (profile && profile->owns(cat, id)) return true;
  if (!profile && Catalog::price(cat, id) == 0) return true;
  // The record is asked only about items with a price, and only once it is an object that holds
  // the list, since the lookup by key needs both.
  if (auto* a = account.get(); a && a->eco.is_object() && a->eco.contains("sahip") &&
                               Catalog::price(cat, id) > 0 && Catalog::owns(cat, id, a->eco["sahip"]))
    return true;
  return _yeni_alinan.count(Catalog::owned_key(cat, id)) > 0;
}

int Character::_gems() const { return profile ? profile->gems : 0; }

Character::Json Character::_saved_look() const {
  // Both the stored look and the default pass through sanitize, so callers get the same form
  // whether or not a profile exists.
  return Catalog::sanitize(profile ? profile->look : Catalog::DEFAULT_LOOK);
}

// The look being tried, with each item that is not owned swapped for the saved one. A tried coat
// that is not owned goes back to the saved coat, while an owned hat stays.
Character::Json Character::_owned_look() const {
  Json look = _look;
  const Json saved = _saved_look();
  for (const std::string& slot : ITEM_SLOTS) {
    // Only slots that hold a string are checked. Colours are stored as numbers, so a newly chosen
    // one passes through untouched.
    if (!look.contains(slot) || !look[slot].is_string()) continue;
    if (!_owns(slot, look[slot].get<std::string>())) look[slot] = saved.value(slot, Json());
  }
  return look;
}

// Ends a try-on: unowned items leave _look and a previewed emote stops. With uygula false the
// model is not redrawn, and the caller must do it when the result is true.
bool Character::_onizleme_geri_al(bool uygula) {
  const Json owned = _owned_look();
  // Compared before _look is overwritten; afterwards the two would be equal and the change would
  // go unnoticed.
  const bool changed = owned != _look;
  _look = owned;
  if (!_preview_item.empty()) {
    if (_model) _model->stop_emote();
    _preview_item.clear();
  }
  if (changed && uygula) _model_look();
  return changed;
}

// Trying on something unowned does not count as a change, because it is taken out before the
// comparison. Both sides are sanitized, so a difference in form alone does not raise the save
// question.
bool Character::_dirty() const { return Catalog::sanitize(_owned_look()) != _saved_look(); }

// --- grids --------------------------------------------------------------------------------------------

void Character::_fill_color_grid(const std::string& key) {
  std::vector<std::string> palette;
  if (key == "ten")
    for (auto c : Catalog::SKIN) palette.emplace_back(c);
  else if (key == "sac_renk")
    for (auto c : Catalog::HAIR_COLORS) palette.emplace_back(c);
  else
    for (auto c : Catalog::EYE_COLORS) palette.emplace_back(c);
  const bool hair = key == "sac_renk";
  auto* g = _new_grid(hair ? 150 : 110);
  // The current colour is an index into the palette, and a look without the key marks swatch 0.
  const int current = _look.value(key, 0);
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const Color col = Color::html(palette[i]);
    auto* b = g->make_child<eng::Button>();
    b->set_name("renk_" + std::to_string(i));
    b->set_extra("kat", key);
    b->set_extra("id", std::to_string(i));
    b->set_focus_mode(eng::FocusMode::NONE);
    b->set_custom_minimum_size(Vec2(0, hair ? 170 : 96));
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    auto s = UI::flat(hair ? Color::html("#1b1e25") : col, Color(0, 0, 0, 0.5f), UI::R_ORTA);
    if (i == current) {
      s->border_color = UI::AMBER;
      s->set_border_width_all(5);
      s->shadow_color = Color(UI::AMBER.r, UI::AMBER.g, UI::AMBER.b, 0.55f);
      s->shadow_size = 14;
    } else {
      s->set_border_width_all(2);
      s->shadow_color = Color(0, 0, 0, 0.4f);
      s->shadow_size = 4;
    }
    // All five states share one style, so hovering or pressing cannot hide the amber border of the
    // chosen colour.
    for (const char* st : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(st, s);
    if (hair) {
      auto* pic = b->make_child<eng::TextureRect>();
      pic->set_name("thumb");
      pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
      pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
      pic->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
      pic->set_offset(eng::SIDE_LEFT, 6);
      pic->set_offset(eng::SIDE_TOP, 6);
      pic->set_offset(eng::SIDE_RIGHT, -6);
      pic->set_offset(eng::SIDE_BOTTOM, -22);
      ignore(pic);
      // Each hair swatch is drawn on the look being tried, with only the colour index differing,
      // so the player sees their own hairstyle in that colour.
      if (_thumbs) _thumbs->request(_look, "sac_renk", std::to_string(i), pic);
      auto* chip = b->make_child<eng::Panel>();
      chip->set_name("renk");
      chip->add_theme_stylebox_override("panel", UI::flat(col, col.darkened(0.3f), 6));
      chip->set_anchors_preset(eng::LayoutPreset::BOTTOM_WIDE);
      chip->set_offset(eng::SIDE_LEFT, 12);
      chip->set_offset(eng::SIDE_RIGHT, -12);
      chip->set_offset(eng::SIDE_TOP, -18);
      chip->set_offset(eng::SIDE_BOTTOM, -8);
      ignore(chip);
    }
    // The key is captured by value, as the parameter it comes from is a reference that may be gone
    // when the button is pressed.
    b->pressed.connect(this, [this, key, i] {
      UI::tik();
      _look[key] = i;
      _apply();
    });
  }
  _close_up = true;
  _place_camera();
}

std::unique_ptr<eng::Button> Character::_shop_card(const std::string& cat, const std::string& id,
                                                   const std::string& title, bool selected, float h) {
  // Categories in RENKLI get thumbnails drawn from the look being tried, so unsaved colours show
  // on them; the others are drawn from the saved look.
  const bool follows = std::find(Thumbs::RENKLI.begin(), Thumbs::RENKLI.end(), cat) != Thumbs::RENKLI.end();
  auto b = item_card(cat, id, title, _rarity_of(cat, id), _thumbs, follows ? _look : _saved_look(), h);
  auto* foot = dynamic_cast<eng::Control*>(UI::part(b.get(), "foot"));
  const int full_price = Catalog::price(cat, id);
  const int now = _price_now(cat, id);
  if (!_owns(cat, id)) {
    card_lock(b.get());
    if (_wished(cat, id)) card_heart(b.get());
    // The old price appears only for a real reduction: 400 against 300 shows both, equal prices
    // show one.
    if (now < full_price) foot->add_child(_old_price(full_price));
    price_row(foot, now, _gems() >= now);
  } else if (cat != "hareket" && _look.value(cat, "") == id) {
    // Reached only for owned items, so a tried-on item that is not owned shows its price and not
    // this pill.
    foot->add_child(Ekran::pill("GİYİLİ", UI::AMBER, UI::FS_KUCUK));
  } else if (full_price > 0) {
    // An owned item that cost nothing gets no pill at all, since everyone has it.
    foot->add_child(Ekran::pill("SENDE", UI::YESIL, UI::FS_KUCUK));
  }
  set_card_selected(b.get(), selected);
  return b;
}

void Character::_fill_item_grid() {
  auto* g = _new_grid(168);
  if (const Catalog::Category* c = Catalog::category(_cat)) {
    for (const Catalog::Item& it : c->items) {
      const std::string id(it.id);
      // An emote is never part of _look, so its selection comes from _preview_item.
      const bool selected = _cat == "hareket" ? _preview_item == id : _look.value(_cat, "") == id;
      auto* b = g->add_child(_shop_card(_cat, id, std::string(it.name), selected));
      b->pressed.connect(this, [this, id] { _pick(id); });
    }
  }
  if (_anim) Ekran::stagger(g, 0.02f);
  static const std::vector<std::string> full_figure = {"govde", "kiyafet", "hareket"};
  // The categories listed above need the whole body in view; the others get the close camera.
  _close_up = std::find(full_figure.begin(), full_figure.end(), _cat) == full_figure.end();
  _place_camera();
  // Runs after the general placement, so that the camera ends on the chosen tattoo.
  if (_cat == "dovme") _focus_tattoo(_look.value("dovme", "yok"));
}

// --- trying on ----------------------------------------------------------------------------------------

void Character::_pick(const std::string& id) {
  _play("kumas", -4.0f);
  // The earlier try-on is undone first, so only one unowned item is worn at a time. Owned items
  // picked before stay on.
  const bool changed = _onizleme_geri_al(false);
  if (_cat == "hareket") {
    _preview_item = id;
    // _apply does not redraw the model for emotes, so the clothes just taken off have to be
    // redrawn here, before the emote plays.
    if (changed) _model_look();
    if (_model) _model->play_emote(id);
  } else {
    _preview_item.clear();
    _look[_cat] = id;
  }
  _pending = {_cat, id};
  _apply();
  if (_cat == "dovme") _focus_tattoo(id);
}

void Character::_apply() {
  // Emotes leave the look alone, so the redraw is skipped for that category; the selection is
  // refreshed either way.
  if (_cat != "hareket") _model_look();
  _refresh_selection();
}

// --- the action bar -----------------------------------------------------------------------------------

void Character::_build_action_bar(eng::Control* parent) {
  auto* box = parent->add_child(Ekran::row_box(Color(0, 0, 0, 0), {16, 8, 8, 8}));
  box->set_name("eylem");
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(12);

  auto* texts = row->make_child<eng::VBoxContainer>();
  texts->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  texts->set_separation(-2);
  texts->set_alignment(eng::BoxAlignment::CENTER);
  _sel_box = texts;
  _sel_name = texts->add_child(UI::title("", UI::FS_ORTA, UI::METIN));
  _sel_name->set_name("secim");
  _sel_name->set_auto_translate(false);
  _sel_name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _sel_name->set_clip_contents(true);
  eng::Ref<eng::Label> nref(_sel_name);
  _sel_name->resized.connect(_sel_name, [nref] {
    // The text is fitted again at each new size, with 4 px to spare. Widths of 10 or less are
    // skipped, as the label has no useful room then.
    if (auto* l = nref.get(); l && l->get_size().x > 10) UI::sigdir(l, l->get_size().x - 4);
  });
  _sel_sub = texts->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK));
  _sel_sub->set_name("alt");
  _sel_sub->set_auto_translate(false);

  _wish_btn = row->add_child(UI::button("", "ikincil", UI::DOKUNMA, UI::FS_ORTA, "", UI::DOKUNMA));
  _wish_btn->set_name("istek");
  auto* heart = _wish_btn->make_child<Heart>();
  heart->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  heart->set_offset(eng::SIDE_LEFT, 14);
  heart->set_offset(eng::SIDE_RIGHT, -14);
  heart->set_offset(eng::SIDE_TOP, 12);
  heart->set_offset(eng::SIDE_BOTTOM, -14);
  anim::pivot_centre(heart);
  _wish_heart = heart;
  _wish_btn->pressed.connect(this, [this] { _toggle_wish(); });

  _gift_btn = row->add_child(UI::icon_button("gift", "ikincil", UI::DOKUNMA));
  _gift_btn->set_name("hediye");
  _gift_btn->pressed.connect(this, [this] { _gift_open(); });

  _buy_btn = row->add_child(UI::button("0", "yesil", UI::DOKUNMA, UI::FS_ORTA, "elmas", 210));
  _buy_btn->set_name("satin_al");
  _buy_btn->pressed.connect(this, [this] { _on_buy_pressed(); });

  _save_btn = row->add_child(UI::button("KAYDET", "ana", UI::DOKUNMA, UI::FS_ORTA, "", 180));
  _save_btn->set_name("kaydet");
  _save_btn->pressed.connect(this, [this] { _save(); });
}

void Character::_update_action() {
  // The method can be called before the bar is built. After this test the bar's other controls are
  // used unchecked, as _build_action_bar makes them together.
  if (!_buy_btn) return;
  // The optional buttons are hidden first and each case below shows its own, so an early return
  // leaves nothing over from the last selection.
  _wish_btn->hide();
  _gift_btn->hide();
  _buy_btn->hide();
  const bool any = !_pending[0].empty();
  _sel_box->set_visible(any);
  if (!any) return;
  auto set_price = [this](int price) {
    _buy_btn->show();
    _buy_btn->set_disabled(false);
    // With 250 gems and a price of 300 the text says the gems fall short, but the button stays
    // enabled and the press still reaches _on_buy_pressed.
    UI::set_button_text(_buy_btn, _gems() < price ? std::string("ELMAS YETMİYOR") : Ekran::sayi(price));
  };
  if (_pending[0] == "set") {
    const Json s = _set_by_key(_pending[1]);
    // The pending key may no longer be among the sets after a new record arrives; the text is then
    // hidden too.
    if (s.empty()) {
      _sel_box->hide();
      return;
    }
    _sel_name->set_text(Dil::t(s.value("ad", "")));
    _sel_name->set_font_color(UI::rarity_color(set_rarity(s)).lightened(0.2f));
    char buf[96];
    const Json parts = s.contains("parcalar") && s["parcalar"].is_array() ? s["parcalar"] : Json::array();
    std::snprintf(buf, sizeof buf, Dil::t("SET  ·  %d parça").c_str(), static_cast<int>(parts.size()));
    _sel_sub->set_text(buf);
    // A fully owned set has nothing left to buy, so only its name and part count remain.
    if (s.value("hepsi_sende", false)) return;
    set_price(int_of(s.value("fiyat", Json(0))));
    return;
  }
  const std::string& cat = _pending[0];
  const std::string& id = _pending[1];
  const int full_price = Catalog::price(cat, id);
  _sel_name->set_text(Dil::t(Catalog::item_name(cat, id)));
  _sel_name->set_font_color(UI::rarity_color(_rarity_of(cat, id)).lightened(0.2f));
  std::string sub = Dil::t(Catalog::category_name(cat));
  // Free items get neither a rarity label nor the gift button. The gift is offered before the
  // ownership test, so it is there for owned items as well.
  if (full_price > 0) {
    sub = Dil::t(Catalog::rarity(full_price).label) + "  ·  " + sub;
    _gift_btn->show();
  }
  _sel_sub->set_text(sub);
  if (_owns(cat, id)) return;
  _wish_btn->show();
  // The field is written directly, so the heart has to be told to redraw.
  _wish_heart->on = _wished(cat, id);
  _wish_heart->queue_redraw();
  set_price(_price_now(cat, id));
}

// --- leaving ------------------------------------------------------------------------------------------

void Character::_back() {
  if (_opening || _closing) return;
  // Leaving with only unowned items tried on asks nothing, as _dirty ignores them.
  if (!_dirty()) {
    _close(false);
    return;
  }
  auto m = UI::modal("ÇIKIŞ", 560);
  auto* q = m->body->add_child(UI::label("Değişiklikler kaydedilsin mi?", UI::FS_METIN, UI::METIN, true));
  q->set_autowrap_mode(eng::AutowrapMode::WORD);
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(12);
  auto* no = row->add_child(UI::button("KAYDETME", "tehlike", UI::DOKUNMA, UI::FS_ORTA, "", 210));
  auto* yes = row->add_child(UI::button("KAYDET", "ana", UI::DOKUNMA, UI::FS_ORTA, "", 210));
  UI::Modal* mp = add_child(std::move(m));
  _dialog = mp;
  eng::Ref<UI::Modal> mr(mp);
  // The dialog is reached through a checked Ref. Not saving needs no undo, since the profile is
  // written only in _save.
  no->pressed.connect(this, [this, mr] {
    if (auto* d = mr.get()) d->close();
    _close(false);
  });
  yes->pressed.connect(this, [this, mr] {
    if (auto* d = mr.get()) d->close();
    _save();
  });
}

void Character::_save() {
  if (_closing) return;
  bool stripped = false;
  // Has to run before _look is replaced below, while the unowned items are still in it; the answer
  // decides whether the player is told about them.
  for (const std::string& slot : ITEM_SLOTS)
    if (_look.contains(slot) && _look[slot].is_string() && !_owns(slot, _look[slot].get<std::string>()))
      stripped = true;
  _look = _owned_look();
  if (profile) {
    profile->look = Catalog::sanitize(_look);
    profile->save();
  }
  if (stripped) {
    _model_look();
    _toast("Satın alınmamış parçalar çıkarıldı", 1.6f, "bilgi");
    // Keeps _back and _save from acting during the wait of 1.2 seconds, in which the player sees
    // the items come off and can read the message.
    _closing = true;
    // The lambda captures nothing and takes the Ref as a parameter, because a coroutine keeps its
    // parameters in its own frame, while captures would die with the lambda object.
    start([](eng::Ref<Character> self) -> eng::Task<void> {
      co_await eng::seconds(1.2);
      if (auto* s = self.get()) {
        // _close returns at once while _closing is set, so the flag is lowered just before the
        // call, which raises it again.
        s->_closing = false;
        s->_close(true);
      }
    }(eng::Ref<Character>(this)));
    return;
  }
  _toast("Kaydedildi", 1.2f, "basari");
  _close(true);
}

void Character::_close(bool saved) {
  // Lets only the first call through, so the closing animation runs once and closed is emitted
  // once.
  if (_closing || !_kok || is_queued_for_deletion()) return;
  _closing = true;
  Telemetri::ekran("menu");
  eng::Ref<Character> self(this);
  Ekran::outro(_kok, [self, saved] {
    auto* s = self.get();
    // Checked again because the screen may have been removed while the animation ran.
    if (!s || s->is_queued_for_deletion()) return;
    // Listeners hear whether the look was saved while the screen still exists; it is queued for
    // deletion only afterwards.
    s->closed.emit(saved);
    s->queue_free();
  });
}
