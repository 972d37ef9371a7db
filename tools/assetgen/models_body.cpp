// Outfit models (work and ranger outfits of both base bodies) and head models.
#include <cstdio>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/body.h"

namespace assetgen {

namespace {

// Texture-space layout of the outfit maps (shared by every part of one outfit model).
const UvRect kTorsoUv{0.0f, 0.0f, 0.5f, 0.5f};
const UvRect kSleeveUv{0.5f, 0.0f, 1.0f, 0.25f};
const UvRect kHandUv{0.5f, 0.25f, 1.0f, 0.5f};
const UvRect kLegUv{0.0f, 0.5f, 0.5f, 1.0f};
// Kept a little inside its region of the maps: the toe cap sits on the region's edge, where
// filtering would otherwise pull in the hood's fabric below it.
const UvRect kFootUv{0.51f, 0.51f, 0.74f, 0.74f};
// The shoulder guard, the belt and the bracers all map onto this one region, so repainting or
// moving it changes all three.
const UvRect kExtraUv{0.75f, 0.5f, 1.0f, 0.75f};
const UvRect kHoodUv{0.5f, 0.75f, 1.0f, 1.0f};

MeshNode skinned(const std::string& name, std::vector<Surface> surfaces) {
  MeshNode n;
  n.name = name;
  n.skinned = true;
  n.surfaces = std::move(surfaces);
  return n;
}

// Takes the surface by value, so the caller's copy keeps its own material. The name must match an
// entry in the scene's material list.
Surface with_material(Surface s, const std::string& m) {
  s.material = m;
  return s;
}

// A shoulder guard: a flattened dome over the left shoulder.
Surface pauldron(const BodyBuilder& bb, const UvRect& uv) {
  const Rig& rig = bb.rig();
  Vec3 c = joint(rig, "LeftArm") + Vec3(-0.01f, 0.025f, 0);
  Surface s;
  const int rows = 8, cols = 16;
  for (int i = 0; i <= rows; ++i)
    for (int k = 0; k <= cols; ++k) {
      // phi runs from 0 at the top to a quarter turn at the rim, which gives half an ellipsoid.
      // The last column repeats the first one's position with u = 1, so the texture does not run
      // backwards across the seam.
      float phi = 0.5f * kPi * i / rows, a = 2 * kPi * k / cols;
      Vec3 d(std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a));
      s.pos.push_back(c + Vec3(d.x * 0.075f, d.y * 0.045f, d.z * 0.07f));
      s.uv.push_back(uv.at(float(k) / cols, float(i) / rows));
      Weights w;
      // Every vertex gets the same even split between the two bones, so the guard follows the arm
      // halfway and moves as one piece.
      w.add(rig.find(bone("LeftShoulder")), 0.5f);
      w.add(rig.find(bone("LeftArm")), 0.5f);
      std::array<int, 4> b;
      Vec4 wv;
      w.finish(b, wv);
      s.bones.push_back(b);
      s.weights.push_back(wv);
    }
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      // The stride is cols + 1 because of the repeated seam column: at(1, 0) is 17, not 16.
      auto at = [&](int r, int q) { return static_cast<std::uint32_t>(r * (cols + 1) + q); };
      s.idx.insert(s.idx.end(), {at(i, k), at(i + 1, k + 1), at(i, k + 1), at(i, k), at(i + 1, k), at(i + 1, k + 1)});
    }
  compute_normals(s);
  return s;
}

// Builds the outfit as overlapping shells, each pushed out from the body by its own distance, so
// that cloth covers the joins. The scene only points at the local rig, which therefore has to live
// until the export at the end.
bool write_outfit(Ctx& ctx, const BodyDef& def, bool ranger) {
  Rig rig = make_rig(def);
  BodyBuilder bb(def, rig, ctx);
  const std::string kind = ranger ? "Ranger" : "Peasant";
  const std::string base = def.prefix + "_" + kind;
  const std::string cloth = "MI_" + kind;
  const std::string skin = "MI_Regular_" + def.prefix;
  SceneDesc sd;
  sd.root_name = base;
  sd.rig = &rig;
  sd.materials.push_back({cloth, Color(1, 1, 1, 1), "T_" + kind + "_BaseColor.png", 0.85f});
  if (!ranger) sd.materials.push_back({skin, Color(1, 1, 1, 1), "T_Regular_" + def.prefix + "_Dark_BaseColor.png", 0.6f});

  // Shirt or tunic with sleeves; the work outfit's hands are bare skin, the ranger's gloved.
  Surface top = bb.torso(ranger ? 0.01f : 0.007f, def.hips.y - (ranger ? 0.17f : 0.09f), 10, kTorsoUv);
  for (int side = 0; side < 2; ++side) top.append(bb.arm(side, ranger ? 0.009f : 0.008f, 0.08f, def.hand.x - (ranger ? 0.0f : 0.035f), kSleeveUv));
  std::vector<Surface> body_surfaces;
  if (ranger) {
    // Gloves use the cloth material, so they join the top's surface; bare hands need a second
    // surface with the skin material.
    for (int side = 0; side < 2; ++side) top.append(bb.hand(side, 0.0025f, kHandUv));
    body_surfaces.push_back(with_material(top, cloth));
  } else {
    Surface hands;
    for (int side = 0; side < 2; ++side) {
      // The bare wrist starts 5 cm before the hand joint while the sleeve ends 3.5 cm before it,
      // so 1.5 cm of skin runs under the cuff and no gap shows. The UVs are written out here
      // because the skin picture does not follow the outfit layout.
      hands.append(bb.arm(side, 0, def.hand.x - 0.05f, def.hand.x + 0.02f, UvRect{0.0f, 0.0f, 0.3f, 0.3f}));
      hands.append(bb.hand(side, 0, UvRect{0.3f, 0.0f, 1.0f, 1.0f}));
    }
    body_surfaces.push_back(with_material(top, cloth));
    body_surfaces.push_back(with_material(hands, skin));
  }
  sd.meshes.push_back(skinned(base + "_Body", body_surfaces));

  // The waist reaches 5 cm above the hips and the top hangs 9 or 17 cm below them, an overlap of
  // 14 or 22 cm. The -1 sets no real lower limit.
  Surface legs = bb.torso(0.011f, -1, def.hips.y + 0.05f, kTorsoUv);
  for (int side = 0; side < 2; ++side) legs.append(bb.leg(side, 0.009f, def.foot.y + 0.04f, 10, kLegUv));
  sd.meshes.push_back(skinned(base + "_Legs", {with_material(legs, cloth)}));

  Surface feet;
  for (int side = 0; side < 2; ++side) {
    feet.append(bb.foot(side, 0.007f, 0.02f, kFootUv));
    // The boot shaft sits at 0.014, outside the trouser leg's 0.009, and rises past the trouser
    // hem at foot.y + 0.04: by 5 cm on the work outfit, 16 cm on the ranger's.
    feet.append(bb.leg(side, 0.014f, 0.03f, def.foot.y + (ranger ? 0.2f : 0.09f), kFootUv));
  }
  sd.meshes.push_back(skinned(base + "_Feet", {with_material(feet, cloth)}));
  sd.meshes.push_back(skinned(base + "_Pauldron", {with_material(pauldron(bb, kExtraUv), cloth)}));

  if (ranger) {
    // At 0.022 the belt clears both the trousers (0.011) and the tunic (0.01) beneath it.
    Surface belt = bb.torso(0.022f, def.hips.y - 0.005f, def.hips.y + 0.05f, kExtraUv);
    sd.meshes.push_back(skinned(base + "_Belt", {with_material(belt, cloth)}));
    Surface bracers;
    for (int side = 0; side < 2; ++side)
      bracers.append(bb.arm(side, 0.017f, def.forearm.x + 0.05f, def.hand.x - 0.012f, kExtraUv));
    sd.meshes.push_back(skinned(base + "_Bracers", {with_material(bracers, cloth)}));
    // The hood: a cowl over the head, open at the face.
    const float brow = def.eye.y + 0.03f;
    // The opening spans about 60 degrees to each side of the face. Both height limits matter:
    // without them the gap would also cut through the forehead and the neck.
    Surface hood = bb.head_shell(0.028f, def.neck.y - 0.04f,
                                 [&](float th, float y) { return !(std::abs(th) < 1.05f && y < brow && y > def.chin_y - 0.03f); },
                                 kHoodUv, true);
    sd.meshes.push_back(skinned(base + "_Hood", {with_material(hood, cloth)}));
  }
  return export_scene(sd, ctx.path("govde/kiyafet/" + base + ".gltf"), "gltf2");
}

bool write_head_model(Ctx& ctx, const BodyDef& def) {
  Rig rig = make_rig(def);
  BodyBuilder bb(def, rig, ctx);
  const std::string base = "Superhero_" + def.prefix;
  // Any id other than this one gets the female textures.
  const bool male = def.id == "erkek";
  SceneDesc sd;
  sd.root_name = base + "_FullBody";
  sd.rig = &rig;
  const std::string skin_tex = male ? "T_Superhero_Male_Ligh.png" : "T_Superhero_Female_Light_BaseColor.png";
  sd.materials.push_back({"MI_" + base + "_Skin", Color(1, 1, 1, 1), skin_tex, 0.6f});
  sd.materials.push_back({"MI_Eye", Color(1, 1, 1, 1), "T_Eye_Brown.png", 0.1f});
  sd.materials.push_back({"MI_Eyebrow", Color(1, 1, 1, 1), male ? "T_Hair_1_BaseColor.png" : "T_Hair_2_BaseColor.png", 0.7f});
  sd.meshes.push_back(skinned(base + "_Body", {with_material(bb.naked_body(), "MI_" + base + "_Skin")}));
  sd.meshes.push_back(skinned(base + "_Eyes", {with_material(bb.eyes(), "MI_Eye")}));
  sd.meshes.push_back(skinned(base + "_Eyebrows", {with_material(bb.brows(), "MI_Eyebrow")}));
  return export_scene(sd, ctx.path("govde/" + base + "_FullBody.gltf"), "gltf2");
}

}  // namespace

// Writes three files per body. Using &= instead of && keeps going after a failure, so the
// remaining models are still written and the result is false if one failed.
bool write_body_models(Ctx& ctx) {
  bool ok = true;
  for (const auto& def : bodies()) {
    ok &= write_outfit(ctx, def, false);
    ok &= write_outfit(ctx, def, true);
    ok &= write_head_model(ctx, def);
  }
  return ok;
}

}  // namespace assetgen
