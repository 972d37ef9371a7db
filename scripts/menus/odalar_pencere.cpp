// The room settings dialog, the default room name and the lobby's room button.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/tween.h"
#include "engine/core/strings.h"
#include "engine/core/user_args.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/menus/odalar.h"
#include "scripts/ui/ui.h"

namespace {

using Json = nlohmann::json;

// Reads a number leniently: 3.6 becomes 4, while a string, a boolean, a null or a missing key
// gives the fallback. The contains test has to come first, because operator[] on a const json
// object may not be used with an absent key.
int json_int(const Json& d, const char* key, int fallback) {
  if (!d.is_object() || !d.contains(key)) return fallback;
  const Json& v = d[key];
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_number()) return static_cast<int>(std::lround(v.get<double>()));
  return fallback;
}

// Never throws on odd input: a non-object, a missing key and a value that is not a string all come
// back as an empty string, which callers treat as "not set".
std::string json_str(const Json& d, const char* key) {
  if (!d.is_object() || !d.contains(key) || !d[key].is_string()) return "";
  return d[key].get<std::string>();
}

// The Turkish lower case of one letter, as far as the vowel search needs it.
char32_t tr_kucuk(char32_t c) {
  if (c == U'I') return U'ı';
  if (c == U'İ') return U'i';
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c == U'Ö') return U'ö';
  if (c == U'Ü') return U'ü';
  return c;
}

// Keeps the name field and the confirm button above an on-screen keyboard.
class KlavyeKaldir : public eng::Node {
 public:
  KlavyeKaldir() : eng::Node("KlavyeKaldir") {}
  // These refer to controls owned by the dialog, so they are checked again each frame before use.
  eng::Ref<UI::Modal> modal;
  eng::Ref<eng::LineEdit> alan;
  eng::Ref<eng::Control> onay;
  // The lift applied at the moment, in GUI units; 0 means the box sits at its centred place.
  float kalkis = 0.0f;
  int arg = 0;

 protected:
  // The user argument "klavye" stands in for a keyboard of that height in GUI units, which lets
  // the lift run without a real one. Text that is not a number gives 0 and negatives are raised to
  // 0, and 0 means the real keyboard height is used.
  void _enter_tree() override { arg = std::max(0, std::atoi(eng::UserArgs::get("klavye", "0").c_str())); }
  void _process(double) override {
    UI::Modal* m = modal.get();
    eng::Gui* g = eng::Gui::current();
    if (!m || !m->box || !g || !alan || !onay) return;
    const float vis_h = g->get_visible_rect().size.y;
    float klavye = static_cast<float>(arg);
    // The keyboard height is scaled from window pixels to GUI units. With a visible height of 720
    // in a window 1080 high, a 540 pixel keyboard counts as 360. The max keeps a zero window
    // height from dividing by zero.
    if (klavye <= 0 && g->get_virtual_keyboard_height() > 0)
      klavye = g->get_virtual_keyboard_height() * vis_h / std::max(1.0f, g->get_window_size().y);
    float hedef = 0.0f;
    if (klavye > 0 && alan->has_focus()) {
      // The measured rectangles already include the current lift, so it is added back to get the
      // resting place. Without that the target would shrink as the box rises and the box would
      // never settle where it should.
      const float ust = alan->get_global_rect().position.y + kalkis;
      const float alt = std::max(alan->get_global_rect().end().y, onay->get_global_rect().end().y) + kalkis;
      // The lift needed is the overlap of the lower edge, plus a margin, with the keyboard's top.
      // If alt plus margin is 520, the visible height 720 and the keyboard 360, the overlap is 520
      // - 360 = 160.
      hedef = (alt + UI::B_S) - (vis_h - klavye);
      // The upper limit keeps the name field's own top edge on screen even when the keyboard
      // leaves too little room for both field and button.
      hedef = std::clamp(hedef, 0.0f, std::max(0.0f, ust - UI::B_S));
    }
    // Covers a quarter of the remaining way each frame: towards 160 the lift goes 40, 70, 92.5 and
    // so on. The next line ends the approach once less than half a unit is left.
    kalkis += (hedef - kalkis) * 0.25f;
    if (std::abs(hedef - kalkis) < 0.5f) kalkis = hedef;
    // With no lift wanted and none applied, the box is left alone, so its normal layout keeps
    // control of the position.
    if (kalkis == 0.0f && hedef == 0.0f) return;
    eng::Control* box = m->box;
    // The centre is worked out anew each frame from the box's present height, because the box can
    // grow while it is lifted, for instance when the error line appears.
    const float merkez = (vis_h - box->get_size().y) / 2.0f;
    box->set_position(eng::Vec2(box->get_position().x, merkez - kalkis));
  }
};

// Shakes the box sideways as the sign of a refused name. Each step is an offset from the starting
// x, not from the step before, so a list must end in 0 to bring the box back. The four steps used
// below take 0.2 seconds.
void salla(eng::Control* box, std::vector<float> adimlar) {
  if (!box) return;
  UI::tik();
  const float x0 = box->get_position().x;
  eng::Ref<eng::Control> br(box);
  auto tw = box->create_tween();
  for (float dx : adimlar) {
    tw->tween_callback([br, x0, dx] {
      // The y is read at each step rather than stored, because KlavyeKaldir may be moving the box
      // vertically during the shake. The reference covers a box freed before the tween ends.
      if (auto* b = br.get()) b->set_position(eng::Vec2(x0 + dx, b->get_position().y));
    });
    tw->tween_interval(0.05);
  }
}

}  // namespace

// Builds the possessive room name. In Turkish the suffix follows the last vowel: "Kaptan" gives
// "Kaptan'ın odası", "Umut" gives "Umut'un odası" and "Gül" gives "Gül'ün odası". A blank name
// gives the translated word for room alone, and other languages get the English form.
std::string Odalar::varsayilan_ad(const std::string& isim) {
  const std::string ad = eng::str::trim(isim);
  if (ad.empty()) return Dil::t("Oda");
  if (!Dil::tr_mi()) return ad + "'s room";
  // Decoded to code points because letters such as ı, ö and ü take more than one byte in UTF-8,
  // and a search by byte could match half a letter.
  const std::u32string u = eng::str::utf8_decode(ad);
  static const std::u32string SESLI = U"aeıioöuü";
  char32_t son_sesli = 0;
  for (auto it = u.rbegin(); it != u.rend(); ++it) {
    const char32_t c = tr_kucuk(*it);
    if (SESLI.find(c) != std::u32string::npos) {
      son_sesli = c;
      break;
    }
  }
  // Stays as it is when the last vowel is e or i, and also when the name has no vowel at all, such
  // as one made of digits.
  std::string ek = "in";
  if (son_sesli == U'a' || son_sesli == U'ı') ek = "ın";
  else if (son_sesli == U'o' || son_sesli == U'u') ek = "un";
  else if (son_sesli == U'ö' || son_sesli == U'ü') ek = "ün";
  // A name ending in a vowel takes a joining n: "Kedi" has last vowel i, so "in" becomes "nin" and
  // the result is "Kedi'nin odası".
  if (SESLI.find(tr_kucuk(u.back())) != std::u32string::npos) ek = "n" + ek;
  return ad + "'" + ek + " odası";
}

// Brings settings from either source into one shape for the dialog. Any visibility other than
// "herkes" falls back to "arkadas", and the player limit is clamped to KISI_MIN..KISI_MAX, with
// KISI_MAX when it is missing.
Json Odalar::_on_ayar(const Json& ayar) {
  const bool herkes = json_str(ayar, "gor") == "herkes";
  const int max = std::clamp(json_int(ayar, "max", KISI_MAX), KISI_MIN, KISI_MAX);
  std::string ad;
  // The dialog's own result names the field "oda_ad", the room's settings name it "ad". When
  // "oda_ad" is present it wins even if it is empty, since empty is a real choice meaning the
  // default name.
  if (ayar.is_object() && ayar.contains("oda_ad")) ad = json_str(ayar, "oda_ad");
  else ad = json_str(ayar, "ad");
  return {{"gor", herkes ? "herkes" : "arkadas"}, {"max", max}, {"ad", ad}};
}

// Returns the dialog without adding it to the tree; the caller does that and becomes its owner
// through the tree. tamam is called at most once, after the name has passed, and not at all if the
// dialog is closed without confirming.
std::unique_ptr<eng::Control> Odalar::kur_penceresi(const Json& ayar, bool duzenle, const std::string& oyuncu,
                                                    std::function<void(const Json&)> tamam, Account* account) {
  // Shared by the handlers below, which run long after this function has returned. The raw
  // pointers belong to the dialog's tree, so a late callback has to check that the dialog still
  // exists before using them.
  struct Durum {
    std::string gor;
    int max = KISI_MAX;
    // True while the name check is under way; blocks a second confirmation by button or Enter key.
    bool bekliyor = false;
    // Set once the result has been handed over, so it cannot be handed over twice.
    bool verildi = false;
    std::function<void(const Json&)> tamam;
    eng::Ref<Account> account;
    std::string varsayilan;
    std::vector<eng::Button*> gor_btn, kisi_btn;
    eng::Label* ipucu = nullptr;
    eng::Label* hata = nullptr;
    eng::LineEdit* alan = nullptr;
    eng::Button* onay = nullptr;
  };
  auto st = std::make_shared<Durum>();
  const Json on = _on_ayar(ayar);
  st->gor = on["gor"].get<std::string>();
  st->max = on["max"].get<int>();
  st->tamam = std::move(tamam);
  st->account = account;
  st->varsayilan = varsayilan_ad(oyuncu);

  auto dlg = UI::modal(duzenle ? "ODA AYARI" : "ODA KUR", 700.0f);
  UI::Modal* d = dlg.get();
  d->set_name("OdaAyari");
  eng::Ref<UI::Modal> dr(d);

  // Repaints both button rows from the state. The visibility buttons must be pushed in the same
  // order as the values here, and player button i stands for KISI_MIN + i.
  auto boya = [st] {
    const std::vector<std::string> gorler = {"arkadas", "herkes"};
    for (std::size_t i = 0; i < st->gor_btn.size(); ++i)
      UI::set_button_kind(st->gor_btn[i], gorler[i] == st->gor ? "ana" : "ikincil");
    for (std::size_t i = 0; i < st->kisi_btn.size(); ++i)
      UI::set_button_kind(st->kisi_btn[i], KISI_MIN + static_cast<int>(i) == st->max ? "ana" : "ikincil");
    if (st->ipucu) st->ipucu->set_text(st->gor == "herkes" ? "Herkes görür, katılır" : "Sadece davet ve kodla");
  };

  auto* gor_row = d->body->make_child<eng::HBoxContainer>();
  gor_row->set_separation(UI::B_S);
  // The second entry is the icon, not the stored value: the icon for "herkes" is "kapi". That is
  // why the values sit in a separate list, which must keep the same order.
  const std::vector<std::pair<std::string, std::string>> gorler = {{"ARKADAŞLARIM", "arkadas"}, {"HERKES", "kapi"}};
  const std::vector<std::string> degerler = {"arkadas", "herkes"};
  for (std::size_t i = 0; i < gorler.size(); ++i) {
    auto* b = gor_row->add_child(UI::button(gorler[i].first, "ikincil", UI::BTN_H_KUCUK, 22, gorler[i].second));
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    const std::string deger = degerler[i];
    b->pressed.connect(d, [st, deger, boya] {
      st->gor = deger;
      boya();
    });
    st->gor_btn.push_back(b);
  }
  st->ipucu = d->body->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK, true));

  auto* kisi_row = d->body->make_child<eng::HBoxContainer>();
  kisi_row->set_separation(UI::B_S);
  auto* kisi = kisi_row->add_child(UI::label("KİŞİ", UI::FS_METIN, UI::CREAM));
  kisi->set_custom_minimum_size(eng::Vec2(120, 0));
  kisi->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  for (int n = KISI_MIN; n <= KISI_MAX; ++n) {
    auto* b = kisi_row->add_child(UI::button(std::to_string(n), "ikincil", UI::BTN_H_KUCUK, 24));
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    b->pressed.connect(d, [st, n, boya] {
      st->max = n;
      boya();
    });
    st->kisi_btn.push_back(b);
  }

  auto* ad_row = d->body->make_child<eng::HBoxContainer>();
  ad_row->set_separation(UI::B_S);
  auto* ad_l = ad_row->add_child(UI::label("ODA ADI", UI::FS_METIN, UI::CREAM));
  ad_l->set_custom_minimum_size(eng::Vec2(120, 0));
  ad_l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* alan = ad_row->make_child<eng::LineEdit>();
  alan->set_name("oda_adi");
  UI::style_edit(alan, 22);
  alan->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  alan->set_custom_minimum_size(eng::Vec2(0, UI::BTN_H_KUCUK));
  alan->set_max_length(AD_MAX);
  // Names are the players' own words, never translation keys.
  alan->set_auto_translate(false);
  // The default name appears as the placeholder, so the player sees what an empty field will give.
  alan->set_placeholder(st->varsayilan);
  alan->set_text(on["ad"].get<std::string>());
  st->alan = alan;

  st->hata = d->body->add_child(UI::label("Bu oda adı kullanılamaz.", UI::FS_METIN, UI::Color(1.0f, 0.45f, 0.4f), true));
  st->hata->set_name("hata");
  st->hata->hide();

  st->onay = d->body->add_child(UI::button(duzenle ? "KAYDET" : "ODA KUR", "yesil", UI::BTN_H, 26,
                                           duzenle ? "onay" : "oyna"));
  st->onay->set_name("onay");

  // The flag is set before the dialog closes and before the callback runs, so anything those two
  // calls trigger finds the work already done.
  auto bitir = [st, dr](const Json& sonuc) {
    if (st->verildi) return;
    st->verildi = true;
    if (dr) dr->close();
    if (st->tamam) st->tamam(sonuc);
  };
  auto onayla = [st, dr, bitir] {
    if (st->bekliyor || st->verildi || !dr || dr->kapaniyor()) return;
    std::string ad = eng::str::trim(st->alan ? st->alan->get_text() : "");
    // Typing exactly the default name counts as leaving the field empty. The room then keeps no
    // fixed name, and the lobby button works out the default from the host's name.
    if (ad == st->varsayilan) ad.clear();
    const Json sonuc = {{"gor", st->gor}, {"max", st->max}, {"oda_ad", ad}, {"botla", false}};
    Account* a = st->account.get();
    // An empty name has nothing to check, and without an account there is nobody to ask, so both
    // finish at once.
    if (ad.empty() || !a) return bitir(sonuc);
    // Set before the request goes out, so the order also holds if the answer arrives during the
    // call itself.
    st->bekliyor = true;
    if (st->onay) st->onay->set_disabled(true);
    // The result is captured by value: switching visibility or player count while the check runs
    // does not alter what is handed over.
    a->ad_dene(ad, [st, dr, bitir, sonuc](bool ok) {
      st->bekliyor = false;
      // The dialog may have been closed while the check ran; its controls are then not touched and
      // tamam is not called.
      if (!dr || dr->kapaniyor()) return;
      if (st->onay) st->onay->set_disabled(false);
      if (ok) return bitir(sonuc);
      if (st->hata) st->hata->show();
      salla(dr->box, {10, -8, 5, 0});
    }, dr.get());
  };
  st->onay->pressed.connect(d, onayla);
  alan->text_submitted.connect(d, [onayla](const std::string&) { onayla(); });
  alan->text_changed.connect(d, [st](const std::string&) {
    if (st->hata) st->hata->hide();
  });

  auto kk = std::make_unique<KlavyeKaldir>();
  kk->modal = d;
  kk->alan = alan;
  kk->onay = st->onay;
  d->add_child(std::move(kk));
  // Has to come after the buttons and the hint exist, as it gives them their first colours and
  // text.
  boya();
  return dlg;
}

// --- the lobby's room button ---------------------------------------------------------------------

namespace {

Net* net_of(Hud* hud) { return hud ? hud->_ana().net : nullptr; }

// The name of the first host entry that is not a bot, or an empty string if the list has none.
// Entries that are not objects are skipped.
std::string host_adi(const Json& players) {
  if (!players.is_array()) return "";
  for (const Json& p : players) {
    if (!p.is_object()) continue;
    const bool host = p.value("host", false) == true;
    const bool bot = p.contains("bot") && p["bot"].is_boolean() && p["bot"].get<bool>();
    if (host && !bot) return json_str(p, "name");
  }
  return "";
}

}  // namespace

// Makes the lobby's room plate, hidden until lobi_bilgi_guncelle finds room settings to show. The
// parts that change are stored on the button as node references, so the update needs nothing but
// the button itself.
std::unique_ptr<eng::Button> Odalar::lobi_bilgi(Hud* hud) {
  auto b = std::make_unique<eng::Button>();
  b->set_name("LobiOda");
  b->set_custom_minimum_size(eng::Vec2(330, UI::DOKUNMA));
  b->add_theme_stylebox_override("normal", UI::flat(UI::Color(0.03f, 0.04f, 0.04f, 0.72f), UI::CIZGI, 12));
  b->add_theme_stylebox_override("hover", UI::flat(UI::Color(0.06f, 0.07f, 0.07f, 0.8f), UI::CIZGI, 12));
  b->add_theme_stylebox_override("pressed", UI::flat(UI::Color(0.1f, 0.1f, 0.1f, 0.85f), UI::AMBER, 12));
  auto* row = b->make_child<eng::HBoxContainer>();
  row->set_name("row");
  row->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  row->set_offset(eng::SIDE_LEFT, 10);
  row->set_offset(eng::SIDE_RIGHT, -10);
  row->set_separation(UI::B_XS);
  // The contents ignore the mouse so that a press on the text or an icon still reaches the button
  // underneath.
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* tur_yer = row->make_child<eng::Control>();
  tur_yer->set_custom_minimum_size(eng::Vec2(38, 38));
  tur_yer->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  tur_yer->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  col->set_separation(0);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ad = col->add_child(UI::label("", UI::FS_METIN, UI::CREAM));
  ad->set_name("ad");
  ad->set_auto_translate(false);
  ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  auto* alt = col->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK));
  alt->set_name("durum");
  alt->set_auto_translate(false);
  auto* bot = row->add_child(UI::icon("bot", 26));
  bot->set_name("bot");
  bot->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* ayar = row->add_child(UI::icon("ayarlar", 30));
  ayar->set_name("ayar");
  ayar->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  for (eng::Node* n : {static_cast<eng::Node*>(bot), static_cast<eng::Node*>(ayar)})
    if (auto* c = dynamic_cast<eng::Control*>(n)) c->set_mouse_filter(eng::MouseFilter::IGNORE);
  b->hide();
  b->set_meta("hud", eng::NodeRef(hud));
  b->set_meta("tur_yer", eng::NodeRef(tur_yer));
  b->set_meta("ad", eng::NodeRef(ad));
  b->set_meta("durum", eng::NodeRef(alt));
  b->set_meta("bot", eng::NodeRef(bot));
  b->set_meta("ayar", eng::NodeRef(ayar));
  // The last player list is kept here, because a change of settings arrives without one and the
  // redraw still needs the count and the host's name.
  b->set_extra("oyuncular", Json::array());
  b->set_extra("tur", "");
  eng::Button* raw = b.get();
  UI::_basma_hissi(raw, row);
  if (Net* n = net_of(hud)) {
    n->room_settings_changed.connect(raw, [raw, hud] {
      Net* n2 = net_of(hud);
      lobi_bilgi_guncelle(raw, raw->get_extra("oyuncular"), n2 && n2->is_host);
    });
  }
  raw->pressed.connect(raw, [raw, hud] {
    Net* n = net_of(hud);
    // A player who is not the host, or a room whose settings have not arrived, gets no dialog. The
    // host state is read at the time of the press, since it can change during the lobby.
    if (!n || !n->is_host || !n->oda_ayar.is_object() || n->oda_ayar.empty()) return;
    Account* a = hud ? hud->_ana().account : nullptr;
    eng::Ref<Net> nr(n);
    auto dlg = kur_penceresi(n->oda_ayar, true, host_adi(raw->get_extra("oyuncular")), [nr](const Json& r) {
      if (!nr) return;
      // The dialog's "oda_ad" is sent under the key "ad", the name the room's settings use.
      nr->send({{"t", "oda_ayar"}, {"gor", r["gor"]}, {"max", r["max"]}, {"ad", r["oda_ad"]}, {"botla", r["botla"]}});
    }, a);
    if (eng::Control* ust = hud->_ust.get()) ust->add_child(std::move(dlg));
    else hud->add_child(std::move(dlg));
  });
  return b;
}

// Redraws the plate from the player list and the current room settings, and hides it while there
// are none. The list is stored first, so even a call that ends up hiding the plate leaves it ready
// for the next settings change.
void Odalar::lobi_bilgi_guncelle(eng::Button* b, const Json& players, bool is_host) {
  if (!b) return;
  const Json liste = players.is_array() ? players : Json::array();
  b->set_extra("oyuncular", liste);
  Hud* hud = dynamic_cast<Hud*>(b->get_meta_node("hud"));
  Net* n = net_of(hud);
  const Json ayar = n && n->oda_ayar.is_object() ? n->oda_ayar : Json::object();
  if (ayar.empty()) {
    b->hide();
    return;
  }
  b->show();
  const bool herkes = json_str(ayar, "gor") == "herkes";
  const std::string tur = herkes ? "kapi" : "arkadas";
  // The icon is replaced only when the kind of room changes, so the frequent updates of the player
  // count do not rebuild it.
  if (auto* yer = dynamic_cast<eng::Control*>(b->get_meta_node("tur_yer"));
      yer && b->get_extra("tur", std::string()).get<std::string>() != tur) {
    for (eng::Node* c : yer->get_children()) c->queue_free();
    auto* ic = yer->add_child(UI::icon(tur, 38));
    ic->set_mouse_filter(eng::MouseFilter::IGNORE);
    b->set_extra("tur", tur);
  }
  std::string ad = json_str(ayar, "ad");
  if (ad.empty()) ad = varsayilan_ad(host_adi(liste));
  if (auto* l = dynamic_cast<eng::Label*>(b->get_meta_node("ad"))) l->set_text(ad);
  const int max = json_int(ayar, "max", KISI_MAX);
  char buf[160];
  // The strings behind the c_str() calls are temporaries that live until this whole statement
  // ends, so they must stay inside the call. Three players with a limit of six end in "3/6".
  std::snprintf(buf, sizeof buf, Dil::t("%s · %d/%d").c_str(), Dil::buyuk(Dil::t(herkes ? "Herkes" : "Arkadaşlarım")).c_str(),
                static_cast<int>(liste.size()), max);
  if (auto* l = dynamic_cast<eng::Label*>(b->get_meta_node("durum"))) {
    l->set_text(buf);
    l->add_theme_color_override("font_color", herkes ? UI::AMBER : UI::METIN_SOLUK);
  }
  const bool botla = ayar.contains("botla") && ayar["botla"].is_boolean() && ayar["botla"].get<bool>();
  if (auto* c = dynamic_cast<eng::Control*>(b->get_meta_node("bot"))) c->set_visible(botla);
  if (auto* c = dynamic_cast<eng::Control*>(b->get_meta_node("ayar"))) c->set_visible(is_host);
  // Only the host's presses count; for everybody else the plate lets them through.
  b->set_mouse_filter(is_host ? eng::MouseFilter::STOP : eng::MouseFilter::IGNORE);
}

// The room's player limit, or KISI_MAX while there is no network object or its settings are still
// empty.
int Odalar::sinir(Hud* hud) {
  Net* n = net_of(hud);
  if (!n || !n->oda_ayar.is_object() || n->oda_ayar.empty()) return KISI_MAX;
  return json_int(n->oda_ayar, "max", KISI_MAX);
}
