/*
 * Mixes the music, the announcer and the prison ambience in small steps per frame. Calls such as
 * play and announce start streams and set goals; _process then moves the levels, first the duck
 * factor, then the fades of the two music channels, then the buses and the ambience. The two
 * channels take turns, so one can fade out while the other fades in. The ambience players are
 * built once, when the ambience is first allowed in the world, and are later faded and stopped
 * rather than destroyed.
 */
#include "scripts/audio/muzik.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/paths.h"
#include "scripts/online/account_records.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/core/main.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/audio/voice.h"

const std::vector<std::string> Muzik::TRACKS = {"menu", "gerilim", "nabiz", "ortam", "korku", "hava", "zafer"};

const std::vector<std::string> Muzik::ORTAM_OLAY = {
    "uzak_kapi_1",    "uzak_kapi_2",   "uzak_kapi_3",   "uzak_parmaklik", "uzak_oksuruk_1", "uzak_oksuruk_2",
    "uzak_oksuruk_3", "uzak_anahtar",  "uzak_boru",     "uzak_bagiris",   "uzak_telsiz_1",  "uzak_telsiz_2",
    "uzak_telsiz_3",  "uzak_zincir_1", "uzak_zincir_2", "uzak_zincir_3"};

const std::vector<std::string> Muzik::LOBI_OLAY = {"lobi_tabak_1", "lobi_tabak_2", "lobi_tabak_3", "lobi_tabak_4"};

// _dunya builds one player per row in this order and later finds its goal level by the same index,
// so rows and players must stay aligned. The first two rows share a recording; the different pitch
// keeps them from running in unison.
const Muzik::Katman Muzik::KATMANLAR[4] = {
    {"ortam_ruzgar", {3.9f, 2.6f, -27.5f}, 4.0f, -2.0f, 1.0f},
    {"ortam_ruzgar", {3.9f, 2.6f, 27.5f}, 3.0f, -7.0f, 0.93f},
    {"ortam_boru_su", {5.3f, 3.0f, 9.9f}, 2.5f, -3.0f, 1.0f},
    {"lobi_ugultu", {-40.0f, 2.0f, -7.5f}, 9.0f, 0.0f, 1.0f},
};

namespace {

constexpr float kSessiz = -80.0f;
// Floor of the ambience levels. toward lands on it exactly, so the stop tests at -59 dB are met
// once a fade-out ends.
constexpr float kOrtamAlt = -60.0f;

// Null when the path does not resolve or the file does not exist; announce gives up on a null,
// while play hands it to its player.
std::shared_ptr<eng::AudioStream> ogg(const std::string& rel, bool loop) {
  auto path = eng::paths::resolve(rel);
  if (!path || !eng::paths::file_exists(*path)) return nullptr;
  auto s = eng::AudioStreamOggVorbis::load_from_file(*path);
  if (s) s->set_loop(loop);
  return s;
}

// Moves `v` towards `goal` by at most `step`.
float toward(float v, float goal, float step) {
  if (v < goal) return std::min(goal, v + step);
  return std::max(goal, v - step);
}

}  // namespace

std::string Muzik::game_track(const std::string& task) {
  static const std::map<std::string, std::string> table = {
      {"tahta", "ortam"}, {"devre", "nabiz"},    {"kimkim", "korku"},    {"yalanci", "hava"}, {"rulet", "gerilim"},
      {"c4", "nabiz"},    {"ortalama", "ortam"}, {"projektor", "korku"}, {"kacis", "gerilim"}};
  auto it = table.find(task);
  return it == table.end() ? "ortam" : it->second;
}

float Muzik::level_db(float volume, float duck) {
  return BASE_DB + 20.0f * std::log10(std::max(volume * duck, 0.0005f));
}

Main* Muzik::_root() const { return dynamic_cast<Main*>(get_parent()); }

eng::AudioStreamPlayer* Muzik::current_player() const { return _k[_cur].p.get(); }

void Muzik::_enter_tree() {
  set_process_mode(eng::ProcessMode::ALWAYS);
  Sfx::ses_duzeni_kur();
  // The players outlive a removal from the tree, so entering again must not create a second set.
  if (_k[0].p) return;
  for (int i = 0; i < 2; ++i) {
    auto* p = make_child<eng::AudioStreamPlayer>(i == 0 ? "MuzikA" : "MuzikB");
    p->set_bus("Muzik");
    p->set_volume_db(kSessiz);
    _k[i].p = p;
  }
  auto* a = make_child<eng::AudioStreamPlayer>("Anons");
  a->set_bus("Efekt");
  a->set_volume_db(2.0f);
  a->finished.connect(this, [this] { duck_target = 1.0f; });
  _anons = a;
}

// The same id again is ignored, even after a track that does not loop has ended. An id outside
// TRACKS, such as "", only fades the old track out.
void Muzik::play(const std::string& t, double fade) {
  if (t == track) return;
  track = t;
  Kanal& out = _k[_cur];
  _cur = 1 - _cur;
  Kanal& in = _k[_cur];
  // Starts from the level heard now, so a track replaced in the middle of its own fade-in does not
  // jump before it falls.
  if (out.p && out.p->is_playing()) out.fade = {true, out.p->get_volume_db(), kSessiz, 0.0, std::max(0.0, fade), true};
  if (std::find(TRACKS.begin(), TRACKS.end(), t) == TRACKS.end() || !in.p) return;
  // Whatever this player was still doing (an earlier fade-out and its stop) is cancelled.
  in.fade = {true, kSessiz, target_db(), 0.0, std::max(0.0, fade), false};
  in.played = 0.0;
  in.p->stop();
  in.p->set_stream(ogg("assets/muzik/" + t + ".ogg", t != "zafer"));
  in.p->set_volume_db(kSessiz);
  in.p->play(0.0);
}

void Muzik::play_game(const std::string& task) { play(game_track(task)); }

void Muzik::announce(const std::string& line) {
  announced.push_back(line);
  std::string path = "assets/ses/anons/" + line + ".ogg";
  if (!Dil::tr_mi()) {
    const std::string en = "assets/ses/anons_en/" + line + ".ogg";
    if (auto p = eng::paths::resolve(en); p && eng::paths::file_exists(*p)) path = en;
  }
  auto stream = ogg(path, false);
  if (!stream || !_anons) return;
  _anons->stop();
  _anons->set_stream(stream);
  _anons->play(0.0);
  // Set only once a recording is found. A missing one would never finish, and the finished handler
  // is what lifts this duck again.
  duck_target = 0.35f;
}

void Muzik::set_volume(float v) { volume = std::clamp(v, 0.0f, 1.0f); }

void Muzik::set_efekt(float v) {
  efekt = v;
  // The floor of 0.001 makes zero volume -60 dB; 0.5 gives about -6 dB.
  _bus_db("Efekt", 20.0f * std::log10(std::max(v, 0.001f)));
}

void Muzik::_bus_db(const char* bus, float db) {
  auto& a = eng::AudioServer::get();
  const int i = a.get_bus_index(bus);
  if (i >= 0) a.set_bus_volume_db(i, db);
}

void Muzik::_fade_step(Kanal& k, double delta) {
  if (!k.p) return;
  if (k.p->is_playing()) k.played += delta;
  if (!k.fade.on) return;
  k.fade.t += delta;
  // A zero length counts as finished at once, which also avoids dividing by zero.
  const double u = k.fade.dur <= 0.0 ? 1.0 : std::min(1.0, k.fade.t / k.fade.dur);
  k.p->set_volume_db(static_cast<float>(k.fade.from + (k.fade.to - k.fade.from) * u));
  if (u >= 1.0) {
    k.fade.on = false;
    if (k.fade.stop_at_end) k.p->stop();
  }
}

// True while the level is more than 6 dB under the target and the track has played for less than
// two seconds. With a target of -12.1 dB and the default 1.5 s fade from -80 dB, this ends at
// -18.1 dB, after about 1.4 s.
bool Muzik::_fading_in(const Kanal& k) const {
  return k.p && k.p->get_volume_db() < target_db() - 6.0f && k.played < 2.0;
}

void Muzik::_process(double delta) {
  duck = toward(duck, duck_target, 1.5f * static_cast<float>(delta));
  for (Kanal& k : _k) _fade_step(k, delta);
  Kanal& cur = _k[_cur];
  // Past the fade-in the current channel drops its fade and takes the target level directly, so
  // that volume and duck changes are heard at once. The fade itself aims at the target as it was
  // when play was called.
  if (cur.p && cur.p->is_playing() && !_fading_in(cur)) {
    cur.fade.on = false;
    cur.p->set_volume_db(target_db());
  }
  _bus_mix(delta);
  _ortam(delta);
  _dunya(delta);
}

void Muzik::_bus_mix(double delta) {
  Main* m = _root();
  if (m && m->profile) {
    const float v = static_cast<float>(kayit::sayi(m->profile->settings, "oyun_ses", 1.0));
    // Compares with the last profile value applied, not with efekt, so a level given straight to
    // set_efekt holds until the profile value changes. The initial -1 makes the first pass apply a
    // normal setting.
    if (v != efekt_applied) {
      set_efekt(v);
      efekt_applied = v;
    }
  }
  float talk = 0.0f;
  if (m && m->voice && m->voice->active) talk = m->voice->talk_max();
  const float goal = talk > 0.12f ? 1.0f : 0.0f;
  // Falls quickly and recovers slowly: full ducking takes about 0.17 s, the way back about 0.83 s,
  // which bridges short pauses in speech.
  voice_duck = toward(voice_duck, goal, (goal > voice_duck ? 6.0f : 1.2f) * static_cast<float>(delta));
  _bus_db("Muzik", DUCK_MUZIK_DB * voice_duck);
  _bus_db("Ortam", DUCK_ORTAM_DB * voice_duck);
}

float Muzik::power_term() const {
  Main* m = _root();
  if (!m || m->in_lobby) return 0.0f;
  if (m->my_cell < 0 || m->my_cell >= static_cast<int>(m->cells.size())) return 0.0f;
  const Cell* c = m->cells[static_cast<std::size_t>(m->my_cell)].get();
  return c && !c->power ? -9.0f : 0.0f;
}

void Muzik::_ortam(double delta) {
  Main* m = _root();
  const bool allowed = ortam && m && m->playing;
  // Built on first permission; the event player hangs under the root scene, the bed under this
  // node.
  if (allowed && !_ortam_kuruldu) {
    _ortam_kuruldu = true;
    auto* b = make_child<eng::AudioStreamPlayer>("OrtamDongu");
    b->set_bus("Ortam");
    b->set_volume_db(kOrtamAlt);
    b->set_stream(ogg(ORTAM_DONGU, true));
    b->play(0.0);
    _bed = b;
    _bed_db = kOrtamAlt;
    auto* e = m->make_child<eng::AudioStreamPlayer3D>("UzakOlay");
    e->set_bus("Ortam");
    e->set_unit_size(10.0f);
    e->set_max_distance(70.0f);
    e->set_volume_db(-3.0f);
    _olay = e;
  }
  if (!_bed) return;
  // Without power in the own cell the goal is -6 - 9 = -15 dB. At 20 dB per second the first rise
  // from -60 to -6 dB takes 2.7 s.
  const float goal = allowed ? ORTAM_DB + power_term() : kOrtamAlt;
  _bed_db = toward(_bed_db, goal, 20.0f * static_cast<float>(delta));
  _bed->set_volume_db(_bed_db);
  if (!allowed) {
    if (_bed_db <= -59.0f && _bed->is_playing()) {
      _bed->stop();
      if (_olay) _olay->stop();
    }
    return;
  }
  if (!_bed->is_playing()) _bed->play(0.0);
  // Reached only while the ambience is allowed, so the wait for the next event pauses with it.
  _olay_sure -= delta;
  if (_olay_sure <= 0.0) {
    _olay_sure = std::uniform_real_distribution<double>(8.0, 20.0)(rng);
    _olay_cal();
  }
}

std::string Muzik::_olay_adi(bool lobby) {
  const bool lobi = lobby && std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) < 0.6f;
  const std::vector<std::string>& list = lobi ? LOBI_OLAY : ORTAM_OLAY;
  const int n = static_cast<int>(list.size());
  int i = std::uniform_int_distribution<int>(0, n - 1)(rng);
  if (list[static_cast<std::size_t>(i)] == _son_olay && n > 1)
    i = (i + 1 + std::uniform_int_distribution<int>(0, n - 2)(rng)) % n;
  _son_olay = list[static_cast<std::size_t>(i)];
  return _son_olay;
}

eng::Vec3 Muzik::_olay_yeri(const std::string& name, const eng::Vec3& p, bool lobby) {
  auto u = [this](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const bool lobi_adi = name.rfind("lobi_", 0) == 0;
  eng::Vec3 at;
  if (lobi_adi) {
    at = LOBI_POS + eng::Vec3(u(-6.0f, 6.0f), 0.0f, u(-5.5f, 5.5f));
  } else if (lobby) {
    const float bearing = u(0.0f, 6.2831853f), dist = u(14.0f, 22.0f);
    at = eng::Vec3(p.x + std::cos(bearing) * dist, 0.0f, p.z + std::sin(bearing) * dist);
  } else {
    // Prefers the corridor end on the other side of z = 0 from the player: at z = 5 the event
    // comes from -26, or in about 30 percent of cases from +26.
    float z = p.z > 0.0f ? -KORIDOR_UC : KORIDOR_UC;
    if (u(0.0f, 1.0f) < 0.3f) z = -z;
    at = eng::Vec3(KORIDOR_X + u(-1.2f, 1.2f), 0.0f, z);
  }
  at.y = lobi_adi ? u(0.9f, 1.3f) : u(1.2f, 2.4f);
  return at;
}

void Muzik::_olay_cal() {
  Main* m = _root();
  if (!m || !m->player || !_olay) return;
  const bool lobby = m->in_lobby;
  const std::string name = _olay_adi(lobby);
  _olay->set_global_position(_olay_yeri(name, m->player->get_global_position(), lobby));
  _olay->stop();
  _olay->set_stream(Sfx::kayit(name));
  _olay->set_pitch_scale(std::uniform_real_distribution<float>(0.93f, 1.05f)(rng));
  _olay->play(0.0);
}

void Muzik::_dunya(double delta) {
  Main* m = _root();
  if (!m || !m->player || !m->player->is_inside_tree()) return;
  Player* pl = m->player.get();
  const eng::Vec3 p = pl->get_global_position();
  const char* yer = m->in_lobby ? "lobi" : p.x > 2.2f ? "koridor" : "hucre";
  Sfx::yanki_ayarla(yer, std::clamp(2.0f * static_cast<float>(delta), 0.0f, 1.0f));

  if (pl->crouched != _comel) {
    // Updated while seated too, so a change made in the seat causes no late cloth sound after
    // standing up.
    _comel = pl->crouched;
    if (!pl->seated) Sfx::kumas(pl, -9.0f);
  }

  const bool allowed = ortam && m->playing;
  if (allowed && !_katman_kuruldu) {
    _katman_kuruldu = true;
    for (const Katman& k : KATMANLAR) {
      auto* l = m->make_child<eng::AudioStreamPlayer3D>(std::string("Katman_") + k.name);
      l->set_stream(ogg(std::string("assets/ses/") + k.name + ".ogg", true));
      l->set_bus("Ortam");
      l->set_unit_size(k.unit_size);
      l->set_max_distance(35.0f);
      l->set_pitch_scale(k.pitch);
      l->set_volume_db(kOrtamAlt);
      l->set_position(k.pos);
      l->play(std::uniform_real_distribution<double>(0.0, 10.0)(rng));
      _katmanlar.emplace_back(l);
      _katman_db.push_back(kOrtamAlt);
    }
  }
  // _katmanlar, _katman_db and KATMANLAR share this index. A layer is stopped only near the floor,
  // so it fades out before it ends, and it resumes at a random offset.
  for (std::size_t i = 0; i < _katmanlar.size(); ++i) {
    eng::AudioStreamPlayer3D* l = _katmanlar[i].get();
    if (!l) continue;
    const float goal = allowed ? KATMANLAR[i].db : kOrtamAlt;
    _katman_db[i] = toward(_katman_db[i], goal, 20.0f * static_cast<float>(delta));
    l->set_volume_db(_katman_db[i]);
    if (allowed && !l->is_playing()) l->play(std::uniform_real_distribution<double>(0.0, 10.0)(rng));
    else if (!allowed && _katman_db[i] <= -59.0f && l->is_playing()) l->stop();
  }
}
