/*
 * Generates some sound clips from formulas, loads others from files by name, and plays them
 * through short-lived player nodes. A one-shot asks kayit for its cached stream, attaches a new
 * player to a node in the tree, picks a bus, and frees that player when it finishes or fails to
 * start. Clips, filters, the interface player and the sweep counter sit in one process-wide Durum
 * reached through d(). ses_duzeni_kur must have made the world bus before zones can change its
 * reverb; until then world sounds fall back to the effects bus. Footsteps choose a floor, then a
 * walk or run stream, then a level.
 */
#include "scripts/audio/sfx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "scripts/avatar/body.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/ui/ui.h"

namespace {

constexpr double TAU = 2 * eng::PI<>;

eng::AudioServer& audio() { return eng::AudioServer::get(); }
bool bus_var(const char* ad) { return audio().get_bus_index(ad) >= 0; }

std::mt19937& zar() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}
float rastgele(float a, float b) { return std::uniform_real_distribution<float>(a, b)(zar()); }
// Both ends are included, so (1, 3) can give 1, 2 or 3.
int rastgele_int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(zar()); }

// A parent counts only while it is in the scene tree.
bool canli(eng::Node* n) { return n && n->is_inside_tree() && !n->is_queued_for_deletion(); }

// Shared state of the process.
struct Durum {
  // Ring tones by kind, filled on first request.
  std::map<int, std::shared_ptr<eng::AudioStreamWAV>> zil;
  std::map<std::string, std::shared_ptr<eng::AudioStream>> kayitlar;
  std::shared_ptr<eng::AudioEffectReverb> yanki;  // only a reverb made here follows the zones
  // One filter object shared by three buses, so a single set_cutoff moves them together.
  std::shared_ptr<eng::AudioEffectLowPassFilter> sagir;
  bool sagir_acik = false;
  int tarama = 0;  // generation of the running deafening sweep
  eng::Ref<eng::AudioStreamPlayer> arayuz;
  // When each interface sound last played, by name, for the 120 ms throttle.
  std::map<std::string, std::uint64_t> arayuz_son;
  // Step streams per player node, then per key such as "kos_metal", so two players do not share a
  // randomizer.
  std::map<eng::ObjectId, std::map<std::string, std::shared_ptr<eng::AudioStreamRandomizer>>> adim;
};
Durum& d() {
  static Durum s;
  return s;
}

// Switches the shared filter on or off on the three buses. It finds the filter by comparing
// pointers on every call, so other effects may be added or reordered without breaking it; a bus
// that does not exist is skipped.
void sagir_ac(bool on) {
  auto& a = audio();
  for (const char* ad : {"Muzik", "Ses", "Ortam"}) {
    int b = a.get_bus_index(ad);
    if (b < 0) continue;
    for (int i = 0; i < a.get_bus_effect_count(b); ++i)
      if (a.get_bus_effect(b, i) == d().sagir) a.set_bus_effect_enabled(b, i, on);
  }
  d().sagir_acik = on;
}

std::uint64_t saat_varsayilan() { return eng::ticks_msec(); }

}  // namespace

std::uint64_t (*Sfx::saat)() = saat_varsayilan;

const Sfx::Yanki Sfx::YANKI[3] = {
    {"hucre", 0.22f, 0.62f, 0.1f, 6.0f},
    {"koridor", 0.62f, 0.42f, 0.17f, 22.0f},
    {"lobi", 0.55f, 0.55f, 0.13f, 16.0f},
};

// Metal uses the same files for walking and running and adds 1 dB; the other two floors have
// separate running files. The first row doubles as the fallback in adim_dosyalari, so its position
// matters.
const Sfx::ZeminSes Sfx::ZEMIN_SES[3] = {
    {"beton", "adim_%d", "kos_%d", 0.0f},
    {"metal", "adim_metal_%d", "adim_metal_%d", 1.0f},
    {"ahsap", "adim_ahsap_%d", "kos_ahsap_%d", 0.0f},
};

float Sfx::arayuz_db(const std::string& ad) {
  if (ad == "ui_ac") return -9.0f;
  if (ad == "ui_kapa") return -10.0f;
  if (ad == "odul") return -4.0f;
  if (ad == "seviye") return -2.0f;
  return -6.0f;
}

// --- clips -----------------------------------------------------------------------------------------

std::shared_ptr<eng::AudioStreamWAV> Sfx::_wav(const std::vector<float>& samples, bool loop) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (float s : samples) {
    // NaN clamps to nothing; it is silence.
    const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    // The scale is 32767 on both sides, so -1 becomes -32767 and the cast cannot overflow.
    // Example: 0.5 gives 16383.5, cut to 16383 (0x3fff), stored low byte first as ff 3f.
    const auto v = static_cast<std::int16_t>(c * 32767.0f);
    const auto u = static_cast<std::uint16_t>(v);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  auto w = std::make_shared<eng::AudioStreamWAV>();
  w->set_format(eng::AudioStreamWAV::FORMAT_16_BITS);
  w->set_stereo(false);
  w->set_mix_rate(RATE);
  w->set_data(std::move(bytes));
  if (loop) {
    w->set_loop_mode(eng::AudioStreamWAV::LOOP_FORWARD);
    w->set_loop_begin(0);
    w->set_loop_end(static_cast<int>(samples.size()));
  }
  return w;
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::ring(int kind) {
  auto& cache = d().zil;
  if (auto it = cache.find(kind); it != cache.end()) return it->second;
  const int n = 3 * RATE;
  std::vector<float> s(n, 0.0f);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    if (!(t < 0.45 || (t > 0.6 && t < 1.05))) continue;
    double v;
    if (kind == 1) {
      // st is the time since the last strike: 13 strikes a second, each dying away by exp(-22 *
      // st).
      const double st = std::fmod(t, 1.0 / 13.0);
      v = (std::sin(TAU * 640 * t) * 0.6 + std::sin(TAU * 1010 * t) * 0.3) * std::exp(-22 * st) * 0.85;
    } else if (kind == 2) {
      // The pitch changes every 0.12 s: 1320 Hz in the first half of each 0.24 s period, 880 Hz in
      // the second.
      const double f = std::fmod(t, 0.24) < 0.12 ? 1320.0 : 880.0;
      v = (std::sin(TAU * f * t) * 0.5 + std::sin(TAU * 2 * f * t) * 0.12) * 0.7;
    } else {
      const double st = std::fmod(t, 1.0 / 22.0);
      v = (std::sin(TAU * 920 * t) * 0.55 + std::sin(TAU * 1380 * t) * 0.35) * std::exp(-35 * st) * 0.8;
    }
    s[i] = static_cast<float>(v);
  }
  auto clip = _wav(s, true);
  cache[kind] = clip;
  return clip;
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::bell() {
  static const std::shared_ptr<eng::AudioStreamWAV> clip = [] {
    const int n = static_cast<int>(2.2 * RATE);
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / RATE;
      const double v = std::sin(TAU * 1180 * t) * 0.5 + std::sin(TAU * 2950 * t) * 0.25 +
                       std::sin(TAU * 4130 * t) * 0.12 + std::sin(TAU * 590 * t) * 0.2;
      // Rises to full in 25 ms (40 * 0.025 = 1), which avoids a click, holds until 1.6 s, then
      // decays to exp(-3.6), about 0.03, at the 2.2 s end.
      const double env = std::min(1.0, 40 * t) * (t < 1.6 ? 1.0 : std::exp(-6 * (t - 1.6)));
      // The absolute value doubles the 11 Hz sine, so the level pulses 22 times a second between
      // 0.55 and 1.0, like a clapper.
      const double hit = 0.55 + 0.45 * std::abs(std::sin(TAU * 11 * t));
      s[i] = static_cast<float>(v * env * hit * 0.55);
    }
    return _wav(s);
  }();
  return clip;
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::click() {
  const int n = static_cast<int>(0.12 * RATE);
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double r = rastgele(-1.0f, 1.0f);
    s[i] = static_cast<float>(r * std::exp(-60 * t) * 0.7 + std::sin(TAU * 180 * t) * std::exp(-40 * t) * 0.5);
  }
  return _wav(s);
}

// --- buses -----------------------------------------------------------------------------------------

void Sfx::yonlendir(eng::Node* node) {
  // The positional type is tested first because the general player branch below would send it to
  // the effects bus. A player whose bus is no longer "Master" was routed on purpose and stays
  // where it is.
  if (auto* p3 = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
    if (p3->get_bus() != "Master") return;
    p3->set_bus(bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
  } else if (auto* p = dynamic_cast<eng::AudioPlayerCore*>(node)) {
    if (p->get_bus() == "Master") p->set_bus(BUS_EFEKT);
  }
}

// Works in two independent halves: the world bus is built only when its name is absent, and the
// filter object is created once and then put on the buses that lack it. Repeated calls therefore
// add no second reverb or filter.
void Sfx::ses_duzeni_kur() {
  auto& a = audio();
  if (a.get_bus_index(BUS_DUNYA) < 0) {
    const int b = a.add_bus_named(BUS_DUNYA);
    a.set_bus_send(b, BUS_EFEKT);
    auto r = std::make_shared<eng::AudioEffectReverb>();
    r->set_dry(1.0f);
    r->set_spread(0.6f);
    r->set_hpf(0.25f);
    r->set_predelay_feedback(0.2f);
    r->set_room_size(0.22f);
    r->set_damping(0.62f);
    r->set_wet(0.1f);
    a.add_bus_effect(b, r);
    // Remembered only when the bus was made here. If a bus of this name already existed, yanki may
    // stay null and yanki_ayarla then does nothing.
    d().yanki = r;
  }
  if (!d().sagir) {
    auto f = std::make_shared<eng::AudioEffectLowPassFilter>();
    f->set_cutoff(20000.0f);
    f->set_resonance(0.5f);
    d().sagir = f;
    d().sagir_acik = false;
  }
  // The filter outlives a reload of the bus layout, which drops it from the buses: every call
  // puts it back where it is missing, in the state it is in.
  for (const char* ad : {"Muzik", "Ses", "Ortam"}) {
    const int b = a.get_bus_index(ad);
    if (b < 0) continue;
    bool var = false;
    for (int i = 0; i < a.get_bus_effect_count(b) && !var; ++i) var = a.get_bus_effect(b, i) == d().sagir;
    if (var) continue;
    a.add_bus_effect(b, d().sagir);
    // The filter was just appended, so it is the last effect. Taking the state from sagir_acik
    // lets a sweep in progress carry on after a layout reload.
    a.set_bus_effect_enabled(b, a.get_bus_effect_count(b) - 1, d().sagir_acik);
  }
}

std::shared_ptr<eng::AudioEffectReverb> Sfx::dunya_yankisi() { return d().yanki; }
std::shared_ptr<eng::AudioEffectLowPassFilter> Sfx::sagirlik_filtresi() { return d().sagir; }
bool Sfx::sagir_mi() { return d().sagir_acik; }

// Each value moves the fraction k of its remaining distance, so repeated calls glide toward the
// preset. Example: room size 0.22 aiming at 0.62 with k 0.1 becomes 0.26. An unknown zone name
// matches no row and leaves the reverb as it is.
void Sfx::yanki_ayarla(const std::string& yer, float k) {
  auto& r = d().yanki;
  if (!r) return;
  for (const Yanki& y : YANKI) {
    if (yer != y.yer) continue;
    r->set_room_size(r->get_room_size() + (y.oda - r->get_room_size()) * k);
    r->set_damping(r->get_damping() + (y.sonum - r->get_damping()) * k);
    r->set_wet(r->get_wet() + (y.islak - r->get_wet()) * k);
    r->set_predelay_msec(r->get_predelay_msec() + (y.on_gecikme - r->get_predelay_msec()) * k);
    return;
  }
}

// Drops the cutoff at once, holds it, then sweeps it back to 20000 Hz over 1.1 s and switches the
// filter off. At k 1 the cutoff is 280 Hz held for 0.7 s; at k 0 it is 2500 Hz held for 0.35 s. It
// sets up the buses itself if the filter is not made yet.
void Sfx::sagirlas(float k) {
  if (!d().sagir) ses_duzeni_kur();
  eng::SceneTree* tree = eng::SceneTree::current();
  if (!tree || !d().sagir) return;
  k = std::clamp(k, 0.0f, 1.0f);
  sagir_ac(true);
  const float kesim = 2500.0f + (280.0f - 2500.0f) * k;
  d().sagir->set_cutoff(kesim);
  // A new explosion restarts the sweep: the running one sees a newer generation and gives up.
  const int nesil = ++d().tarama;
  const double tut = 0.35 + 0.35 * k;
  const double yuksel = 1.1;
  double gecen = 0.0;
  // Returning true ends the poll, false keeps it for the next frame. The elapsed time lives in the
  // closure, so each sweep counts its own.
  tree->add_poll([nesil, tut, yuksel, kesim, gecen](double dt) mutable {
    if (nesil != d().tarama || !d().sagir) return true;
    gecen += dt;
    if (gecen < tut) return false;
    const double t = std::min(1.0, (gecen - tut) / yuksel);
    // The ease starts slowly, so hearing stays dull for much of the sweep and clears quickly near
    // the end.
    const double e = eng::ease_value(eng::Trans::EXPO, eng::Ease::IN, t);
    d().sagir->set_cutoff(static_cast<float>(kesim + (20000.0 - kesim) * e));
    if (t < 1.0) return false;
    sagir_ac(false);
    return true;
  });
}

// --- one-shots -------------------------------------------------------------------------------------

std::shared_ptr<eng::AudioStream> Sfx::kayit(const std::string& ad) {
  auto& c = d().kayitlar;
  if (auto it = c.find(ad); it != c.end()) return it->second;
  std::shared_ptr<eng::AudioStream> s;
  // A file that cannot be resolved or does not exist leaves s null, and callers hand that null
  // stream to a player that then does not start.
  if (auto path = eng::paths::asset_path(std::string(SES) + ad + ".ogg"); path && eng::paths::file_exists(*path))
    s = eng::AudioStreamOggVorbis::load_from_file(*path);
  c[ad] = s;  // a missing file is remembered as missing: it stays silent without asking again
  return s;
}

namespace {
// Frees a player when its sound ends. The callback holds a Ref and tests it, so it does nothing if
// the node is already gone by then.
template <class P>
void kendini_sil(P* p) {
  eng::Ref<P> ref = p;
  p->finished.connect(p, [ref] {
    if (ref) ref->queue_free();
  });
}
}  // namespace

// Plays one non-positional sound and returns its player, or null when the parent is not in the
// tree. The returned player may already be queued for deletion, so callers should not keep it
// beyond immediate adjustments.
eng::AudioStreamPlayer* Sfx::tek(eng::Node* parent, const std::string& ad, float db, float pitch) {
  if (!canli(parent)) return nullptr;
  auto* p = parent->make_child<eng::AudioStreamPlayer>("Tek");
  p->set_stream(kayit(ad));
  p->set_volume_db(db);
  p->set_pitch_scale(pitch);
  // Under a 3D parent the sound belongs to the world and gets the zone reverb; under other
  // parents, or without the world bus, it goes to the effects bus.
  p->set_bus(dynamic_cast<eng::Node3D*>(parent) && bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
  kendini_sil(p);
  p->play();
  if (!p->is_playing()) p->queue_free();  // no file: nothing will ever finish
  return p;
}

// The positional counterpart of tek. pos is relative to the parent, and the reach is limited to 30
// units.
eng::AudioStreamPlayer3D* Sfx::tek3d(eng::Node* parent, const eng::Vec3& pos, const std::string& ad, float db,
                                     float unit) {
  if (!canli(parent)) return nullptr;
  auto* p = parent->make_child<eng::AudioStreamPlayer3D>("Tek3D");
  p->set_stream(kayit(ad));
  p->set_volume_db(db);
  p->set_unit_size(unit);
  p->set_max_distance(30.0f);
  p->set_position(pos);
  p->set_bus(bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
  kendini_sil(p);
  p->play();
  if (!p->is_playing()) p->queue_free();
  return p;
}

// Layers a close and a distant recording whose levels cross over between 5 and 17 m. At 11 m far
// is 0.5, so the close layer plays at 3 - 7 = -4 dB and the distant one at -12 + 7 = -5 dB. Near
// listeners also get the ringing and the deafening.
void Sfx::patlama(eng::Node* world, const eng::Vec3& pos, float dist, bool elimde) {
  if (!canli(world)) return;
  const float far = std::clamp((dist - 5.0f) / 12.0f, 0.0f, 1.0f);
  auto katman = [&](const char* ad, float unit, float db) {
    auto* p = world->make_child<eng::AudioStreamPlayer3D>("Patlama");
    p->set_stream(kayit(ad));
    p->set_max_db(6.0f);
    p->set_max_distance(90.0f);
    p->set_unit_size(unit);
    p->set_volume_db(db);
    // pos is in world space while a child's position is relative to its parent, hence the
    // conversion for a 3D parent.
    if (auto* w3 = dynamic_cast<eng::Node3D*>(world)) p->set_position(w3->to_local(pos));
    else p->set_position(pos);
    p->set_bus(bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
    kendini_sil(p);
    p->play();
    if (!p->is_playing()) p->queue_free();
  };
  katman("c4_patlama", 9.0f, (elimde ? 6.0f : 3.0f) - 14.0f * far);
  katman("c4_uzak", 30.0f, -12.0f + 14.0f * far);
  // Strength of the ear effects: full when the bomb is in hand, otherwise falling to zero at 7 m.
  // At 3.5 m it is 0.5, which puts the ringing at about -4 - 6 = -10 dB.
  const float near = elimde ? 1.0f : std::clamp(1.0f - dist / 7.0f, 0.0f, 1.0f);
  // 6.65 m is the edge (near 0.05 exactly, a hair more in floating point): nothing there.
  if (near <= 0.05f + 1e-6f) return;
  auto* c = world->make_child<eng::AudioStreamPlayer>("Cinlama");
  c->set_stream(kayit("cinlama"));
  c->set_volume_db(-4.0f + 20.0f * std::log10(near));
  c->set_bus("Master");  // after entering the tree: the router leaves a set bus alone
  kendini_sil(c);
  eng::Ref<eng::AudioStreamPlayer> ref = c;
  if (eng::SceneTree* t = world->get_tree()) {
    // The ringing begins 0.18 s after the blast. The player can be deleted with its parent during
    // that wait, so the callback checks the Ref first.
    t->create_timer(0.18)->timeout.connect([ref] {
      if (!ref) return;
      ref->play();
      if (!ref->is_playing()) ref->queue_free();
    });
  }
  sagirlas(near);
}

// Speeds up with the time one holder keeps the bomb; a new holder starts again from zero. The time
// is eased over 35 s with a smooth curve and the factor runs from 1 to 1 / 0.3, about 3.33. At
// 17.5 s the curve is 0.5, giving 1 / 0.65, about 1.54.
float Sfx::c4_hiz(eng::Node* n, int holder, double delta) {
  if (!n) return 1.0f;
  double sure = n->get_meta("_c4_sure", 0.0).get<double>();
  if (n->get_meta("_c4_tutan", -1000000).get<int>() != holder) {
    n->set_meta("_c4_tutan", holder);
    sure = 0.0;
  }
  sure += delta;
  n->set_meta("_c4_sure", sure);
  const double k = std::clamp(sure / 35.0, 0.0, 1.0);
  return static_cast<float>(1.0 / (1.0 + (0.3 - 1.0) * k * k * (3.0 - 2.0 * k)));
}

void Sfx::elektrik(Cell* cell, bool on) {
  if (!cell) return;
  const std::uint64_t simdi = saat();
  const eng::Json son = cell->get_meta("_elektrik_ms", eng::Json());
  // The time is stored even when the sound is then suppressed, so the cell must be quiet for 1.5
  // s. Switches at 0, 1000 and 2000 ms sound once, at 0.
  cell->set_meta("_elektrik_ms", simdi);
  if (son.is_number() && simdi - son.get<std::uint64_t>() < 1500) return;
  tek3d(cell, eng::Vec3(0.0f, 2.6f, 0.0f), on ? "floresan_yan" : "elektrik_kes", on ? -2.0f : 0.0f, 3.0f);
}

void Sfx::arayuz(const std::string& ad) {
  eng::SceneTree* tree = eng::SceneTree::current();
  if (!tree || !tree->get_root() || !UI::ses_acik) return;
  const std::uint64_t simdi = saat();
  auto& son = d().arayuz_son;
  // The same name is dropped within 120 ms of its last accepted play. Unlike elektrik, a dropped
  // request does not renew the time, so steady requests still sound at intervals.
  if (auto it = son.find(ad); it != son.end() && simdi - it->second < 120) return;
  son[ad] = simdi;
  // One player serves the interface sounds and is recreated if its node has gone. It can overlap
  // up to three voices.
  if (!d().arayuz) {
    auto p = std::make_unique<eng::AudioStreamPlayer>("Arayuz");
    p->set_max_polyphony(3);
    p->set_bus(BUS_EFEKT);
    d().arayuz = p.get();
    eng::Node* root = tree->get_root();
    // d().arayuz only refers to the node. Ownership passes to this raw pointer and, at frame end,
    // to the root, so the tree is not changed in the middle of the current step.
    auto* raw = p.release();
    tree->at_frame_end([root, raw] {
      auto* pl = root->add_child(std::unique_ptr<eng::AudioStreamPlayer>(raw));
      // What was asked for before it entered the tree plays now.
      if (pl->get_stream() && !pl->is_playing() && pl->get_meta("_bekliyor", false).get<bool>()) pl->play();
      pl->remove_meta("_bekliyor");
    });
  }
  eng::AudioStreamPlayer* p = d().arayuz.get();
  p->set_stream(kayit(ad));
  p->set_volume_db(arayuz_db(ad));
  // Before the player is in the tree the request is only marked. A second request in that frame
  // replaces the stream, so the last one is heard.
  if (p->is_inside_tree()) p->play();
  else p->set_meta("_bekliyor", true);
}

// --- footsteps -------------------------------------------------------------------------------------

std::vector<std::string> Sfx::adim_dosyalari(bool kos, const std::string& zemin_adi) {
  // Starts at the first row, so an unknown floor falls back to it without a separate case.
  const ZeminSes* row = &ZEMIN_SES[0];
  for (const ZeminSes& z : ZEMIN_SES)
    if (zemin_adi == z.zemin) row = &z;
  std::vector<std::string> out;
  char buf[64];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(buf, sizeof buf, kos ? row->kos : row->yuru, i);
    out.emplace_back(buf);
  }
  return out;
}

std::shared_ptr<eng::AudioStreamRandomizer> Sfx::adim_sesi(bool kos, const std::string& zemin_adi) {
  auto r = std::make_shared<eng::AudioStreamRandomizer>();
  r->set_random_pitch(1.05f);
  r->set_random_volume_offset_db(1.5f);
  // Files that do not load are left out, so a floor with some recordings missing still varies
  // among the rest.
  for (const std::string& ad : adim_dosyalari(kos, zemin_adi))
    if (auto s = kayit(ad)) r->add_stream(-1, s);
  return r;
}

std::string Sfx::zemin(eng::Node* node) {
  auto* n3 = dynamic_cast<eng::Node3D*>(node);
  // A plain step player has no position of its own, so its parent's is used. Without a 3D node in
  // the tree the answer is "beton".
  if (!n3 && node) n3 = dynamic_cast<eng::Node3D*>(node->get_parent());
  if (!n3 || !n3->is_inside_tree()) return "beton";
  const eng::Vec3 p = n3->get_global_position();
  if (p.x < -28.0f) return "ahsap";
  if (auto* m = dynamic_cast<Main*>(n3->get_tree()->get_current_scene())) {
    for (const auto& c : m->cells) {
      if (!c) continue;
      const eng::Vec3 k = c->door_world();
      // A doorway is a box around the cell's door point, 0.8 wide in x and 1.24 in z; height is
      // ignored. The lobby test above runs first and wins.
      if (std::abs(p.x - k.x) <= 0.4f && std::abs(p.z - k.z) <= 0.62f) return "metal";
    }
  }
  return "beton";
}

// Running needs a speed above 1.35 and no crouch. Crouching takes off 10 dB and the floor adds its
// offset: crouched on metal gives -8 - 10 + 1 = -17 dB.
std::pair<std::string, float> Sfx::adim_secimi(const std::string& zemin_adi, float hiz, bool comel) {
  const bool kos = hiz > 1.35f && !comel;
  float ofs = 0.0f;
  for (const ZeminSes& z : ZEMIN_SES)
    if (zemin_adi == z.zemin) ofs = z.db;
  const float db = (kos ? -5.0f : -8.0f) - (comel ? 10.0f : 0.0f) + ofs;
  return {std::string(kos ? "kos_" : "adim_") + zemin_adi, db};
}

void Sfx::adim_cal(eng::Node* node, float hiz, bool comel) {
  auto* p = dynamic_cast<eng::AudioPlayerCore*>(node);
  if (!p) return;
  const std::string z = zemin(node);
  const auto [key, db] = adim_secimi(z, hiz, comel);
  auto& streams = d().adim[node->get_instance_id()];
  auto& s = streams[key];
  // The stream is built on first use of this key by this player; the "kos_" prefix tells whether
  // to take the running files.
  if (!s) s = adim_sesi(key.rfind("kos_", 0) == 0, z);
  // The stream is assigned only when floor or gait changed, so an unchanged step leaves the
  // player's stream alone.
  if (p->get_stream() != s) p->set_stream(s);
  p->set_volume_db(db);
  if (p->get_bus() == BUS_EFEKT && !p->is_positional() && bus_var(BUS_DUNYA)) p->set_bus(BUS_DUNYA);
  p->play();
}

void Sfx::kumas(eng::Node* parent, float db) {
  if (!canli(parent)) return;
  const std::string ad = "kumas_" + std::to_string(rastgele_int(1, 3));
  auto* n3 = dynamic_cast<eng::Node3D*>(parent);
  const bool govde = dynamic_cast<Body*>(parent) != nullptr;
  // A 3D parent gets a positional sound at 0.9 height. A Body gets a plain player with slight
  // pitch variation instead, still on the world bus when there is one.
  if (n3 && !govde) {
    tek3d(parent, eng::Vec3(0.0f, 0.9f, 0.0f), ad, db, 2.0f);
    return;
  }
  auto* p = parent->make_child<eng::AudioStreamPlayer>("Kumas");
  p->set_stream(kayit(ad));
  p->set_volume_db(db);
  p->set_pitch_scale(rastgele(0.95f, 1.05f));
  p->set_bus(govde && bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
  kendini_sil(p);
  p->play();
  if (!p->is_playing()) p->queue_free();
}

// Called with the frame time for another player's figure. The step timer and last posture live in
// r.extra and the "_adim" player under root, so a sound is made when a value changes rather than
// on each call.
void Sfx::uzak_adim(RemoteEntry& r, eng::Node3D* root, float hiz, bool comel, bool oturuyor, double delta) {
  if (!canli(root)) return;
  auto* adim = dynamic_cast<eng::AudioStreamPlayer3D*>(root->find_child("_adim", false));
  // If either the player or the timer is missing, the posture is recorded as it is now. That way a
  // newly seen figure who is already seated makes no chair sound.
  if (!adim || !r.extra.contains("_adim_t")) {
    if (!adim) {
      adim = root->make_child<eng::AudioStreamPlayer3D>("_adim");
      adim->set_unit_size(2.5f);
      adim->set_max_polyphony(2);
      adim->set_max_distance(24.0f);
      adim->set_position(eng::Vec3(0.0f, 0.1f, 0.0f));
      adim->set_bus(bus_var(BUS_DUNYA) ? BUS_DUNYA : BUS_EFEKT);
    }
    r.extra["_adim_t"] = 0.25;
    r.extra["_otur"] = oturuyor;
    r.extra["_comel"] = comel;
  }
  if (r.extra.value("_otur", false) != oturuyor) {
    r.extra["_otur"] = oturuyor;
    tek3d(root, eng::Vec3(0.0f, 0.5f, 0.0f), oturuyor ? "koltuk_otur" : "koltuk_kalk", -6.0f, 2.5f);
  }
  if (r.extra.value("_comel", false) != comel) {
    r.extra["_comel"] = comel;
    // Sitting down or getting up already has its own sound, so a crouch change while seated is
    // recorded silently.
    if (!oturuyor)
      tek3d(root, eng::Vec3(0.0f, 0.9f, 0.0f), "kumas_" + std::to_string(rastgele_int(1, 3)), -8.0f, 2.0f);
  }
  double t = r.extra.value("_adim_t", 0.25);
  if (oturuyor || hiz < 0.15f || hiz > 3.0f) {
    // Standing, sitting or moving faster than 3 (a jump in position rather than a walk) plays
    // nothing. Capping the timer at 0.2 makes the first step come soon after movement starts.
    r.extra["_adim_t"] = std::min(t, 0.2);
    return;
  }
  // The timer runs down with speed: 0.52 at speed 1 lasts 0.52 s, at speed 2 only 0.26 s. Speeds
  // above 2 count as 2, so steps do not come any faster.
  t -= delta * std::min(hiz, 2.0f);
  if (t <= 0.0) {
    t = ADIM_ARALIK;
    adim_cal(adim, hiz, comel);
  }
  r.extra["_adim_t"] = t;
}
