// The weekly leaderboard: requests, drawing, podium, rows, own place, tabs and the reset clock.
#include "scripts/menus/liderlik.h"

#include <algorithm>
#include <string>

#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Json = nlohmann::json;

int tam(const Json& r, const char* k, int fallback) {
  return r.is_object() && r.contains(k) && r[k].is_number() ? r[k].get<int>() : fallback;
}
// The same guard for strings. A present but empty string is returned as it is and does not trigger
// the fallback.
std::string yazi(const Json& r, const char* k, const std::string& fallback = "") {
  return r.is_object() && r.contains(k) && r[k].is_string() ? r[k].get<std::string>() : fallback;
}
// Only a JSON true passes; the number 1 and the string "true" compare unequal to it.
bool evet(const Json& r, const char* k) { return r.is_object() && r.contains(k) && r[k] == true; }

// The text is translated first and filled in after, so each translation must keep exactly one
// integer placeholder. Output beyond 127 bytes is cut.
std::string fmt_d(const char* f, int a) {
  char buf[128];
  std::snprintf(buf, sizeof buf, Dil::t(f).c_str(), a);
  return buf;
}

// A label for player names. Translation is off so that a name which happens to equal a
// translatable text is shown as typed, and a long name ends in an ellipsis.
std::unique_ptr<eng::Label> ad_etiketi(const std::string& text, int size, const UI::Color& c, bool center = false) {
  auto l = UI::label("", size, c, center);
  l->set_auto_translate(false);
  l->set_text(text);
  l->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  return l;
}

// Title-styled counterpart for finished text such as numbers and the clock, also kept away from
// translation.
std::unique_ptr<eng::Label> sabit(const std::string& text, int size, const UI::Color& c) {
  auto l = UI::title("", size, c, true);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

}  // namespace

// Time left until the next Monday 00:00 at UTC+3. For unix_s = 0 the shifted time is Thursday
// 03:00: weekday 3, so 4 * 86400 - 10800 = 334800 s, which is 3 days and 21 hours.
std::string Liderlik::_kalan(std::int64_t unix_s) {
  const std::int64_t now = unix_s + 3 * 3600;
  const std::int64_t gun = now / 86400;
  // Day 0 of Unix time was a Thursday; adding 3 makes Monday 0 and Sunday 6.
  const std::int64_t hafta_gunu = (gun + 3) % 7;
  // At Monday midnight itself this gives seven full days and not zero, so the clock jumps straight
  // to the new week.
  const std::int64_t kalan = (7 - hafta_gunu) * 86400 - (now % 86400);
  const int gunler = static_cast<int>(kalan / 86400);
  const int saatler = static_cast<int>((kalan / 3600) % 24);
  char buf[64];
  // From one day up the clock shows days and hours, below that hours and minutes. Seconds are
  // dropped, so the last minute reads 00:00.
  if (gunler >= 1) std::snprintf(buf, sizeof buf, Dil::t("%dg %02ds").c_str(), gunler, saatler);
  else std::snprintf(buf, sizeof buf, Dil::t("%02d:%02d").c_str(), saatler, static_cast<int>((kalan / 60) % 60));
  return buf;
}

void Liderlik::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // The node may enter the tree more than once; the interface and its signal connections are made
  // only the first time.
  if (_kok) return;
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "LİDERLİK", "liderlik");
  _kok = k.kok;
  eng::Ref<Liderlik> self(this);
  k.bar_sag->add_child(Ekran::pill("HAFTALIK", UI::AMBER, 16))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* saat_col = k.bar_sag->make_child<eng::VBoxContainer>();
  saat_col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  saat_col->set_separation(0);
  saat_col->add_child(UI::label("Sıfırlanmasına", 14, UI::METIN_SOLUK, true));
  _saat = saat_col->add_child(sabit("", 22, UI::CREAM));
  _saat->set_name("saat");
  // saat, when set, replaces the system clock; _process reads the time in the same way.
  _saat->set_text(_kalan(saat ? saat() : static_cast<std::int64_t>(eng::unix_time())));

  auto* body = k.govde->make_child<eng::HBoxContainer>();
  body->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  body->set_separation(UI::B_L);
  auto* sol = body->add_child(UI::panel(eng::Vec2(560, 0), 20));
  sol->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* scol = sol->make_child<eng::VBoxContainer>();
  scol->set_separation(UI::B_M);
  scol->add_child(UI::title("İLK ÜÇ", 26, UI::AMBER));
  _kursu = scol->make_child<eng::HBoxContainer>();
  _kursu->set_name("kursu");
  _kursu->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  _kursu->set_alignment(eng::BoxAlignment::CENTER);
  _kursu->set_separation(UI::B_M);

  auto* sag = body->add_child(UI::panel(eng::Vec2(0, 0), 20));
  sag->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* rcol = sag->make_child<eng::VBoxContainer>();
  rcol->set_separation(UI::B_S);
  _sekmeler = rcol->make_child<eng::HBoxContainer>();
  _sekmeler->set_separation(UI::B_S);
  auto* sc = rcol->make_child<eng::ScrollContainer>();
  sc->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(sc);
  _liste = sc->make_child<eng::VBoxContainer>();
  _liste->set_name("liste");
  _liste->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  _liste->set_separation(UI::B_XS);
  auto* ben = rcol->add_child(Ekran::row_box(UI::AMBER, {16, 10, 16, 10}));
  ben->set_name("ben");
  _ben = ben;
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  _sekme_ciz();
  // Connected before the request further down, so the handler is in place when the answer arrives.
  if (Account* a = account.get()) {
    a->leaderboard.connect(this, [self](const Json& d) {
      if (self) self->_doldur(d);
    });
  }
  // A table the account already holds is drawn at once instead of the loading notice. The request
  // below goes out in both cases, and its answer redraws the screen.
  if (account && account->lider.is_object() && !account->lider.empty()) _doldur(account->lider);
  else _yukleniyor();
  _istek();
  Ekran::intro(_kok, k.govde);
}

// Only sends the question. The answer comes back through the account's leaderboard signal and ends
// in _doldur; without an account nothing is sent.
void Liderlik::_istek() {
  if (Account* a = account.get()) a->send({{"t", "liderlik"}});
}

// Shared first step of the loading, offline and data views, which each fill the list anew.
void Liderlik::_liste_bosalt() {
  if (!_liste) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _liste->get_children()) _liste->remove_child(c);
}

void Liderlik::_yukleniyor() {
  _durum = "yukleniyor";
  _liste_bosalt();
  _liste->add_child(Ekran::durum("liderlik", "Sıralama yükleniyor…", "", true));
  // An empty array still builds three placeholder columns, and the zeros below give an own row
  // with a dash, so the layout stands before data comes.
  _kursu_doldur(Json::array());
  _ben_doldur(0, 0);
}

// Replaces only the list; the podium and the own row stay as they are. _yuklendi remains false, so
// _process keeps trying, and the first answer clears this notice through _doldur.
void Liderlik::_baglanti_yok() {
  _durum = "cevrimdisi";
  _liste_bosalt();
  _liste->add_child(Ekran::durum("liderlik", "İnternet bağlantısı yok", "Bağlanınca sıralama kendiliğinden gelir.", true));
}

// Draws everything from one answer. It serves both new data and a change of tab, which passes the
// stored _son back in.
void Liderlik::_doldur(const Json& d) {
  if (!_liste) return;
  // The conditional makes a copy before assigning, so d may be _son itself. An answer that is not
  // an object becomes an empty one and is drawn as an empty table.
  _son = d.is_object() ? d : Json::object();
  // Must follow the assignment above, because the count on the active tab is read from _son.
  _sekme_ciz();
  _liste_bosalt();
  const Json liste = _son.contains("liste") && _son["liste"].is_array() ? _son["liste"] : Json::array();
  _kursu_doldur(liste);
  // Taken before the flag is set, so it is true for the first answer alone. If that answer is
  // drawn on the active tab, the function returns before the entrance animation.
  const bool ilk = !_yuklendi;
  _yuklendi = true;
  if (_sekme == "aktif") {
    _durum = "aktif";
    _aktif_doldur(_son.contains("aktif") ? _son["aktif"] : Json());
    // The own row shows a rank, which has no place among the active players; the ranking branch
    // shows it again.
    _ben->hide();
    return;
  }
  _durum = "siralama";
  _ben->show();
  // The first three entries stand on the podium, so the list has rows only from the fourth on.
  // With one to three entries it explains the gap, and with none it invites the player.
  if (liste.size() <= 3) {
    if (liste.empty()) _liste->add_child(Ekran::durum("liderlik", "İLK SIRA BOŞ!", "Maç oyna, puan topla, kürsüye sen çık."));
    else _liste->add_child(Ekran::durum("liderlik", "SIRALAMA YENİ BAŞLIYOR", "Daha çok oyuncu puan aldıkça liste dolacak."));
  } else {
    const std::string benim = account ? account->handle : "";
    for (std::size_t i = 3; i < liste.size(); ++i) {
      const Json& e = liste[i];
      const std::string ad = yazi(e, "ad");
      // An entry without a handle uses its name both as the avatar key and in the test for the own
      // row.
      const std::string handle = yazi(e, "handle", ad);
      // The empty check keeps a player without a handle from matching entries whose handle is
      // empty too.
      const bool kendi = !benim.empty() && benim == handle;
      auto* box = _liste->add_child(Ekran::row_box(kendi ? UI::AMBER : UI::Color(0, 0, 0, 0), {12, 6, 12, 6}));
      box->set_name("satir");
      auto* row = box->make_child<eng::HBoxContainer>();
      row->set_separation(UI::B_S);
      auto* s = row->add_child(sabit(std::to_string(tam(e, "sira", 0)), 22, UI::METIN_SOLUK));
      // A fixed minimum width keeps the names aligned whether the place has one digit or three.
      s->set_custom_minimum_size(eng::Vec2(44, 0));
      s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      row->add_child(Ekran::avatar(ad, handle, 44, evet(e, "cevrimici") ? "online" : ""))
          ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      auto* al = row->add_child(ad_etiketi(ad, UI::FS_METIN, UI::CREAM));
      al->set_h_size_flags(eng::SIZE_EXPAND_FILL);
      al->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      row->add_child(Ekran::level_shield(tam(e, "seviye", 1), 40))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      row->add_child(UI::icon("xp", 24))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      auto* p = row->add_child(sabit(Ekran::sayi(tam(e, "puan", 0)), 22, UI::AMBER));
      p->set_custom_minimum_size(eng::Vec2(90, 0));
      p->set_horizontal_alignment(eng::HAlign::RIGHT);
      p->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    }
  }
  // A missing own place becomes 0, which _ben_doldur treats as unranked.
  _ben_doldur(tam(_son, "benim_sira", 0), tam(_son, "benim_puan", 0));
  if (ilk) {
    ++_stagger;
    Ekran::stagger(_liste, 0.035f);
    Ekran::stagger(_kursu, 0.12f);
  }
}

// Takes the list in the order received: entry n - 1 goes to column n. Three columns are built
// whatever the length, with placeholders for the places not taken.
void Liderlik::_kursu_doldur(const Json& liste) {
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _kursu->get_children()) _kursu->remove_child(c);
  // Step heights in pixels for first, second and third place, indexed by n - 1.
  static const int BASAMAK[] = {240, 180, 140};
  // Built from left to right as second, first, third, so the winner stands in the middle. The
  // column names follow the place: the leftmost one is yer_2.
  for (int n : {2, 1, 3}) {
    // With two entries, n = 3 has none: that column gets a dimmed "?" avatar, a dash for the name,
    // no points and a darker step.
    const bool var = static_cast<int>(liste.size()) >= n;
    const Json e = var ? liste[n - 1] : Json::object();
    const UI::Color renk = Ekran::KURSU_RENK()[n - 1];
    auto* col = _kursu->make_child<eng::VBoxContainer>();
    col->set_name("yer_" + std::to_string(n));
    col->set_custom_minimum_size(eng::Vec2(150, 0));
    col->set_alignment(eng::BoxAlignment::END);
    col->set_separation(4);
    if (n == 1) col->add_child(UI::icon("tac", 48))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    const std::string ad = var ? yazi(e, "ad", "?") : "?";
    const std::string key = var ? yazi(e, "handle", ad) : "?";
    const float px = n == 1 ? 84.0f : 64.0f;
    // A plain Control does not arrange its children, so the glow can reach past the avatar without
    // widening the column.
    auto* av_yer = col->make_child<eng::Control>();
    av_yer->set_custom_minimum_size(eng::Vec2(px, px));
    av_yer->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    if (var) {
      auto* g = av_yer->add_child(Ekran::glow(renk, 0.55f));
      // The offsets push the glow out on each side: for the 84 px winner by 42 px left and right
      // and 33.6 px up and down, about 168 by 151 px in all. It is added before the avatar and so
      // lies behind it.
      g->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
      g->set_offset(eng::SIDE_LEFT, -px * 0.5f);
      g->set_offset(eng::SIDE_RIGHT, px * 0.5f);
      g->set_offset(eng::SIDE_TOP, -px * 0.4f);
      g->set_offset(eng::SIDE_BOTTOM, px * 0.4f);
    }
    auto* av = av_yer->add_child(Ekran::avatar(ad, key, px));
    av->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    if (!var) av->set_modulate(UI::Color(0.5f, 0.5f, 0.5f, 0.7f));
    auto* al = col->add_child(ad_etiketi(var ? ad : "—", UI::FS_METIN, UI::CREAM, true));
    al->set_name("ad");
    al->set_custom_minimum_size(eng::Vec2(150, 0));
    auto* puan = col->make_child<eng::HBoxContainer>();
    puan->set_alignment(eng::BoxAlignment::CENTER);
    // The minimum height holds the space of the points row when the column is empty.
    puan->set_custom_minimum_size(eng::Vec2(0, 28));
    if (var) {
      puan->add_child(UI::icon("xp", 22));
      puan->add_child(sabit(Ekran::sayi(tam(e, "puan", 0)), 20, renk));
    }
    // Height and colour follow the column, not the printed place: a second entry that shares place
    // 1 shows a 1 but still stands on the 180 px step.
    auto* basamak = col->add_child(UI::panel(eng::Vec2(150, BASAMAK[n - 1]), 8));
    basamak->set_name("basamak");
    basamak->add_theme_stylebox_override("panel", UI::flat(renk.darkened(var ? 0.15f : 0.55f), renk.darkened(0.4f), 10));
    // The step carries the entry's own place, so that equal points show one shared place.
    const int yer = var && tam(e, "sira", 0) > 0 ? tam(e, "sira", 0) : n;
    auto* num = basamak->add_child(sabit(std::to_string(yer), 48, UI::METIN_KOYU));
    num->set_name("yer");
    num->set_vertical_alignment(eng::VAlign::TOP);
  }
}

// Rebuilds the player's own row. A sira of 0 or less means unranked: a dash replaces the number
// and a hint to play replaces the sentence about the week's place.
void Liderlik::_ben_doldur(int sira, int puan) {
  if (!_ben) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _ben->get_children()) _ben->remove_child(c);
  auto* row = _ben->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_S);
  auto* s = row->add_child(sabit(sira > 0 ? std::to_string(sira) : "—", 24, UI::AMBER));
  s->set_name("benim_sira");
  s->set_custom_minimum_size(eng::Vec2(44, 0));
  s->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  const std::string ad = profile ? profile->player_name() : "";
  // The handle is preferred as the avatar key, as in the list rows; the profile name stands in
  // when there is no account or its handle is empty.
  const std::string key = account && !account->handle.empty() ? account->handle : ad;
  row->add_child(Ekran::avatar(ad, key, 44))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_separation(0);
  col->add_child(UI::title("SEN", 20, UI::CREAM));
  auto* alt = col->add_child(UI::label(sira > 0 ? "" : "Sıralama için maç oyna", UI::FS_KUCUK, UI::METIN_SOLUK));
  alt->set_name("benim_yazi");
  if (sira > 0) {
    alt->set_auto_translate(false);
    alt->set_text(fmt_d("Haftanın %d. oyuncususun", sira));
  }
  // The level comes from the account's own data, not from the leaderboard answer, and is 1 when it
  // is missing.
  const int seviye = account ? tam(account->eco, "seviye", 1) : 1;
  row->add_child(Ekran::level_shield(seviye, 40))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  row->add_child(UI::icon("xp", 24))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  row->add_child(sabit(Ekran::sayi(puan), 22, UI::AMBER))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
}

// Both tabs are made anew because the selected state is handed over at creation and the count may
// have changed with the last answer.
void Liderlik::_sekme_ciz() {
  if (!_sekmeler) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _sekmeler->get_children()) _sekmeler->remove_child(c);
  eng::Ref<Liderlik> self(this);
  auto* s = _sekmeler->add_child(UI::tab("SIRALAMA", _sekme == "siralama", "liderlik"));
  s->set_name("sekme_siralama");
  s->pressed.connect(this, [self] {
    if (self) self->_sekme_sec("siralama");
  });
  // The count is its own field in the answer and is not taken from the length of the active list.
  // At 0 or when missing, the tab keeps its plain caption.
  const int n = tam(_son, "aktif_sayi", 0);
  auto* a = _sekmeler->add_child(UI::tab("AKTİF", _sekme == "aktif", "arkadas"));
  a->set_name("sekme_aktif");
  if (n > 0) {
    if (eng::Label* l = UI::label_of(a)) {
      // The caption is translated by hand and joined with the number, so automatic translation
      // must leave the result alone.
      l->set_auto_translate(false);
      l->set_text(Dil::t("AKTİF") + "  " + std::to_string(n));
    }
  }
  a->pressed.connect(this, [self] {
    if (self) self->_sekme_sec("aktif");
  });
}

// Choosing the active tab asks for new data, but the stored answer is drawn right away and
// replaced when the new one comes. Before the first answer only the choice is remembered, and
// _doldur applies it later.
void Liderlik::_sekme_sec(const std::string& s) {
  if (s == _sekme) return;
  _sekme = s;
  if (s == "aktif") _istek();
  if (_yuklendi) _doldur(_son);
}

void Liderlik::_aktif_doldur(const Json& aktif) {
  // A missing field arrives here as JSON null and is handled like an empty list.
  if (!aktif.is_array() || aktif.empty()) {
    _liste->add_child(Ekran::durum("arkadas", "Şu an çevrimiçi kimse yok", "Biri oyuna girince burada anında görünür."));
    return;
  }
  for (const Json& e : aktif) {
    const std::string ad = yazi(e, "ad");
    // Here the entry itself marks the player's own row with "ben"; handles are not compared as in
    // the ranking.
    const bool oyunda = evet(e, "oyunda"), ben = evet(e, "ben");
    auto* box = _liste->add_child(Ekran::row_box(ben ? UI::AMBER : UI::Color(0, 0, 0, 0), {12, 6, 12, 6}));
    auto* row = box->make_child<eng::HBoxContainer>();
    row->set_separation(UI::B_S);
    // Being in this list already means online, so the mark only separates players in a match from
    // the rest.
    row->add_child(Ekran::avatar(ad, yazi(e, "handle", ad), 44, oyunda ? "oyunda" : "online"))
        ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* al = row->add_child(ad_etiketi(ben ? ad + Dil::t("  (sen)") : ad, UI::FS_METIN, UI::CREAM));
    al->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    al->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    row->add_child(Ekran::level_shield(tam(e, "seviye", 1), 40))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    row->add_child(Ekran::pill(oyunda ? "OYUNDA" : "ÇEVRİMİÇİ", oyunda ? UI::AMBER : UI::YESIL, 14))
        ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
}

// Runs two clocks: _t ticks once a second for the countdown and the wait for first data, and
// _yenile measures the time since the last periodic refresh. Both stop once closing has begun.
void Liderlik::_process(double delta) {
  if (_kapaniyor) return;
  _t += delta;
  _yenile += delta;
  const bool bagli = account && account->connected;
  // _yenile is reset only when a request goes out. If the interval ends while offline, it stays
  // due, and the refresh is sent on the first frame after the connection returns.
  if (_yenile >= YENILE_SN && _yuklendi && bagli) {
    _istek();
    _yenile = 0.0;
  }
  if (_t >= 1.0) {
    _t = 0.0;
    if (_saat) _saat->set_text(_kalan(saat ? saat() : static_cast<std::int64_t>(eng::unix_time())));
    if (!_yuklendi) {
      ++_bekle;
      // Until the first answer, the request is repeated at ticks 3, 6, 9 and so on, as long as
      // there is a connection.
      if (bagli && _bekle % 3 == 0) _istek();
      // The equality makes this check happen once, at the eighth tick; a greater-or-equal test
      // would rebuild the notice each second.
      if (_bekle == 8 && !bagli) _baglanti_yok();
    }
  }
}

void Liderlik::_close() {
  if (_kapaniyor) return;
  // Set before the outro starts, so a second back press during the animation cannot emit closed
  // twice.
  _kapaniyor = true;
  eng::Ref<Liderlik> self(this);
  auto done = [self] {
    if (!self) return;
    // Listeners hear closed while the node still exists; it is queued for deletion only after
    // that.
    self->closed.emit();
    self->queue_free();
  };
  // Without a built interface there is nothing to animate, so closing finishes at once.
  if (!_kok) return done();
  Ekran::outro(_kok, done);
}
