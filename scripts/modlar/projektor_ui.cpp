// The searchlight yard's messages, status line and game flow. The yard's build, the guard, the
// dog, the sounds, the intro and the spectator view are in projektor_avlu.cpp.
#include "scripts/modlar/projektor_ui.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <random>

#include "engine/audio/audio_player.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/ui/basic_controls.h"
#include "protocol/mode_projektor.h"
#include "scripts/audio/voice.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/titresim.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"
#include "scripts/world/cell.h"

using eng::Vec3;
namespace pj = volkaro::projektor;
namespace proto = volkaro::protocol;

namespace {

// Maps x to a smooth 0 to 1 ramp between a and b, which must differ because their difference is
// the divisor. With a = 0.3, b = 0.75 and x = 0.5, t is 0.444 and the result about 0.42.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The danger vignette: red towards the edges, its strength `k`.
constexpr const char* VINYET =
    "float d = length(SCREEN_UV - vec2(0.5));"
    "COLOR = vec4(0.95, 0.04, 0.02, smoothstep(0.3, 0.75, d) * k.x);";

// Keeps the integer entries in their order, duplicates included, and skips the rest. A value that
// is not an array gives an empty list, so callers can pass an absent field straight in.
std::vector<int> ids_of(const nlohmann::json& list) {
  std::vector<int> out;
  if (!list.is_array()) return out;
  for (const auto& v : list)
    if (v.is_number_integer()) out.push_back(v.get<int>());
  return out;
}

// Checks a message against the mode's message definitions. A rejected message is logged with its
// reason and comes back empty, so each caller has to test the result before taking fields out of
// it.
std::optional<nlohmann::json> read(const nlohmann::json& d) {
  std::string why;
  auto r = proto::read_mode_message("projektor", d, &why);
  if (!r) eng::log_warning("projektor: message dropped: {}", why);
  return r;
}

// Reads a point sent as a two-number array, x first and z second. Any other shape gives a default
// Nokta instead of throwing.
ProjektorUI::Nokta nokta_of(const nlohmann::json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return {};
  return {v[0].get<double>(), v[1].get<double>()};
}

}  // namespace

ProjektorUI::ProjektorUI() {
  set_name("ProjektorUI");
  // The time source, in milliseconds, for the hunt's clock, the bots' runs and the search
  // countdown. They all read it through this one callable, so replacing it moves them together.
  saat = [] { return eng::ticks_msec(); };
}

ProjektorUI::~ProjektorUI() = default;

// --- light paths and cover test ---------------------------------------------------------------------

std::array<ProjektorUI::Parametre, 4> ProjektorUI::isiklar(std::int64_t tohum) { return pj::isiklar(tohum); }
// These wrappers pass the current ZOR on to the shared formulas, so a change of ZOR alters the
// result for the same elapsed time. on_state sets ZOR before anything in the new phase is
// computed.
double ProjektorUI::tau(double gecen_ms) { return pj::tau(gecen_ms, ZOR); }
ProjektorUI::Nokta ProjektorUI::isik_merkez(const Parametre& p, double gecen_ms) {
  return pj::isik_merkez(p, gecen_ms, ZOR);
}
int ProjektorUI::aktif_isik(double gecen_ms, int n) { return pj::aktif_isik(gecen_ms, n, ZOR); }
// Gives the index of the cover the point lies in; callers treat a negative result as standing in
// the open.
int ProjektorUI::siperde(Nokta p) { return pj::siperde(p); }

// --- interface pieces -------------------------------------------------------------------------------

void ProjektorUI::_enter_tree() {
  eng::Control* r = root();
  // Without a root the three controls stay null, which is why every later use of the vignette, the
  // status line and the counter tests its pointer first.
  if (!r) return;
  auto* v = r->make_child<eng::ColorRect>(eng::Color(1, 1, 1, 1));
  v->set_name("ProjektorVinyet");
  v->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  v->set_mouse_filter(eng::MouseFilter::IGNORE);
  r->move_child(v, 0);  // behind every other in-game control
  _vinyet_mat = std::make_shared<eng::CanvasMaterial>(VINYET);
  _vinyet_mat->set_param("k", 0.0f);
  // The lambda is stored inside the material itself, so a shared pointer captured here would keep
  // the material alive for good. The weak one breaks that cycle.
  std::weak_ptr<eng::CanvasMaterial> weak = _vinyet_mat;
  // The same formula as the VINYET shader text, computed on the CPU; a change to the colour or to
  // the 0.3 and 0.75 limits has to be made in both. At k = 1 the centre is clear, the middle of an
  // edge (distance 0.5) has alpha of about 0.42 and a corner (0.707) about 0.98.
  _vinyet_mat->cpu_fragment = [weak](const eng::Color&, eng::Vec2 uv, eng::Vec2) {
    auto m = weak.lock();
    const float k = m ? m->params["k"].x : 0.0f;
    return eng::Color(0.95f, 0.04f, 0.02f, smoothstep(0.3f, 0.75f, glm::length(uv - eng::Vec2(0.5f))) * k);
  };
  v->set_material(_vinyet_mat);
  v->hide();
  _vinyet = v;

  auto durum = UI::title("", UI::FS_ORTA + 4, UI::CREAM);
  durum->set_name("ProjektorDurum");
  durum->set_horizontal_alignment(eng::HAlign::CENTER);
  durum->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
  // Anchoring the left side at 0 and the right at 1 stretches the label over the full width, so
  // centred text stays centred whatever its length. The offsets then make a strip 50 units high
  // that ends 140 above the bottom edge.
  durum->set_anchor(eng::SIDE_LEFT, 0.0f);
  durum->set_anchor(eng::SIDE_RIGHT, 1.0f);
  durum->set_offset(eng::SIDE_LEFT, 0.0f);
  durum->set_offset(eng::SIDE_RIGHT, 0.0f);
  durum->set_offset(eng::SIDE_TOP, -190.0f);
  durum->set_offset(eng::SIDE_BOTTOM, -140.0f);
  durum->set_mouse_filter(eng::MouseFilter::IGNORE);
  durum->hide();
  _durum = r->add_child(std::move(durum));

  auto sayac = UI::title("", 100, GOLD);
  sayac->set_name("ProjektorSayac");
  sayac->set_horizontal_alignment(eng::HAlign::CENTER);
  sayac->set_anchors_preset(eng::LayoutPreset::CENTER_TOP);
  sayac->set_anchor(eng::SIDE_LEFT, 0.0f);
  sayac->set_anchor(eng::SIDE_RIGHT, 1.0f);
  sayac->set_offset(eng::SIDE_LEFT, 0.0f);
  sayac->set_offset(eng::SIDE_RIGHT, 0.0f);
  sayac->set_offset(eng::SIDE_TOP, 150.0f);
  sayac->set_offset(eng::SIDE_BOTTOM, 270.0f);
  sayac->set_mouse_filter(eng::MouseFilter::IGNORE);
  sayac->hide();
  _sayac = r->add_child(std::move(sayac));
}

// Elapsed hunt time in milliseconds: the value from the last state plus the local time since it
// arrived. If a state said 20000 when the local clock read 5000, then at 5250 this gives 20250.
// Only differences of the local clock count, so it need not agree with the sender's.
double ProjektorUI::_gecen() const { return _gecen_ms + static_cast<double>(saat() - _gecen_yerel); }

// Chooses the arrow that points from the player to c, as text to put before and after the warning.
// The offset is projected on the player's forward and right axes and the larger part wins; a tie
// goes to forward or back. At yaw 0 forward is -Z and right is +X, so a light at offset (3, -1)
// gives r = 3, f = 1 and the right arrow.
std::pair<std::string, std::string> ProjektorUI::_yon_oku(Nokta c) const {
  if (!w || !w->player) return {"", ""};
  const Vec3 at = w->player->get_global_position();
  const float yaw = w->player->yaw();
  const eng::Vec2 d(static_cast<float>(c.x) - at.x, static_cast<float>(c.z) - at.z);
  const eng::Vec2 fwd(-std::sin(yaw), -std::cos(yaw)), right(std::cos(yaw), -std::sin(yaw));
  const float f = glm::dot(d, fwd), r = glm::dot(d, right);
  if (std::fabs(r) > std::fabs(f)) return r > 0 ? std::pair<std::string, std::string>{"", "  ▶"} : std::pair<std::string, std::string>{"◀  ", ""};
  return {f > 0 ? "▲  " : "▼  ", ""};
}

void ProjektorUI::_yazi(const std::string& text, const eng::Color& col) {
  if (!_durum) return;
  _durum->set_text(text);
  // This runs on every frame while a status is shown, so the theme override is touched only when
  // the colour really changes.
  if (!(col == _durum_renk)) {
    _durum_renk = col;
    _durum->add_theme_color_override("font_color", col);
  }
  _durum->show();
}

// Picks one status per frame, the most urgent first: standing in a light, a light coming near,
// hidden behind cover, and otherwise nothing. The approach test is made only in the hunt and only
// in the open, since a player behind cover needs no warning.
void ProjektorUI::_durum_guncelle(double delta, const std::string& ph) {
  if (!w || !w->player) return;
  const Vec3 at = w->player->get_global_position();
  const Nokta p{at.x, at.z};
  const int s = siperde(p);
  _uyari_t -= delta;
  if (_isikta) {
    _yazi(Dil::t("IŞIKTASIN! KAÇ!"), RED);
    return;
  }
  if (ph == "av" && s < 0) {
    const double e = _gecen();
    double best = std::numeric_limits<double>::infinity();
    Nokta best_c{};
    // Only lamps that are switched on are considered. process refreshes _aktif_n just before this
    // call, and the second bound keeps the index inside _parametre.
    const int n = std::min<int>(_aktif_n, static_cast<int>(_parametre.size()));
    for (int i = 0; i < n; ++i) {
      const Nokta c = isik_merkez(_parametre[i], e), c2 = isik_merkez(_parametre[i], e + 500.0);
      // Each light is measured where it is now and where it will be in 500 ms, and the nearer
      // counts, with 0.4 added to the future one so that a present threat wins a close call. A
      // light 5.0 away that will be 3.0 away counts as 3.4. The arrow still points to where the
      // light is now.
      const double d = std::min(std::hypot(p.x - c.x, p.z - c.z), std::hypot(p.x - c2.x, p.z - c2.z) + 0.4);
      if (d < best) {
        best = d;
        best_c = c;
      }
    }
    if (n > 0) {
      // The 0.02 of slack keeps the warning from flickering when the distance hardly changes
      // between two frames. _av_baslat sets _onceki_d to infinity, so the first measurement of a
      // hunt counts as approaching.
      const bool yaklasiyor = best < _onceki_d + 0.02;
      // The distance of this update, approaching or not: a light that passed and went away must
      // not hide the next one for the rest of the hunt.
      _onceki_d = best;
      if (best < UYARI_R && yaklasiyor) {
        const auto [pre, post] = _yon_oku(best_c);
        _yazi(pre + Dil::t("IŞIK YAKLAŞIYOR!") + post, UI::AMBER);
        if (_uyari_t <= 0) {
          // The warning sound repeats faster as the light closes in: 1.5 beyond ISIK_R waits 0.5 s
          // and 0.6 beyond waits 0.25 s, the shortest gap. From 2.7 outwards the gap stays at 0.9
          // s.
          _uyari_t = std::clamp((best - ISIK_R) / 3.0, 0.25, 0.9);
          play("projektor/isik_yaklasiyor", best > ISIK_R + 1.5 ? -4.0f : 0.0f);
        }
        return;
      }
    }
  }
  if (s >= 0)
    _yazi(Dil::t("SAKLANDIN"), GREEN);
  else if (_durum)
    _durum->hide();
}

// Acts only when the state changes, so repeated messages neither restart the fade nor sound the
// alarm again. Callers may therefore switch it off at any time without checking first.
void ProjektorUI::_isik_uyari(bool on) {
  if (on == _isikta) return;
  _isikta = on;
  if (_vinyet) _vinyet->set_visible(on);
  if (!on) return;
  if (_vinyet_mat) {
    // The strength goes back to 0 before the fade, otherwise the vignette would appear for a
    // moment at the full strength left from the last time.
    _vinyet_mat->set_param("k", 0.0f);
    if (_vinyet) {
      // The tween may outlive the material during cleanup, so it holds a weak pointer and does
      // nothing once the material has gone.
      std::weak_ptr<eng::CanvasMaterial> m = _vinyet_mat;
      auto tw = _vinyet->create_tween();
      tw->tween_method<float>([m](const float& k) {
        if (auto mm = m.lock()) mm->set_param("k", k);
      }, 0.0f, 1.0f, 0.15);
    }
  }
  play("c4_bip", 0.0f);
  play("alarm", -10.0f);
  Titresim::vur("hafif");
}

// --- hooks ------------------------------------------------------------------------------------------

std::vector<int> ProjektorUI::_players() const { return ids_of(state.value("players", nlohmann::json::array())); }

// Position of the id in the player list, which decides the player's entry place in the yard. An id
// that is not in the list gets 0, the same as the first player.
int ProjektorUI::_index_of(int id) const {
  const auto ps = _players();
  auto it = std::find(ps.begin(), ps.end(), id);
  return it == ps.end() ? 0 : static_cast<int>(it - ps.begin());
}

// Takes in a full state. The light paths, the captured set and the clock are refreshed on every
// state, while the phase's entry runs only when entered is true, so a repeated state during a
// phase does not move the player again.
void ProjektorUI::on_state(const Json& d, bool entered) {
  auto r = read(d);
  if (!r) return;
  state = *r;
  ZOR = flag_of_zor(state);
  // Any integer the wire carries; one beyond what a 64-bit integer holds means the default.
  const double seed = state.value("tohum", 1.0);
  _parametre = isiklar(std::isfinite(seed) && std::fabs(seed) < 9.0e18 ? static_cast<std::int64_t>(std::llround(seed)) : 1);
  // Ids are only added here, so a capture already learned from an event is kept even if this state
  // does not list it. The set is emptied when everybody goes home.
  for (int id : ids_of(state["yakalanan"])) _yakalanan.insert(id);
  const std::string ph = phase();
  // When the state is the first to tell of the player's own capture, there was no moment of
  // capture to show, so the spectator view starts without the flash and the shake.
  if (_yakalanan.count(me()) && !_ben_yakalandim && ph == "av") _beni_yakaladilar(false);
  if (ph == "av") {
    // Each state during the hunt sets the clock anew, which removes any drift built up since the
    // last one. Both values must be set together, because _gecen adds the local time passed since
    // _gecen_yerel.
    _gecen_ms = state.value("gecen", 0);
    _gecen_yerel = saat();
  }
  if (g) g->_update_banner();
  if (!entered) return;
  start(_faz_gir(ph, state));
}

bool ProjektorUI::flag_of_zor(const Json& s) { return s.contains("zor") && s["zor"].is_boolean() && s["zor"].get<bool>(); }

// Enters a phase once the yard stands. The phase name and the state are taken by value because the
// caller's copies may be gone or replaced by the time the coroutine resumes.
eng::Task<void> ProjektorUI::_faz_gir(std::string ph, Json d) {
  eng::Ref<ProjektorUI> self = this;
  co_await _avlu_kur();
  // Building the yard can take several frames. If the mode has gone or another phase has begun
  // meanwhile, this entry is out of date and must not move anybody.
  if (!self || phase() != ph || !_avlu) co_return;
  if (ph == "anons") {
    const double left = d.value("kalan_ms", SURE_ANONS * 1000.0) / 1000.0;
    // The intro plays only during the first three seconds of the announcement. Somebody who
    // arrives later gets just the role card, after half a second.
    if (left > SURE_ANONS - 3.0)
      _giris_sahnesi();
    else
      _sonra(0.5, [](ProjektorUI& m) { m.show_card(); });
  } else if (ph == "sayim") {
    _giris_bitir();
    _avluya_cik();
    _sayim_baslat();
  } else if (ph == "av") {
    _giris_bitir();
    // A player who went out during the count is already past X0 and keeps the place they ran to.
    // Only one still on the cells' side is brought out, as happens when the hunt is the first
    // phase they see.
    if (w && w->player && w->player->get_global_position().x < X0 - 1.0 && !_ben_yakalandim) _avluya_cik();
    if (_sayac) _sayac->hide();
    _av_baslat();
    _botlari_yerlestir(d.value("botlar", Json()));
    // A search already announced when this state was sent is shown again with the time it has
    // left, so somebody joining late still sees which covers are in danger.
    if (d.contains("arama") && d["arama"].is_object()) {
      auto a = proto::read(proto::projektor_arama_kaydi(), d["arama"]);
      if (a) _arama_uyar(ids_of((*a)["siper"]), (*a)["kalan"].get<int>());
    }
  }
  // Events that waited for the yard follow the phase's entry.
  if (!_bekleyen.empty() && !_bekleyen_isleniyor) start(_olaylari_isle());
}

// Events go through a queue, so they are handled in the order they came even when they arrive
// while the yard is being built.
void ProjektorUI::on_event(const Json& d) {
  _bekleyen.push_back(d);
  if (!_bekleyen_isleniyor) start(_olaylari_isle());
}

eng::Task<void> ProjektorUI::_olaylari_isle() {
  eng::Ref<ProjektorUI> self = this;
  // Marks the queue as being drained. on_event and _faz_gir both look at it before starting this,
  // so two drains never run side by side and mix up the order.
  _bekleyen_isleniyor = true;
  if (_avlu_kuruluyor) co_await _avlu_kur();
  if (!self) co_return;
  while (!_bekleyen.empty()) {
    // The event leaves the queue before it is handled, so whatever the handler adds goes behind it
    // and is taken by the same loop.
    Json e = std::move(_bekleyen.front());
    _bekleyen.pop_front();
    _olay(e);
  }
  _bekleyen_isleniyor = false;
}

void ProjektorUI::_olay(const Json& d) {
  auto r = read(d);
  if (!r) return;
  const std::string tur = (*r).value("tur", "");
  if (tur == "coklu") {
    // Each entry is an event of its own, read through the book as it stands.
    for (const Json& e : (*r)["liste"]) {
      // The entries are validated as full messages, so the two header fields are filled in first.
      // A bundle inside a bundle is skipped, which keeps the recursion to one level.
      if (!e.is_object()) continue;
      Json one = e;
      one["t"] = "olay";
      one["task"] = "projektor";
      if (one.value("tur", "") != "coklu") _olay(one);
    }
  } else if (tur == "bot_kos") {
    _bot_kos((*r)["id"].get<int>(), nokta_of((*r)["b"]), (*r)["gecikme"].get<int>(), (*r)["d"].get<int>());
  } else if (tur == "isikta") {
    // A captured player is a spectator, so a late message about standing in the light must not
    // bring the alarm back.
    if (!_ben_yakalandim) _isik_uyari(true);
  } else if (tur == "karanlik") {
    _isik_uyari(false);
  } else if (tur == "arama_uyari") {
    _arama_uyar(ids_of((*r)["siper"]), (*r)["ms"].get<int>());
  } else if (tur == "arama") {
    _arama(ids_of((*r)["siper"]), ids_of((*r)["yakalanan"]));
  } else if (tur == "yakalandi") {
    _yakalandi((*r)["id"].get<int>(), (*r)["neden"].get<std::string>());
  }
}

void ProjektorUI::on_result(const Json& d) {
  _isik_uyari(false);
  if (_sayac) _sayac->hide();
  if (_durum) _durum->hide();
  // A result that fails the check becomes an empty object. The defaults below then apply, and the
  // result screen and the way home still follow.
  auto r = read(d.is_object() ? d : Json::object());
  const Json res = r ? *r : Json::object();
  const int kazanan = res.value("kazanan", 0);
  const auto hayatta = ids_of(res.value("hayatta", Json::array()));
  const auto yakalanan = ids_of(res.value("yakalanan", Json::array()));
  std::string head;
  // A winner id of 0 means there was no single last player, and the headline then gives the number
  // who were not caught.
  if (kazanan != 0 && kazanan == me())
    head = Dil::t("SON KALAN SENSİN!");
  else if (kazanan != 0)
    head = GameUI::_fmt("SON KALAN: %s", {up(res.value("kazanan_ad", std::string("?")))});
  else
    head = GameUI::_fmt("%d KİŞİ YAKALANMADI", {std::to_string(hayatta.size())});
  const bool survived = std::find(hayatta.begin(), hayatta.end(), me()) != hayatta.end();
  if (survived) _ses_gardiyan("son", 0.0f);
  result_modal(head, survived ? GREEN : RED, {GameUI::_fmt("%d kişi yakalandı", {std::to_string(yakalanan.size())})},
               d, Json::array(), survived ? 1 : -1);
  // The yard stays behind the result for 1.8 s before everybody is sent home.
  _sonra(1.8, [](ProjektorUI& m) { m._eve_don(); });
}

std::pair<std::string, std::string> ProjektorUI::banner() {
  // Without a list of survivors nobody is counted as caught yet, so the whole player list is used.
  const auto alive = state.contains("hayatta") && state["hayatta"].is_array() ? ids_of(state["hayatta"]) : _players();
  return {Dil::t("SAKLAN"), GameUI::_fmt("Hayatta: %d", {std::to_string(alive.size())})};
}

ModUI::Rows ProjektorUI::help_rows() {
  return {{"engelle", "Gardiyanın ışığına yakalanma"}, {"egil", "Siperin arkasında saklan"},
          {"kapi", "Köpek gelince yer değiştir"}};
}

void ProjektorUI::show_card() {
  const std::string ph = phase();
  // The card is also opened from timers, which may fire after the phase has moved on; during the
  // hunt it would cover the view.
  if (ph != "anons" && ph != "sayim") return;
  role_card("IŞIĞA YAKALANMA", GOLD, Dil::t("Siperlere saklan, köpek gelince yer değiştir."));
}

bool ProjektorUI::doors_open() { return phase() == "anons"; }

void ProjektorUI::process(double delta) {
  // While the yard is missing or half built its lamps, dog and guard cannot be moved, so the whole
  // frame is skipped.
  if (!_avlu || _avlu_kuruluyor) return;
  const std::string ph = phase();
  if (ph == "av") {
    const double e = _gecen();
    const int n = aktif_isik(e, static_cast<int>(_players().size()));
    // The announcement needs a rise from at least one lamp. _av_baslat sets the count to 0, so the
    // lamps that are on at the start of the hunt pass silently, while a step from 1 to 2 plays at
    // lamp index 1, the new one.
    if (n > _aktif_n && _aktif_n > 0) {
      _ses3d("projektor/projektor_ac", _kule_lamba(n - 1), 4.0f, 4.0f);
      _ses_gardiyan("bir_projektor", 0.0f, nullptr, false);
    }
    _aktif_n = n;
    for (int i = 0; i < static_cast<int>(_isik.size()); ++i) _isik_yerlestir(i, isik_merkez(_parametre[i], e), i < n);
  }
  if ((ph == "sayim" || ph == "av") && !_ben_yakalandim && !_intro_on) _durum_guncelle(delta, ph);
  if (ph == "sayim" && _sayim_t >= 0) _sayim_kare(delta);
  _botlar_kare();
  _kopek_kare(delta);
  _gardiyan_kare(delta);
  // The capture spot is timed here rather than by a timer, so a new capture can replace the lamp
  // and start the two seconds afresh.
  if (_kilit_spot) {
    _kilit_t -= delta;
    if (_kilit_t <= 0) {
      _kilit_spot->queue_free();
      _kilit_spot = nullptr;
    }
  }
  if (_intro_on) _giris_kare(delta);
  if (_ben_yakalandim) _izle_kare();
}

// An avatar created in mid-game starts out visible, so the hiding already in force is applied to
// it: captured players, everyone during the intro camera, name labels, and the model of the player
// being watched.
void ProjektorUI::on_remote_added(int id) {
  if (!w) return;
  auto it = w->remotes.find(id);
  if (it == w->remotes.end()) return;
  RemoteEntry& r = it->second;
  if (r.root && ((_yakalanan.count(id) && _avlu) || _sine_kam)) r.root->hide();
  if (r.name_label && !_adlar_acik) r.name_label->hide();
  if (r.model && id == _izlenen) r.model->hide();
}

// Puts back everything the mode changed outside itself, whatever phase it stops in: camera,
// player, voice, names and avatars. Pointers are cleared and lists emptied after the nodes are
// queued for deletion, so a second call finds nothing left to free.
void ProjektorUI::cleanup() {
  _isik_uyari(false);
  _giris_bitir();
  _izlemeyi_kapat();
  for (auto& b : _gecici)
    if (b) b->queue_free();
  _gecici.clear();
  for (auto& h : _hizalar)
    if (h) h->queue_free();
  _hizalar.clear();
  if (_gardiyan) _gardiyan->queue_free();
  _gardiyan = nullptr;
  if (_jop) _jop->queue_free();
  _jop = nullptr;
  _avluyu_kaldir();
  if (_ortam) _ortam->queue_free();
  _ortam = nullptr;
  for (auto& s : _seslerim)
    if (s) s->queue_free();
  _seslerim.clear();
  _ortam_geri();
  if (_sine_kam) _sine_kam->queue_free();
  _sine_kam = nullptr;
  if (w && w->player) {
    Player* p = w->player.get();
    if (p->camera) p->camera->make_current();
    p->busy = false;
    // The yard goes with the mode: a player still standing in it would fall through the world,
    // so it is put back in its own cell.
    if (p->get_global_position().x > X0 - 1.0)
      if (Cell* c = w->cell_at(w->my_cell)) {
        p->set_global_position(c->spawn_world());
        p->velocity = Vec3(0.0f);
        p->set_rotation(Vec3(0.0f));
      }
  }
  if (w && w->voice) w->voice->muted = false;
  _adlar(true);
  if (w)
    for (auto& [id, r] : w->remotes)
      if (r.root) r.root->show();
  for (eng::Control* c : {static_cast<eng::Control*>(_vinyet.get()), static_cast<eng::Control*>(_durum.get()),
                          static_cast<eng::Control*>(_sayac.get())})
    if (c) c->queue_free();
  _vinyet = nullptr;
  _durum = nullptr;
  _sayac = nullptr;
  close_card();
}

// --- going out, the count and the hunt ------------------------------------------------------------

eng::Vec3 ProjektorUI::_giris_yeri(int id) const {
  const Nokta p = pj::giris_yeri(_index_of(id));
  return Vec3(static_cast<float>(p.x), 0.0f, static_cast<float>(p.z));
}

// Puts the player and the bots at their entry places in the yard, closes the open cell doors
// behind them and hides the names, which would give hiding places away.
void ProjektorUI::_avluya_cik() {
  if (_ben_yakalandim || !w) return;
  _ortam_gece(true);
  for (const auto& c : w->cells)
    if (c && !c->locked && c->door_open) c->set_door(false, true);
  for (auto& k : _kapi_kanat)
    if (k) k->set_rotation(Vec3(0.0f));
  if (Player* p = w->player.get()) {
    if (p->seated) p->reset_state();
    p->busy = false;
    p->set_global_position(_giris_yeri(me()));
    p->velocity = Vec3(0.0f);
    // A yaw of minus a quarter turn faces +X, since forward is (-sin yaw, -cos yaw). The bots
    // below get the same heading.
    p->set_rotation(Vec3(0.0f, -eng::PI<float> / 2, 0.0f));
    p->set_pitch(0.0f);
    if (p->camera) p->camera->make_current();
  }
  _adlar(false);
  for (int id : _players()) {
    if (id == me() || !w->is_bot(id)) continue;
    auto it = w->remotes.find(id);
    if (it == w->remotes.end() || !it->second.root) continue;
    auto run = _bot_yol.find(id);
    // A bot whose run already ends in the yard is left alone, because setting it back to the entry
    // would make it jump.
    if (run != _bot_yol.end() && run->second.b.x > X0) continue;
    const Vec3 at = _giris_yeri(id);
    it->second.target = at;
    it->second.root->set_global_position(at);
    it->second.yaw = -eng::PI<float> / 2;
    it->second.root->set_rotation(Vec3(0.0f, -eng::PI<float> / 2, 0.0f));
    it->second.seated = false;
  }
}

// Setting _sayim_t to 0 starts the count, as process advances it only while it is not negative;
// _av_baslat stops it with -1. The -1 in _sayim_son matches no number, so the first one always
// shows.
void ProjektorUI::_sayim_baslat() {
  _sayim_t = 0.0;
  _sayim_son = -1;
  _ses_gardiyan("sayiyorum", 0.0f);
  _ses3d("projektor/kopek_uzak", Vec3(57, 1, -8), 0.0f, 10.0f);
  _sonra(0.6, [](ProjektorUI& m) { m.show_card(); });
}

void ProjektorUI::_sayim_kare(double delta) {
  _sayim_t += delta;
  // The cast truncates towards zero, so 1 appears just after 0.6 s, 2 at about 2.6 s, and then one
  // number each second up to 10 at about 10.6 s. The clamp holds it at 10 if the phase lasts
  // longer.
  const int k = std::clamp(static_cast<int>(std::trunc(_sayim_t - 1.6)) + 1, 0, 10);
  // Goes on only when the number changes, so the text, the pop animation and the voice run once
  // for each number and not on every frame.
  if (k == _sayim_son || k < 1) return;
  _sayim_son = k;
  if (_sayac) {
    _sayac->set_text(std::to_string(k));
    _sayac->show();
    anim::pivot_centre(_sayac.get());
    _sayac->set_scale(eng::Vec2(1.4f));
    auto tw = _sayac->create_tween();
    anim::scale(tw, _sayac.get(), eng::Vec2(1.0f), 0.25);
  }
  if (k == 1 || k == 5 || k == 10) _ses_gardiyan("s" + std::to_string(k), 0.0f);
}

void ProjektorUI::_av_baslat() {
  _sayim_t = -1.0;
  if (_sayac) _sayac->hide();
  close_card();
  _aktif_n = 0;
  _onceki_d = std::numeric_limits<double>::infinity();
  play("projektor/projektor_ac", 4.0f);
  _sonra(0.2, [](ProjektorUI& m) { m.play("projektor/projektor_ac", 2.0f); });
  if (w) w->_shake(0.3f, 0.02f);
}

// --- bots -----------------------------------------------------------------------------------------

void ProjektorUI::_bot_kos(int id, Nokta b, int gecikme, int d) {
  if (!w) return;
  auto it = w->remotes.find(id);
  if (it == w->remotes.end() || !it->second.root) return;
  if (it->second.model) it->second.model->crouched = false;
  _bot_yol[id] = Kosu{it->second.root->get_global_position(), Vec3(static_cast<float>(b.x), 0.0f, static_cast<float>(b.z)),
                      saat() + static_cast<std::uint64_t>(std::max(0, gecikme)), static_cast<double>(d)};
}

// Sets the bots from a state rather than from events. A bot with no time left is put at its goal
// crouching, and one still running covers the rest of the way from its present place in the time
// that remains.
void ProjektorUI::_botlari_yerlestir(const Json& botlar) {
  if (!botlar.is_object() || !w) return;
  for (const auto& [key, rec] : botlar.items()) {
    int id = 0;
    const auto [stop, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key has to be a number: "12" is accepted, while "12x" or an empty key is skipped.
    if (ec != std::errc() || stop != key.data() + key.size()) continue;
    auto r = proto::read(proto::projektor_bot_kaydi(), rec);
    if (!r || _yakalanan.count(id)) continue;
    auto it = w->remotes.find(id);
    if (it == w->remotes.end() || !it->second.root) continue;
    const Nokta b = nokta_of((*r)["b"]);
    const Vec3 end(static_cast<float>(b.x), 0.0f, static_cast<float>(b.z));
    const int kalan = (*r)["kalan"].get<int>();
    if (kalan <= 0) {
      it->second.target = end;
      it->second.root->set_global_position(end);
      if (it->second.model) it->second.model->crouched = true;
      _bot_yol.erase(id);
    } else {
      _bot_yol[id] = Kosu{it->second.root->get_global_position(), end, saat(), static_cast<double>(kalan)};
    }
  }
}

void ProjektorUI::_botlar_kare() {
  if (!w) return;
  const std::uint64_t now = saat();
  const std::string ph = phase();
  for (auto it = _bot_yol.begin(); it != _bot_yol.end();) {
    auto r = w->remotes.find(it->first);
    const Kosu& k = it->second;
    // A run that has not begun, or whose avatar is not there yet, is kept for a later frame. The
    // time test must come before the subtraction below, which is unsigned and would wrap round.
    if (r == w->remotes.end() || !r->second.root || now < k.s) {
      ++it;
      continue;
    }
    // Share of the run that is done: 650 ms into a run of 2600 ms gives 0.25. The lower bound of 1
    // ms avoids dividing by zero for a run with no duration.
    const double t = std::clamp(static_cast<double>(now - k.s) / std::max(1.0, k.d), 0.0, 1.0);
    r->second.target = k.a + (k.b - k.a) * static_cast<float>(t);
    if (t < 1.0) {
      const Vec3 d = k.b - k.a;
      r->second.yaw = std::atan2(-d.x, -d.z);
      ++it;
    } else {
      if (r->second.model && (ph == "sayim" || ph == "av")) r->second.model->crouched = true;
      // erase returns the next entry, so the loop must not advance the iterator itself on this
      // path.
      it = _bot_yol.erase(it);
    }
  }
}

// --- searches and captures ------------------------------------------------------------------------

void ProjektorUI::_arama_uyar(const std::vector<int>& siperler, int ms) {
  if (siperler.empty()) return;
  static std::mt19937 rng{std::random_device{}()};
  if (std::uniform_real_distribution<double>(0, 1)(rng) < 0.3)
    _ses_gardiyan("arama_" + std::to_string(std::uniform_int_distribution<int>(1, 3)(rng)), 0.0f, nullptr, false);
  int own = -1;
  if (w && w->player) {
    const Vec3 at = w->player->get_global_position();
    own = siperde({at.x, at.z});
  }
  bool concerned = false;
  int j = 0;
  for (int c : siperler) {
    // Counts places in the list, including entries dropped by the range check, so the dog and the
    // guard are tied to the first two places and not to the first two valid covers.
    const int at_j = j++;
    if (c < 0 || c >= pj::SIPER_SAYISI) continue;
    const Nokta sp = pj::SIPERLER[c];
    const Vec3 p(static_cast<float>(sp.x), 0.0f, static_cast<float>(sp.z));
    if (c == own && !_ben_yakalandim) concerned = true;
    if (at_j == 0) _kopek_git(p + Vec3(0.6f, 0.0f, 0.6f), "kokla");
    if (at_j == 1) {
      _gardiyan_hedef = p + Vec3(-1.4f, 0.0f, 1.0f);
      if (_fener) _fener->show();
    }
    if (!_avlu) continue;
    // A second warning for the same cover replaces the first, so its light and label are freed
    // before new ones are stored under that index.
    auto old = _aramalar.find(c);
    if (old != _aramalar.end()) {
      if (old->second.isik) old->second.isik->queue_free();
      if (old->second.yazi) old->second.yazi->queue_free();
    }
    auto* light = _avlu->make_child<eng::OmniLight3D>("AramaIsik");
    light->light_color = eng::Color(1.0f, 0.12f, 0.06f);
    light->light_energy = 3.0f;
    light->omni_range = 3.2f;
    light->set_position(p + Vec3(0, 1.8f, 0));
    // The tweens capture a reference that is tested on each step, because _arama may free the
    // light while it is still pulsing.
    eng::Ref<eng::OmniLight3D> lref = light;
    auto tw = light->create_tween();
    tw->set_loops(0);
    tw->tween_method<float>([lref](const float& e) { if (lref) lref->light_energy = e; }, 3.0f, 0.3f, 0.3);
    tw->tween_method<float>([lref](const float& e) { if (lref) lref->light_energy = e; }, 0.3f, 3.0f, 0.3);
    auto* label = _avlu->make_child<eng::Label3D>("AramaYazi");
    label->text = "ARAMA";
    label->font_size = 72;
    label->outline_size = 14;
    label->modulate = eng::Color(1.0f, 0.25f, 0.15f);
    label->billboard = eng::BillboardMode::ENABLED;
    label->set_position(p + Vec3(0, 2.5f, 0));
    const std::uint64_t end = saat() + static_cast<std::uint64_t>(std::max(0, ms));
    _aramalar[c] = Arama{light, label, end};
    // The label counts down every 0.2 s until the search.
    _arama_say(c, end);
  }
  if (concerned) {
    flash("KÖPEK GELİYOR", "Siper değiştir.", RED, 2.0f);
    play("projektor/duduk", -2.0f);
  }
}

// The end time also tells one warning from another. If the cover was searched or warned again, the
// stored end differs or the entry is gone, and this chain of timers stops by itself.
void ProjektorUI::_arama_say(int cover, std::uint64_t end) {
  auto it = _aramalar.find(cover);
  if (it == _aramalar.end() || it->second.bitis != end || !it->second.yazi) return;
  const std::uint64_t now = saat();
  // Rounds up, so 4200 ms left reads 5 and the last second reads 1.
  const int left = now >= end ? 0 : static_cast<int>(std::ceil(static_cast<double>(end - now) / 1000.0));
  if (left <= 0) return;  // the last text stays
  it->second.yazi->text = GameUI::_fmt("ARAMA %d", {std::to_string(left)});
  it->second.yazi->auto_translate = false;
  _sonra(0.2, [cover, end](ProjektorUI& m) { m._arama_say(cover, end); });
}

// Carries out the search: removes the warnings, lights each searched cover from above for 1.4 s
// and hands each player found to _yakalandi.
void ProjektorUI::_arama(const std::vector<int>& siperler, const std::vector<int>& yakalanan) {
  for (int c : siperler) {
    auto it = _aramalar.find(c);
    if (it != _aramalar.end()) {
      if (it->second.isik) it->second.isik->queue_free();
      if (it->second.yazi) it->second.yazi->queue_free();
      // Removing the entry also ends its countdown, since _arama_say no longer finds the cover.
      _aramalar.erase(it);
    }
    if (c < 0 || c >= pj::SIPER_SAYISI || !_avlu) continue;
    const Nokta sp = pj::SIPERLER[c];
    const Vec3 p(static_cast<float>(sp.x), 0.0f, static_cast<float>(sp.z));
    auto* spot = _avlu->make_child<eng::SpotLight3D>("AramaSpot");
    spot->light_color = eng::Color(0.92f, 0.96f, 1.0f);
    spot->light_energy = 12.0f;
    spot->spot_angle = 22.0f;
    spot->spot_range = 10.0f;
    spot->look_at_from_position(p + Vec3(0.5f, 5.0f, 0.5f), p);
    eng::Ref<eng::SpotLight3D> sref = spot;
    if (eng::SceneTree* t = get_tree()) t->create_timer(1.4)->timeout.connect([sref] { if (sref) sref->queue_free(); });
    _ses3d("projektor/fener", p + Vec3(0, 1, 0), 2.0f, 5.0f);
  }
  for (int id : yakalanan) _yakalandi(id, "arama");
  _sonra(2.2, [](ProjektorUI& m) {
    m._gardiyan_hedef.reset();
    if (m._fener) m._fener->hide();
    // A dog that is biting is left to it, because a capture from this search or a later one may
    // have sent it there.
    if (m._kopek_is != "isir") m._kopek_git(std::nullopt);
  });
}

void ProjektorUI::_yakalandi(int id, const std::string&) {
  // A repeated capture of somebody else is ignored. The player's own id passes even when it is
  // already in the set, since on_state may have added it first; _beni_yakaladilar keeps the switch
  // to spectator from happening twice.
  if (_yakalanan.count(id) && id != me()) return;
  _yakalanan.insert(id);
  play("projektor/siren_kisa", -4.0f);
  static std::mt19937 rng{std::random_device{}()};
  const bool own = id == me();
  if (own || std::uniform_real_distribution<double>(0, 1)(rng) < 0.3)
    _ses_gardiyan("yakaladim_" + std::to_string(std::uniform_int_distribution<int>(1, 3)(rng)), 0.0f, nullptr, own);
  std::optional<Vec3> pos;
  RemoteEntry* remote = nullptr;
  if (w) {
    if (own && w->player) pos = w->player->get_global_position();
    auto it = w->remotes.find(id);
    if (!own && it != w->remotes.end() && it->second.root) {
      remote = &it->second;
      pos = it->second.root->get_global_position();
    }
  }
  if (pos) {
    _kopek_git(*pos + Vec3(-0.5f, 0.0f, 0.5f), "isir");
    _ses3d("projektor/kopek_3", *pos + Vec3(0, 0.5f, 0), 3.0f, 6.0f);
    _kilit(*pos);
  }
  if (own) {
    _beni_yakaladilar(true);
    return;
  }
  flash(GameUI::_fmt("%s YAKALANDI!", {up(pname(id))}), "", UI::AMBER, 1.4f);
  // If the spectator was watching the player just caught, the view moves on after 1.6 s, which
  // leaves time to see the capture.
  if (_izlenen == id) _sonra(1.6, [](ProjektorUI& m) { m._izle_degistir(1); });
  if (remote) {
    _bot_yol.erase(id);
    // Only the id is captured, since the avatar's entry may be gone after 2.4 s. The set is
    // checked again as well: _eve_don empties it, and an avatar shown again at home must not be
    // hidden by this late call.
    _sonra(2.4, [id](ProjektorUI& m) {
      if (!m.w || !m._yakalanan.count(id)) return;
      auto it = m.w->remotes.find(id);
      if (it != m.w->remotes.end() && it->second.root) it->second.root->hide();
    });
  }
}

// Points a reddish spot at the captured player from the nearest tower lamp. Only one exists at a
// time, and process removes it after two seconds.
void ProjektorUI::_kilit(const Vec3& pos) {
  if (_kilit_spot) _kilit_spot->queue_free();
  _kilit_spot = nullptr;
  if (_isik.empty() || !_avlu) return;
  Vec3 best = _isik[0].yer;
  float best_d = glm::length(best - pos);
  for (const Isik& i : _isik)
    if (glm::length(i.yer - pos) < best_d) {
      best = i.yer;
      best_d = glm::length(i.yer - pos);
    }
  auto* spot = _avlu->make_child<eng::SpotLight3D>("KilitSpot");
  spot->light_color = eng::Color(1.0f, 0.45f, 0.35f);
  spot->light_energy = 14.0f;
  // The angle is worked out from the distance so that the circle of light keeps a radius of about
  // 1.2 at the player: from 12 away it is about 5.7 degrees. The lower bound of 1 keeps the
  // division valid when the lamp is very close.
  spot->spot_angle = glm::degrees(std::atan(1.2f / std::max(1.0f, best_d)));
  spot->spot_range = best_d + 4.0f;
  spot->look_at_from_position(best, pos + Vec3(0, 0.8f, 0));
  _kilit_spot = spot;
  _kilit_t = 2.0;
}

// Turns the player into a muted spectator, once. With effects the view changes after 2.4 s, when
// the capture has been seen; without them it changes almost at once.
void ProjektorUI::_beni_yakaladilar(bool effects) {
  if (_ben_yakalandim) return;
  _ben_yakalandim = true;
  _isik_uyari(false);
  if (_durum) _durum->hide();
  if (w && w->player) w->player->busy = true;
  if (w && w->voice) w->voice->muted = true;
  if (effects) {
    screen_flash(eng::Color(1.0f, 0.95f, 0.85f), 1.0f, 0.03f, 0.6f);
    if (w) w->_shake(0.6f, 0.06f);
    flash("YAKALANDIN", "İzleyicisin, konuşamazsın.", RED, 2.4f);
    Titresim::vur("guclu");
  }
  _sonra(effects ? 2.4 : 0.05, [](ProjektorUI& m) {
    if (m._avlu && m._ben_yakalandim) m._izle_baslat();
  });
}

// Ends the round on this side. The player is moved to the cell before the yard is removed, so
// there is ground underfoot all the time, and the bots are placed last, when all avatars are
// visible again.
void ProjektorUI::_eve_don() {
  if (!w) return;
  _isik_uyari(false);
  _izlemeyi_kapat();
  _ortam_geri();
  if (Player* p = w->player.get()) {
    p->busy = false;
    if (p->camera) p->camera->make_current();
    if (Cell* c = w->cell_at(w->my_cell)) p->set_global_position(c->spawn_world());
    p->velocity = Vec3(0.0f);
    p->set_rotation(Vec3(0.0f));
  }
  if (w->voice) w->voice->muted = false;
  _avluyu_kaldir();
  _yakalanan.clear();
  if (_ortam) _ortam->queue_free();
  _ortam = nullptr;
  for (auto& [id, r] : w->remotes) {
    if (r.root) r.root->show();
    if (r.model) r.model->show();
  }
  _adlar(true);
  w->place_bots();
}

// The choice is remembered as well as applied, because on_remote_added needs it for avatars that
// appear later.
void ProjektorUI::_adlar(bool on) {
  _adlar_acik = on;
  if (!w) return;
  for (auto& [id, r] : w->remotes)
    if (r.name_label) r.name_label->set_visible(on);
}

// Runs fn on this object after s seconds. The reference is tested when the timer fires, so a call
// whose mode has gone does nothing; outside the tree there is no timer and fn is dropped.
void ProjektorUI::_sonra(double s, std::function<void(ProjektorUI&)> fn) {
  eng::SceneTree* t = get_tree();
  if (!t) return;
  eng::Ref<ProjektorUI> self = this;
  t->create_timer(s)->timeout.connect([self, fn] {
    if (ProjektorUI* m = self.get()) fn(*m);
  });
}

// --- the harness's staged screens -------------------------------------------------------------------

namespace {

// The value must be a string. A missing key, another type or arguments that are not an object give
// the default.
std::string arg_of(const nlohmann::json& args, const char* k, const std::string& def) {
  const auto it = args.is_object() ? args.find(k) : args.end();
  return args.is_object() && it != args.end() && it->is_string() ? it->get<std::string>() : def;
}

// Numbers arrive as text, and the whole text has to parse to a finite value: "20" gives 20, while
// "20s", "inf" and an empty text give the default.
double num_of(const nlohmann::json& args, const char* k, double def) {
  const std::string v = arg_of(args, k, "");
  char* end = nullptr;
  const double x = std::strtod(v.c_str(), &end);
  return !v.empty() && end == v.c_str() + v.size() && std::isfinite(x) ? x : def;
}

nlohmann::json wire(const ProjektorUI::Nokta& p) { return nlohmann::json::array({p.x, p.z}); }

nlohmann::json event_of(const std::string& tur, nlohmann::json extra) {
  nlohmann::json e = {{"t", "olay"}, {"task", "projektor"}, {"tur", tur}};
  e.update(extra);
  return e;
}

}  // namespace

// Builds a state for the wanted screen and sends it through on_state as a newly entered phase, so
// the staged screen takes the same path as a real one. Any name other than giris and sayim starts
// in the hunt, by default 20 s in.
bool ProjektorUI::test_ekran(const std::string& ek, const Json& args) {
  if (!w) return false;
  // Everybody else is a bot, stood in the world through the root scene's own position handler.
  if (w->net && w->net->players.is_array())
    for (auto& p : w->net->players) {
      const int id = p.is_object() && p.contains("id") && p["id"].is_number_integer() ? p["id"].get<int>() : 0;
      if (id == 0 || id == me()) continue;
      p["bot"] = true;
      w->_on_remote_state(id, {{"p", {0, 0}}, {"y", 0}, {"o", false}});
    }
  w->game_on = true;
  Json st = g ? g->state : state;
  st["t"] = "oyun";
  st["task"] = "projektor";
  st["tohum"] = num_of(args, "tohum", 4242);
  st["hayatta"] = {1, 2, 3, 4};
  if (ek == "giris") {
    st["phase"] = "anons";
    st["kalan_ms"] = SURE_ANONS * 1000.0;
  } else if (ek == "sayim") {
    st["phase"] = "sayim";
  } else {
    st["phase"] = "av";
    st["gecen"] = std::llround(num_of(args, "t", 20) * 1000.0);
    Json botlar = Json::object();
    for (int id : ids_of(st.value("players", Json::array()))) {
      if (id == me()) continue;
      const Nokta c = pj::SIPERLER[test_siper(id)];
      // With no time remaining and the same start and goal, _botlari_yerlestir puts each bot
      // straight into its cover, crouching.
      botlar[std::to_string(id)] = {{"siper", test_siper(id)}, {"a", wire(c)}, {"b", wire(c)}, {"kalan", 0}, {"d", 0}};
    }
    st["botlar"] = botlar;
  }
  // The controller and the mode keep the same record.
  if (g) g->state = st;
  on_state(st, true);
  start(_test_sahne(ek, args));
  return true;
}

eng::Task<void> ProjektorUI::_test_sahne(std::string ek, Json args) {
  eng::Ref<ProjektorUI> self = this;
  // The phase's entry waits for the yard, and this waits one frame more, so that it comes after
  // the entry has put the player out into the yard.
  co_await _avlu_kur();
  co_await eng::next_frame();
  if (!self || !w) co_return;
  Player* p = w->player.get();
  auto face = [p](const Vec3& at, const Vec3& to, float pitch_deg) {
    if (!p) return;
    p->set_global_position(at);
    p->velocity = Vec3(0.0f);
    p->set_rotation(Vec3(0.0f, _yuz_yaw(at, to), 0.0f));
    p->set_pitch(pitch_deg * eng::PI<float> / 180.0f);
  };
  if (ek == "sayim") {
    Json liste = Json::array();
    for (int id : _players()) {
      if (id == me()) continue;
      liste.push_back({{"tur", "bot_kos"}, {"id", id}, {"a", wire(GIRIS)}, {"b", wire(pj::SIPERLER[test_siper(id)])},
                       {"gecikme", 500 * id}, {"d", 2600}});
    }
    on_event(event_of("coklu", {{"liste", liste}}));
  } else if (ek != "giris") {
    const int yer = static_cast<int>(num_of(args, "yer", -1));
    // The player is moved only when a valid cover is given; otherwise they stay where the phase's
    // entry put them.
    if (args.is_object() && args.contains("yer") && yer >= 0 && yer < pj::SIPER_SAYISI) {
      const Nokta c = pj::SIPERLER[yer];
      face(Vec3(static_cast<float>(c.x), 0.0f, static_cast<float>(c.z)), Vec3(40.0f, 0.0f, 0.0f), 0.0f);
    }
    if (ek == "arama") {
      on_event(event_of("arama_uyari", {{"siper", {10, 4, 0}}, {"ms", 5000}}));
    } else if (ek == "yakalandi") {
      on_event(event_of("yakalandi", {{"id", 3}, {"neden", "isik"}}));
    } else if (ek == "izle") {
      on_event(event_of("yakalandi", {{"id", me()}, {"neden", "isik"}}));
    } else if (ek == "kopek") {
      // Stands the player a few steps from the guard's post looking slightly down, and turns the
      // guard to face them.
      const Vec3 at = NOBET + Vec3(3.2f, 0.0f, 1.4f);
      face(at, NOBET + Vec3(0.5f, 0.0f, 0.4f), -12.0f);
      if (ModelBody* guard = _avlu_gardiyani())
        guard->set_rotation(Vec3(0.0f, _yuz_yaw(guard->get_global_position(), at), 0.0f));
    }
  }
  if (arg_of(args, "ust", "") != "1") co_return;
  // The pause lets the staged event take effect first. The overhead camera is then made current,
  // and with no yard it hangs from the root scene instead.
  co_await eng::seconds(0.3);
  if (!self || !w) co_return;
  eng::Node3D* host = _avlu ? _avlu.get() : static_cast<eng::Node3D*>(w.get());
  auto* cam = host->make_child<eng::Camera3D>("UstKamera");
  cam->fov = 60.0f;
  cam->set_global_transform(eng::Transform3D::looking_at(Vec3(40.0f, 30.0f, 18.0f), Vec3(40.0f, 0.0f, 0.0f)));
  cam->make_current();
}
