// The rooms list: the refresh cycle over HTTP, the merge of the friends' rooms, the rows and the
// join progress.
#include "scripts/menus/odalar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/user_args.h"
#include "engine/net/http_request.h"
#include "engine/core/tween.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/online/net.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Json = nlohmann::json;

// Accepts any JSON number and drops the fraction, so 3.7 reads as 3. A boolean, a string or a
// missing key gives the fallback.
int tam(const Json& r, const char* k, int fallback) {
  return r.is_object() && r.contains(k) && r[k].is_number() ? r[k].get<int>() : fallback;
}
std::string yazi(const Json& r, const char* k) {
  return r.is_object() && r.contains(k) && r[k].is_string() ? r[k].get<std::string>() : "";
}
// Puts s in place of the first %s by plain replacement, so a percent sign in a name has no effect.
// "%s burada" with "Ali" gives "Ali burada"; a translation without %s comes back as it is.
std::string bicim(const std::string& f, const std::string& s) {
  const std::string t = Dil::t(f);
  const auto p = t.find("%s");
  return p == std::string::npos ? t : t.substr(0, p) + s + t.substr(p + 2);
}

// A label that shows a name as it stands.
std::unique_ptr<eng::Label> ad_etiketi(const std::string& text, int size, const UI::Color& c) {
  auto l = UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

}  // namespace

// Defined here because the header only forward-declares the engine's UI and HTTP classes.
Odalar::~Odalar() = default;

// Judges the transport result and the shape of the body, not the HTTP status. Parsing runs without
// exceptions, so bad text yields a value that fails is_object. {"o":[]} passes, while [] and
// {"o":5} do not. out is written on success and left alone otherwise.
bool Odalar::kabul(int result, const std::string& body, Json* out) {
  if (result != 0) return false;
  Json d = Json::parse(body, nullptr, false);
  if (!d.is_object() || !d.contains("o") || !d["o"].is_array()) return false;
  if (out) *out = std::move(d);
  return true;
}

// Fixed data for the demo mode: "bos" gives the empty state, any other name six rooms. Between
// them the rows cover a friend's room, one without a name, one with the bot mark, full ones (5 of
// 5) and ones in a match.
Json Odalar::demo_kaydi(const std::string& demo) {
  if (demo == "bos") return {{"o", Json::array()}, {"toplam", 0}};
  Json o = Json::array();
  o.push_back({{"k", "KRTL"}, {"a", "Gece vardiyası"}, {"h", "Bekçi"}, {"n", 3}, {"x", 6}, {"f", 1}, {"b", 0}, {"m", 0}});
  o.push_back({{"k", "MZ7P"}, {"a", ""}, {"h", "Kaptan"}, {"n", 2}, {"x", 8}, {"f", 0}, {"b", 1}, {"m", 0}});
  o.push_back({{"k", "TUNL"}, {"a", "Tünel kazıcılar"}, {"h", "Usta"}, {"n", 5}, {"x", 5}, {"f", 0}, {"b", 0}, {"m", 0}});
  o.push_back({{"k", "HCR4"}, {"a", "Avlu turnuvası"}, {"h", "Reis"}, {"n", 7}, {"x", 8}, {"f", 0}, {"b", 0}, {"m", 1}});
  o.push_back({{"k", "PRDE"}, {"a", ""}, {"h", "Gökyüzü"}, {"n", 4}, {"x", 4}, {"f", 0}, {"b", 0}, {"m", 1}});
  o.push_back({{"k", "YKSK"}, {"a", "Yemekhane kaçkınları"}, {"h", "Kuzu"}, {"n", 1}, {"x", 7}, {"f", 0}, {"b", 0}, {"m", 0}});
  return {{"o", o}, {"toplam", 6}};
}

// Collects the rooms of online friends, one entry per room. When Ali and then Can are both in
// KRTL, the entry carries Ali's name, as he comes first in the list. _yenile sends the codes; _ciz
// and _satir use the names.
Json Odalar::_arkadas_odalari() const {
  Json harita = Json::array();  // [[code, name, in match], ...] keeps the friends' order
  const Account* a = account.get();
  if (!a || !a->friends.is_array()) return harita;
  std::vector<std::string> kodlar;
  for (const Json& row : a->friends) {
    // Read by type: a server field of the wrong kind counts as missing.
    const kayit::Arkadas f = kayit::Arkadas::oku(row);
    if (!f.online || f.room.empty() || std::find(kodlar.begin(), kodlar.end(), f.room) != kodlar.end()) continue;
    kodlar.push_back(f.room);
    harita.push_back({f.room, f.name.empty() ? f.handle : f.name, f.oyun});
  }
  return harita;
}

void Odalar::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // Entering the tree a second time must not build the screen again or connect the signals twice.
  if (_kok) return;
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "ODALAR", "kapi");
  _kok = k.kok;
  eng::Ref<Odalar> self(this);
  _sayi = k.bar_sag->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK));
  _sayi->set_name("oda_sayisi");
  _sayi->set_auto_translate(false);
  _sayi->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* yenile = k.bar_sag->add_child(UI::button("YENİLE", "ikincil", UI::BTN_H_KUCUK, 22, "", 150));
  yenile->pressed.connect(this, [self] {
    if (!self) return;
    // Forgetting the last drawn state makes the next reply redraw even if nothing changed. That
    // also holds when a request is already running and _yenile returns early.
    self->_son.clear();
    self->_yenile();
  });
  _kur_btn = k.bar_sag->add_child(UI::button("ODA KUR", "ana", UI::BTN_H_KUCUK, 22, "", 220));
  _kur_btn->set_name("ust_kur");
  _kur_btn->pressed.connect(this, [self] {
    if (self) self->kur_iste.emit();
  });
  auto* sc = k.govde->make_child<eng::ScrollContainer>();
  sc->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  UI::touch_scroll(sc);
  _liste = sc->make_child<eng::VBoxContainer>();
  _liste->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->set_separation(UI::B_S);
  _blok(Ekran::durum("kapi", "Odalar yükleniyor…", "", true), "yukleniyor");
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  if (Net* n = net.get()) {
    n->welcomed.connect(this, [self] {
      if (self) self->_close();
    });
    n->failed.connect(this, [self](const std::string& msg) {
      // A connection failure matters to this screen while a join is pending. The pending code is
      // cleared before the refresh, so the rows come back with working buttons.
      if (!self || self->_katiliyor.empty()) return;
      self->_katiliyor.clear();
      UI::toast(msg, nullptr, 2.6f, "hata");
      self->_son.clear();
      self->_yenile();
    });
  }
  if (Account* a = account.get()) {
    a->list_changed.connect(this, [self] {
      // Marks the list as due and leaves the request to _process, so several changes within a
      // frame cost one request, and one that is running is waited for.
      if (self) self->_t = YENILE_SN;
    });
  }
  Ekran::intro(_kok, k.govde);
  _yenile();
}

// The interval is measured from the start of a request. A reply after 2 s leaves 3 s to wait; one
// after 7 s is followed by a new request on the next frame, because _t runs on while _istekte
// holds it back.
void Odalar::_process(double delta) {
  if (_kapaniyor) return;
  _t += delta;
  if (_t >= YENILE_SN && !_istekte) _yenile();
}

void Odalar::_yenile() {
  if (_kapaniyor) return;
  // Reset before the early returns too, so without a connection object the next try comes after
  // the full interval and not on the next frame.
  _t = 0.0;
  if (!demo.empty()) return _ciz(demo_kaydi(demo));
  Net* n = net.get();
  if (!n || _istekte) return;
  // The request node is made on first use and then reused, which is why a second request must wait
  // until _istekte is false.
  if (!_http) {
    auto* h = make_child<eng::HttpRequest>();
    h->set_timeout(ZAMAN_ASIMI);
    _http = h;
  }
  Json ark = Json::array();
  for (const Json& e : _arkadas_odalari()) ark.push_back(e[0]);
  std::vector<std::string> headers = {"Content-Type: application/json"};
  // Friends-only rooms are listed only to a signed-in friend of someone inside.
  if (!n->account_token.empty()) headers.push_back("X-Hesap: " + n->account_token);
  _istekte = true;
  if (_http->request(Net::http_base(n->server_url) + "/odalar", headers, eng::HttpMethod::POST,
                     Json{{"ark", ark}}.dump()) != eng::NetError::OK) {
    // No completion signal is awaited for a request that could not start, so the flag is lowered
    // here; otherwise refreshing would stop for good.
    _istekte = false;
    return _ulasilamadi();
  }
  start(_bekle(""));
}

eng::Task<void> Odalar::_bekle(std::string) {
  auto [result, status, headers, body] = co_await eng::wait(_http->request_completed);
  (void)headers;
  // Lowered before the reply is handled, even when the screen is closing, so the flag tells just
  // whether a request is running.
  _istekte = false;
  _cevap(result, status, body);
}

void Odalar::_cevap(int result, int status, const std::string& body) {
  if (_kapaniyor) return;
  Json d;
  // The body is tried before the status, so a 429 that still carries rooms is drawn. One without
  // them leaves the screen as it is, and other failures show the unreachable message.
  if (kabul(result, body, &d)) return _ciz(d);
  if (result == 0 && status == 429) return;
  _ulasilamadi();
}

void Odalar::_ulasilamadi() {
  if (_sayi) _sayi->set_text("");
  // Without this, a reply equal to the last one before the failure would count as unchanged and
  // the error message would stay on screen.
  _son.clear();
  eng::Ref<Odalar> self(this);
  _blok(Ekran::durum("kapi", "Sunucuya ulaşılamadı", "İnternetini kontrol et.", false, "TEKRAR DENE",
                     [self] {
                       if (self) self->_yenile();
                     }),
        "ulasilamadi");
  // The empty state may have hidden the button in the bar, so it is brought back here.
  if (_kur_btn) _kur_btn->show();
}

// Replaces the list's content with one full-height block, used for loading, unreachable and empty,
// and records which of them is shown.
void Odalar::_blok(std::unique_ptr<eng::Control> c, const std::string& durum) {
  _durum = durum;
  if (!_liste) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* ch : _liste->get_children()) _liste->remove_child(ch);
  c->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->add_child(std::move(c));
}

// Merges the server's rooms with the friends' rooms and redraws if the outcome differs from the
// last one. d must hold an array under "o": kabul guarantees it for replies, and demo_kaydi builds
// it.
void Odalar::_ciz(const Json& d) {
  // Kept so baglaniyor can redraw without a request. It passes _son_veri itself as d, which is
  // fine because the JSON assignment copies its argument first.
  _son_veri = d;
  const Json arkadas = _arkadas_odalari();
  const Json& o = d["o"];
  std::vector<std::string> kodlar;
  for (const Json& r : o) kodlar.push_back(yazi(r, "k"));
  Json liste = Json::array();
  // A friend's room that the server's list already has is skipped here and marked later in _satir.
  // The others go to the top as "ozel" rows, which carry a friend's name but no player counts.
  for (const Json& e : arkadas) {
    const std::string kod = e[0].get<std::string>();
    if (std::find(kodlar.begin(), kodlar.end(), kod) != kodlar.end()) continue;
    liste.push_back({{"k", kod}, {"ozel", true}, {"fa", e[1]}, {"m", e[2].get<bool>() ? 1 : 0}});
  }
  for (const Json& r : o)
    if (r.is_object()) liste.push_back(r);
  // The fingerprint includes the room being joined, since that changes the buttons while the rooms
  // stay the same. Skipping equal states spares the rows from being rebuilt on each refresh.
  const std::string ozet = Json::array({liste, _katiliyor}).dump();
  if (ozet == _son) return;
  _son = ozet;
  ++_cizim;
  // Counts the server's rooms alone; the added friends' rooms are not part of the number.
  const int n = static_cast<int>(o.size());
  if (_sayi) {
    char buf[64];
    std::snprintf(buf, sizeof buf, Dil::t("%d oda").c_str(), n);
    _sayi->set_text(n > 0 ? buf : "");
  }
  if (liste.empty()) {
    eng::Ref<Odalar> self(this);
    _blok(Ekran::durum("kapi", "Açık oda yok", "Kendi odanı kur.", false), "bos");
    auto* b = _liste->get_child(0);
    if (auto* box = dynamic_cast<eng::VBoxContainer*>(b)) {
      auto* kur = box->add_child(UI::button("ODA KUR", "ana", UI::BTN_H, 26, "arkadas", 380));
      kur->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
      kur->pressed.connect(this, [self] {
        if (self) self->kur_iste.emit();
      });
    }
    // The empty state has its own create button, so the one in the bar is hidden to avoid showing
    // two.
    if (_kur_btn) _kur_btn->hide();
    return;
  }
  if (_kur_btn) _kur_btn->show();
  _satirlar(liste, arkadas);
  // The entry animation belongs to the first list with rows; later refreshes swap the rows without
  // it. An empty first reply doesn't use it up.
  if (_ilk) {
    _ilk = false;
    Ekran::stagger(_liste, 0.03f);
    const std::string kod = eng::UserArgs::get("odalar_katil");
    // A room code given as a user argument is joined once, half a second after the first rows
    // appear, through the same signal as a button press.
    if (!kod.empty() && !_katil_yapildi) {
      _katil_yapildi = true;
      eng::Ref<Odalar> self(this);
      auto tw = create_tween();
      tw->tween_interval(0.5);
      tw->tween_callback([self, kod] {
        if (self) self->katil.emit(kod, true);
      });
    }
  }
}

void Odalar::_satirlar(const Json& liste, const Json& arkadas) {
  _durum = "liste";
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* ch : _liste->get_children()) _liste->remove_child(ch);
  for (const Json& r : liste) _liste->add_child(_satir(r, arkadas));
}

// Builds one row from either kind of record. An "ozel" row has a friend's name for its title and
// avatar and leaves out host and player count, which its record doesn't hold.
std::unique_ptr<eng::Control> Odalar::_satir(const Json& r, const Json& arkadas) {
  const std::string kod = yazi(r, "k");
  const bool ozel = r.contains("ozel") && r["ozel"] == true;
  std::string fa = yazi(r, "fa");
  // A room counts as a friend's when it is an "ozel" row, when the server sets f to 1, or when its
  // code is among the friends' rooms.
  bool arkadasin = ozel || tam(r, "f", 0) == 1;
  for (const Json& e : arkadas)
    if (e[0] == kod) {
      arkadasin = true;
      if (fa.empty()) fa = e[1].get<std::string>();
    }
  const std::string host = yazi(r, "h");
  const int n = tam(r, "n", 0), x = tam(r, "x", KISI_MAX);
  const bool mac = tam(r, "m", 0) == 1;
  // A room with 5 of 5 is full, one with 3 of 6 is not. Without a limit in the record KISI_MAX is
  // used, and an "ozel" row is not treated as full because its count is unknown.
  const bool dolu = !ozel && n >= x;

  auto box = Ekran::row_box(arkadasin ? UI::AMBER : UI::Color(0, 0, 0, 0));
  box->set_name("oda_" + kod);
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  const std::string av = ozel ? fa : (host.empty() ? "?" : host);
  row->add_child(Ekran::avatar(av, av, 56))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  col->set_separation(2);
  auto* bas = col->make_child<eng::HBoxContainer>();
  bas->set_separation(UI::B_S);
  std::string baslik = ozel ? bicim("%s burada", fa) : yazi(r, "a");
  if (!ozel && baslik.empty()) baslik = varsayilan_ad(host);
  auto* t = bas->add_child(ad_etiketi(baslik, UI::FS_ORTA, UI::CREAM));
  t->set_name("baslik");
  t->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  if (arkadasin) bas->add_child(Ekran::pill("ARKADAŞIN", UI::AMBER, 14))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* alt = col->make_child<eng::HBoxContainer>();
  alt->set_separation(UI::B_XS);
  if (ozel) {
    alt->add_child(UI::label("Arkadaşlarına özel oda", UI::FS_KUCUK, UI::METIN_SOLUK));
  } else {
    alt->add_child(UI::icon("tac", 20))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    alt->add_child(ad_etiketi(host, UI::FS_KUCUK, UI::METIN_SOLUK));
    if (tam(r, "b", 0) == 1) {
      auto* b = alt->add_child(UI::icon("bot", 20));
      anim::set_alpha(b, 0.5f);
    }
    auto* say = row->make_child<eng::HBoxContainer>();
    say->set_separation(UI::B_XS);
    say->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    say->add_child(UI::icon("arkadas", 26));
    auto* sl = say->add_child(ad_etiketi(std::to_string(n) + "/" + std::to_string(x), UI::FS_METIN,
                                         dolu ? UI::KIRMIZI : UI::CREAM));
    sl->set_name("kisi");
  }
  row->add_child(Ekran::pill(mac ? "MAÇTA" : "LOBİDE", mac ? UI::KIRMIZI : UI::YESIL, 14))
      ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  const bool bu = !_katiliyor.empty() && kod == _katiliyor;
  // The pending room is tested first, so it shows "…" even if it has filled up meanwhile.
  const std::string yazi_ = bu ? "…" : dolu ? "DOLU" : "KATIL";
  auto* b = row->add_child(UI::button(yazi_, !dolu && !mac ? "yesil" : "ikincil", UI::BTN_H_KUCUK, 22, "", 150));
  b->set_name("katil_" + kod);
  b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // While one join is pending the buttons of all rows are disabled, so a second join can't be
  // started over it.
  b->set_disabled(dolu || mac || !_katiliyor.empty());
  eng::Ref<Odalar> self(this);
  b->pressed.connect(this, [self, kod, ozel] {
    // The second argument is true for a room from the server's list and false for a friend's room
    // added by _ciz.
    if (self) self->katil.emit(kod, !ozel);
  });
  if (mac) box->set_modulate(UI::Color(0.62f, 0.62f, 0.62f, 0.9f));
  return box;
}

// Marks the room being joined, or none when kod is empty, and redraws at once from the stored
// data. Resetting _t puts the next automatic refresh a full interval away.
void Odalar::baglaniyor(const std::string& kod) {
  _katiliyor = kod;
  _son.clear();
  _t = 0.0;
  if (_son_veri.is_object() && _son_veri.contains("o")) _ciz(_son_veri);
}

// May be reached from the back key, the bar and the welcomed signal; the flag lets the first call
// through. It also stops the refresh cycle and makes a late reply be ignored.
void Odalar::_close() {
  if (_kapaniyor) return;
  _kapaniyor = true;
  eng::Ref<Odalar> self(this);
  // Runs after the closing animation, or at once if the screen was never built. closed is emitted
  // before the node is queued for deletion, so listeners still find it alive.
  auto done = [self] {
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  };
  if (!_kok) return done();
  Ekran::outro(_kok, done);
}
