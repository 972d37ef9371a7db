// The great escape's end for one player: the scene out of the hole into the night forest, the
// spectator watching those still inside through their eyes, and going home, which takes out of the
// world everything the mode put in and gives the player back its body, camera and cell.
#include <algorithm>
#include <cmath>

#include "common/catalog.h"
#include "engine/audio/audio_player.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/input/input_events.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"

using eng::Vec3;

namespace {
// Eases out: it starts fast and settles at the end, so 0 gives 0, 0.5 gives about 0.71 and 1 gives
// 1.
float sinus_cikis(float a) { return std::sin(a * eng::PI<float> * 0.5f); }
// Eases at both ends: 0.25 gives about 0.15, 0.5 gives 0.5 and 0.75 gives about 0.85.
float sinus(float a) { return 0.5f - 0.5f * std::cos(a * eng::PI<float>); }
}  // namespace

// --- the outside -----------------------------------------------------------------------------------

std::vector<KacisUI::Agac> KacisUI::orman(const Vec3& c, std::uint64_t tohum) {
  // The trees follow from the seed and the order of the draws below, so the same seed and the same
  // lane rule give the same forest.
  eng::RandomNumberGenerator rng(tohum);
  std::vector<Agac> out;
  for (int i = 0; i < 40; ++i) {
    // West is negative x here, so this distance is subtracted from c.x.
    const float bati = static_cast<float>(rng.randf_range(5.0, 28.0));
    const float boy = static_cast<float>(rng.randf_range(-24.0, 24.0));
    const Vec3 p(c.x - bati, 0.0f, c.z + boy);
    // The lane the figure walks and the camera glides along stays open.
    if (std::abs(p.z - (c.z + 1.5f)) < 5.5f && bati < 20.0f) continue;
    // The height is drawn for kept trees alone. Changing the lane test therefore shifts the random
    // sequence and moves the trees that come after.
    out.push_back({p, static_cast<float>(rng.randf_range(5.0, 9.0))});
  }
  return out;
}

// Rebuilds the whole outside around the hole at c. The parts hang under one root, so freeing or
// hiding _dis is enough to remove or hide the scene.
void KacisUI::_dis_kur(const Vec3& c) {
  if (!w) return;
  if (_dis) _dis->queue_free();
  auto* kok = w->make_child<eng::Node3D>("KacisDisari");
  _dis = kok;
  // A slab 0.02 thick centred at -0.01 has its top exactly at height 0, where the figure and the
  // trees stand.
  _kutu_mi(kok, Vec3(c.x - 10.0f, -0.01f, c.z), Vec3(60.0f, 0.02f, 60.0f),
           w->_pbr("forest_ground_04", 0.25f, 1.0f, Color(0.75f, 0.78f, 0.72f)));
  // The dark disc of the hole spans heights 0.002 to 0.022, just clear of the ground's top so the
  // two surfaces do not flicker into each other.
  _parca(kok, eng::cylinder_mesh(0.45f, 0.45f, 0.02f, 20), _malzeme(Color(0.03f, 0.02f, 0.015f)), c + Vec3(0, 0.012f, 0));
  for (int i = 0; i < 12; ++i)
    w->model("modular_chainlink_fence", Vec3(-16.4f, 0.0f, c.z - 12.0f + 2.2f * i), eng::PI<float> * 0.5f, 1.0f, NAN,
             kok);
  // The wall is 1.2 thick, so its west face lies at x = -9.1. The lamps at -9.3 hang just outside
  // that face.
  _kutu_mi(kok, Vec3(-8.5f, 4.5f, c.z), Vec3(1.2f, 9.0f, 70.0f),
           w->_pbr("concrete_wall_008", 0.25f, 1.0f, Color(0.45f, 0.45f, 0.48f)));
  // One material serves all seven lamps, so a change to it shows on each of them.
  auto lamba = _malzeme(Color(1.0f, 0.7f, 0.35f), 0.0f, 0.7f, 4.0f);
  lamba->emission = Color(1.0f, 0.65f, 0.3f);
  for (int i = 0; i < 7; ++i) {
    const Vec3 p(-9.3f, 8.2f, c.z - 24.0f + 8.0f * i);
    _kutu_mi(kok, p, Vec3(0.35f, 0.14f, 0.5f), lamba);
    auto* l = kok->make_child<eng::OmniLight3D>("DuvarLambasi");
    l->light_color = Color(1.0f, 0.68f, 0.38f);
    l->light_energy = 1.6f;
    l->omni_range = 9.0f;
    l->set_position(p + Vec3(-0.6f, -0.4f, 0.0f));
  }
  // The tower's searchlight sweeps the ground west of the wall; its beam is laid along it.
  auto* isik = kok->make_child<eng::SpotLight3D>("KuleIsigi");
  isik->light_color = Color(1.0f, 0.95f, 0.85f);
  isik->light_energy = 10.0f;
  isik->spot_range = 40.0f;
  isik->spot_angle = 9.0f;
  const Vec3 kule(-9.0f, 10.0f, c.z + 6.0f);
  isik->set_position(kule);
  eng::MeshInstance3D* huzme = Dunya::huzme(kok, kule, 10.0f, 0.2f, 1.6f, Color(1.0f, 0.95f, 0.85f), 0.2f, isik);
  eng::Ref<eng::SpotLight3D> iref = isik;
  eng::Ref<eng::MeshInstance3D> href = huzme;
  // Turns the light and its beam to the target for sweep angle v. The light and the mesh are
  // tested separately, so one can still follow when the other is absent.
  auto tara = [iref, href, c, kule](const float& v) {
    const Vec3 hedef(c.x - 6.0f + 8.0f * std::sin(v), 0.0f, c.z + 10.0f * std::cos(0.7f * v));
    if (iref) iref->look_at(hedef);
    if (!href) return;
    const Vec3 eks = kule - hedef;
    const float d = glm::length(eks);
    // A beam of almost no length has no direction, and the division below would blow up.
    if (d < 1e-3f) return;
    const Vec3 y = eks / d;
    // The helper axis must not be nearly parallel to the beam, or the cross product shrinks to
    // nothing. When the beam runs mostly along z, x is used instead.
    const Vec3 ileri = std::abs(y.z) >= 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, -1);
    const Vec3 x = glm::normalize(glm::cross(y, ileri));
    const Vec3 z = glm::cross(x, y);
    // The beam mesh is built 10 long and centred on its origin, so it is placed halfway and
    // stretched along y. At a distance of 15 the stretch is 1.5.
    href->set_global_transform(eng::Transform3D(eng::Basis(x, y * (d / 10.0f), z), (kule + hedef) * 0.5f));
  };
  // Lays the beam in its place before the tween has made a first step.
  tara(0.0f);
  auto tw = kok->create_tween();
  tw->set_loops();
  tw->tween_method<float>(tara, 0.0f, 2.0f * eng::PI<float>, 9.0);
  auto govde = _malzeme(Color(0.12f, 0.09f, 0.07f));
  auto yaprak = _malzeme(Color(0.05f, 0.09f, 0.06f), 0.0f, 0.95f);
  for (const Agac& a : orman(c)) {
    // Every part scales with the height. For h = 8 the trunk is 3.6 tall, and the three cones,
    // each 3.36 tall, overlap from 1.68 up to 7.76.
    const float h = a.h;
    _parca(kok, eng::cylinder_mesh(0.2f, 0.12f, 0.45f * h, 8), govde, a.p + Vec3(0, 0.225f * h, 0));
    for (int k = 0; k < 3; ++k)
      _parca(kok, eng::cylinder_mesh(h * (0.28f - 0.06f * k), 0.0f, 0.42f * h, 10), yaprak,
             a.p + Vec3(0, h * (0.42f + 0.17f * k), 0));
  }
  auto* ay = kok->make_child<eng::DirectionalLight3D>("Ay");
  ay->light_color = Color(0.55f, 0.65f, 0.95f);
  ay->light_energy = 1.5f;
  ay->shadow_enabled = Dunya::seviye >= 1;
  ay->directional_shadow_max_distance = 40.0f;
  ay->set_rotation(Vec3(-40.0f * eng::PI<float> / 180.0f, 60.0f * eng::PI<float> / 180.0f, 0.0f));
}

// --- the scene ---------------------------------------------------------------------------------------

void KacisUI::_kacis_sahnesi(const Json& kare) {
  // Where the hole opens when the message carries no usable square. Both numbers must be finite
  // and whole, or this pair stays; [-20, 3] gives the square's centre, (-19.5, 3.5).
  float kx = -19.0f, kz = 0.0f;
  if (kare.is_array() && kare.size() == 2 && kare[0].is_number() && kare[1].is_number()) {
    const double x = kare[0].get<double>(), z = kare[1].get<double>();
    if (std::isfinite(x) && std::isfinite(z) && x == std::floor(x) && z == std::floor(z)) {
      kx = static_cast<float>(x) + 0.5f;
      kz = static_cast<float>(z) + 0.5f;
    }
  }
  _eylem_bitir();
  _yer_alti = false;
  _ortam_ayarla();
  if (_ortam) _ortam->stop();
  _fener_guncelle();
  // Without a world the state above is still reset, but there is nothing to build a scene in.
  if (!w) return;
  _dis_kur(Vec3(kx, 0.0f, kz));
  if (Player* p = w->player.get()) {
    // The player stays busy and its body hidden through the scene and the watching, until _eve_don
    // gives both back.
    p->busy = true;
    if (p->body) p->body->set_visible(false);
    _comel(p, false);
  }
  _kontroller(false);
  // The spectator goes on with this same camera, so it is made only when there is none yet.
  if (!_kam) {
    auto* k = w->make_child<eng::Camera3D>("KacisKamera");
    _kam = k;
  }
  _kam->fov = 62.0f;
  // This is the pose the first tween starts from, so the picture does not jump. The small sideways
  // offset of the target keeps the view off the exact vertical, where looking at a point leaves
  // the roll undefined.
  _kam->look_at_from_position(Vec3(kx, TY + 1.0f, kz), Vec3(kx - 0.2f, 2.0f, kz + 0.1f));
  _kam->make_current();
  _sesc("tas_toprak", 2.0f);
  auto figur = std::make_unique<ModelBody>();
  Json look = w->_player_entry(me()).value("g", Json::object());
  figur->look = Catalog::sanitize(look);
  figur->walk = 1.0f;
  figur->set_name("KacisFigur");
  _figur = w->add_child(std::move(figur));
  _figur->set_global_position(Vec3(kx, 0.0f, kz));
  _figur->set_rotation(Vec3(0, eng::PI<float> * 0.5f, 0));  // facing west

  // The callbacks below run seconds later, so they hold refs and test them before touching the
  // node.
  eng::Ref<KacisUI> self = this;
  eng::Ref<eng::Camera3D> kam = _kam;
  // The steps run one after another: 1.6 s of rising, the alarm, 0.4 s of rest and 3.2 s of
  // gliding, 5.2 s together. The figure has its own tween beside it.
  auto tw = _kam->create_tween();
  tw->tween_method<float>([kam, kx, kz](const float& a) {
    // Blends the height from TY + 1 at a = 0 to eye level, 1.55, at a = 1.
    if (kam) kam->look_at_from_position(Vec3(kx, TY + 1.0f + (1.55f - TY - 1.0f) * sinus_cikis(a), kz),
                                        Vec3(kx - 0.2f, 2.0f, kz + 0.1f));
  }, 0.0f, 1.0f, 1.6);
  tw->tween_callback([self, kam, kx, kz] {
    if (!self || !kam) return;
    kam->look_at_from_position(Vec3(kx, 1.55f, kz), Vec3(kx - 6.0f, 1.2f, kz));
    self->_ses3d("projektor/siren", Vec3(-9.0f, 6.0f, kz), -8.0f, 30.0f);
    self->_gardiyan_sesi("kacak_var");
    self->_bildir("KAÇTIN!", GameUI::_fmt("%d. kaçan sensin", {std::to_string(self->_kactim)}), GREEN, 3.0f);
    self->play("seviye", -2.0f);
  });
  tw->tween_interval(0.4);
  tw->tween_method<float>([kam, kx, kz](const float& a) {
    if (!kam) return;
    const float s = sinus(a);
    // The glide begins at the pose the callback above has set, and its look point begins on the
    // same westward line, so neither may be changed alone.
    const Vec3 from(kx, 1.55f, kz), to(kx - 9.0f, 2.4f, kz + 3.5f);
    const Vec3 bak = Vec3(kx, 1.2f, kz) + (Vec3(kx - 5.0f, 2.0f, kz) - Vec3(kx, 1.2f, kz)) * s;
    kam->look_at_from_position(from + (to - from) * s, bak);
  }, 0.0f, 1.0f, 3.2);
  eng::Ref<eng::Node3D> fig = _figur;
  auto yuru = _figur->create_tween();
  // The figure waits until the camera is up and looking west (1.6 s), then covers 13 units west in
  // 6 s and is gone at 7.8 s.
  yuru->tween_interval(1.8);
  yuru->tween_method<float>([fig, kx, kz](const float& a) {
    if (fig) fig->set_global_position(Vec3(kx - 13.0f * a, 0.0f, kz + a));
  }, 0.0f, 1.0f, 6.0);
  yuru->tween_callback([fig] {
    if (fig) fig->queue_free();
  });
  // Watching starts at 6.5 s, after the camera has come to rest. _eve_don sets _kactim to 0, so a
  // player who has gone home in the meantime is not pulled into the spectator.
  if (auto* t = get_tree()) t->create_timer(6.5)->timeout.connect(this, [self] {
      if (self && self->_kactim > 0) self->_izle_baslat();
    });
}

// --- the spectator -----------------------------------------------------------------------------------

void KacisUI::_izle_baslat() {
  if (!w) return;
  // The camera may not exist yet, since this does not rely on the escape scene having run.
  if (!_kam) _kam = w->make_child<eng::Camera3D>("KacisKamera");
  _kam->fov = 70.0f;
  _kam->near = 0.06f;
  _kam->make_current();
  set_process_input(true);
  // With nobody left to watch, the outside stays on show, because the camera is then not moved to
  // anyone's eyes.
  if (_dis && !_izlenebilir().empty()) _dis->set_visible(false);
  // The bar is built once and shown again later. If there is no root yet, a later call tries
  // again.
  if (!_izle_bar)
    if (eng::Control* r = root()) {
      auto* bar = r->make_child<eng::HBoxContainer>();
      bar->set_name("KacisIzleBar");
      // The whole width, its row centred: it stays centred whatever the name's width.
      bar->set_anchors_and_offsets_preset(eng::LayoutPreset::BOTTOM_WIDE);
      bar->set_offset(eng::SIDE_TOP, -120.0f);
      bar->set_offset(eng::SIDE_BOTTOM, -24.0f);
      bar->set_mouse_filter(eng::MouseFilter::IGNORE);
      bar->set_alignment(eng::BoxAlignment::CENTER);
      bar->set_separation(18);
      eng::Ref<KacisUI> self = this;
      auto* geri = bar->add_child(UI::icon_button("geri", "ikincil", 80));
      geri->pressed.connect(this, [self] {
        if (self) self->_izle_degistir(-1);
      });
      auto* col = bar->make_child<eng::VBoxContainer>();
      col->set_alignment(eng::BoxAlignment::CENTER);
      col->add_child(UI::title("KAÇTIN · İZLİYORSUN", 22, Color(0.75f, 1.0f, 0.8f), true));
      auto* ad = col->add_child(UI::title("", UI::FS_ORTA + 4, GOLD, true));
      ad->set_custom_minimum_size(eng::Vec2(380.0f, 0.0f));
      _izle_ad = ad;
      auto* ileri = bar->add_child(UI::icon_button("oyna", "ikincil", 80));
      ileri->pressed.connect(this, [self] {
        if (self) self->_izle_degistir(1);
      });
      _izle_bar = bar;
    }
  if (_izle_bar) _izle_bar->set_visible(true);
  // Id 0 stands for nobody. Since it is not in the list, the call below picks the first player
  // instead of stepping past one.
  _izlenen = 0;
  _izle_degistir(1);
}

// Those still worth watching: others with a remote body in the world, who have not escaped and are
// not bots.
std::vector<int> KacisUI::_izlenebilir() const {
  std::vector<int> out;
  if (!w) return out;
  for (int id : _players()) {
    if (id == me() || _kacanlar.count(id) || !w->remotes.count(id) || w->is_bot(id)) continue;
    out.push_back(id);
  }
  return out;
}

void KacisUI::_izle_degistir(int yon) {
  _izle_bakis = eng::Vec2(0.0f);
  // The model watched until now is shown again before the list is checked, so it does not stay
  // hidden when nobody is left.
  if (w && _izlenen) {
    auto it = w->remotes.find(_izlenen);
    if (it != w->remotes.end() && it->second.model) it->second.model->set_visible(true);
  }
  const auto ids = _izlenebilir();
  if (ids.empty()) {
    _izlenen = 0;
    if (_izle_ad) _izle_ad->set_text(Dil::t("İzlenecek kimse yok"));
    return;
  }
  const auto at = std::find(ids.begin(), ids.end(), _izlenen);
  int i = 0;
  if (at != ids.end()) {
    const int n = static_cast<int>(ids.size());
    // The remainder of a negative number is negative in C++, hence the added n. With three
    // players, stepping back from index 0 gives (-1 + 3) % 3 = 2.
    i = ((static_cast<int>(at - ids.begin()) + yon) % n + n) % n;
  }
  _izlenen = ids[static_cast<std::size_t>(i)];
  auto it = w->remotes.find(_izlenen);
  // The camera sits inside this player's head, so the model would block the view.
  if (it != w->remotes.end() && it->second.model) it->second.model->set_visible(false);
  if (_izle_ad) _izle_ad->set_text(pname(_izlenen));
}

void KacisUI::_izle_kare() {
  if (!_kam || !_izlenen || !w) return;
  auto it = w->remotes.find(_izlenen);
  // The watched player has escaped or left. The next one is chosen now, and the camera moves there
  // on the next call.
  if (_kacanlar.count(_izlenen) || it == w->remotes.end() || !it->second.root) {
    _izle_degistir(1);
    return;
  }
  eng::Node3D* r = it->second.root.get();
  const bool comelik = it->second.model && it->second.model->crouched;
  const Vec3 goz = r->get_global_position() + Vec3(0, comelik ? 1.0f : 1.6f, 0);
  const Vec3 f = r->get_global_transform().basis * Vec3(0, 0, -1);
  // Yaw 0 looks along -z, and bak below is the inverse of this formula: a body facing -x gives a
  // yaw of pi/2, which turns back into -x. The viewer's own drag is added on top of the body's
  // turn.
  const float yaw = std::atan2(-f.x, -f.z) - _izle_bakis.x;
  // The limits stay short of a quarter turn (1.57), so the view cannot tip over the vertical.
  const float pitch = std::clamp(-0.06f + _izle_bakis.y, -1.2f, 1.1f);
  const Vec3 bak(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  _kam->look_at_from_position(goz, goz + bak);
}

void KacisUI::_input(const eng::InputEvent& ev) {
  if (_kactim <= 0 || !_izlenen) return;
  if (auto* t = dynamic_cast<const eng::InputEventScreenTouch*>(&ev)) {
    // A double tap moves on to the next player; other touches end here, as looking around comes
    // from the drag events.
    if (t->pressed && t->double_tap) _izle_degistir(1);
    return;
  }
  eng::Vec2 d(0.0f);
  if (auto* dr = dynamic_cast<const eng::InputEventScreenDrag*>(&ev)) d = dr->relative;
  else if (auto* m = dynamic_cast<const eng::InputEventMouseMotion*>(&ev);
           m && (m->button_mask & eng::mouse_button_mask(eng::MOUSE_LEFT)))
    d = m->relative;
  else return;
  // A drag of 100 gives half a radian. The vertical part is clamped as it is gathered, so dragging
  // past the limit leaves nothing to undo on the way back.
  _izle_bakis.x += d.x * 0.005f;
  _izle_bakis.y = std::clamp(_izle_bakis.y - d.y * 0.005f, -1.1f, 1.1f);
}

// Switches between playing and watching: off hides the joystick, the action button and the dot,
// and marks the HUD as a spectator's.
void KacisUI::_kontroller(bool on) {
  if (!w || !w->hud) return;
  Hud* h = w->hud.get();
  h->izleyici = !on;
  for (eng::Control* c : std::initializer_list<eng::Control*>{h->joy.get(), h->action_btn.get(), h->dot.get()})
    if (c && c->is_visible() != on) c->set_visible(on);
}

// --- going home --------------------------------------------------------------------------------------

void KacisUI::_eve_don() {
  if (!w) return;
  _eylem_bitir();
  _gardiyan_kaldir();
  // Dropping the count also disarms the delayed clean-up in _sayim, which leaves when there is no
  // count.
  _tur.reset();
  _sayim_bitis = 0;
  // This must come before _izlenen is cleared, as the id is what finds the hidden model.
  if (_izlenen) {
    auto it = w->remotes.find(_izlenen);
    if (it != w->remotes.end() && it->second.model) it->second.model->set_visible(true);
  }
  _izlenen = 0;
  _kactim = 0;
  _kontroller(true);
  // Frees a node if there is one and clears the ref, so a second call of _eve_don finds nothing to
  // free again.
  auto sil = [](auto& ref) {
    if (ref) ref->queue_free();
    ref = nullptr;
  };
  sil(_izle_bar);
  // The name label is a child of the bar, which has just been freed with it, so only the ref is
  // dropped.
  _izle_ad = nullptr;
  sil(_kam);
  sil(_dis);
  sil(_figur);
  sil(_tunel);
  _tunel_govde = nullptr;
  for (auto& [c, k] : _kuklalar) sil(k);
  _kuklalar.clear();
  _kuklam = false;
  for (auto& [id, l] : _kafa_lambalari) sil(l);
  _kafa_lambalari.clear();
  _fenerliler.clear();
  for (auto& n : _defterler) sil(n);
  _defterler.clear();
  for (auto& n : _gizliler) sil(n);
  _gizliler.clear();
  _acik_parca.clear();
  _gizli_kuruldu = false;
  sil(_ortam);
  sil(_cakmak);
  sil(_fener);
  _yer_alti = false;
  _gece(false);
  if (Player* p = w->player.get()) {
    p->busy = false;
    if (p->body) p->body->set_visible(true);
    _comel(p, false);
    // The scene's camera is on its way out, so the player's own has to take over the view.
    if (p->camera) p->camera->make_current();
    if (Cell* own = w->cell_at(_hucrem())) p->set_global_position(own->spawn_world());
    // Speed left from before would carry the player off the spawn point.
    p->velocity = Vec3(0.0f);
  }
  // Toilets in all cells are closed and their screws set back, not just the own one, since others
  // may have opened theirs.
  for (int c = 0; c < static_cast<int>(w->cells.size()); ++c)
    if (Cell* cell = w->cell_at(c)) {
      cell->klozet_ac(false, false);
      cell->klozet_vida(0);
    }
  // Makes every remote player visible again, whatever had hidden them during the mode.
  for (auto& [id, e] : w->remotes) {
    if (e.root) e.root->set_visible(true);
    if (e.model) e.model->set_visible(true);
  }
  _karanlik_k = 0.0f;
  if (_karanlik_mat) _karanlik_mat->set_param("k", 0.0f);
  if (_karanlik) _karanlik->set_visible(false);
}
