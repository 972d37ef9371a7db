// The world kit: the material set and its twins, the quality tiers and the static builders.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/audio/audio_stream.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "scripts/audio/sfx.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/scripts/node_walk.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

// Returns a borrowed pointer: null for an empty handle or another material type, and valid only
// while some shared_ptr still owns the material.
eng::StandardMaterial3D* std_mat(const std::shared_ptr<eng::Material>& m) {
  return dynamic_cast<eng::StandardMaterial3D*>(m.get());
}

// --- the material set -------------------------------------------------------------------------

TEST_F(KitTest, MaterialSetHasTheTwentyKeysWithTheirMappingAndTheWorldResources) {
  EXPECT_EQ(w->mats.size(), 20u);
  // These nine keys take their triplanar mapping from world space, so the pattern runs on across
  // neighbouring pieces. The other five in the loop below (door, green_metal, metal_plate, pipe,
  // blanket) keep it in the object's own space, so it moves with the object.
  const std::set<std::string> world = {"wall",    "paint",         "paint_b",       "paint_c",    "floor",
                                       "ceiling", "corridor_floor", "corridor_wall", "yellow_line"};
  for (const char* k : {"wall", "paint", "paint_b", "paint_c", "floor", "ceiling", "corridor_floor", "corridor_wall",
                        "door", "green_metal", "metal_plate", "pipe", "yellow_line", "blanket"}) {
    auto* m = std_mat(w->mats.at(k));
    ASSERT_TRUE(m) << k;
    EXPECT_TRUE(m->uv1_triplanar) << k;
    EXPECT_EQ(m->uv1_world_triplanar, world.count(k) > 0) << k;
    EXPECT_TRUE(m->albedo_texture) << k;
  }
  EXPECT_FLOAT_EQ(std_mat(w->mats.at("pipe"))->uv1_scale.x, 2.5f);
  EXPECT_FLOAT_EQ(std_mat(w->mats.at("door"))->metallic, 0.6f);
  EXPECT_TRUE(std_mat(w->mats.at("wall"))->normal_enabled);
  for (const char* k : {"glass", "door_window"})
    EXPECT_EQ(std_mat(w->mats.at(k))->transparency, eng::Transparency::ALPHA) << k;
  // The glowing window lives outside mats, which is why it is not among the twenty keys. With
  // triplanar mapping off, its emission texture follows the mesh's own UVs, and the near-black
  // albedo leaves the emission to give nearly all of its colour.
  auto* gw = std_mat(w->glow_window);
  ASSERT_TRUE(gw);
  EXPECT_TRUE(gw->emission_enabled);
  EXPECT_TRUE(gw->emission_texture);
  EXPECT_FALSE(gw->uv1_triplanar);
  EXPECT_FLOAT_EQ(gw->emission_energy_multiplier, 0.6f);
  EXPECT_NEAR(gw->albedo_color.r, 0.015f, 1e-6);
  EXPECT_TRUE(w->ring_stream);
  for (auto* s : {&w->snd_latch, &w->snd_slam, &w->snd_click}) EXPECT_TRUE(*s);
  // With two streams and no repeats, the same creak is not heard twice running.
  auto* creak = dynamic_cast<eng::AudioStreamRandomizer*>(w->snd_creak.get());
  ASSERT_TRUE(creak);
  EXPECT_EQ(creak->get_streams_count(), 2);
  EXPECT_EQ(creak->get_playback_mode(), eng::AudioStreamRandomizer::PLAYBACK_RANDOM_NO_REPEATS);
  EXPECT_FLOAT_EQ(creak->get_random_pitch(), 1.06f);
}

TEST_F(KitTest, TwinsCarryTheDirtLayerAndTheOtherHalvesAreOfferedForWarmUp) {
  ASSERT_EQ(Dunya::_ciftler.size(), 12u);
  EXPECT_EQ(Dunya::_kir_acik, 1);  // no profile: tier 1, the dirty halves
  // Each pair holds the plain half at 0 and the dirty half at 1, and _kir_acik is the index in
  // use. The comparison is by pointer: mats must hold the pair's own object, because the tier
  // tests below find and swap materials by that identity.
  for (const auto& key : Dunya::KIRLI) {
    const auto& pair = Dunya::_ciftler.at(key);
    EXPECT_EQ(w->mats.at(key), pair[1]) << key;
    auto* plain = std_mat(pair[0]);
    auto* dirty = std_mat(pair[1]);
    EXPECT_FALSE(plain->detail_enabled) << key;
    EXPECT_TRUE(dirty->detail_enabled && dirty->detail_albedo) << key;
    EXPECT_TRUE(dirty->uv2_world_triplanar) << key;
    // The dirt on metal keys repeats about three times as densely as on the rest (0.45 against
    // 0.14).
    const bool metal = key == "door" || key == "green_metal" || key == "metal_plate" || key == "pipe";
    EXPECT_FLOAT_EQ(dirty->uv2_scale.x, metal ? 0.45f : 0.14f) << key;
    // Only the two floors get glossier with dirt: a plain roughness of 0.5 would become 0.41,
    // while the other ten keys keep theirs unchanged.
    const bool floor = key == "floor" || key == "corridor_floor";
    EXPECT_FLOAT_EQ(dirty->roughness, plain->roughness * (floor ? 0.82f : 1.0f)) << key;
  }
  // At tier 1 the dirty halves are in use, so the ones offered must be the plain halves, matched
  // by pointer.
  auto others = Dunya::diger_kalite_malzemeleri();
  ASSERT_EQ(others.size(), 12u);
  for (const auto& m : others) {
    bool plain_half = false;
    for (const auto& [k, pair] : Dunya::_ciftler) plain_half |= m == pair[0];
    EXPECT_TRUE(plain_half);
  }
}

TEST_F(KitTest, AMissingTextureLeavesItsMapOff) {
  const auto held = w->_pbr("no_such_set", 0.5f);  // the material lives as long as this handle
  auto* m = std_mat(held);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->albedo_texture);
  EXPECT_FALSE(m->normal_enabled);
  EXPECT_FALSE(m->roughness_texture);
  EXPECT_TRUE(m->uv1_triplanar);
  // A texture that cannot be found comes back as null and its users carry on without it: the
  // material keeps its triplanar mapping, and the floor stain below is still created, only without
  // a picture.
  EXPECT_EQ(Dunya::_tex("assets/textures/leke/no_such_kind.png"), nullptr);
  auto* d = Dunya::leke_zemin(w, "no_such_kind", Vec3(0), eng::Vec2(1, 1));
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->texture_albedo);
}

TEST(SfxRing, IsACachedThreeSecondLoopSoundingInTwoBursts) {
  for (int kind : {0, 1, 2}) {
    auto r = Sfx::ring(kind);
    ASSERT_TRUE(r);
    EXPECT_EQ(r, Sfx::ring(kind));
    EXPECT_EQ(r->get_loop_mode(), eng::AudioStreamWAV::LOOP_FORWARD);
    const auto& d = r->get_data();
    // Three seconds at RATE samples per second and two bytes per sample: 16-bit mono.
    ASSERT_EQ(d.size(), static_cast<std::size_t>(3 * Sfx::RATE * 2));
    // Largest absolute sample between two times in seconds. Each sample is joined from its low and
    // high byte, and the cast to int16_t restores the sign (FF FF gives 65535, then -1). Widening
    // to int before abs keeps -32768 from overflowing.
    auto peak = [&](double t0, double t1) {
      int p = 0;
      for (int i = static_cast<int>(t0 * Sfx::RATE); i < static_cast<int>(t1 * Sfx::RATE); ++i)
        p = std::max(p, std::abs(static_cast<int>(static_cast<std::int16_t>(d[i * 2] | (d[i * 2 + 1] << 8)))));
      return p;
    };
    EXPECT_GT(peak(0.05, 0.4), 3000) << kind;
    // The gap and the tail must be exactly zero, not merely quiet, so the first burst has to have
    // died away by 0.455 s and the second by 1.06 s. The long silence up to 3 s is the pause
    // before the loop starts again.
    EXPECT_EQ(peak(0.455, 0.595), 0) << kind;
    EXPECT_GT(peak(0.65, 1.0), 3000) << kind;
    EXPECT_EQ(peak(1.06, 3.0), 0) << kind;
  }
  EXPECT_NE(Sfx::ring(0), Sfx::ring(1));
}

// --- quality tiers ----------------------------------------------------------------------------

TEST_F(KitTest, LevelsOutsideTheRangeAreClampedButActAsGiven) {
  // Levels are stored within 0 to 2: 3 is kept as 2 and -1 as 0. Code that reads seviye afterwards
  // therefore sees a valid tier, whatever number was asked for.
  Dunya::apply_quality(w, 3);
  EXPECT_EQ(Dunya::seviye, 2);
  EXPECT_EQ(eng::Viewport::main().msaa_3d, eng::Viewport::Msaa::X2);
  EXPECT_TRUE(eng::Viewport::main().use_occlusion_culling);
  Dunya::apply_quality(w, -1);
  EXPECT_EQ(Dunya::seviye, 0);
  EXPECT_EQ(eng::Viewport::main().msaa_3d, eng::Viewport::Msaa::DISABLED);
  // olcek_taban is the tier's base for the 3D render scale: 0.8 at the bottom, and full size again
  // once tier 1 is applied.
  EXPECT_DOUBLE_EQ(Dunya::olcek_taban, 0.8);
  EXPECT_FLOAT_EQ(eng::Viewport::main().scaling_3d_scale, 0.8f);
  EXPECT_EQ(Dunya::_kir_acik, 0);
  Dunya::apply_quality(w, 1);
  EXPECT_DOUBLE_EQ(Dunya::olcek_taban, 1.0);
}

TEST(Olcek, TheGovernorsFactorNeverTakesTheScaleBelowHalf) {
  struct Case {
    double factor, base, want;
  };
  // The lower limit is the smaller of 0.5 and the base. 0.7 x 0.8 = 0.56 passes through, 0.6 x 0.8
  // = 0.48 is raised to 0.5, and 0.5 x 0.4 = 0.2 is raised only to 0.4, since a base already under
  // one half is not scaled up.
  for (const Case& c : {Case{1.0, 0.8, 0.8}, Case{0.7, 0.8, 0.56}, Case{0.6, 0.8, 0.5}, Case{0.5, 0.4, 0.4}}) {
    Dunya::oto_carpan = c.factor;
    EXPECT_NEAR(Dunya::olcek(c.base), c.want, 1e-9) << c.factor << " x " << c.base;
  }
  // The factor is shared by the whole process and outlives this test; left at 0.5 it would lower
  // each scale that later tests compute through olcek.
  Dunya::oto_carpan = 1.0;
}

// Every mesh of the twelve keys, as a plain override and as a per-surface override.
std::map<eng::MeshInstance3D*, std::string> dress(KitWorld* w, eng::Node* parent) {
  // Maps each mesh to the key it was dressed with, so that a test can look up the half it should
  // wear after a tier change. The meshes belong to the tree under parent; the map only borrows
  // them.
  std::map<eng::MeshInstance3D*, std::string> made;
  for (const auto& key : Dunya::KIRLI) {
    made[w->box(Vec3(1), Vec3(0), w->mats.at(key), false, parent)] = key;
    // This second form leaves material_override empty, and that is how the checks below tell it
    // from the first and know to read surface 0 instead.
    auto* s = parent->make_child<eng::MeshInstance3D>();
    s->set_mesh(std::make_shared<eng::BoxMesh>());
    s->set_surface_override_material(0, w->mats.at(key));
    made[s] = key;
  }
  return made;
}

TEST_F(KitTest, TierOneToTwoTouchesNoMaterialObject) {
  // The tier is applied before the meshes are dressed, so they take the halves that are in use at
  // that tier.
  Dunya::apply_quality(w, 1);
  dress(w, w);
  // Collects the material pointers of the meshes and of mats in tree and key order. Empty
  // overrides are recorded as null, so a slot that gets filled shows up just as a swapped one
  // does.
  auto snapshot = [&] {
    std::vector<const eng::Material*> v;
    for (auto* g : all_of<eng::MeshInstance3D>(w)) {
      v.push_back(g->material_override.get());
      for (int s = 0; s < g->get_surface_override_material_count(); ++s) v.push_back(g->get_surface_override_material(s).get());
    }
    for (auto& [k, m] : w->mats) v.push_back(m.get());
    return v;
  };
  const auto before = snapshot();
  Dunya::apply_quality(w, 2);
  // Tiers 1 and 2 both use the dirty halves, so the step between them has nothing to swap.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(Dunya::_kir_acik, 1);
}

TEST_F(KitTest, TierOneToZeroSwapsEveryMeshOfTheTwelveKeysIncludingLaterOnes) {
  Dunya::apply_quality(w, 1);  // start-up
  auto early = dress(w, w);
  // These meshes hang one level deeper and did not exist when tier 1 was applied, so a list
  // gathered at that moment would miss them; the swap has to reach what is in the tree now.
  auto* later_room = w->make_child<eng::Node3D>("Sonra");
  auto later = dress(w, later_room);  // built after start-up, deeper in the tree
  // A material outside the twelve keys has no twin and must come through the swap untouched.
  auto* other = w->box(Vec3(1), Vec3(0), w->mats.at("stripe"), false);
  const auto stripe = other->material_override;
  Dunya::apply_quality(w, 0);
  for (auto* set : {&early, &later})
    for (auto& [mi, key] : *set) {
      const auto& plain = Dunya::_ciftler.at(key)[0];
      const auto used = mi->material_override ? mi->material_override : mi->get_surface_override_material(0);
      EXPECT_EQ(used, plain) << key;
    }
  // mats must change along with the meshes, otherwise whatever is built next at tier 0 would get
  // the dirty half.
  for (const auto& key : Dunya::KIRLI) EXPECT_EQ(w->mats.at(key), Dunya::_ciftler.at(key)[0]) << key;
  EXPECT_EQ(other->material_override, stripe);
  // And back.
  Dunya::apply_quality(w, 2);
  for (auto& [mi, key] : early)
    EXPECT_EQ(mi->material_override ? mi->material_override : mi->get_surface_override_material(0),
              Dunya::_ciftler.at(key)[1]);
}

TEST_F(KitTest, ForcedOffShadowsStayOffAfterARaisedTierOnceCutAgain) {
  std::vector<eng::OmniLight3D*> lights;
  for (int i = 0; i < 3; ++i) {
    auto* l = w->make_child<eng::OmniLight3D>();
    // The lights only join the group here and never set shadow_enabled themselves; apply_quality
    // switches it on for them at tier 1.
    Dunya::_grp(l, Dunya::GOLGE);
    lights.push_back(l);
  }
  // This light is outside the group and casts shadows by its own flag. golge_kes has to reach it
  // too, so it cannot go by group membership alone.
  auto* plain = w->make_child<eng::SpotLight3D>();
  plain->shadow_enabled = true;
  Dunya::apply_quality(w, 1);
  for (auto* l : lights) EXPECT_TRUE(l->shadow_enabled);
  Dunya::golge_kapali = true;
  Dunya::apply_quality(w, 2);
  // The cut follows the tier change because apply_quality is what drives the group's shadows.
  // Whoever raises the tier while shadows are forced off calls this afterwards, and only then are
  // they required to be off.
  Dunya::golge_kes(w);
  for (auto* l : lights) EXPECT_FALSE(l->shadow_enabled);
  EXPECT_FALSE(plain->shadow_enabled);
}

TEST_F(KitTest, HighTierSteamStopsEmittingAtTierZeroAndResumes) {
  auto* vent = w->make_child<eng::Node3D>("Buhar");
  Dunya::_grp(vent, Dunya::YUKSEK);
  // The emitter sits two levels below the grouped node and is in no group itself, so stopping it
  // takes a search through the whole subtree.
  auto* steam = vent->make_child<eng::Node3D>()->make_child<eng::CPUParticles3D>();
  steam->set_emitting(true);
  Dunya::apply_quality(w, 0);
  EXPECT_FALSE(vent->is_visible());
  // Being hidden and not emitting are separate states, so both are checked; on the way back up the
  // emitter must be started again as well as shown.
  EXPECT_FALSE(steam->is_emitting());
  Dunya::apply_quality(w, 1);
  EXPECT_TRUE(vent->is_visible());
  EXPECT_TRUE(steam->is_emitting());
}

// --- root-scene builders ----------------------------------------------------------------------

TEST_F(KitTest, ModelStandsOnItsLowestPointOrHangsFromItsHighest) {
  eng::Node3D* stand = w->model("metal_stool_01", Vec3(1, 0, 2));
  eng::AABB b = w->_bounds(stand, w);
  // This has to come first: an empty box reports its position as zero and would pass the height
  // check below without any model.
  ASSERT_TRUE(b.has_volume());
  EXPECT_NEAR(b.position.y, 0.0f, 1e-4);
  EXPECT_NEAR(b.get_center().x, 1.0f, 1e-4);
  EXPECT_NEAR(b.get_center().z, 2.0f, 1e-4);

  // The last argument is the height to hang from and overrides the y of the position, which is 0
  // here. The model's highest point goes to 3.2 and the rest reaches down from there.
  eng::Node3D* hung = w->model("hanging_industrial_lamp", Vec3(-1, 0, 0.5f), 0.7f, 0.7f, 3.2f);
  EXPECT_FLOAT_EQ(hung->get_position().y, 3.2f);
  b = w->_bounds(hung, w);
  EXPECT_NEAR(b.end().y, 3.2f, 1e-4);
  EXPECT_NEAR(b.get_center().x, -1.0f, 1e-4);
  EXPECT_NEAR(b.get_center().z, 0.5f, 1e-4);
  EXPECT_LT(b.position.y, 3.2f - 0.3f);
}

TEST_F(KitTest, AMissingPropLeavesAnEmptyHolderAtItsPlace) {
  eng::Node3D* h = w->model("no_such_prop", Vec3(2, 0, 3));
  ASSERT_TRUE(h);
  // Callers get a usable node even when the prop is missing. Its bounds, however, are an empty box
  // at the origin and not at (2, 0, 3), so has_volume must be checked before the box's position is
  // used.
  EXPECT_EQ(h->get_child_count(), 0);
  EXPECT_EQ(h->get_position(), Vec3(2, 0, 3));
  const eng::AABB b = w->_bounds(h, w);
  EXPECT_FALSE(b.has_volume());
  EXPECT_EQ(b.position, Vec3(0));
}

TEST_F(KitTest, BoxCollidesOnRequestAndDiscFacesZ) {
  auto* a = w->box(Vec3(1, 2, 3), Vec3(0, 1, 0), w->mats.at("wall"));
  auto* b = w->box(Vec3(1, 2, 3), Vec3(0, 1, 0), w->mats.at("wall"), false);
  // The collider is added as a child of the box, and leaving out the fourth argument asks for one.
  EXPECT_EQ(a->get_child_count(), 1);
  EXPECT_EQ(b->get_child_count(), 0);
  auto* d = w->_disc(w, Vec3(0), 0.3f, 0.02f, w->mats.at("dial"));
  const eng::AABB db = d->get_global_aabb();
  // Thin along z and 2 x 0.3 = 0.6 across, so the disc faces along z without being turned by the
  // caller.
  EXPECT_NEAR(db.size.z, 0.02f, 1e-3);
  EXPECT_NEAR(db.size.x, 0.6f, 1e-3);
}

// --- lamps, glows, shafts ---------------------------------------------------------------------

TEST_F(KitTest, WallLampWithoutLightGlowsButLightsNothing) {
  auto* room = w->make_child<eng::Node3D>("Oda");
  // With the light switched off the function still builds the lamp and its halo under room, but
  // has no light to return, so callers that pass false must expect null.
  EXPECT_EQ(Dunya::duvar_lambasi(w, room, Vec3(0, 2, -3), Vec3(0, 0, 1), false), nullptr);
  EXPECT_TRUE(all_of<eng::Light3D>(room).empty());
  EXPECT_FALSE(all_of<eng::MeshInstance3D>(room->get_child(0)).empty());
  // Needed before the next check, since casting a null pointer also gives null and a lamp with no
  // halo at all would pass. Without a light to follow, the halo is an ordinary node and not a
  // Takip.
  ASSERT_NE(room->find_child("Hale"), nullptr);
  EXPECT_EQ(dynamic_cast<Takip*>(room->find_child("Hale")), nullptr);
  // The lamp's back touches the wall and it stands out along the normal, centred on pos.
  const eng::AABB b = w->_bounds(room->get_child(0), room);
  EXPECT_NEAR(b.position.z, -3.0f, 1e-3);
  EXPECT_NEAR(b.get_center().y, 2.0f, 1e-3);
  // Its glass is boosted: an emissive override at 3.0 of the lamp's colour.
  bool boosted = false;
  for (auto* mi : all_of<eng::MeshInstance3D>(room->get_child(0)))
    for (int s = 0; s < mi->get_surface_override_material_count(); ++s)
      if (auto* m = std_mat(mi->get_surface_override_material(s)))
        boosted |= m->emission_enabled && m->emission_energy_multiplier == 3.0f;
  EXPECT_TRUE(boosted);
}

TEST_F(KitTest, LampHaloFollowsItsLight) {
  LambaIsigi* l = Dunya::duvar_lambasi(w, w, Vec3(0, 2, -3), Vec3(0, 0, 1));
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->shadow_enabled);
  // The meta entry "taban" keeps the lamp's full energy, 1.6 by default, and is read back as a
  // double.
  EXPECT_NEAR(l->get_meta("taban").get<double>(), 1.6, 1e-6);
  EXPECT_FALSE(l->yuzeyler.empty());
  Takip* halo = nullptr;
  for (auto* t : all_of<Takip>(w)) halo = t;
  ASSERT_TRUE(halo);
  // The halo catches up with its light while frames run, not at the moment the light changes, so
  // each step below waits before looking. Transparency 0 is fully shown and 1 is gone.
  frames(2);
  EXPECT_FLOAT_EQ(halo->transparency, 0.0f);
  l->hide();
  frames(2);
  EXPECT_FLOAT_EQ(halo->transparency, 1.0f);
  l->show();
  frames(2);
  EXPECT_FLOAT_EQ(halo->transparency, 0.0f);
}

TEST_F(KitTest, LampBrightnessFollowsTheFactorWhileTheGlassSnapsOnceAtHalf) {
  LambaIsigi* l = Dunya::duvar_lambasi(w, w, Vec3(0, 2, -3), Vec3(0, 0, 1), true, 2.0f);
  ASSERT_TRUE(l && !l->yuzeyler.empty());
  // One entry of the lamp's glass: a mesh, a surface index and the lit material. It is a reference
  // into the lamp's own list, so the lamp must outlive it.
  const auto& y = l->yuzeyler.front();
  auto current = [&] { return y.mesh.get()->get_surface_override_material(y.surface); };
  // Energy is the factor times the full energy of 2.0: 0.6 gives 1.2, 0.4 gives 0.8 and 0.2 gives
  // 0.4. The glass knows only two looks, lit at 0.6 and dim at 0.4, and stays on the same dim
  // object at 0.2.
  Dunya::lamba_parlakligi(l, 0.6);
  EXPECT_FLOAT_EQ(l->light_energy, 1.2f);
  EXPECT_EQ(current(), y.lit);
  Dunya::lamba_parlakligi(l, 0.4);
  EXPECT_FLOAT_EQ(l->light_energy, 0.8f);
  const auto dim = current();
  EXPECT_NE(dim, y.lit);
  // sonuk returns the same copy for the same source, so asking again here yields the very object
  // the lamp is wearing.
  EXPECT_EQ(dim, Dunya::sonuk(y.lit));
  EXPECT_FLOAT_EQ(std_mat(dim)->emission_energy_multiplier, 0.15f);
  Dunya::lamba_parlakligi(l, 0.2);
  EXPECT_FLOAT_EQ(l->light_energy, 0.4f);
  EXPECT_EQ(current(), dim);
  // Any other light: full energy 1.0 and no surfaces.
  auto* plain = w->make_child<eng::OmniLight3D>();
  Dunya::lamba_parlakligi(plain, 0.3);
  EXPECT_FLOAT_EQ(plain->light_energy, 0.3f);
}

TEST(KitCache, DimCopiesNeverComeFromAnotherMaterial) {
  // Each source stays alive with its cached copy, so a new material can never take a freed
  // one's address and find that copy.
  std::weak_ptr<eng::Material> first;
  // Each source's local handle is dropped at the end of its round, which invites the allocator to
  // reuse the address. The roughness differs every round, so a copy taken from an earlier material
  // would show at once.
  for (int i = 0; i < 200; ++i) {
    auto m = eng::StandardMaterial3D::create();
    m->roughness = static_cast<float>(i) / 200.0f;
    m->emission_enabled = true;
    auto dim = Dunya::sonuk(m);
    ASSERT_NE(dim, m);
    EXPECT_FLOAT_EQ(std_mat(dim)->roughness, m->roughness) << i;
    if (i == 0) first = m;
  }
  // A weak_ptr does not keep its target alive, so the first source can only still exist because
  // the cache holds it.
  EXPECT_FALSE(first.expired());
}

TEST_F(KitTest, ShaftIsAHighTierConeOnTheShaftShader) {
  auto* light = w->make_child<eng::OmniLight3D>();
  auto* s = Dunya::huzme(w, Vec3(0, 3, 0), 2.5f, 0.1f, 0.6f, Dunya::AMBER, 0.2f, light);
  ASSERT_TRUE(dynamic_cast<Takip*>(s));
  EXPECT_TRUE(s->is_in_group(Dunya::YUKSEK));
  EXPECT_EQ(s->cast_shadow, eng::ShadowCasting::OFF);
  auto* mat = dynamic_cast<eng::ShaderMaterial*>(s->material_override.get());
  ASSERT_TRUE(mat && mat->shader);
  EXPECT_EQ(mat->shader->get_code(), Dunya::HUZME_SHADER);
  // The strength must be a per-instance parameter, because the material is shared by shafts of one
  // colour and length; stored in the material, one light's dimming would dim the others' shafts
  // too.
  EXPECT_TRUE(mat->shader->find_uniform("guc") && mat->shader->find_uniform("guc")->instance);
  // The cone runs from the top straight down: its top end at 3, its far end at 0.5.
  const eng::AABB b = s->get_global_aabb();
  EXPECT_NEAR(b.end().y, 3.0f, 1e-3);
  EXPECT_NEAR(b.position.y, 0.5f, 1e-3);
  // Shafts of one colour and length share one material.
  auto* s2 = Dunya::huzme(w, Vec3(1, 3, 0), 2.5f, 0.1f, 0.6f, Dunya::AMBER);
  EXPECT_EQ(s2->material_override, s->material_override);
  frames(2);
  // The strength given at creation, 0.2, is multiplied by the light's energy, so half energy
  // leaves 0.1. The frames after the change are needed for the shaft to pick it up.
  light->light_energy = 0.5f;
  frames(2);
  // get_if gives null if the parameter holds something other than a float.
  const auto* guc = std::get_if<float>(&s->instance_shader_parameters().at("guc"));
  ASSERT_TRUE(guc);
  EXPECT_NEAR(*guc, 0.2f * 0.5f, 1e-4);
}

// --- decals, AO, bars, signs ------------------------------------------------------------------

TEST_F(KitTest, DecalsStainOnlyTheWorldAndAPuddleShowsAtEightyPercent) {
  auto* su = Dunya::leke_zemin(w, "su", Vec3(1, 0, 1), eng::Vec2(1.2f, 0.8f), 0.0f, eng::Color(1, 1, 1, 1));
  auto* kir = Dunya::leke_duvar(w, "kir", Vec3(0, 1.5f, -3), Vec3(0, 0, 1), eng::Vec2(1, 1));
  for (auto* d : {su, kir}) {
    // Only the first layer's bit is set, so objects on other layers are not stained when they pass
    // through the decal's box.
    EXPECT_EQ(d->cull_mask, 1u);
    EXPECT_TRUE(d->is_in_group(Dunya::YUKSEK));
    EXPECT_TRUE(d->texture_albedo);
    EXPECT_TRUE(d->distance_fade_enabled);
    EXPECT_FLOAT_EQ(d->distance_fade_begin, 14.0f);
  }
  EXPECT_FLOAT_EQ(su->modulate.a, 0.8f);
  EXPECT_FLOAT_EQ(su->albedo_mix, 0.3f);
  EXPECT_TRUE(su->texture_orm);
  EXPECT_FLOAT_EQ(kir->modulate.a, 1.0f);
  // The decal's box is centred 0.1 above the floor and is 0.4 high, so it reaches from -0.1 to 0.3
  // and the floor lies well inside it.
  EXPECT_NEAR(su->get_position().y, 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(su->size.y, 0.4f);
  // A wall decal projects into the wall, its picture upright.
  const eng::Basis b = kir->get_basis();
  // The decal's local y runs out along the wall's normal, and its local z points down, which puts
  // the top of the picture upwards.
  EXPECT_NEAR(glm::length(b[1] - Vec3(0, 0, 1)), 0.0f, 1e-5);
  EXPECT_NEAR(glm::length(b[2] - Vec3(0, -1, 0)), 0.0f, 1e-5);
  Dunya::apply_quality(w, 0);
  EXPECT_FALSE(su->is_visible());
}

TEST_F(KitTest, RoomEdgesLeaveTheDoorGapAndMakeOneMultipliedMesh) {
  const auto edges = Dunya::oda_ao_kenarlari(Vec3(-2, 0, -3), Vec3(2, 3.2f, 3), 0.35f, 0.45f, {eng::Vec2(0, 1)});
  // Three full walls and two pieces of the door wall, four edges each, and eight corner edges.
  EXPECT_EQ(edges.size(), 5u * 4 + 8);
  // Picks out the door wall's floor edges: both ends at x = 1.996, since edges stand 4 mm off the
  // wall, and both below 1 m. An edge may run either way along z, hence the min and max; it must
  // then end by 0 or start from 1.
  for (const auto& e : edges)
    if (std::fabs(e.a.x - (2 - 0.004f)) < 1e-5 && std::fabs(e.b.x - (2 - 0.004f)) < 1e-5 && e.a.y < 1 && e.b.y < 1) {
      const float z0 = std::min(e.a.z, e.b.z), z1 = std::max(e.a.z, e.b.z);
      EXPECT_TRUE(z1 <= 0.0f + 1e-5f || z0 >= 1.0f - 1e-5f) << z0 << ".." << z1;
    }
  auto* ao = Dunya::ao_ag(w, edges, 0.5f, {Dunya::Leke{Vec3(0, 0, 0), 0.5f, 0.3f, 0.4f}});
  const auto& a = ao->get_mesh()->surface_get_arrays(0);
  // Each edge is a quad of 6 indices and the one round patch is 14 triangles: 28 x 6 + 42 = 210.
  EXPECT_EQ(a.indices.size(), edges.size() * 6 + 14 * 3);
  auto* m = std_mat(ao->material_override);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->blend_mode, eng::BlendMode::MUL);
  EXPECT_TRUE(m->unshaded);
  // An empty edge list still gives a node, and meshes of equal strength share one material.
  EXPECT_EQ(Dunya::ao_ag(w, {}, 0.5f)->material_override, ao->material_override);
}

TEST_F(KitTest, BarsAreOneInstancedRowAndOneCrossBarSitsAtTwelvePercent) {
  auto* row = w->make_child<eng::Node3D>("Sira");
  Dunya::parmaklik(row, Vec3(0, 0, 0), Vec3(0, 0, 1), 7, 0.15f, 2.0f, 0.02f, w->mats.at("metal_dark"), 1);
  auto bars = all_of<eng::MultiMeshInstance3D>(row);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->multimesh->get_instance_count(), 7);
  // The first bar stands at the start point, so the seventh is six steps on: 6 x 0.15 = 0.9.
  EXPECT_NEAR(bars[0]->multimesh->get_instance_transform(6).origin.z, 0.9f, 1e-5);
  std::vector<eng::MeshInstance3D*> cross;
  for (auto* mi : all_of<eng::MeshInstance3D>(row)) cross.push_back(mi);
  ASSERT_EQ(cross.size(), 1u);
  // Twelve percent of the 2.0 height is 0.24, and the middle of the 0.9 row is 0.45. The cross bar
  // is 0.9 + 0.08 = 0.98 long, so it sticks out 0.04 past the outer bars at both ends.
  EXPECT_NEAR(cross[0]->get_position().y, 0.24f, 1e-5);
  EXPECT_NEAR(cross[0]->get_position().z, 0.45f, 1e-5);
  const eng::AABB b = cross[0]->get_aabb();
  EXPECT_NEAR(b.size.z, 0.15f * 6 + 0.08f, 1e-5);  // along z
}

TEST_F(KitTest, SignHasAPlateTwoHazardBandsAndItsText) {
  eng::Node3D* s = Dunya::levha(w, "KOĞUŞ B", Vec3(0, 2, 0), 0.0f, eng::Vec2(1.0f, 0.4f), w->mats.at("stripe"),
                                eng::Color(1, 1, 1), 64, true);
  int bands = 0;
  for (auto* mi : all_of<eng::MeshInstance3D>(s))
    if (mi->material_override == Dunya::hazard_mat()) {
      ++bands;
      EXPECT_NEAR(std::fabs(mi->get_position().y), 0.164f, 1e-5);
    }
  EXPECT_EQ(bands, 2);
  auto labels = all_of<eng::Label3D>(s);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->text, "KOĞUŞ B");
  EXPECT_EQ(labels[0]->font, Dunya::STENCIL_FONT);
  // The label's width is in pixels, so pixel_size turns it into metres: 0.92 on a plate 1.0 wide.
  EXPECT_NEAR(labels[0]->width * labels[0]->pixel_size, 0.92f, 1e-4);
}

// --- merging and hiding -----------------------------------------------------------------------

eng::MeshInstance3D* cube(eng::Node* parent, const std::shared_ptr<eng::Material>& m, const Vec3& pos) {
  // Each cube brings 12 triangles, that is 36 indices, which is what the merge tests below count
  // by.
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::make_shared<eng::BoxMesh>());
  mi->material_override = m;
  mi->set_position(pos);
  return mi;
}

TEST_F(KitTest, MergeNeverMixesShadowModes) {
  auto* room = w->make_child<eng::Node3D>("Oda");
  auto m = w->_flat(eng::Color(0.5f, 0.5f, 0.5f));
  cube(room, m, Vec3(0));
  cube(room, m, Vec3(2, 0, 0))->cast_shadow = eng::ShadowCasting::OFF;
  Dunya::birlestir(room);
  // The material is the same but the shadow modes differ, so each cube is alone in its group. A
  // group of one is left as it was, and no merged mesh appears.
  EXPECT_EQ(room->find_child("Birlesik", false), nullptr);
  EXPECT_EQ(room->get_child_count(), 2);
}

TEST_F(KitTest, MergedMirroredMemberKeepsItsOutwardFaces) {
  auto* room = w->make_child<eng::Node3D>("Oda");
  auto m = w->_flat(eng::Color(0.5f, 0.5f, 0.5f));
  cube(room, m, Vec3(0));
  auto* group = room->make_child<eng::Node3D>();
  group->set_position(Vec3(3, 0, 0));
  // A scale of -1 on one axis turns the triangles' winding inside out. Merging bakes the transform
  // into the vertices, so it also has to reverse the index order, or these faces would be culled
  // from outside.
  cube(group, m, Vec3(0))->set_scale(Vec3(-1, 1, 1));
  Dunya::birlestir(room);
  auto* merged = dynamic_cast<eng::MeshInstance3D*>(room->find_child("Birlesik", false));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->material_override, m);
  EXPECT_EQ(group->get_child_count(), 0);  // the empty parent stays
  const auto& a = merged->get_mesh()->surface_get_arrays(0);
  ASSERT_EQ(a.indices.size(), 72u);
  for (std::size_t t = 0; t < a.indices.size(); t += 3) {
    const Vec3 p0 = a.positions[a.indices[t]], p1 = a.positions[a.indices[t + 1]], p2 = a.positions[a.indices[t + 2]];
    const Vec3 face = glm::cross(p1 - p0, p2 - p0);
    // The cubes stand at x = 0 and x = 3, so 1.5 tells which one a triangle belongs to, and its
    // centre is then taken relative to that cube.
    const Vec3 centre = (p0 + p1 + p2) / 3.0f - (p0.x > 1.5f ? Vec3(3, 0, 0) : Vec3(0));
    // Counter-clockwise seen from outside: the winding's normal points away from the cube centre.
    EXPECT_GT(glm::dot(face, centre), 0.0f) << "triangle " << t / 3;
    EXPECT_GT(glm::dot(face, a.normals[a.indices[t]]), 0.0f) << "triangle " << t / 3;
  }
}

// A room that keeps pointers to its own nodes reports them through _tutulan, and birlestir leaves
// those and what is below them in place. door has to be set before the merge for that to work.
class HeldRoom : public eng::Node3D, public Dunya::Tutan {
 public:
  eng::Node* door = nullptr;
  std::vector<eng::Node*> _tutulan() const override { return {door}; }
};

TEST_F(KitTest, MergeLeavesHeldGroupedAndSpecialNodesAlone) {
  auto* room = w->add_child(std::make_unique<HeldRoom>());
  auto m = w->_flat(eng::Color(0.5f, 0.5f, 0.5f));
  cube(room, m, Vec3(0));
  cube(room, m, Vec3(1, 0, 0));
  auto* skipped = cube(room, m, Vec3(2, 0, 0));
  auto* grouped = cube(room, m, Vec3(3, 0, 0));
  grouped->add_to_group("kalite_yuksek");
  auto* door = room->make_child<eng::Node3D>("Kapi");
  auto* in_door = cube(door, m, Vec3(4, 0, 0));
  room->door = door;
  auto* light = room->make_child<eng::OmniLight3D>();
  auto* under_light = cube(light, m, Vec3(5, 0, 0));
  auto* with_child = cube(room, m, Vec3(6, 0, 0));
  cube(with_child, m, Vec3(0, 1, 0));
  auto glass = w->mats.at("glass");
  cube(room, glass, Vec3(7, 0, 0));
  cube(room, glass, Vec3(8, 0, 0));
  Dunya::birlestir(room, {skipped});
  // The two glass cubes share a material and would make a second merged mesh if transparent ones
  // were joined, so a count of one also shows that they were left out.
  int merged = 0;
  for (eng::Node* c : room->get_children()) merged += c->get_name() == "Birlesik";
  EXPECT_EQ(merged, 1);
  for (eng::Node* n : std::vector<eng::Node*>{skipped, grouped, in_door, under_light, with_child})
    EXPECT_TRUE(room->is_ancestor_of(n));
  EXPECT_EQ(in_door->get_parent(), door);
  EXPECT_EQ(under_light->get_parent(), light);
  // The two transparent ones stay apart, and so do the first two's replacement's members.
  auto* b = dynamic_cast<eng::MeshInstance3D*>(room->find_child("Birlesik", false));
  ASSERT_TRUE(b);
  // 72 indices are exactly two cubes, so the cube below with_child was not drawn in either.
  EXPECT_EQ(b->get_mesh()->surface_get_arrays(0).indices.size(), 72u);
}

TEST_F(KitTest, FarHidingKeepsARangeAlreadySet) {
  auto* room = w->make_child<eng::Node3D>("Oda");
  auto* a = cube(room, w->mats.at("stripe"), Vec3(0));
  // Placed one level deeper, so the walk has to go beyond direct children, and given a longer
  // range than the 9 m asked for, which must not be shortened.
  auto* b = cube(room->make_child<eng::Node3D>(), w->mats.at("stripe"), Vec3(0));
  b->visibility_range_end = 16.0f;
  Dunya::uzakta_gizle(room, 9.0f);
  EXPECT_FLOAT_EQ(a->visibility_range_end, 9.0f);
  EXPECT_FLOAT_EQ(a->visibility_range_end_margin, 1.0f);
  EXPECT_FLOAT_EQ(b->visibility_range_end, 16.0f);
}

}  // namespace
}  // namespace volkaro::test
