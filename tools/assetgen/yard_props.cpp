// The searchlight yard's assets: the props of the covers, the gate, the lamps and the tower lamp
// (models/<id>/<id>.gltf, metres, y up, standing on their origin at real sizes), the guard's dog
// (a rigged quadruped facing +z with its five clips, models/kopek/husky.glb) and short
// synthesised stand-ins for the yard's non-spoken sounds (ses/projektor/). The guard's voice
// lines are not made here: they stay absent and silent.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "tools/assetgen/assets.h"
#include "tools/assetgen/ogg.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/shapes.h"
#include "tools/assetgen/synth.h"

namespace assetgen {

namespace {

using synth::kRate;
using synth::kTau;

// Builds models and sounds in code and writes them through ctx. The at and rot helpers place
// primitive shapes; each prop function names its materials in a Prop, adds shapes to the surfaces
// that use them and exports the result. The dog adds a bone rig, binds its parts to single bones
// and samples pose functions into animation clips. Sounds are formulas of time and seeded noise,
// evaluated sample by sample. write_yard_props runs it all, continues after a failure and returns
// whether everything succeeded.
Transform3D at(Vec3 p) { return Transform3D(Basis(1.0f), p); }
Transform3D at(Vec3 p, const Basis& b) { return Transform3D(b, p); }
// The angle is in radians. The axis may have any length except zero, since it is normalised here.
Basis rot(Vec3 axis, float a) { return eng::basis_from_axis_angle(glm::normalize(axis), a); }
const Basis kAlongX = rot(Vec3(0, 0, 1), -kPi / 2);
// Turns the upright axis of a cylinder onto +z, for lamp heads and the street lamp's arm.
const Basis kAlongZ = rot(Vec3(1, 0, 0), kPi / 2);

// One rigid prop: one mesh node, one surface per material.
struct Prop {
  // Filled by the prop functions and handed to the exporter once, in write().
  SceneDesc scene;
  // The id becomes the root name, from which write() derives the folder and the file name. The
  // single mesh node is added here because surf() and write() index meshes[0].
  explicit Prop(const std::string& id) {
    scene.root_name = id;
    MeshNode n;
    n.name = id + "_body";
    scene.meshes.push_back(n);
  }
  // Surfaces refer to a material by this name. Nothing here compares the two, so the string given
  // to surf() has to match exactly.
  void material(const std::string& name, Color base, float rough, float metal = 0.0f) {
    MaterialDesc m;
    m.name = name;
    m.base = base;
    m.roughness = rough;
    m.metallic = metal;
    scene.materials.push_back(m);
  }
  // Finds the surface for a material or adds it, so shapes of one material share a surface
  // whatever order they are added in. Use the reference before the next call, because adding a
  // surface may move the others.
  Surface& surf(const std::string& mat) {
    auto& ss = scene.meshes[0].surfaces;
    for (auto& s : ss)
      if (s.material == mat) return s;
    ss.emplace_back();
    ss.back().material = mat;
    return ss.back();
  }
  bool write(Ctx& ctx) {
    // Works on the surfaces in place, after all shapes are in. A second write() would subdivide
    // the already divided surfaces again.
    for (auto& s : scene.meshes[0].surfaces) subdivide(s);
    const std::string id = scene.root_name;
    // A failure is recorded both in ctx.ok and in the return value.
    if (!export_scene(scene, ctx.path("models/" + id + "/" + id + ".gltf"), "gltf2")) {
      ctx.ok = false;
      return false;
    }
    return true;
  }
};

const Color kRust(0.32f, 0.2f, 0.13f, 1), kIron(0.16f, 0.16f, 0.17f, 1), kWood(0.5f, 0.36f, 0.2f, 1),
    kDarkWood(0.34f, 0.23f, 0.13f, 1), kRubber(0.05f, 0.05f, 0.05f, 1);

// A crate of planks: the body, the frame boards on every face.
void crate(Prop& p, Vec3 size, const std::string& body, const std::string& trim) {
  // The body is 2 cm smaller than the nominal size, so its faces lie 1 cm inside and the boards
  // stand proud of them. Lifting it by half its height puts the origin at the crate's foot.
  box(p.surf(body), at(Vec3(0, size.y / 2, 0)), size - Vec3(0.02f));
  // The boards are centred on the nominal faces, so half of this thickness sticks out: a 0.9 crate
  // reaches 0.465 from its middle instead of 0.45.
  const float t = 0.03f;
  for (float y : {t / 2, size.y / 2, size.y - t / 2})
    for (float z : {-size.z / 2, size.z / 2}) box(p.surf(trim), at(Vec3(0, y, z)), Vec3(size.x, 0.08f, t));
  for (float x : {-size.x / 2, size.x / 2})
    for (float z : {-size.z / 2, size.z / 2}) box(p.surf(trim), at(Vec3(x, size.y / 2, z)), Vec3(t, size.y, t));
}

// The material names here must be the ones passed on to crate().
bool prop_crate(Ctx& ctx, const std::string& id, Color wood, Color trim) {
  Prop p(id);
  p.material("wood", wood, 0.85f);
  p.material("trim", trim, 0.8f);
  crate(p, Vec3(0.9f, 0.9f, 0.9f), "wood", "trim");
  return p.write(ctx);
}

bool prop_barrel(Ctx& ctx, const std::string& id, Color paint) {
  Prop p(id);
  p.material("paint", paint, 0.6f, 0.5f);
  p.material("ring", kIron, 0.5f, 0.7f);
  cyl(p.surf("paint"), at(Vec3(0, 0.44f, 0)), 0.29f, 0.29f, 0.88f, 24);
  // The bands are 1 cm wider in radius than the drum, which keeps them visible. The lowest spans
  // 0.005 to 0.035 and the highest 0.845 to 0.875, both within the 0.88 height.
  for (float y : {0.02f, 0.3f, 0.58f, 0.86f}) cyl(p.surf("ring"), at(Vec3(0, y, 0)), 0.3f, 0.3f, 0.03f, 24);
  return p.write(ctx);
}

bool prop_barrier(Ctx& ctx) {
  Prop p("concrete_road_barrier");
  p.material("concrete", Color(0.62f, 0.61f, 0.58f, 1), 0.95f);
  p.material("stripe", Color(0.85f, 0.55f, 0.1f, 1), 0.8f);
  // A Jersey barrier: a wide foot, a sloped waist and a narrow top, 1.5 long.
  box(p.surf("concrete"), at(Vec3(0, 0.12f, 0)), Vec3(1.5f, 0.24f, 0.6f));
  // The three blocks stack without gaps: foot 0 to 0.24, waist 0.24 to 0.60, top 0.60 to 0.84. A
  // new height for one means moving those above it.
  box(p.surf("concrete"), at(Vec3(0, 0.42f, 0)), Vec3(1.5f, 0.36f, 0.4f));
  box(p.surf("concrete"), at(Vec3(0, 0.72f, 0)), Vec3(1.5f, 0.24f, 0.22f));
  // The top block's front face is at z 0.11 and the stripe fills 0.110 to 0.114, so it lies on the
  // face instead of in the same plane, where the two would flicker.
  box(p.surf("stripe"), at(Vec3(0, 0.72f, 0.112f)), Vec3(1.2f, 0.06f, 0.004f));
  return p.write(ctx);
}

bool prop_container(Ctx& ctx) {
  // The id keeps its spelling: the yard names it so.
  Prop p("industrial_pastic_container");
  p.material("plastic", Color(0.16f, 0.34f, 0.52f, 1), 0.55f);
  p.material("frame", kIron, 0.5f, 0.8f);
  box(p.surf("plastic"), at(Vec3(0, 0.6f, 0)), Vec3(1.1f, 1.0f, 0.95f));
  // The base reaches up to 0.12 and the tank starts at 0.1, so the two overlap and no gap shows.
  box(p.surf("frame"), at(Vec3(0, 0.06f, 0)), Vec3(1.2f, 0.12f, 1.0f));
  for (float x : {-0.55f, 0.55f})
    for (float z : {-0.48f, 0.48f}) box(p.surf("frame"), at(Vec3(x, 0.62f, z)), Vec3(0.04f, 1.1f, 0.04f));
  for (float y : {0.4f, 0.8f, 1.14f}) box(p.surf("frame"), at(Vec3(0, y, 0.49f)), Vec3(1.14f, 0.03f, 0.02f));
  cyl(p.surf("frame"), at(Vec3(0, 1.16f, 0)), 0.09f, 0.09f, 0.05f, 16);
  return p.write(ctx);
}

bool prop_trashbag(Ctx& ctx) {
  Prop p("trashbag");
  p.material("bag", Color(0.04f, 0.045f, 0.05f, 1), 0.35f, 0.1f);
  // The centre height equals the vertical radius, so the bag just touches the ground. Its top is
  // at 0.52, and the knot starts at 0.5 to sink into it.
  sphere(p.surf("bag"), at(Vec3(0, 0.26f, 0)), Vec3(0.3f, 0.26f, 0.26f), 16, 10);
  cyl(p.surf("bag"), at(Vec3(0, 0.55f, 0)), 0.05f, 0.02f, 0.1f, 8);
  return p.write(ctx);
}

bool prop_military_crate(Ctx& ctx) {
  Prop p("old_military_crate");
  p.material("paint", Color(0.28f, 0.32f, 0.2f, 1), 0.8f);
  p.material("metal", kIron, 0.5f, 0.7f);
  box(p.surf("paint"), at(Vec3(0, 0.3f, 0)), Vec3(1.0f, 0.6f, 0.55f));
  // The straps are 2 cm deeper than the box and so stand out 1 cm at front and back.
  for (float x : {-0.45f, 0.45f}) box(p.surf("metal"), at(Vec3(x, 0.3f, 0)), Vec3(0.04f, 0.62f, 0.57f));
  // The box's front is at z 0.275, exactly where the 2 cm latches begin.
  for (float x : {-0.2f, 0.2f}) box(p.surf("metal"), at(Vec3(x, 0.45f, 0.285f)), Vec3(0.06f, 0.04f, 0.02f));
  return p.write(ctx);
}

bool prop_trash_can(Ctx& ctx) {
  Prop p("metal_trash_can");
  p.material("metal", Color(0.45f, 0.46f, 0.45f, 1), 0.45f, 0.8f);
  p.material("lid", Color(0.38f, 0.39f, 0.38f, 1), 0.45f, 0.8f);
  cyl(p.surf("metal"), at(Vec3(0, 0.4f, 0)), 0.24f, 0.28f, 0.8f, 24);
  for (float y : {0.2f, 0.6f}) cyl(p.surf("metal"), at(Vec3(0, y, 0)), 0.27f, 0.27f, 0.03f, 24);
  cyl(p.surf("lid"), at(Vec3(0, 0.83f, 0)), 0.3f, 0.26f, 0.06f, 24);
  cyl(p.surf("lid"), at(Vec3(0, 0.88f, 0)), 0.03f, 0.03f, 0.05f, 8);
  return p.write(ctx);
}

bool prop_tyre(Ctx& ctx) {
  Prop p("old_tyre");
  p.material("rubber", kRubber, 0.9f);
  // A tyre lying flat: a ring of short segments around the hole.
  const int n = 20;
  for (int i = 0; i < n; ++i) {
    // The half step puts each segment at the middle of its share of the circle; with 20 segments
    // they are 18 degrees apart.
    const float a = kPi * 2 * (i + 0.5f) / n;
    // Turning by -a points the segment's x side away from the hole, so 0.18 is the tread's radial
    // depth, from 0.20 to 0.38. Centres are about 0.091 apart at radius 0.29, less than the 0.1
    // width, so neighbours overlap there. Fewer segments need a larger width.
    box(p.surf("rubber"), at(Vec3(std::cos(a) * 0.29f, 0.1f, std::sin(a) * 0.29f), rot(Vec3(0, 1, 0), -a)),
        Vec3(0.18f, 0.2f, 0.1f));
  }
  return p.write(ctx);
}

bool prop_bench(Ctx& ctx) {
  Prop p("painted_wooden_bench");
  p.material("paint", Color(0.2f, 0.36f, 0.28f, 1), 0.7f);
  p.material("iron", kIron, 0.5f, 0.7f);
  // Slats 0.12 wide at a spacing of 0.15 leave gaps of 3 cm.
  for (int i = 0; i < 3; ++i) box(p.surf("paint"), at(Vec3(0, 0.45f, -0.15f + i * 0.15f)), Vec3(1.8f, 0.04f, 0.12f));
  for (int i = 0; i < 2; ++i)
    box(p.surf("paint"), at(Vec3(0, 0.62f + i * 0.16f, -0.26f), rot(Vec3(1, 0, 0), -0.2f)), Vec3(1.8f, 0.12f, 0.03f));
  for (float x : {-0.75f, 0.75f}) {
    box(p.surf("iron"), at(Vec3(x, 0.22f, 0)), Vec3(0.05f, 0.44f, 0.45f));
    // Leans back by the same angle as the backrest slats above; change both together.
    box(p.surf("iron"), at(Vec3(x, 0.65f, -0.27f), rot(Vec3(1, 0, 0), -0.2f)), Vec3(0.05f, 0.45f, 0.05f));
  }
  return p.write(ctx);
}

bool prop_gate(Ctx& ctx) {
  // One wing of the yard's gate: 2 m wide (along x), 4 m tall, thin, bars and rails.
  Prop p("large_iron_gate");
  p.material("iron", Color(0.1f, 0.1f, 0.11f, 1), 0.55f, 0.8f);
  p.material("rust", kRust, 0.8f, 0.3f);
  for (float y : {0.1f, 2.0f, 3.9f}) box(p.surf("iron"), at(Vec3(0, y, 0)), Vec3(2.0f, 0.12f, 0.08f));
  for (float x : {-0.98f, 0.98f}) box(p.surf("iron"), at(Vec3(x, 2.0f, 0)), Vec3(0.08f, 4.0f, 0.1f));
  // Eleven bars at steps of a twelfth of the width. Both ends are skipped because the side posts
  // stand there.
  for (int i = 1; i < 12; ++i) cyl(p.surf("iron"), at(Vec3(-1.0f + i * (2.0f / 12), 2.0f, 0)), 0.02f, 0.02f, 3.9f, 8);
  // The plate is 3 cm thick and the bars 4 cm, so the bars stay visible on both of its sides.
  box(p.surf("rust"), at(Vec3(0, 0.6f, 0)), Vec3(1.9f, 0.9f, 0.03f));
  return p.write(ctx);
}

bool prop_searchlight(Ctx& ctx) {
  // A tower lamp on its yoke, pointing along +z (the holder aims its forward axis).
  Prop p("portable_searchlight");
  p.material("body", Color(0.2f, 0.22f, 0.2f, 1), 0.5f, 0.7f);
  p.material("glass", Color(1.0f, 0.95f, 0.8f, 1), 0.1f, 0.0f);
  cyl(p.surf("body"), at(Vec3(0, 0.1f, 0)), 0.22f, 0.26f, 0.2f, 20);
  for (float x : {-0.3f, 0.3f}) box(p.surf("body"), at(Vec3(x, 0.45f, 0)), Vec3(0.04f, 0.55f, 0.08f));
  // Height 0.7 keeps the head between the yoke's arms, which end at 0.725. Its length of 0.55 puts
  // the front at z 0.275.
  cyl(p.surf("body"), at(Vec3(0, 0.7f, 0), kAlongZ), 0.26f, 0.3f, 0.55f, 24);
  // The glass spans z 0.27 to 0.29: it starts inside the head and sticks out a little, so its
  // front is not hidden.
  cyl(p.surf("glass"), at(Vec3(0, 0.7f, 0.28f), kAlongZ), 0.27f, 0.27f, 0.02f, 24);
  return p.write(ctx);
}

bool prop_street_lamp(Ctx& ctx) {
  Prop p("street_lamp_01");
  p.material("pole", Color(0.18f, 0.19f, 0.2f, 1), 0.5f, 0.8f);
  p.material("glass", Color(1.0f, 0.8f, 0.55f, 1), 0.2f);
  cyl(p.surf("pole"), at(Vec3(0, 0.15f, 0)), 0.14f, 0.12f, 0.3f, 16);
  cyl(p.surf("pole"), at(Vec3(0, 2.0f, 0)), 0.06f, 0.045f, 3.8f, 16);
  // The arm is centred at z 0.25 with length 0.5, so it runs from the pole's axis to the middle of
  // the shade.
  cyl(p.surf("pole"), at(Vec3(0, 3.85f, 0.25f), kAlongZ), 0.03f, 0.03f, 0.5f, 10);
  cyl(p.surf("pole"), at(Vec3(0, 3.85f, 0.5f)), 0.2f, 0.08f, 0.18f, 16);
  // The bulb reaches from 3.63 to 3.81 and the shade begins at 3.76, so its top is tucked in and
  // the rest hangs out below.
  sphere(p.surf("glass"), at(Vec3(0, 3.72f, 0.5f)), Vec3(0.12f, 0.09f, 0.12f), 14, 8);
  return p.write(ctx);
}

// --- the dog ------------------------------------------------------------------------------------

enum DogBone { ROOT, SPINE, NECK, HEAD, TAIL, FL1, FL2, FR1, FR2, BL1, BL2, BR1, BR2, BONES };
// Listed in the order of the enum, which also indexes the bones, tracks and pose angles. The dog
// faces +z, so its left side is +x.
const char* kDogBones[BONES] = {"kopek_Root", "kopek_Spine", "kopek_Neck", "kopek_Head", "kopek_Tail",
                                "kopek_FL_ust", "kopek_FL_alt", "kopek_FR_ust", "kopek_FR_alt",
                                "kopek_BL_ust", "kopek_BL_alt", "kopek_BR_ust", "kopek_BR_alt"};

Rig dog_rig() {
  Rig rig;
  rig.skeleton_name = "KopekSkeleton";
  // The name comes from the number of bones added so far, so the calls below must follow the
  // enum's order. p is relative to the parent bone.
  auto add = [&](int parent, Vec3 p) {
    rig.bones.push_back({kDogBones[rig.bones.size()], parent, at(p)});
  };
  add(-1, Vec3(0, 0.5f, 0));
  add(ROOT, Vec3(0, 0, 0));
  // Offsets add up along the chain: the neck joint ends up at y 0.58, z 0.36 and the head joint at
  // y 0.72, z 0.46, where write_dog draws the head.
  add(SPINE, Vec3(0, 0.08f, 0.36f));
  add(NECK, Vec3(0, 0.14f, 0.1f));
  add(SPINE, Vec3(0, 0.06f, -0.42f));
  // Positive x comes first, matching the left legs before the right ones in the enum.
  for (float x : {0.11f, -0.11f}) {
    add(SPINE, Vec3(x, -0.06f, 0.3f));
    // The parent is the upper leg added just before; the index is taken before the new bone goes
    // in.
    add(static_cast<int>(rig.bones.size()) - 1, Vec3(0, -0.2f, 0));
  }
  for (float x : {0.11f, -0.11f}) {
    add(SPINE, Vec3(x, -0.06f, -0.3f));
    add(static_cast<int>(rig.bones.size()) - 1, Vec3(0, -0.2f, 0));
  }
  return rig;
}

// A part of the dog moving with one bone: its vertices fully bound to it.
void bind(Surface& s, int bone) {
  while (s.bones.size() < s.pos.size()) s.bones.push_back({bone, 0, 0, 0});
  while (s.weights.size() < s.pos.size()) s.weights.push_back(Vec4(1, 0, 0, 0));
}

// pitch returns one angle in radians per bone for a given time. The bones rest without rotation,
// so that angle is the bone's whole local rotation.
std::shared_ptr<eng::Animation> dog_clip(const Rig& rig, const std::string& name, float length, bool loop,
                                         const std::function<std::array<float, BONES>(float)>& pitch) {
  auto clip = std::make_shared<eng::Animation>();
  clip->name = name;
  clip->set_length(length);
  clip->set_loop_mode(loop ? eng::Animation::LoopMode::LINEAR : eng::Animation::LoopMode::NONE);
  const std::string prefix = "%" + rig.skeleton_name + ":";
  std::vector<int> tracks;
  // One track per bone in rig order, so the same index serves tracks and angles below.
  for (const auto& b : rig.bones) tracks.push_back(clip->add_track(eng::Animation::TrackType::ROTATION, prefix + b.name));
  // About 30 keys a second, with at least two steps. A clip of 0.8 seconds has 24 steps and, with
  // both ends included, 25 keys.
  const int n = std::max(2, static_cast<int>(std::lround(length * 30)));
  for (int k = 0; k <= n; ++k) {
    const float t = length * k / n;
    // The last key of a looping clip reuses the pose at time 0, so both ends are identical and no
    // rounding error shows as a jerk.
    const auto a = pitch(loop && k == n ? 0.0f : t);
    // The tail swings sideways about y; the other bones pitch about x.
    for (int b = 0; b < BONES; ++b)
      clip->insert_rotation(tracks[b], t, glm::angleAxis(a[b], b == TAIL ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
  }
  return clip;
}

// The exporter leaves the alignment gaps between the binary chunk's views as it found them in
// memory; they are zeroed so that the file is the same bytes on every run.
bool clear_gaps(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the same path is opened again for writing.
  in.close();
  // Copies the bytes because the offset need not be aligned for a 32-bit read. The value is taken
  // in the machine's own byte order, which must be little-endian like the GLB format.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, d.data() + at, 4);
    return v;
  };
  // 28 bytes are the 12-byte file header and two 8-byte chunk headers. A file that could not be
  // opened gives an empty buffer and ends here too.
  if (d.size() < 28 || std::memcmp(d.data(), "glTF", 4) != 0) return false;
  // The first chunk's length is at byte 12 and its JSON text starts at byte 20, so the binary
  // chunk's header follows at 20 plus that length.
  const std::size_t json_len = u32(12);
  const std::size_t bin_at = 20 + json_len;
  // Each length from the file is checked against the real size before anything is read at the
  // place it points to.
  if (bin_at + 8 > d.size()) return false;
  const std::size_t bin_len = u32(bin_at);
  const std::size_t bin0 = bin_at + 8;
  if (bin0 + bin_len > d.size()) return false;
  // The last argument turns exceptions off; bad JSON comes back as a discarded value.
  const auto js = nlohmann::json::parse(d.begin() + 20, d.begin() + 20 + json_len, nullptr, false);
  if (js.is_discarded()) return false;
  // One flag for each byte of the binary chunk. With one view at bytes 0 to 9 and the next
  // starting at 12, bytes 10 and 11 stay unmarked and are zeroed.
  std::vector<bool> used(bin_len, false);
  for (const auto& v : js.value("bufferViews", nlohmann::json::array())) {
    // A missing byteOffset means 0 in glTF.
    const std::size_t off = v.value("byteOffset", 0), len = v.value("byteLength", 0);
    for (std::size_t i = off; i < off + len && i < bin_len; ++i) used[i] = true;
  }
  for (std::size_t i = 0; i < bin_len; ++i)
    if (!used[i]) d[bin0 + i] = 0;
  // Only gap bytes have changed, so the size and the offsets in the JSON still hold.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(d.data(), static_cast<std::streamsize>(d.size()));
  return static_cast<bool>(out);
}

bool write_dog(Ctx& ctx) {
  // The scene keeps just a pointer to the rig, which therefore has to outlive the export.
  static const Rig rig = dog_rig();
  SceneDesc scene;
  scene.root_name = "husky";
  scene.rig = &rig;
  auto mat = [](const std::string& n, Color c, float r) {
    MaterialDesc m;
    m.name = n;
    m.base = c;
    m.roughness = r;
    return m;
  };
  // Light belly and legs, a darker back, a black nose: the game recolours them by brightness.
  scene.materials = {mat("fur", Color(0.78f, 0.72f, 0.64f, 1), 0.9f), mat("back", Color(0.3f, 0.27f, 0.24f, 1), 0.9f),
                     mat("nose", Color(0.01f, 0.01f, 0.01f, 1), 0.3f)};
  MeshNode body;
  body.name = "husky_body";
  body.skinned = true;
  // All three surfaces exist before the references below are taken; adding another one later could
  // leave those references dangling. They also end with the move of body into the scene.
  body.surfaces.resize(3);
  body.surfaces[0].material = "fur";
  body.surfaces[1].material = "back";
  body.surfaces[2].material = "nose";
  Surface &fur = body.surfaces[0], &back = body.surfaces[1], &nose = body.surfaces[2];
  // Shapes append vertices, and bind then covers only those that have no bone yet. Binding right
  // after each part is what gives the part its own bone; two parts built before one bind would
  // both follow the same bone.
  auto part = [&](Surface& s, int bone, const std::function<void(Surface&)>& make) {
    make(s);
    bind(s, bone);
  };
  // Shapes are placed in model space for the rest pose, not relative to their bone.
  part(fur, SPINE, [](Surface& s) { box(s, at(Vec3(0, 0.48f, 0)), Vec3(0.28f, 0.24f, 0.82f)); });
  part(back, SPINE, [](Surface& s) { box(s, at(Vec3(0, 0.6f, 0)), Vec3(0.3f, 0.06f, 0.8f)); });
  part(fur, NECK, [](Surface& s) { box(s, at(Vec3(0, 0.62f, 0.42f), rot(Vec3(1, 0, 0), -0.5f)), Vec3(0.15f, 0.24f, 0.15f)); });
  part(back, HEAD, [](Surface& s) {
    box(s, at(Vec3(0, 0.73f, 0.5f)), Vec3(0.19f, 0.17f, 0.2f));
    for (float x : {-0.06f, 0.06f}) box(s, at(Vec3(x, 0.85f, 0.46f)), Vec3(0.05f, 0.09f, 0.03f));
  });
  part(fur, HEAD, [](Surface& s) { box(s, at(Vec3(0, 0.69f, 0.64f)), Vec3(0.1f, 0.09f, 0.14f)); });
  part(nose, HEAD, [](Surface& s) { box(s, at(Vec3(0, 0.71f, 0.715f)), Vec3(0.04f, 0.03f, 0.02f)); });
  // Tilted backwards, so that the lower end sits close to the tail joint at y 0.56, z -0.42 and
  // the tail swings from its root.
  part(back, TAIL, [](Surface& s) { cyl(s, at(Vec3(0, 0.62f, -0.5f), rot(Vec3(1, 0, 0), -0.9f)), 0.04f, 0.02f, 0.24f, 8); });
  // x and z repeat the leg joints of dog_rig. The hip is at 0.44 and the knee at 0.24: the upper
  // part fills exactly that range, and the lower one reaches 0.25 so the knee stays closed. Moving
  // a joint means moving these parts.
  const struct {
    int up, lo;
    float x, z;
  } legs[] = {{FL1, FL2, 0.11f, 0.3f}, {FR1, FR2, -0.11f, 0.3f}, {BL1, BL2, 0.11f, -0.3f}, {BR1, BR2, -0.11f, -0.3f}};
  for (const auto& l : legs) {
    part(fur, l.up, [&](Surface& s) { cyl(s, at(Vec3(l.x, 0.34f, l.z)), 0.045f, 0.05f, 0.2f, 10); });
    part(fur, l.lo, [&](Surface& s) {
      cyl(s, at(Vec3(l.x, 0.14f, l.z)), 0.035f, 0.04f, 0.22f, 10);
      box(s, at(Vec3(l.x, 0.02f, l.z + 0.03f)), Vec3(0.07f, 0.04f, 0.1f));
    });
  }
  scene.meshes.push_back(std::move(body));

  auto zero = [] { std::array<float, BONES> a{}; return a; };
  // Makes the pose function for a stride. With pairs both front legs swing against both hind legs;
  // without it the diagonal legs move together. The result captures by value, so it stays valid
  // after this call.
  auto gait = [&](float amp, bool pairs) {
    return [=](float t) {
      auto a = zero();
      // Has to equal the length of the clip that uses it, 0.45 for Gallop and 0.8 for Walk, so
      // that the clip holds one whole stride and loops cleanly.
      const float period = pairs ? 0.45f : 0.8f;
      const float ph = static_cast<float>(kTau) * t / period;
      const float s = std::sin(ph), c = std::sin(ph + kPi);
      if (pairs) {
        a[FL1] = a[FR1] = amp * s;
        a[BL1] = a[BR1] = amp * c;
        // The back flexes twice per stride.
        a[SPINE] = 0.08f * std::sin(ph * 2);
      } else {
        a[FL1] = a[BR1] = amp * s;
        a[FR1] = a[BL1] = amp * c;
      }
      // The max keeps the lower legs bending one way only, between 0 and -0.25. The right front
      // and left hind legs bend half a stride after the other two.
      for (int lo : {FL2, FR2, BL2, BR2}) a[lo] = -0.25f * std::max(0.0f, std::sin(ph + (lo == FL2 || lo == BR2 ? 0 : kPi)));
      a[TAIL] = 0.3f * std::sin(ph);
      return a;
    };
  };
  std::vector<std::shared_ptr<eng::Animation>> clips = {
      dog_clip(rig, "Gallop", 0.45f, true, gait(0.7f, true)),
      dog_clip(rig, "Walk", 0.8f, true, gait(0.35f, false)),
      dog_clip(rig, "Idle", 2.0f, true,
               [&](float t) {
                 auto a = zero();
                 // One swing in the clip's two seconds, while the tail makes two. Whole numbers of
                 // swings are needed for the loop to close.
                 a[SPINE] = 0.02f * std::sin(static_cast<float>(kTau) * t / 2.0f);
                 a[TAIL] = 0.25f * std::sin(static_cast<float>(kTau) * t);
                 return a;
               }),
      dog_clip(rig, "Idle_2_HeadLow", 2.0f, true,
               [&](float t) {
                 auto a = zero();
                 // A positive pitch turns +z downwards, so this constant part holds the head low
                 // while the small sine moves it.
                 a[NECK] = 0.75f;
                 a[HEAD] = 0.25f + 0.08f * std::sin(static_cast<float>(kTau) * t * 2.0f);
                 a[TAIL] = 0.15f * std::sin(static_cast<float>(kTau) * t);
                 return a;
               }),
      dog_clip(rig, "Attack", 0.8f, false,
               [&](float t) {
                 auto a = zero();
                 // Two full swings in the 0.8 seconds. The neck moves between -0.55 and -0.05
                 // around its raised position.
                 const float k = std::sin(static_cast<float>(kTau) * t / 0.8f * 2.0f);
                 a[NECK] = -0.3f + 0.25f * k;
                 a[HEAD] = 0.2f * k;
                 a[FL1] = a[FR1] = -0.3f;
                 a[BL1] = a[BR1] = 0.2f;
                 return a;
               }),
  };
  // The scene holds raw pointers, so clips must stay alive until the export is done.
  for (const auto& c : clips) scene.clips.push_back(c.get());
  const std::string path = ctx.path("models/kopek/husky.glb");
  // The gaps can only be cleared in a finished file, and a failed export skips that step.
  if (!export_scene(scene, path, "glb2") || !clear_gaps(path)) {
    ctx.ok = false;
    return false;
  }
  return true;
}

// --- sounds -------------------------------------------------------------------------------------

std::vector<float> render(double seconds, std::uint64_t seed, const std::function<float(double, Rand&)>& fn) {
  // Each sound starts its own generator from a fixed seed, so its noise does not depend on which
  // sounds were made before it.
  Rand r(seed);
  std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
  // Samples are computed strictly in order, which matters because a formula may keep state and
  // draws from the generator as it goes.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = fn(static_cast<double>(i) / kRate, r);
  synth::fade_ends(s, 6);
  return s;
}

double tail(double t, double len, double fade) { return std::clamp((len - t) / fade, 0.0, 1.0); }

// A bark: a short noisy burst over a falling tone.
std::function<float(double, Rand&)> bark(double f0, double len) {
  return [=](double t, Rand& r) {
    // The pitch heard follows the rate of change of f * t and so drops further than f: for f0 =
    // 420, f ends at 273 but the tone at 126 Hz.
    const double f = f0 * (1.0 - 0.35 * t / len);
    const double body = std::sin(kTau * f * t) * 0.5 + std::sin(kTau * f * 2.03 * t) * 0.2;
    // The ramp over the first 10 ms lets the burst begin at zero instead of with a click.
    return static_cast<float>((body + synth::noise(r) * 0.35) * synth::env_exp(t, 9.0) * std::min(1.0, t / 0.01) * 0.6);
  };
}

bool write_yard_sounds(Ctx& ctx) {
  struct Clip {
    const char* name;
    double seconds;
    std::uint64_t seed;
    std::function<float(double, Rand&)> fn;
  };
  const std::vector<Clip> clips = {
      // The night: low wind and far crickets, seamless enough to loop.
      {"gece_ortam", 8.0, 71, [](double t, Rand& r) {
         // Static because the lambda runs once per sample and the filter must remember its last
         // value. Each sample moves it 2 percent towards new noise, leaving a low rumble.
         static double lp = 0;
         lp += (synth::noise(r) - lp) * 0.02;
         // The swell takes 8 seconds, the clip's length, so the loudness at the end meets that at
         // the start.
         const double wind = lp * (0.6 + 0.4 * std::sin(kTau * t / 8.0));
         // About three chirps a second, each lasting 0.12 / 3.1, or roughly 39 ms.
         const double cricket = std::fmod(t * 3.1, 1.0) < 0.12 ? std::sin(kTau * 4300 * t) * 0.05 : 0.0;
         return static_cast<float>(wind * 0.5 + cricket);
       }},
      {"siren", 3.0, 72, [](double t, Rand&) {
         const double f = 520 + 380 * (0.5 - 0.5 * std::cos(kTau * t / 1.5));
         // The length given to tail repeats the seconds of the entry, here and in the other
         // sounds; change both together, or the fade ends at the wrong time.
         return static_cast<float>(std::sin(kTau * f * t) * 0.3 * tail(t, 3.0, 0.5));
       }},
      {"siren_kisa", 0.8, 73, [](double t, Rand&) {
         const double f = 700 + 300 * std::sin(kTau * t * 2.5);
         return static_cast<float>(std::sin(kTau * f * t) * 0.3 * tail(t, 0.8, 0.2));
       }},
      {"projektor_ac", 0.5, 74, [](double t, Rand& r) {
         // The lamp's contactor: a clunk, then the hum of the arc.
         const double clunk = synth::noise(r) * synth::env_exp(t, 40) * 0.7;
         // The hum swells over the first 0.1 seconds, under the clunk, and fades over the last
         // 0.15.
         const double hum = std::sin(kTau * 100 * t) * 0.15 * std::min(1.0, t / 0.1) * tail(t, 0.5, 0.15);
         return static_cast<float>(clunk + hum);
       }},
      {"isik_yaklasiyor", 0.12, 75, [](double t, Rand&) {
         return static_cast<float>(std::sin(kTau * 1500 * t) * 0.35 * tail(t, 0.12, 0.03));
       }},
      {"avlu_kapi", 2.6, 76, [](double t, Rand& r) {
         // The gate's hinges: a slow scraping creak.
         const double f = 180 + 60 * std::sin(kTau * t * 0.7);
         return static_cast<float>((std::sin(kTau * f * t) * 0.2 + synth::noise(r) * 0.06) * tail(t, 2.6, 0.4));
       }},
      {"parmaklik_1", 0.35, 77, [](double t, Rand& r) {
         // The three variants differ in pitch, decay and seed, so repeated hits do not sound the
         // same.
         return static_cast<float>((std::sin(kTau * 820 * t) * 0.4 + synth::noise(r) * 0.3) * synth::env_exp(t, 14));
       }},
      {"parmaklik_2", 0.35, 78, [](double t, Rand& r) {
         return static_cast<float>((std::sin(kTau * 690 * t) * 0.4 + synth::noise(r) * 0.3) * synth::env_exp(t, 12));
       }},
      {"parmaklik_3", 0.35, 79, [](double t, Rand& r) {
         return static_cast<float>((std::sin(kTau * 950 * t) * 0.4 + synth::noise(r) * 0.3) * synth::env_exp(t, 16));
       }},
      {"jop", 0.3, 80, [](double t, Rand& r) {
         return static_cast<float>((std::sin(kTau * 110 * t) * 0.6 + synth::noise(r) * 0.4) * synth::env_exp(t, 20));
       }},
      {"duduk", 0.6, 81, [](double t, Rand& r) {
         const double trill = 1.0 + 0.03 * std::sin(kTau * 28 * t);
         return static_cast<float>((std::sin(kTau * 2600 * trill * t) * 0.3 + synth::noise(r) * 0.03) * tail(t, 0.6, 0.1));
       }},
      {"fener", 0.25, 82, [](double t, Rand& r) {
         return static_cast<float>(synth::noise(r) * synth::env_exp(t, 30) * 0.5 + std::sin(kTau * 60 * t) * 0.1 * tail(t, 0.25, 0.1));
       }},
      {"kopek_1", 0.3, 83, bark(420, 0.3)},
      {"kopek_2", 0.35, 84, bark(360, 0.35)},
      {"kopek_3", 0.4, 85, bark(300, 0.4)},
      {"kopek_uzak", 1.2, 86, [](double t, Rand& r) {
         // Two far barks, dull and quiet.
         double v = 0;
         // Each bark gets its own time counted from its start, so the second begins with a fresh
         // attack at 0.55 seconds.
         for (double at : {0.0, 0.55})
           if (t >= at) v += bark(330, 0.3)(t - at, r) * 0.35;
         return static_cast<float>(v);
       }},
  };
  bool ok = true;
  for (const Clip& c : clips)
    if (!write_ogg_mono(ctx.path(std::string("ses/projektor/") + c.name + ".ogg"), render(c.seconds, c.seed, c.fn), kRate)) {
      // Marks the failure and goes on with the next sound.
      ctx.ok = false;
      ok = false;
    }
  return ok;
}

}  // namespace

bool write_yard_props(Ctx& ctx) {
  bool ok = true;
  // Using &= on the result still runs each call, so a failed asset does not stop those after it.
  // The ids become folder and file names.
  ok &= prop_crate(ctx, "wooden_crate_01", kWood, kDarkWood);
  ok &= prop_crate(ctx, "wooden_crate_02", Color(0.6f, 0.48f, 0.3f, 1), Color(0.42f, 0.3f, 0.18f, 1));
  ok &= prop_barrel(ctx, "Barrel_01", Color(0.5f, 0.12f, 0.08f, 1));
  ok &= prop_barrel(ctx, "barrel_03", Color(0.15f, 0.3f, 0.45f, 1));
  ok &= prop_barrier(ctx);
  ok &= prop_container(ctx);
  ok &= prop_trashbag(ctx);
  ok &= prop_military_crate(ctx);
  ok &= prop_trash_can(ctx);
  ok &= prop_tyre(ctx);
  ok &= prop_bench(ctx);
  ok &= prop_gate(ctx);
  ok &= prop_searchlight(ctx);
  ok &= prop_street_lamp(ctx);
  ok &= write_dog(ctx);
  ok &= write_yard_sounds(ctx);
  return ok;
}

}  // namespace assetgen
