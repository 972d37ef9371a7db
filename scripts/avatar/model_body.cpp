/*
 * Builds a character from a JSON look, then picks its clip every frame. _build imports an outfit,
 * swaps in a head cut from a second model, closes the neck with a collar, folds skinned parts
 * together to save draws, and hooks up the clip library. Hair, hat, beard and tattoo follow in a
 * deferred call that checks the skeleton is still the current one. Meshes, head data, pictures and
 * clips go through caches keyed by shape, path or id, and a failed merge is usually cached as
 * well. Materials must be applied before the collar is folded, since the fold compares them.
 */
#include "scripts/avatar/model_body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <typeinfo>

#include "engine/anim/clip_io.h"
#include "engine/anim/imported_mesh_node.h"
#include "engine/anim/model_import.h"
#include "engine/core/math_constants.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/render/decal.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/render/visibility_notifier.h"
#include "scripts/avatar/canlilik.h"
#include "common/catalog.h"
#include "scripts/avatar/aksesuar.h"
#include "scripts/world/dunya.h"
#include "scripts/avatar/hair.h"
#include "scripts/avatar/hats.h"
#include "scripts/avatar/hareketler.h"

namespace {

constexpr float kPi = eng::PI<float>;

// A name that does not resolve comes back unchanged, so a caller has a string to hand to the
// loader either way.
std::string asset(const std::string& rel) {
  auto p = eng::paths::asset_path(rel);
  return p ? *p : rel;
}

bool asset_exists(const std::string& rel) {
  auto p = eng::paths::asset_path(rel);
  return p && eng::paths::file_exists(*p);
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
// The size test comes first because n is unsigned: for a shorter string s.size() - n would wrap to
// a huge offset.
bool ends_with(const std::string& s, const char* end) {
  const std::size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

std::string lower(const std::string& s) { return eng::str::to_lower_ascii(s); }

// Direct children of the skeleton that are skinned mesh nodes, in child order.
std::vector<eng::ImportedMeshInstance3D*> skinned_children(eng::Skeleton3D* skel) {
  std::vector<eng::ImportedMeshInstance3D*> out;
  for (eng::Node* c : skel->get_children())
    if (auto* m = dynamic_cast<eng::ImportedMeshInstance3D*>(c)) out.push_back(m);
  return out;
}

// Parent first, then children, depth first. The callbacks here only change flags or collect
// pointers; one that added or removed children would disturb the list being walked.
void each_node(eng::Node* n, const std::function<void(eng::Node*)>& fn) {
  fn(n);
  for (eng::Node* c : n->get_children()) each_node(c, fn);
}

// The part becomes a direct child of the skeleton, which is where skinned_children and the later
// lookups by name search for it.
eng::ImportedMeshInstance3D* add_part(eng::Skeleton3D* skel, const std::string& name, std::shared_ptr<eng::Mesh> mesh,
                                      std::shared_ptr<eng::Skin> skin) {
  auto* mi = skel->make_child<eng::ImportedMeshInstance3D>(name);
  mi->set_name(name);
  mi->set_mesh(std::move(mesh));
  mi->set_skin(std::move(skin));
  mi->set_skeleton(skel);
  return mi;
}

float horiz(const eng::Vec3& p, const eng::Vec3& axis) { return std::hypot(p.x - axis.x, p.z - axis.z); }

// Numbers 32 equal sectors by angle from +x towards +z. For (0, -1) the angle is a quarter turn
// back, f = -0.25, raised to 0.75, so sector 24. The final modulo catches a tiny negative f that
// rounds up to 1 and would give 32.
int sector_of(float dx, float dz) {
  float f = std::atan2(dz, dx) / (2 * kPi);
  if (f < 0) f += 1;
  int s = static_cast<int>(std::floor(f * 32));
  return ((s % 32) + 32) % 32;
}

// Appends `a`'s vertices and its indices (moved past what `out` held) to `out`; with `alpha` set,
// every vertex colour takes that alpha.
void append_surface(eng::SurfaceArrays& out, const eng::SurfaceArrays& a, std::optional<float> alpha = std::nullopt) {
  // Read before the positions grow: with 100 vertices already held, index 5 of `a` has to become
  // 105.
  const auto base = static_cast<std::uint32_t>(out.positions.size());
  // Streams are appended as they are, so one missing from a single part would put every later
  // part's values on the wrong vertices. Both merges check the streams before they call this.
  auto app = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  app(out.positions, a.positions);
  app(out.normals, a.normals);
  app(out.tangents, a.tangents);
  if (!alpha) {
    app(out.colors, a.colors);
  } else {
    for (eng::Color c : a.colors) {
      c.a = *alpha;
      out.colors.push_back(c);
    }
  }
  app(out.uv, a.uv);
  app(out.bones, a.bones);
  app(out.weights, a.weights);
  app(out.custom0, a.custom0);
  app(out.custom1, a.custom1);
  for (std::uint32_t i : a.indices) out.indices.push_back(i + base);
}

}  // namespace

// --- tables -------------------------------------------------------------------------------------

const std::vector<ModelBody::BodyDef> ModelBody::BODIES = {
    {"erkek", "kiyafet/Male_Peasant.gltf", "kiyafet/Male_Ranger.gltf", "Superhero_Male_FullBody.gltf",
     {"T_Superhero_Male_Ligh.png", "T_Superhero_Male_Dark.png"}, "T_Superhero_Male_Normal.png",
     "T_Superhero_Male_Roughness.png", "kiyafet/T_Regular_Male_Dark_BaseColor.png",
     "kiyafet/T_Regular_Male_Normal.png", "T_Hair_1_BaseColor.png", 0.955f},
    {"kadin", "kiyafet/Female_Peasant.gltf", "kiyafet/Female_Ranger.gltf", "Superhero_Female_FullBody.gltf",
     {"T_Superhero_Female_Light_BaseColor.png", "T_Superhero_Female_Dark_BaseColor.png"},
     "T_Superhero_Female_Normal.png", "T_Superhero_Female_Roughness.png",
     "kiyafet/T_Regular_Female_Dark_BaseColor.png", "kiyafet/T_Regular_Female_Normal.png",
     "T_Hair_2_BaseColor.png", 0.97f},
};

// Each id is both the file stem under karakter/anim and the clip's name in the library. An id
// whose file is absent is skipped, and _play then ignores requests for it.
const std::vector<std::string> ModelBody::ANIMS = {"durma", "yurume", "kosma",  "oturma", "selam", "super",
                                                   "isaret", "omuz",  "alkis", "off",    "selamla", "dans"};
const std::vector<std::string> ModelBody::LOOPS = {"durma", "yurume", "kosma", "oturma"};
// Pairs of clip id and file stem under karakter/anim_ual. The id is what emotes and _process ask
// for; the stem is used only to find the file.
const std::vector<std::pair<std::string, std::string>> ModelBody::UAL = {
    {"dans2", "Dance"},           {"konus", "Idle_Talking"},
    {"comel", "Crouch_Idle"},     {"comel_yuru", "Crouch_Fwd"},
    {"bayil", "Death01"},         {"yumruk", "Punch_Cross"},
    {"buyu", "Spell_Simple_Shoot"}, {"takla", "Roll"},
    {"evet", "Yes"},              {"hayir", "Idle_No"},
    {"kollar", "Idle_FoldArms"},  {"telefon", "Idle_TalkingPhone"},
    {"ic", "Consume"},            {"zombi", "Zombie_Idle"},
    {"gozcu", "Idle_Rail_Call"},  {"firlat", "OverhandThrow"},
    {"sula", "Farm_Watering"},    {"odun", "TreeChopping"},
    {"it", "Push"},               {"sandik", "Chest_Open"},
    {"tamir", "Fixing_Kneeling"}, {"kalk", "LayToIdle"},
    {"ninja", "NinjaJump_Start"},
};
// Seconds after which _process ends the emote. Being listed here also makes _get_library loop the
// clip, so it fills its time: a clip of 1.5 s listed at 4.0 runs two and two thirds times.
const std::map<std::string, double> ModelBody::EMOTE_LEN = {
    {"dans2", 5.0}, {"konus", 4.0}, {"hayir", 2.5}, {"kollar", 4.0}, {"telefon", 4.5},
    {"zombi", 4.0}, {"comel", 4.0}, {"odun", 3.9},  {"it", 4.0},
};
// Clips that _concat joins end to end into one; a file may appear twice in a row. If one file is
// missing the whole combo is left out.
const std::vector<std::pair<std::string, std::vector<std::string>>> ModelBody::COMBOS = {
    {"boks", {"Punch_Jab", "Punch_Jab", "Punch_Cross", "Melee_Hook"}},
    {"kasin", {"Zombie_Scratch", "Zombie_Scratch"}},
};

ModelBody::ModelBody() { set_name("ModelBody"); }

// An unknown id gets the first row, so callers always have a valid row to read.
const ModelBody::BodyDef& ModelBody::body_def(const std::string& id) {
  for (const auto& b : BODIES)
    if (id == b.id) return b;
  return BODIES[0];
}

std::string ModelBody::base_of(const std::string& id) {
  for (const auto& b : BODIES)
    if (id == b.id) return id;
  return "erkek";
}

// Sums the counters of the paths that contain the text, or of all paths when it is empty. The
// counters rise just before a load is tried, so a failed load counts as well.
int ModelBody::import_count(const std::string& path_part) {
  int n = 0;
  for (const auto& [path, count] : _imports)
    if (path_part.empty() || contains(path, path_part.c_str())) n += count;
  return n;
}

// --- assembly -----------------------------------------------------------------------------------

void ModelBody::_build() {
  // The build can run again on a live body: the old rig is released and whatever pointed into it
  // is reset below before anything new is made.
  if (_rig) _rig->queue_free();  // stays drawn until the end of this frame
  auto* rig = make_child<eng::Node3D>("Rig");
  _rig = rig;
  _cloth_mats.clear();
  // _build_cc0 sets the player and the skeleton on its way. Clearing them first lets the check
  // after it tell a failed build from leftovers of the previous one.
  _player = nullptr;
  _skel = nullptr;
  _head = nullptr;  // the new build's head node comes with its head props
  _head_bone = -1;
  // Stays at this height when the outfit has no part ending in _Body or that part's skin has no
  // Spine2 bind.
  _spine2_y = 1.31f;

  // The look may be missing, of another type or incomplete; each field is tested before it is
  // read, because get<std::string>() on another JSON type throws.
  std::string g = look.is_object() && look.contains("govde") && look["govde"].is_string()
                      ? look["govde"].get<std::string>()
                      : "erkek";
  _govde = base_of(g);
  _taban = base_of(_govde);

  std::unique_ptr<eng::Node3D> model = _build_cc0(_govde);
  // On failure the new rig stays empty and nothing below runs, the deferred head props included.
  if (!model || !_skel || !_player) {
    ENG_WARN("model_body: the outfit model of '{}' could not be built", _govde);
    return;
  }
  const float s = body_def(_govde).olcek;
  // Half a turn about y brings the model's +z side round to -z. The row's scale is uniform, so it
  // makes no difference whether it is applied before or after the turn.
  model->set_basis(eng::basis_from_axis_angle(eng::Vec3(0, 1, 0), kPi) * eng::Basis(s));
  rig->add_child(std::move(model));

  // The library's name is the prefix of every clip: _play and _process ask for "vl/" plus the id.
  if (!_player->get_animation_library("vl")) _player->add_animation_library("vl", _get_library());
  _apply_colors();
  _head_bone = _skel->find_bone("mixamorig_Head");

  if (hide_head) {
    // The head bone's scale is written again each time the mixer has applied its clips, so a
    // clip's own pose for that bone does not bring the head back.
    _player->mixer_applied.connect(this, [this] { _fp_pose(); });
    each_node(rig, [](eng::Node* n) {
      if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) g->cast_shadow = eng::ShadowCasting::OFF;
    });
    // The first-person body hides the parts that are all head or collar and trims the head and
    // neck region off the rest. The names are the ones _build_cc0 gave through add_part.
    for (auto* mi : skinned_children(_skel.get())) {
      const std::string& n = mi->get_name();
      if (n == "Bas" || n == "Goz" || n == "Kas" || n == "Yaka") {
        mi->hide();
        continue;
      }
      if (!mi->get_mesh() || !mi->get_skin()) continue;
      // The overrides are read before the mesh is swapped and put back by surface index. That
      // works because _fp_trim walks the surfaces in order; the smaller of the two counts bounds
      // the loop.
      std::vector<std::shared_ptr<eng::Material>> saved;
      for (int i = 0; i < mi->get_mesh()->get_surface_count(); ++i) saved.push_back(mi->get_surface_override_material(i));
      mi->set_mesh(_fp_trim(mi->get_mesh(), mi->get_skin()));
      const int n_s = std::min<int>(static_cast<int>(saved.size()), mi->get_mesh()->get_surface_count());
      for (int i = 0; i < n_s; ++i) mi->set_surface_override_material(i, saved[i]);
    }
    rig->set_visible(!fp_hide);
  }

  // _play ignores an id that is already current. Without this a rebuild during "durma" would leave
  // the new player without a clip.
  _current.clear();
  _play("durma");

  if (!hide_head) {
    auto* vis = rig->make_child<eng::VisibleOnScreenNotifier3D>("Gorunurluk");
    // The box reaches 1.5 to each side and from -0.5 up to 2.7, in rig units. While it is off
    // screen the player is switched off, and it is switched on again when the box comes back.
    vis->aabb = eng::AABB(eng::Vec3(-1.5f, -0.5f, -1.5f), eng::Vec3(3.0f, 3.2f, 3.0f));
    vis->screen_exited.connect(this, [this] { _set_player_active(false); });
    vis->screen_entered.connect(this, [this] { _set_player_active(true); });
    Canlilik::kur(this, _skel.get());
    // Has to follow _apply_colors: _fold_collar compares the override materials of the head and
    // the collar, and gives up while the head has none.
    if (_merge_on) _fold_collar();
  }
  _char_layers(rig);

  // The deferred call carries the skeleton it was made for. If the look changes and _build runs
  // again before the call arrives, _attach_head_props sees that it is no longer _skel and does
  // nothing.
  eng::Ref<eng::Skeleton3D> skel = _skel;
  call_deferred([this, skel] { _attach_head_props(skel); });
}

void ModelBody::_set_player_active(bool on) {
  if (_player) _player->set_active(on);
}

// Returns the model outside the tree, or null if the import, the instance or its skeleton fails.
// On the way it sets _ranger, _skel, _spine2_y and _player, which point into the returned root, so
// the caller has to keep that root alive.
std::unique_ptr<eng::Node3D> ModelBody::_build_cc0(const std::string& id) {
  const BodyDef& row = body_def(id);
  const std::string kiyafet =
      look.is_object() && look.contains("kiyafet") && look["kiyafet"].is_string() ? look["kiyafet"].get<std::string>()
                                                                                  : "turuncu";
  const Catalog::Outfit& recipe = Catalog::outfit(kiyafet);
  _ranger = recipe.model == "ranger";
  const std::string path = std::string("govde/") + (_ranger ? row.ranger : row.giysi);
  // Names this outfit on this body in the mesh caches, for example
  // "govde/kiyafet/Male_Peasant.gltf|erkek".
  const std::string key = path + "|" + id;

  auto imported = eng::load_model(asset(path));
  if (!imported) return nullptr;
  std::unique_ptr<eng::Node3D> root = imported->instantiate();
  if (!root) return nullptr;
  eng::Skeleton3D* skel = root->find_child_of_type<eng::Skeleton3D>(true);
  if (!skel) return nullptr;
  _skel = skel;

  const HeadInfo& info = _head_info(_taban);

  if (skel->find_bone("mixamorig_HeadTop_End") < 0) {
    const int head = skel->find_bone("mixamorig_Head");
    if (head >= 0) {
      // The crown straight above the head joint, carried from model space into the head bone's
      // space by the bind, because a bone's rest is given relative to its parent.
      const eng::Vec3 at = info.bind.xform(eng::Vec3(info.head.x, info.top, info.head.z));
      const int b = skel->add_bone("mixamorig_HeadTop_End", head, eng::Transform3D(eng::Basis(1.0f), at));
      // Puts the new bone's pose on its rest, so it stands at the crown from the start.
      skel->reset_bone_pose(b);
    }
  }

  const std::string sapka =
      look.is_object() && look.contains("sapka") && look["sapka"].is_string() ? look["sapka"].get<std::string>() : "yok";
  const bool hood = sapka == "kapuson";

  eng::ImportedMeshInstance3D* body = nullptr;
  // skinned_children returns its own list, so parts can be taken off the skeleton while this loop
  // runs.
  for (eng::ImportedMeshInstance3D* mi : skinned_children(skel)) {
    const std::string name = mi->get_name();
    // Shoulder plates are dropped from every outfit; an outfit's hood stays only when the look's
    // hat is "kapuson".
    if (contains(name, "Pauldron") || (contains(name, "Hood") && !hood)) {
      skel->remove_child(mi);
      continue;
    }
    // This has to precede the merges below, which refuse a mesh without the colours and the two
    // custom streams that _prepared adds.
    if (mi->get_mesh()) mi->set_mesh(_prepared(mi->get_mesh(), key));
    if (ends_with(name, "_Body")) {
      body = mi;
      if (mi->get_skin())
        if (auto b = _bind_of(*mi->get_skin(), "mixamorig_Spine2")) _spine2_y = b->affine_inverse().origin.y;
    }
  }

  // The skinned parts `takes` picks, folded by `merge` into the body's mesh, and gone as parts.
  auto fold_into_body = [&](auto takes, auto merge) {
    std::vector<eng::ImportedMeshInstance3D*> parts;
    for (eng::ImportedMeshInstance3D* mi : skinned_children(skel))
      if (mi != body && takes(mi->get_name())) parts.push_back(mi);
    // The parts leave the skeleton only when a merged mesh came back. With null they go on drawing
    // by themselves, so a refused merge costs draws and not geometry.
    if (MeshPtr merged = merge(parts)) {
      body->set_mesh(merged);
      for (auto* p : parts) skel->remove_child(p);
    }
  };

  // Belt and bracers join the body first, so the later outfit merge takes them along as part of
  // the body's own surface.
  if (_ranger && body)
    fold_into_body([](const std::string& n) { return contains(n, "Belt") || contains(n, "Bracer"); },
                   [&](const auto& parts) { return _merged_skinned(body, parts, key); });

  // The other outfit model has no hood to keep, so one is borrowed from the ranger model of the
  // same body. It stays a part of its own under the name "Kapuson".
  if (hood && !_ranger) {
    Part p = _ranger_part(_taban, "Hood");
    if (p) add_part(skel, "Kapuson", _prepared(p.mesh, "kapuson|" + _taban), p.skin);
  }

  if (info.bas) add_part(skel, "Bas", info.bas.mesh, info.bas.skin);
  if (info.goz) add_part(skel, "Goz", info.goz.mesh, info.goz.skin);
  if (info.kas) add_part(skel, "Kas", info.kas.mesh, info.kas.skin);

  // The band reads the neckline from the body's first surface, so it is made before legs, feet and
  // hood are merged into that surface. Its cache key does not mention the hood, so a neckline
  // measured on a hooded mesh would also be served to bare-headed builds.
  if (body)
    if (Part band = _collar_band(key, info, body)) add_part(skel, "Yaka", band.mesh, band.skin);

  // The legs and feet wear the body's cloth material with their own colours and patterns picked
  // per vertex: one skinned mesh, one draw, for the three. A ranger's own hood wears the same
  // cloth and joins them.
  const bool ranger_hood = _ranger && hood;
  // With a ranger hood in the merge the key gets "|kapuson", so hooded and bare-headed versions of
  // one outfit do not share a cached mesh.
  if (body && _merge_on)
    fold_into_body(
        [&](const std::string& n) {
          return ends_with(n, "_Legs") || ends_with(n, "_Feet") || (ranger_hood && ends_with(n, "_Hood"));
        },
        [&](const auto& parts) { return _merged_outfit(body, parts, ranger_hood ? key + "|kapuson" : key); });

  auto* player = root->make_child<eng::AnimationPlayer>();
  _player = player;
  return root;
}

// Moves drawable nodes from layer bit 0 to CHAR_LAYER and keeps their other bits, such as
// DECAL_LAYER. Nodes without bit 0 are left alone, and decals keep their own mask. It runs once on
// the rig and again after the head props, which arrive later.
void ModelBody::_char_layers(eng::Node* node) {
  if (!node) return;
  each_node(node, [](eng::Node* n) {
    auto* v = dynamic_cast<eng::VisualInstance3D*>(n);
    if (!v || dynamic_cast<eng::Decal*>(n)) return;
    const std::uint32_t m = v->get_layer_mask();
    if (m & 1u) v->set_layer_mask((m & ~1u) | CHAR_LAYER);
  });
}

void ModelBody::onbellek_hazirla() {
  _get_library();
  for (const auto& b : BODIES) _head_info(b.id);
  // Stored last, so whoever reads true finds the clip library and the head data of each body
  // already in the caches.
  hazir_.store(true);
}

// --- head props ----------------------------------------------------------------------------------

const std::vector<std::string> ModelBody::CARD_STYLES = {"kisa", "uzun", "atkuyrugu", "kivircik"};

// Region and size for each tattoo. On the face and head the size is the picture's height, for a
// head 0.155 wide; on the hand it is the picture's width.
const std::map<std::string, ModelBody::TattooPlace> ModelBody::TATTOO_PLACE = {
    {"gozyasi", {"yuz", 0.026f}}, {"kalp", {"el", 0.07f}},      {"kafatasi", {"el", 0.07f}},
    {"gul", {"kafa", 0.075f}},    {"orumcek", {"kafa", 0.08f}}, {"kartal", {"kafa", 0.095f}},
    {"ejderha", {"kafa", 0.095f}}, {"kaplan", {"kafa", 0.09f}},
};
// Only the ids whose drawing has a different file name; the others use the id itself.
const std::map<std::string, std::string> ModelBody::TATTOO_FILE = {{"orumcek", "orumcek_agi"}};

namespace {
std::string look_text(const nlohmann::json& look, const char* key, const char* fallback) {
  return look.is_object() && look.contains(key) && look[key].is_string() ? look[key].get<std::string>() : fallback;
}
bool listed(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}
// Climbs from the node's parent up to `stop`, which is not tested itself; neither is the node.
bool under_bone_attachment(eng::Node* n, eng::Node* stop) {
  for (eng::Node* p = n->get_parent(); p && p != stop; p = p->get_parent())
    if (dynamic_cast<eng::BoneAttachment3D*>(p)) return true;
  return false;
}
}  // namespace

// Order matters here. The profiles come before hair and hat, the hair before the hat that is
// fitted to its box, and the merges after the props are hung. Hiding, shadows and layers come last
// so that they reach the merged meshes too.
void ModelBody::_attach_head_props(eng::Ref<eng::Skeleton3D> skel_ref) {
  eng::Skeleton3D* skel = skel_ref.get();
  if (!skel || skel != _skel.get() || skel->find_bone("mixamorig_Head") < 0) return;
  auto* att = skel->make_child<eng::BoneAttachment3D>();
  att->set_name("BasEki");
  att->set_bone_name("mixamorig_Head");
  const HeadInfo info = _head_info(_taban);
  auto* head = att->make_child<eng::Node3D>("BasDugumu");
  // _frame_model places the head frame in model space and the bind carries it into the head bone's
  // space. Children of this node can therefore be given in head-frame units and follow the bone.
  head->set_transform(info.bind * _frame_model(info));
  _head = head;

  const eng::Color colour = [&] {
    const int i = look.is_object() && look.contains("sac_renk") && look["sac_renk"].is_number_integer()
                      ? look["sac_renk"].get<int>()
                      : 0;
    const auto& t = Catalog::HAIR_COLORS;
    // An index below zero gives the first colour and one past the end the last: in a list of 8, -3
    // picks 0 and 12 picks 7.
    return eng::Color::html(std::string(t[std::clamp<std::size_t>(static_cast<std::size_t>(std::max(i, 0)), 0, t.size() - 1)]));
  }();
  // Every body's head is fitted before Hair::use selects this one; a base that already has a
  // profile costs only a lookup.
  for (const auto& b : BODIES) _ensure_profile(b.id);
  Hair::use(_taban);

  const std::string sapka = look_text(look, "sapka", "yok");
  const std::string sac = look_text(look, "sac", "kisa");
  // The hood hides any hair. Another hat hides it only if the hat is not in OPEN and the style is
  // in HIDDEN_HAIR, so a style outside that list is built even under a closed hat.
  const bool covered = sapka == "kapuson" ||
                       (sapka != "yok" && !listed(Hats::OPEN, sapka) && listed(Hats::HIDDEN_HAIR, sac));
  // Hidden hair leaves an all-zero box, which makes the hat fit the bare head.
  _hair_box = covered ? eng::AABB() : _build_hair(head, sac, colour);
  Hats::build(head, sapka, _hair_box);
  _apply_tattoo();
  const std::string sakal = look_text(look, "sakal", "yok");
  if (sakal != "yok") Hair::build_beard_any(head, sakal, colour, true);
  Aksesuar::build(head, skel, look_text(look, "aksesuar", "yok"), info);

  _merge_rigid(head);
  // Other props hang on their own bone attachments. The exact type test picks plain grouping nodes
  // only, so a mesh or a decal placed directly on a bone is passed over.
  for (eng::Node* c : skel->get_children())
    if (dynamic_cast<eng::BoneAttachment3D*>(c))
      for (eng::Node* g : c->get_children())
        if (typeid(*g) == typeid(eng::Node3D)) _merge_rigid(g);

  if (hide_head) {
    head->hide();
    // The first-person body casts no shadow, the props on its bones included.
    each_node(skel, [](eng::Node* n) {
      if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) g->cast_shadow = eng::ShadowCasting::OFF;
    });
  }
  // _build set the layers before these props existed, so they are set once more over the whole
  // body.
  _char_layers(this);
}

namespace {
// The static merge leaves see-through props apart, since the renderer sorts them one by one by
// depth. Siblings of one see-through material under one plain node (the two lenses of a pair of
// glasses) are layers of one colour, which blend alike in either order: they go as one mesh.
void merge_clear_siblings(eng::Node* root) {
  // Parents are gathered before anything changes, because merging adds and removes children and
  // would disturb a walk in progress.
  std::vector<eng::Node*> parents{root};
  each_node(root, [&](eng::Node* n) {
    if (n != root && typeid(*n) == typeid(eng::Node3D)) parents.push_back(n);
  });
  for (eng::Node* parent : parents) {
    std::map<const eng::Material*, std::vector<eng::MeshInstance3D*>> groups;
    for (eng::Node* c : parent->get_children()) {
      // A node with children or in a scene group is left alone: the original is removed after the
      // merge, and both would go with it.
      if (typeid(*c) != typeid(eng::MeshInstance3D) || c->get_child_count() > 0 || !c->get_groups().empty()) continue;
      auto* mi = static_cast<eng::MeshInstance3D*>(c);
      const auto& mesh = mi->get_mesh();
      // Blended alone: a depth pre-pass would hide one layer behind the other within one mesh.
      const auto* sm = dynamic_cast<const eng::StandardMaterial3D*>(mi->material_override.get());
      // A merged node carries one material and a few draw settings. A mesh with an overlay, a
      // second pass, its own transparency, a cull margin or a surface override has something the
      // merge would lose, so it stays apart.
      if (!mi->is_visible() || !mesh || mesh->get_surface_count() != 1 || !sm ||
          sm->transparency != eng::Transparency::ALPHA || sm->next_pass || mi->material_overlay || mi->transparency > 0 ||
          mi->extra_cull_margin > 0 || mi->get_surface_override_material(0))
        continue;
      const eng::SurfaceArrays& a = mesh->surface_get_arrays(0);
      // Skinned surfaces and surfaces with detail levels are left out, since the merged mesh is
      // built with neither.
      if (a.primitive != eng::PrimitiveType::TRIANGLES || !a.bones.empty() || !mesh->surface(0).lods.empty()) continue;
      groups[mi->material_override.get()].push_back(mi);
    }
    for (auto& [mat, members] : groups) {
      eng::MeshInstance3D* first = members.front();
      // The first member sets the terms. Siblings that differ in shadow, layers, range or lod bias
      // leave the group and keep drawing alone: of three lenses where the third casts no shadow,
      // the first two merge.
      std::erase_if(members, [first](const eng::MeshInstance3D* m) {
        return m->cast_shadow != first->cast_shadow || m->get_layer_mask() != first->get_layer_mask() ||
               m->visibility_range_end != first->visibility_range_end ||
               m->visibility_range_end_margin != first->visibility_range_end_margin || m->lod_bias != first->lod_bias;
      });
      if (members.size() < 2) continue;
      std::vector<eng::MeshPart> parts;
      // Each mesh goes in with its local transform, because the merged node sits under the same
      // parent with no transform of its own.
      for (eng::MeshInstance3D* m : members) parts.push_back({&m->get_mesh()->surface_get_arrays(0), m->get_transform()});
      eng::SurfaceArrays merged = eng::merge_surfaces(parts);
      auto mesh = eng::ArrayMesh::create();
      if (mesh->add_surface(std::move(merged), nullptr, false) < 0) continue;
      auto* out = parent->make_child<eng::MeshInstance3D>("BirlesikSaydam");
      out->set_mesh(mesh);
      out->material_override = first->material_override;
      out->cast_shadow = first->cast_shadow;
      out->set_layer_mask(first->get_layer_mask());
      out->visibility_range_end = first->visibility_range_end;
      out->visibility_range_end_margin = first->visibility_range_end_margin;
      out->lod_bias = first->lod_bias;
      // The originals go only now, after the merged node is in place; a failed add_surface above
      // leaves them as they were.
      for (eng::MeshInstance3D* m : members) parent->remove_child(m);
    }
  }
}
}  // namespace

// The general merge runs first and passes see-through props by; the second step then joins those
// that share a material under one parent.
void ModelBody::_merge_rigid(eng::Node* root) {
  if (!_merge_on) return;
  Dunya::birlestir(root);
  merge_clear_siblings(root);
}

// The decal's y axis is the surface normal, its z axis points against `up` within the surface, and
// x completes the frame. Normal (1, 0, 0) with up (0, 1, 0) gives z = (0, -1, 0) and x = (0, 0,
// -1). `up` must not be parallel to the normal, or nothing is left of it to normalise.
eng::Basis ModelBody::_decal_basis(const eng::Vec3& normal, const eng::Vec3& up) {
  const eng::Vec3 y = glm::normalize(normal);
  const eng::Vec3 z = glm::normalize(-(up - y * glm::dot(up, y)));
  const eng::Vec3 x = glm::normalize(glm::cross(y, z));
  return eng::Basis(x, y, z);
}

void ModelBody::_apply_tattoo() {
  const std::string id = look_text(look, "dovme", "yok");
  auto place = TATTOO_PLACE.find(id);
  if (id == "yok" || place == TATTOO_PLACE.end() || !_rig || !_skel) return;
  auto tex = ink_texture(id);
  if (!tex) return;
  // Marks the body's own meshes as the ones the decal may draw on, since its cull mask is
  // DECAL_LAYER. Whatever hangs on a bone attachment (hair, hat, accessories) is passed over, and
  // so are eyes and brows, so the ink stays off them.
  each_node(_rig.get(), [this](eng::Node* n) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
    if (!mi || n == _head.get() || under_bone_attachment(n, _rig.get())) return;
    if (n->get_name() == "Goz" || n->get_name() == "Kas") return;
    mi->set_layer_mask(mi->get_layer_mask() | DECAL_LAYER);
  });
  // Height over width; a picture of no width counts as square and avoids the division by zero.
  const float aspect = tex->get_width() > 0 ? static_cast<float>(tex->get_height()) / tex->get_width() : 1.0f;
  auto make = [&](eng::Node3D* parent) {
    auto* d = parent->make_child<eng::Decal>("Dovme");
    d->texture_albedo = tex;
    d->cull_mask = DECAL_LAYER;
    d->normal_fade = 0.35f;
    d->upper_fade = d->lower_fade = 0.05f;
    return d;
  };
  const std::string region = place->second.region;
  const float size = place->second.size;
  if (region == "yuz" || region == "kafa") {
    if (!_head) return;
    // Scales the table's sizes with the head's width. A head 0.186 wide gives k = 1.2, so the
    // 0.026 of "gozyasi" becomes 0.0312.
    const float k = (Hair::_head_max.x - Hair::_head_min.x) / 0.155f;
    const float s = size * k;
    // A direction from the head frame's origin: mostly forward (-z) and a little to +x for the
    // face, nearly straight to +x for the head. radius_at gives the distance at which that
    // direction meets the head, and the decal is centred there.
    const eng::Vec3 axis = glm::normalize(region == "yuz" ? eng::Vec3(0.3f, 0.1f, -1.0f) : eng::Vec3(1.0f, 0.12f, 0.15f));
    eng::Decal* d = make(_head.get());
    d->size = eng::Vec3(s / aspect, (region == "yuz" ? 0.05f : 0.06f) * k, s);
    d->set_transform(eng::Transform3D(_decal_basis(axis, eng::Vec3(0, 1, 0)), axis * Hair::radius_at(axis)));
    return;
  }
  const int hand = _skel->find_bone("mixamorig_RightHand"), mid = _skel->find_bone("mixamorig_RightHandMiddle1");
  if (hand < 0 || mid < 0) return;
  const eng::Transform3D sk = _skel->get_global_transform();
  // Rest poses are used and not the current ones, so the tattoo lands on the same spot whatever
  // clip is playing when it is made.
  const eng::Transform3D hand_w = sk * _skel->get_bone_global_rest(hand), mid_w = sk * _skel->get_bone_global_rest(mid);
  // A little past halfway from the wrist joint to the base of the middle finger. The picture's top
  // points along that same line.
  const eng::Vec3 centre = hand_w.origin + 0.55f * (mid_w.origin - hand_w.origin);
  const eng::Transform3D world(_decal_basis(eng::Vec3(0, 1, 0), mid_w.origin - hand_w.origin), centre);
  auto* att = _skel->make_child<eng::BoneAttachment3D>();
  att->set_name("DovmeEki");
  att->set_bone_name("mixamorig_RightHand");
  eng::Decal* d = make(att);
  d->size = eng::Vec3(size, 0.08f, size * aspect);
  // The placement was worked out in world space; the inverse of the hand's rest makes it local to
  // the attachment, which then carries it along with the hand.
  d->set_transform(hand_w.affine_inverse() * world);
}

std::shared_ptr<eng::ImageTexture> ModelBody::ink_texture(const std::string& id) {
  // Ids reach here from the account server's offers and rewards: only catalog tattoos name files.
  if (!TATTOO_PLACE.count(id)) return nullptr;
  // A picture comes from the cache, then from a baked file, and last from ink_uret, which computes
  // it from the drawing.
  if (auto it = _ink.find(id); it != _ink.end()) return it->second;
  std::shared_ptr<eng::ImageTexture> tex;
  const std::string baked = "pisir/murekkep_" + id + ".png";
  if (asset_exists(baked))
    if (auto img = eng::Image::load(asset(baked))) tex = eng::ImageTexture::create(std::move(*img));
  if (!tex)
    if (auto img = ink_uret(id)) tex = eng::ImageTexture::create(std::move(*img));
  if (tex) _ink[id] = tex;  // a failure is tried again next time
  return tex;
}

std::optional<eng::Image> ModelBody::ink_uret(const std::string& id) {
  if (!TATTOO_PLACE.count(id)) return std::nullopt;
  auto f = TATTOO_FILE.find(id);
  const std::string rel = "dovme/dovme_" + (f != TATTOO_FILE.end() ? f->second : id) + ".png";
  if (!asset_exists(rel)) return std::nullopt;
  auto img = eng::Image::load(asset(rel));
  if (!img || img->empty()) return std::nullopt;
  std::uint8_t* px = img->data();
  const std::size_t n = static_cast<std::size_t>(img->width()) * img->height();
  for (std::size_t i = 0; i < n; ++i, px += 4) {
    const float mean = (px[0] + px[1] + px[2]) / (3.0f * 255.0f);
    // Turns darkness into opacity and scales it by the drawing's own alpha. On an opaque pixel a
    // mean of 0.2 or less gives 0.92, a mean of 0.51 gives 0.46, and 0.82 or brighter gives 0, so
    // light paper disappears.
    const float a = 0.92f * (px[3] / 255.0f) * std::clamp((0.82f - mean) / 0.62f, 0.0f, 1.0f);
    // Every pixel gets one dark ink colour (18, 23, 33); only the alpha carries the drawing. A
    // see-through pixel has it too, so filtered edges do not pick up the paper's colour.
    px[0] = static_cast<std::uint8_t>(std::lround(0.07f * 255));
    px[1] = static_cast<std::uint8_t>(std::lround(0.09f * 255));
    px[2] = static_cast<std::uint8_t>(std::lround(0.13f * 255));
    px[3] = static_cast<std::uint8_t>(std::lround(a * 255));
  }
  return img;
}

// --- the first-person body ------------------------------------------------------------------------

std::shared_ptr<eng::Mesh> ModelBody::_fp_trim(const std::shared_ptr<eng::Mesh>& mesh, const SkinPtr& skin) {
  if (!mesh) return mesh;
  // The cache is keyed by the mesh's name and shape, not by its address, so equal meshes from
  // separate imports share one trimmed copy.
  const std::string key = mesh_anahtari(*mesh);
  if (auto it = _fp_mesh_cache.find(key); it != _fp_mesh_cache.end()) return it->second;
  // The mesh is cached as its own result first. Each early return below then leaves a valid
  // answer, and the work is not tried again.
  _fp_mesh_cache[key] = mesh;
  auto* src = dynamic_cast<eng::ArrayMesh*>(mesh.get());
  const int head = skin ? skin->find_bind("mixamorig_Head") : -1;
  if (!src || head < 0) return mesh;
  const int neck = skin->find_bind("mixamorig_Neck");
  std::optional<eng::Vec3> neck_at;
  // A bind pose maps model space to bone space, so the origin of its inverse is the joint's place
  // in the model.
  if (neck >= 0) neck_at = skin->get_bind_pose(neck).affine_inverse().origin;
  auto out = eng::ArrayMesh::create();
  bool dropped = false;
  for (int s = 0; s < src->get_surface_count(); ++s) {
    const eng::Surface& surf = src->surface(s);
    const eng::SurfaceArrays& a = surf.arrays;
    const std::size_t nv = a.positions.size(), k = static_cast<std::size_t>(a.bone_influences);
    // One surface without full bone data returns the whole mesh untouched, so a half-trimmed mesh
    // is not handed out.
    if (a.indices.empty() || a.bones.size() != nv * k || a.weights.size() != nv * k) return mesh;
    std::vector<char> cut(nv, 0);
    for (std::size_t v = 0; v < nv; ++v) {
      for (std::size_t j = 0; j < k; ++j) {
        const int b = a.bones[v * k + j];
        // The slightest weight on head or neck marks the vertex, because the shrunken head bone
        // would drag it towards the joint.
        if ((b == head || b == neck) && a.weights[v * k + j] > 0) cut[v] = 1;
      }
      if (neck_at) {
        const eng::Vec3& p = a.positions[v];
        // Also marks what stands near the neck without being bound to it, such as a collar: higher
        // than 0.05 below the neck joint and within 0.18 of its axis.
        if (p.y > neck_at->y - 0.05f && std::hypot(p.x - neck_at->x, p.z - neck_at->z) < 0.18f) cut[v] = 1;
      }
    }
    eng::SurfaceArrays kept = a;
    // Only triangles are dropped. The vertices stay in place, so the remaining indices and the
    // streams still fit. The source's detail levels are not copied, since their index lists still
    // hold the cut triangles.
    kept.indices.clear();
    for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) {
      // One marked corner is enough to drop a triangle; keeping it would stretch it from the
      // shoulders into the view.
      if (cut[a.indices[i]] || cut[a.indices[i + 1]] || cut[a.indices[i + 2]]) {
        dropped = true;
        continue;
      }
      kept.indices.insert(kept.indices.end(), {a.indices[i], a.indices[i + 1], a.indices[i + 2]});
    }
    const int at = out->add_surface(std::move(kept), surf.material, false);
    if (at >= 0) out->surface_set_name(at, surf.name);
  }
  if (!dropped) return mesh;
  _fp_mesh_cache[key] = out;
  return out;
}

void ModelBody::_fp_pose() {
  // The scale is tiny but not zero, since a zero scale leaves a transform that cannot be inverted.
  // Whatever is still bound to the head collapses onto the joint.
  if (_skel && _head_bone >= 0) _skel->set_bone_pose_scale(_head_bone, eng::Vec3(0.001f));
}

// The mean angle, in degrees, between each upper arm as posed and as it rests, taken from the
// shoulder-to-elbow direction. An arm resting along (1, 0, 0) and hanging along (0, -1, 0) gives
// 90; with 70 on the other side the result is 80. A side without its bones is left out, and with
// neither side the result is 0.
float ModelBody::arm_deg() const {
  const eng::Skeleton3D* skel = _skel.get();
  if (!skel) return 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (const char* side : {"Left", "Right"}) {
    const int arm = skel->find_bone(std::string("mixamorig_") + side + "Arm");
    const int fore = skel->find_bone(std::string("mixamorig_") + side + "ForeArm");
    if (arm < 0 || fore < 0) continue;
    const eng::Vec3 posed = skel->get_bone_global_pose(fore).origin - skel->get_bone_global_pose(arm).origin;
    const eng::Vec3 bind = skel->get_bone_global_rest(fore).origin - skel->get_bone_global_rest(arm).origin;
    if (glm::length(posed) < 1e-6f || glm::length(bind) < 1e-6f) continue;
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    const float c = std::clamp(glm::dot(glm::normalize(posed), glm::normalize(bind)), -1.0f, 1.0f);
    sum += std::acos(c) * 180.0f / kPi;
    ++n;
  }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

// The flag is remembered even when this is not a first-person body or no rig exists yet; _build
// applies it to the next first-person rig.
void ModelBody::set_fp_hide(bool on) {
  fp_hide = on;
  if (hide_head && _rig) _rig->set_visible(!on);
}

// --- mesh work ----------------------------------------------------------------------------------

std::string ModelBody::mesh_anahtari(const eng::Mesh& mesh) {
  // Engine meshes carry no resource path; imported ones are told apart by their shape.
  std::size_t verts = 0;
  if (dynamic_cast<const eng::ArrayMesh*>(&mesh))
    for (int i = 0; i < mesh.get_surface_count(); ++i) verts += mesh.surface_get_arrays(i).vertex_count();
  const eng::AABB b = mesh.get_aabb();
  const std::string name = mesh.get_surface_count() > 0 ? mesh.surface(0).name : "";
  char buf[256];
  // The box is written to four decimals. Two meshes with the same first surface name, counts and
  // rounded box get the same key and are treated as one; _prepared adds the outfit's key to keep
  // models apart.
  std::snprintf(buf, sizeof buf, "#%d#%zu#[P: (%.4f, %.4f, %.4f), S: (%.4f, %.4f, %.4f)]", mesh.get_surface_count(), verts,
                b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z);
  return name + buf;
}

// Packs a surface's indices and detail levels as little-endian bytes, two or four per index
// depending on the surface: at two bytes, 258 becomes 2, 1. A surface number out of range gives an
// empty result, which _lods_from reads as no levels.
ModelBody::StoredSurface ModelBody::_stored_of(const eng::Mesh& mesh, int surface) {
  StoredSurface out;
  if (surface < 0 || surface >= mesh.get_surface_count()) return out;
  const eng::Surface& s = mesh.surface(surface);
  const int width = s.arrays.index_bits() == 16 ? 2 : 4;
  auto encode = [width](const std::vector<std::uint32_t>& idx) {
    std::vector<std::uint8_t> b(idx.size() * width);
    for (std::size_t i = 0; i < idx.size(); ++i)
      for (int k = 0; k < width; ++k) b[i * width + k] = static_cast<std::uint8_t>(idx[i] >> (8 * k));
    return b;
  };
  out.index_bytes = encode(s.arrays.indices);
  out.index_count = s.arrays.indices.size();
  for (const auto& l : s.lods) out.lods.push_back({l.error, encode(l.indices)});
  return out;
}

std::map<float, std::vector<std::uint32_t>> ModelBody::_lods_from(const StoredSurface& s, const std::vector<char>* keep) {
  std::map<float, std::vector<std::uint32_t>> out;
  if (s.lods.empty() || s.index_count == 0 || s.index_bytes.empty()) return out;
  // The width is not stored, so it is recovered from the full index list: 600 bytes for 300
  // indices means 2, 1200 means 4. The detail levels were packed with the same width.
  const std::size_t width = s.index_bytes.size() / s.index_count >= 4 ? 4 : 2;
  for (const auto& [edge, bytes] : s.lods) {
    std::vector<std::uint32_t> idx(bytes.size() / width);
    for (std::size_t i = 0; i < idx.size(); ++i) {
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < width; ++k) v |= static_cast<std::uint32_t>(bytes[i * width + k]) << (8 * k);
      idx[i] = v;
    }
    // `keep` marks vertices, and a triangle survives only with all three corners marked. This is
    // the same rule _cut_head applies to the full mesh, so the levels show the same cut.
    if (keep) {
      std::vector<std::uint32_t> kept;
      auto marked = [&](std::uint32_t v) { return v < keep->size() && (*keep)[v]; };
      for (std::size_t i = 0; i + 3 <= idx.size(); i += 3)
        if (marked(idx[i]) && marked(idx[i + 1]) && marked(idx[i + 2])) kept.insert(kept.end(), idx.begin() + i, idx.begin() + i + 3);
      idx = std::move(kept);
    }
    // A level left without a single triangle is dropped, because it would make the part vanish at
    // a distance.
    if (idx.size() >= 3) out[edge] = std::move(idx);
  }
  return out;
}

void ModelBody::_set_lods(eng::ArrayMesh& mesh, int surface, const std::map<float, std::vector<std::uint32_t>>& lods) {
  std::vector<eng::MeshLod> out;
  // The map is ordered by error, so the levels are handed over from finest to coarsest.
  for (const auto& [err, idx] : lods) out.push_back({err, idx});
  mesh.surface_set_lods(surface, std::move(out));
}

// The indices refer to the source's vertices. A caller may attach them only to a mesh with the
// same vertex order, or must shift them by the part's base as _merged_outfit does.
std::map<float, std::vector<std::uint32_t>> ModelBody::_lods_of(const eng::Mesh& mesh, int surface,
                                                                const std::vector<char>* keep) {
  if (!dynamic_cast<const eng::ArrayMesh*>(&mesh)) return {};
  return _lods_from(_stored_of(mesh, surface), keep);
}

// The pose maps model space to the bone's space. Callers invert it to find the joint; an empty
// result means the skin does not bind that bone.
std::optional<eng::Transform3D> ModelBody::_bind_of(const eng::Skin& skin, const std::string& bone) {
  const int i = skin.find_bind(bone);
  if (i < 0) return std::nullopt;
  return skin.get_bind_pose(i);
}

// Makes the outfit's working copy of a mesh: a mask in the vertex colours and the unskinned
// position and normal in the custom streams. Copies are cached by shape and key, so the imported
// mesh stays unchanged and rebuilds reuse the result.
ModelBody::MeshPtr ModelBody::_prepared(const std::shared_ptr<eng::Mesh>& mesh, const std::string& key) {
  if (!mesh) return nullptr;
  const std::string k = mesh_anahtari(*mesh) + "|" + key;
  if (auto it = _mask_cache.find(k); it != _mask_cache.end()) return it->second;
  auto out = eng::ArrayMesh::create();
  for (int i = 0; i < mesh->get_surface_count(); ++i) {
    eng::SurfaceArrays a = mesh->surface_get_arrays(i);
    const std::size_t n = a.vertex_count();
    a.colors.assign(n, eng::Color(1, 1, 1, 1));
    for (std::size_t v = 0; v < n; ++v)
      if (std::abs(a.positions[v].x) > 0.56f) a.colors[v] = eng::Color(0, 0, 0, 1);
    // Copies of the bind-pose position and normal, so a pattern placed by them stays put on the
    // cloth while the skeleton moves. Without a full set of normals, up is used.
    a.custom0 = a.positions;
    a.custom1 = a.normals.size() == n ? a.normals : std::vector<eng::Vec3>(n, eng::Vec3(0, 1, 0));
    const int s = out->add_surface(std::move(a), mesh->surface_get_material(i), false);
    if (s < 0) continue;
    out->surface_set_name(s, mesh->surface(i).name);
    // The vertices kept their order, so the source's detail levels fit the copy without shifting.
    _set_lods(*out, s, _lods_of(*mesh, i));
  }
  _mask_cache[k] = out;
  return out;
}

// Joins single-surface parts to the target's surface under the target's material. It returns null
// if the parts do not match, and the caller then leaves them separate.
ModelBody::MeshPtr ModelBody::_merged_skinned(eng::ImportedMeshInstance3D* target,
                                              const std::vector<eng::ImportedMeshInstance3D*>& extras,
                                              const std::string& key) {
  if (extras.empty() || !target) return nullptr;
  if (auto it = _merge_cache.find(key); it != _merge_cache.end()) return it->second;
  // The entry starts as null, so a refusal further down is remembered and not worked out again on
  // each build.
  _merge_cache[key] = nullptr;
  std::vector<eng::ImportedMeshInstance3D*> parts{target};
  parts.insert(parts.end(), extras.begin(), extras.end());
  const auto& tskin = target->get_skin();
  if (!tskin || !target->get_mesh()) return nullptr;
  for (auto* p : parts) {
    const auto& m = p->get_mesh();
    const auto& sk = p->get_skin();
    if (!m || !dynamic_cast<const eng::ArrayMesh*>(m.get()) || m->get_surface_count() != 1 || !sk) return nullptr;
    // The bone numbers in the vertices are copied unchanged and will be read through the target's
    // skin, so each skin must list the same binds in the same order.
    if (sk->get_bind_count() != tskin->get_bind_count()) return nullptr;
    for (int i = 0; i < sk->get_bind_count(); ++i)
      if (sk->get_bind_name(i) != tskin->get_bind_name(i)) return nullptr;
  }
  eng::SurfaceArrays out;
  out.bone_influences = target->get_mesh()->surface_get_arrays(0).bone_influences;
  for (auto* p : parts) {
    const eng::SurfaceArrays& a = p->get_mesh()->surface_get_arrays(0);
    if (a.positions.empty() || a.normals.empty() || a.tangents.empty() || a.colors.empty() || a.uv.empty() ||
        a.bones.empty() || a.weights.empty() || a.custom0.empty() || a.custom1.empty() ||
        a.bone_influences != out.bone_influences)
      return nullptr;
    append_surface(out, a);
  }
  auto mesh = eng::ArrayMesh::create();
  const auto& tm = target->get_mesh();
  if (mesh->add_surface(std::move(out), tm->surface_get_material(0), false) < 0) return nullptr;
  mesh->surface_set_name(0, tm->surface(0).name);
  _merge_cache[key] = mesh;
  return mesh;
}

ModelBody::MeshPtr ModelBody::_merged_outfit(eng::ImportedMeshInstance3D* body,
                                             const std::vector<eng::ImportedMeshInstance3D*>& parts,
                                             const std::string& key) {
  if (!body || parts.empty() || !body->get_mesh() || !body->get_skin()) return nullptr;
  // Both merges share one cache; the suffix keeps this result apart from the belt and bracer mesh
  // stored under the plain key.
  const std::string k = key + "|parcalar";
  if (auto it = _merge_cache.find(k); it != _merge_cache.end()) return it->second;
  // Null until the merge succeeds, so a set of parts that does not fit is refused from the cache
  // next time.
  _merge_cache[k] = nullptr;
  const eng::Skin& bskin = *body->get_skin();
  // Every part's skin must carry the body's binds, so one skin poses them all.
  for (auto* p : parts) {
    const auto& sk = p->get_skin();
    if (!p->get_mesh() || !sk || sk->get_bind_count() != bskin.get_bind_count()) return nullptr;
    for (int i = 0; i < sk->get_bind_count(); ++i) {
      if (sk->get_bind_name(i) != bskin.get_bind_name(i)) return nullptr;
      const eng::Transform3D a = sk->get_bind_pose(i), b = bskin.get_bind_pose(i);
      // The bind poses are compared as well, column by column and then the origin, to within
      // 0.00001. A part bound differently would shift when posed by the body's skin.
      for (int c = 0; c < 3; ++c)
        if (glm::length(a.basis[c] - b.basis[c]) > 1e-5f) return nullptr;
      if (glm::length(a.origin - b.origin) > 1e-5f) return nullptr;
    }
  }
  struct Piece {
    const eng::Mesh* mesh;
    int surface;
    float alpha;  // 1 - part / 2
  };
  std::vector<Piece> cloth;
  std::vector<int> kept;  // the body's surfaces drawn apart (the hands' skin)
  // A surface with "Regular" in its name is skin and keeps its own material; everything else
  // counts as cloth.
  auto is_cloth = [](const eng::Mesh& m, int s) { return !contains(m.surface(s).name, "Regular"); };
  for (int s = 0; s < body->get_mesh()->get_surface_count(); ++s) {
    if (is_cloth(*body->get_mesh(), s))
      cloth.push_back({body->get_mesh().get(), s, 1.0f});
    else
      kept.push_back(s);
  }
  for (auto* p : parts) {
    const int part = contains(p->get_name(), "Legs") ? 1 : 2;
    // The alpha tells the shared material which part a vertex belongs to: body 1.0, legs 0.5, feet
    // 0.0, hood 0.25. It replaces the alpha that _prepared wrote.
    const float alpha = contains(p->get_name(), "Hood") ? 0.25f : 1.0f - 0.5f * static_cast<float>(part);
    for (int s = 0; s < p->get_mesh()->get_surface_count(); ++s) {
      if (!is_cloth(*p->get_mesh(), s)) return nullptr;  // a part's own skin would need its own draw
      cloth.push_back({p->get_mesh().get(), s, alpha});
    }
  }
  eng::SurfaceArrays out;
  out.bone_influences = cloth.front().mesh->surface_get_arrays(cloth.front().surface).bone_influences;
  std::vector<std::uint32_t> bases;
  for (const Piece& piece : cloth) {
    const eng::SurfaceArrays& a = piece.mesh->surface_get_arrays(piece.surface);
    const std::size_t n = a.vertex_count();
    // Each stream must have exactly one entry per vertex. A short one would shift the data of
    // every part appended after it. A second uv set is refused because append_surface does not
    // copy it.
    if (a.primitive != eng::PrimitiveType::TRIANGLES || !a.is_indexed() || a.normals.size() != n ||
        a.tangents.size() != n || a.colors.size() != n || a.uv.size() != n || !a.uv2.empty() ||
        a.custom0.size() != n || a.custom1.size() != n || a.bone_influences != out.bone_influences ||
        a.bones.size() != n * static_cast<std::size_t>(a.bone_influences) || a.weights.size() != a.bones.size())
      return nullptr;
    // Noted before the append, because the detail levels below need the same shift as the part's
    // own indices.
    bases.push_back(static_cast<std::uint32_t>(out.positions.size()));
    append_surface(out, a, piece.alpha);
  }
  // Detail levels: at each part's error, every part at its coarsest level within that error.
  std::vector<std::map<float, std::vector<std::uint32_t>>> part_lods;
  std::map<float, std::vector<std::uint32_t>> lods;
  for (const Piece& piece : cloth) part_lods.push_back(_lods_of(*piece.mesh, piece.surface));
  // Collects every error value that occurs in any part; each becomes a level of the merged mesh.
  for (const auto& pl : part_lods)
    for (const auto& [err, idx] : pl) lods[err];
  for (auto& [err, idx] : lods)
    for (std::size_t i = 0; i < cloth.size(); ++i) {
      const auto& pl = part_lods[i];
      // upper_bound finds the first level beyond the error, so the one before it is the coarsest
      // allowed, and with none before it the full mesh is used. With body levels at 0.1 and 0.4
      // and legs at 0.2, level 0.2 takes the body's 0.1 and the legs' 0.2, while level 0.1 takes
      // the legs in full.
      auto it = pl.upper_bound(err);
      const std::vector<std::uint32_t>& src =
          it == pl.begin() ? cloth[i].mesh->surface_get_arrays(cloth[i].surface).indices : std::prev(it)->second;
      for (std::uint32_t v : src) idx.push_back(v + bases[i]);
    }

  auto mesh = eng::ArrayMesh::create();
  const eng::Mesh& bm = *body->get_mesh();
  // The cloth becomes the first surface and the skin surfaces follow with their own materials and
  // detail levels. Its fixed name lets the merged cloth be told apart from an unmerged one.
  const int s = mesh->add_surface(std::move(out), bm.surface_get_material(cloth.front().surface), false);
  if (s < 0) return nullptr;
  mesh->surface_set_name(s, OUTFIT_SURFACE);
  _set_lods(*mesh, s, lods);
  for (int i : kept) {
    const int t = mesh->add_surface(bm.surface_get_arrays(i), bm.surface_get_material(i), false);
    if (t < 0) return nullptr;
    mesh->surface_set_name(t, bm.surface(i).name);
    mesh->surface_set_lods(t, bm.surface(i).lods);
  }
  _merge_cache[k] = mesh;
  return mesh;
}

// Picks a skinned part out of the ranger model's node list without instancing the model. If
// several names match, the last one wins. An empty result is cached too, so a missing part or file
// is looked for once.
ModelBody::Part ModelBody::_ranger_part(const std::string& base, const std::string& part) {
  const std::string k = base + "/" + part;
  if (auto it = _ranger_cache.find(k); it != _ranger_cache.end()) return it->second;
  Part out;
  const std::string path = std::string("govde/") + body_def(base).ranger;
  ++_imports[path];
  if (auto m = eng::load_model(asset(path))) {
    for (const auto& n : m->nodes) {
      if (n.kind != eng::ImportedNode::Kind::MESH || n.mesh < 0 || n.mesh >= static_cast<int>(m->meshes.size())) continue;
      const auto& im = m->meshes[n.mesh];
      if (contains(n.name, part.c_str()) && im.skin && im.mesh) out = Part{im.mesh, im.skin};
    }
  }
  _ranger_cache[k] = out;
  return out;
}

// Imports the full body model once per base and gathers what the head needs: the cut head, eyes,
// brows and the head and neck binds. A failed import is cached as an empty record, whose parts
// then test false in _build_cc0.
const ModelBody::HeadInfo& ModelBody::_head_info(const std::string& base_id) {
  const std::string base = base_of(base_id);
  if (auto it = _parts.find(base); it != _parts.end()) return it->second;
  HeadInfo info;
  const std::string path = std::string("govde/") + body_def(base).bas;
  ++_imports[path];
  auto m = eng::import_model(asset(path));
  if (m) {
    for (const auto& n : m->nodes) {
      if (n.kind != eng::ImportedNode::Kind::MESH || n.mesh < 0 || n.mesh >= static_cast<int>(m->meshes.size())) continue;
      const auto& im = m->meshes[n.mesh];
      if (!im.skin || !im.mesh) continue;
      const std::string name = lower(n.name);
      // Brows are tested first, because "eyebrow" contains "eye" as well.
      if (contains(name, "eyebrow")) {
        info.kas = Part{im.mesh, im.skin};
      } else if (contains(name, "eye")) {
        info.goz = Part{im.mesh, im.skin};
      } else if (!info.found) {
        // The first other skinned mesh with a head bind is taken as the body that carries the
        // head; one without that bind is passed over and the search goes on.
        auto hb = _bind_of(*im.skin, "mixamorig_Head");
        if (!hb) continue;
        info.found = true;
        info.bind = *hb;
        info.head = hb->affine_inverse().origin;
        auto nb = _bind_of(*im.skin, "mixamorig_Neck");
        auto cb = _bind_of(*im.skin, "mixamorig_Spine2");
        // Without a neck bind the cut is made around a point 0.08 below the head joint. The
        // optional neck fields stay unset then, and _collar_band makes no band.
        const eng::Vec3 neck = nb ? nb->affine_inverse().origin : info.head - eng::Vec3(0, 0.08f, 0);
        if (nb && cb) {
          info.chest_bind = *cb;
          info.neck = neck;
        }
        if (nb) {
          info.neck_bind = *nb;
          info.neck_pos = neck;
        }
        auto [cut, top] = _cut_head(*im.mesh, *im.skin, neck);
        info.top = top;
        info.mesh = cut;
        info.bas = Part{cut, im.skin};
      }
    }
  }
  return _parts.emplace(base, std::move(info)).first->second;
}

// Keeps the head and a short neck, and draws the neck's lower end inwards so that it fits inside
// the collar. Returns the mesh and the height of its highest vertex bound mainly to head or neck,
// which sets the head frame's size.
std::pair<ModelBody::MeshPtr, float> ModelBody::_cut_head(const eng::Mesh& mesh, const eng::Skin& skin,
                                                          const eng::Vec3& neck) {
  if (mesh.get_surface_count() < 1) return {nullptr, 0.0f};
  eng::SurfaceArrays a = mesh.surface_get_arrays(0);
  const std::size_t n = a.vertex_count();
  const int k = a.bone_influences;
  std::vector<char> is_head(static_cast<std::size_t>(skin.get_bind_count()), 0);
  for (int i = 0; i < skin.get_bind_count(); ++i)
    if (skin.get_bind_name(i) == "mixamorig_Head" || skin.get_bind_name(i) == "mixamorig_Neck") is_head[i] = 1;
  std::vector<char> keep(n, 0);
  float top = -std::numeric_limits<float>::infinity();
  const float ny = neck.y;
  const bool has_w = a.bones.size() == n * k && a.weights.size() == n * k;
  for (std::size_t v = 0; v < n; ++v) {
    float w = 0;
    if (has_w)
      for (int j = 0; j < k; ++j) {
        const std::uint16_t b = a.bones[v * k + j];
        if (b < is_head.size() && is_head[b]) w += a.weights[v * k + j];
      }
    const eng::Vec3 p = a.positions[v];
    const float dx = p.x - neck.x, dz0 = p.z - neck.z;
    // Distance to the front (+z) counts at 0.6, so the cut reaches farther under the chin than
    // behind: a point 0.10 in front measures 0.06 and is inside the 0.075 limit, one 0.10 behind
    // is not.
    const float dz = dz0 > 0 ? dz0 * 0.6f : dz0;
    const float q = std::hypot(dx, dz);
    const float y = p.y;
    // Kept are vertices with at least half their weight on head or neck, if they lie over 0.03
    // above the neck joint or close to its axis. The column around the axis also stays down to
    // 0.06 below the joint, whatever its weights.
    keep[v] = (w >= 0.5f && (y > ny + 0.03f || q < 0.075f)) || (q < 0.075f && y > ny - 0.06f);
    if (w >= 0.5f) top = std::max(top, y);
    eng::Vec3 np = p;
    if (y < ny + 0.05f && a.normals.size() == n)
      np -= a.normals[v] * (0.014f * std::clamp((ny + 0.05f - y) / 0.08f, 0.0f, 1.0f));
    if (q > 0.07f && y < ny + 0.08f) {
      // Draws wide points in to a radius of about 0.07 and lowers them by 1.6 times the excess, so
      // the shoulder slope folds down under the collar. At q = 0.10 the offset shrinks to 0.7 of
      // itself and the point drops by 0.048.
      const float f = 0.07f / q;
      np.x = neck.x + (np.x - neck.x) * f;
      np.z = neck.z + (np.z - neck.z) * f;
      np.y -= 1.6f * (q - 0.07f);
    }
    a.positions[v] = np;
  }
  // With no vertex bound mainly to head or neck, the maximum is still minus infinity; the neck's
  // height takes its place.
  if (!std::isfinite(top)) top = neck.y;
  std::vector<std::uint32_t> idx;
  for (std::size_t i = 0; i + 3 <= a.indices.size(); i += 3)
    if (keep[a.indices[i]] && keep[a.indices[i + 1]] && keep[a.indices[i + 2]])
      idx.insert(idx.end(), a.indices.begin() + i, a.indices.begin() + i + 3);
  // The unused vertices stay in the streams, so the source's detail levels, filtered by the same
  // marks, still point at the right ones.
  a.indices = std::move(idx);
  a.custom0.clear();
  a.custom1.clear();
  auto out = eng::ArrayMesh::create();
  const int s = out->add_surface(std::move(a), mesh.surface_get_material(0), false);
  if (s >= 0) {
    out->surface_set_name(s, mesh.surface(0).name);
    _set_lods(*out, s, _lods_of(mesh, 0, &keep));
  }
  return {out, top};
}

// The head frame: origin 45% of the way from the head joint to the crown, turned half round so
// that -z is the face, and scaled so that half that height is 0.115 units. A head 0.276 high gives
// scale 1.2 and an origin 0.1242 above the joint.
eng::Transform3D ModelBody::_frame_model(const HeadInfo& info) {
  const eng::Vec3 h = info.head;
  const eng::Vec3 c(h.x, info.top, h.z);
  const float r = 0.5f * glm::length(c - h);
  const eng::Basis b = eng::basis_from_axis_angle(eng::Vec3(0, 1, 0), kPi) * eng::Basis(r / 0.115f);
  return eng::Transform3D(b, h + 0.45f * (c - h));
}

void ModelBody::_ensure_profile(const std::string& base) {
  if (Hair::has_profile(base)) return;
  const HeadInfo& info = _head_info(base);
  const eng::Transform3D f = _frame_model(info);
  // The cut head is in model space; the frame's inverse carries it into the head frame, in which
  // Hair works.
  Hair::fit_head({{info.mesh, f.affine_inverse()}}, base, f, false);
}

// Builds the strip that closes the gap between the neck of the cut head and the outfit's neckline:
// a skin surface of three rings and a cloth surface of two. It returns an empty part when a bind
// is missing or the neckline has a gap it cannot fill.
ModelBody::Part ModelBody::_collar_band(const std::string& key, const HeadInfo& info, eng::ImportedMeshInstance3D* body) {
  if (auto it = _band_cache.find(key); it != _band_cache.end()) return it->second;
  _band_cache[key] = Part{};
  if (!info.neck_bind || !info.neck_pos || !info.mesh || !body || !body->get_mesh() || !body->get_skin()) return {};
  const auto& bskin = body->get_skin();
  const int bn = bskin->find_bind("mixamorig_Neck"), bc = bskin->find_bind("mixamorig_Spine2");
  if (bn < 0 || bc < 0 || body->get_mesh()->get_surface_count() < 1) return {};
  // The head and the outfit come from different models. Going through the neck bone, into it by
  // the head's bind and out by the outfit's, lays one neck joint on the other.
  const eng::Transform3D T = bskin->get_bind_pose(bn).affine_inverse() * *info.neck_bind;
  const eng::Vec3 n = T.xform(*info.neck_pos);
  // Must equal the 32 in sector_of, whose result indexes these arrays directly.
  constexpr int S = 32;
  auto prev = [](int s) { return (s + S - 1) % S; };
  auto next = [](int s) { return (s + 1) % S; };

  // The outfit's neckline: the highest body vertex near the neck, per sector.
  std::vector<std::optional<eng::Vec3>> line(S);
  for (const eng::Vec3& p : body->get_mesh()->surface_get_arrays(0).positions) {
    if (horiz(p, n) > 0.16f || p.y < n.y - 0.12f) continue;
    auto& cell = line[sector_of(p.x - n.x, p.z - n.z)];
    if (!cell || p.y > cell->y) cell = p;
  }
  // Empty sectors copy a filled neighbour. The arrays are changed in place, so a gap can close by
  // several sectors in one pass. A sector still empty after three passes gives up the band.
  for (int pass = 0; pass < 3; ++pass)
    for (int s = 0; s < S; ++s)
      if (!line[s]) {
        if (line[next(s)]) line[s] = line[next(s)];
        else if (line[prev(s)]) line[s] = line[prev(s)];
      }
  std::vector<eng::Vec3> c(S);
  for (int s = 0; s < S; ++s) {
    if (!line[s]) return {};
    c[s] = *line[s];
  }
  for (int pass = 0; pass < 2; ++pass) {
    // Smooths from a copy, so each sector mixes its neighbours' old values, a quarter each, with
    // half of its own.
    std::vector<eng::Vec3> o = c;
    for (int s = 0; s < S; ++s) c[s] = 0.25f * o[prev(s)] + 0.5f * o[s] + 0.25f * o[next(s)];
  }

  // The head's neck radius per sector, from the cut head carried into the outfit's space.
  const eng::SurfaceArrays& ha = info.mesh->surface_get_arrays(0);
  std::vector<eng::Vec3> hp(ha.vertex_count());
  for (std::size_t v = 0; v < hp.size(); ++v) hp[v] = T.xform(ha.positions[v]);
  std::vector<float> rad(S, -1.0f);
  for (const eng::Vec3& p : hp) {
    // Only a slice of 0.02 above and below the joint counts, and nothing beyond 0.085 from the
    // axis, so that jaw and shoulders do not widen the neck. The largest radius in each sector is
    // kept.
    if (std::abs(p.y - n.y) > 0.02f || horiz(p, n) > 0.085f) continue;
    float& r = rad[sector_of(p.x - n.x, p.z - n.z)];
    r = std::max(r, horiz(p, n));
  }
  for (int pass = 0; pass < 3; ++pass)
    for (int s = 0; s < S; ++s)
      if (rad[s] < 0) {
        const float m = std::max(rad[next(s)], rad[prev(s)]);
        if (m >= 0) rad[s] = m;
      }
  // Sectors that found no neighbour with a radius become 0 here; the rings below use at least 0.03
  // in their place.
  for (float& r : rad) r = std::max(r, 0.0f);

  // Head weights on the band's three slots (neck, chest, head).
  const auto& hskin = info.bas.skin;
  std::vector<int> slot(hskin ? static_cast<std::size_t>(hskin->get_bind_count()) : 0, -1);
  for (std::size_t i = 0; i < slot.size(); ++i) {
    const std::string& bname = hskin->get_bind_name(static_cast<int>(i));
    // The slot numbers follow the order in which the band's own skin adds its binds further down;
    // change one and the other has to follow.
    slot[i] = bname == "mixamorig_Neck" ? 0 : bname == "mixamorig_Spine2" ? 1 : bname == "mixamorig_Head" ? 2 : -1;
  }
  const int hk = ha.bone_influences;
  const bool hw = ha.bones.size() == hp.size() * hk && ha.weights.size() == hp.size() * hk;
  auto weights_of = [&](int v) {
    eng::Vec3 w(0);
    if (v >= 0 && hw)
      for (int j = 0; j < hk; ++j) {
        const std::uint16_t b = ha.bones[v * hk + j];
        if (b < slot.size() && slot[b] >= 0) w[slot[b]] += ha.weights[v * hk + j];
      }
    const float sum = w.x + w.y + w.z;
    // A vertex with less than 0.3 of its weight on the three bones, or no vertex at all, is bound
    // to the neck alone. Otherwise the three weights are scaled to a sum of 1.
    return sum < 0.3f ? eng::Vec3(1, 0, 0) : w / sum;
  };
  auto nearest = [&](const eng::Vec3& pt) {
    int best = -1;
    float bd = std::numeric_limits<float>::infinity();
    for (std::size_t v = 0; v < hp.size(); ++v) {
      // Skips vertices more than 0.035 higher or lower, so a ring does not take its weights from
      // the chin. With none in reach the result is -1.
      if (std::abs(hp[v].y - pt.y) > 0.035f) continue;
      const float d = glm::length(hp[v] - pt);
      if (d < bd) bd = d, best = static_cast<int>(v);
    }
    return best;
  };
  eng::Vec2 uv(0.5f, 0.9f);
  {
    // Sector 24 looks along -z, the back of the neck. The whole skin ring takes this one uv, so it
    // has a single even tone from the head's texture.
    const int v = nearest(n + eng::Vec3(0, -0.005f, -std::max(rad[24], 0.03f)));
    if (v >= 0 && ha.uv.size() == hp.size()) uv = ha.uv[v];
  }

  // Four rings of 33 points (the last repeats the first).
  std::vector<eng::Vec3> up(S), in(S), out(S), low(S), wu(S), wi(S);
  for (int s = 0; s < S; ++s) {
    const float a = 2 * kPi * (s + 0.5f) / S;
    const eng::Vec3 d(std::cos(a), 0, std::sin(a));
    const float rc = horiz(c[s], n);
    // Slightly inside the measured neck, and at least 0.03 so that the ring does not close up
    // where nothing was measured.
    const float rn = std::max(0.97f * rad[s], 0.03f);
    // 0 at the back and sides and 1 at the front, where the outer rings draw in to the neck: a
    // direction with z = 0.45 gives 0.5.
    const float f = std::clamp((d.z - 0.2f) / 0.5f, 0.0f, 1.0f);
    const float dy = std::min(c[s].y - n.y, 0.03f);
    // The upper two rings lie within the head's neck radius, so their edge is covered by the neck.
    // They take their weights from the nearest head vertices and move with it.
    up[s] = n + 0.84f * rn * d + eng::Vec3(0, 0.03f, 0);
    wu[s] = weights_of(nearest(n + rn * d + eng::Vec3(0, 0.03f, 0)));
    in[s] = n + 0.92f * rn * d + eng::Vec3(0, -0.005f, 0);
    wi[s] = weights_of(nearest(n + rn * d + eng::Vec3(0, -0.005f, 0)));
    // From here outwards the strip follows the outfit's neckline, but at the back it is not
    // allowed to be narrower than the neck. The height is capped at 0.03 above the joint before
    // the offsets are taken.
    out[s] = n + glm::mix(std::max(0.97f * rc, rn), 0.9f * rn, f) * d + eng::Vec3(0, dy - 0.03f, 0);
    low[s] = n + glm::mix(std::max(0.85f * rc, rn), 0.85f * rn, f) * d + eng::Vec3(0, dy - 0.06f, 0);
  }
  // Neighbouring sectors can pick quite different head vertices, so the weights are evened out
  // around the ring; otherwise it would crease when the head turns.
  for (int pass = 0; pass < 3; ++pass) {
    auto ou = wu, oi = wi;
    for (int s = 0; s < S; ++s) {
      wu[s] = 0.25f * ou[prev(s)] + 0.5f * ou[s] + 0.25f * ou[next(s)];
      wi[s] = 0.25f * oi[prev(s)] + 0.5f * oi[s] + 0.25f * oi[next(s)];
    }
  }
  // The outer ring follows neck and chest at 0.35 to 0.65, the lowest ring the chest alone, so the
  // strip passes from the head's movement to the outfit's.
  const eng::Vec3 w_out(0.35f, 0.65f, 0), w_low(0, 1, 0);
  const eng::Vec3 Y(0, 1, 0);
  auto gdir = [&](const eng::Vec3& p) {
    eng::Vec3 g(p.x - n.x, 0, p.z - n.z);
    const float l = glm::length(g);
    return l > 1e-6f ? g / l : eng::Vec3(1, 0, 0);
  };
  auto put_ring = [&](eng::SurfaceArrays& a, const std::vector<eng::Vec3>& ring, const std::vector<eng::Vec3>* ws,
                      const eng::Vec3& wconst, bool band, float grey) {
    // Adds 33 points for 32 sectors. The last repeats the first, so `join` can always use i + 1
    // without wrapping.
    for (int i = 0; i <= S; ++i) {
      const int s = i % S;
      const eng::Vec3 g = gdir(ring[s]);
      a.positions.push_back(ring[s]);
      if (!band) {
        a.normals.push_back(glm::normalize(0.85f * g + 0.15f * Y));
        a.uv.push_back(uv);
      } else {
        a.normals.push_back(glm::normalize(0.7f * g + 0.3f * Y));
        // Shades the band from its own grey at the back to 0.9 at the front; g.z = 0.15 lies
        // halfway.
        const float t = glm::mix(grey, 0.9f, std::clamp((g.z + 0.1f) / 0.5f, 0.0f, 1.0f));
        a.colors.push_back(eng::Color(t, t, t, 1));
      }
      const eng::Vec3 w = ws ? (*ws)[s] : wconst;
      // Four slots per vertex to match bone_influences; the fourth is padding with weight 0.
      a.bones.insert(a.bones.end(), {0, 1, 2, 0});
      a.weights.insert(a.weights.end(), {w.x, w.y, w.z, 0.0f});
    }
  };
  // A and B are the first vertices of two rings, each quad between them becoming two triangles.
  // With rings of S + 1 points the skin's rings start at 0, 33 and 66.
  auto join = [&](eng::SurfaceArrays& a, std::uint32_t A, std::uint32_t B) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(S); ++i)
      a.indices.insert(a.indices.end(), {A + i, A + i + 1, B + i + 1, A + i, B + i + 1, B + i});
  };
  eng::SurfaceArrays s0, s1;
  s0.bone_influences = s1.bone_influences = 4;
  put_ring(s0, up, &wu, {}, false, 0);
  put_ring(s0, in, &wi, {}, false, 0);
  put_ring(s0, out, nullptr, w_out, false, 0);
  join(s0, 0, S + 1);
  join(s0, S + 1, 2 * (S + 1));
  // The outer ring is written a second time, because two surfaces cannot share vertices and the
  // band needs colours where the skin has a uv.
  put_ring(s1, out, nullptr, w_out, true, 0.88f);
  put_ring(s1, low, nullptr, w_low, true, 0.8f);
  join(s1, 0, S + 1);

  auto mesh = eng::ArrayMesh::create();
  // Until the skin materials exist, both surfaces wear the head's own skin material.
  const auto skin_mat = info.mesh->get_surface_count() > 0 ? info.mesh->surface_get_material(0) : nullptr;
  mesh->add_surface(std::move(s0), skin_mat, false);
  mesh->add_surface(std::move(s1), skin_mat, false);
  auto skin = eng::Skin::create();
  skin->add_bind("mixamorig_Neck", bskin->get_bind_pose(bn));
  skin->add_bind("mixamorig_Spine2", bskin->get_bind_pose(bc));
  const int bh = bskin->find_bind("mixamorig_Head");
  // An outfit without a head bind gets the one from the head's model, so that slot 2 always
  // exists.
  skin->add_bind("mixamorig_Head", bh >= 0 ? bskin->get_bind_pose(bh) : info.bind);
  Part band{mesh, skin};
  _band_cache[key] = band;
  return band;
}

// Joins the collar's skin ring to the head, so the two take one draw, and returns the cloth band
// as a mesh of its own. An empty result means they could not be joined and should stay as they
// are.
ModelBody::HeadCollar ModelBody::_head_with_collar(const Part& head, const Part& collar) {
  if (!head || !collar) return {};
  const auto k = std::make_pair(head.mesh.get(), collar.mesh.get());
  if (auto it = _head_collar_cache.find(k); it != _head_collar_cache.end()) return it->second.merged;
  HeadCollarEntry& entry = _head_collar_cache[k];
  // The key is a pair of addresses. Holding both parts in the entry keeps their meshes alive, so
  // an address cannot pass to another mesh while it is cached.
  entry.head = head;
  entry.collar = collar;
  const eng::Mesh& hm = *head.mesh;
  const eng::Mesh& cm = *collar.mesh;
  if (hm.get_surface_count() != 1 || cm.get_surface_count() != 2) return {};
  const eng::SurfaceArrays& h = hm.surface_get_arrays(0);
  const eng::SurfaceArrays& c = cm.surface_get_arrays(0);
  const std::size_t hn = h.vertex_count(), cn = c.vertex_count();
  auto skinned = [](const eng::SurfaceArrays& a) {
    const std::size_t n = a.vertex_count() * static_cast<std::size_t>(a.bone_influences);
    return a.primitive == eng::PrimitiveType::TRIANGLES && a.is_indexed() && (a.bone_influences == 4 || a.bone_influences == 8) &&
           a.bones.size() == n && a.weights.size() == n;
  };
  if (!skinned(h) || !skinned(c) || hn == 0 || cn == 0) return {};

  eng::SurfaceArrays out;
  // The wider of the two counts; the side with fewer influences is padded with weight 0.
  out.bone_influences = std::max(h.bone_influences, c.bone_influences);
  // A stream one side lacks is filled with the renderer's constant for a missing stream.
  auto join = [&](auto& to, const auto& a, const auto& b, auto fill) -> bool {
    if (a.empty() && b.empty()) return true;
    // A stream that is present but not one entry per vertex cancels the join, as it would put the
    // other side's values on the wrong vertices.
    if ((!a.empty() && a.size() != hn) || (!b.empty() && b.size() != cn)) return false;
    to.reserve(hn + cn);
    if (a.empty()) to.assign(hn, fill); else to.assign(a.begin(), a.end());
    if (b.empty()) to.insert(to.end(), cn, fill); else to.insert(to.end(), b.begin(), b.end());
    return true;
  };
  if (!join(out.positions, h.positions, c.positions, eng::Vec3(0.0f)) ||
      !join(out.normals, h.normals, c.normals, eng::Vec3(0, 1, 0)) ||
      !join(out.tangents, h.tangents, c.tangents, eng::Vec4(1, 0, 0, 1)) ||
      !join(out.colors, h.colors, c.colors, eng::Color(1, 1, 1, 1)) || !join(out.uv, h.uv, c.uv, eng::Vec2(0.0f)) ||
      !join(out.uv2, h.uv2, c.uv2, eng::Vec2(0.0f)) || !join(out.custom0, h.custom0, c.custom0, eng::Vec3(0.0f)) ||
      !join(out.custom1, h.custom1, c.custom1, eng::Vec3(0.0f)))
    return {};
  // Bone slots: the collar's binds follow the head's.
  const int kk = out.bone_influences;
  // With 65 binds on the head, the collar's slots 0, 1 and 2 become 65, 66 and 67. A bone may then
  // be bound twice, which is needed: each side keeps the bind pose of the model it came from.
  const auto offset = static_cast<std::uint16_t>(head.skin->get_bind_count());
  auto slots = [&](const eng::SurfaceArrays& a, std::uint16_t shift) {
    const int ak = a.bone_influences;
    for (std::size_t v = 0; v < a.vertex_count(); ++v)
      for (int j = 0; j < kk; ++j) {
        const bool has = j < ak;
        out.bones.push_back(has ? static_cast<std::uint16_t>(a.bones[v * ak + j] + shift) : 0);
        out.weights.push_back(has ? a.weights[v * ak + j] : 0.0f);
      }
  };
  slots(h, 0);
  slots(c, offset);
  out.indices = h.indices;
  for (std::uint32_t i : c.indices) out.indices.push_back(i + static_cast<std::uint32_t>(hn));

  auto mesh = eng::ArrayMesh::create();
  const int s = mesh->add_surface(std::move(out), hm.surface_get_material(0), false);
  if (s < 0) return {};
  mesh->surface_set_name(s, hm.surface(0).name);
  // Every detail level of the head keeps the whole ring, which had none of its own.
  std::vector<eng::MeshLod> lods = hm.surface(0).lods;
  for (eng::MeshLod& l : lods)
    for (std::uint32_t i : c.indices) l.indices.push_back(i + static_cast<std::uint32_t>(hn));
  mesh->surface_set_lods(s, std::move(lods));

  // A copy takes the added binds, since the head's own skin is shared with the cached head part.
  auto skin = head.skin->duplicate();
  for (int i = 0; i < collar.skin->get_bind_count(); ++i)
    skin->add_bind(collar.skin->get_bind_name(i), collar.skin->get_bind_pose(i));

  auto band = eng::ArrayMesh::create();
  const int b = band->add_surface(cm.surface_get_arrays(1), cm.surface_get_material(1), false);
  if (b < 0) return {};
  band->surface_set_name(b, cm.surface(1).name);
  band->surface_set_lods(b, cm.surface(1).lods);
  entry.merged = HeadCollar{Part{mesh, skin}, band};
  return entry.merged;
}

// Moves the collar's skin ring into the head's mesh and leaves the cloth band on the collar node.
// Without both nodes, a head material or a successful join, nothing is changed.
void ModelBody::_fold_collar() {
  if (!_skel) return;
  auto* bas = dynamic_cast<eng::ImportedMeshInstance3D*>(_skel->find_child("Bas", false));
  auto* yaka = dynamic_cast<eng::ImportedMeshInstance3D*>(_skel->find_child("Yaka", false));
  if (!bas || !yaka || !bas->material_override) return;
  // The ring must wear the head's material for the join to draw the same.
  const auto ring = yaka->get_surface_override_material(0);
  const auto* rm = dynamic_cast<const eng::ShaderMaterial*>(ring.get());
  const auto* hm = dynamic_cast<const eng::ShaderMaterial*>(bas->material_override.get());
  if (!rm || !hm || rm->parameters() != hm->parameters() || rm->render_priority != hm->render_priority) return;
  const HeadCollar m = _head_with_collar(Part{bas->get_mesh(), bas->get_skin()}, Part{yaka->get_mesh(), yaka->get_skin()});
  if (!m) return;
  // Read before the mesh changes: the band was surface 1 and becomes surface 0 of its own mesh, so
  // its material has to move along.
  const auto band_mat = yaka->get_surface_override_material(1);
  // Mesh and skin are changed together, because the joined vertices use slots that only the joined
  // skin has.
  bas->set_mesh(m.head.mesh);
  bas->set_skin(m.head.skin);
  yaka->set_mesh(m.band);
  yaka->set_surface_override_material(0, band_mat);
}

// --- animation ----------------------------------------------------------------------------------

void ModelBody::_add_pinky(eng::Animation& clip) {
  // Gives the little finger the movement of the ring finger, joint by joint, in clips that have no
  // track for it. Without this it would stay stiff while the others bend.
  for (const char* side : {"Left", "Right"})
    for (int j = 1; j <= 3; ++j) {
      const std::string ring = std::string("mixamorig_") + side + "HandRing" + std::to_string(j);
      const std::string pinky = std::string("mixamorig_") + side + "HandPinky" + std::to_string(j);
      int rt = -1;
      std::string node;
      bool has_pinky = false;
      for (int t = 0; t < clip.get_track_count(); ++t) {
        if (clip.track(t).type != eng::Animation::TrackType::ROTATION) continue;
        std::string nd, bone;
        eng::Animation::split_path(clip.track(t).path, nd, bone);
        if (bone == ring && rt < 0) rt = t, node = nd;
        if (bone == pinky) has_pinky = true;
      }
      // Copied after the loop over the tracks, since the copy adds one. The ring track's node part
      // is kept and only the bone after the colon changes.
      if (rt >= 0 && !has_pinky) clip.copy_track(rt, node + ":" + pinky);
    }
}

// Joins clips in time into one that does not loop. It returns null if any file is missing or
// cannot be read, so no half combo reaches the library.
std::shared_ptr<eng::Animation> ModelBody::_concat(const std::vector<std::string>& names) {
  auto out = std::make_shared<eng::Animation>();
  float offset = 0;
  bool first = true;
  for (const auto& name : names) {
    const std::string rel = "karakter/anim_ual/" + name + ".res";
    if (!asset_exists(rel)) return nullptr;
    ++_imports[rel];
    auto part = eng::load_clip(asset(rel));
    if (!part) return nullptr;
    for (const auto& tr : part->tracks()) {
      // Tracks with the same path and type continue one track; a bone that first appears in a
      // later part gets its track then.
      int t = out->find_track(tr.path, tr.type);
      if (t < 0) t = out->add_track(tr.type, tr.path, tr.interp);
      for (std::size_t k = 0; k < tr.keys.size(); ++k) {
        // The first key of a later part would fall on the time of the previous part's last key.
        // After a part of 0.8 s it goes in at 0.8001, so both are kept and the pose switches
        // there.
        const float shift = (!first && k == 0) ? 0.0001f : 0.0f;
        out->insert_key(t, offset + tr.keys[k].time + shift, tr.keys[k].value);
      }
    }
    offset += part->get_length();
    first = false;
  }
  out->set_length(offset);
  out->set_loop_mode(eng::Animation::LoopMode::NONE);
  return out;
}

// Builds the clips once and returns the same library from then on. Files that are missing or
// unreadable are skipped, so callers check has_animation before they play.
std::shared_ptr<eng::AnimationLibrary> ModelBody::_get_library() {
  if (_library) return _library;
  auto lib = std::make_shared<eng::AnimationLibrary>();
  for (const auto& id : ANIMS) {
    const std::string rel = "karakter/anim/" + id + ".fbx";
    if (!asset_exists(rel)) continue;
    ++_imports[rel];
    eng::ModelImportOptions opt;
    // Only the clips are wanted from these files, so textures and detail levels are not worked
    // out.
    opt.load_textures = false;
    opt.generate_lods = false;
    auto m = eng::import_model(asset(rel), opt);
    if (!m || m->clips.empty()) continue;
    // A copy gets the name, the loop mode and the added finger tracks; the imported clip stays as
    // it was read.
    auto clip = m->clips[0]->duplicate();
    clip->name = id;
    const bool loop = std::find(LOOPS.begin(), LOOPS.end(), id) != LOOPS.end();
    clip->set_loop_mode(loop ? eng::Animation::LoopMode::LINEAR : eng::Animation::LoopMode::NONE);
    _add_pinky(*clip);
    lib->add_animation(id, clip);
  }
  for (const auto& [id, name] : UAL) {
    const std::string rel = "karakter/anim_ual/" + name + ".res";
    if (!asset_exists(rel)) continue;
    ++_imports[rel];
    auto stored = eng::load_clip(asset(rel));
    if (!stored) continue;
    auto clip = stored->duplicate();
    clip->name = id;
    // Clips timed by EMOTE_LEN must loop, since the clock ends them and not their own last frame.
    // "comel_yuru" is a way of walking and loops too.
    const bool loop = EMOTE_LEN.count(id) || id == "comel_yuru";
    clip->set_loop_mode(loop ? eng::Animation::LoopMode::LINEAR : eng::Animation::LoopMode::NONE);
    lib->add_animation(id, clip);
  }
  for (const auto& [id, names] : COMBOS)
    if (auto clip = _concat(names)) {
      clip->name = id;
      lib->add_animation(id, clip);
    }
  // These clips are made from the idle clip, so without "durma" none of them is added. They come
  // last because the idle has to be in the library first.
  if (auto idle = lib->get_animation("durma"))
    for (const auto& id : Hareketler::IDS)
      if (auto clip = Hareketler::make(id, *idle)) lib->add_animation(id, clip);
  _library = lib;
  return _library;
}

void ModelBody::_play(const std::string& id, double blend) {
  if (id == _current || !_player || !_player->has_animation("vl/" + id)) return;
  _current = id;
  // A blend left by an ended emote wins if it is longer, and is used once: with 0.25 asked and 0.4
  // pending the change takes 0.4. When the function returns early the pending value waits for the
  // next change.
  _player->play("vl/" + id, std::max(blend, _end_blend));
  _end_blend = 0.0;
}

// Unknown ids are ignored and leave a running emote alone.
void ModelBody::play_emote(const std::string& id) {
  if (!_player || !_player->has_animation("vl/" + id)) return;
  emote = id;
  emote_t = 0.0;
  // Forgetting the current clip lets the same emote be started again while it is still playing.
  _current.clear();
  _play(id, 0.2);
}

void ModelBody::stop_emote() {
  // Only the state is cleared. The next _process finds no emote, picks the clip for the current
  // movement and fades to it over 0.4 s.
  emote.clear();
  _current.clear();
  _end_blend = 0.4;
}

void ModelBody::_process(double delta) {
  eng::AnimationPlayer* p = _player.get();
  if (!p) return;
  if (!emote.empty()) {
    emote_t += delta;
    // An emote in neither length table has no time limit; it ends when its clip stops playing.
    double limit = std::numeric_limits<double>::infinity();
    if (auto it = EMOTE_LEN.find(emote); it != EMOTE_LEN.end()) limit = it->second;
    else if (auto jt = Hareketler::LEN.find(emote); jt != Hareketler::LEN.end()) limit = jt->second;
    // An emote is also over when another clip has taken its place in the player. Until it ends,
    // sitting and walking do not change the clip.
    const bool ended = emote_t > limit || !p->is_playing() || p->get_current_animation() != "vl/" + emote;
    if (!ended) return;
    emote.clear();
    _end_blend = 0.4;
  }
  std::string id;
  double blend, rate;
  // The order sets the priority: sitting beats crouching, crouching beats running and walking.
  // Speeds up to 0.08 count as standing still.
  if (seated) {
    id = "oturma", blend = 0.4, rate = 1.0;
  } else if (crouched && walk > 0.08f) {
    id = "comel_yuru", blend = 0.3, rate = std::clamp(1.2 * walk, 0.6, 1.3);
  } else if (crouched) {
    id = "comel", blend = 0.3, rate = 1.0;
  } else if (walk > 1.15f) {
    // The clip's rate follows the speed within limits, so the feet roughly keep up with the
    // ground: a walk of 1.8 runs at 1.2, while a walk of 0.5 would give 0.55 and is held at 0.6.
    id = "kosma", blend = 0.25, rate = std::clamp(walk / 1.5, 0.7, 1.3);
  } else if (walk > 0.08f) {
    id = "yurume", blend = 0.25, rate = std::clamp(1.1 * walk, 0.6, 1.4);
  } else {
    id = "durma", blend = 0.25, rate = 1.0;
  }
  // Set every frame, outside _play, because the speed can change while the clip stays the same and
  // _play would return early.
  p->set_speed_scale(rate);
  _play(id, blend);
}
