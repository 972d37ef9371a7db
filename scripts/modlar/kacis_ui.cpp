/*
 * Runs the player's side of an escape round: it turns incoming messages into tunnels, hideouts,
 * sounds and notices, and turns the player's actions into decisions sent out. State, secret and
 * event messages are first read against the mode's book, and only the checked copy is used to
 * update the shared sets of dug squares, searched places, items and escaped players. From those,
 * targets() offers actions by id, do_action() decodes the id, and _eylem() starts a timed job
 * where one is needed. _eylem_kare() counts that job down and hands the finished work to
 * net_karar(); the world then changes when the answer comes back as a message. process() drives
 * the job, fatigue, darkness, banner and headlamps each frame.
 */
#include "scripts/modlar/kacis_ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "engine/audio/audio_player.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/style_box.h"
#include "protocol/modes.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"

using eng::Vec3;
namespace proto = volkaro::protocol;

namespace {

constexpr float PI = eng::PI<float>;
const eng::Color GRI(0.75f, 0.72f, 0.65f);

const proto::ModeBook& book() { return proto::kacis_book(); }

// One generator for the program, seeded at first use. Here it only varies sounds and their timing,
// so nothing about the round's outcome hangs on it.
std::mt19937& rng() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}
// Both ends are included, so zar(1, 4) can name any of four sound files. The argument types pick
// the version: two ints give a whole number, two doubles a real one, and a mix does not compile.
int zar(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng()); }
double zar(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng()); }

std::string fmt(const std::string& key, const std::vector<std::string>& args) { return GameUI::_fmt(key, args); }

// The same curve as the shader's smoothstep, for drawing without the shader. With edges 0.25 and
// 0.8, x = 0.525 lies halfway and gives 0.5. The edges must differ, since their difference is the
// divisor.
float smooth(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The darkness towards the screen's edges, its strength `k`.
constexpr const char* KARANLIK =
    "float d = length(SCREEN_UV - vec2(0.5));"
    "COLOR = vec4(0.0, 0.0, 0.0, smoothstep(0.25, 0.8, d) * k.x);";

// Anything that is not an array gives an empty list, and items that are not strings are skipped,
// so callers can loop without checking.
std::vector<std::string> texts(const KacisUI::Json& a) {
  std::vector<std::string> out;
  if (a.is_array())
    for (const auto& x : a)
      if (x.is_string()) out.push_back(x.get<std::string>());
  return out;
}

// Accepts exactly two finite numbers. It floors instead of casting, because a cast rounds towards
// zero: -2.5 must fall in square -3, not -2. The finite check comes first, as turning infinity or
// NaN into an int is undefined.
std::optional<std::pair<int, int>> square_of(const KacisUI::Json& a) {
  if (!a.is_array() || a.size() != 2 || !a[0].is_number() || !a[1].is_number()) return std::nullopt;
  const double x = a[0].get<double>(), z = a[1].get<double>();
  if (!std::isfinite(x) || !std::isfinite(z)) return std::nullopt;
  return std::make_pair(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(z)));
}

// Used both for a bar's track and for the fill inside it. The mouse is ignored so that the bars do
// not catch clicks meant for what lies under them.
eng::Panel* bar_panel(eng::Control* parent, const eng::Color& bg, const eng::Color& border, float radius) {
  auto* p = parent->make_child<eng::Panel>();
  p->add_theme_stylebox_override("panel", UI::flat(bg, border, radius));
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  return p;
}

}  // namespace

// --- tables --------------------------------------------------------------------------------------

const std::map<std::string, double>& KacisUI::SURE() {
  // Base times in seconds. Some callers add a little or stretch them by fatigue, so these are not
  // the final waits. They are read with at(), which throws on an unknown key.
  static const std::map<std::string, double> t = {{"kasik", 6.5}, {"kurek", 2.6}, {"tugla", 9.0},
                                                  {"temel", 10.0}, {"yukari_kasik", 7.0}, {"yukari_kurek", 3.0},
                                                  {"vida", 1.1}, {"ara", 0.9}};
  return t;
}

const std::vector<KacisUI::Tarif>& KacisUI::TARIFLER() {
  // The product first, then its parts. The notebook's rows, the check for what can be made and the
  // border colour of crafted items all read this table, so a new recipe needs no other list here.
  // "tel" is in two recipes, so one piece serves only one of them.
  static const std::vector<Tarif> t = {{"kurek", {"kasik", "tahta", "bant"}},
                                       {"fener", {"pil", "ampul", "tel"}},
                                       {"maymuncuk", {"tel", "catal"}},
                                       {"kukla", {"kagit", "carsaf"}}};
  return t;
}

const std::map<std::string, std::string>& KacisUI::AD() {
  // Item ids to the names shown, which still go through the translation. An id not listed is shown
  // as it is by ad_of.
  static const std::map<std::string, std::string> t = {
      {"caki", "Çakı"},   {"kasik", "Kaşık"}, {"tahta", "Tahta"},          {"bant", "Bant"},
      {"pil", "Pil"},     {"ampul", "Ampul"}, {"tel", "Tel"},              {"catal", "Çatal"},
      {"kurek", "Kürek"}, {"fener", "Fener"}, {"maymuncuk", "Maymuncuk"}, {"kagit", "Tuvalet kağıdı"},
      {"carsaf", "Çarşaf"}, {"kukla", "Kukla"}};
  return t;
}

const std::vector<KacisUI::Yer>& KacisUI::YERLER() {
  // Each hideout's id, its place in the cell's own space and its label. The id is what "ara:"
  // targets carry and what the searched set stores after the cell's number, so it has to match the
  // one in the messages.
  static const std::vector<Yer> t = {
      {"yatak", {-1.05f, 0.25f, -1.95f}, "Yatak altı"},
      {"yastik", {-1.5f, 0.66f, -2.6f}, "Yastığı yokla"},
      {"kitaplik", {-1.35f, 1.0f, 2.62f}, "Rafı karıştır"},
      {"poster", {-1.45f, 1.75f, -2.93f}, "Poster arkası"},
      {"havalandirma", {-0.75f, 2.62f, -2.93f}, "Havalandırma"},
      {"tugla", {-0.25f, 0.3f, -2.95f}, "Gevşek tuğla"},
      {"lavabo", {1.5f, 0.6f, -2.62f}, "Lavabo altı"},
      {"koltuk", {0.0f, 0.5f, -1.5f}, "Minderi kaldır"},
      {"dolap", {-1.55f, 1.0f, -0.22f}, "Dolabı karıştır"},
      {"bilgisayar", {-1.5f, 0.55f, 1.05f}, "Kasaya bak"},
      {"ayna", {-1.9f, 1.78f, 1.05f}, "Aynanın arkası"},
      {"cop", {0.85f, 0.32f, -2.62f}, "Çöpü karıştır"},
      {"zemin", {1.0f, 0.04f, 2.05f}, "Gevşek karo"},
      {"tuvalet", {1.91f, 0.62f, -2.2f}, "Tuvalet kağıdını al"},
      {"carsaf", {-1.04f, 0.5f, -2.45f}, "Çarşafı çek"},
  };
  return t;
}

namespace {
std::string ad_of(const std::string& id) {
  const auto it = KacisUI::AD().find(id);
  return it != KacisUI::AD().end() ? it->second : id;
}
// Points into the static table, so the result stays valid; null for an id that is not there.
const KacisUI::Yer* yer_of(const std::string& id) {
  for (const auto& y : KacisUI::YERLER())
    if (y.id == id) return &y;
  return nullptr;
}
}  // namespace

KacisUI::KacisUI() { set_name("KacisUI"); }

void KacisUI::_ready() { _arayuz_kur(); }

// --- the grid ------------------------------------------------------------------------------------

std::string KacisUI::anahtar(int x, int z) { return std::to_string(x) + "," + std::to_string(z); }
// The cells lie in a row along z, centred on zero: 3.5 puts the middle between cells 3 and 4.
// _ipucu_yazisi turns this formula round to get from z to a cell, so the two must change together.
float KacisUI::hucre_z(int k) { return (static_cast<float>(k) - 3.5f) * HUCRE_ARA; }
// Floors like _ben_kare and square_of do, so the squares from all three can be compared directly,
// also at negative coordinates.
std::pair<int, int> KacisUI::klozet_kare(int cell) {
  return {static_cast<int>(std::floor(KLOZET_X)), static_cast<int>(std::floor(hucre_z(cell) + KLOZET_DZ))};
}

// Tells what a square is made of, not whether it has been dug; an empty string is plain ground. In
// the column TEMEL_X an iron grid comes before loose bricks, and whatever is neither is
// foundation. A grid that was opened reads as plain ground. Elsewhere only rock is special.
std::string KacisUI::kare(int x, int z) const {
  if (x == TEMEL_X) {
    if (std::count(_izgara.begin(), _izgara.end(), z)) return _acik_izgara.count(anahtar(x, z)) ? "" : "izgara";
    if (std::count(_tugla.begin(), _tugla.end(), z)) return "tugla";
    return "temel";
  }
  return _kaya.count(anahtar(x, z)) ? "kaya" : "";
}

int KacisUI::_hucrem() const { return w ? w->my_cell : -1; }

// Tries the sources in order: the player's own cell, the network's player list, then the remote
// players in the world. -1 means unknown, and callers must test for it before using it as an
// index.
int KacisUI::_oyuncu_hucresi(int id) const {
  if (id == me() && w) return w->my_cell;
  if (g && g->net)
    for (const auto& p : g->net->players)
      if (p.is_object() && p.value("id", 0) == id && p.contains("cell") && p["cell"].is_number_integer())
        return p["cell"].get<int>();
  if (w) {
    auto it = w->remotes.find(id);
    if (it != w->remotes.end()) return it->second.cell;
  }
  return -1;
}

// The square under the player's feet, or (0, 0) without a player. Flooring puts x = -0.2 in square
// -1.
std::pair<int, int> KacisUI::_ben_kare() const {
  if (!w || !w->player) return {0, 0};
  const Vec3 p = w->player->get_global_position();
  return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.z))};
}

std::vector<int> KacisUI::_players() const {
  std::vector<int> out;
  auto it = state.find("players");
  if (it != state.end() && it->is_array())
    for (const auto& id : *it)
      if (id.is_number_integer()) out.push_back(id.get<int>());
  return out;
}

// A clock for deadlines such as the penalty. The steady clock does not jump when the system time
// is set, but its zero is arbitrary, so only differences mean anything. The demo uses the time
// that process() adds up from its frames instead.
double KacisUI::_sistem_ms() const {
  if (_demo) return _oyun_saat;
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool KacisUI::_var(const std::string& esya) const { return std::find(_env.begin(), _env.end(), esya) != _env.end(); }

// --- messages ------------------------------------------------------------------------------------

void KacisUI::on_state(const Json& d, bool entered) {
  // A message that is not an object is kept as an empty one, so later lookups such as the one in
  // _players find nothing instead of failing.
  state = d.is_object() ? d : Json::object();
  std::string why;
  // From here on the checked copy is used. If the message does not fit the book, nothing after
  // this line runs and the tunnels, toilets and phase work stay as they were.
  auto read = proto::read(book().oyun, state, &why);
  if (!read) {
    ENG_WARN("kacis: state dropped: {}", why);
    return;
  }
  const Json& s = *read;
  bool yeni = false;  // the tunnels changed
  if (s.contains("harita")) {
    if (auto h = proto::read(proto::kacis_harita(), s["harita"])) {
      // A new map replaces the lists of grids, bricks and rocks as a whole; clearing first keeps
      // squares of an earlier map from lingering.
      _harita = *h;
      _izgara.clear();
      _tugla.clear();
      _kaya.clear();
      for (const auto& z : (*h)["izgara"]) _izgara.push_back(z.get<int>());
      for (const auto& z : (*h)["tugla"]) _tugla.push_back(z.get<int>());
      for (const auto& k : (*h)["kaya"]) _kaya.insert(k.get<std::string>());
      yeni = true;
    }
  }
  // Dug squares are only ever added here. insert().second is true just for a new one, so the
  // tunnels are rebuilt only on a change. The |= matters: with || the inserts after the first new
  // square would be skipped.
  for (const auto& k : texts(s.value("kazilan", Json::array()))) yeni |= _kazilan.insert(k).second;
  for (const auto& k : texts(s.value("acik_izgara", Json::array()))) yeni |= _acik_izgara.insert(k).second;
  if (yeni) _tunel_yenile();
  if (s.contains("kacan"))
    for (const auto& id : s["kacan"]) _kacanlar.insert(id.get<int>());
  if (s.contains("fener")) _fener_listesi(s["fener"]);
  if (s.contains("kukla")) {
    std::set<int> on;
    for (const auto& id : s["kukla"]) on.insert(id.get<int>());
    // The list names only players whose dummy lies in bed, so this puts dummies up and takes none
    // away; removal comes with the "kukla" event.
    for (int id : on) _kukla_goster(_oyuncu_hucresi(id), true);
    _kuklam = on.count(me()) > 0;
  }
  if (s.contains("klozet") && w) {
    for (const auto& [k, v] : s["klozet"].items()) {
      if (!v.is_boolean()) continue;
      int id = 0;
      // The keys are player ids written as text. stoi throws on text that is no number or too
      // large, and such an entry is passed over without losing the others.
      try {
        id = std::stoi(k);
      } catch (...) {
        continue;
      }
      const int c = _oyuncu_hucresi(id);
      if (Cell* cell = c >= 0 ? w->cell_at(c) : nullptr) cell->klozet_ac(v.get<bool>(), false);
      if (id == me()) _klozet_acik = v.get<bool>();
    }
  }
  // What follows is done once on entering a phase; a repeated state within the phase stops here
  // and does not restart the voice, the card or the count.
  if (!entered) return;
  const std::string ph = phase();
  if (ph == "anons" || ph == "kacis") {
    _tunel_hazirla();
    _tunel_yenile();
  }
  if (ph == "anons") {
    _gece(true);
    _gardiyan_sesi("kacis_basla");
    eng::Ref<KacisUI> self = this;
    // The card comes a second after the announcement. By then the phase may have moved on or the
    // node may be gone, so both are checked when the timer fires.
    if (auto* t = get_tree()) t->create_timer(1.0)->timeout.connect(this, [self] {
        if (self && self->phase() == "anons") self->show_card();
      });
    _esyalari_goster();
    _defterleri_koy();
    _gizli_kur();
  } else if (ph == "kacis") {
    // The notebooks and hideouts are asked for again because a player may arrive straight in this
    // phase. Both calls return at once when the work was done during "anons".
    close_card();
    _defterleri_koy();
    _gizli_kur();
    _gece(true);
    _sayim_al(s, true);
  }
}

void KacisUI::on_secret(const Json& d) {
  secret = d.is_object() ? d : Json::object();
  _durum_al(secret);
}

void KacisUI::_durum_al(const Json& d) {
  // Takes in a partial update: a key that is absent leaves its value alone. It serves the secret
  // message, the "durum" event and the find event, which may each carry different keys.
  if (!d.is_object()) return;
  // The secret's and the "durum" event's own keys read alike; a bad value counts as absent.
  auto read = proto::read(book().gizli, d);
  if (!read) return;
  const Json& s = *read;
  if (s.contains("env")) {
    // The item list is replaced, not merged, so items given away or used up disappear as well.
    _env = texts(s["env"]);
    _esyalari_goster();
  }
  if (s.contains("ipucu"))
    if (auto c = proto::read(proto::kacis_ipucu(), s["ipucu"])) _ipucu = *c;
  if (s.contains("vida")) {
    _vida = s["vida"].get<int>();
    if (w)
      if (Cell* c = w->cell_at(_hucrem())) c->klozet_vida(_vida);
  }
  if (s.contains("klozet")) _klozet_acik = s["klozet"].get<bool>();
  if (s.contains("ceza")) {
    // The message carries the time left, which becomes a deadline on the local clock: 5000
    // received at 12000 ends at 17000. Zero does not shorten a penalty already running.
    const int ms = s["ceza"].get<int>();
    if (ms > 0) _ceza_bitis = _sistem_ms() + ms;
  }
  _fener_guncelle();
}

void KacisUI::on_event(const Json& d) { _olay(d, 0); }

// Handles one event by its "tur". The event "coklu" holds a list of further events and comes back
// in here for each, one level deeper.
void KacisUI::_olay(const Json& d, int depth) {
  // The limit stops a chain of lists within lists from using up the stack; events nested more than
  // eight deep are ignored.
  if (!d.is_object() || depth > 8) return;
  const std::string tur = d.contains("tur") && d["tur"].is_string() ? d["tur"].get<std::string>() : "";
  const proto::Message* desc = book().olay(tur);
  // An unknown kind is ignored without a word, while a known kind with the wrong shape is logged
  // below. The branches read required keys without checks of their own because this reading has
  // already made them.
  if (!desc) return;
  std::string why;
  auto read = proto::read(*desc, d, &why);
  if (!read) {
    ENG_WARN("kacis: event {} dropped: {}", tur, why);
    return;
  }
  const Json& e = *read;
  auto cell_of = [&](int c) -> Cell* { return w && c >= 0 ? w->cell_at(c) : nullptr; };
  if (tur == "coklu") {
    for (const auto& x : e["liste"]) _olay(x, depth + 1);
  } else if (tur == "durum") {
    _durum_al(e);
    if (e.contains("yapildi")) {
      const std::string y = e["yapildi"].get<std::string>();
      const std::string alt = y == "fener" ? "Kafanda. Tüneli aydınlatır."
                              : y == "kukla" ? "Yatağına yatır, gardiyanı kandırsın."
                                             : "";
      _bildir(fmt("%s YAPTIN!", {up(Dil::t(ad_of(y)))}), alt, GREEN, 2.0f);
      _sesc("vida_dus", -2.0f);
    }
    if (e.contains("aldi")) {
      const int kimden = e.value("kimden", 0);
      _bildir(fmt("%s ALDIN", {up(Dil::t(ad_of(e["aldi"].get<std::string>())))}), pname(kimden), GOLD, 1.4f);
    }
  } else if (tur == "red") {
    _toast(Dil::sunucu(e));
    play("hata", -6.0f);
  } else if (tur == "bos") {
    // The key is cell and place, such as "3:cop", and targets() builds the same text to leave
    // searched places out. The two formats must stay equal.
    _aranan.insert(std::to_string(e["hucre"].get<int>()) + ":" + e["yer"].get<std::string>());
    _bildir("Burada bir şey yok.", "", GRI, 1.2f);
  } else if (tur == "geri_kondu") {
    const int c = e["hucre"].get<int>();
    for (const auto& y : texts(e["yerler"])) {
      const std::string k = std::to_string(c) + ":" + y;
      // The place can be searched again, and if a visible piece belongs to it, that piece returns
      // too. This is why _acik_yer_al hides pieces instead of freeing them.
      _aranan.erase(k);
      auto it = _acik_parca.find(k);
      if (it != _acik_parca.end() && it->second) it->second->set_visible(true);
    }
  } else if (tur == "buldu") {
    const int c = e["hucre"].get<int>();
    const std::string yer = e["yer"].get<std::string>(), esya = e["esya"].get<std::string>();
    const Yer* y = yer_of(yer);
    Cell* cell = cell_of(c);
    // With an unknown place there is nothing to animate, but the event may still bring the new
    // item list, so that is taken in before leaving. On the normal path _al_animasyonu does it.
    if (!y || c < 0) {
      _durum_al(e);
      return;
    }
    _aranan.insert(std::to_string(c) + ":" + yer);
    _acik_yer_al(c, yer);
    _bildir(fmt("%s BULDUN!", {up(Dil::t(ad_of(esya)))}), "", GOLD, 1.6f);
    play("odul", -6.0f);
    // A zero position stands for "no cell known"; the animation then takes in the items and stops.
    _al_animasyonu(cell ? cell->to_global(y->p) : Vec3(0.0f), esya, e);
  } else if (tur == "vida") {
    const int id = e["id"].get<int>(), n = e["n"].get<int>();
    if (Cell* cell = cell_of(_oyuncu_hucresi(id))) {
      // n counts removed screws from 1, the cell counts them from 0. The player's own screw is
      // left out, since do_action already set it turning when the work began.
      if (id != me() && n >= 1) cell->klozet_vida_sok(n - 1, 0.6);
      _ses3d("kacis/vida_dus", cell->klozet_world(), -4.0f, 2.0f);
    }
  } else if (tur == "klozet") {
    const bool acik = e["acik"].get<bool>();
    if (Cell* cell = cell_of(e["hucre"].get<int>())) {
      cell->klozet_ac(acik, true);
      _ses3d("kacis/klozet_cek", cell->klozet_world(), 0.0f, 4.0f);
    }
    // Opening the toilet also makes its square part of the tunnels. Closing it does not fill the
    // square in again.
    if (acik)
      if (auto k = square_of(e["kare"])) _kazilan.insert(anahtar(k->first, k->second));
    if (e.value("id", 0) == me() && e["hucre"].get<int>() == _hucrem()) _klozet_acik = acik;
    _tunel_yenile();
  } else if (tur == "kazildi") {
    // Checked before any set is touched, so an event with an unusable square changes nothing.
    auto k = square_of(e["kare"]);
    if (!k) return;
    const std::string ne = e["ne"].get<std::string>();
    _kazilan.insert(anahtar(k->first, k->second));
    // An opened grid goes into both sets: dug, so that it can be entered, and open, so that kare()
    // stops calling it a grid.
    if (ne == "izgara") _acik_izgara.insert(anahtar(k->first, k->second));
    _tunel_yenile();
    if (e["id"].get<int>() == me()) {
      _sesc("toprak_dokul", -2.0f);
      if (ne == "tugla") _sesc("tugla", 0.0f);
      if (ne == "izgara") play("projektor/parmaklik_1", 0.0f);
    } else {
      // Another player's digging is heard from the middle of the square, hence the added 0.5, and
      // only within 25 units. The player's own digging is played without a position.
      const Vec3 at(k->first + 0.5f, TY + 0.6f, k->second + 0.5f);
      if (w && w->player && glm::length(w->player->get_global_position() - at) <= 25.0f)
        _ses3d("kacis/kurek_" + std::to_string(zar(1, 4)), at, -4.0f, 3.0f);
    }
  } else if (tur == "sert") {
    // The ground did not give way. Each material has its own notice naming what helps; for any
    // other value there is just the sound and the shake.
    const std::string ne = e["ne"].get<std::string>();
    _sesc("kaya_" + std::to_string(zar(1, 2)), 0.0f);
    if (w && w->player) w->player->sars(0.03f, 0.25f, false);
    if (ne == "kaya") _bildir("KAYA", "Yandan dolaş.", UI::AMBER, 1.8f);
    else if (ne == "temel")
      _bildir("BETON TEMEL", "Kürekle kırılır (yavaş) ya da ızgarayı / gevşek tuğlayı bul.", UI::AMBER, 2.6f);
    else if (ne == "izgara") _bildir("ESKİ DEMİR IZGARA", "Maymuncukla açılır.", UI::AMBER, 2.2f);
    else if (ne == "tugla") _bildir("GEVŞEK TUĞLALAR", "Kürekle kazılır.", UI::AMBER, 2.2f);
  } else if (tur == "yukari") {
    _yukari_n = e["n"].get<int>();
    _sesc("tas_toprak", 0.0f);
    if (w && w->player) w->player->sars(0.04f, 0.3f, false);
    _bildir(fmt("YUKARI KAZ: %d/%d", {std::to_string(_yukari_n), std::to_string(YUKARI)}), "Az kaldı.", GOLD, 1.4f);
  } else if (tur == "toprak") {
    if (auto k = square_of(e["kare"])) _ses3d("kacis/tas_toprak", Vec3(k->first + 0.5f, TY + 1.0f, k->second + 0.5f), -4.0f, 3.0f);
  } else if (tur == "kacti") {
    const int id = e["id"].get<int>(), sira = e["sira"].get<int>();
    _kacanlar.insert(id);
    if (id == me()) {
      // A rank above zero marks the player as out: targets() then offers nothing and process()
      // takes the controls away and starts watching.
      _kactim = sira;
      // Ends any job first, so that the scene does not begin with a tool in the hand and the
      // player still marked busy.
      _eylem_bitir();
      _kacis_sahnesi(e.value("kare", Json::array()));
    } else {
      _bildir(fmt("%s KAÇTI!", {up(pname(id))}), fmt("%d. kaçan", {std::to_string(sira)}), RED, 2.0f);
      _gardiyan_sesi("kacak_var");
      _sesc("sayim_zili", -10.0f);
      if (w) {
        auto it = w->remotes.find(id);
        // Hiding once is not enough if the figure is shown again by later updates, so process()
        // repeats it at intervals.
        if (it != w->remotes.end() && it->second.root) it->second.root->set_visible(false);
      }
    }
  } else if (tur == "sayim_uyari") {
    _sayim_uyari(e);
  } else if (tur == "kontrol") {
    _kontrol(e);
  } else if (tur == "kukla") {
    const bool on = e["on"].get<bool>();
    _kukla_goster(e["hucre"].get<int>(), on);
    if (e["id"].get<int>() == me()) {
      // Decides whether the bed offers laying the dummy or taking it away, so it follows only the
      // player's own event.
      _kuklam = on;
      if (on) _bildir("KUKLA YATAKTA", "Gardiyanı kandırır. Klozeti kapalı tut.", GREEN, 2.6f);
    }
  } else if (tur == "kandirdi") {
    _bildir("GARDİYAN KANDI", "Kazmaya devam.", GREEN, 2.6f);
  } else if (tur == "fener") {
    _fener_listesi(e["ids"]);
  } else if (tur == "sayim") {
    _sayim_bitti(e);
  }
}

void KacisUI::on_result(const Json& d) {
  _eylem_bitir();
  // An unreadable result counts as one without names; the panel still appears, with the heading
  // for nobody escaping unless the player has a rank.
  auto read = proto::read(book().sonuc, d.is_object() ? d : Json::object());
  const std::vector<std::string> names = read ? texts((*read)["kacan_ad"]) : std::vector<std::string>{};
  std::string head;
  if (_kactim > 0) head = fmt("%d. KAÇAN SENSİN!", {std::to_string(_kactim)});
  else if (!names.empty()) head = fmt("%d KİŞİ KAÇTI", {std::to_string(names.size())});
  else head = "KİMSE KAÇAMADI";
  std::vector<std::string> lines;
  // Lists at most four names, numbered from 1 in the order received, while the heading counts them
  // all.
  for (size_t i = 0; i < names.size() && i < 4; ++i) lines.push_back(std::to_string(i + 1) + ". " + names[i]);
  result_modal(head, _kactim > 0 ? GREEN : RED, lines, d, Json::array(), _kactim > 0 ? 1 : -1);
  eng::Ref<KacisUI> self = this;
  // The world is put back two seconds after the result. The reference is checked because the
  // round's node can be gone by then.
  if (auto* t = get_tree()) t->create_timer(2.0)->timeout.connect(this, [self] {
      if (self) self->_eve_don();
    });
}

// Builds title and line from the most general case to the most urgent: the number escaped, then
// the compass when underground, then the countdown, which replaces the title and, underground, the
// line as well.
std::pair<std::string, std::string> KacisUI::banner() {
  std::string title = "KAÇ";
  std::string line = fmt("Kaçan: %d", {std::to_string(_kacanlar.size())});
  if (_yer_alti) line = _pusula_yazisi();
  if (_sayim_bitis > 0) {
    // Rounds up, so 1200 ms left shows 2 and the number reaches 0 only at the end. The maximum
    // keeps it from turning negative before process() clears the deadline.
    const double left = std::max(0.0, std::ceil((_sayim_bitis - _ms()) / 1000.0));
    title = fmt(_ms() >= _sayim_baslar ? "GARDİYAN %d" : "SAYIM %d", {std::to_string(static_cast<int>(left))});
    if (_yer_alti) {
      const auto [kx, kz] = klozet_kare(_hucrem());
      const auto [x, z] = _ben_kare();
      // The straight distance in whole squares to the player's own shaft, cut down: 3 across and 4
      // along gives 5.
      const int m = static_cast<int>(std::hypot(double(x - kx), double(z - kz)));
      line = fmt("Kuyuna %d m", {std::to_string(m)});
    }
  }
  return {title, line};
}

ModUI::Rows KacisUI::help_rows() {
  return {{"kilit", "Klozeti sök, altını kaz"}, {"envanter", "Gizli yerleri ara, alet yap"}, {"kapi", "Sayımda hücrende ol"}};
}

void KacisUI::show_card() {
  if (phase() != "anons") return;
  role_card("BÜYÜK KAÇIŞ", GOLD, "Alet yap, klozetin altını kaz, kaç. Sayımda hücrende ol.");
}

// Decisions leave through this one point. Nothing goes out without a connection or in the demo, so
// callers need no check of their own.
void KacisUI::net_karar(const Json& v) {
  if (!g || !g->net || _demo) return;
  g->decided.emit(v);
}

// --- targets and timed work ----------------------------------------------------------------------

std::pair<int, int> KacisUI::_yon() const {
  // Turns the view into one of four directions by its larger horizontal part; up and down do not
  // count. The camera looks along its negative z axis. A view of (0.6, 0, -0.7) gives (0, -1), and
  // an exact tie goes to z.
  Vec3 f(0.0f, 0.0f, -1.0f);
  if (w && w->player && w->player->camera) f = -w->player->camera->get_global_transform().basis[2];
  if (std::abs(f.x) > std::abs(f.z)) return {f.x > 0.0f ? 1 : -1, 0};
  return {0, f.z > 0.0f ? 1 : -1};
}

// Finds the cell whose open toilet stands over the square, or -1. A closed one does not count, so
// no way up is offered under it.
int KacisUI::_kuyu_hucresi(std::pair<int, int> k) const {
  if (!w) return -1;
  for (int c = 0; c < static_cast<int>(w->cells.size()); ++c) {
    Cell* cell = w->cell_at(c);
    if (cell && cell->klozet_acik && klozet_kare(c) == k) return c;
  }
  return -1;
}

// Only the label; whether the dig can be done is settled in do_action. The material is named
// before the tool, because rock or foundation matters more than what is in the hand.
std::string KacisUI::_kaz_yazisi(std::pair<int, int> k) const {
  const std::string t = kare(k.first, k.second);
  if (t == "kaya") return "Kaya";
  if (t == "temel") return "Beton temel";
  if (t == "izgara") return _var("maymuncuk") ? "Izgarayı aç" : "Demir ızgara";
  if (t == "tugla") return "Tuğlayı kaz";
  if (_var("kurek")) return "Kürekle kaz";
  if (_var("kasik")) return "Kaşıkla kaz";
  return "Alet yok";
}

double KacisUI::_kaz_suresi(const std::string& t) const {
  double base = 0.0;
  if (t == "temel") base = SURE().at("temel");
  else if (t == "tugla") base = SURE().at("tugla");
  else base = _var("kurek") ? SURE().at("kurek") : SURE().at("kasik");
  // _yorgunluk is strength left, 1 rested and 0 spent, and the time grows to 2.2 times the base.
  // With the shovel 2.6 s stays 2.6 at 1, becomes 4.16 at 0.5 and 5.72 at 0. A grid takes the
  // plain digging time of the tool.
  return base * (1.0 + (1.0 - _yorgunluk) * 1.2);
}

// Lists what can be done now; it is empty outside the escape phase, after escaping and while a job
// runs, so a second job cannot be started from a target. Each id is a word that do_action must
// know; "ara:" and "in:" carry a place or a cell behind the colon.
std::vector<ModUI::Target> KacisUI::targets(int cell) {
  std::vector<Target> out;
  if (phase() != "kacis" || _kactim > 0 || _is) return out;
  if (!w) return out;
  Vec3 ahead(0.0f);
  if (w->player && w->player->camera) {
    const auto xf = w->player->camera->get_global_transform();
    // A point 0.6 in front of the camera. Underground actions without an object of their own are
    // hung here, so they stay in view wherever the player looks.
    ahead = xf.origin - xf.basis[2] * 0.6f;
  }
  if (_yer_alti) {
    const auto k = _ben_kare();
    if (_kuyu_hucresi(k) >= 0) out.push_back({"cik", ahead + Vec3(0, 0.15f, 0), 3.0f, Dil::t("Yukarı çık")});
    // From below, the toilet can be worked only in the player's own shaft and after all four
    // screws are out.
    if (k == klozet_kare(_hucrem()) && _vida >= 4)
      out.push_back({_klozet_acik ? "klozet_kapa" : "klozet_ac", ahead + Vec3(0, 0.6f, 0), 3.0f,
                     Dil::t(_klozet_acik ? "Klozeti kapat" : "Klozeti aç")});
    if (k.first <= CIT_X && _kazili(k.first, k.second))
      out.push_back({"yukari", ahead, 3.0f, fmt("Yukarı kaz (%d/%d)", {std::to_string(_yukari_n), std::to_string(YUKARI)})});
    const auto [dx, dz] = _yon();
    const std::pair<int, int> n{k.first + dx, k.second + dz};
    // The neighbour in the direction of view must be undug and inside the bounds, whose edges are
    // included. The target sits 0.45 from the middle of the player's square, just short of the
    // wall at 0.5.
    if (!_kazili(n.first, n.second) && n.first >= SINIR_X0 && n.first <= SINIR_X1 && n.second >= SINIR_Z0 &&
        n.second <= SINIR_Z1)
      out.push_back({"kaz", Vec3(k.first + 0.5f + 0.45f * dx, TY + 0.75f, k.second + 0.5f + 0.45f * dz), 2.2f,
                     Dil::t(_kaz_yazisi(n))});
    return out;
  }
  Cell* c = w->cell_at(cell);
  if (!c) return out;
  // Hideouts are offered in whichever cell is given, not only the player's own; the bed, notebook
  // and toilet below belong to the player's own cell.
  for (const auto& y : YERLER())
    if (!_aranan.count(std::to_string(cell) + ":" + y.id)) out.push_back({"ara:" + y.id, c->to_global(y.p), 1.9f, Dil::t(y.etiket)});
  if (cell == _hucrem()) {
    out.push_back({"defter", c->to_global(DEFTER), 2.0f, Dil::t("Kaçış defteri")});
    if (_kuklam) out.push_back({"kukla_kaldir", c->to_global(KUKLA_YER), 2.0f, Dil::t("Kuklayı kaldır")});
    else if (_var("kukla")) out.push_back({"kukla", c->to_global(KUKLA_YER), 2.0f, Dil::t("Kukla yatır")});
    // _vida is the number of screws removed and so also the index of the next one. With two out,
    // the label reads 3/4. The target appears without the knife too, with a label that says what
    // is needed.
    if (_vida < 4) {
      out.push_back({"vida", c->klozet_vida_yeri(_vida) + Vec3(0, 0.03f, 0), 2.3f,
                     _var("caki") ? fmt("Vida %d/4", {std::to_string(_vida + 1)}) : Dil::t("Çakı lazım")});
    } else if (!_klozet_acik) {
      out.push_back({"klozet_ac", c->klozet_world(), 1.8f, Dil::t("Klozeti çek")});
    } else {
      out.push_back({"klozet_kapa", c->klozet_world() + Vec3(0, 0.3f, 0), 1.8f, Dil::t("Klozeti kapat")});
    }
  }
  // Any cell with an open hole can be entered, so the cell's number is put into the id.
  if (c->klozet_acik && c->klozet_delik)
    out.push_back({"in:" + std::to_string(cell), c->klozet_delik->get_global_position() + Vec3(0, 0.1f, 0), 1.8f,
                   Dil::t("Aşağı in")});
  return out;
}

// Decodes an id from targets(). Quick actions send their decision at once; the others start a
// timed job and send it when the time is up. A running penalty blocks them all.
void KacisUI::do_action(const std::string& name) {
  if (_sistem_ms() < _ceza_bitis) {
    _toast("Yakalandın, bekle.");
    return;
  }
  if (name.rfind("ara:", 0) == 0) {
    // The four characters of "ara:" are cut off to leave the place. The search lasts 0.9 + 0.6 =
    // 1.5 s.
    _eylem("ara", SURE().at("ara") + 0.6, {{"yer", name.substr(4)}}, "Arıyorsun...");
    if (zar(0, 1) == 0) play("dolap", -6.0f);
    else play("kumas_" + std::to_string(zar(1, 3)), -6.0f);
  } else if (name.rfind("in:", 0) == 0) {
    _asagi_in(std::atoi(name.c_str() + 3));
  } else if (name == "defter") {
    _defter_ac();
  } else if (name == "vida") {
    // The target is shown without the knife as well, so the item has to be checked here.
    if (!_var("caki")) {
      _toast("Çakı lazım. Hücreni ara.");
      return;
    }
    // 1.1 + 0.3 = 1.4 s. The same figure goes to the job and to the screw in the cell, so both end
    // together.
    const double s = SURE().at("vida") + 0.3;
    _eylem("vida", s, Json::object(), "Vida sökülüyor...");
    if (w)
      if (Cell* c = w->cell_at(_hucrem())) c->klozet_vida_sok(_vida, s);
    _sesc("vida", -2.0f);
  } else if (name == "kukla") {
    if (!_var("kukla")) {
      _toast("Önce kukla yap: tuvalet kağıdı + çarşaf.");
      return;
    }
    _eylem("kukla", 2.8, Json::object(), "Kukla yatırılıyor...");
    play("kumas_" + std::to_string(zar(1, 3)), -4.0f);
  } else if (name == "kukla_kaldir") {
    // Only asks; _kuklam and the toilet's state change when the matching event arrives, so a
    // refusal leaves nothing to undo.
    net_karar({{"kukla", false}});
  } else if (name == "klozet_ac") {
    net_karar({{"klozet", true}});
  } else if (name == "klozet_kapa") {
    net_karar({{"klozet", false}});
  } else if (name == "cik") {
    _yukari_cik(_kuyu_hucresi(_ben_kare()));
  } else if (name == "kaz") {
    // The square is worked out again from where the player stands and looks now, not taken from
    // the target that was drawn.
    const auto k = _ben_kare();
    const auto [dx, dz] = _yon();
    const int x = k.first + dx, z = k.second + dz;
    if (!_var("kasik") && !_var("kurek")) {
      _toast("Kaşık ya da kürek lazım.");
      return;
    }
    const std::string t = kare(x, z);
    // Ground that the tools at hand cannot open is sent straight away, without the player working
    // for nothing. The "sert" event has a notice for each of these materials.
    if (t == "kaya" || ((t == "temel" || t == "tugla") && !_var("kurek")) || (t == "izgara" && !_var("maymuncuk"))) {
      net_karar({{"kaz", {x, z}}});
      return;
    }
    // The square is stored with the job, so looking elsewhere while digging does not change what
    // gets dug.
    _eylem("kaz", _kaz_suresi(t), {{"kare", {x, z}}}, "Kazıyorsun...");
  } else if (name == "yukari") {
    const auto k = _ben_kare();
    // Stretched by the same fatigue factor as _kaz_suresi: with the shovel 3.0 s becomes 4.8 at
    // half strength.
    const double base = _var("kurek") ? SURE().at("yukari_kurek") : SURE().at("yukari_kasik");
    _eylem("yukari", base * (1.0 + (1.0 - _yorgunluk) * 1.2), {{"kare", {k.first, k.second}}}, "Yukarı kazıyorsun...");
  }
}

// Starts a job and marks the player busy until _eylem_bitir. A job already running would be
// replaced. Only digging and screws put a tool in the hand.
void KacisUI::_eylem(const std::string& tur, double sure, const Json& veri, const std::string& yazi) {
  _is = Is{tur, 0.0, sure, veri};
  if (w && w->player) w->player->busy = true;
  _ilerleme_goster(true, 0.0, yazi);
  // Zero makes the first digging sound come with the first frame of the job.
  _kazma_ses_t = 0.0;
  if (tur == "kaz" || tur == "yukari") _ele_al(_var("kurek") ? "kurek" : "kasik");
  else if (tur == "vida") _ele_al("caki");
}

// The common end for a finished and a broken-off job. It sends nothing, so breaking off has no
// effect on the round; _eylem_kare sends after calling it.
void KacisUI::_eylem_bitir() {
  _is.reset();
  _elden_birak();
  if (w && w->player) w->player->busy = false;
  _ilerleme_goster(false);
}

void KacisUI::_eylem_kare(double delta) {
  if (!_is) return;
  Is& is = *_is;
  is.t += delta;
  // The small lower bound keeps a job of zero length from dividing by zero.
  _ilerleme_goster(true, std::clamp(is.t / std::max(1e-6, is.sure), 0.0, 1.0));
  if (is.tur == "kaz" || is.tur == "yukari") {
    _kazma_ses_t -= delta;
    const bool kurek = _var("kurek");
    if (_kazma_ses_t <= 0.0) {
      if (kurek) {
        // A random gap between strokes keeps the sound from ticking evenly. The shovel's strokes
        // come less often than the spoon's.
        _kazma_ses_t = zar(0.55, 0.75);
        _sesc("kurek_" + std::to_string(zar(1, 4)), -2.0f);
      } else {
        _kazma_ses_t = zar(0.4, 0.55);
        _sesc("kasik_" + std::to_string(zar(1, 3)), -2.0f);
      }
      if (w && w->player) w->player->sars(0.012f, 0.12f, false);
    }
    // The spoon tires faster: full strength lasts 20 s of digging with it and about 28.6 s with
    // the shovel.
    _yorgunluk = std::max(0.0, _yorgunluk - delta * (kurek ? 0.035 : 0.05));
  }
  // An item still flying to the hand is moved by its own tween, and posing it here as well would
  // make the two fight.
  if (_eldeki && !_ucuyor) {
    if (is.tur == "vida") {
      const float r = static_cast<float>(is.t * 7.0);
      _eldeki->set_rotation(Vec3(-0.95f, 0.12f, std::sin(r) * 0.9f));
    } else {
      // Only the positive half of the sine counts, squared, so the tool strikes and then rests
      // before the next stroke. The stroke goes up when digging upwards, else down and forward.
      const float s = std::pow(std::max(0.0f, std::sin(static_cast<float>(is.t * 5.5))), 2.0f);
      _eldeki->set_position(ELDE + (is.tur == "yukari" ? Vec3(0, 0.07f, -0.02f) : Vec3(0, -0.04f, -0.09f)) * s);
    }
  }
  if (is.t < is.sure) return;
  // Copied before _eylem_bitir, which clears _is and would leave the reference above pointing at
  // nothing.
  const Is done = is;
  _eylem_bitir();
  if (_demo) return;
  if (done.tur == "ara") net_karar({{"ara", done.veri.value("yer", "")}});
  else if (done.tur == "vida") net_karar({{"vida", true}});
  else if (done.tur == "kukla") net_karar({{"kukla", true}});
  else if (done.tur == "kaz") net_karar({{"kaz", done.veri["kare"]}});
  else if (done.tur == "yukari") net_karar({{"yukari", done.veri["kare"]}});
}

// --- the per-frame step, HUD and night -----------------------------------------------------------

void KacisUI::_arayuz_kur() {
  // Builds the overlay's parts, most of them hidden until needed. Without a root none exist, which
  // is why the methods that use them test for null.
  eng::Control* r = root();
  if (!r) return;
  auto* dark = r->make_child<eng::ColorRect>(eng::Color(1, 1, 1, 1));
  dark->set_name("KacisKaranlik");
  dark->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  dark->set_mouse_filter(eng::MouseFilter::IGNORE);
  // As the first child it is drawn beneath the rest, so the darkness does not cover the bars and
  // notices.
  r->move_child(dark, 0);
  _karanlik_mat = std::make_shared<eng::CanvasMaterial>(KARANLIK);
  _karanlik_mat->set_param("k", 0.0f);
  // The material owns the function that uses it. A shared pointer inside would make it own itself
  // and never be freed, so a weak one is locked on each call.
  std::weak_ptr<eng::CanvasMaterial> weak = _karanlik_mat;
  // Repeats the shader's formula from KARANLIK for drawing on the CPU. The two must be changed
  // together, or the screen's darkness would differ between them.
  _karanlik_mat->cpu_fragment = [weak](const eng::Color&, eng::Vec2 uv, eng::Vec2) {
    auto m = weak.lock();
    const float k = m ? m->params["k"].x : 0.0f;
    return eng::Color(0, 0, 0, smooth(0.25f, 0.8f, glm::length(uv - eng::Vec2(0.5f))) * k);
  };
  dark->set_material(_karanlik_mat);
  dark->hide();
  _karanlik = dark;

  auto* bar = r->make_child<eng::HFlowContainer>();
  bar->set_name("KacisEsyalar");
  bar->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  // Measured from the right edge: from -404 to -24 is 380 wide, the same as the minimum size
  // below. The items line up at the right end.
  bar->set_offset(eng::SIDE_LEFT, -404.0f);
  bar->set_offset(eng::SIDE_RIGHT, -24.0f);
  // Starts below the in-game banner: the compass line underground is wide enough to reach this corner.
  bar->set_offset(eng::SIDE_TOP, 152.0f);
  bar->set_offset(eng::SIDE_BOTTOM, 356.0f);
  bar->set_custom_minimum_size(eng::Vec2(380, 0));
  bar->set_alignment(eng::BoxAlignment::END);
  bar->add_theme_constant_override("h_separation", 5);
  bar->add_theme_constant_override("v_separation", 5);
  bar->set_mouse_filter(eng::MouseFilter::IGNORE);
  _esya_bar = bar;

  auto* pb = bar_panel(r, eng::Color(0.05f, 0.04f, 0.03f, 0.8f), eng::Color(0.4f, 0.3f, 0.2f), 8);
  pb->set_name("KacisIlerleme");
  pb->set_anchors_preset(eng::LayoutPreset::CENTER);
  pb->set_offset(eng::SIDE_LEFT, -210.0f);
  pb->set_offset(eng::SIDE_RIGHT, 210.0f);
  pb->set_offset(eng::SIDE_TOP, 70.0f);
  pb->set_offset(eng::SIDE_BOTTOM, 92.0f);
  auto* fill = bar_panel(pb, eng::Color(1.0f, 0.75f, 0.3f), eng::Color(1.0f, 0.85f, 0.5f), 8);
  // The fill keeps to the left edge at full height; fill_to sets its width by moving the right
  // side.
  fill->set_anchors_preset(eng::LayoutPreset::LEFT_WIDE);
  pb->hide();
  _ilerleme = pb;
  _ilerleme_dolu = fill;
  auto cap = UI::title("", UI::FS_ORTA, GOLD, true);
  cap->set_name("KacisIlerlemeYazi");
  cap->set_anchors_preset(eng::LayoutPreset::CENTER);
  cap->set_offset(eng::SIDE_LEFT, -300.0f);
  cap->set_offset(eng::SIDE_RIGHT, 300.0f);
  cap->set_offset(eng::SIDE_TOP, 30.0f);
  cap->set_offset(eng::SIDE_BOTTOM, 66.0f);
  cap->set_mouse_filter(eng::MouseFilter::IGNORE);
  cap->hide();
  _ilerleme_yazi = r->add_child(std::move(cap));

  auto* fb = bar_panel(r, eng::Color(0.05f, 0.05f, 0.05f, 0.7f), eng::Color(0.3f, 0.3f, 0.3f), 6);
  fb->set_name("KacisYorgunluk");
  fb->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
  fb->set_offset(eng::SIDE_LEFT, -130.0f);
  fb->set_offset(eng::SIDE_RIGHT, 130.0f);
  fb->set_offset(eng::SIDE_TOP, -40.0f);
  fb->set_offset(eng::SIDE_BOTTOM, -28.0f);
  auto* ff = bar_panel(fb, eng::Color(0.45f, 0.85f, 0.5f), eng::Color(0.6f, 1.0f, 0.6f), 6);
  ff->set_anchors_preset(eng::LayoutPreset::LEFT_WIDE);
  fb->hide();
  _yorgunluk_bar = fb;
  _yorgunluk_dolu = ff;
}

namespace {
void fill_to(eng::Panel* fill, eng::Panel* bar, double v) {
  if (!fill || !bar) return;
  // Before the first layout the size is still zero, so the width comes from the offsets instead:
  // 210 - (-210) = 420, and a value of 0.25 fills 105. At zero the fill is hidden, since its
  // border would still show.
  const float wd = bar->get_size().x > 0 ? bar->get_size().x : bar->get_offset(eng::SIDE_RIGHT) - bar->get_offset(eng::SIDE_LEFT);
  fill->set_offset(eng::SIDE_LEFT, 0.0f);
  fill->set_offset(eng::SIDE_RIGHT, static_cast<float>(std::clamp(v, 0.0, 1.0)) * wd);
  fill->set_visible(v > 0.0);
}
}  // namespace

void KacisUI::_ilerleme_goster(bool on, double oran, const std::string& yazi) {
  if (_ilerleme) {
    _ilerleme->set_visible(on);
    fill_to(_ilerleme_dolu.get(), _ilerleme.get(), oran);
  }
  if (_ilerleme_yazi) {
    // An empty text keeps the caption that stands there. The per-frame calls rely on this and pass
    // only the progress.
    if (!yazi.empty()) _ilerleme_yazi->set_text(yazi);
    _ilerleme_yazi->set_visible(on);
  }
}

void KacisUI::_esyalari_goster() {
  // Rebuilds the bar from _env in its order. Freed chips stay children until the end of the frame,
  // so those already queued are skipped when this runs twice in one frame.
  if (!_esya_bar) return;
  for (eng::Node* c : _esya_bar->get_children())
    if (!c->is_queued_for_deletion()) c->queue_free();
  for (const auto& id : _env) {
    const bool crafted = std::any_of(TARIFLER().begin(), TARIFLER().end(), [&](const Tarif& t) { return t.urun == id; });
    const Color border = crafted ? Color(0.85f, 0.6f, 0.25f) : Color(0.55f, 0.5f, 0.42f);
    auto* chip = _esya_bar->make_child<eng::PanelContainer>();
    chip->set_name("esya_" + id);
    auto sb = UI::flat(Color(0.06f, 0.05f, 0.04f, 0.85f), border, 10);
    sb->set_content_margin_all(8);
    chip->add_theme_stylebox_override("panel", sb);
    chip->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The text is the border's colour, 0.3 brighter in each part and held at 1.
    const Color text(std::min(1.0f, border.r + 0.3f), std::min(1.0f, border.g + 0.3f), std::min(1.0f, border.b + 0.3f));
    auto l = UI::label(up(Dil::t(ad_of(id))), UI::FS_KUCUK, text, true);
    // The text is translated already; a second pass could change it again.
    l->set_auto_translate(false);
    l->set_mouse_filter(eng::MouseFilter::IGNORE);
    chip->add_child(std::move(l));
  }
}

std::string KacisUI::_pusula_yazisi() const {
  Vec3 f(0, 0, -1), r(1, 0, 0), p(0.0f);
  if (w && w->player) {
    p = w->player->get_global_position();
    if (w->player->camera) {
      const auto xf = w->player->camera->get_global_transform();
      f = -xf.basis[2];
      r = xf.basis[0];
    }
  }
  const Vec3 west(-1, 0, 0);
  // How far west lies to the right of and in front of the view. The larger part picks the arrow:
  // facing west gives up, facing negative z gives left, because the right side then points east.
  const float rw = glm::dot(r, west), fw = glm::dot(f, west);
  std::string arrow;
  if (std::abs(rw) > std::abs(fw)) arrow = rw > 0 ? "→" : "←";
  else arrow = fw < 0 ? "↓" : "↑";
  std::string out = fmt("BATI %s", {arrow});
  const std::string sep = "  ·  ";
  // Digging goes towards smaller x, so each distance shows only while the player is still short of
  // that line, cut to whole metres. Past CIT_X the line tells the player to dig upwards.
  if (p.x > TEMEL_X) out += sep + fmt("Temel %d m", {std::to_string(static_cast<int>(p.x - TEMEL_X))});
  if (p.x > CIT_X) out += sep + fmt("Örgü %d m", {std::to_string(static_cast<int>(p.x - CIT_X))});
  else out += sep + Dil::t("YUKARI KAZ");
  return out;
}

float KacisUI::karanlik(double yorgunluk) {
  // At rest the tunnels are dark; tired, darker: the fatigue term governs once it passes the rest.
  if (yorgunluk >= 0.75) return 0.35f;
  // The second term overtakes 0.35 when strength falls below about 0.43 and reaches 0.825 at zero.
  // So the darkness holds steady at first and deepens without a jump.
  return static_cast<float>(std::max(0.35, (0.75 - yorgunluk) * 1.1));
}

void KacisUI::process(double delta) {
  _oyun_saat += delta * 1000.0;
  _eylem_kare(delta);
  // Runs after the job's step, so strength returns only underground with no job going. From zero
  // to full takes about 11 s.
  if (_yer_alti && !_is) _yorgunluk = std::min(1.0, _yorgunluk + delta * 0.09);
  if (_yorgunluk_bar) {
    _yorgunluk_bar->set_visible(_yer_alti);
    fill_to(_yorgunluk_dolu.get(), _yorgunluk_bar.get(), _yorgunluk);
  }
  _karanlik_k = _yer_alti ? karanlik(_yorgunluk) : 0.0f;
  if (_karanlik_mat) _karanlik_mat->set_param("k", _karanlik_k);
  if (_karanlik) _karanlik->set_visible(_karanlik_k > 0.0f);
  if (_yer_alti && _yorgunluk < 0.35) {
    // The player for the breathing is made once and started again whenever it has run out while
    // strength is low. Recovering does not cut it off; it plays to its end.
    if (!_nefes) {
      auto* n = make_child<eng::AudioStreamPlayer>("KacisNefes");
      n->set_stream(GameUI::ses_akis("kacis/nefes"));
      n->set_bus("Efekt");
      n->set_volume_db(-6.0f);
      _nefes = n;
    }
    if (!_nefes->is_playing()) _nefes->play();
  }
  // Zero means no count is announced, which lets banner() go back to its ordinary title.
  if (_sayim_bitis > 0 && _ms() >= _sayim_bitis) _sayim_bitis = 0;
  _banner_t -= delta;
  if (_banner_t <= 0.0) {
    _banner_t = 0.25;
    if (g) g->_update_banner();
  }
  // Catches a player who has fallen through the tunnel floor and sets him down in his own shaft.
  // The speed is cleared too, or the fall would go on from there.
  if (_yer_alti && w && w->player && w->player->get_global_position().y < TY - 2.0f) {
    const auto [kx, kz] = klozet_kare(_hucrem());
    w->player->set_global_position(Vec3(kx + 0.5f, TY + 0.05f, kz + 0.5f));
    w->player->velocity = Vec3(0.0f);
  }
  _lamba_t -= delta;
  // The lamps and the hiding of escaped players are refreshed every 0.4 s, not every frame. Hiding
  // again covers figures that were made or shown after the escape event.
  if (_lamba_t <= 0.0) {
    _lamba_t = 0.4;
    _kafa_lambalarini_guncelle();
    if (w)
      for (int id : _kacanlar) {
        auto it = w->remotes.find(id);
        if (it != w->remotes.end() && it->second.root && it->second.root->is_visible()) it->second.root->set_visible(false);
      }
  }
  _gardiyan_kare(delta);
  if (_kactim > 0) {
    // Repeated each frame after the escape, so that nothing else that turns the controls on can
    // give them back for long.
    _kontroller(false);
    _izle_kare();
  }
}

void KacisUI::_defterleri_koy() {
  // Placed once per round; a filled list stops a second set when both phases ask for it. Players
  // whose cell is not found get none.
  if (!_defterler.empty() || !w) return;
  for (int id : _players()) {
    Cell* c = w->cell_at(_oyuncu_hucresi(id));
    if (!c) continue;
    auto* n = c->make_child<eng::Node3D>("KacisDefteri");
    n->set_position(DEFTER);
    n->set_rotation(Vec3(0, 0.3f, 0));
    _parca(n, _kutu(Vec3(0.17f, 0.02f, 0.23f)), _malzeme(Color(0.45f, 0.12f, 0.08f), 0.0f, 0.8f), Vec3(0.0f));
    _parca(n, _kutu(Vec3(0.155f, 0.012f, 0.215f)), _malzeme(Color(0.86f, 0.82f, 0.7f)), Vec3(0.006f, 0.012f, 0.0f));
    _defterler.push_back(n);
  }
}

void KacisUI::_gece(bool on) {
  if (!w || !w->env) return;
  if (on) {
    // The day's values are saved only the first time. The night is switched on in two phases, and
    // saving again would store the dimmed values as the day.
    if (!_gunduz) _gunduz = std::make_pair(w->env->ambient_light_energy, w->env->fog_density);
    _ortam_ayarla();
  } else if (_gunduz) {
    w->env->ambient_light_energy = _gunduz->first;
    w->env->fog_density = _gunduz->second;
    _gunduz.reset();
  }
}

void KacisUI::_ortam_ayarla() {
  if (!_gunduz || !w || !w->env) return;
  if (_yer_alti) {
    // Above ground the light is figured from the saved day value, not the current one, so going
    // down and up many times does not dim the cell further each time.
    w->env->ambient_light_energy = 0.035f;
    w->env->fog_density = 0.09f;
  } else {
    w->env->ambient_light_energy = _gunduz->first * 0.75f;
    w->env->fog_density = _gunduz->second;
  }
}

// --- banner --------------------------------------------------------------------------------------

void KacisUI::_bildir(const std::string& baslik, const std::string& alt, const Color& renk, float sure) {
  // One panel serves all notices: a new one replaces the text of the last and starts its own time.
  // It is built at first use.
  eng::Control* r = root();
  if (!r) return;
  if (!_bildirim) {
    auto* p = r->make_child<eng::PanelContainer>();
    p->set_name("KacisBildirim");
    p->set_anchors_preset(eng::LayoutPreset::CENTER_TOP);
    p->set_offset(eng::SIDE_TOP, 156.0f);
    p->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* col = p->make_child<eng::VBoxContainer>();
    col->set_separation(0);
    col->set_mouse_filter(eng::MouseFilter::IGNORE);
    _bildirim_bas = col->add_child(UI::title("", UI::FS_ORTA, renk, true));
    _bildirim_alt = col->add_child(UI::title("", UI::FS_METIN, Color(0.92f, 0.90f, 0.84f), true));
    _bildirim = p;
  }
  auto sb = UI::flat(Color(0.04f, 0.035f, 0.03f, 0.8f), Color(renk.r, renk.g, renk.b, 0.8f), 10);
  sb->set_content_margin(eng::SIDE_LEFT, 16);
  sb->set_content_margin(eng::SIDE_RIGHT, 16);
  sb->set_content_margin(eng::SIDE_TOP, 5);
  sb->set_content_margin(eng::SIDE_BOTTOM, 6);
  _bildirim->add_theme_stylebox_override("panel", sb);
  _bildirim_bas->set_text(Dil::t(baslik));
  _bildirim_bas->add_theme_color_override("font_color", renk);
  _bildirim_alt->set_text(Dil::t(alt));
  _bildirim_alt->set_visible(!alt.empty());
  // Measured after the new texts are in. Half the width to each side keeps the panel centred: 300
  // wide runs from -150 to 150.
  const float wd = _bildirim->get_combined_minimum_size().x;
  _bildirim->set_offset(eng::SIDE_LEFT, -wd / 2.0f);
  _bildirim->set_offset(eng::SIDE_RIGHT, wd / 2.0f);
  // A notice that interrupts a fading one would otherwise start half transparent.
  _bildirim->set_modulate(Color(1, 1, 1, 1));
  _bildirim->set_visible(true);
  // The old tween must go, or its last step would hide the new notice too early.
  if (_bildirim_tw) _bildirim_tw->kill();
  eng::Ref<eng::PanelContainer> p = _bildirim;
  // Holds the notice for the given time, fades it over 0.35 s and then hides it. The panel is kept
  // for the next one.
  auto tw = _bildirim->create_tween();
  tw->tween_interval(sure);
  tw->tween_method<float>([p](const float& a) {
    if (p) p->set_modulate(Color(1, 1, 1, a));
  }, 1.0f, 0.0f, 0.35);
  tw->tween_callback([p] {
    if (p) p->set_visible(false);
  });
  _bildirim_tw = tw;
}

// --- sounds --------------------------------------------------------------------------------------

void KacisUI::_sesc(const std::string& name, float db) { play("kacis/" + name, db); }

// A one-shot sound in the world that frees its own player when finished, so nobody keeps it. A
// sound that cannot be loaded is passed over. At 40 units it is out of hearing.
void KacisUI::_ses3d(const std::string& name, const Vec3& at, float db, float unit) {
  auto s = GameUI::ses_akis(name);
  if (!s || !w) return;
  auto* p = w->make_child<eng::AudioStreamPlayer3D>("KacisSes");
  p->set_stream(s);
  p->set_bus("Efekt");
  p->set_volume_db(db);
  p->set_unit_size(unit);
  p->set_max_distance(40.0f);
  p->set_global_position(at);
  eng::Ref<eng::AudioStreamPlayer3D> ref = p;
  p->finished.connect(p, [ref] {
    if (ref) ref->queue_free();
  });
  p->play();
}

// Prefers the English recording when asked, falls back to the other folder, and gives "" when
// neither file exists. The check for existence is handed in, so the choice itself does not touch
// the disk.
std::string KacisUI::_gardiyan_yolu(const std::string& name, bool english,
                                   const std::function<bool(const std::string&)>& exists) {
  if (english && exists("assets/ses/gardiyan_en/" + name + ".ogg")) return "gardiyan_en/" + name;
  if (exists("assets/ses/gardiyan/" + name + ".ogg")) return "gardiyan/" + name;
  return "";
}

void KacisUI::_gardiyan_sesi(const std::string& name) {
  const std::string n = _gardiyan_yolu(name, !Dil::tr_mi(), [](const std::string& rel) {
    const auto path = eng::paths::resolve(rel);
    return path && eng::paths::file_exists(*path);
  });
  if (n.empty()) return;
  auto s = GameUI::ses_akis(n);
  if (!s) return;
  auto* p = make_child<eng::AudioStreamPlayer>("Gardiyan");
  p->set_stream(s);
  p->set_bus("Efekt");
  eng::Ref<eng::AudioStreamPlayer> ref = p;
  p->finished.connect(p, [ref] {
    if (ref) ref->queue_free();
  });
  p->play();
}

void KacisUI::_toast(const std::string& text) {
  if (w && w->hud) w->hud->show_toast(Dil::t(text));
}

void KacisUI::cleanup() {
  // Goes first, while the overlay and the world are still in place. The pointers are cleared after
  // the parts are queued for freeing, so a late call finds null and does nothing.
  _eve_don();
  for (eng::Control* c : std::initializer_list<eng::Control*>{_esya_bar.get(), _ilerleme.get(), _ilerleme_yazi.get(),
                                                              _yorgunluk_bar.get(), _karanlik.get(), _bildirim.get()})
    if (c) c->queue_free();
  _esya_bar = nullptr;
  _ilerleme = nullptr;
  _ilerleme_yazi = nullptr;
  _yorgunluk_bar = nullptr;
  _karanlik = nullptr;
  _bildirim = nullptr;
  if (_altyazi && w && w->hud && w->hud->_ipucu_kat) w->hud->_ipucu_kat->show();  // hidden under the demo's captions
}

// --- the mesh kit and the item models --------------------------------------------------------------

KacisUI::MatPtr KacisUI::_malzeme(const Color& renk, float metal, float puruz, float isik) {
  auto m = std::make_shared<eng::StandardMaterial3D>();
  // The colour's own alpha is dropped and the material is opaque; a see-through part has to set
  // its alpha and transparency afterwards, as the bulb does. Light is given off only for isik
  // above zero.
  m->albedo_color = Color(renk.r, renk.g, renk.b, 1.0f);
  m->metallic = metal;
  m->roughness = puruz;
  if (isik > 0.0f) {
    m->emission_enabled = true;
    m->emission = Color(renk.r, renk.g, renk.b, 1.0f);
    m->emission_energy_multiplier = isik;
  }
  return m;
}

eng::MeshInstance3D* KacisUI::_parca(eng::Node* kok, std::shared_ptr<eng::Mesh> mesh, MatPtr m, const Vec3& pos,
                                     const Vec3& rot, const Vec3& olcek) {
  auto* mi = kok->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(m);
  mi->set_position(pos);
  mi->set_rotation(rot);
  mi->set_scale(olcek);
  // These small parts cast no shadow. _kutu_mi below leaves that setting alone, so the two are not
  // interchangeable.
  mi->cast_shadow = eng::ShadowCasting::OFF;
  return mi;
}

std::shared_ptr<eng::Mesh> KacisUI::_kutu(const Vec3& b) {
  auto m = std::make_shared<eng::BoxMesh>();
  m->set_size(b);
  return m;
}

// r2 is the radius of the other end; a negative one means both ends are equal.
std::shared_ptr<eng::Mesh> KacisUI::_silindir(float r, float h, float r2) {
  return eng::cylinder_mesh(r2 >= 0.0f ? r2 : r, r, h, 14);
}

std::shared_ptr<eng::Mesh> KacisUI::_halka(float ic, float dis) { return eng::torus_mesh(ic, dis, 18, 8); }

eng::MeshInstance3D* KacisUI::_kutu_mi(eng::Node* kok, const Vec3& p, const Vec3& b, std::shared_ptr<eng::Material> m) {
  auto* mi = kok->make_child<eng::MeshInstance3D>();
  mi->set_mesh(_kutu(b));
  mi->material_override = std::move(m);
  mi->set_position(p);
  return mi;
}

// Builds an item from simple shapes. The tools lie along negative z, the direction the camera
// looks, so in the hand their working end points away from the player. An unknown name gives an
// empty node, not null. The caller owns the result.
std::unique_ptr<eng::Node3D> KacisUI::_esya_mesh(const std::string& ad) {
  auto kok = std::make_unique<eng::Node3D>("Esya_" + ad);
  eng::Node3D* k = kok.get();
  const MatPtr celik = _malzeme(Color(0.78f, 0.79f, 0.80f), 0.9f, 0.28f);
  const MatPtr tahta = _malzeme(Color(0.50f, 0.34f, 0.20f), 0.0f, 0.85f);
  const MatPtr bakir = _malzeme(Color(0.80f, 0.45f, 0.22f), 0.85f, 0.35f);
  const MatPtr siyah = _malzeme(Color(0.05f, 0.05f, 0.055f), 0.2f, 0.5f);
  // A quarter turn about x that lays cylinders and rings, which stand along y, along the tool's
  // length.
  const Vec3 yatik(PI / 2, 0, 0);
  if (ad == "caki") {
    _parca(k, _kutu({0.024f, 0.016f, 0.09f}), _malzeme(Color(0.78f, 0.06f, 0.05f), 0.1f, 0.35f), {0, 0, -0.02f});
    _parca(k, _kutu({0.013f, 0.0035f, 0.075f}), celik, {0, 0.003f, -0.1f});
  } else if (ad == "kasik") {
    _parca(k, _kutu({0.012f, 0.004f, 0.13f}), celik, {0, 0, -0.03f});
    _parca(k, eng::sphere_mesh(0.022f, 0.044f, 16, 8), celik, {0, 0.002f, -0.115f}, Vec3(0.0f), {1.0f, 0.28f, 1.45f});
  } else if (ad == "catal") {
    _parca(k, _kutu({0.012f, 0.004f, 0.12f}), celik, {0, 0, -0.03f});
    _parca(k, _kutu({0.026f, 0.004f, 0.02f}), celik, {0, 0, -0.095f});
    for (float x : {-0.0105f, -0.0035f, 0.0035f, 0.0105f}) _parca(k, _kutu({0.0035f, 0.0035f, 0.045f}), celik, {x, 0, -0.125f});
  } else if (ad == "tahta") {
    _parca(k, _kutu({0.07f, 0.02f, 0.32f}), tahta, {0, 0, -0.1f});
  } else if (ad == "bant") {
    _parca(k, _halka(0.022f, 0.042f), _malzeme(Color(0.66f, 0.67f, 0.70f), 0.3f, 0.55f), {0, 0, -0.04f}, yatik, {1, 0.55f, 1});
  } else if (ad == "pil") {
    _parca(k, _silindir(0.013f, 0.05f), siyah, {0, 0, -0.03f}, yatik);
    _parca(k, _silindir(0.0132f, 0.012f), bakir, {0, 0, -0.051f}, yatik);
    _parca(k, _silindir(0.005f, 0.006f), celik, {0, 0, -0.06f}, yatik);
  } else if (ad == "ampul") {
    auto cam = _malzeme(Color(1.0f, 0.97f, 0.85f), 0.0f, 0.05f, 0.6f);
    // Set after _malzeme, which makes every colour opaque.
    cam->albedo_color.a = 0.55f;
    cam->transparency = eng::Transparency::ALPHA;
    _parca(k, eng::sphere_mesh(0.026f, 0.06f, 16, 8), cam, {0, 0, -0.06f});
    _parca(k, _silindir(0.011f, 0.022f), celik, {0, 0, -0.026f}, yatik);
  } else if (ad == "tel") {
    for (float z : {-0.04f, -0.044f, -0.048f}) _parca(k, _halka(0.024f, 0.0275f), bakir, {0, 0, z}, yatik);
  } else if (ad == "kurek") {
    _parca(k, _silindir(0.012f, 0.22f), tahta, {0, 0, -0.05f}, yatik);
    _parca(k, _halka(0.012f, 0.017f), _malzeme(Color(0.6f, 0.6f, 0.62f), 0.2f, 0.6f), {0, 0, -0.15f}, yatik);
    _parca(k, _kutu({0.09f, 0.008f, 0.11f}), celik, {0, 0, -0.21f}, Vec3(0.12f, 0, 0));
  } else if (ad == "fener") {
    _parca(k, _silindir(0.017f, 0.1f), siyah, {0, 0, -0.04f}, yatik);
    _parca(k, _silindir(0.022f, 0.03f, 0.017f), siyah, {0, 0, -0.1f}, yatik);
    _parca(k, _silindir(0.02f, 0.004f), _malzeme(Color(1, 1, 0.92f), 0.0f, 0.1f, 2.0f), {0, 0, -0.116f}, yatik);
  } else if (ad == "maymuncuk") {
    _parca(k, _kutu({0.0045f, 0.0045f, 0.1f}), celik, {0, 0, -0.04f});
    _parca(k, _kutu({0.0045f, 0.0045f, 0.028f}), celik, {0.008f, 0, -0.098f}, Vec3(0, 0.5f, 0));
    _parca(k, _kutu({0.016f, 0.006f, 0.03f}), bakir, {0, 0, 0.005f});
  } else if (ad == "kagit") {
    _parca(k, _silindir(0.05f, 0.095f), _malzeme(Color(0.95f, 0.94f, 0.90f), 0.0f, 0.95f), {0, 0, -0.06f});
    _parca(k, _silindir(0.019f, 0.097f), _malzeme(Color(0.55f, 0.42f, 0.28f), 0.0f, 0.9f), {0, 0, -0.06f});
  } else if (ad == "carsaf") {
    _parca(k, _kutu({0.2f, 0.05f, 0.16f}), _malzeme(Color(0.86f, 0.85f, 0.80f), 0.0f, 1.0f), {0, 0, -0.08f});
  } else if (ad == "kukla") {
    const MatPtr kagit = _malzeme(Color(0.95f, 0.94f, 0.90f), 0.0f, 0.95f);
    for (float x : {-0.04f, 0.0f, 0.04f}) _parca(k, _silindir(0.04f, 0.08f), kagit, {x, 0, -0.08f}, yatik);
    _parca(k, _kutu({0.18f, 0.03f, 0.14f}), _malzeme(Color(0.86f, 0.85f, 0.80f), 0.0f, 1.0f), {0, -0.04f, -0.08f});
  }
  return kok;
}

// Goes through the whole subtree and draws it without the depth test, so a tool held close does
// not vanish into a tunnel wall. Materials of another kind are left as they are.
void KacisUI::_onde_ciz(eng::Node* n) {
  if (!n) return;
  if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) {
    if (auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(g->material_override)) {
      // A copy: a material shared with the world never changes.
      auto c = std::make_shared<eng::StandardMaterial3D>(*m);
      c->no_depth_test = true;
      c->render_priority = 10;
      g->material_override = c;
    }
  }
  for (eng::Node* c : n->get_children()) _onde_ciz(c);
}

void KacisUI::_el_pozu(bool on) {
  if (!w || !w->player) return;
  if (!on) {
    // An empty pose gives the hand back to its usual animation.
    w->player->set_hand_pose(1, std::string());
    return;
  }
  Player::HandPose p;
  // The hand is placed relative to ELDE, where the item is held, so moving that point moves both
  // together.
  p.p = ELDE + Vec3(0, -0.025f, 0.07f);
  p.f = Vec3(-0.1f, -0.2f, -1.0f);
  p.u = Vec3(0, 1, 0);
  p.e = Vec3(0.35f, -1.0f, 0.1f);
  p.c = {0.9f, 0.7f, 1.0f, 1.0f, 1.0f};
  p.r = 12.0f;
  w->player->set_hand_pose(1, p);
}

// Does no harm with empty hands. Each way of taking an item calls it first, so two never hang in
// the view at once.
void KacisUI::_elden_birak() {
  if (_eldeki) _eldeki->queue_free();
  _eldeki = nullptr;
  _ucuyor = false;
  _el_pozu(false);
}

void KacisUI::_ele_al(const std::string& ad) {
  _elden_birak();
  if (!w || !w->player || !w->player->camera) return;
  auto m = _esya_mesh(ad);
  _onde_ciz(m.get());
  m->set_position(ELDE);
  // The knife starts in the steep tilt that the screw motion in _eylem_kare keeps; the other tools
  // lie flatter.
  m->set_rotation(ad == "caki" ? Vec3(-0.95f, 0.12f, 0) : Vec3(-0.3f, 0.12f, 0));
  _eldeki = w->player->camera->add_child(std::move(m));
  _el_pozu(true);
}

void KacisUI::_al_animasyonu(const Vec3& yer, const std::string& esya, const Json& d) {
  // Comes before the checks, so the item is in the list and its chip in the bar even when there is
  // nothing to animate.
  _durum_al(d);
  if (yer == Vec3(0.0f) || !w || !w->player || !w->player->camera) return;
  _elden_birak();
  eng::Camera3D* cam = w->player->camera.get();
  auto m = _esya_mesh(esya);
  auto* item = w->add_child(std::move(m));
  item->set_global_position(yer);
  // Looks at a point beyond the item, seen from the camera, so the item's forward side points away
  // from the player.
  item->look_at_from_position(yer, yer + (yer - cam->get_global_position()));
  _eldeki = item;
  // Keeps _eylem_kare from posing the item while the tweens below move it.
  _ucuyor = true;
  _el_pozu(true);
  eng::Ref<KacisUI> self = this;
  eng::Ref<eng::Node3D> it = item;
  eng::Ref<eng::Camera3D> camref = cam;
  const eng::Quat q0 = glm::quat_cast(item->get_global_transform().basis);
  auto tw = item->create_tween();
  // Up in an arc from the hideout into the hand, turning towards the view.
  tw->tween_method<float>([it, camref, yer, q0](const float& t0) {
    if (!it || !camref) return;
    // Starts quickly and slows towards the hand: a third of the time covers half the way. The hump
    // below is highest at that half, 0.12 above the straight line.
    const float t = std::sin(t0 * PI / 2);
    const auto cx = camref->get_global_transform();
    // Worked out anew each step, because the player can walk and look about while the item flies.
    const Vec3 hand = cx.origin + cx.basis * (ELDE + Vec3(-0.06f, 0.04f, 0));
    const Vec3 p = glm::mix(yer, hand, t) + Vec3(0, std::sin(t * PI) * 0.12f, 0);
    const eng::Quat qc = glm::quat_cast(cx.basis) * glm::angleAxis(0.5f, Vec3(0, 1, 0)) * glm::angleAxis(0.35f, Vec3(1, 0, 0));
    it->set_global_transform(eng::Transform3D(glm::mat3_cast(glm::slerp(q0, qc, t)), p));
  }, 0.0f, 1.0f, 0.45);
  // In the hand: drawn over the world, held in the view and turned about itself.
  tw->tween_callback([it, camref] {
    if (!it || !camref) return;
    _onde_ciz(it.get());
    // The item's place as seen from the camera is taken before the change of parent and set after
    // it, so it does not jump on the screen.
    const auto local = camref->get_global_transform().affine_inverse() * it->get_global_transform();
    it->reparent(camref.get());
    it->set_transform(local);
  });
  const float y0 = 0.0f;
  tw->tween_method<float>([it, y0](const float& a) {
    if (it) it->set_rotation(Vec3(it->get_rotation().x, y0 + a, it->get_rotation().z));
  }, 0.0f, 0.9f, 0.85);
  // Off to the items bar at the upper right, shrinking.
  tw->tween_method<float>([it](const float& t) {
    if (!it) return;
    static thread_local Vec3 from;
    if (t == 0.0f) from = it->get_position();
    const float e = t * t;
    it->set_position(glm::mix(from, Vec3(0.3f, 0.17f, -0.5f), e));
    it->set_scale(Vec3(glm::mix(1.0f, 0.2f, e)));
  }, 0.0f, 1.0f, 0.28);
  tw->tween_callback([self, it] {
    if (!self) return;
    // If this item is still the one held, the hand is released with it. If a job or another find
    // has taken its place, only the flown item is freed and the new one stays.
    if (it && self->_eldeki.get() == it.get()) self->_elden_birak();
    else if (it) it->queue_free();
    self->_esya_parlat();
  });
}

void KacisUI::_esya_parlat() {
  if (!_esya_bar || _esya_bar->get_child_count() == 0) return;
  // Pulses the last chip in the bar, growing to 1.25 and back. The pivot is moved to its middle,
  // or it would grow from a corner.
  auto* chip = dynamic_cast<eng::Control*>(_esya_bar->get_child(_esya_bar->get_child_count() - 1));
  if (!chip) return;
  chip->set_pivot_offset(chip->get_size() / 2.0f);
  eng::Ref<eng::Control> c = chip;
  auto tw = chip->create_tween();
  tw->tween_method<float>([c](const float& s) {
    if (c) c->set_scale(eng::Vec2(s));
  }, 1.0f, 1.25f, 0.12);
  tw->tween_method<float>([c](const float& s) {
    if (c) c->set_scale(eng::Vec2(s));
  }, 1.25f, 1.0f, 0.2);
}

// --- the dummy and the headlamps -----------------------------------------------------------------

void KacisUI::_kukla_goster(int cell, bool on) {
  // Can be called repeatedly with the same value: a dummy already there is kept and a missing one
  // is no error. The range is checked because the cell may be -1 for an unknown player.
  if (!w || cell < 0 || cell >= static_cast<int>(w->cells.size())) return;
  Cell* c = w->cell_at(cell);
  if (!c) return;
  auto it = _kuklalar.find(cell);
  if (!on) {
    if (it != _kuklalar.end()) {
      if (it->second) it->second->queue_free();
      _kuklalar.erase(it);
    }
    return;
  }
  if (it != _kuklalar.end() && it->second && !it->second->is_queued_for_deletion()) return;
  auto* k = c->make_child<eng::Node3D>("Kukla");
  const MatPtr ortu = _malzeme(Color(0.80f, 0.79f, 0.74f), 0.0f, 1.0f);
  const MatPtr kagit = _malzeme(Color(0.95f, 0.94f, 0.90f), 0.0f, 0.95f);
  auto capsule = [](float r, float h) {
    auto m = std::make_shared<eng::CapsuleMesh>();
    m->set_radius(r);
    m->set_height(h);
    return m;
  };
  // The capsules are turned a quarter about x to lie along the bed and flattened in their local z,
  // which then points up and down.
  _parca(k, capsule(0.19f, 1.3f), ortu, {-1.5f, 0.66f, -1.62f}, {PI / 2, 0, 0}, {1.15f, 1.0f, 0.62f});
  _parca(k, capsule(0.1f, 0.5f), ortu, {-1.38f, 0.64f, -1.05f}, {PI / 2, 0.06f, 0}, {1.0f, 1.0f, 0.7f});
  for (float x : {-1.535f, -1.465f}) _parca(k, _silindir(0.065f, 0.1f), kagit, {x, 0.7f, -2.36f}, {0, 0, PI / 2});
  _parca(k, _silindir(0.05f, 0.09f), kagit, {-1.33f, 0.62f, -0.84f}, {PI / 2, 0, 0});
  _kuklalar[cell] = k;
}

void KacisUI::_fener_listesi(const Json& ids) {
  // The message holds the full list, so the old one is dropped; lamps of players no longer in it
  // go in the update below.
  _fenerliler.clear();
  if (ids.is_array())
    for (const auto& id : ids)
      if (id.is_number_integer()) _fenerliler.insert(id.get<int>());
  _kafa_lambalarini_guncelle();
}

void KacisUI::_kafa_lambasi(eng::Node3D* head) {
  // The node names matter: the update finds the lamp by "KafaLambasi" and its light by "Isik". The
  // light starts switched off.
  auto* l = head->make_child<eng::Node3D>("KafaLambasi");
  _parca(l, _halka(0.112f, 0.124f), _malzeme(Color(0.08f, 0.08f, 0.09f), 0.0f, 0.7f), {0, 0.03f, 0}, Vec3(0.0f), {1.0f, 0.35f, 1.08f});
  _parca(l, _kutu({0.05f, 0.034f, 0.026f}), _malzeme(Color(0.1f, 0.1f, 0.11f), 0.3f, 0.5f), {0, 0.035f, -0.132f});
  _parca(l, _silindir(0.013f, 0.006f), _malzeme(Color(1, 1, 0.92f), 0.0f, 0.1f, 3.0f), {0, 0.035f, -0.147f}, {PI / 2, 0, 0});
  auto* s = l->make_child<eng::SpotLight3D>("Isik");
  s->light_color = Color(0.95f, 0.95f, 1.0f);
  s->light_energy = 3.0f;
  s->spot_range = 9.0f;
  s->spot_angle = 26.0f;
  s->set_position({0, 0.035f, -0.16f});
  s->set_visible(false);
}

void KacisUI::_kafa_lambalarini_guncelle() {
  if (!w) return;
  // First clears lamps whose player has lost the light or left, or whose node is going away with
  // its head. The second loop can then build a fresh one for a figure that was made anew.
  for (auto it = _kafa_lambalari.begin(); it != _kafa_lambalari.end();) {
    const bool gone = !_fenerliler.count(it->first) || !w->remotes.count(it->first) || !it->second ||
                      it->second->is_queued_for_deletion();
    if (gone) {
      if (it->second) it->second->queue_free();
      it = _kafa_lambalari.erase(it);
    } else {
      ++it;
    }
  }
  for (int id : _fenerliler) {
    // Only the other players' figures get a lamp on the head.
    if (id == me()) continue;
    auto r = w->remotes.find(id);
    if (r == w->remotes.end()) continue;
    if (!_kafa_lambalari.count(id)) {
      ModelBody* body = r->second.model.get();
      eng::Node3D* head = body ? body->_head.get() : nullptr;
      // The figure may not have its head yet; it is tried again at the next update, since no entry
      // was stored.
      if (!head || head->is_queued_for_deletion()) continue;
      _kafa_lambasi(head);
      _kafa_lambalari[id] = dynamic_cast<eng::Node3D*>(head->find_child("KafaLambasi", false));
    }
    eng::Node3D* lamp = _kafa_lambalari[id].get();
    if (!lamp) continue;
    // The lamp shines only below y = -0.5, that is in the tunnels, and stays dark in the cells
    // above.
    if (auto* light = dynamic_cast<eng::Node3D*>(lamp->find_child("Isik", false)))
      light->set_visible(r->second.root && r->second.root->get_global_position().y < -0.5f);
  }
}

// --- hideouts, the notebook, the clue and the nearest player ----------------------------------------

void KacisUI::_gizli_kur() {
  // Built once. The flag is set only after the player list is known, so a call that comes too
  // early leaves the work for the next one.
  if (_gizli_kuruldu || !w) return;
  const std::vector<int> ps = _players();
  if (ps.empty()) return;
  _gizli_kuruldu = true;
  const MatPtr demir = _malzeme(Color(0.32f, 0.33f, 0.33f), 0.6f, 0.55f);
  const MatPtr karanlik = _malzeme(Color(0.02f, 0.02f, 0.02f));
  std::shared_ptr<eng::Material> tugla = w->_pbr("broken_brick_wall", 0.35f, 1.0f, Color(0.8f, 0.62f, 0.55f));
  // Each player with a known cell gets a vent grille and a loose brick, at the places named in the
  // table of hideouts.
  for (int id : ps) {
    const int c = _oyuncu_hucresi(id);
    Cell* cell = c >= 0 ? w->cell_at(c) : nullptr;
    if (!cell) continue;
    auto* kok = cell->make_child<eng::Node3D>("KacisGizli");
    _gizliler.push_back(kok);
    _kutu_mi(kok, {-0.75f, 2.62f, -2.99f}, {0.46f, 0.3f, 0.02f}, karanlik);
    for (float y : {2.52f, 2.586f, 2.652f, 2.718f}) _kutu_mi(kok, {-0.75f, y, -2.97f}, {0.42f, 0.018f, 0.03f}, demir)->set_rotation({-0.5f, 0, 0});
    for (float x : {-0.975f, -0.525f}) _kutu_mi(kok, {x, 2.62f, -2.975f}, {0.025f, 0.32f, 0.03f}, demir);
    for (float y : {2.77f, 2.47f}) _kutu_mi(kok, {-0.75f, y, -2.975f}, {0.47f, 0.025f, 0.03f}, demir);
    _kutu_mi(kok, {-0.25f, 0.3f, -2.985f}, {0.27f, 0.12f, 0.02f}, karanlik);
    _kutu_mi(kok, {-0.24f, 0.3f, -2.96f}, {0.24f, 0.095f, 0.06f}, tugla)->set_rotation({0, 0, 0.04f});
    _yeni_yerler_kur(kok, c, demir, karanlik);
  }
}

void KacisUI::_yeni_yerler_kur(eng::Node3D* kok, int c, std::shared_ptr<eng::Material> demir,
                               std::shared_ptr<eng::Material> karanlik) {
  const std::string on = std::to_string(c) + ":";
  _kutu_mi(kok, {1.945f, 0.62f, -2.2f}, {0.02f, 0.05f, 0.16f}, demir);
  _kutu_mi(kok, {1.89f, 0.62f, -2.2f}, {0.1f, 0.012f, 0.012f}, demir);
  // Pieces that can be taken are kept under the key "cell:place" so that finding hides them and
  // putting back shows them. A place already searched gets no piece, which matters for a player
  // who arrives late.
  if (!_aranan.count(on + "tuvalet"))
    _acik_parca[on + "tuvalet"] = _parca(kok, _silindir(0.055f, 0.1f), _malzeme(Color(0.93f, 0.92f, 0.88f), 0.0f, 0.95f),
                                         {1.865f, 0.62f, -2.2f}, {0, 0, PI / 2});
  // _parca takes only standard materials, so the general pointers are cast back; both come from
  // _malzeme and are of that kind.
  auto demir_m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(demir);
  auto kara_m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(karanlik);
  _parca(kok, _silindir(0.13f, 0.34f), demir_m, {0.85f, 0.17f, -2.62f})->set_name("Cop");
  _parca(kok, _silindir(0.115f, 0.01f), kara_m, {0.85f, 0.336f, -2.62f});
  _kutu_mi(kok, {1.0f, 0.004f, 2.05f}, {0.42f, 0.006f, 0.42f}, karanlik);
  _kutu_mi(kok, {1.0f, 0.014f, 2.05f}, {0.38f, 0.02f, 0.38f}, _malzeme(Color(0.42f, 0.41f, 0.38f), 0.0f, 0.9f))
      ->set_rotation({0.03f, 0, 0});
  if (!_aranan.count(on + "carsaf"))
    _acik_parca[on + "carsaf"] = _kutu_mi(kok, {-1.16f, 0.63f, -2.45f}, {0.3f, 0.05f, 0.36f}, _malzeme(Color(0.86f, 0.85f, 0.80f), 0.0f, 1.0f));
}

void KacisUI::_acik_yer_al(int c, const std::string& yer) {
  auto it = _acik_parca.find(std::to_string(c) + ":" + yer);
  // Hidden, not freed, because "geri_kondu" may need to show it again.
  if (it != _acik_parca.end() && it->second) it->second->set_visible(false);
}

bool KacisUI::_yapilabilir(const Tarif& t) const {
  // Works on a copy and strikes out each part as it is found, so a recipe asking for the same part
  // twice would need two of it. With "tel" and "catal" the lock pick can be made and the lamp
  // cannot.
  std::vector<std::string> kopya = _env;
  for (const auto& p : t.parcalar) {
    auto it = std::find(kopya.begin(), kopya.end(), p);
    if (it == kopya.end()) return false;
    kopya.erase(it);
  }
  return true;
}

void KacisUI::_defter_ac() {
  // The same block as in do_action, repeated here so that opening the notebook by another way is
  // held back too.
  if (_sistem_ms() < _ceza_bitis) {
    _toast("Yakalandın, bekle.");
    return;
  }
  Pano p = chalk_modal("KAÇIŞ DEFTERİ", "", 1060.0f);
  if (!p.column) return;
  p.column->add_theme_constant_override("separation", 14);
  eng::Ref<KacisUI> self = this;
  for (const auto& t : TARIFLER()) {
    auto* row = p.column->make_child<eng::HBoxContainer>();
    row->set_name("tarif_" + t.urun);
    row->set_separation(14);
    std::string text = up(Dil::t(ad_of(t.urun))) + " = ";
    for (size_t i = 0; i < t.parcalar.size(); ++i) text += (i ? " + " : "") + up(Dil::t(ad_of(t.parcalar[i])));
    auto l = chalk(text, 30);
    l->set_auto_translate(false);
    l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    row->add_child(std::move(l));
    const bool ok = _yapilabilir(t);
    // Recipes that cannot be made stay in view with a disabled button, so the player sees what is
    // lacking.
    auto b = chalk_button("YAP", "onay", ok, 170, 60);
    b->set_name("yap_" + t.urun);
    b->set_disabled(!ok);
    const std::string urun = t.urun;
    // Only asks for the item and closes the notebook; parts and product change when the new item
    // list arrives.
    b->pressed.connect(b.get(), [self, urun] {
      if (!self) return;
      self->net_karar({{"yap", urun}});
      self->close_panel();
    });
    row->add_child(std::move(b));
  }
  auto wrap = [](std::unique_ptr<eng::Label> l) {
    l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    return l;
  };
  p.column->add_child(wrap(chalk("KÜREK hızlı kazar · FENER aydınlatır · MAYMUNCUK ızgarayı açar", 22, Color(0.85f, 0.85f, 0.75f))));
  auto ip = chalk(fmt("İPUCU: %s", {_ipucu_yazisi()}), 26, Color(1.0f, 0.86f, 0.5f));
  ip->set_auto_translate(false);
  ip->set_name("ipucu");
  p.column->add_child(wrap(std::move(ip)));
  p.column->add_child(wrap(chalk("Batıya kaz: önce temel, sonra tel örgü. Geçince YUKARI.", 22, Color(0.8f, 0.85f, 0.8f))));
  const int kim = _yakindaki();
  // Zero means nobody is near enough. The row for giving appears only with someone at hand and
  // something to give, both fixed when the notebook opens.
  if (kim != 0 && !_env.empty()) {
    auto* row = p.column->make_child<eng::HFlowContainer>();
    row->set_name("ver");
    row->add_theme_constant_override("h_separation", 10);
    row->add_theme_constant_override("v_separation", 8);
    auto l = chalk(fmt("Ver: %s", {pname(kim)}), 24);
    l->set_auto_translate(false);
    row->add_child(std::move(l));
    for (size_t i = 0; i < _env.size(); ++i) {
      // A copy, because a message can replace _env while the notebook is open, and a reference
      // would then point at freed text.
      const std::string esya = _env[i];
      auto b = chalk_button(up(Dil::t(ad_of(esya))), "", false, 130, 52);
      // Named by position, since two equal items would otherwise get the same name.
      b->set_name("ver_" + std::to_string(i));
      b->pressed.connect(b.get(), [self, kim, esya] {
        if (!self) return;
        self->net_karar({{"ver", {{"kime", kim}, {"esya", esya}}}});
        self->close_panel();
      });
      row->add_child(std::move(b));
    }
  }
  chalk_sfx();
}

std::string KacisUI::_ipucu_yazisi() const {
  if (!_ipucu.is_object()) return Dil::t("yok");
  const double z = _ipucu.contains("z") && _ipucu["z"].is_number() ? _ipucu["z"].get<double>() : 0.0;
  const int n = w ? static_cast<int>(w->cells.size()) : proto::CELL_COUNT;
  // The reverse of hucre_z: z = 0 gives 3.5, which lround takes to 4. The result is held within
  // the existing cells, so a clue beyond the row points at its first or last cell.
  const int k = std::clamp(static_cast<int>(std::lround(z / HUCRE_ARA + 3.5)), 0, std::max(0, n - 1));
  int shown = 11 + k;
  // The door number of the cell is shown where it is known, else 11 plus the index, so cell 2
  // reads 13.
  if (w)
    if (Cell* c = w->cell_at(k)) shown = c->number;
  const std::string tur = _ipucu.value("tur", "");
  return fmt(tur == "izgara" ? "Izgara: %d. hücre hizası" : "Gevşek tuğla: %d. hücre hizası", {std::to_string(shown)});
}

// Finds the nearest player who can be handed an item: bots, escaped players and those without a
// figure are passed over. Starting at 2.6 makes that the reach, not included. Zero stands for
// nobody.
int KacisUI::_yakindaki() const {
  if (!w || !w->player) return 0;
  const Vec3 me_at = w->player->get_global_position();
  int best = 0;
  float best_d = 2.6f;
  for (const auto& [id, e] : w->remotes) {
    if (w->is_bot(id) || _kacanlar.count(id) || !e.root) continue;
    const float d = glm::length(e.root->get_global_position() - me_at);
    if (d < best_d) {
      best_d = d;
      best = id;
    }
  }
  return best;
}
