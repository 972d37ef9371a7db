// The great escape's count: the warning and the own countdown, the guard walking door to door with
// its torch in step with the server's timing, the look results, the count's end and a capture.
#include <algorithm>
#include <cmath>
#include <random>

#include "common/catalog.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/render/light3d.h"
#include "protocol/modes.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/titresim.h"
#include "scripts/world/cell.h"

using eng::Vec3;
namespace proto = volkaro::protocol;

namespace {
// Seeded once, on first use, and shared by later calls, so the draws go on in one sequence.
std::mt19937& rng() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}
}  // namespace

const std::vector<int>& KacisUI::VARSAYILAN_SIRA() {
  static const std::vector<int> s{7, 6, 5, 4, 3, 2, 1, 0};
  return s;
}

// The clock, in milliseconds, that the count's times are measured on. The demo runs on its own
// game time, so a t0 taken from one clock must not be compared with the other.
double KacisUI::_ms() const {
  if (_demo) return _oyun_saat;
  return static_cast<double>(eng::ticks_msec());
}

// Where the guard stands for cell c. Without a built cell the spot is worked out from the cell's
// place along the corridor, so the walk does not depend on the cell being there.
Vec3 KacisUI::_kapi_onu(int c) const {
  if (w)
    if (Cell* cell = w->cell_at(c)) return cell->to_global(KAPI_CAMI);
  return Vec3(KAPI_CAMI.x, 0.0f, hucre_z(c) + KAPI_CAMI.z);
}

// --- the warning ---------------------------------------------------------------------------------

void KacisUI::_sayim_al(const Json& s, bool) {
  // Takes up a count from a state message. The full description is preferred; if it is absent or
  // does not pass the schema, a bare positive number of milliseconds is enough.
  if (s.contains("gardiyan") && s["gardiyan"].is_object()) {
    if (auto r = proto::read(proto::kacis_gardiyan(), s["gardiyan"])) {
      std::vector<int> sira;
      for (const auto& v : (*r)["sira"]) sira.push_back(v.get<int>());
      _sayim_uyari((*r)["bas"].get<double>(), sira, (*r)["ara"].get<double>(), (*r)["bakis"].get<double>());
      return;
    }
  }
  if (s.contains("sayim") && s["sayim"].is_number() && s["sayim"].get<double>() > 0)
    _sayim_uyari(s["sayim"].get<double>());
}

void KacisUI::_sayim_uyari(const Json& e) {
  // The fields are read without checks, so the message must already hold them with the right
  // types.
  std::vector<int> sira;
  for (const auto& v : e["sira"]) sira.push_back(v.get<int>());
  _sayim_uyari(e["ms"].get<double>(), sira, e["ara"].get<double>(), e["bakis"].get<double>());
}

void KacisUI::_sayim_uyari(double ms, std::vector<int> sira, double ara, double bakis) {
  // An order the walk cannot follow is the corridor's own, cell 7 down to cell 0.
  if (sira.empty()) sira = VARSAYILAN_SIRA();
  Tur t;
  // The message gives a time relative to now; it is pinned to the local clock once, and the walk
  // is worked out from that.
  t.t0 = _ms() + ms;
  t.sira = std::move(sira);
  // The walk divides by the interval between doors, so it is kept at 500 ms or more.
  t.ara = std::max(ara, 500.0);
  t.bakis = bakis;
  // The number tells this count from earlier ones, so a delayed clean-up can see whether it is
  // still meant.
  t.no = ++_tur_sayac;
  if (_tur) t.dur = _tur->dur;
  // The own countdown ends when the look at the own door does. As third in the order, with 4000 ms
  // between doors and a 2000 ms look, that is t0 + 2 * 4000 + 2000 = t0 + 10000. A cell not in the
  // order counts as the first.
  const auto it = std::find(t.sira.begin(), t.sira.end(), _hucrem());
  const int i = it == t.sira.end() ? 0 : static_cast<int>(it - t.sira.begin());
  _sayim_bitis = t.t0 + i * t.ara + t.bakis;
  _sayim_baslar = t.t0;
  _tur = std::move(t);
  _gardiyan_kur();
  // A negative time means the count is already under way. The guard is placed where it belongs by
  // now, but the bell and the warning are left out.
  if (ms < 0) return;
  _sesc("sayim_zili", 0.0f);
  _gardiyan_sesi("sayim_geliyor");
  const Color kirmizi(0.95f, 0.25f, 0.2f);
  // The hint depends on where the player is and what it has left open, from below ground with a
  // dummy in bed to simply being in the cell.
  if (_yer_alti && _kuklam)
    _bildir("SAYIM GELİYOR", _klozet_acik ? "Kuyuya dön, klozeti kapat." : "Kukla yatakta, klozet kapalı.", kirmizi, 3.0f);
  else if (_yer_alti)
    _bildir("SAYIM GELİYOR", "Gardiyan kapı kapı bakacak. Hücrene dön.", kirmizi, 3.0f);
  else if (_klozet_acik)
    _bildir("SAYIM GELİYOR", "Klozeti kapat.", kirmizi, 2.6f);
  else
    _bildir("SAYIM GELİYOR", "Gardiyan kapı kapı bakacak.", kirmizi, 2.4f);
  Titresim::vur("guclu");
}

// --- the guard's walk ------------------------------------------------------------------------------

KacisUI::GardiyanYer KacisUI::_gardiyan_yeri(double t) const {
  GardiyanYer y;
  if (!_tur || _tur->sira.empty()) return y;
  const auto& sira = _tur->sira;
  const int n = static_cast<int>(sira.size());
  const double ara = _tur->ara, dur = _tur->durus();
  // The index is clamped, so asking for a door past either end gives the nearest real one.
  auto kapi = [&](int k) { return _kapi_onu(sira[static_cast<std::size_t>(std::clamp(k, 0, n - 1))]); };
  if (t < -6000.0) return y;
  y.gorunur = true;
  // The guard comes in over the last 6 s before t0, from 6 units away: at t = -3000 it is halfway,
  // 3 units from the first door.
  if (t < 0.0) {
    const Vec3 giris = kapi(0) + Vec3(0, 0, 6);
    const float f = static_cast<float>((t + 6000.0) / 6000.0);
    y.p = giris + (kapi(0) - giris) * f;
    y.yuruyor = true;
    return y;
  }
  // With ara = 4000 and dur = 2000, t = 9000 gives i = 2 and local = 1000, a look at the third
  // door. At t = 11000 local is 3000, so the guard is halfway to the fourth.
  const int i = static_cast<int>(std::floor(t / ara));
  const double local = t - i * ara;
  // There is no next door after the last one, so the guard leaves once that look is over.
  const bool gidiyor = i >= n - 1 && (i >= n || local >= dur);
  if (gidiyor) {
    const double gec = t - (n - 1) * ara - dur;
    if (gec > 5000.0) {
      y.gorunur = false;
      return y;
    }
    // It walks off along -z at 2.4 units a second and is hidden after 5 s, 12 units away.
    y.p = kapi(n - 1) + Vec3(0, 0, -static_cast<float>(gec / 1000.0 * 2.4));
    y.yuruyor = true;
  } else if (local < dur) {
    y.p = kapi(i);
    y.bakilan = sira[static_cast<std::size_t>(i)];
  } else {
    // This branch needs local to have reached dur while still below ara, so the divisor is above
    // zero.
    const float f = static_cast<float>((local - dur) / (ara - dur));
    y.p = kapi(i) + (kapi(i + 1) - kapi(i)) * f;
    y.yuruyor = true;
  }
  return y;
}

void KacisUI::_gardiyan_kare(double) {
  if (!_gardiyan || !_tur) return;
  const double t = _ms() - _tur->t0;
  const GardiyanYer y = _gardiyan_yeri(t);
  auto* fener = static_cast<eng::SpotLight3D*>(_gardiyan_fener.get());
  if (!y.gorunur) {
    _gardiyan->set_visible(false);
    if (fener) fener->set_visible(false);
    return;
  }
  _gardiyan->set_global_position(y.p);
  _gardiyan->set_visible(true);
  Vec3 yon = y.p - _gardiyan_son;
  Cell* cell = (y.bakilan >= 0 && w) ? w->cell_at(y.bakilan) : nullptr;
  // While looking, the guard faces into the cell; standing still, it has no movement to take a
  // direction from.
  if (y.bakilan >= 0) {
    const Vec3 ic = cell ? cell->to_global(Vec3(1.75f, 0.0f, 0.5f)) : Vec3(1.75f, 0.0f, hucre_z(y.bakilan) + 0.5f);
    yon = ic - y.p;
  }
  yon.y = 0.0f;
  // A step under a millimetre gives no usable direction, so the last facing is kept.
  if (glm::length(yon) >= 0.001f) _gardiyan->set_rotation(Vec3(0, std::atan2(-yon.x, -yon.z), 0));
  _gardiyan_son = y.p;
  if (auto* body = dynamic_cast<ModelBody*>(_gardiyan.get())) body->walk = y.yuruyor ? 1.0f : 0.0f;
  if (!fener) return;
  fener->set_visible(true);
  const Vec3 tut = _gardiyan->to_global(Vec3(0.12f, 1.5f, -0.3f));
  Vec3 hedef;
  if (y.bakilan >= 0) {
    // The beam swings between -2.4 and -0.8 along the cell's z, one full swing in about 1.9 s.
    const Vec3 yerel(-0.9f, 0.55f, -1.6f + 0.8f * static_cast<float>(std::sin(t / 300.0)));
    hedef = cell ? cell->to_global(yerel) : Vec3(yerel.x, yerel.y, hucre_z(y.bakilan) + yerel.z);
  } else {
    hedef = _gardiyan->to_global(Vec3(0.0f, 0.2f, -3.0f));
    // Turns the torch white again as the guard walks on. _kontrol tints it red at a capture, so
    // the tint lasts until the look is over.
    fener->light_color = Color(0.95f, 0.97f, 1.0f);
  }
  fener->set_global_position(tut);
  if (glm::length(hedef - tut) > 1e-3f) fener->look_at(hedef);
}

void KacisUI::_gardiyan_kur() {
  // One guard at a time: a new warning while it still stands reuses it with the new timing.
  if (_gardiyan || !w) return;
  auto model = std::make_unique<ModelBody>();
  model->look = Catalog::sanitize(
      {{"govde", "erkek"}, {"kiyafet", "gardiyan"}, {"sapka", "kep"}, {"sakal", "biyik"}, {"sac", "kisa"}, {"ten", 2}});
  model->set_name("KacisGardiyan");
  model->set_visible(false);
  eng::Node3D* g = w->add_child(std::move(model));
  auto* yuz = g->make_child<eng::OmniLight3D>("Yuz");
  yuz->light_color = Color(1.0f, 0.92f, 0.8f);
  yuz->light_energy = 0.9f;
  yuz->omni_range = 1.1f;
  yuz->set_position(Vec3(0.0f, 1.62f, -0.35f));
  // The torch hangs under the world and not under the guard, so _gardiyan_kare places it itself
  // and _gardiyan_kaldir has to free it separately.
  auto* f = w->make_child<eng::SpotLight3D>("KacisGardiyanFener");
  f->light_color = Color(0.95f, 0.97f, 1.0f);
  f->light_energy = 7.0f;
  f->spot_angle = 18.0f;
  f->spot_range = 7.0f;
  f->set_visible(false);
  _gardiyan = g;
  _gardiyan_fener = f;
  _gardiyan_son = g->get_global_position();
  // Places the guard at once, without waiting for the next frame.
  _gardiyan_kare(0.0);
}

void KacisUI::_gardiyan_kaldir() {
  if (_gardiyan) _gardiyan->queue_free();
  if (_gardiyan_fener) _gardiyan_fener->queue_free();
  _gardiyan = nullptr;
  _gardiyan_fener = nullptr;
}

// --- looks, the count's end and captures -----------------------------------------------------------

void KacisUI::_kontrol(const Json& d) {
  const int id = d.value("id", 0);
  const std::string sonuc = d.value("sonuc", ""), neden = d.value("neden", "");
  // Remembers who has been dealt with, so the list at the end of the count does not handle the
  // same capture twice.
  if (_tur) _tur->islenen.insert(id);
  if (sonuc == "yakalandi") {
    _gardiyan_sesi("sayim_yakaladim");
    if (auto* f = static_cast<eng::SpotLight3D*>(_gardiyan_fener.get())) f->light_color = Color(1.0f, 0.45f, 0.4f);
    _yakalandi_isle(id, neden);
    if (id != me()) _toast(GameUI::_fmt("%s yakalandı.", {pname(id)}));
  } else if (id == me()) {
    // The own door has been looked at, so the own countdown is over whatever the result says.
    _sayim_bitis = 0;
    if (sonuc == "tamam") _bildir("GARDİYAN BAKTI", "Sorun yok.", Color(0.3f, 0.85f, 0.4f), 1.6f);
  }
}

void KacisUI::_sayim_bitti(const Json& e) {
  std::vector<int> ids;
  for (const auto& v : e["yakalanan"]) ids.push_back(v.get<int>());
  _sayim(ids);
}

void KacisUI::_sayim(const std::vector<int>& yakalanan) {
  _sayim_bitis = 0;
  // Catches up on captures whose look result has not been handled here. With no count to check
  // against, everyone in the list is handled.
  for (int id : yakalanan)
    if (!_tur || !_tur->islenen.count(id)) {
      if (_tur) _tur->islenen.insert(id);
      _yakalandi_isle(id, "");
    }
  // The guard comments on a count without captures about half of the time.
  if (yakalanan.empty() && std::uniform_int_distribution<int>(0, 1)(rng()) == 0) _gardiyan_sesi("sayim_tamam");
  _tunel_kur();
  const int no = _tur ? _tur->no : -1;
  eng::Ref<KacisUI> self = this;
  // The guard gets 4 s to walk off. If a new count has begun by then, its number differs and its
  // guard is left alone.
  if (auto* t = get_tree()) t->create_timer(4.0)->timeout.connect(this, [self, no] {
      if (!self || !self->_tur || self->_tur->no != no) return;
      self->_tur.reset();
      self->_gardiyan_kaldir();
    });
}

void KacisUI::_yakalandi_isle(int id, const std::string& neden) {
  const int c = _oyuncu_hucresi(id);
  // For any captured player the toilet is closed and the dummy taken away; the rest, from the
  // flash to the move home, is for the local player only.
  if (w)
    if (Cell* cell = c >= 0 ? w->cell_at(c) : nullptr) {
      cell->klozet_ac(false, false);
      cell->klozet_vida(0);
    }
  if (c >= 0) _kukla_goster(c, false);
  if (id != me()) return;
  _sayim_bitis = 0;
  _eylem_bitir();
  screen_flash(Color(0.9f, 0.05f, 0.02f), 0.8f, 0.03f, 0.5f);
  // Any reason other than the open toilet, including the empty one passed by _sayim, reads as not
  // having been in the cell.
  const std::string neden_yazi = Dil::t(neden == "klozet" ? "Klozet açıktı." : "Hücrende yoktun.");
  _bildir("YAKALANDIN", neden_yazi + " " + Dil::t("Aletler hücrene saklandı, yeniden bul."), Color(0.95f, 0.25f, 0.2f),
          3.0f);
  if (_yer_alti) _yer_alti_ol(false, _hucrem());
  if (w && w->player) {
    _comel(w->player.get(), false);
    if (Cell* own = w->cell_at(_hucrem())) w->player->set_global_position(own->spawn_world());
    w->player->velocity = Vec3(0.0f);
  }
  // Brings the own progress in line with the cell, whose toilet was closed and screws set back
  // above.
  _vida = 0;
  _klozet_acik = false;
  _kuklam = false;
  _tunel_kur();
}
