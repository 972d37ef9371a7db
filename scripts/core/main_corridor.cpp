// The corridor in front of the eight cells: shell, wainscot, services, lamps, the fake doors of
// the far wall, the gate, the guard booth, signs, props, seeded decals, fake AO, the extras and
// the reflection probe. Built once per load of the root scene, yielding to the curtain between
// steps.
#include <cmath>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/render/light3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/acilis.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"

using eng::Color;
using eng::Vec3;

namespace {
constexpr float kPi = eng::PI<float>;
// The corridor merges in squares of this side: a draw names only so many of the lights that
// reach its bounds (and the decals that touch it), and a merged piece the corridor's length is
// reached by its lamps and every cell's lights.
constexpr float KORIDOR_PARCA = 12.0f;
}  // namespace

eng::Task<void> Main::_build_corridor(Acilis* p) {
  const float x0 = CORRIDOR_X0, x1 = CORRIDOR_X1, cx = (x0 + x1) * 0.5f, w = x1 - x0;
  const float zmin = -static_cast<float>(CORRIDOR_HALF), zmax = static_cast<float>(CORRIDOR_HALF);
  auto m = [this](const char* k) { return mats.count(k) ? mats.at(k) : nullptr; };
  auto cell_z = [](int k) { return (k - 3.5f) * CELL_SPACING; };

  // 1. Shell, under a grouping node of its own so that it merges into a few meshes at the end.
  auto* shell = make_child<eng::Node3D>("KoridorKabugu");
  for (int z = -CORRIDOR_HALF; z < CORRIDOR_HALF; z += 4) {
    const float zc = z + 2.0f;
    box({w, 0.2f, 4.0f}, {cx, -0.1f, zc}, m("corridor_floor"), true, shell);
    box({w, 0.2f, 4.0f}, {cx, H + 0.1f, zc}, m("ceiling"), false, shell);
    box({0.2f, H, 4.0f}, {x1 + 0.1f, H * 0.5f, zc}, m("corridor_wall"), true, shell);
  }
  if (p) co_await p->nefes();

  // 2. The x0 side between the cells, and the end walls.
  for (int k = 0; k < CELL_COUNT - 1; ++k)
    box({0.2f, H, 0.2f}, {2.1f, H * 0.5f, cell_z(k) + 0.5f * CELL_SPACING}, m("corridor_wall"), true, shell);
  // The ends beyond the outer cells' walls (1.7 m each).
  const float piece = zmax - (cell_z(CELL_COUNT - 1) + 3.2f);
  box({0.2f, H, piece}, {2.1f, H * 0.5f, zmin + piece * 0.5f}, m("corridor_wall"), true, shell);
  box({0.2f, H, piece}, {2.1f, H * 0.5f, zmax - piece * 0.5f}, m("corridor_wall"), true, shell);
  box({w, H, 0.2f}, {cx, H * 0.5f, zmin - 0.1f}, m("corridor_wall"), true, shell);
  box({w, H, 0.2f}, {cx, H * 0.5f, zmax + 0.1f}, m("corridor_wall"), true, shell);
  if (p) co_await p->nefes();

  // 3. The dressing root, the decal generator and the x0 wall segments around the door gaps.
  auto* root = make_child<eng::Node3D>("KoridorSusleri");
  eng::RandomNumberGenerator rng(4242);
  auto r = [&rng](float a, float b) { return static_cast<float>(rng.randf_range(a, b)); };
  if (p) co_await p->nefes();
  std::vector<eng::Vec2> segs;
  {
    float start = zmin;
    for (int k = 0; k < CELL_COUNT; ++k) {
      segs.emplace_back(start, cell_z(k) - 0.06f);
      start = cell_z(k) + 1.06f;
    }
    segs.emplace_back(start, zmax);
  }
  if (p) co_await p->nefes();

  // 4. Wainscot.
  for (const eng::Vec2& s : segs) {
    const float len = s.y - s.x, mid = (s.x + s.y) * 0.5f;
    box({0.02f, 1.25f, len}, {x0 + 0.01f, 0.625f, mid}, m("paint"), false, root);
    box({0.01f, 0.06f, len}, {x0 + 0.02f, 1.25f, mid}, m("stripe"), false, root);
  }
  box({0.02f, 1.25f, zmax - zmin}, {x1 - 0.01f, 0.625f, 0.0f}, m("paint"), false, root);
  box({0.01f, 0.06f, zmax - zmin}, {x1 - 0.02f, 1.25f, 0.0f}, m("stripe"), false, root);
  for (float z : {zmin + 0.01f, zmax - 0.01f}) box({w, 1.25f, 0.02f}, {cx, 0.625f, z}, m("paint"), false, root);
  if (p) co_await p->nefes();

  // 5. Floor lines.
  for (float x : {x0 + 0.32f, x1 - 0.32f})
    box({0.07f, 0.004f, zmax - zmin - 0.6f}, {x, 0.002f, 0.0f}, m("yellow_line"), true, root);
  if (p) co_await p->nefes();

  // 6. Services under the ceiling.
  Dunya::boru(root, {x1 - 0.15f, H - 0.24f, zmin}, {x1 - 0.15f, H - 0.24f, zmax}, 0.075f, m("pipe"), 10);
  Dunya::boru(root, {x1 - 0.34f, H - 0.13f, zmin}, {x1 - 0.34f, H - 0.13f, zmax}, 0.045f, m("pipe"), 10);
  {
    std::vector<eng::Transform3D> clamps;
    for (int z = -27; z <= 27; z += 2)
      clamps.push_back(Dunya::_birim({0.42f, 0.04f, 0.06f}, {x1 - 0.21f, H - 0.19f, static_cast<float>(z)}));
    Dunya::coklu(root, Dunya::_birim_kutu(), m("metal_dark"), clamps)->set_name("Kelepceler");
  }
  box({0.16f, 0.07f, zmax - zmin}, {x0 + 0.1f, H - 0.08f, 0.0f}, m("metal_dark"), false, root);
  if (p) co_await p->adim(0.14);
  if (p) co_await p->nefes();

  // 7. Lamps: lit on the cells' side, glow only on the far wall.
  std::vector<float> lamp_z{zmin + 1.6f};
  for (int k = 0; k < CELL_COUNT - 1; ++k) lamp_z.push_back(cell_z(k) + 0.5f * CELL_SPACING);
  lamp_z.push_back(zmax - 1.6f);
  std::vector<eng::Light3D*> lambalar;
  for (float z : lamp_z)
    lambalar.push_back(Dunya::duvar_lambasi(this, root, {x0, 2.5f, z}, {1, 0, 0}, true, 2.8f, 6.5f, Dunya::AMBER));
  for (int z = -24; z <= 24; z += 6)
    Dunya::duvar_lambasi(this, root, {x1, 2.5f, static_cast<float>(z)}, {-1, 0, 0}, false);
  if (p) co_await p->nefes();

  // 8. The closed doors of other cells on the far wall.
  {
    std::vector<Dunya::SahteKapi> rows;
    for (int k = 0; k < 18; ++k) rows.push_back({x1, -26.0f + 3.0f * k + 0.5f, -1, 40 + k, k % 3 == 1});
    Dunya::sahte_kapilar(this, rows, root);
  }
  if (p) co_await p->nefes();

  // 9. The gate.
  const float gz = zmin + 0.9f;
  Dunya::parmaklik(root, {x0 + 0.1f, 0.0f, gz}, {1, 0, 0}, static_cast<int>(std::floor((w - 0.2f) / 0.15f)) + 1, 0.15f,
                   H - 0.3f, 0.02f, m("door"), 3);
  box({w, 0.14f, 0.14f}, {cx, H - 0.25f, gz}, m("door"), false, root);
  solid({w, H, 0.12f}, {cx, H * 0.5f, gz}, 0.0f, root);
  lambalar.push_back(Dunya::duvar_lambasi(this, root, {cx, 2.4f, zmin}, {0, 0, 1}, true, 2.6f, 3.2f,
                                          Color::html("#ffc178")));
  Dunya::levha(root, "B BLOK", {cx, H - 0.5f, gz + 0.09f}, 0.0f, {1.1f, 0.3f}, m("stripe"), Color::html("#e9d9b0"), 120);
  {
    auto strip = std::make_shared<eng::PlaneMesh>();
    strip->set_size(eng::Vec2(w - 0.3f, 0.3f));
    auto* s = root->make_child<eng::MeshInstance3D>("TehlikeSeridi");
    s->set_mesh(strip);
    s->material_override = Dunya::hazard_mat();
    s->set_position({cx, 0.004f, gz + 0.4f});
  }
  if (p) co_await p->nefes();

  // 10. The guard booth.
  const Dunya::Kulube kul = Dunya::kulube(this, root, x1, zmax);
  if (p) co_await p->adim(0.2);
  if (p) co_await p->nefes();

  // 11. Signs on the far wall.
  {
    auto yellow = _flat(Color::html("#c9a227"), 0.6f, 0.2f);
    const float yaw = -kPi * 0.5f;
    Dunya::levha(root, "KOŞMAK YASAKTIR", {x1 - 0.015f, 1.75f, 9.0f}, yaw, {0.62f, 0.42f}, yellow,
                 Color::html("#141414"), 70);
    Dunya::levha(root, "SESSİZLİK", {x1 - 0.015f, 1.8f, -9.0f}, yaw, {0.7f, 0.24f}, m("stripe"),
                 Color::html("#e9d9b0"), 70);
    Dunya::levha(root, "SAYIM 22:00", {x1 - 0.015f, 1.75f, -21.0f}, yaw, {0.5f, 0.42f}, yellow,
                 Color::html("#141414"), 70);
  }

  // 12. Props.
  std::vector<eng::Node3D*> kameralar;
  kameralar.push_back(model("security_camera_02", {x0 + 0.35f, H - 0.45f, zmax - 3.2f}, kPi, 0.75f, NAN, root));
  kameralar.push_back(model("security_camera_02", {x1 - 0.35f, H - 0.45f, zmin + 2.4f}, 0.0f, 0.75f, NAN, root));
  model("utility_box_01", {x1 - 0.22f, 0.0f, -15.0f}, -kPi * 0.5f, 0.75f, NAN, root);
  solid({0.45f, 1.3f, 0.7f}, {x1 - 0.22f, 0.65f, -15.0f}, -kPi * 0.5f, root);
  model("WetFloorSign_01", {x1 - 0.55f, 0.0f, 6.9f}, -kPi * 0.5f + 0.4f, 1.0f, NAN, root);
  solid({0.35f, 0.65f, 0.35f}, {x1 - 0.55f, 0.32f, 6.9f}, -kPi * 0.5f + 0.4f, root);
  if (p) co_await p->nefes();

  // 13. Decals, always drawn in the same order from the same seed.
  std::vector<Vec3> birikintiler;
  {
    const struct {
      float x, z, s;
    } su[] = {{cx + 0.3f, -21.0f, 2.2f}, {cx - 0.4f, -12.6f, 1.6f}, {cx + 0.6f, -4.2f, 1.2f},
              {x1 - 0.9f, 6.4f, 1.8f},   {cx - 0.2f, 11.4f, 2.4f},  {cx + 0.2f, 19.5f, 1.5f}};
    for (const auto& d : su) {
      const float yaw = r(0.0f, 2.0f * kPi);
      Dunya::leke_zemin(root, "su", {d.x, 0.0f, d.z}, {d.s, 0.7f * d.s}, yaw);
      birikintiler.emplace_back(d.x, 0.0f, d.z);
    }
    for (int i = 0; i < 14; ++i) {
      const float x = i % 2 == 0 ? x0 + 0.45f : x1 - 0.45f;
      const float z = r(-26.0f, 25.0f);
      const float f = r(0.8f, 1.5f);
      const float yaw = r(0.0f, 2.0f * kPi);
      Dunya::leke_zemin(root, "kir", {x, 0.0f, z}, {1.4f * f, 1.0f * f}, yaw, Color(1, 1, 1, 0.8f));
    }
    for (int i = 0; i < 5; ++i) {
      const float x = cx + r(-0.8f, 0.8f);
      const float z = r(-25.0f, 24.0f);
      const float yaw = r(0.0f, 2.0f * kPi);
      Dunya::leke_zemin(root, "catlak", {x, 0.0f, z}, {1.3f, 1.3f}, yaw);
    }
    for (float z : {-21.0f, -9.0f, 3.0f, 15.0f, 21.0f})
      Dunya::leke_duvar(root, "pas", {x1 - 0.01f, 2.2f, z + r(-0.3f, 0.3f)}, {-1, 0, 0}, {0.7f, 1.9f});
    for (float z : lamp_z) {
      const float y = r(0.6f, 2.0f);
      const float dz = r(-1.6f, 1.6f);
      Dunya::leke_duvar(root, "catlak", {x0 + 0.01f, y, z + dz}, {1, 0, 0}, {0.9f, 0.9f}, Color(1, 1, 1, 0.7f));
    }
  }
  if (p) co_await p->adim(0.25);
  if (p) co_await p->nefes();

  // 14. Fake ambient occlusion, one mesh.
  if (p) co_await p->nefes();
  {
    const float o = 0.024f;
    std::vector<Dunya::Kenar> e;
    auto run = [&](float x, float y, const Vec3& dir, float width, float a = -1e9f, float b = 1e9f) {
      const float z0 = a < -1e8f ? zmin : a, z1 = b > 1e8f ? zmax : b;
      e.push_back({{x, y, z0}, {x, y, z1}, dir, width});
    };
    run(x0 + o, 0.004f, {1, 0, 0}, 0.4f);
    run(x1 - o, 0.004f, {-1, 0, 0}, 0.4f);
    run(x1 - o, 0.004f, {0, 1, 0}, 0.32f);
    run(x0 + 0.004f, H - 0.004f, {0, -1, 0}, 0.5f);
    run(x1 - 0.004f, H - 0.004f, {0, -1, 0}, 0.5f);
    run(x0 + 0.004f, H - 0.004f, {1, 0, 0}, 0.45f);
    run(x1 - 0.004f, H - 0.004f, {-1, 0, 0}, 0.45f);
    for (const eng::Vec2& s : segs) run(x0 + o, 0.004f, {0, 1, 0}, 0.32f, s.x, s.y);
    const std::vector<Dunya::Leke> blobs = {{{x1 - 0.24f, 0.0f, -15.0f}, 0.36f, 0.5f, 0.0f, 0.25f},
                                            {{x1 - 0.55f, 0.0f, 6.9f}, 0.32f, 0.3f, 0.4f, 0.4f},
                                            {{4.7f, 0.0f, zmax - 1.15f}, 1.1f, 1.35f, 0.0f, 0.35f}};
    if (auto* ao = Dunya::ao_ag(root, e, 0.55f, blobs)) ao->set_name("KoridorAO");
  }
  if (p) co_await p->nefes();

  // 15. The extras and the ambient-life node; the effect pool gets its sets while the curtain is up.
  Dunya::Canlilik* life = Dunya::koridor_ekleri(this, root, x0, x1, H, lambalar, kul, kameralar, birikintiler);
  if (p) co_await p->nefes();

  // 16. The static meshes merged by material. The lit lamps' glass changes with their light and
  // the cameras' LED glows blink, so those stay apart.
  {
    std::vector<eng::Node*> held;
    for (eng::Light3D* l : lambalar)
      if (auto* lamp = dynamic_cast<LambaIsigi*>(l))
        for (const auto& y : lamp->yuzeyler)
          if (y.mesh) held.push_back(y.mesh.get());
    if (life)
      for (const auto& led : life->ledler)
        if (led) held.push_back(led.get());
    Dunya::birlestir(shell, {}, true, KORIDOR_PARCA);
    Dunya::birlestir(root, held, true, KORIDOR_PARCA);
  }
  if (p) co_await p->nefes();
  Efekt::hazirla(this);
  if (p) co_await p->nefes();

  // 17. The reflection probe, captured once now that the corridor stands.
  auto* pr = make_child<eng::ReflectionProbe>("KoridorProbu");
  pr->size = Vec3(w, H, zmax - zmin);
  pr->set_position({cx, H * 0.5f, 0.0f});
  pr->update_mode = eng::ReflectionProbe::UpdateMode::ONCE;
  pr->box_projection = true;
  pr->interior = true;
  pr->intensity = 0.9f;
  pr->set_visible(Dunya::seviye >= 1);
  probe = pr;
}
