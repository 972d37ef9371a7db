// What the face rigs cost per frame: eight lively characters of both bodies within 4 m of a
// camera, all talking ("canli_konus=1"), timed by the modifiers themselves ("canli_olc=1") for
// 600 frames, headless. Besides the modifiers' own "[canli_olc]" lines it prints, last:
//   canli_duzenleyici_ms <ms>   the modifier passes of all characters, average per frame
//   canli_surec_ms <ms>         their per-frame steps, average per frame
//   canli_etkin <n>             modifiers active at the end
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "bench/bench_kit.h"
#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/render/camera3d.h"
#include "scripts/avatar/canlilik.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"

int main() {
  bench::use_build_assets();
  eng::UserArgs::set_user_args({"canli_konus=1", "canli_olc=1"});
  Canlilik::_ayarlari_oku();
  ModelBody::onbellek_hazirla();

  eng::SceneTree tree;
  auto* cam = tree.get_root()->make_child<eng::Camera3D>("cam");
  cam->look_at_from_position(eng::Vec3(0, 1.6f, 0), eng::Vec3(0, 1.5f, -1));
  cam->make_current();
  // A half ring in front of the camera, 2 to 3.5 m away, every figure facing it.
  const float pi = eng::PI<float>;
  for (int i = 0; i < 8; ++i) {
    auto m = std::make_unique<ModelBody>();
    m->look = Catalog::sanitize({{"govde", i % 2 ? "kadin" : "erkek"}, {"sakal", i % 3 ? "yok" : "sakal"}});
    const float a = -0.45f * pi + 0.9f * pi * float(i) / 7.0f, r = 2.0f + 0.2f * float(i % 4) * 2.5f;
    const eng::Vec3 at(r * std::sin(a), 0, -r * std::cos(a));
    m->set_position(at);
    m->set_rotation(eng::Vec3(0, std::atan2(at.x, at.z), 0));  // its -z toward the camera
    tree.get_root()->add_child(std::move(m));
  }
  // The first frames build the rigs and wake them; the run starts once they are all awake.
  for (int f = 0; f < 60; ++f) tree.iteration(1.0 / 60.0);
  Canlilik::Olcum& o = Canlilik::_olc();
  o.toplam_uygula_us = o.toplam_surec_us = o.toplam_kare = 0;
  for (int f = 0; f < 600; ++f) tree.iteration(1.0 / 60.0);
  const double frames = o.toplam_kare > 0 ? double(o.toplam_kare) : 1.0;
  int etkin = 0;
  for (const Canlilik* c : Canlilik::_hepsi) etkin += c->is_active() ? 1 : 0;
  std::printf("canli_duzenleyici_ms %.4f\n", double(o.toplam_uygula_us) / 1000.0 / frames);
  std::printf("canli_surec_ms %.4f\n", double(o.toplam_surec_us) / 1000.0 / frames);
  std::printf("canli_etkin %d\n", etkin);
  std::fflush(stdout);
  return 0;
}
