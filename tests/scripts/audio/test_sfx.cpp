// The sound-effects library: the clip builder, ring tones, routing, the throttles, the explosion
// and its deafening sweep, the bomb's tick speed and the floors of footsteps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/tree.h"
#include "scripts/world/cell.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/main_fixture.h"

namespace {

// The time in milliseconds that the sound library sees through Sfx::saat. It moves only when a
// test writes it, and SetUp does not reset it, so tests work with steps from the current value or
// set their own.
std::uint64_t g_now = 100000;
std::uint64_t fake_clock() { return g_now; }

// Reads 16-bit sample i from the byte data, low byte first: 0xFF 0x3F is 0x3FFF = 16383. The index
// is right for mono clips only, since stereo data would interleave two channels.
std::int16_t sample_at(const eng::AudioStreamWAV& w, int i) {
  const auto& d = w.get_data();
  return static_cast<std::int16_t>(d[2 * i] | (d[2 * i + 1] << 8));
}

// A bare audio server with the game's layout buses, and a tree that routes players as the root
// scene does.
struct SfxTest : ::testing::Test {
  eng::SceneTree tree;
  void SetUp() override {
    auto& a = eng::AudioServer::get();
    a.reset(48000.0f);
    for (const char* b : {"Muzik", "Efekt", "Ortam", "Ses"}) a.add_bus_named(b);
    tree.node_added.connect([](eng::Node* n) { Sfx::yonlendir(n); });
    Sfx::saat = fake_clock;
  }
  void run(double seconds) {
    // Steps of 0.01 s. The small margin absorbs the rounding error of the repeated sum, which
    // could otherwise add one step too many. No audio is rendered here; only the tree moves on.
    for (double t = 0; t < seconds - 1e-9; t += 0.01) tree.iteration(0.01);
  }
  // Counts direct children of type T and leaves out those already queued for deletion, which stay
  // in the list until they are freed.
  template <class T>
  int count_children(eng::Node* n) {
    int k = 0;
    for (eng::Node* c : n->get_children())
      if (dynamic_cast<T*>(c) && !c->is_queued_for_deletion()) ++k;
    return k;
  }
};

TEST_F(SfxTest, ClipBuilderClampsAndCutsTowardZero) {
  // Samples are clamped to -1..1, scaled by 32767 and cut, not rounded: 0.5 gives 16383.5 and
  // becomes 16383, and -0.5 becomes -16383. So -32768 never appears. NaN has to come out as
  // silence.
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {
      {1.5f, 32767}, {-1.5f, -32767}, {1.0f, 32767},  {-1.0f, -32767},
      {0.5f, 16383}, {-0.5f, -16383}, {1e-5f, 0},     {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  std::vector<float> in;
  for (const auto& c : cases) in.push_back(c.in);
  auto w = Sfx::_wav(in, true);
  ASSERT_EQ(w->get_frame_count(), static_cast<int>(in.size()));
  EXPECT_EQ(w->get_mix_rate(), Sfx::RATE);
  EXPECT_FALSE(w->is_stereo());
  EXPECT_EQ(w->get_loop_mode(), eng::AudioStreamWAV::LOOP_FORWARD);
  EXPECT_EQ(w->get_loop_end(), static_cast<int>(in.size()));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(sample_at(*w, static_cast<int>(i)), cases[i].out) << i;
}

TEST_F(SfxTest, RingKindsOutsideTheTableSoundAsClassicAndAreCachedUnderTheirOwnKind) {
  auto k0 = Sfx::ring(0);
  auto k5 = Sfx::ring(5);
  EXPECT_EQ(k0->get_frame_count(), 66150);
  EXPECT_EQ(k0->get_loop_mode(), eng::AudioStreamWAV::LOOP_FORWARD);
  // Kind 5 has the same samples as kind 0 but is an object of its own, and asking for it again
  // returns that same object.
  EXPECT_EQ(k5->get_data(), k0->get_data());
  EXPECT_NE(k5.get(), k0.get());
  EXPECT_EQ(Sfx::ring(5).get(), k5.get());
  EXPECT_NE(Sfx::ring(1)->get_data(), k0->get_data());
  EXPECT_NE(Sfx::ring(2)->get_data(), k0->get_data());
  // Silent between the two bursts and after the second.
  for (double t : {0.5, 1.2, 2.5}) EXPECT_EQ(sample_at(*k0, static_cast<int>(t * Sfx::RATE)), 0) << t;
  EXPECT_NE(sample_at(*Sfx::ring(2), static_cast<int>(0.31 * Sfx::RATE)), 0);
  // The bell is one shared clip, while each click is a new one. Both clicks live until the end of
  // the statement, so different pointers do mean different objects.
  EXPECT_EQ(Sfx::bell().get(), Sfx::bell().get());
  EXPECT_NE(Sfx::click().get(), Sfx::click().get());
}

TEST_F(SfxTest, PlayersEnteringOnMasterAreRoutedByKindParentAndTheWorldBus) {
  // Only a player still on Master when it enters is moved. A positional one under a 3D parent goes
  // to Dunya if that bus exists and to Efekt if not, a plain one goes to Efekt, and a bus chosen
  // beforehand is kept.
  struct Case {
    bool positional, parent3d, dunya;
    const char* before;
    const char* after;
  } cases[] = {
      {false, false, false, "Master", "Efekt"}, {false, true, true, "Master", "Efekt"},
      {true, true, true, "Master", "Dunya"},    {true, true, false, "Master", "Efekt"},
      {false, false, true, "Muzik", "Muzik"},   {true, true, true, "Ses", "Ses"},
  };
  auto& a = eng::AudioServer::get();
  for (const auto& c : cases) {
    // Looked up again for each row, because the rows add and remove this bus and an old index
    // would no longer hold.
    const int d = a.get_bus_index("Dunya");
    if (c.dunya && d < 0) a.add_bus_named("Dunya");
    if (!c.dunya && d >= 0) a.remove_bus(d);
    eng::Node* parent = c.parent3d ? static_cast<eng::Node*>(tree.get_root()->make_child<eng::Node3D>())
                                   : tree.get_root()->make_child<eng::Node>();
    std::unique_ptr<eng::Node> p;
    if (c.positional) p = std::make_unique<eng::AudioStreamPlayer3D>();
    else p = std::make_unique<eng::AudioStreamPlayer>();
    // Has to be set before add_child, since routing happens at the moment the node enters the
    // tree.
    dynamic_cast<eng::AudioPlayerCore*>(p.get())->set_bus(c.before);
    auto* raw = dynamic_cast<eng::AudioPlayerCore*>(parent->add_child(std::move(p)));
    EXPECT_EQ(raw->get_bus(), c.after) << c.positional << c.parent3d << c.dunya << c.before;
    // A bus set after entry is left alone.
    raw->set_bus("Master");
    tree.iteration(0.01);
    EXPECT_EQ(raw->get_bus(), "Master");
  }
}

TEST_F(SfxTest, BusSetUpIsIdempotentAndTheZonesMoveOnlyItsOwnReverb) {
  auto& a = eng::AudioServer::get();
  Sfx::ses_duzeni_kur();
  // The second call must add neither another bus nor another reverb. The count of 6 is Master, the
  // four from SetUp and one Dunya.
  Sfx::ses_duzeni_kur();
  const int d = a.get_bus_index("Dunya");
  ASSERT_GE(d, 0);
  EXPECT_EQ(a.get_bus_count(), 6);
  EXPECT_EQ(a.get_bus_send(d), "Efekt");
  ASSERT_EQ(a.get_bus_effect_count(d), 1);
  auto r = Sfx::dunya_yankisi();
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->get_room_size(), 0.22f);
  EXPECT_FLOAT_EQ(r->get_wet(), 0.1f);
  for (const char* b : {"Muzik", "Ses", "Ortam"}) {
    const int i = a.get_bus_index(b);
    ASSERT_EQ(a.get_bus_effect_count(i), 1) << b;
    // All three buses hold the same filter object, so a single cutoff sweep moves them together.
    // It is switched off until something deafens the player. Efekt has no such filter, as checked
    // below.
    EXPECT_EQ(a.get_bus_effect(i, 0), Sfx::sagirlik_filtresi()) << b;
    EXPECT_FALSE(a.is_bus_effect_enabled(i, 0)) << b;
  }
  EXPECT_EQ(a.get_bus_effect_count(a.get_bus_index("Efekt")), 0);
  Sfx::yanki_ayarla("koridor", 1.0f);
  EXPECT_FLOAT_EQ(r->get_room_size(), 0.62f);
  EXPECT_FLOAT_EQ(r->get_predelay_msec(), 22.0f);
  Sfx::yanki_ayarla("lobi", 0.5f);
  EXPECT_NEAR(r->get_wet(), 0.15f, 1e-6);
  Sfx::yanki_ayarla("bahce", 1.0f);  // not a zone
  EXPECT_NEAR(r->get_wet(), 0.15f, 1e-6);
}

TEST_F(SfxTest, ElectricityOfOneCellSoundsOnceUntilItHasBeenQuietForHalfASecondMore) {
  auto* cell = tree.get_root()->make_child<Cell>();
  auto* other = tree.get_root()->make_child<Cell>();
  // The state is kept per cell: at 102000 the first cell is refused while the other one sounds.
  // The first sounds again at 103600, which is 1600 ms after its last refused call.
  struct Step {
    Cell* c;
    std::uint64_t at;
    bool sounds;
  } steps[] = {{cell, 100000, true}, {cell, 101000, false}, {cell, 102000, false},
               {other, 102000, true}, {cell, 103600, true}};
  for (const auto& s : steps) {
    g_now = s.at;
    // Players from earlier steps are still children, as no frame runs in between, so only the
    // difference is compared.
    const int before = count_children<eng::AudioStreamPlayer3D>(s.c);
    Sfx::elektrik(s.c, true);
    EXPECT_EQ(count_children<eng::AudioStreamPlayer3D>(s.c) - before, s.sounds ? 1 : 0) << s.at;
  }
  // The cell's own power switch goes through it.
  g_now = 110000;
  // The clock is now 6400 ms past this cell's last call, so the first set_power may sound. The
  // second, at the same moment, must not.
  const int before = count_children<eng::AudioStreamPlayer3D>(cell);
  cell->set_power(false);
  cell->set_power(false);
  EXPECT_EQ(count_children<eng::AudioStreamPlayer3D>(cell) - before, 1);
  EXPECT_FALSE(cell->power);
}

TEST_F(SfxTest, ExplosionInTheHandRingsAndDeafensAndOneFarAwayDoesNeither) {
  auto* world = tree.get_root()->make_child<eng::Node3D>();
  Sfx::patlama(world, eng::Vec3(0.0f), 6.65f, false);
  EXPECT_EQ(count_children<eng::AudioStreamPlayer>(world), 0);
  EXPECT_FALSE(Sfx::sagir_mi());

  Sfx::patlama(world, eng::Vec3(1, 0, 0), 0.0f, true);
  eng::AudioStreamPlayer* ring = nullptr;
  for (eng::Node* c : world->get_children())
    if (auto* p = dynamic_cast<eng::AudioStreamPlayer*>(c); p && c->get_name().find("Cinlama") == 0) ring = p;
  ASSERT_TRUE(ring);
  EXPECT_FLOAT_EQ(ring->get_volume_db(), -4.0f);
  // A player that enters on Master is moved to Efekt by the hook from SetUp, so the ring has to
  // get this bus after entering. On Master it also stays clear of the filter on the music, voice
  // and ambience buses.
  EXPECT_EQ(ring->get_bus(), "Master");
  ASSERT_TRUE(Sfx::sagir_mi());
  auto f = Sfx::sagirlik_filtresi();
  EXPECT_FLOAT_EQ(f->get_cutoff(), 280.0f);
  // The sweep's steps: held 0.7 s, then an exponential rise to 20 kHz over 1.1 s, then off.
  run(0.68);
  EXPECT_FLOAT_EQ(f->get_cutoff(), 280.0f);
  // 0.68 + 0.57 = 1.25 s, which is the hold of 0.7 plus half of the 1.1 s rise. A straight line
  // would be at 10140 Hz here, so the limit of 2000 tells the two curves apart.
  run(0.57);  // halfway up the rise: still low, as an ease-in is
  EXPECT_GT(f->get_cutoff(), 280.0f);
  EXPECT_LT(f->get_cutoff(), 2000.0f);
  // Ends at 1.85 s, just past the full 1.8 s of the sweep.
  run(0.6);
  EXPECT_FLOAT_EQ(f->get_cutoff(), 20000.0f);
  EXPECT_FALSE(Sfx::sagir_mi());
  auto& a = eng::AudioServer::get();
  for (const char* b : {"Muzik", "Ses", "Ortam"}) EXPECT_FALSE(a.is_bus_effect_enabled(a.get_bus_index(b), 0)) << b;
}

// The sweep as heard: a 5 kHz tone on the music bus, rendered offline at the sweep's steps.
TEST_F(SfxTest, DeafeningRenderedOfflineMufflesTheMusicAndLetsItBackAfterTheSweep) {
  auto& a = eng::AudioServer::get();
  std::vector<float> tone(Sfx::RATE);
  // One second holds exactly 5000 periods, so the looped clip has no click at its seam that would
  // add to the measured level.
  for (int i = 0; i < Sfx::RATE; ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 5000.0 * i / Sfx::RATE));
  auto pb = Sfx::_wav(tone, true)->instantiate_playback();
  pb->start(0.0);
  ASSERT_TRUE(a.start_voice(pb, a.get_bus_index("Muzik")));
  // Root mean square of 4800 rendered frames, a tenth of a second at 48 kHz. The tree does not
  // advance meanwhile, so the sweep stands still while it is measured.
  auto level = [&] {
    a.render_offline(2400);  // let the filter's glide settle
    const auto pcm = a.render_offline(4800);
    double e = 0;
    for (float x : pcm) e += static_cast<double>(x) * x;
    return std::sqrt(e / static_cast<double>(pcm.size()));
  };
  // Puts the filter on the music bus, still switched off. The first level is therefore the
  // reference for the other two.
  Sfx::ses_duzeni_kur();
  const double open = level();
  Sfx::sagirlas(1.0f);
  // Inside the 0.7 s hold, so the cutoff is 280 Hz, far below the 5 kHz tone. The 2 s run that
  // follows takes the sweep past its end.
  run(0.3);
  const double held = level();
  run(2.0);
  const double after = level();
  EXPECT_GT(open, 0.2);
  EXPECT_LT(held, 0.05 * open);
  EXPECT_NEAR(after, open, 0.05 * open);
}

TEST_F(SfxTest, ANewExplosionRestartsTheSweepFromItsOwnCutoff) {
  Sfx::sagirlas(1.0f);
  // 0.2 s into the rise of the first sweep, so that sweep is still moving the cutoff when the
  // second one starts.
  run(0.9);
  auto f = Sfx::sagirlik_filtresi();
  const float rising = f->get_cutoff();
  EXPECT_GT(rising, 280.0f);
  // Strength 0 starts from 2500 Hz and strength 1 from 280 Hz. The cutoff jumps there at once,
  // whatever value the old sweep had reached.
  Sfx::sagirlas(0.0f);
  EXPECT_FLOAT_EQ(f->get_cutoff(), 2500.0f);
  run(0.3);  // within the new hold of 0.35 s: the old sweep no longer moves it
  EXPECT_FLOAT_EQ(f->get_cutoff(), 2500.0f);
  EXPECT_TRUE(Sfx::sagir_mi());
}

TEST_F(SfxTest, BombTicksFasterTheLongerOneHolderKeepsIt) {
  auto* n = tree.get_root()->make_child<eng::Node>();
  // The time held adds up between calls, and the expected speed is 1 / (1 - 0.7 * t / 35): 17.5 s
  // gives 1 / 0.65 and 35 s gives 1 / 0.3. Beyond that it stays, as the extra 10 s show. A new
  // holder starts again at 1.
  struct Step {
    int holder;
    double dt;
    float want;
  } steps[] = {{7, 0.0, 1.0f}, {7, 17.5, 1.0f / 0.65f}, {7, 17.5, 1.0f / 0.3f}, {7, 10.0, 1.0f / 0.3f},
               {9, 0.0, 1.0f}};
  for (const auto& s : steps) EXPECT_NEAR(Sfx::c4_hiz(n, s.holder, s.dt), s.want, 1e-4) << s.holder << " " << s.dt;
}

TEST_F(SfxTest, InterfaceSoundsRepeatAtMostOncePer120MsAndNotWhileSwitchedOff) {
  Sfx::arayuz("ui_ac");
  tree.iteration(0.01);
  auto* p = dynamic_cast<eng::AudioStreamPlayer*>(tree.get_root()->find_child("Arayuz", false));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->get_max_polyphony(), 3);
  EXPECT_EQ(p->get_bus(), "Efekt");
  EXPECT_FLOAT_EQ(p->get_volume_db(), -9.0f);
  g_now += 50;
  Sfx::arayuz("odul");
  // The level shows which sound was started last: ui_ac sets -9, odul -4 and an unlisted name -6.
  // The limit is per name, so odul plays only 50 ms after ui_ac.
  EXPECT_FLOAT_EQ(p->get_volume_db(), -4.0f);
  g_now += 50;
  Sfx::arayuz("ui_ac");  // 100 ms after the last "ui_ac": skipped
  EXPECT_FLOAT_EQ(p->get_volume_db(), -4.0f);
  // Now 130 ms after the ui_ac that played, past the 120 ms limit, so it is the switch that keeps
  // the next call silent.
  g_now += 30;
  UI::ses_acik = false;
  Sfx::arayuz("ui_ac");
  EXPECT_FLOAT_EQ(p->get_volume_db(), -4.0f);
  // The switch is static and outlives this test, so it has to be turned on again for whatever runs
  // next.
  UI::ses_acik = true;
  Sfx::arayuz("baska");
  EXPECT_FLOAT_EQ(p->get_volume_db(), -6.0f);
  // All interface sounds share the one player under the root.
  EXPECT_EQ(tree.get_root()->get_children().size(), 1u);
}

TEST_F(SfxTest, FootstepFilesAndLevelsFollowTheFloorAndTheGait) {
  // The key sets the level and the files follow the floor, and the two can differ: grass has a key
  // of its own but starts with the same file as concrete. Crouching beats speed: at 2.0 it still
  // gives the walking key, 10 dB lower.
  struct Case {
    const char* floor;
    float speed;
    bool crouched;
    const char* key;
    float db;
    const char* first_file;
  } cases[] = {
      {"beton", 1.0f, false, "adim_beton", -8.0f, "adim_0"},
      {"beton", 2.0f, false, "kos_beton", -5.0f, "kos_0"},
      {"beton", 2.0f, true, "adim_beton", -18.0f, "adim_0"},
      {"metal", 2.0f, false, "kos_metal", -4.0f, "adim_metal_0"},  // the walking sound even when running
      {"metal", 1.0f, false, "adim_metal", -7.0f, "adim_metal_0"},
      {"ahsap", 1.4f, false, "kos_ahsap", -5.0f, "kos_ahsap_0"},
      {"cim", 1.0f, false, "adim_cim", -8.0f, "adim_0"},
  };
  for (const auto& c : cases) {
    const auto [key, db] = Sfx::adim_secimi(c.floor, c.speed, c.crouched);
    EXPECT_EQ(key, c.key);
    EXPECT_FLOAT_EQ(db, c.db) << c.key;
    // rfind from position 0 can match only at the start, so this asks whether the key begins with
    // "kos_".
    const auto files = Sfx::adim_dosyalari(key.rfind("kos_", 0) == 0, c.floor);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files.front(), c.first_file) << c.key;
  }
}

// The floors under a node, with the root scene's cells in place.
struct SfxFloors : volkaro::test::StartedMain {};

TEST_F(SfxFloors, LobbyIsWoodDoorwaysAreMetalTheRestConcrete) {
  ASSERT_FALSE(main->cells.empty());
  const eng::Vec3 door = main->cells[2]->door_world();
  // The doorway is a small box around the door: 0.39 to the side is metal and 0.45 is not, 0.6
  // along z is and 0.7 is not. A height 1.1 lower does not matter.
  struct Case {
    eng::Vec3 at;
    const char* floor;
  } cases[] = {
      {Main::LOBBY_POS, "ahsap"},
      {eng::Vec3(-28.5f, 0, 0), "ahsap"},
      {door, "metal"},
      {door + eng::Vec3(0.39f, -1.1f, 0.6f), "metal"},
      {door + eng::Vec3(0.45f, 0, 0), "beton"},
      {door + eng::Vec3(0, 0, 0.7f), "beton"},
      {eng::Vec3(3.9f, 0, 20.0f), "beton"},
  };
  auto* n = main->make_child<eng::Node3D>();
  auto* child = n->make_child<eng::Node>();  // not 3D: its parent decides
  for (const auto& c : cases) {
    n->set_global_position(c.at);
    EXPECT_EQ(Sfx::zemin(n), c.floor) << c.at.x << " " << c.at.z;
    EXPECT_EQ(Sfx::zemin(child), c.floor);
  }
  // No node at all counts as concrete.
  EXPECT_EQ(Sfx::zemin(nullptr), "beton");
}

TEST_F(SfxFloors, RemoteFootstepsKeepTheirStateOnTheRecord) {
  RemoteEntry r;
  auto* root = main->make_child<eng::Node3D>();
  root->set_global_position(main->cells[0]->door_world());
  // With no time passed this only sets things up: the player "_adim" under the root and a first
  // wait of 0.25 s, stored on the record.
  Sfx::uzak_adim(r, root, 1.0f, false, false, 0.0);
  auto* steps = dynamic_cast<eng::AudioStreamPlayer3D*>(root->find_child("_adim", false));
  ASSERT_TRUE(steps);
  EXPECT_FLOAT_EQ(steps->get_max_distance(), 24.0f);
  EXPECT_EQ(steps->get_max_polyphony(), 2);
  EXPECT_DOUBLE_EQ(r.extra["_adim_t"].get<double>(), 0.25);
  // Running in the doorway: a step at the walking sound's level on metal.
  Sfx::uzak_adim(r, root, 2.5f, false, false, 0.2);
  // Plain time would leave 0.05 s of the wait after 0.2 s. At speed 2.5 it runs down faster, so
  // the step falls and the full interval starts again.
  EXPECT_DOUBLE_EQ(r.extra["_adim_t"].get<double>(), Sfx::ADIM_ARALIK);
  EXPECT_FLOAT_EQ(steps->get_volume_db(), -4.0f);
  // Seated: no steps, the time capped, a chair sound.
  const int before = root->get_child_count();
  Sfx::uzak_adim(r, root, 1.0f, false, true, 0.1);
  // The cap keeps a long wait from being carried through the time in the chair. The flag on the
  // record notes that the figure is seated, and the one new child is the chair's sound.
  EXPECT_LE(r.extra["_adim_t"].get<double>(), 0.2);
  EXPECT_TRUE(r.extra["_otur"].get<bool>());
  EXPECT_EQ(root->get_child_count(), before + 1);
}

}  // namespace
