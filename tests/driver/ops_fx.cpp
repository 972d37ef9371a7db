// The driver's effect and camera commands:
//   {"op":"fx","kind":k,"at":[x,y,z]}      plays one pooled effect under the root scene at a world
//                                          point ("damla" and "patlama" take the floor at y 0):
//                                          {"ev":"fx","ok":bool}
//   {"op":"view","at":[x,y,z],"look":[x,y,z]}
//                                          makes the driver's own camera current at a point, looking
//                                          at another (for pictures of the world): {"ev":"view"}
#include <memory>
#include <string>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/viewport.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

bool point_of(const json& c, const char* key, eng::Vec3& out) { return c.contains(key) && vec3_of(c[key], out); }

void fx(Main* m, const json& c) {
  eng::Vec3 at;
  if (!point_of(c, "at", at)) return error("fx", "fx needs a point at [x, y, z]");
  const std::string k = c.value("kind", "");
  bool ok = Efekt::_havuz(m) != nullptr;
  if (k == "kivilcim") Efekt::kivilcim(m, at);
  else if (k == "namlu") Efekt::namlu(m, eng::Transform3D(eng::Basis(1.0f), at));
  else if (k == "toz") Efekt::toz(m, at);
  else if (k == "damla") Efekt::damla(m, at, 0.0f);
  else if (k == "nefes") Efekt::nefes(m, at, eng::Vec3(0, 0, -1));
  else if (k == "patlama") ok = Efekt::patlama(m, at, 0.0f) != nullptr && ok;
  else return error("fx", "unknown effect kind");
  emit({{"ev", "fx"}, {"ok", ok}});
}

void view(Context& ctx, Main* m, const json& c) {
  eng::Vec3 at, look;
  if (!point_of(c, "at", at) || !point_of(c, "look", look)) return error("view", "view needs points at and look");
  // A camera of the driver's own, so that no rig or tween of the game carries it away.
  auto* cam = dynamic_cast<eng::Camera3D*>(m->find_child("DriverKamera", false));
  if (!cam) {
    cam = m->make_child<eng::Camera3D>("DriverKamera");
    cam->fov = 62.0f;
  }
  cam->make_current();
  cam->look_at_from_position(at, look);
  auto frames = std::make_shared<int>(0);
  ctx.tree.add_poll([frames](double) {
    if (++*frames < 2) return false;
    emit({{"ev", "view"}});
    return true;
  });
}

}  // namespace

void register_fx_ops() {
  add_op("fx", [](Context&, Main* m, const json& c) { fx(m, c); });
  add_op("view", [](Context& ctx, Main* m, const json& c) { view(ctx, m, c); });
}

}  // namespace driver
