#include "scripts/dunya.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/tree.h"
#include "engine/core/node3d.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/light3d.h"
#include "engine/render/viewport.h"
#include "scripts/main.h"

// Stand-in: the tier is stored and shadows follow the governor's switch; the material twins and
// the group visibility rules come with the material set.
void Dunya::apply_quality(Main* w, int level) {
  seviye = std::clamp(level, 0, 2);
  if (!w || !w->get_tree()) return;
  eng::SceneTree* t = w->get_tree();
  for (eng::Node* n : t->get_nodes_in_group("kalite_yuksek"))
    if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(seviye >= 1);
  for (eng::Node* n : t->get_nodes_in_group("kalite_ultra"))
    if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(seviye >= 2);
  for (eng::Node* n : t->get_nodes_in_group("golge_isik"))
    if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = seviye >= 1 && !golge_kapali;
}

double Dunya::olcek(double taban) { return std::clamp(taban * oto_carpan, 0.25, 2.0); }

void Dunya::golge_kes(Main* w) {
  if (!golge_kapali || !w) return;
  std::vector<eng::Node*> stack{w};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = false;
    for (eng::Node* c : n->get_children()) stack.push_back(c);
  }
}

void Dunya::malzeme_ciftleri(Main*, int) { diger_.clear(); }

std::vector<Dunya::MaterialPtr> Dunya::diger_kalite_malzemeleri() { return diger_; }

eng::Node* Dunya::_grp(eng::Node* n, const std::string& group) {
  if (n && !group.empty()) n->add_to_group(group);
  return n;
}

std::shared_ptr<eng::Texture> Dunya::_radial_tex() {
  static std::shared_ptr<eng::Texture> tex = [] {
    auto g = eng::Gradient::create({0.0f, 0.18f, 0.5f, 1.0f}, {eng::Color(1, 1, 1, 1), eng::Color(1, 1, 1, 0.55f),
                                                              eng::Color(1, 1, 1, 0.12f), eng::Color(1, 1, 1, 0)});
    return std::static_pointer_cast<eng::Texture>(
        eng::GradientTexture2D::create(g, 128, 128, eng::GradientTexture2D::Fill::RADIAL));
  }();
  return tex;
}
