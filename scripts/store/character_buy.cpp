// The store's purchases of items and sets, the wish list and gifts to friends. The account server
// decides every one; the screen asks, waits for the answer and shows it.
#include <algorithm>
#include <chrono>
#include <cstdio>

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
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

// Returns an empty string for any value that is not a JSON string, so a malformed field does not
// throw. Callers that need a real id or category have to treat the empty string as missing.
std::string str_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Reads through double so that whole and fractional numbers are both accepted, and the cast drops
// the fraction: 9.9 becomes 9. A value that is not a number counts as 0.
int int_of(const Json& v) { return v.is_number() ? static_cast<int>(v.get<double>()) : 0; }

// Gives the part rows of a set by value, and an empty array when the set or its "parcalar" field
// has the wrong shape. Callers can therefore loop over the result without a check, and the copy
// lives as long as the loop.
Json parts_of(const Json& s) {
  return s.is_object() && s.contains("parcalar") && s["parcalar"].is_array() ? s["parcalar"] : Json::array();
}

std::int64_t clock_ms() {
  // Account::saat, when set, replaces the clock. The fallback is the steady clock, which does not
  // jump when the system time is changed. The value has no fixed starting point, so just the
  // difference between two readings has a meaning.
  if (Account::saat) return static_cast<std::int64_t>(Account::saat());
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The client's own failure texts are translation keys; the account client's are shown texts.
std::string fmt_s(const std::string& f, const std::string& v) {
  // The result is cut at 255 bytes. The format has to hold exactly one %s, since one string is
  // passed.
  char buf[256];
  std::snprintf(buf, sizeof buf, f.c_str(), v.c_str());
  return buf;
}

// Compares the raw Turkish keys, so these two literals must stay identical to the ones used where
// the failures are raised. The purchase and gift code uses the answer to decide whether a toast
// text still has to be translated.
bool own_text(const std::string& m) { return m == "Sunucuya bağlanılamadı" || m == "Sunucu yanıt vermedi"; }

std::unique_ptr<eng::HBoxContainer> button_row(eng::BoxAlignment a) {
  auto r = std::make_unique<eng::HBoxContainer>();
  r->set_alignment(a);
  r->set_separation(12);
  return r;
}

}  // namespace

// The buy dialogs' "VAZGEÇ" / "SATIN AL" row: shows the dialog, and the confirm runs `on_ok` with
// the dialog and its button (the purchase wait closes the one and locks the other).
void Character::_buy_dialog(std::unique_ptr<UI::Modal> m, eng::BoxAlignment align, float ok_w,
                            std::function<void(eng::Ref<UI::Modal>, eng::Ref<eng::Button>)> on_ok) {
  // The row is filled before the modal is moved into the tree. The raw button pointers stay good
  // after that move, because moving a unique_ptr does not move the object it owns.
  auto* buttons = m->body->add_child(button_row(align));
  auto* no = buttons->add_child(UI::button("VAZGEÇ", "ikincil", UI::DOKUNMA, UI::FS_ORTA, "", 180));
  auto* ok = buttons->add_child(UI::button("SATIN AL", "yesil", UI::DOKUNMA, UI::FS_ORTA, "elmas", ok_w));
  ok->set_name("onay");
  UI::Modal* mp = add_child(std::move(m));
  _dialog = mp;
  // The handlers keep Refs rather than raw pointers, because the purchase coroutine goes on using
  // the dialog and the button after its wait, when they may be gone. Each use asks get() again and
  // skips a null.
  eng::Ref<UI::Modal> mr(mp);
  eng::Ref<eng::Button> okr(ok);
  no->pressed.connect(this, [mr] {
    if (auto* d = mr.get()) d->close();
  });
  ok->pressed.connect(this, [mr, okr, on_ok = std::move(on_ok)] { on_ok(mr, okr); });
}

// Returns a copy, or an empty array without an account. _toggle_wish relies on this: it reads the
// old list while it builds the new one and then overwrites the record.
Character::Json Character::_wishlist() const {
  if (auto* a = account.get()) return kayit::liste(a->eco, "istek");
  return Json::array();
}

// Wishes are stored as the combined key that Catalog::owned_key makes from category and id, so the
// comparison has to use that key and not the bare id. Entries that are not strings are skipped.
bool Character::_wished(const std::string& cat, const std::string& id) const {
  const std::string key = Catalog::owned_key(cat, id);
  for (const Json& w : _wishlist())
    if (w.is_string() && w.get<std::string>() == key) return true;
  return false;
}

// --- the buy button -------------------------------------------------------------------------------------

void Character::_on_buy_pressed() {
  // _pending holds two strings: a category and an item id, or the word "set" and the key of the
  // set. Two empty strings mean that nothing is chosen.
  const bool set = _pending[0] == "set";
  // With nothing chosen the price stays 0 and the gem check lets it through; _buy then returns on
  // the empty category.
  int price = 0;
  if (set) {
    price = int_of(_set_by_key(_pending[1]).value("fiyat", Json(0)));
  } else if (!_pending[0].empty()) {
    price = _price_now(_pending[0], _pending[1]);
  }
  if (_gems() < price) {
    _play("hata", -6.0f);
    return;
  }
  // Both branches just open a confirmation dialog. The request to the server leaves from _do_buy
  // or _do_buy_set after the player confirms.
  if (set)
    _buy_set(_set_by_key(_pending[1]));
  else
    _buy();
}

// --- one item -------------------------------------------------------------------------------------------

void Character::_buy() {
  // Copies the choice, because the dialog's handler runs later, when _pending may name something
  // else. The handler captures these copies, so it buys the item the dialog shows.
  const std::string cat = _pending[0], id = _pending[1];
  if (cat.empty() || cat == "set" || _owns(cat, id)) return;
  const int now = _price_now(cat, id);
  if (_gems() < now) return;
  // The full price is kept beside the current one for two uses: the crossed-out price during a
  // discount, and the rarity label, which is looked up by full price so that a discount does not
  // move the item to another tier.
  const int full_price = Catalog::price(cat, id);
  const std::string rarity = _rarity_of(cat, id);

  auto m = UI::modal("SATIN AL", 600);
  m->set_name("satin_al_penceresi");
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_separation(24);
  auto card = item_card(cat, id, Catalog::item_name(cat, id), rarity, _thumbs, _saved_look(), 230);
  card->set_custom_minimum_size(Vec2(176, 230));
  card->set_h_size_flags(eng::SIZE_FILL);
  // The card serves as a picture here. Disabling it and ignoring the mouse keep it from acting as
  // a shop card inside the dialog.
  card->set_disabled(true);
  card->set_mouse_filter(eng::MouseFilter::IGNORE);
  set_card_selected(card.get(), true);
  row->add_child(std::move(card));
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_separation(12);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* pill = col->add_child(Ekran::pill(std::string(Catalog::rarity(full_price).label), UI::rarity_color(rarity),
                                          UI::FS_KUCUK));
  pill->set_h_size_flags(eng::SIZE_SHRINK_BEGIN);
  auto* name = col->add_child(UI::title(Catalog::item_name(cat, id), UI::FS_BUYUK, UI::METIN));
  name->set_autowrap_mode(eng::AutowrapMode::WORD);
  auto* prices = col->make_child<eng::HBoxContainer>();
  prices->set_separation(8);
  // The old price appears when there is a real discount: with 80 now and 100 full both are shown,
  // with 100 and 100 just one.
  if (now < full_price) prices->add_child(_old_price(full_price, UI::FS_METIN));
  // The true says that the player can afford the price, which the gem check at the top of the
  // method has already established.
  price_row(prices, now, true, UI::FS_BUYUK);
  char buf[160];
  std::snprintf(buf, sizeof buf, Dil::t("%s elmasa satın al?").c_str(), Ekran::sayi(now).c_str());
  // The label starts empty because the sentence is already translated and has its number filled
  // in; _fixed then puts the finished text in.
  auto* q = _fixed(col->add_child(UI::label("", UI::FS_METIN, UI::METIN_SOLUK)), buf);
  q->set_autowrap_mode(eng::AutowrapMode::WORD);

  _buy_dialog(std::move(m), eng::BoxAlignment::END, 230, [this, cat, id](eng::Ref<UI::Modal> mr, eng::Ref<eng::Button> okr) {
    start(_do_buy(mr, okr, cat, id));
  });
}

// Runs one purchase from confirmation to result: it locks the button, listens for the answer,
// sends the request, waits frame by frame, then closes the dialog and shows the outcome. The
// strings are taken by value because the coroutine outlives the handler that started it.
eng::Task<void> Character::_do_buy(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> ok, std::string cat, std::string id) {
  eng::Ref<Account> acc(account.get());
  // Checked before the button is locked, so with no connection the dialog stays open and the
  // player can press again later.
  if (!acc || !acc->connected) {
    _play("hata", -4.0f);
    _toast("Sunucuya bağlanılamadı", 2.2f, "hata");
    co_return;
  }
  if (auto* b = ok.get()) {
    // A disabled button means a purchase from this dialog is already under way, so a second press
    // ends here and sends nothing.
    if (b->is_disabled()) co_return;
    b->set_disabled(true);
    UI::set_button_text(b, "...");
  }
  const int price = _price_now(cat, id);
  // The answer is held in a shared_ptr that the signal handler copies, so handler and coroutine
  // refer to the same slot whichever of them ends first. An empty optional means no answer yet.
  auto result = std::make_shared<std::optional<std::pair<bool, std::string>>>();
  // Disconnects the handler when the coroutine ends, on whichever path. Without it each purchase
  // would leave one more listener on the account. The check on acc covers an account that went
  // away during the wait.
  struct Listening {
    eng::Ref<Account> acc;
    eng::ConnectionId id;
    ~Listening() {
      if (acc) acc->purchase_result.disconnect(id);
    }
  } listening{acc, acc->purchase_result.connect([result](bool ok, std::string msg) {
    // The first answer is kept and later ones are ignored. The handler is connected before buy()
    // is called, so even an answer that comes during that call is caught.
    if (!*result) *result = std::make_pair(ok, std::move(msg));
  })};
  // Every purchase says "firsat" with the price the player was shown; the server prices it.
  acc->buy(cat, id, true, price);
  // The loop below ends on an answer, on the loss of the account or after BEKLEME_MS. The last two
  // leave the result empty, which counts as a failure with the "no reply" text.
  const std::int64_t t0 = clock_ms();
  while (!*result && acc && static_cast<double>(clock_ms() - t0) < BEKLEME_MS) co_await eng::next_frame();
  const bool success = *result && (*result)->first;
  std::string text = *result ? (*result)->second : std::string("Sunucu yanıt vermedi");
  if (auto* d = m.get()) d->close();
  if (success) {
    // Remembers the purchase until the account record catches up; _on_economy empties this set. It
    // must come before _refresh_selection below, which rebuilds the list.
    _yeni_alinan.insert(Catalog::owned_key(cat, id));
    _play("kasa/satin_al", 0.0f);
    _play("odul", -6.0f);
    auto pic = std::make_unique<eng::TextureRect>();
    pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    if (_thumbs) _thumbs->request(_saved_look(), cat, id, pic.get());
    const int full_price = Catalog::price(cat, id);
    StoreFx::reward_popup(this, "SATIN ALINDI!", Catalog::item_name(cat, id),
                          std::string(Catalog::rarity(full_price).label), UI::rarity_color(_rarity_of(cat, id)),
                          std::move(pic));
    // A "hareket" item is not part of the look, so it is not put on. Other categories replace what
    // the preview wears in that slot.
    if (cat != "hareket") {
      _look[cat] = id;
      _model_look();
    }
  } else {
    _play("hata", -4.0f);
    if (text.empty()) text = "Satın alınamadı";
    // The last argument marks a text that is ready to show. It is true for a message from the
    // account and false for the client's own keys, which still need translation.
    _toast(text, 2.4f, "hata", !own_text(text) && text != "Satın alınamadı");
  }
  _refresh_selection();
}

// --- one set --------------------------------------------------------------------------------------------

void Character::_buy_set(const Json& s) {
  // Nothing opens for an unknown or empty set, nor for one whose "hepsi_sende" flag says the
  // player has it all.
  if (!s.is_object() || s.empty() || s.value("hepsi_sende", false)) return;
  const std::string rarity = set_rarity(s);
  auto m = UI::modal("SET SATIN AL", 720);
  m->set_name("set_penceresi");
  _fixed(m->body->add_child(UI::title("", UI::FS_BUYUK, UI::rarity_color(rarity).lightened(0.25f), true)),
         Dil::t(s.value("ad", "")));
  auto* parts = m->body->add_child(button_row(eng::BoxAlignment::CENTER));
  bool any_owned = false;
  for (const Json& p : parts_of(s)) {
    // A part row is read by position: category, id, a number for the picture, and the owned flag.
    // Four entries are needed because p[3] is read below; shorter rows are left out of the dialog.
    if (!p.is_array() || p.size() < 4) continue;
    const std::string cat = str_of(p[0]), id = str_of(p[1]);
    const bool owned = p[3].is_boolean() && p[3].get<bool>();
    any_owned = any_owned || owned;
    auto* c = parts->make_child<eng::VBoxContainer>();
    c->set_separation(4);
    auto* pic = c->add_child(_part_pic(cat, id, owned, int_of(p[2])));
    pic->set_custom_minimum_size(Vec2(130, 130));
    pic->set_v_size_flags(eng::SIZE_FILL);
    auto* l = c->add_child(UI::label(Catalog::item_name(cat, id), UI::FS_KUCUK, UI::METIN, true));
    l->set_custom_minimum_size(Vec2(130, 0));
    l->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    l->set_clip_contents(true);
    // Parts the player already has are faded, and they also switch on the note under the price
    // saying that they were deducted.
    if (owned) anim::set_alpha(c, 0.55f);
  }
  auto* prices = m->body->add_child(button_row(eng::BoxAlignment::CENTER));
  prices->set_separation(8);
  prices->add_child(_old_price(int_of(s.value("toplam", Json(0))), UI::FS_METIN));
  const int fiyat = int_of(s.value("fiyat", Json(0)));
  price_row(prices, fiyat, true, UI::FS_BUYUK);
  char buf[32];
  // In the untranslated format %% prints one percent sign and %d the number, so a discount of 25
  // reads "-%25", with the sign in front as Turkish writes it.
  std::snprintf(buf, sizeof buf, Dil::t("-%%%d").c_str(), int_of(s.value("indirim", Json(0))));
  auto* off = prices->add_child(Ekran::pill(buf, UI::KIRMIZI, UI::FS_KUCUK));
  off->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (auto* l = off->find_child_of_type<eng::Label>()) l->set_auto_translate(false);
  if (any_owned) m->body->add_child(UI::label("Sendekiler düşüldü", UI::FS_KUCUK, UI::YESIL, true));
  // The whole set is captured by copy, so the purchase uses the key and price shown here even if
  // the list behind the dialog is rebuilt.
  _buy_dialog(std::move(m), eng::BoxAlignment::CENTER, 240, [this, s](eng::Ref<UI::Modal> mr, eng::Ref<eng::Button> okr) {
    start(_do_buy_set(mr, okr, s));
  });
}

eng::Task<void> Character::_do_buy_set(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> ok, Json s) {
  // Same lock as for a single item: the first press disables the button and later ones return at
  // once.
  if (auto* b = ok.get()) {
    if (b->is_disabled()) co_return;
    b->set_disabled(true);
    UI::set_button_text(b, "...");
  }
  const std::string k = s.value("k", "");
  const int fiyat = int_of(s.value("fiyat", Json(0)));
  Json d = {{"t", "set_al"}, {"k", k}, {"fiyat", fiyat}};
  std::string cevap = "set_alindi";
  // islem_bekle gets the request and the name of the reply that means success. It gives back a
  // pair: whether it succeeded, and the reply, which is read below for the failure text.
  const Sonuc r = co_await islem_bekle(this, account.get(), std::move(d), std::move(cevap));
  const bool success = r.first;
  const Json& reply = r.second;
  // The player may have closed the dialog during the wait, so it is closed here if it still exists
  // and is not already closing.
  if (auto* d = m.get(); d && !d->kapaniyor()) d->close();
  if (success) {
    for (const Json& p : parts_of(s))
      if (p.is_array() && p.size() >= 2) _yeni_alinan.insert(Catalog::owned_key(str_of(p[0]), str_of(p[1])));
    _play("kasa/satin_al", 0.0f);
    _play("odul", -6.0f);
    const std::string rarity = set_rarity(s);
    // The position of the rarity in NADIR_KEYS is used as the index into Catalog::RARITY, so the
    // two tables must keep the same order.
    const int tier = static_cast<int>(std::find(NADIR_KEYS.begin(), NADIR_KEYS.end(), rarity) - NADIR_KEYS.begin());
    auto pic = std::make_unique<eng::TextureRect>();
    pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    for (const Json& p : parts_of(s)) {
      if (!p.is_array() || p.size() < 2) continue;
      const std::string cat = str_of(p[0]);
      // The popup shows the first part that is neither "hareket" nor "dovme": a set of hareket,
      // dovme and sapka is pictured by its sapka. The break after the request stops at that one,
      // since there is a single picture to fill.
      if (cat == "hareket" || cat == "dovme") continue;
      if (_thumbs) _thumbs->request(Json(_look), cat, str_of(p[1]), pic.get());
      break;
    }
    StoreFx::reward_popup(this, "SET ALINDI!", s.value("ad", ""), std::string(Catalog::RARITY[tier].label),
                          UI::rarity_color(rarity), std::move(pic));
    // Puts the set on the preview, one slot per category. If two parts share a category the later
    // one wins. The model is updated once, after the loop.
    for (const Json& p : parts_of(s))
      if (p.is_array() && p.size() >= 2 && str_of(p[0]) != "hareket" && !str_of(p[0]).empty())
        _look[str_of(p[0])] = str_of(p[1]);
    _model_look();
  } else {
    _play("hata", -4.0f);
    // Uses the server's message when the reply carries one as a string, and otherwise the client's
    // general failure key.
    std::string text = reply.is_object() && reply.contains("m") && reply["m"].is_string()
                           ? reply["m"].get<std::string>()
                           : std::string("Satın alınamadı");
    const bool hazir = !own_text(text) && text != "Satın alınamadı";
    _toast(text, 2.4f, "hata", hazir);
  }
  _refresh_selection();
}

// --- the wish list --------------------------------------------------------------------------------------

void Character::_toggle_wish() {
  auto* a = account.get();
  // Sets cannot be wished for, and without an account there is no record to change.
  if (_pending[0].empty() || _pending[0] == "set" || !a) return;
  if (!a->connected) {
    _toast("Sunucuya bağlanılamadı", 2.0f, "hata");
    return;
  }
  const std::string cat = _pending[0], id = _pending[1];
  const bool add = !_wished(cat, id);
  const std::string key = Catalog::owned_key(cat, id);
  // The list is rebuilt without the key, which also drops duplicates of it, and the key is
  // appended when adding. An added item therefore appears once, at the end.
  Json list = Json::array();
  for (const Json& w : _wishlist())
    if (!(w.is_string() && w.get<std::string>() == key)) list.push_back(w);
  if (add) list.push_back(key);
  // Indexing a JSON value such as an array or a number with a string key throws, so a record that
  // is not an object is replaced by an empty one first.
  if (!a->eco.is_object()) a->eco = Json::object();
  a->eco["istek"] = list;
  // The local record is changed first and the server is told afterwards, without waiting for a
  // reply, so the heart and the list react at once. The message carries the one change and its
  // direction, not the whole list.
  a->send({{"t", "istek_listesi"}, {"kat", cat}, {"id", id}, {"ekle", add}});
  _play("kumas", -6.0f, add ? 1.3f : 0.9f);
  if (_wish_heart) {
    _wish_heart->on = add;
    _wish_heart->queue_redraw();
    auto tw = _wish_heart->create_tween();
    anim::scale(tw, _wish_heart, Vec2(1.35f, 1.35f), 0.08);
    anim::out(anim::scale(tw, _wish_heart, Vec2(1, 1), 0.2), eng::Trans::BACK);
  }
  _toast(add ? "Listeye eklendi. Gelince haber veririz." : "İstek listesinden çıkarıldı", 2.0f, "bilgi");
  _refresh_selection();
}

// --- gifts ----------------------------------------------------------------------------------------------

void Character::_gift_open() {
  const std::string cat = _pending[0], id = _pending[1];
  // An item priced at 0 or less cannot be given, and neither can a set.
  if (cat.empty() || cat == "set" || Catalog::price(cat, id) <= 0) return;
  auto* a = account.get();
  if (!a || a->handle.empty()) {
    _play("hata", -6.0f);
    _toast("Hediye için hesap aç", 2.4f, "bilgi");
    return;
  }
  const kayit::Hediye h = kayit::Eco{a->eco}.hediye();
  const int seviye = kayit::Eco{a->eco}.seviye();
  const int price = _price_now(cat, id);
  const std::string rarity = _rarity_of(cat, id);
  // Three conditions must hold together: gifts left today, the minimum level, and enough gems. If
  // one fails the dialog still opens, but its send buttons are disabled.
  const bool can = h.kalan > 0 && seviye >= h.min_seviye && _gems() >= price;

  auto m = UI::modal("HEDİYE GÖNDER", 720);
  m->set_name("hediye_penceresi");
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_separation(16);
  auto card = item_card(cat, id, Catalog::item_name(cat, id), rarity, _thumbs, _saved_look(), 170);
  card->set_custom_minimum_size(Vec2(132, 170));
  card->set_h_size_flags(eng::SIZE_FILL);
  card->set_disabled(true);
  card->set_mouse_filter(eng::MouseFilter::IGNORE);
  row->add_child(std::move(card));
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_separation(6);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->add_child(UI::title(Catalog::item_name(cat, id), UI::FS_BUYUK - 4, UI::rarity_color(rarity).lightened(0.2f)));
  auto* pr = col->make_child<eng::HBoxContainer>();
  price_row(pr, price, _gems() >= price, UI::FS_ORTA);
  char buf[160];
  std::snprintf(buf, sizeof buf, Dil::t("Bugün kalan hediye: %d/%d").c_str(), h.kalan, h.sinir);
  _fixed(col->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK)), buf);
  if (seviye < h.min_seviye) {
    std::snprintf(buf, sizeof buf, Dil::t("Hediye için en az %d. seviye olmalısın.").c_str(), h.min_seviye);
    auto* l = _fixed(col->add_child(UI::label("", UI::FS_KUCUK, UI::KIRMIZI.lightened(0.3f))), buf);
    l->set_autowrap_mode(eng::AutowrapMode::WORD);
  }

  auto* sc = m->body->make_child<eng::ScrollContainer>();
  sc->set_name("arkadaslar");
  sc->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  sc->set_custom_minimum_size(Vec2(0, 236));
  UI::touch_scroll(sc);
  auto* list = sc->make_child<eng::VBoxContainer>();
  list->set_separation(8);
  list->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  UI::Modal* mp = nullptr;
  eng::Ref<UI::Modal> mr;
  // The send buttons are collected here and connected after the modal has joined the tree, because
  // their handlers need the Ref that is taken at that point.
  std::vector<std::pair<eng::Button*, std::string>> sends;
  const Json friends = a->friends.is_array() ? a->friends : Json::array();
  if (friends.empty()) {
    auto* l = list->add_child(UI::label("Önce arkadaş ekle.", UI::FS_METIN, UI::METIN_SOLUK, true));
    l->set_custom_minimum_size(Vec2(0, 120));
    l->set_vertical_alignment(eng::VAlign::CENTER);
    l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  }
  for (const Json& f : friends) {
    const kayit::Arkadas ar = kayit::Arkadas::oku(f);
    // A friend without a handle gets no row, since the handle is the address the gift is sent to.
    if (ar.handle.empty()) continue;
    auto* box = list->add_child(Ekran::row_box(Color(0, 0, 0, 0), {12, 4, 4, 4}));
    box->set_name("arkadas_" + ar.handle);
    auto* r = box->make_child<eng::HBoxContainer>();
    r->set_separation(12);
    r->add_child(Ekran::avatar(ar.name.empty() ? ar.handle : ar.name, ar.handle, 48))
        ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* names = r->make_child<eng::VBoxContainer>();
    names->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    names->set_alignment(eng::BoxAlignment::CENTER);
    auto* nl = _fixed(names->add_child(UI::title("", UI::FS_METIN, UI::METIN)), ar.name.empty() ? ar.handle : ar.name);
    nl->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    nl->set_clip_contents(true);
    _fixed(names->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK)), "@" + ar.handle);
    auto* send = r->add_child(UI::button("GÖNDER", "yesil", UI::DOKUNMA, UI::FS_METIN, "gift", 200));
    send->set_name("gonder");
    send->set_disabled(!can);
    send->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    sends.emplace_back(send, ar.handle);
  }
  mp = add_child(std::move(m));
  _dialog = mp;
  mr = mp;
  for (auto& [send, handle] : sends) {
    eng::Ref<eng::Button> br(send);
    const std::string hnd = handle;
    send->pressed.connect(this, [this, mr, br, hnd, cat, id, price] {
      auto* b = br.get();
      if (!b || b->is_disabled()) return;
      // The "onayla" flag lives on the button itself, so each friend's button needs its own two
      // presses. The second press finds the flag set and goes on to _gift_send.
      if (!b->get_extra("onayla", false).get<bool>()) {
        // First press: ask again; nothing is sent.
        b->set_extra("onayla", true);
        UI::set_button_text(b, "ONAYLA");
        UI::set_button_kind(b, "ana");
        return;
      }
      start(_gift_send(mr, br, hnd, cat, id, price));
    });
  }
}

eng::Task<void> Character::_gift_send(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> b, std::string handle,
                                      std::string cat, std::string id, int fiyat) {
  // Locked before the first wait, so a further press during the request meets a disabled button
  // and returns.
  if (auto* bt = b.get()) {
    bt->set_disabled(true);
    UI::set_button_text(bt, "...");
  }
  Json msg = {{"t", "hediye"}, {"handle", handle}, {"kat", cat}, {"id", id}, {"fiyat", fiyat}};
  std::string cevap = "hediye_gitti";
  const Sonuc r = co_await islem_bekle(this, account.get(), std::move(msg), std::move(cevap));
  const bool success = r.first;
  const Json& reply = r.second;
  auto* d = m.get();
  // If the dialog has been closed during the wait, the coroutine ends here and shows neither
  // outcome.
  if (!d || d->kapaniyor()) co_return;
  if (success) {
    d->close();
    _play("kasa/satin_al", 0.0f);
    _play("odul", -6.0f);
    _toast(fmt_s(Dil::t("Hediye gönderildi: @%s"), handle), 2.4f, "basari", true);
    // The confetti starts at half the width and 40% of the height; with the fallback size of 1280
    // by 720 that is (640, 288).
    const Vec2 view = _kok ? _kok->get_size() : Vec2(1280, 720);
    StoreFx::confetti(this, Vec2(view.x / 2.0f, view.y * 0.4f),
                      {UI::AMBER, Color::html("#ff4d6d"), Color::html("#5be37d"), Color::html("#ffffff")});
  } else {
    _play("hata", -4.0f);
    const std::string text = reply.value("m", std::string());
    _toast(text, 2.6f, "hata", !own_text(text));
    // Puts the button back to its first-press state, flag included, so another try again takes two
    // presses.
    if (auto* bt = b.get()) {
      bt->set_disabled(false);
      bt->set_extra("onayla", false);
      UI::set_button_kind(bt, "yesil");
      UI::set_button_text(bt, "GÖNDER");
    }
  }
}
