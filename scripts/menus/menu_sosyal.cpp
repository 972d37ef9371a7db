// The main menu's social side: the friends card with presence and one-press joins, the request row,
// the invitation card, reward toasts and gift pop-ups.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/menus/menu.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Json = nlohmann::json;

// A format from the tables filled with texts that are names, never looked up themselves.
std::string doldur(const char* f, const std::string& a, const std::string& b = "") {
  // The format is translated before it is filled, so the table entry must keep at most two %s and
  // no other conversion.
  const std::string tf = Dil::t(f);
  char buf[512];
  // With a format that holds one %s, b is an extra argument, which snprintf ignores. A text longer
  // than 511 bytes is cut to fit buf, with the terminating zero kept.
  std::snprintf(buf, sizeof buf, tf.c_str(), a.c_str(), b.c_str());
  return buf;
}

// Sort weight from 0 to 3, where being in a room outweighs being online: online in a room gives 3,
// a room without the online flag 2, online without a room 1, neither 0.
int rank_of(const kayit::Arkadas& a) { return (a.room.empty() ? 0 : 2) + (a.online ? 1 : 0); }

// Picks the state name handed to the avatar. The online flag is tested first, so a friend who is
// offline gets "kapali" even when a room code is still present, unlike rank_of, which counts the
// room on its own.
std::string avatar_durum(const kayit::Arkadas& a) {
  if (!a.online) return "kapali";
  return a.room.empty() ? "acik" : "oda";
}

}  // namespace

// --- the friends card --------------------------------------------------------------------------------

std::vector<kayit::Arkadas> Menu::sirala(const Json& friends) {
  // Anything but an array gives an empty list, and entries that are not objects are skipped, so a
  // malformed reply from the server costs rows and not the whole card.
  std::vector<kayit::Arkadas> out;
  if (friends.is_array())
    for (const Json& f : friends)
      if (f.is_object()) out.push_back(kayit::Arkadas::oku(f));
  // std::string compares bytes as unsigned characters, which for UTF-8 is code-point order.
  std::stable_sort(out.begin(), out.end(), [](const kayit::Arkadas& a, const kayit::Arkadas& b) {
    // Higher weight first, then name. For example "Zed" in a room (3) comes before "Ali" online
    // (1), who comes before "Can" offline (0). Friends equal in both keep the order they arrived
    // in, because the sort is stable.
    const int ra = rank_of(a), rb = rank_of(b);
    if (ra != rb) return ra > rb;
    return a.name < b.name;
  });
  return out;
}

// Maps the state text of durum() to the line under the name. Any other state reads as offline. The
// results are string literals, so _refresh_friends can keep the pointers in _satirlar without
// owning them.
const char* Menu::alt_satir(const kayit::Arkadas& a) {
  const std::string d = a.durum();
  if (d == "oyunda") return "Maçta";
  if (d == "odada") return "Odada";
  if (d == "cevrimici") return "Çevrimiçi";
  return "Çevrimdışı";
}

// The caption of the row's button, or an empty string when there is no room to enter. _friend_row
// tests for that empty string to choose between a button and a spacer, and compares with "KATIL"
// to pick the colour, so the captions here and there must change together.
const char* Menu::satir_dugmesi(const kayit::Arkadas& a) {
  const std::string d = a.durum();
  if (d == "oyunda") return "İZLE";
  if (d == "odada") return "KATIL";
  return "";
}

// Builds the frame of the card once and keeps pointers to the parts that change later: the online
// count, the request row with its badge, and friends_list. The rows themselves come from
// _refresh_friends, which must run after this to show anything.
void Menu::_kur_arkadas(eng::Control* kok) {
  eng::Ref<Menu> self(this);
  auto* kart = kok->add_child(UI::panel(eng::Vec2(SAG_W, 0), 14));
  kart->set_name("arkadas_karti");
  kart->set_anchors_preset(eng::LayoutPreset::RIGHT_WIDE);
  // The right edge sits KENAR inside the parent's right edge and the left edge SAG_W further in,
  // so the card keeps a width of SAG_W at any screen width.
  kart->set_offset(eng::SIDE_LEFT, -KENAR - SAG_W);
  kart->set_offset(eng::SIDE_RIGHT, -KENAR);
  kart->set_offset(eng::SIDE_TOP, BAR_H + 10);
  kart->set_offset(eng::SIDE_BOTTOM, -KENAR);
  _sag_kart = kart;
  auto* col = kart->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_S);

  auto* bas = col->make_child<eng::HBoxContainer>();
  bas->set_separation(UI::B_XS);
  bas->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ic = bas->add_child(UI::icon("arkadas", 34));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* baslik = bas->add_child(UI::title("ARKADAŞLAR", 24, UI::CREAM));
  // The title takes the spare width, which pushes the online pill to the right edge, and it is
  // trimmed with an ellipsis when a longer translation doesn't fit.
  baslik->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  baslik->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  baslik->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  auto* hap = bas->make_child<eng::PanelContainer>();
  hap->set_name("cevrimici");
  UI::Color hbg = UI::YESIL.darkened(0.7f);
  hbg.a = 0.9f;
  auto hs = UI::flat(hbg, UI::YESIL.darkened(0.2f), 14);
  hs->content_margin = {10, 3, 12, 3};
  hap->add_theme_stylebox_override("panel", hs);
  hap->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  hap->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* hrow = hap->make_child<eng::HBoxContainer>();
  hrow->set_separation(6);
  hrow->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* nokta = hrow->make_child<eng::Panel>();
  nokta->set_custom_minimum_size(eng::Vec2(10, 10));
  nokta->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  nokta->add_theme_stylebox_override("panel", UI::flat(UI::YESIL, UI::YESIL, 5));
  nokta->set_mouse_filter(eng::MouseFilter::IGNORE);
  _cevrimici = hrow->add_child(UI::title("0", UI::FS_KUCUK + 2, UI::YESIL));
  // The text is a bare number, so it is kept out of the translation lookup.
  _cevrimici->set_auto_translate(false);

  // A whole row that acts as one button. It opens the same friends screen as the add button at the
  // bottom, through the open_friends signal.
  auto* istek = col->add_child(std::make_unique<eng::Button>());
  istek->set_name("yeni_istek");
  istek->set_flat(true);
  istek->set_custom_minimum_size(eng::Vec2(0, 52));
  istek->add_theme_stylebox_override("normal", UI::flat(UI::Color(0.16f, 0.11f, 0.02f, 0.9f), UI::AMBER, 12));
  istek->pressed.connect(this, [self] {
    if (self) self->open_friends.emit();
  });
  auto* irow = istek->make_child<eng::HBoxContainer>();
  irow->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  irow->set_offset(eng::SIDE_LEFT, 12);
  irow->set_offset(eng::SIDE_RIGHT, -12);
  irow->set_separation(UI::B_XS);
  // The row lies over the button and covers it, so it must ignore the mouse for presses to reach
  // the button.
  irow->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* iic = irow->add_child(UI::icon("davet", 28));
  iic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* it = irow->add_child(UI::title("YENİ İSTEK", UI::FS_METIN, UI::AMBER));
  it->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  it->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto badge = UI::badge(0, 30);
  _istek_rozet = irow->add_child(std::move(badge));
  _istek_rozet->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _istek_satir = istek;
  // Hidden until _refresh_friends finds at least one incoming request.
  istek->hide();

  auto* sc = col->make_child<eng::ScrollContainer>();
  sc->set_name("arkadas_kaydir");
  sc->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  sc->vertical_scroll_mode = eng::ScrollMode::SHOW_NEVER;
  // The list takes the height left between the header and the add button, so that button stays at
  // the bottom of the card however many friends there are.
  sc->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(sc);
  friends_list = sc->make_child<eng::VBoxContainer>();
  friends_list->set_name("friends_list");
  friends_list->set_separation(UI::B_XS);
  friends_list->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  auto* ekle = col->add_child(UI::button("ARKADAŞ EKLE", "ikincil", UI::BTN_H_KUCUK, 22, "davet"));
  ekle->set_name("arkadas_ekle");
  ekle->pressed.connect(this, [self] {
    if (self) self->open_friends.emit();
  });
}

// Rebuilds the rows from the account's current data and does not patch old ones. It can be called
// before the card exists, when it does nothing, and without an account, when the counts fall to 0
// and the empty state is shown.
void Menu::_refresh_friends() {
  if (!friends_list) return;
  // Rows leave the list (and are freed) at once, so the stagger sees only the new ones.
  while (!friends_list->get_children().empty()) friends_list->remove_child(friends_list->get_children().back());
  // Cleared together with the rows, since it records what the list shows. On the empty path below
  // it stays empty.
  _satirlar.clear();
  const Account* a = account.get();
  if (_cevrimici) _cevrimici->set_text(std::to_string(a ? a->online_count() : 0));
  // A request list that is missing or not an array counts as 0, which hides the row and sets the
  // badge to 0.
  const int istek = a && a->incoming.is_array() ? static_cast<int>(a->incoming.size()) : 0;
  if (_istek_satir) _istek_satir->set_visible(istek > 0);
  UI::set_badge(_istek_rozet, istek);
  if (!a || !a->friends.is_array() || a->friends.empty()) {
    auto bos = Ekran::durum("arkadas", "BİRLİKTE OYNA", "Arkadaş ekle, birlikte oyna.", false, "", nullptr, 96);
    bos->set_name("bos");
    bos->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    friends_list->add_child(std::move(bos));
    return;
  }
  // The vector returned by sirala lives until the loop ends, so the references into it hold for
  // the whole loop.
  for (const kayit::Arkadas& f : sirala(a->friends)) {
    friends_list->add_child(_friend_row(f));
    // Taken from the same two functions that _friend_row uses for the label and the button, so the
    // record matches the row on screen.
    _satirlar.push_back({f.handle, alt_satir(f), satir_dugmesi(f)});
  }
  Ekran::stagger(friends_list, 0.04f);
}

// Makes one row and hands its ownership to the caller. The state decides the avatar mark, the
// colour of the second line and whether there is a button on the right.
std::unique_ptr<eng::Control> Menu::_friend_row(const kayit::Arkadas& a) {
  // A friend without a name is shown by handle, so the row is not left blank.
  const std::string gorunen = a.name.empty() ? a.handle : a.name;
  auto row = Ekran::row_box(UI::Color(0, 0, 0, 0), {10, 8, 10, 8});
  row->set_name("arkadas_" + a.handle);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* h = row->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_S);
  h->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* av = h->add_child(Ekran::avatar(gorunen, a.handle, 50, avatar_durum(a)));
  av->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (!a.online) av->set_modulate(UI::Color(0.6f, 0.6f, 0.6f, 0.9f));

  auto* col = h->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  col->set_separation(0);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ad = col->add_child(UI::title("", UI::FS_METIN, a.online ? UI::METIN : UI::METIN_SOLUK));
  ad->set_name("ad");
  // Translation is switched off before the name is set, so a friend whose name equals a table key
  // still appears under that name.
  ad->set_auto_translate(false);
  ad->set_text(gorunen);
  ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  const std::string d = a.durum();
  // The colour follows the same states as alt_satir, with the muted colour as the fallback for
  // offline and unknown ones.
  const UI::Color renk = d == "oyunda"  ? UI::KIRMIZI.lightened(0.3f)
                         : d == "odada" ? UI::AMBER
                         : d == "cevrimici" ? UI::YESIL
                                            : UI::METIN_SOLUK;
  auto* alt = col->add_child(UI::label(alt_satir(a), UI::FS_KUCUK, renk));
  alt->set_name("alt");

  const std::string dugme = satir_dugmesi(a);
  if (!dugme.empty()) {
    // "KATIL" gets the green style and "İZLE" the secondary one. Both lead to the same _on_join
    // call with the friend's room.
    auto b = UI::button(dugme, dugme == "KATIL" ? "yesil" : "ikincil", UI::BTN_H_KUCUK - 8, UI::FS_KUCUK + 2, "",
                        ROW_BTN_W);
    b->set_name("katil");
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    eng::Ref<Menu> self(this);
    // A copy of the code, because the friend record belongs to the loop in _refresh_friends and is
    // gone by the time the button is pressed. The press therefore uses the room known at the last
    // refresh.
    const std::string oda = a.room;
    b->pressed.connect(this, [self, oda] {
      if (self) self->_on_join(oda);
    });
    h->add_child(std::move(b));
  } else {
    auto* yer = h->make_child<eng::Control>();
    // The spacer has the button's width and height, so names end at the same column and rows keep
    // their height whether or not they carry a button.
    yer->set_custom_minimum_size(eng::Vec2(ROW_BTN_W, UI::BTN_H_KUCUK - 8));
    yer->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    yer->set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  return row;
}

std::vector<Menu::SosyalSatir> Menu::sosyal_satirlar() const { return _satirlar; }

// Reports what the request row shows, not just what the account holds: while the row is hidden or
// not built the result is 0, even if requests are waiting.
int Menu::istek_sayisi() const {
  const Account* a = account.get();
  return _istek_satir && _istek_satir->is_visible() && a && a->incoming.is_array()
             ? static_cast<int>(a->incoming.size())
             : 0;
}

// --- invitations ---------------------------------------------------------------------------------------

void Menu::_on_invited(const std::string& handle, const std::string& name, const std::string& code) {
  const std::string gorunen = name.empty() ? handle : name;
  if (!is_visible()) {
    const Net* n = net.get();
    // With the menu hidden, the toast goes to a player who is connected and not in a match. An
    // invitation to the room they are already in is dropped.
    if (!n || !n->connected || n->in_game || code == n->room_code) return;
    UI::toast(doldur("%s seni odasına çağırıyor (%s)", gorunen, code), nullptr, 3.0f, "bilgi");
    return;
  }
  if (eng::Control* eski = _toast.get()) {
    // Replaced at once: its timer and its fade find nothing left to close.
    eski->get_parent()->remove_child(eski);
    _toast = nullptr;
  }
  auto kart = Ekran::row_box(UI::AMBER, {16, 12, 16, 12});
  kart->set_name("davet_karti");
  {
    auto s = Ekran::row_style();
    s->bg_color = UI::Color(0.1f, 0.09f, 0.06f, 0.97f);
    s->border_color = UI::AMBER;
    s->shadow_color = UI::Color(0, 0, 0, 0.65f);
    s->shadow_size = 18;
    s->shadow_offset = eng::Vec2(0, 8);
    s->content_margin = {16, 12, 16, 12};
    kart->add_theme_stylebox_override("panel", s);
  }
  // The card takes the presses that land on it, so they don't fall through to the menu controls
  // beneath.
  kart->set_mouse_filter(eng::MouseFilter::STOP);
  auto* h = kart->make_child<eng::HBoxContainer>();
  h->set_separation(UI::B_M);
  auto* av = h->add_child(Ekran::avatar(gorunen, handle, 60, "oda"));
  av->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = h->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  col->set_separation(2);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  col->add_child(UI::title("ODA DAVETİ", UI::FS_METIN, UI::AMBER));
  auto* satir = col->add_child(UI::label("", UI::FS_METIN, UI::METIN));
  satir->set_name("davet_yazi");
  // This line contains the sender's name. doldur has already translated the format, so the
  // finished text must not be looked up again.
  satir->set_auto_translate(false);
  satir->set_text(doldur("%s seni odasına çağırıyor", gorunen));
  satir->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  auto* katil = h->add_child(UI::button("KATIL", "yesil", UI::BTN_H_KUCUK, 22, "", 130));
  katil->set_name("davet_katil");
  katil->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* kapat = h->add_child(UI::icon_button("kapat", "ikincil", 48));
  kapat->set_name("davet_kapat");
  kapat->set_v_size_flags(eng::SIZE_SHRINK_CENTER);

  eng::Control* k = add_child(std::move(kart));
  k->set_anchors_preset(eng::LayoutPreset::CENTER_TOP);
  const float top = BAR_H + 10 + UI::guvenli_pay().top;
  // Anchored to the middle of the top edge, so offsets of minus and plus half of DAVET_W centre
  // the card. It begins 10 below the bar, moved down by the top margin from UI::guvenli_pay.
  k->set_offset(eng::SIDE_LEFT, -DAVET_W / 2);
  k->set_offset(eng::SIDE_RIGHT, DAVET_W / 2);
  k->set_offset(eng::SIDE_TOP, top);
  k->set_offset(eng::SIDE_BOTTOM, top + 88);
  // Both are set together: _toast marks the current card and _toast_kod the room it invites to.
  // davet_kodu reads the pair and _close_toast clears it.
  _toast = k;
  _toast_kod = code;

  eng::Ref<Menu> self(this);
  eng::Ref<eng::Control> kr(k);
  anim::set_alpha(k, 0);
  auto giris = k->create_tween();
  giris->set_parallel(true);
  anim::alpha(giris, k, 1.0f, 0.18);
  // Slides the card down from 40 above its resting place. Top and bottom move by the same d, so
  // the height stays 88: at d = -40 the edges are at top - 40 and top + 48, at d = 0 at top and
  // top + 88. The BACK curve carries it slightly past the end before it settles.
  anim::out(giris->tween_method<float>(
                [kr, top](const float& d) {
                  if (auto* c = kr.get()) {
                    c->set_offset(eng::SIDE_TOP, top + d);
                    c->set_offset(eng::SIDE_BOTTOM, top + 88 + d);
                  }
                },
                -40.0f, 0.0f, 0.35),
            eng::Trans::BACK);
  // The code is captured by value because _close_toast clears _toast_kod before _on_join needs it.
  // The card outlives this handler, as closing only starts a fade, so the pressed button is not
  // freed during its own signal.
  katil->pressed.connect(k, [self, kr, code] {
    if (!self) return;
    self->_close_toast(kr.get());
    // A join starts from here when there is no live connection. With one, the press just closes
    // the card.
    if (!self->net || !self->net->connected) self->_on_join(code);
  });
  kapat->pressed.connect(k, [self, kr] {
    if (self) self->_close_toast(kr.get());
  });
  // The timeout has its own tween, since giris runs its steps in parallel. If the player closes
  // the card first, the mark set in _close_toast makes the late call harmless.
  auto zaman = k->create_tween();
  zaman->tween_interval(DAVET_SURE);
  zaman->tween_callback([self, kr] {
    if (self && kr) self->_close_toast(kr.get());
  });
}

// Closes a card once: the first call marks it, detaches it from the menu's state and starts the
// fade. Later calls, from a second press or the timeout, return at the mark.
void Menu::_close_toast(eng::Control* card) {
  if (!card || card->has_extra("kapaniyor")) return;
  card->set_extra("kapaniyor", true);
  card->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The state is cleared at the start of the fade and not at its end, so a new invitation during
  // those 0.18 s finds no current card and simply adds its own, while the old one finishes fading.
  if (_toast.get() == card) {
    _toast = nullptr;
    _toast_kod.clear();
  }
  eng::Ref<eng::Control> kr(card);
  auto tw = card->create_tween();
  anim::alpha(tw, card, 0.0f, 0.18);
  tw->tween_callback([kr] {
    if (auto* c = kr.get()) c->queue_free();
  });
}

// Empty when no card is up, which includes the time a closed card is still fading.
std::string Menu::davet_kodu() const { return _toast ? _toast_kod : ""; }

// --- rewards and gifts ---------------------------------------------------------------------------------

void Menu::_on_reward(const Json& d) {
  if (!is_visible() || !d.is_object()) return;
  if (d.value("t", "") == "mac_odul") return;
  // A missing or non-integer amount becomes 0, and the toast still appears with its reason.
  const int elmas = d.contains("elmas") && d["elmas"].is_number_integer() ? d["elmas"].get<int>() : 0;
  const std::string neden = Dil::sunucu(d, "neden");
  // The translated format must keep %d before %s, as the arguments are passed in that order. With
  // 50 and a reason X the text becomes "+50 elmas  ·  X".
  const std::string f = Dil::t("+%d elmas  ·  %s");
  char buf[512];
  std::snprintf(buf, sizeof buf, f.c_str(), elmas, neden.c_str());
  UI::toast(buf, this, 2.4f, "basari", BAR_H + 12);
}

// Opens a pop-up on a layer of its own. Unlike _on_reward it doesn't ask whether the menu is
// visible, and it prefers the node from _ana() as parent, falling back to the menu itself.
void Menu::_on_gift(const Json& d) {
  if (!d.is_object()) return;
  // Reads a field as text; a missing one or one of another type gives an empty string, so the code
  // below needs no further type checks.
  auto metin = [&d](const char* k) {
    return d.contains(k) && d[k].is_string() ? d[k].get<std::string>() : std::string();
  };
  const std::string kat = metin("kat"), id = metin("id"), ad = metin("ad"), handle = metin("handle");
  const std::string gonderen = ad.empty() ? "@" + handle : ad;
  eng::Node* ana = _ana();
  if (!ana) ana = this;
  auto* katman = ana->make_child<eng::CanvasLayer>(60);
  katman->set_name("Hediye");
  // The picture maker is a child of the gift's layer, so it goes away together with the pop-up it
  // draws for.
  auto* thumbs = katman->make_child<Thumbs>();

  // Both come from another player: only an item of the catalog reaches the picture caches.
  const bool bilinen = Catalog::find(kat, id) != nullptr;
  std::unique_ptr<eng::Control> resim;
  if (bilinen) {
    auto r = std::make_unique<eng::TextureRect>();
    r->set_name("resim");
    r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    r->set_custom_minimum_size(eng::Vec2(260, 260));
    if (kat == "dovme") {
      // A "dovme" item has its texture at once. The other kinds are requested from thumbs, using
      // the player's own look, or an empty one when the profile has none.
      r->set_texture(ModelBody::ink_texture(id));
    } else {
      const Json look = profile && profile->look.is_object() ? profile->look : Json::object();
      thumbs->request(look, kat, id, r.get(), true);
    }
    // Moving the pointer changes the owner and not the object's address, so the target given to
    // thumbs above stays the same control.
    resim = std::move(r);
  }
  const Catalog::Rarity& tier = Catalog::rarity(Catalog::price(kat, id));
  const std::string tier_adi(tier.label);
  const UI::Color tier_renk = UI::rarity_color(tier_adi);
  const std::string baslik = doldur("%s SANA HEDİYE GÖNDERDİ!", gonderen);
  eng::Control* pop =
      StoreFx::reward_popup(katman, baslik, bilinen ? Dil::t(Catalog::item_name(kat, id)) : id, tier_adi, tier_renk,
                            std::move(resim));
  // The title holds the sender's name: shown as it stands.
  std::vector<eng::Label*> ls;
  // Walks the pop-up's whole subtree and finds the title by its text. It is a std::function
  // because the lambda has to call itself by name.
  std::function<void(eng::Node*)> topla = [&](eng::Node* n) {
    if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == baslik) l->set_auto_translate(false);
    for (eng::Node* c : n->get_children()) topla(c);
  };
  if (pop) topla(pop);
  eng::Ref<eng::CanvasLayer> kref(katman);
  if (pop)
    pop->tree_exiting.connect(katman, [kref] {
      eng::CanvasLayer* k = kref.get();
      if (k && k->is_inside_tree() && !k->is_queued_for_deletion()) k->queue_free();
    });
  // References to layers already freed are dropped before the new one is added, so the list
  // doesn't grow with each gift received.
  std::erase_if(_hediyeler, [](const eng::Ref<eng::CanvasLayer>& r) { return !r.valid(); });
  _hediyeler.push_back(kref);
}

// Counts the open gifts whose picture has arrived. A requested thumbnail may have no texture yet,
// and a gift of an unknown item has no "resim" node, so the result can be lower than
// hediye_katmani.
int Menu::hediye_resimli() const {
  int n = 0;
  for (const auto& r : _hediyeler)
    if (r.valid() && !r->is_queued_for_deletion())
      if (auto* t = dynamic_cast<eng::TextureRect*>(r->find_child("resim", true)); t && t->get_texture()) ++n;
  return n;
}

int Menu::hediye_katmani() const {
  int n = 0;
  for (const auto& r : _hediyeler)
    if (r.valid() && !r->is_queued_for_deletion()) ++n;
  return n;
}
