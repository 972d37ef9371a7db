// The great escape underground: going down the toilet hole and coming up, the crouch lock, the
// lamps, and the tunnels built from the dug squares (one mesh per material kind, one collision
// surface that holds the player from inside).
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"

using eng::Vec3;

// These names key the triangle lists in TunelVeri and the materials in _malz, and _tunel_kur walks
// this list to build its meshes. A kind missing here would get collision but no mesh. Iron is left
// out because the grate bars are separate pipe nodes.
const std::vector<std::string>& KacisUI::TUNEL_TURLERI() {
  static const std::vector<std::string> t{"zemin", "toprak", "tavan", "kaya", "temel", "tugla", "tahta"};
  return t;
}

// The three weights add up to 1, so the result stays within -1 and 1. It depends on position
// alone, so a point shared by two faces gets the same value from both.
float KacisUI::_gurultu(const Vec3& p) {
  return std::sin(3.7f * p.x + 1.3f * p.z) * 0.5f + std::sin(4.9f * p.y + 2.1f * p.x) * 0.3f +
         std::sin(5.3f * p.z - 2.7f * p.y) * 0.2f;
}

// Appends one wall, floor or ceiling panel spanned by u and v from corner a, as a 3 by 3 grid of
// quads (54 vertices). The optional collision list gets the flat, unbulged panel as two triangles,
// so the player slides along a plane whatever the visible relief is.
void KacisUI::_yuzey(std::vector<Vec3>& st, const Vec3& a, const Vec3& u, const Vec3& v, const Vec3& n, float oyuk,
                     std::vector<Vec3>* carpisma) {
  Vec3 p[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const Vec3 q = a + u * (i / 3.0f) + v * (j / 3.0f);
      // Edge points bulge less, and only by where they lie, so neighbouring faces meet exactly.
      const float e = (i == 0 || i == 3 || j == 0 || j == 3) ? 0.4f : 1.0f;
      // The noise factor runs from 0.2 to 1.0, so a positive oyuk pushes points towards n and not
      // away from it. With oyuk 0.11 an inner point moves 0.022 to 0.11, and an edge point at most
      // 0.044.
      p[i][j] = q + n * (oyuk * e * (0.6f + 0.4f * _gurultu(q)));
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The floor passes u = +X and v = +Z, whose cross product points down while n points up, so
      // it takes the second winding. Testing each quad lets callers pass u and v in either
      // handedness.
      const Vec3 p00 = p[i][j], p10 = p[i + 1][j], p01 = p[i][j + 1], p11 = p[i + 1][j + 1];
      // Wound counter-clockwise seen from the side n points to: the renderer's front faces, so the
      // walls show (and are lit) from inside the tunnel.
      if (glm::dot(glm::cross(p10 - p00, p01 - p00), n) > 0.0f)
        st.insert(st.end(), {p00, p10, p11, p00, p11, p01});
      else
        st.insert(st.end(), {p00, p01, p11, p00, p11, p10});
    }
  if (carpisma) carpisma->insert(carpisma->end(), {a, a + u, a + u + v, a, a + u + v, a + v});
}

// c is the centre and b the full size. Corners 0 to 3 lie on the -Z side and 4 to 7 on the +Z
// side, and each face lists its corners counter-clockwise seen from outside. Changing the corner
// order means redoing the face table.
void KacisUI::_kutu_yuz(std::vector<Vec3>& st, const Vec3& c, const Vec3& b) {
  const Vec3 h = b * 0.5f;
  const Vec3 k[8] = {c + Vec3(-h.x, -h.y, -h.z), c + Vec3(h.x, -h.y, -h.z), c + Vec3(h.x, h.y, -h.z),
                     c + Vec3(-h.x, h.y, -h.z),  c + Vec3(-h.x, -h.y, h.z), c + Vec3(h.x, -h.y, h.z),
                     c + Vec3(h.x, h.y, h.z),    c + Vec3(-h.x, h.y, h.z)};
  static const int yuz[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  for (const auto& q : yuz) st.insert(st.end(), {k[q[0]], k[q[1]], k[q[2]], k[q[0]], k[q[2]], k[q[3]]});
}

// Builds two posts and a beam across the passage, with c on the floor at the centre of the square.
// Posts sit 0.42 from the centre and are 0.09 thick, so they reach 0.465 and stay inside the half
// square of 0.5. No collision is added for them.
void KacisUI::_destek(std::vector<Vec3>& st, const Vec3& c, bool yatay) {
  const Vec3 eks = yatay ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
  const Vec3 dik(0.09f, TH - 0.04f, 0.09f);
  for (float s : {-0.42f, 0.42f}) _kutu_yuz(st, c + eks * s + Vec3(0, TH * 0.5f, 0), dik);
  const Vec3 kiris = yatay ? Vec3(0.95f, 0.1f, 0.1f) : Vec3(0.1f, 0.1f, 0.95f);
  _kutu_yuz(st, c + Vec3(0, TH - 0.09f, 0), kiris);
}

// Turns the dug squares into plain geometry without touching the scene; _tunel_kur makes the nodes
// from it. Panels are made just where a dug square meets something undug, so joined squares form
// one open passage.
KacisUI::TunelVeri KacisUI::_tunel_veri() const {
  TunelVeri t;
  for (const auto& k : TUNEL_TURLERI()) t.ucgen[k];
  std::set<std::pair<int, int>> kuyular;
  if (w)
    for (int c = 0; c < static_cast<int>(w->cells.size()); ++c)
      if (Cell* cell = w->cell_at(c); cell && cell->klozet_acik) {
        // The set lets the square loop below leave out the ceiling under an open toilet, while the
        // vector keeps the point at ceiling height where _kuyu starts its shaft.
        kuyular.insert(klozet_kare(c));
        const auto [x, z] = klozet_kare(c);
        t.kuyular.push_back(Vec3(x + 0.5f, TY + TH, z + 0.5f));
      }
  struct Komsu {
    int dx, dz;
  };
  static const Komsu komsular[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& key : _kazilan) {
    const auto virgul = key.find(',');
    if (virgul == std::string::npos) continue;
    const int x = std::atoi(key.c_str()), z = std::atoi(key.c_str() + virgul + 1);
    // atoi turns text that is not a number into 0, so a malformed key could pass for a square on
    // the axes. Rebuilding the key and comparing it drops such entries.
    if (anahtar(x, z) != key) continue;
    const float y0 = TY, y1 = TY + TH;
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    _yuzey(t.ucgen["zemin"], Vec3(fx, y0, fz), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), 0.0f, &t.carpisma);
    // Under a shaft the ceiling is missing from both the mesh and the collision, which leaves a
    // real opening.
    if (!kuyular.count({x, z}))
      _yuzey(t.ucgen["tavan"], Vec3(fx, y1, fz + 1), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, -1, 0), 0.06f,
             &t.carpisma);
    for (const auto& [dx, dz] : komsular) {
      const int nx = x + dx, nz = z + dz;
      // A dug neighbour means open passage, so no wall goes between the two squares.
      if (_kazili(nx, nz)) continue;
      const std::string k = kare(nx, nz);
      // An unnamed square counts as soil, and a grate square is drawn as foundation with the bars
      // added in front. Foundation, grate and brick stay flat, rock bulges by 0.11 and the rest by
      // 0.08.
      const std::string liste = k.empty() ? "toprak" : k == "izgara" ? "temel" : k;
      const float oyuk = (k == "temel" || k == "izgara" || k == "tugla") ? 0.0f : k == "kaya" ? 0.11f : 0.08f;
      // The normal points from the undug neighbour back into the dug square, which is the side the
      // player sees.
      const Vec3 n(static_cast<float>(-dx), 0, static_cast<float>(-dz));
      Vec3 a, u;
      // a is a floor-level corner of the shared edge and u runs along it. For square 2,5 and its
      // +X neighbour, a is (3, TY, 6), u is -Z and the wall faces -X.
      if (dx == 1) a = Vec3(fx + 1, y0, fz + 1), u = Vec3(0, 0, -1);
      else if (dx == -1) a = Vec3(fx, y0, fz), u = Vec3(0, 0, 1);
      else if (dz == 1) a = Vec3(fx, y0, fz + 1), u = Vec3(1, 0, 0);
      else a = Vec3(fx + 1, y0, fz), u = Vec3(-1, 0, 0);
      _yuzey(t.ucgen[liste], a, u, Vec3(0, TH, 0), n, oyuk, &t.carpisma);
      if (k == "izgara") t.izgaralar.push_back({a, u, n});
    }
    if (destekli(x, z)) {
      // With both X neighbours undug the passage runs along Z, so the frame has to span X to stand
      // against the side walls.
      const bool yatay = !_kazili(x + 1, z) && !_kazili(x - 1, z);
      const Vec3 c(fx + 0.5f, y0, fz + 0.5f);
      _destek(t.ucgen["tahta"], c, yatay);
      t.destekler.push_back({c, yatay});
    }
  }
  return t;
}

// Does its work once, and needs the world because the tunnel root hangs under it. _tunel_kur does
// nothing until this has run.
void KacisUI::_tunel_hazirla() {
  if (_tunel || !w) return;
  auto* kok = w->make_child<eng::Node3D>("Tuneller");
  _tunel = kok;
  struct Satir {
    const char* tur;
    const char* set;
    float olcek;
    Color renk;
  };
  static const Satir tablo[] = {
      {"zemin", "dirt_floor", 0.55f, Color(0.62f, 0.55f, 0.48f)},
      {"toprak", "excavated_soil_wall", 0.5f, Color(0.62f, 0.60f, 0.58f)},
      {"tavan", "excavated_soil_wall", 0.6f, Color(0.42f, 0.40f, 0.38f)},
      {"kaya", "rock_wall_08", 0.6f, Color(0.70f, 0.70f, 0.72f)},
      {"temel", "rough_concrete", 0.6f, Color(0.55f, 0.55f, 0.57f)},
      {"tugla", "broken_brick_wall", 0.6f, Color(0.85f, 0.75f, 0.70f)},
      {"tahta", "weathered_planks", 1.6f, Color(0.60f, 0.50f, 0.42f)},
  };
  for (const auto& s : tablo) _malz[s.tur] = w->_pbr(s.set, s.olcek, 1.0f, s.renk);
  _malz["demir"] = _malzeme(Color(0.22f, 0.17f, 0.13f), 0.7f, 0.6f);
}

// Merges rebuild requests: while the flag is up, further calls return at once, so digging several
// squares before the deferred call costs one rebuild. Without a scene tree the rebuild runs
// immediately.
void KacisUI::_tunel_yenile() {
  if (_tunel_kirli) return;
  _tunel_kirli = true;
  eng::Ref<KacisUI> self = this;
  auto adim = [self] {
    if (!self) return;
    // Lowered before building, so a request raised during the build queues another one and is not
    // lost.
    self->_tunel_kirli = false;
    self->_tunel_kur();
  };
  if (eng::SceneTree* t = get_tree()) t->call_deferred(adim);
  else adim();
}

// Rebuilds everything from _kazilan: old children are queued for deletion, then come the meshes,
// bars, shafts and one static body. The index loop counts on queue_free leaving the child list
// unchanged while it runs.
void KacisUI::_tunel_kur() {
  if (!_tunel) return;
  ++tunel_kurulum;
  for (int i = 0; i < _tunel->get_child_count(); ++i) _tunel->get_child(i)->queue_free();
  TunelVeri t = _tunel_veri();
  for (const auto& tur : TUNEL_TURLERI()) {
    const auto& ucgen = t.ucgen[tur];
    if (ucgen.empty()) continue;
    eng::SurfaceTool st;
    st.begin();
    for (const Vec3& p : ucgen) st.add_vertex(p);
    st.generate_normals();
    auto* mi = _tunel->make_child<eng::MeshInstance3D>("Tunel_" + tur);
    mi->set_mesh(st.commit());
    mi->material_override = _malz[tur];
  }
  for (const auto& iz : t.izgaralar) _izgara_cubuklari(iz);
  for (const Vec3& k : t.kuyular) _kuyu(Vec3(k.x, k.y, k.z));
  auto* govde = _tunel->make_child<eng::StaticBody3D>();
  govde->set_name("TunelGovde");
  // The triangles are moved into the shape, so t.carpisma must not be read after this line.
  govde->make_child<eng::CollisionShape3D>(std::make_shared<eng::ConcavePolygonShape3D>(std::move(t.carpisma)));
  _tunel_govde = govde;
}

void KacisUI::_izgara_cubuklari(const Izgara& iz) {
  auto* n = _tunel->make_child<eng::Node3D>("Izgara");
  const MatPtr3& demir = _malz["demir"];
  for (int i = 0; i < 6; ++i) {
    // Six upright bars run from 0.12 to 0.88 along the wall (0.12 + 0.152 * 5), leaving equal
    // margins at both ends. They stand 0.03 in front of the wall, whose own panel does the
    // blocking.
    const Vec3 b = iz.a + iz.u * (0.12f + 0.152f * i) + iz.n * 0.03f;
    Dunya::boru(n, Vec3(b.x, TY + 0.05f, b.z), Vec3(b.x, TY + TH - 0.05f, b.z), 0.018f, demir, 6);
  }
  for (float h : {0.25f, 0.67f, 1.09f}) {
    const Vec3 a = iz.a + iz.n * 0.04f + Vec3(0, h, 0);
    Dunya::boru(n, a, a + iz.u, 0.015f, demir, 6);
  }
}

void KacisUI::_kuyu(const Vec3& alt) {
  auto* n = _tunel->make_child<eng::Node3D>("Kuyu");
  // alt.y is the tunnel ceiling, below zero, so the shaft ends 0.02 above ground level. At alt.y =
  // -0.5, h is 0.52 and the mesh centre lies at -0.24.
  const float h = -alt.y + 0.02f;
  auto tup = eng::cylinder_mesh(0.42f, 0.3f, h, 14);
  tup->set_cap_top(false);
  tup->set_cap_bottom(false);
  auto* mi = n->make_child<eng::MeshInstance3D>("KuyuBoru");
  mi->set_mesh(tup);
  mi->set_position(alt + Vec3(0, h * 0.5f, 0));
  if (auto toprak = std::dynamic_pointer_cast<eng::StandardMaterial3D>(_malz["toprak"])) {
    // The soil material is shared with the tunnel walls, so a copy takes the culling change.
    // Culling front faces shows the inside of the tube.
    auto ic = std::make_shared<eng::StandardMaterial3D>(*toprak);
    ic->cull_mode = eng::CullMode::FRONT;
    mi->material_override = ic;
  }
  auto* l = n->make_child<eng::OmniLight3D>("KuyuIsik");
  l->light_color = Color(1.0f, 0.85f, 0.6f);
  l->light_energy = 0.7f;
  l->omni_range = 2.6f;
  l->set_position(alt + Vec3(0, 0.4f, 0));
}

// --- going down and coming up ----------------------------------------------------------------------

void KacisUI::_karart(double t, std::function<void()> sonra) {
  eng::Control* r = root();
  if (!r) {
    if (sonra) sonra();
    return;
  }
  auto* kara = r->make_child<eng::ColorRect>(Color(0, 0, 0, 1));
  kara->set_name("KacisKarart");
  kara->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  kara->set_mouse_filter(eng::MouseFilter::IGNORE);
  kara->set_modulate(Color(1, 1, 1, 0));
  eng::Ref<eng::ColorRect> k = kara;
  auto tw = kara->create_tween();
  tw->tween_method<float>([k](const float& a) {
    if (k) k->set_modulate(Color(1, 1, 1, a));
  }, 0.0f, 1.0f, t);
  tw->tween_callback([sonra] {
    if (sonra) sonra();
  });
  tw->tween_method<float>([k](const float& a) {
    if (k) k->set_modulate(Color(1, 1, 1, a));
  }, 1.0f, 0.0f, t);
  tw->tween_callback([k] {
    if (k) k->queue_free();
  });
}

// Brings the crouch state to the wanted value and locks or unlocks it through alcak_tavan. Both
// flags are lowered around the toggle so they cannot affect it, and busy is put back afterwards.
// The comparison matters because toggling an already crouched player would stand them up.
void KacisUI::_comel(Player* p, bool on) {
  if (!p) return;
  p->alcak_tavan = false;
  if (p->crouched != on) {
    const bool busy = p->busy;
    p->busy = false;
    p->toggle_crouch();
    p->busy = busy;
  }
  p->alcak_tavan = on;
}

void KacisUI::_asagi_in(int cell) {
  const auto [x, z] = klozet_kare(cell);
  _kazilan.insert(anahtar(x, z));
  // Built directly and not through _tunel_yenile, so the floor and its collision exist before the
  // fade callback drops the player in.
  _tunel_kur();
  _sesc("toprak_dokul", -4.0f);
  eng::Ref<KacisUI> self = this;
  _karart(0.25, [self, x, z] {
    // Time passes during the fade, so the world and player are checked again. Clearing the
    // velocity keeps earlier motion from carrying into the tunnel.
    if (!self || !self->w || !self->w->player) return;
    Player* p = self->w->player.get();
    p->set_global_position(Vec3(x + 0.5f, TY + 0.05f, z + 0.5f));
    p->velocity = Vec3(0.0f);
    _comel(p, true);
    self->_yer_alti_ol(true);
  });
}

void KacisUI::_yukari_cik(int cell) {
  if (cell < 0) return;
  eng::Ref<KacisUI> self = this;
  _karart(0.25, [self, cell] {
    if (!self || !self->w || !self->w->player) return;
    Player* p = self->w->player.get();
    // The crouch lock is released before the player is moved to the exit point of the cell.
    _comel(p, false);
    if (Cell* c = self->w->cell_at(cell)) p->set_global_position(c->kuyu_cikis_world());
    p->velocity = Vec3(0.0f);
    self->_yer_alti_ol(false, cell);
  });
}

void KacisUI::_yer_alti_ol(bool on, int cell) {
  _yer_alti = on;
  if (!on && w && w->player) w->player->alcak_tavan = false;
  // The decision reports -1 while underground and the number of the cell the player came up in
  // otherwise.
  net_karar({{"nerede", on ? -1 : cell}});
  _ortam_ayarla();
  _fener_guncelle();
  if (on) {
    if (!_ortam) {
      auto* o = make_child<eng::AudioStreamPlayer>("KacisTunelOrtam");
      o->set_stream(GameUI::ses_akis("kacis/tunel_ortam"));
      o->set_bus("Efekt");
      o->set_volume_db(-2.0f);
      eng::Ref<eng::AudioStreamPlayer> ref = o;
      // The ambience loops by starting itself again when it finishes. The player node is made on
      // the first descent and reused later.
      o->finished.connect(o, [ref] {
        if (ref) ref->play();
      });
      _ortam = o;
    }
    _ortam->play();
  } else if (_ortam) {
    _ortam->stop();
  }
}

// Creates both lights once as children of the camera, so they follow the view, then sets their
// visibility. It has to be called again whenever _yer_alti or the result of _var("fener") changes.
void KacisUI::_fener_guncelle() {
  if (!w || !w->player || !w->player->camera) return;
  eng::Camera3D* cam = w->player->camera.get();
  if (!_cakmak) {
    auto* l = cam->make_child<eng::OmniLight3D>("KacisCakmak");
    l->light_color = Color(1.0f, 0.74f, 0.46f);
    l->light_energy = 0.75f;
    l->omni_range = 3.4f;
    l->set_position(Vec3(0.18f, -0.15f, -0.25f));
    eng::Ref<eng::OmniLight3D> ref = l;
    auto tw = l->create_tween();
    tw->set_loops();
    auto enerji = [ref](const float& e) {
      if (ref) ref->light_energy = e;
    };
    // The flicker is an endless pair of ramps, 0.13 s down to 0.62 and 0.17 s up to 0.8, so one
    // cycle takes 0.3 s.
    tw->tween_method<float>(enerji, 0.75f, 0.62f, 0.13);
    tw->tween_method<float>(enerji, 0.62f, 0.8f, 0.17);
    _cakmak = l;
  }
  if (!_fener) {
    auto* l = cam->make_child<eng::SpotLight3D>("KacisFener");
    l->light_color = Color(0.95f, 0.95f, 1.0f);
    l->light_energy = 4.0f;
    l->spot_range = 14.0f;
    l->spot_angle = 30.0f;
    l->set_position(Vec3(0.12f, -0.1f, 0.0f));
    _fener = l;
  }
  _cakmak->set_visible(_yer_alti);
  _fener->set_visible(_yer_alti && _var("fener"));
}
