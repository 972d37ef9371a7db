// The great escape's tunnel rebuild. Prints three lines:
//   kacis_tunel_ms <squares> <ms>   for 50, 200 and 500 dug squares: the thread's CPU time of one
//                                   whole rebuild (every mesh, the grate bars, the supports and
//                                   the collision shape made ready for queries; no GL needed), the
//                                   median of five rebuilds
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/bench_world.h"
#include "engine/core/tree.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/shape.h"
#include "scripts/modlar/kacis_ui.h"

namespace {

// `n` dug squares as a game leaves them: runs west along every other line from under the cells
// to past the fence, joined at their east ends, over the foundation's grates, bricks and rocks.
void dig(KacisUI& m, int n) {
  m._kazilan.clear();
  const int genislik = KacisUI::SINIR_X1 - KacisUI::SINIR_X0;  // squares along one run
  for (int i = 0; i < n; ++i) {
    const int satir = i / (genislik + 1), k = i % (genislik + 1);
    const int z = KacisUI::SINIR_Z0 + 1 + satir * 2;
    if (k == genislik) m._kazilan.insert(KacisUI::anahtar(KacisUI::SINIR_X1 - 1, z + 1));  // the joint
    else m._kazilan.insert(KacisUI::anahtar(KacisUI::SINIR_X1 - 1 - k, z));
  }
}

}  // namespace

int main() {
  bench::use_build_assets();
  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());
  w->_make_materials();
  auto* m = w->add_child(std::make_unique<KacisUI>());
  m->w = w;
  for (int z = KacisUI::SINIR_Z0; z <= KacisUI::SINIR_Z1; z += 5) m->_izgara.push_back(z);
  for (int z = KacisUI::SINIR_Z0 + 2; z <= KacisUI::SINIR_Z1; z += 7) m->_tugla.push_back(z);
  for (int z = KacisUI::SINIR_Z0; z <= KacisUI::SINIR_Z1; z += 3) m->_kaya.insert(KacisUI::anahtar(-4 - (z & 7), z));
  m->_tunel_hazirla();
  for (int n : {50, 200, 500}) {
    dig(*m, n);
    std::vector<double> runs;
    for (int run = 0; run < 6; ++run) {
      const double c0 = bench::thread_cpu_ms();
      m->_tunel_kur();
      // The shape's triangle tree is built on first use; a rebuild pays for it before the next step.
      if (m->_tunel_govde)
        for (int i = 0; i < m->_tunel_govde->get_child_count(); ++i)
          if (auto* c = dynamic_cast<eng::CollisionShape3D*>(m->_tunel_govde->get_child(i)))
            if (c->get_shape()) (void)c->get_shape()->make_instance(eng::Vec3(1.0f));
      const double ms = bench::thread_cpu_ms() - c0;
      if (run > 0) runs.push_back(ms);  // the first warms the material cache
      tree.iteration(1.0 / 60.0);       // frees the previous build
    }
    std::printf("kacis_tunel_ms %d %.3f\n", n, bench::median(runs));
  }
  return 0;
}
