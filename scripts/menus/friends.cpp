// The friends screen: opening, the rebuild from the account client's lists, the rows and their
// buttons, the add box, the search, invitations, joins and closing.
#include "scripts/menus/friends.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/core/profile.h"
#include "scripts/menus/giris.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/oyuncu_ui.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Json = nlohmann::json;

// Missing keys, other types and non-objects all read as "", so callers can treat absent and empty
// text alike. The contains test must stay ahead of r[k], because a const JSON object may not be
// indexed with a key it lacks.
std::string yazi(const Json& r, const char* k) {
  return r.is_object() && r.contains(k) && r[k].is_string() ? r[k].get<std::string>() : "";
}
// Only a JSON true counts. A 1 or the text "true" compares unequal and reads as no.
bool evet(const Json& r, const char* k) { return r.is_object() && r.contains(k) && r[k] == true; }
const Json& dizi(const Json& j) {
  static const Json bos = Json::array();
  return j.is_array() ? j : bos;
}

// A format's one "%s" (or "%d") filled after translation.
std::string doldur(const std::string& format, const std::string& v) {
  // The format is translated while its placeholder is still in it, so the lookup key stays the
  // same whatever the value is. One placeholder is filled: "@%s" with "kedi" gives "@kedi". The
  // value goes in last and is not searched, so a percent sign inside it stays as it is.
  const std::string f = Dil::t(format);
  for (const char* tag : {"%s", "%d"}) {
    const auto at = f.find(tag);
    if (at != std::string::npos) return f.substr(0, at) + v + f.substr(at + 2);
  }
  return f;
}

// Names and handles are shown as they stand, never looked up in the translation tables.
std::unique_ptr<eng::Label> duz(const std::string& text, int size, const eng::Color& c) {
  // The label starts empty and gets its text only after translation is off, so a name that happens
  // to equal a translated phrase is not swapped for it.
  auto l = UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(text);
  l->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  return l;
}

// Callers must drop their own pointers to the children first. _refresh and _doldur therefore clear
// the row records before they empty a container.
void bosalt(eng::Node* n) {
  if (!n) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : n->get_children()) n->remove_child(c);
}

constexpr float AVATAR_PX = 56.0f;
// Row buttons are a little lower than the toolkit's small ones: the icon shrinks with the height
// and leaves the narrow buttons room for their text.
constexpr float SATIR_H = 52.0f;
constexpr int SATIR_FS = 18;
constexpr float SOL_W = 430.0f;

}  // namespace

// --- the rules ------------------------------------------------------------------------------

std::string Friends::gorunen_ad(const Json& e) {
  std::string ad = yazi(e, "name");
  if (ad.empty()) ad = yazi(e, "handle");
  return ad.empty() ? "?" : ad;
}

// The order of the tests decides: offline wins even when a room is still listed, and the match
// flag counts only together with a room. Online with room "AB12" and oyun true gives MAÇTA,
// without oyun ODADA, and with no room ÇEVRİMİÇİ.
std::string Friends::durum(const Json& f) {
  if (!evet(f, "online")) return "ÇEVRİMDIŞI";
  if (!yazi(f, "room").empty()) return evet(f, "oyun") ? "MAÇTA" : "ODADA";
  return "ÇEVRİMİÇİ";
}

// Matches the exact status words that durum and the row builders pass in. If one is reworded there
// but not here, it falls through to the dim text colour.
eng::Color Friends::durum_rengi(const std::string& d) {
  if (d == "MAÇTA") return UI::KIRMIZI.lightened(0.3f);
  if (d == "ODADA" || d == "BEKLİYOR") return UI::AMBER;
  if (d == "ÇEVRİMİÇİ" || d == "MENÜDE") return UI::YESIL;
  if (d == "ENGELLİ") return UI::KIRMIZI;
  return UI::METIN_SOLUK;
}

// Inside a room the one possible offer is an invitation, for a friend who is online, not in a
// match and not in this same room. Outside, the friend must be online with a room code, to be
// watched or joined. The returned word is both the button's text and what _doldur branches on; ""
// means no button.
std::string Friends::katil_dugmesi(bool odada, const std::string& oda, const Json& f) {
  const bool online = evet(f, "online"), mac = evet(f, "oyun");
  const std::string room = yazi(f, "room");
  if (odada) return online && !mac && room != oda ? "DAVET" : "";
  if (!online || room.empty()) return "";
  return mac ? "İZLE" : "KATIL";
}

// Brings typed text to the form eslesir expects: "@Kedi_34" becomes "kedi_34". One leading @ is
// dropped, so a lone "@" gives an empty query, which matches everyone.
std::string Friends::sorgu(std::string_view arama) {
  std::string q = eng::str::trim(arama);
  if (!q.empty() && q[0] == '@') q.erase(0, 1);
  return eng::str::to_lower(q);
}

// The query must already have passed through sorgu. Only the friend's side is lowered here, so a
// capital letter left in q would find nothing.
bool Friends::eslesir(const std::string& q, const Json& f) {
  if (q.empty()) return true;
  return eng::str::contains(eng::str::to_lower(yazi(f, "handle")), q) ||
         eng::str::contains(eng::str::to_lower(gorunen_ad(f)), q);
}

// --- opening and rebuilding -------------------------------------------------------------------

void Friends::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // On a second entry the screen and its signal connections already exist, so the content is just
  // redrawn. Running the rest again would build a second screen and connect each handler twice.
  if (_kok) {
    _refresh();
    return;
  }
  // The callbacks hold this Ref and test it when they run, since a signal, timer or animation may
  // fire after the screen is gone.
  eng::Ref<Friends> self(this);
  Ekran::Kayit k = Ekran::screen_in(this, [self] {
    if (self) self->_close();
  }, "ARKADAŞLARIM", "arkadas", "bg_lobby", GOLGE);
  _kok = k.kok;
  _govde = k.govde;
  _bar_sag = k.bar_sag;
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  if (Account* a = account.get()) {
    // A list may change while the screen is outside the tree. That change is skipped here, and the
    // _refresh on re-entry picks it up.
    auto yenile = [self] {
      if (self && self->is_inside_tree()) self->_refresh();
    };
    a->list_changed.connect(this, yenile);
    a->me_changed.connect(this, yenile);
    a->blocks_changed.connect(this, yenile);
    a->message.connect(this, [self](const std::string& text) {
      if (!self || !self->is_inside_tree()) return;
      const bool hata = self->account && self->account->son_hata;
      self->_toast(text, 2.6f, hata ? "hata" : "basari");
    });
    // Requested after the handlers are connected, so an answer or error that comes back during
    // send is still heard. _kok is set by now as well, which the message handler needs for its
    // toast.
    a->send({{"t", "liste"}});
    a->send({{"t", "engeller"}});
    a->send({{"t", "aktifler"}});
  }
  // Draws what the account object holds right now. The answers to the requests above redraw it
  // through the list signals.
  _refresh();
  Ekran::intro(_kok);
}

// With cevir false the toast is created without text, and the message is put into its label once
// translation is off. That is for sentences that doldur has already translated and filled with a
// handle, which must not be looked up a second time.
void Friends::_toast(const std::string& text, float sure, const std::string& kind, bool cevir) {
  eng::Control* t = UI::toast(cevir ? text : "", _kok, sure, kind);
  if (cevir || !t) return;
  for (eng::Node* p : t->get_children())
    if (eng::Label* l = UI::label_of(p)) {
      l->set_auto_translate(false);
      l->set_text(text);
    }
}

// Rebuilds the whole content from the account's current lists instead of patching rows. What has
// to outlast a rebuild lives in members, such as the search text in _arama. Pointers to controls
// taken before this call are stale after it.
void Friends::_refresh() {
  if (!_govde || !is_inside_tree()) return;
  ++_yenileme;
  // The row records point at buttons that are about to be freed, so they go first. _liste stays
  // null when the no-handle card is shown, and _doldur then returns at once.
  _sol.clear();
  _sag.clear();
  _liste = nullptr;
  bosalt(_govde);
  bosalt(_bar_sag);
  Account* a = account.get();
  const std::string handle = a ? a->handle : "";
  // Past this return a is known to be set, because a null account gives an empty handle. The code
  // below and _sol_kur use it without another test.
  if (handle.empty()) {
    _adsiz_kur();
    return;
  }
  eng::Ref<Friends> self(this);
  const int n = a->online_count();
  if (n > 0) {
    auto* s = _bar_sag->add_child(duz(doldur("   ● %d çevrimiçi", std::to_string(n)), UI::FS_METIN, UI::YESIL));
    s->set_name("cevrimici");
    s->set_text_overrun_behavior(eng::OverrunBehavior::NO_TRIMMING);
    s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  // The width grows with the handle, counted in characters and not bytes: "kedi_34" has 7, so 110
  // + 12 * 7 = 194.
  const float cip_w = 110.0f + 12.0f * static_cast<float>(eng::str::utf8_length(handle));
  auto* cip = _bar_sag->add_child(UI::button("@" + handle, "ikincil", 56, UI::FS_METIN, "arkadas", cip_w));
  cip->set_name("kullanici_cipi");
  cip->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (eng::Label* l = UI::label_of(cip)) l->set_auto_translate(false);
  cip->pressed.connect(this, [self] {
    if (!self || !self->account || self->account->handle.empty()) return;
    const std::string h = self->account->handle;
    if (eng::Gui* g = eng::Gui::current()) g->clipboard_set("@" + h);
    UI::tik();
    self->_toast(doldur("Kullanıcı adın kopyalandı: @%s", h), 2.0f, "basari", false);
  });

  auto* body = _govde->make_child<eng::HBoxContainer>();
  body->set_name("sutunlar");
  body->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  UI::guvenli(body, UI::KENAR_PAYI);
  // Comes after guvenli so that the bottom offset ends up as B_M, whatever guvenli put there.
  body->set_offset(eng::SIDE_BOTTOM, -UI::B_M);
  body->set_separation(UI::B_L);

  auto* sol_kutu = body->make_child<eng::ScrollContainer>();
  sol_kutu->set_name("sol");
  sol_kutu->set_custom_minimum_size(eng::Vec2(SOL_W, 0));
  sol_kutu->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  UI::touch_scroll(sol_kutu);
  auto* sol = sol_kutu->make_child<eng::VBoxContainer>();
  sol->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  sol->set_separation(UI::B_M);
  _sol_kur(sol);

  auto* sag = body->make_child<eng::VBoxContainer>();
  sag->set_name("sag");
  sag->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  sag->set_separation(UI::B_S);
  auto* bas = sag->make_child<eng::HBoxContainer>();
  bas->set_separation(UI::B_S);
  bas->add_child(UI::icon("arkadas", 32))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* bt = bas->add_child(UI::title("ARKADAŞLAR", UI::FS_ORTA, UI::AMBER));
  bt->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  bt->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* ara = bas->make_child<eng::LineEdit>();
  ara->set_name("ara");
  UI::style_edit(ara, UI::FS_METIN);
  ara->set_placeholder("Ara…");
  ara->set_max_length(AD_EN_COK);
  ara->set_custom_minimum_size(eng::Vec2(280, 52));
  ara->set_text(_arama);
  // Connected after set_text, so restoring the old search does not count as typing. A keystroke
  // refills the list alone; a full _refresh would replace this very field while the player is
  // writing in it.
  ara->text_changed.connect(this, [self](const std::string& t) {
    if (!self) return;
    self->_arama = t;
    self->_doldur();
  });
  _ara = ara;
  auto* sc = sag->make_child<eng::ScrollContainer>();
  sc->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  sc->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  UI::touch_scroll(sc);
  _liste = sc->make_child<eng::VBoxContainer>();
  _liste->set_name("liste");
  _liste->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->set_separation(UI::B_XS);
  _doldur();

  // The fade runs on the first build of the columns, the left one starting at 0.05 s and the right
  // at 0.12 s. Later rebuilds skip it, otherwise each list change would blink the screen.
  if (_ilk) {
    _ilk = false;
    int i = 0;
    for (eng::Control* c : {static_cast<eng::Control*>(sol_kutu), static_cast<eng::Control*>(sag)}) {
      anim::set_alpha(c, 0);
      auto tw = c->create_tween();
      anim::alpha(tw, c, 1.0f, 0.25)->set_delay(i++ == 0 ? 0.05 : 0.12);
    }
  }
}

// Replaces both columns while the account has no handle. Nothing here waits for a login: the
// account's signals lead back to _refresh, which picks the columns once a handle is there. The
// connecting line likewise reflects the moment of the build.
void Friends::_adsiz_kur() {
  eng::Ref<Friends> self(this);
  auto* orta = _govde->make_child<eng::CenterContainer>();
  orta->set_name("adsiz");
  orta->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  _adsiz = orta;
  auto* p = orta->add_child(UI::panel(eng::Vec2(620, 0), 36));
  auto* col = p->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_M);
  col->add_child(UI::icon("arkadas", UI::IKON_DEV))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  col->add_child(UI::title("KULLANICI ADINI SEÇ", UI::FS_BUYUK, UI::AMBER, true));
  auto* alt = col->add_child(UI::label("Arkadaşların seni kullanıcı adınla bulur. Karakterin ve elmasların da kaybolmaz.",
                                       UI::FS_METIN, UI::METIN_SOLUK, true));
  alt->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  alt->set_custom_minimum_size(eng::Vec2(540, 0));
  auto* b = col->add_child(UI::button("HESAP AÇ / GİRİŞ YAP", "ana", UI::BTN_H, UI::FS_ORTA, "arkadas", 420));
  b->set_name("hesap_ac");
  b->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  b->pressed.connect(this, [self] {
    if (self) self->_hesap_ac();
  });
  if (!account || !account->connected) {
    auto* bag = col->add_child(UI::label("Sunucuya bağlanılıyor…", UI::FS_KUCUK, UI::AMBER, true));
    bag->set_name("baglaniyor");
  }
}

void Friends::_hesap_ac() {
  // The login screen becomes a child of this one, so it is owned by it and goes away with it.
  auto g = std::make_unique<Giris>();
  g->account = account.get();
  g->profile = profile.get();
  add_child(std::move(g));
}

// Builds a headed section and returns the box that the caller appends its rows to. A rozet of 0
// leaves the badge out.
eng::VBoxContainer* Friends::_bolum(eng::VBoxContainer* col, const std::string& icon, const std::string& baslik,
                                    int rozet) {
  auto* box = col->make_child<eng::VBoxContainer>();
  box->set_separation(UI::B_XS);
  auto* bas = box->make_child<eng::HBoxContainer>();
  bas->set_separation(UI::B_S);
  bas->add_child(UI::icon(icon, 28))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  bas->add_child(UI::title(baslik, UI::FS_METIN, UI::AMBER))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (rozet > 0) bas->add_child(UI::badge(rozet, 28))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  return box;
}

// Called from _refresh once a handle is known, so a is not null here. Sections with an empty list
// are left out altogether.
void Friends::_sol_kur(eng::VBoxContainer* col) {
  Account* a = account.get();
  eng::Ref<Friends> self(this);
  auto* ekle = _bolum(col, "davet", "ARKADAŞ EKLE", 0);
  auto* kutu = ekle->make_child<eng::LineEdit>();
  kutu->set_name("ekle");
  UI::style_edit(kutu, UI::FS_METIN);
  kutu->set_placeholder("Kullanıcı adı (ör. kedi_34)");
  kutu->set_max_length(AD_EN_COK);
  kutu->set_custom_minimum_size(eng::Vec2(0, 56));
  kutu->text_submitted.connect(this, [self](const std::string&) {
    if (self) self->_istek_gonder();
  });
  _ekle = kutu;
  auto* gonder = ekle->add_child(UI::button("İSTEK GÖNDER", "ana", UI::BTN_H_KUCUK, UI::FS_METIN, "davet"));
  gonder->set_name("istek_gonder");
  gonder->pressed.connect(this, [self] {
    if (self) self->_istek_gonder();
  });

  const Json& aktif = dizi(a->aktifler);
  if (!aktif.empty()) {
    auto* b = _bolum(col, "arkadas", "ŞU AN OYUNDA", static_cast<int>(aktif.size()));
    for (const Json& e : aktif) {
      // The handlers capture the handle by value: e refers into the account's list, which may have
      // been replaced by the time the button is pressed.
      const std::string h = yazi(e, "handle");
      auto* row = _satir(b, _sol, "aktif", gorunen_ad(e), h, evet(e, "oyunda") ? "ODADA" : "MENÜDE", true);
      auto* ek = _dugme(row, _sol, UI::button("EKLE", "ana", SATIR_H, SATIR_FS, "davet", 110), "EKLE");
      ek->pressed.connect(this, [self, h] {
        if (!self || !self->account) return;
        self->account->send({{"t", "istek"}, {"handle", h}});
        self->account->send({{"t", "aktifler"}});
      });
    }
  }
  const Json& gelen = dizi(a->incoming);
  if (!gelen.empty()) {
    auto* b = _bolum(col, "arkadas", "GELEN İSTEKLER", static_cast<int>(gelen.size()));
    for (const Json& e : gelen) {
      const std::string h = yazi(e, "handle");
      auto* row = _satir(b, _sol, "gelen", gorunen_ad(e), h, "", true);
      auto* on = _dugme(row, _sol, UI::icon_button("onay", "yesil", SATIR_H), "onay");
      on->pressed.connect(this, [self, h] {
        if (self && self->account) self->account->send({{"t", "kabul"}, {"handle", h}});
      });
      auto* red = _dugme(row, _sol, UI::icon_button("kapat", "ikincil", SATIR_H), "kapat");
      red->pressed.connect(this, [self, h] {
        if (self && self->account) self->account->send({{"t", "reddet"}, {"handle", h}});
      });
    }
  }
  const Json& giden = dizi(a->outgoing);
  if (!giden.empty()) {
    auto* b = _bolum(col, "davet", "GÖNDERİLENLER", 0);
    for (const Json& e : giden) {
      const std::string h = yazi(e, "handle");
      auto* row = _satir(b, _sol, "giden", gorunen_ad(e), h, "BEKLİYOR", false);
      auto* ip = _dugme(row, _sol, UI::button("İPTAL", "ikincil", SATIR_H, SATIR_FS, "", 124), "İPTAL");
      // Withdrawing a sent request uses the same "reddet" message as declining a received one; the
      // handle names the other player in both cases.
      ip->pressed.connect(this, [self, h] {
        if (self && self->account) self->account->send({{"t", "reddet"}, {"handle", h}});
      });
    }
  }
}

// Refills the right column alone, so _sol and the text fields survive. It runs on each change of
// the search text and at the end of _refresh, and needs _liste to exist.
void Friends::_doldur() {
  if (!_liste) return;
  _sag.clear();
  bosalt(_liste);
  Account* a = account.get();
  if (!a) return;
  eng::Ref<Friends> self(this);
  const std::string q = sorgu(_arama);
  Net* n = net.get();
  const bool odada = n && n->connected;
  // The room code is read only while connected, so a code left over from an earlier room cannot
  // hide or offer an invitation.
  const std::string oda = odada ? n->room_code : "";
  const Json& arkadaslar = dizi(a->friends);
  int gosterilen = 0;
  for (const Json& f : arkadaslar) {
    if (!eslesir(q, f)) continue;
    ++gosterilen;
    const std::string h = yazi(f, "handle");
    auto* row = _satir(_liste, _sag, "arkadas", gorunen_ad(f), h, durum(f), evet(f, "online"));
    const std::string tur = katil_dugmesi(odada, oda, f);
    if (tur == "DAVET") {
      auto* b = _dugme(row, _sag, UI::button("DAVET", "yesil", SATIR_H, SATIR_FS, "davet", 150), "DAVET");
      eng::Ref<eng::Button> br(b);
      b->pressed.connect(this, [self, h, br] {
        if (self && br) self->_davet(h, br.get());
      });
    } else if (!tur.empty()) {
      // The code is fixed when the row is drawn, so the button leads to the room this row was
      // showing. If the friend moves on, the next list rebuilds the row.
      const std::string code = yazi(f, "room");
      auto* b = _dugme(row, _sag,
                       UI::button(tur, tur == "İZLE" ? "ikincil" : "yesil", SATIR_H, SATIR_FS, "oyna", 150),
                       tur);
      b->pressed.connect(this, [self, code] {
        if (self) self->_katil(code);
      });
    }
    auto* m = _dugme(row, _sag, UI::button("•••", "ikincil", SATIR_H, SATIR_FS, "", 72), "•••");
    if (eng::Label* l = UI::label_of(m)) l->set_auto_translate(false);
    eng::Ref<eng::Button> mr(m);
    // A full copy, because f refers into the account's friend list and the menu may be opened
    // after that list has changed.
    const Json kopya = f;
    m->pressed.connect(this, [self, mr, kopya] {
      if (self && mr) self->_menu_ac(kopya, mr.get());
    });
  }
  // Two different empty states: no friends at all, whatever was typed, and friends of whom none
  // match the search.
  if (arkadaslar.empty()) {
    _liste->add_child(Ekran::durum("arkadas", "HENÜZ ARKADAŞIN YOK", "Soldan ad yaz, istek gönder."))->set_name("bos");
  } else if (gosterilen == 0) {
    auto d = Ekran::durum("arkadas", "“%s” bulunamadı.", "");
    d->set_name("bulunamadi");
    // What was typed is shown as it stands.
    if (auto* t = dynamic_cast<eng::Label*>(d->get_meta_node("baslik"))) {
      t->set_auto_translate(false);
      // Shows the typed text, not the cleaned query: for "@Kedi" the search ran with "kedi", but
      // the message still quotes "@Kedi".
      t->set_text(doldur("“%s” bulunamadı.", eng::str::trim(_arama)));
    }
    _liste->add_child(std::move(d));
  }
  const Json& engel = dizi(a->engeller);
  // Blocked players show up only while the search field is blank. Testing q alone is not enough: a
  // lone "@" makes q empty, yet something has been typed.
  if (!engel.empty() && q.empty() && eng::str::trim(_arama).empty()) {
    auto* b = _bolum(_liste, "engelle", "ENGELLENENLER", 0);
    for (const Json& e : engel) {
      // Unlike the other lists this one holds bare handles, not objects, so the handle also serves
      // as the shown name.
      if (!e.is_string()) continue;
      const std::string h = e.get<std::string>();
      auto* row = _satir(b, _sag, "engelli", h, h, "ENGELLİ", false);
      auto* k = _dugme(row, _sag, UI::button("KALDIR", "ikincil", SATIR_H, SATIR_FS, "", 130), "KALDIR");
      k->pressed.connect(this, [self, h] {
        if (self && self->account) self->account->send({{"t", "engel_kaldir"}, {"handle", h}});
      });
    }
  }
}

// Records the row in hedef before building it, and _dugme adds to the newest record. A row's
// buttons must therefore be made before the next _satir call on the same vector, or they would be
// filed under the wrong player.
eng::HBoxContainer* Friends::_satir(eng::VBoxContainer* col, std::vector<Satir>& hedef, const std::string& kind,
                                    const std::string& ad, const std::string& handle, const std::string& state,
                                    bool cevrimici) {
  hedef.push_back({kind, handle, state, {}});
  auto* box = col->add_child(Ekran::row_box(eng::Color(0, 0, 0, 0), {12, 8, 12, 8}));
  box->set_name("satir_" + kind);
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_S);
  auto* av_yer = row->make_child<eng::Control>();
  av_yer->set_custom_minimum_size(eng::Vec2(AVATAR_PX, AVATAR_PX));
  av_yer->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  av_yer->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* av = av_yer->add_child(OyuncuUI::avatar(ad, AVATAR_PX, cevrimici ? UI::YESIL : eng::Color(0, 0, 0, 0)));
  av->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Three looks: online gets the green ring and dot, not online with a status is greyed, and not
  // online without a status keeps the plain avatar.
  if (cevrimici) {
    auto* nokta = av_yer->make_child<eng::Panel>();
    nokta->set_name("nokta");
    nokta->set_mouse_filter(eng::MouseFilter::IGNORE);
    nokta->add_theme_stylebox_override("panel", UI::flat(UI::YESIL, UI::ZEMIN, 9));
    UI::place(nokta, eng::LayoutPreset::BOTTOM_RIGHT, eng::Vec2(-18, -18), eng::Vec2(18, 18));
  } else if (!state.empty()) {
    av->set_modulate(eng::Color(0.7f, 0.7f, 0.7f, 1.0f));
  }
  auto* yazilar = row->make_child<eng::VBoxContainer>();
  yazilar->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  yazilar->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  yazilar->set_separation(0);
  auto* al = yazilar->add_child(duz(ad, UI::FS_METIN, UI::CREAM));
  al->set_name("ad");
  auto* alt = yazilar->make_child<eng::HBoxContainer>();
  alt->set_separation(UI::B_S);
  auto* hl = alt->add_child(duz("@" + handle, UI::FS_KUCUK, UI::METIN_SOLUK));
  hl->set_name("handle");
  hl->set_text_overrun_behavior(eng::OverrunBehavior::NO_TRIMMING);
  if (!state.empty()) {
    auto* sl = alt->add_child(UI::label(state, UI::FS_KUCUK, durum_rengi(state)));
    sl->set_name("durum");
  }
  return row;
}

eng::Button* Friends::_dugme(eng::HBoxContainer* row, std::vector<Satir>& hedef, std::unique_ptr<eng::Button> b,
                             const std::string& ad) {
  b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  eng::Button* raw = row->add_child(std::move(b));
  // The row takes ownership of the button; the record keeps a plain pointer to it. hedef must not
  // be empty here, which holds because each call follows a _satir on the same vector.
  hedef.back().dugmeler.push_back({ad, raw});
  return raw;
}

// Returns a copy, left column first and then right. Its buttons are usable until the next _refresh
// or _doldur frees them.
std::vector<Friends::Satir> Friends::satirlar() const {
  std::vector<Satir> out = _sol;
  out.insert(out.end(), _sag.begin(), _sag.end());
  return out;
}

// --- actions ----------------------------------------------------------------------------------

void Friends::_istek_gonder() {
  Account* a = account.get();
  eng::LineEdit* kutu = _ekle.get();
  if (!a || !kutu) return;
  // The checks below work on the cleaned handle, including the comparison with the player's own. A
  // refused entry stays in the field so it can be corrected.
  const std::string h = Account::clean_handle(kutu->get_text());
  if (h.empty()) return _toast("Önce arkadaşının kullanıcı adını yaz.", 2.2f, "hata");
  if (h == a->handle) return _toast("Kendine istek gönderemezsin.", 2.2f, "hata");
  if (const std::string e = Account::handle_error(h); !e.empty()) return _toast(e, 2.6f, "hata");
  // The request goes out first, so the list of active players asked for next can already reflect
  // it.
  a->send({{"t", "istek"}, {"handle", h}});
  a->send({{"t", "aktifler"}});
  // The send may have rebuilt the screen (an offline error comes back at once): read the field again.
  if (eng::LineEdit* k = _ekle.get()) {
    k->set_text("");
    k->release_focus();
  }
}

void Friends::_davet(const std::string& handle, eng::Button* b) {
  Account* a = account.get();
  Net* n = net.get();
  if (!a || !b) return;
  eng::Ref<eng::Button> br(b);
  // Locked before the send, because the send may rebuild the list and free the button. After it, b
  // must be reached through br.
  b->set_disabled(true);
  a->send({{"t", "davet"}, {"handle", handle}, {"oda", n ? n->room_code : ""}});
  // The lock belongs to this button: a rebuild draws new ones, enabled.
  if (eng::Button* still = br.get(); still && still->get_tree()) {
    // The timer's handler also goes through br: a list change during the lock can free the button,
    // and then there is nothing left to enable.
    still->get_tree()->create_timer(DAVET_KILIT)->timeout.connect(still, [br] {
      if (eng::Button* x = br.get()) x->set_disabled(false);
    });
  }
}

void Friends::_katil(const std::string& code) {
  // The join does not happen here but in the callback handed to kurallar_sonra. That may run
  // later, so the callback repeats these tests; a screen that began to close in between no longer
  // joins.
  if (!net || _kapaniyor) return;
  eng::Ref<Friends> self(this);
  Giris::kurallar_sonra(_kok ? static_cast<eng::Node*>(_kok) : this, profile.get(), [self, code] {
    if (!self || !self->net || self->_kapaniyor) return;
    // The account handle comes first, and the profile's name stands in for a player without one.
    std::string ad = self->account ? self->account->handle : "";
    if (ad.empty() && self->profile) ad = self->profile->player_name();
    self->net->join(code, ad, false);
    // Given no parent, unlike the other toasts: _kok leaves with the screen, which starts closing
    // on the next line.
    UI::toast("Odaya bağlanılıyor…", nullptr, 1.6f, "bilgi");
    self->_close();
  });
}

void Friends::_menu_ac(const Json& f, eng::Button* hedef) {
  eng::Ref<Friends> self(this);
  const std::string ad = gorunen_ad(f), h = yazi(f, "handle");
  std::vector<OyuncuUI::MenuItem> items;
  items.push_back({"ŞİKAYET ET", "sikayet", "tehlike", Eylem<>(this, [self, ad, h] {
                     if (!self) return;
                     // Looked up when the item is pressed, not when the menu opens, so the report
                     // carries the room of that moment, or "" outside a room.
                     const std::string oda = self->net && self->net->connected ? self->net->room_code : "";
                     OyuncuUI::sikayet(self->_kok, self->account.get(), ad, h, oda);
                   })});
  items.push_back({"ENGELLE", "engelle", "ikincil", Eylem<>(this, [self, ad, h] {
                     if (!self) return;
                     // Blocking also ends the friendship, but the "sil" message is sent from this
                     // callback, when engelle calls it, and not by the press itself.
                     OyuncuUI::engelle(self->_kok, self->account.get(), ad, h, Eylem<>(self.get(), [self, h] {
                                         if (self && self->account) self->account->send({{"t", "sil"}, {"handle", h}});
                                       }));
                   })});
  items.push_back({"ARKADAŞLIKTAN ÇIKAR", "kapat", "ikincil", Eylem<>(this, [self, h] {
                     if (!self || !self->account) return;
                     // The toast follows at once without waiting for an answer. The row itself
                     // goes when a changed list triggers a rebuild.
                     self->account->send({{"t", "sil"}, {"handle", h}});
                     self->_toast(doldur("@%s arkadaş listenden çıkarıldı.", h), 2.2f, "bilgi", false);
                   })});
  OyuncuUI::menu(_kok, hedef, std::move(items), 400.0f);
}

void Friends::_close() {
  // The bar button, the back key and a join can all end up here. The flag is not reset, so the
  // outro starts once, and _katil also reads it to refuse a late join.
  if (_kapaniyor) return;
  _kapaniyor = true;
  eng::Ref<Friends> self(this);
  auto done = [self] {
    if (self) self->queue_free();
  };
  // Without a built screen there is nothing to animate, so the node is queued for freeing right
  // away. Otherwise that waits until the outro calls done.
  if (!_kok) return done();
  Ekran::outro(_kok, done);
}
