// The level road: frame, header, the road of nodes and reward cards, claims and the chest button.
#include "scripts/store/seviye_yolu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/audio/sfx.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/store/character.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

std::string str(const Json& d, const char* k) { return kayit::metin(d, k); }

// The text is translated first and then used as the printf format, so every translation must keep
// exactly one %d. Output longer than 159 bytes is cut off.
std::string fmt(const char* f, int a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, Dil::t(f).c_str(), a);
  return buf;
}

// The label starts empty and gets its text only after auto translation is off, so names and
// numbers put together by the caller are shown exactly as passed.
std::unique_ptr<eng::Label> fixed(const std::string& text, int size, const Color& c) {
  auto l = UI::title("", size, c, true);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

// Key of the card's frame and colour. A chest goes by its kind and an item by its catalog price,
// where a price of 0 or less counts as the lowest tier; every other reward, gems included, is
// "nadir".
std::string rarity_of(const Json& e) {
  const std::string tur = str(e, "tur");
  if (tur == "kasa") return str(e, "kasa") == "altin" ? "efsane" : "siradan";
  if (tur == "esya") {
    const int p = Catalog::price(str(e, "kat"), str(e, "id"));
    return Character::NADIR_KEYS[std::clamp(p <= 0 ? 0 : Catalog::rarity_index(p), 0, 3)];
  }
  return "nadir";
}

}  // namespace

// --- pure rules ----------------------------------------------------------------------------------

int SeviyeYolu::merkez(const Json& yol, int level) {
  // Index of the entry to show first, -1 for an empty road. The first reached but unclaimed entry
  // wins, then the one for the next level, then the start. With entries for levels 2, 3, 4 and 5,
  // a player at level 3 who has claimed only 2 gets index 1; once 3 is claimed too, index 2.
  if (!yol.is_array() || yol.empty()) return -1;
  for (std::size_t i = 0; i < yol.size(); ++i)
    if (kayit::tam(yol[i], "s") <= level && !kayit::bayrak(yol[i], "alindi")) return static_cast<int>(i);
  for (std::size_t i = 0; i < yol.size(); ++i)
    if (kayit::tam(yol[i], "s") == level + 1) return static_cast<int>(i);
  return 0;
}

// Each count is floored at 0 on its own, so a negative one cannot eat into the other: -1 and 2
// give 2.
int SeviyeYolu::kasa_toplam(const Json& eco) {
  kayit::Eco e{eco};
  return std::max(0, e.kasa_hak("tahta")) + std::max(0, e.kasa_hak("altin"));
}

// Scroll offset that puts node i in the middle of a view road_w wide, never below 0. With a view
// of three nodes, node 4 gives 4 - 1 = 3 node widths, so nodes 3 to 5 are visible; node 0 would
// give -1 and stays at 0.
float SeviyeYolu::kaydirma(int i, float road_w) {
  return std::max(0.0f, static_cast<float>(i) * NODE_W - (road_w - NODE_W) / 2.0f);
}

// Looks only at the nodes now in the road, by the "s" that _node stored on them. The result is
// null for a level that is locked, already claimed or not on the road, as _node registers an "al"
// button only for claimable entries.
eng::Button* SeviyeYolu::claim_button(int s) const {
  if (!_road) return nullptr;
  for (eng::Node* n : _road->get_children())
    if (auto* c = dynamic_cast<eng::Control*>(n); c && c->get_extra("s", Json(-1)) == Json(s))
      if (auto* b = dynamic_cast<eng::Button*>(UI::part(n, "al"))) return b;
  return nullptr;
}

// --- frame ---------------------------------------------------------------------------------------

void SeviyeYolu::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // Entering the tree again must not build a second frame or connect the signals twice.
  if (_kok) return;
  // Needed before the first _build: without it _item_pic leaves the pictures of all items but
  // tattoos empty.
  _thumbs = make_child<Thumbs>();
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "SEVİYE YOLU", "xp", "bg_menu", 0.72f);
  _kok = k.kok;
  _back_btn = k.geri;
  _bar_sag = k.bar_sag;
  // The callbacks hold this reference and test it, so one that fires after the screen is gone does
  // nothing.
  eng::Ref<SeviyeYolu> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  auto* gw = k.bar_sag->add_child(Character::gem_widget());
  gw->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _gem_label = dynamic_cast<eng::Label*>(gw->get_meta_node("label"));

  auto* margin = k.govde->make_child<eng::MarginContainer>();
  margin->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  margin->set_margins(24, 12, 24, 24);
  auto* col = margin->make_child<eng::VBoxContainer>();
  col->set_separation(16);
  auto* head = col->make_child<eng::HBoxContainer>();
  head->set_name("baslik");
  head->set_separation(16);
  // An empty holder: _build swaps the shield inside it, which keeps its place at the left of the
  // header.
  _kalkan_yeri = head->make_child<eng::HBoxContainer>();
  _kalkan_yeri->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* lv = head->make_child<eng::VBoxContainer>();
  lv->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  lv->set_separation(6);
  _seviye_label = lv->add_child(fixed("", 24, UI::METIN));
  _seviye_label->set_horizontal_alignment(eng::HAlign::LEFT);
  auto* bar = lv->add_child(UI::progress(0.0f, 360, 30));
  bar->set_name("xp");
  if (bar->caption()) bar->caption()->set_auto_translate(false);
  _xp_bar = bar;
  // An empty stretching control that pushes the hint to the right edge.
  head->make_child<eng::Control>()->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* hint = head->add_child(UI::label("Oyna, seviye atla, ödül al", UI::FS_KUCUK, UI::METIN_SOLUK));
  hint->set_horizontal_alignment(eng::HAlign::RIGHT);
  hint->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  hint->set_custom_minimum_size(Vec2(300, 0));
  hint->set_v_size_flags(eng::SIZE_SHRINK_CENTER);

  _scroll = col->make_child<eng::ScrollContainer>();
  _scroll->set_name("yol");
  _scroll->vertical_scroll_mode = eng::ScrollMode::DISABLED;
  _scroll->horizontal_scroll_mode = eng::ScrollMode::SHOW_NEVER;
  _scroll->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(_scroll);
  _road = _scroll->make_child<eng::HBoxContainer>();
  // No gaps: kaydirma counts every node as exactly NODE_W wide, and the track lines of
  // neighbouring nodes have to meet.
  _road->set_separation(0);
  _road->set_v_size_flags(eng::SIZE_EXPAND_FILL);

  // A change that arrives during a claim is skipped, because _claim rebuilds the road itself when
  // the reply is in. Rebuilding earlier would take away the waiting button, whose place the
  // confetti needs.
  if (auto* a = account.get())
    a->economy_changed.connect(this, [self] {
      if (self && !self->_bekle) self->_build();
    });
  _build();
  Ekran::intro(_kok, k.govde);
}

void SeviyeYolu::_process(double) {
  // Nodes replaced by _build are dropped here and not in _build itself, which may have been called
  // while one of them was still in use.
  _eski.clear();
  // Read anew each frame, so the count follows the profile without a signal of its own.
  if (_gem_label && profile) _gem_label->set_text(Ekran::sayi(profile->gems));
}

void SeviyeYolu::_play(const std::string& n, float db) { Sfx::tek(this, n, db); }

void SeviyeYolu::_close() {
  // Only the first call gets through. _closing also stops new claims and keeps a reply that comes
  // during the outro from touching the screen; closed is emitted when the outro ends, just before
  // the node is queued for deletion.
  if (!_kok || _closing || is_queued_for_deletion()) return;
  _closing = true;
  eng::Ref<SeviyeYolu> self(this);
  Ekran::outro(_kok, [self] {
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  });
}

void SeviyeYolu::_kasaya_git() {
  if (_closing) return;
  // _close sets _closing first, so a second press returns above and open_store is sent once. The
  // signal does not wait for the outro's callback.
  _close();
  open_store.emit("sandik");
}

void SeviyeYolu::_kaydir(int i) {
  eng::Ref<eng::ScrollContainer> sc(_scroll);
  // The lambda captures nothing and takes its values as parameters: those are copied into the
  // coroutine and survive the waits, while captures would die with the temporary lambda.
  start([](eng::Ref<eng::ScrollContainer> sc, int i) -> eng::Task<void> {
    co_await eng::next_frame();
    co_await eng::next_frame();
    auto* s = sc.get();
    if (!s) co_return;
    // The width is read only after the new nodes have had two frames and the layout is flushed; an
    // older size would centre the wrong place.
    eng::flush_layout();
    s->set_h_scroll(kaydirma(i, s->get_size().x));
  }(sc, i));
}

// --- build ---------------------------------------------------------------------------------------

void SeviyeYolu::_build() {
  if (!_road) return;
  ++builds;
  // Without an account the record is an empty object, which leads to the loading notice below.
  const Json eco = account ? account->eco : Json::object();
  kayit::Eco e{eco};
  _seviye = e.seviye();
  const int ic = e.xp_ic();
  // At least 1, as it divides the XP below: 30 of 120 fills the bar to 0.25.
  const int gerek = std::max(1, e.xp_gerek());

  // The shield is built anew for the level it shows: the rank's picture changes with the level.
  for (eng::Node* c : _kalkan_yeri->get_children()) _eski.push_back(_kalkan_yeri->remove_child(c));
  _kalkan = _kalkan_yeri->add_child(Ekran::level_shield(_seviye, 76));
  _kalkan->set_name("kalkan");
  _kalkan->set_extra("rutbe", Json(Ekran::rutbe(_seviye)));
  _seviye_label->set_text(fmt("SEVİYE %d", _seviye));
  if (auto* bar = dynamic_cast<UI::Cubuk*>(_xp_bar)) {
    bar->set_value(std::clamp(static_cast<float>(ic) / gerek, 0.0f, 1.0f));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d / %d XP", ic, gerek);
    bar->set_text(buf);
  }

  // The chest button is made anew in each build. The pointer is cleared because no new button
  // follows when the count has dropped to 0.
  if (_kasa_btn) {
    _eski.push_back(_bar_sag->remove_child(_kasa_btn));
    _kasa_btn = nullptr;
  }
  if (const int n = kasa_toplam(eco); n > 0) {
    auto* b = _bar_sag->add_child(UI::button("KASA ×%d", "yesil", UI::DOKUNMA, UI::FS_METIN, "kasa", 190));
    b->set_name("kasa");
    // Auto translation goes off before the final text is set, since fmt has already translated it
    // and filled in the number.
    if (auto* l = UI::label_of(b)) l->set_auto_translate(false);
    UI::set_button_text(b, fmt("KASA ×%d", n));
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    // First in the bar, ahead of the gem count.
    _bar_sag->move_child(b, 0);
    Ekran::pulse(b, 1.04f, 0.6f);
    eng::Ref<SeviyeYolu> self(this);
    b->pressed.connect(this, [self] {
      if (self) self->_kasaya_git();
    });
    _kasa_btn = b;
  }

  // Has to be read before the road is emptied, or the player's position would be lost.
  const float keep = _scroll->get_h_scroll();
  for (eng::Node* c : _road->get_children()) _eski.push_back(_road->remove_child(c));
  const Json yol = e.yol();
  // Returning here leaves _ilk set, so the first build that has entries still centres the road.
  if (yol.empty()) {
    const bool online = account && account->connected;
    auto* d = _road->add_child(
        Ekran::durum("xp", "Seviye yolu yükleniyor…", online ? "" : "İnternete bağlanınca ödüllerin görünür.", true));
    // The 900 is a floor for builds that run before the scroll has its real width.
    d->set_custom_minimum_size(Vec2(std::max(_scroll->get_size().x, 900.0f), 320));
    return;
  }
  // One child per entry in list order, so the index from merkez is also the node's place in the
  // road.
  for (const Json& entry : yol) _road->add_child(_node(entry, _seviye));
  const int m = merkez(yol, _seviye);
  // Only the first filled road jumps to the entry of interest. Later builds, after a claim or an
  // economy change, put the player back where they were.
  if (_ilk) {
    _ilk = false;
    _merkez = m;
    _kaydir(m);
  } else {
    eng::Ref<eng::ScrollContainer> sc(_scroll);
    start([](eng::Ref<eng::ScrollContainer> sc, float v) -> eng::Task<void> {
      // The offset is restored a frame later, once the new nodes have been laid out and the road
      // has its width again.
      co_await eng::next_frame();
      if (auto* s = sc.get()) s->set_h_scroll(v);
    }(sc, keep));
  }
}

// One column of the road: track with shield, reward card, and a foot with the state. At level 5
// the entries up to 5 are open, 6 is next and 7 is locked; "next" changes only the colour of the
// line, the rest is drawn as locked.
std::unique_ptr<eng::Control> SeviyeYolu::_node(const Json& e, int level) {
  const int s = kayit::tam(e, "s");
  const bool taken = kayit::bayrak(e, "alindi");
  const bool open = s <= level;
  const bool next = s == level + 1;
  auto node = std::make_unique<eng::VBoxContainer>();
  node->set_name("dugum_" + std::to_string(s));
  node->set_extra("s", Json(s));
  node->set_custom_minimum_size(Vec2(NODE_W, 0));
  node->set_separation(12);
  node->set_alignment(eng::BoxAlignment::CENTER);

  auto* track = node->make_child<eng::Control>();
  track->set_custom_minimum_size(Vec2(NODE_W, 78));
  track->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* line = track->make_child<eng::ColorRect>();
  // Full amber up to the player's level, 60% of the way to the plain line colour for the next one,
  // plain beyond.
  Color lc = open ? UI::AMBER : next ? UI::AMBER.lerp(UI::CIZGI, 0.6f) : UI::CIZGI;
  line->set_color(lc);
  line->set_mouse_filter(eng::MouseFilter::IGNORE);
  line->set_anchors_preset(eng::LayoutPreset::HCENTER_WIDE);
  line->set_offset(eng::SIDE_LEFT, 0);
  line->set_offset(eng::SIDE_RIGHT, 0);
  line->set_offset(eng::SIDE_TOP, -5);
  line->set_offset(eng::SIDE_BOTTOM, 5);
  // Offsets count from the parent's middle, so half the size goes to each side: a 66 px shield
  // spans -33 to 33.
  auto centre = [](eng::Control* c, Vec2 sz) {
    c->set_anchors_preset(eng::LayoutPreset::CENTER);
    c->set_offset(eng::SIDE_LEFT, -sz.x / 2);
    c->set_offset(eng::SIDE_RIGHT, sz.x / 2);
    c->set_offset(eng::SIDE_TOP, -sz.y / 2);
    c->set_offset(eng::SIDE_BOTTOM, sz.y / 2);
  };
  if (s == level) {
    auto* g = track->add_child(Ekran::glow(UI::AMBER, 0.55f));
    g->set_mouse_filter(eng::MouseFilter::IGNORE);
    centre(g, Vec2(140, 120));
  }
  auto* sh = track->add_child(Ekran::level_shield(s, 66));
  centre(sh, Vec2(66, 66));
  if (!open) sh->set_modulate(Color(0.6f, 0.6f, 0.62f));

  auto* card_row = node->make_child<eng::CenterContainer>();
  card_row->add_child(_card(e, !open, taken));

  auto* foot = node->make_child<eng::CenterContainer>();
  // The foot is as tall as the claim button even when it holds a pill or a lock, so the cards of
  // all nodes stay on one line.
  foot->set_custom_minimum_size(Vec2(0, UI::DOKUNMA));
  if (taken) {
    foot->add_child(Ekran::pill("ALINDI", UI::YESIL, 18));
  } else if (open) {
    auto* b = foot->add_child(UI::button("AL", "yesil", UI::DOKUNMA, 24, "", 140));
    b->set_name("al");
    // This is the entry claim_button looks up through UI::part; without it _al finds no button and
    // the press does nothing.
    node->set_meta("al", eng::NodeRef(b));
    Ekran::pulse(b, 1.05f, 0.55f);
    eng::Ref<SeviyeYolu> self(this);
    // Captures the level and not the entry, which belongs to a list local to _build and is gone by
    // the time of the press.
    b->pressed.connect(this, [self, s] {
      if (self) self->_al(s);
    });
  } else {
    auto* lock = foot->add_child(UI::icon("kilit", 36));
    lock->set_modulate(Color(1, 1, 1, 0.7f));
  }
  return node;
}

// Picture of an item, for the road's cards and the reward popup. Tattoos take their ink texture
// directly; everything else is requested from _thumbs with the player's own look, or the default
// look when there is no profile.
std::unique_ptr<eng::Control> SeviyeYolu::_item_pic(const std::string& kat, const std::string& id) {
  auto pic = std::make_unique<eng::TextureRect>();
  pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  pic->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (kat == "dovme") {
    if (auto t = ModelBody::ink_texture(id)) pic->set_texture(t);
  } else if (_thumbs) {
    _thumbs->request(profile ? profile->look : Catalog::DEFAULT_LOOK, kat, id, pic.get());
    pic->set_material(Character::_fade_material());
  }
  return pic;
}

std::unique_ptr<eng::Control> SeviyeYolu::_card(const Json& e, bool locked, bool taken) {
  const std::string rarity = rarity_of(e);
  auto card = UI::card_frame(rarity, Vec2(NODE_W - 16, CARD_H));
  card->set_name("kart");
  card->set_mouse_filter(eng::MouseFilter::IGNORE);
  // Locked is tested first, so an entry above the player's level looks locked even if it is marked
  // as claimed.
  if (locked) card->set_modulate(Color(0.62f, 0.62f, 0.66f));
  else if (taken) card->set_modulate(Color(0.75f, 0.75f, 0.75f));
  auto* col = card->make_child<eng::VBoxContainer>();
  col->set_separation(2);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* area = col->make_child<eng::Control>();
  area->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  // Keeps the glow and the picture from spilling over the caption.
  area->set_clip_contents(true);
  area->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* g = area->add_child(Ekran::glow(UI::rarity_color(rarity), 0.3f));
  g->set_mouse_filter(eng::MouseFilter::IGNORE);
  g->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  auto inset = [](eng::Control* c) {
    c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    c->set_offset(eng::SIDE_LEFT, 8);
    c->set_offset(eng::SIDE_RIGHT, -8);
    c->set_offset(eng::SIDE_TOP, 6);
    c->set_offset(eng::SIDE_BOTTOM, -2);
  };
  const std::string tur = str(e, "tur");
  std::unique_ptr<eng::Label> cap;
  if (tur == "kasa") {
    // The chest drawn by the store's effects kit.
    auto chest = std::make_unique<StoreFx::Chest>();
    chest->gold = str(e, "kasa") == "altin";
    inset(area->add_child(std::move(chest)));
    const bool gold = str(e, "kasa") == "altin";
    cap = UI::title(gold ? "ALTIN KASA" : "TAHTA KASA", 17, gold ? UI::rarity_color("efsane") : UI::METIN, true);
  } else if (tur == "esya") {
    const std::string kat = str(e, "kat"), id = str(e, "id");
    inset(area->add_child(_item_pic(kat, id)));
    // Emotes carry a small badge in the corner to tell them from the other items.
    if (kat == "hareket") {
      auto* ic = area->add_child(UI::icon("emote", 26));
      ic->set_position(Vec2(6, 6));
    }
    // Translated here because fixed turns the label's own translation off.
    cap = fixed(Dil::t(Catalog::item_name(kat, id)), 20, UI::rarity_color(rarity).lightened(0.3f));
  } else {
    // Any type other than chest and item is shown as gems, with its amount from "n".
    inset(area->add_child(UI::icon("elmas", 96)));
    cap = fixed("+" + Ekran::sayi(kayit::tam(e, "n")), 24, UI::ELMAS);
  }
  cap->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  cap->set_max_lines_visible(2);
  cap->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  cap->set_custom_minimum_size(Vec2(NODE_W - 62, 34));
  cap->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  cap->set_horizontal_alignment(eng::HAlign::CENTER);
  UI::sigdir(cap.get(), NODE_W - 62);
  col->add_child(std::move(cap));
  return card;
}

// --- claims --------------------------------------------------------------------------------------

void SeviyeYolu::_al(int s) {
  // One claim at a time for the whole road: while a reply is awaited, presses on other nodes are
  // ignored too.
  if (_bekle || _closing) return;
  eng::Button* b = claim_button(s);
  if (!b || b->is_disabled()) return;
  b->set_disabled(true);
  if (auto* l = UI::label_of(b)) {
    l->set_auto_translate(false);
    l->set_text("...");
  }
  // Set before the coroutine starts: if it ran to its end at once, setting the flag afterwards
  // would leave it on and block all further claims.
  _bekle = true;
  start(_claim(s, eng::Ref<eng::Button>(b)));
}

// Sends the claim, waits for the reply and shows the outcome. The reward is only announced here;
// the road is redrawn from the account's record by _build.
eng::Task<void> SeviyeYolu::_claim(int s, eng::Ref<eng::Button> b) {
  eng::Ref<SeviyeYolu> self(this);
  Json msg = Json::object();
  msg["t"] = "yol_al";
  msg["s"] = s;
  std::string cevap = "yol_alindi";
  const Character::Sonuc r = co_await Character::islem_bekle(this, account.get(), std::move(msg), std::move(cevap));
  // The screen may have been freed during the wait, so this comes before any use of a member.
  if (!self) co_return;
  // Cleared on success and failure alike, and before the rebuild, so that the next claim and later
  // economy changes get through.
  _bekle = false;
  if (_closing) co_return;
  const Json& reply = r.second;
  if (!r.first) {
    _play("hata", -4.0f);
    const std::string text = kayit::metin(reply, "m", "Sunucu yanıt vermedi");
    // Our own texts are translated by the toast; the server's come in the player's language.
    const bool own = text == "Sunucuya bağlanılamadı" || text == "Sunucu yanıt vermedi";
    Character::_toast(text, 2.4f, "hata", !own);
    // Brings back a working button in place of the disabled one showing "...", so the player can
    // try again.
    _build();
    co_return;
  }
  _play("odul", -3.0f);
  _play("kasa/elmas", -6.0f);
  // Falls back to the middle of the screen if the button is gone. Otherwise the burst starts half
  // a card above the button's top, over the card; a button at x 400 and 140 wide gives x 470. Must
  // be done before _build takes the button away.
  Vec2 at = _kok ? _kok->get_size() * 0.5f : Vec2(640, 360);
  if (auto* bb = b.get()) {
    const eng::Rect2 rr = bb->get_global_rect();
    at = rr.position + Vec2(rr.size.x * 0.5f, -CARD_H * 0.5f);
  }
  StoreFx::confetti(this, at, {UI::AMBER, UI::ELMAS, Color::html("#5be37d"), Color::html("#ffffff")});
  const Json odul = kayit::nesne(reply, "odul");
  const std::string tur = kayit::metin(odul, "tur");
  if (tur == "elmas") {
    Character::_toast(fmt("+%d elmas", kayit::tam(odul, "n")), 2.0f, "basari", true);
  } else if (tur == "kasa") {
    Character::_toast("Ücretsiz kasa! Mağaza > Kasa'dan aç", 2.6f, "basari");
  } else if (tur == "esya" && kayit::bayrak(odul, "kopya")) {
    // An item the player already had is paid out in gems, so this case has to come before the
    // plain item below.
    Character::_toast(fmt("Zaten sendeydi: +%d elmas", kayit::tam(odul, "n")), 2.4f, "basari", true);
  } else if (tur == "esya") {
    const std::string kat = kayit::metin(odul, "kat"), id = kayit::metin(odul, "id");
    const int p = Catalog::price(kat, id);
    // Same rule as in rarity_of, so the popup has the tier and colour of the card.
    const int tier = std::clamp(p <= 0 ? 0 : Catalog::rarity_index(p), 0, 3);
    StoreFx::reward_popup(this, "YENİ EŞYA!", Catalog::item_name(kat, id), std::string(Catalog::RARITY[tier].label),
                          UI::rarity_color(Character::NADIR_KEYS[tier]), _item_pic(kat, id));
  }
  // Turns the button into the claimed pill and also catches up with any economy change skipped
  // during the wait.
  _build();
}
