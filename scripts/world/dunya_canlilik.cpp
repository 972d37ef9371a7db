// What keeps the corridor alive: the cameras' blinking LEDs, the booth TV's snow, a lamp that
// now and then flickers with a buzz, sparks from the loose cable, drips over the puddles and the
// breath of the other players near the viewer. Everything is judged from the current 3D camera,
// so the menu's view of the corridor is alive too.
#include <cmath>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio_player.h"
#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/viewport.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/audio/sfx.h"

using eng::Vec3;

namespace {

double uniform(double a, double b) { return eng::global_rng().randf_range(a, b); }
double draw() { return eng::global_rng().randf(); }

eng::StandardMaterial3D* std_mat(const Dunya::MaterialPtr& m) { return dynamic_cast<eng::StandardMaterial3D*>(m.get()); }

}  // namespace

void Dunya::Canlilik::_enter_tree() {
  if (_ses) return;
  auto* s = make_child<eng::AudioStreamPlayer3D>("Cizirti");
  s->set_stream(Sfx::kayit("cizirti"));
  s->set_unit_size(2.0f);
  s->set_volume_db(-14.0f);
  s->set_max_distance(14.0f);
  Sfx::yonlendir(s);
  _ses = s;
}

void Dunya::Canlilik::_process(double delta) { _adim(delta); }

void Dunya::Canlilik::_adim(double d) {
  _t += d;
  eng::Camera3D* cam = eng::viewport_of(this).get_camera_3d();
  if (!cam) return;
  const Vec3 cp = cam->get_global_position();

  // 1. The cameras' LEDs: 0.18 s lit in every 1.4 s; written only when that changes.
  const bool led = std::fmod(_t, 1.4) < 0.18;
  if (led != _led) {
    _led = led;
    if (auto* m = std_mat(led_mat)) m->emission_energy_multiplier = led ? 6.0f : 0.4f;
    for (const auto& h : ledler)
      if (auto* n = h.get()) n->set_visible(led);
  }

  // 2. The booth TV's snow.
  _ekran_t -= d;
  if (_ekran_t <= 0.0)
    if (auto* m = std_mat(ekran_mat)) {
      _ekran_t = uniform(0.05, 0.14);
      const double k = draw() < 0.94 ? uniform(0.82, 1.0) : uniform(0.25, 0.5);
      m->emission_energy_multiplier = static_cast<float>(1.1 * k);
      const float u = static_cast<float>(draw()), v = static_cast<float>(draw());
      m->uv1_offset = Vec3(u, v, 0.0f);
      if (auto* l = ekran_isik.get()) l->light_energy = static_cast<float>(0.5 * k);
    }

  // 3. The lamp flicker: its steps, or the wait for the next random one.
  if (!_titre && !_adimlar.empty()) {
    // The flickering lamp went away: the flicker ends with it.
    _adimlar.clear();
    if (auto* s = _ses.get()) s->stop();
  }
  if (eng::Light3D* l = _titre.get()) {
    _adim_t -= d;
    while (_adim_t <= 0.0) {
      if (_adimlar.empty()) {
        lamba_parlakligi(l, 1.0);
        _titre = nullptr;
        if (auto* s = _ses.get()) s->stop();
        break;
      }
      const auto step = _adimlar.front();
      _adimlar.erase(_adimlar.begin());
      // What the last step overshot is taken from this one.
      _adim_t += step[0];
      lamba_parlakligi(l, step[1]);
    }
  } else {
    _titre_t -= d;
    if (_titre_t <= 0.0) {
      _titre_t = uniform(14.0, 34.0);
      _titre_baslat(cp, 1.0);
    }
  }

  // 4. The camera is in the corridor strictly between the walls' outer sides.
  const bool icinde = cp.x > x0 - 1.0f && cp.x < x1 + 1.0f;

  // 5. Sparks from the cable end, with a short flicker of the nearest lamp.
  if (_kiv2_t >= 0.0) {
    _kiv2_t -= d;
    if (_kiv2_t <= 0.0) {
      _kiv2_t = -1.0;
      Efekt::kivilcim(this, kablo_ucu, _kiv2_normal);
    }
  }
  _kiv_t -= d;
  if (_kiv_t <= 0.0) {
    _kiv_t = uniform(6.0, 16.0);
    if (icinde && glm::length(cp - kablo_ucu) <= 16.0f) {
      Efekt::kivilcim(this, kablo_ucu, Vec3(0.3f, -0.6f, 0.2f));
      if (draw() < 0.5) _kiv2_t = 0.16;
      _titre_baslat(kablo_ucu, 0.35);
    }
  }

  // 6. Drips and breath: from tier 1, with the camera in the corridor.
  if (Dunya::seviye < 1 || !icinde) return;
  _damla_t -= d;
  if (_damla_t <= 0.0) {
    _damla_t = uniform(1.2, 3.5);
    std::vector<Vec3> near;
    for (const Vec3& p : damlalar)
      if (glm::length(p - cp) <= 13.0f) near.push_back(p);
    if (!near.empty()) {
      const auto i = static_cast<std::size_t>(
          eng::global_rng().randi_range(0, static_cast<std::int64_t>(near.size()) - 1));
      Vec3 p = near[i];
      p.x += static_cast<float>(uniform(-0.25, 0.25));
      p.z += static_cast<float>(uniform(-0.25, 0.25));
      Efekt::damla(this, p, 0.0f);
    }
  }
  _nefes_t -= d;
  if (_nefes_t <= 0.0) {
    _nefes_t = 0.3;
    _nefesler(cp);
  }
}

void Dunya::Canlilik::_titre_baslat(const Vec3& yakin, double siddet) {
  if (_titre || lambalar.empty()) return;
  const bool kisa = siddet < 1.0;
  const float menzil = kisa ? 9.0f : 18.0f;
  std::vector<eng::Light3D*> adaylar;
  for (const auto& r : lambalar)
    if (eng::Light3D* l = r.get(); l && l->is_visible_in_tree() && glm::length(l->get_global_position() - yakin) <= menzil)
      adaylar.push_back(l);
  if (adaylar.empty()) return;
  eng::Light3D* lamba = nullptr;
  _adimlar.clear();
  if (kisa) {
    float best = 1e30f;
    for (eng::Light3D* l : adaylar)
      if (const float dd = glm::length(l->get_global_position() - yakin); dd < best) best = dd, lamba = l;
    _adimlar = {{0.05, 0.25}, {0.04, 1.0}, {0.06, 0.4}};
  } else {
    lamba = adaylar[static_cast<std::size_t>(
        eng::global_rng().randi_range(0, static_cast<std::int64_t>(adaylar.size()) - 1))];
    const auto pairs = eng::global_rng().randi_range(4, 9);
    for (std::int64_t i = 0; i < pairs; ++i) {
      const double dip_t = uniform(0.03, 0.12), dip = uniform(0.0, 0.25);
      _adimlar.push_back({dip_t, dip});
      const double up_t = uniform(0.03, 0.2), up = uniform(0.7, 1.0);
      _adimlar.push_back({up_t, up});
    }
    if (draw() < 0.35) _adimlar.push_back({uniform(0.4, 0.9), 0.0});
    if (auto* s = _ses.get()) {
      s->set_global_position(lamba->get_global_position());
      s->play();
    }
  }
  _titre = lamba;
  _adim_t = 0.0;
}

void Dunya::Canlilik::_nefesler(const Vec3& cp) {
  // Bodies that are gone leave the table; the ids are never handed out again.
  for (auto it = _nefes.begin(); it != _nefes.end();)
    it = eng::Object::from_id(it->first) ? std::next(it) : _nefes.erase(it);
  Main* m = w.get();
  if (!m) return;
  for (auto& [id, r] : m->remotes) {
    ModelBody* b = r.model.get();
    if (!b || !b->is_visible_in_tree()) continue;
    const Vec3 p = b->get_global_position();
    if (p.x < x0 || p.x > x1 || glm::length(p - cp) > 9.0f) continue;
    const eng::ObjectId key = b->get_instance_id();
    if (auto it = _nefes.find(key); it != _nefes.end() && _t < it->second) continue;
    _nefes[key] = _t + uniform(3.2, 4.8);

    const eng::Transform3D gt = b->get_global_transform();
    Vec3 ileri = -gt.basis[2];
    ileri = glm::length(ileri) > 1e-6f ? glm::normalize(ileri) : Vec3(0, 0, -1);
    Vec3 agiz = p + Vec3(0, 1.58f, 0) + ileri * 0.14f;
    if (eng::Skeleton3D* sk = b->_skel.get(); sk && b->_head_bone >= 0 && b->_head_bone < sk->get_bone_count())
      agiz = sk->get_global_transform().xform(sk->get_bone_global_pose(b->_head_bone).origin) + Vec3(0, 0.05f, 0) +
             ileri * 0.12f;
    Efekt::nefes(this, agiz, ileri + Vec3(0, -0.25f, 0));
  }
}
