/*
 * Carries voice chat in both directions: microphone samples are cut into 40 ms chunks, gated,
 * levelled, limited and encoded, and received packets are decoded, queued per speaker, mixed and
 * sent to the output. The input half runs at the start of a frame and the output half in the
 * node's own step; adim runs both. Packets come in an Opus form with a tick stamp, an Opus form
 * without one, and a companded fallback. Stamped packets are played by tick from _q2, the others
 * in arrival order from _queues. Speaker state in _space ties receiving to mixing, and the
 * measured output level raises the send gate against echo.
 */
#include "scripts/audio/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/math_constants.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/class_registry.h"
#include "engine/audio/opus_codec.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "scripts/audio/sfx.h"

namespace {

constexpr double PI = eng::PI<>;

// The companding tables, built once per process: the code of |x| quantised to 14 bits, and the
// value of each byte.
struct Tablolar {
  std::uint8_t kod[16384];
  float coz[256];
  Tablolar() {
    const double ln256 = std::log(256.0);
    for (int i = 0; i < 16384; ++i) {
      const double x = static_cast<double>(i) / 16383.0;
      // A logarithmic curve gives quiet sounds finer steps. For x = 0.5, ln(128.5) / ln(256) * 127
      // is about 111.2, stored as 111; decoding 111 gives about 0.495.
      kod[i] = static_cast<std::uint8_t>(std::lround(127.0 * std::log(1.0 + 255.0 * x) / ln256));
    }
    for (int b = 0; b < 256; ++b) {
      const int c = b & 0x7f;
      const double v = (std::pow(256.0, c / 127.0) - 1.0) / 255.0;
      coz[b] = static_cast<float>((b & 0x80) ? -v : v);
    }
  }
};
const Tablolar& tablolar() {
  static const Tablolar t;
  return t;
}

float rms_of(const float* c, int n) {
  double e = 0;
  for (int i = 0; i < n; ++i) e += static_cast<double>(c[i]) * c[i];
  return n > 0 ? static_cast<float>(std::sqrt(e / n)) : 0.0f;
}

// Gives null when the player is gone or has no generator playback, for example before it is
// started. Callers treat that as no output.
eng::AudioStreamGeneratorPlayback* generator(const eng::Ref<eng::AudioStreamPlayer>& p) {
  if (!p) return nullptr;
  return dynamic_cast<eng::AudioStreamGeneratorPlayback*>(p->get_stream_playback().get());
}

std::shared_ptr<eng::AudioStreamGenerator> make_generator() {
  auto g = std::make_shared<eng::AudioStreamGenerator>();
  g->set_mix_rate(static_cast<float>(Voice::RATE));
  // Holds more than the 320 ms that _feed_output may at most ask to keep buffered.
  g->set_buffer_length(0.6f);
  return g;
}

}  // namespace

Voice::Voice() : eng::Node("Voice") {
  // The voice runs on the devices' clock: real time, even where the game's clock follows frames.
  saat = [] { return static_cast<std::int64_t>(eng::real_ticks_msec()); };
  // The work buffers are sized once here and reused for each chunk. _sessiz stays zero for good
  // and is what the echo player receives when there is no echo.
  _mix_l.assign(CHUNK, 0.0f);
  _mix_r.assign(CHUNK, 0.0f);
  _mix_w.assign(CHUNK, 0.0f);
  _out.assign(CHUNK, eng::Vec2(0.0f));
  _echo.assign(CHUNK, eng::Vec2(0.0f));
  _sessiz.assign(CHUNK, eng::Vec2(0.0f));
  _rb.assign(RB_BOY, 0.0f);
  _pending.reserve(4 * CHUNK);
  // -1 means no gap is pending for that speaker id.
  for (auto& t : _ilk_bos_ms) t = -1;
  // Builds the tables now, so the first fallback packet does not pay for it.
  tablolar();
}

Voice::~Voice() = default;

// --- set-up ------------------------------------------------------------------------------------------

void Voice::_enter_tree() {
  // Leaving and re-entering the tree must not create the child players a second time.
  if (!_kurulu) _kur();
}

void Voice::_kur() {
  _kurulu = true;
  auto& a = eng::AudioServer::get();
  // The microphone's own bus: muted, so the player is never heard directly; its filters trim the
  // band and a capture effect hands the frames to this node.
  int mik = a.get_bus_index("Mikrofon");
  if (mik < 0) mik = a.add_bus_named("Mikrofon");
  a.set_bus_mute(mik, true);
  bool lpf = false;
  for (int i = 0; i < a.get_bus_effect_count(mik); ++i) {
    auto fx = a.get_bus_effect(mik, i);
    if (auto* f = dynamic_cast<eng::AudioEffectFilter*>(fx.get()); f && f->get_mode() == eng::AudioEffectFilter::LOWPASS) {
      f->set_cutoff(10500.0f);
      lpf = true;
    }
    // A capture effect already on the bus is reused and switched on; only the first one found is
    // taken.
    if (auto c = std::dynamic_pointer_cast<eng::AudioEffectCapture>(fx); c && !_capture_fx) {
      _capture_fx = c;
      a.set_bus_effect_enabled(mik, i, true);
    }
  }
  if (!lpf) {
    auto lp = std::make_shared<eng::AudioEffectLowPassFilter>();
    lp->set_cutoff(10500.0f);
    lp->set_db(eng::AudioEffectFilter::FILTER_24DB);
    auto hp = std::make_shared<eng::AudioEffectHighPassFilter>();
    hp->set_cutoff(90.0f);
    // The filters go in at positions 0 and 1, ahead of any capture effect, so the captured frames
    // are already band-limited.
    a.add_bus_effect(mik, lp, 0);
    a.add_bus_effect(mik, hp, 1);
  }
  if (!_capture_fx) {
    _capture_fx = std::make_shared<eng::AudioEffectCapture>();
    _capture_fx->set_buffer_length(0.5f);
    a.add_bus_effect(mik, _capture_fx);
  }
  _capture_fx->clear_buffer();

  const bool eski = eng::UserArgs::get("eski_istemci") == "1";
  // Without the encoder class, or if its set-up fails, _kod stays null and _emit_chunk sends the
  // fallback form. The eski_istemci switch forces that path.
  if (!eski && eng::ClassRegistry::has("VeskOpusKodlayici")) {
    _kod = eng::ClassRegistry::create_as<eng::VeskOpusKodlayici>("VeskOpusKodlayici");
    if (_kod && !_kod->kur(RATE, OPUS_BIT)) _kod.reset();
  }

  // The line hum of a call.
  auto* hat = make_child<eng::AudioStreamPlayer>("Hat");
  if (auto p = eng::paths::asset_path("ses/telefon/hat.ogg"); p && eng::paths::file_exists(*p)) {
    if (auto s = eng::AudioStreamOggVorbis::load_from_file(*p)) {
      s->set_loop(true);
      hat->set_stream(s);
    }
  }
  hat->set_volume_db(HAT_DB);
  hat->set_bus("Ses");
  _hat = hat;
  auto* mic = make_child<eng::AudioStreamPlayer>("Mikrofon");
  mic->set_stream(std::make_shared<eng::AudioStreamMicrophone>());
  mic->set_bus("Mikrofon");
  _mic_player = mic;
  auto* out = make_child<eng::AudioStreamPlayer>("Cikis");
  out->set_stream(make_generator());
  out->set_bus("Ses");
  _cikis = out;
  // Applies the stored volume again, because a set_volume call made before this player existed
  // could only record the number.
  set_volume(volume);

  int yb = a.get_bus_index("SesYanki");
  if (yb < 0) {
    yb = a.add_bus_named("SesYanki");
    a.set_bus_send(yb, "Ses");
    auto r = std::make_shared<eng::AudioEffectReverb>();
    // Dry is 0 because the direct voice already reaches "Ses" through the main output; this bus
    // adds just the reflections.
    r->set_dry(0.0f);
    r->set_wet(1.0f);
    r->set_room_size(0.78f);
    r->set_damping(0.32f);
    r->set_spread(0.7f);
    r->set_hpf(0.18f);
    r->set_predelay_msec(70.0f);
    r->set_predelay_feedback(0.3f);
    a.add_bus_effect(yb, r);
  }
  if (a.get_bus_effect_count(yb) > 0) {
    _yanki_reverb = std::dynamic_pointer_cast<eng::AudioEffectReverb>(a.get_bus_effect(yb, 0));
    // The reverb stays off until _sesi_yolla pushes the first audible echo; adim_cikis switches it
    // off again after 4 s without one.
    a.set_bus_effect_enabled(yb, 0, false);
  }
  _yanki_acik = false;
  auto* echo = make_child<eng::AudioStreamPlayer>("Yanki");
  echo->set_stream(make_generator());
  echo->set_bus("SesYanki");
  _yanki_player = echo;

  // Android asks for the recording permission; its answer finishes a start that waited for it.
  eng::OS& os = eng::OS::singleton();
  if (os.has_feature("android")) {
    os.permission_request_completed.connect(this, [this](const std::string& name, bool granted) {
      const std::string tail = "RECORD_AUDIO";
      if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return;
      _izin_bekliyor = false;
      if (!granted) {
        // The problem is reported once, through a flag shared with the silence report in
        // _mic_restart.
        if (!_sorun_bildirildi) {
          _sorun_bildirildi = true;
          mik_sorun.emit("izin");
        }
        return;
      }
      if (active) {
        if (_mic_player) _mic_player->stop();
        _mic_start();
      } else if (testing && _mic_player) {
        // The test's player was started before permission was given, so it is restarted to begin
        // capturing.
        _mic_player->stop();
        _mic_player->play();
      }
    });
  }
  // Back in the foreground the microphone restarts; that is no failure, so the count stays.
  os.application_resumed.connect(this, [this] {
    if (active) _mic_restart(false);
  });

  // The test switches of the command line.
  _ton = eng::UserArgs::get("tone") == "1";
  const std::string kaynak = eng::UserArgs::get("kaynak");
  if (!kaynak.empty()) {
    if (!kaynak_adi_gecerli(kaynak)) {
      eng::log_warning("voice: the test source name '" + kaynak + "' is not a plain word; ignored");
    } else {
      const std::string path = eng::paths::assets_dir() + "/../ses/kaynak/" + kaynak + "_ham.wav";
      std::ifstream f(path, std::ios::binary);
      if (f) {
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        set_kaynak(wav_oku(bytes));
      }
    }
  }
  const std::string yo = eng::UserArgs::get("yanki_oran");
  if (!yo.empty()) {
    char* end = nullptr;
    const double x = std::strtod(yo.c_str(), &end);
    // The value is taken only if a finite number of zero or more could be read. It then replaces
    // _yanki_oran in the gate; a negative _yanki_sabit means not set.
    if (end != yo.c_str() && std::isfinite(x) && x >= 0) _yanki_sabit = static_cast<float>(x);
  }
  if (eng::UserArgs::get("mik_kapali") == "1") kapali = true;
}

// Letters, digits, underscore and hyphen, 1 to 64 characters. Dots and slashes are refused because
// the name becomes part of a file path and must stay inside the one folder.
bool Voice::kaynak_adi_gecerli(const std::string& ad) {
  if (ad.empty() || ad.size() > 64) return false;
  for (char c : ad)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

// Walks the chunks that follow the 12-byte header and gathers the samples of each "data" chunk.
// The format chunk is skipped unread, so the file must already hold 16-bit mono samples at RATE.
// Input too short for a chunk header gives an empty result.
Voice::Chunk Voice::wav_oku(const std::vector<std::uint8_t>& b) {
  Chunk out;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const bool data = std::memcmp(&b[pos], "data", 4) == 0;
    const std::uint64_t len = u32(pos + 4);
    const std::size_t body = pos + 8;
    // A chunk longer than what is left is cut to what the file holds.
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(len, b.size() - body));
    if (data) {
      out.reserve(out.size() + have / 2);
      for (std::size_t i = 0; i + 1 < have; i += 2) {
        const auto v = static_cast<std::int16_t>(b[body + i] | (b[body + i + 1] << 8));
        out.push_back(static_cast<float>(v) / 32768.0f);
      }
    }
    if (have < len) break;
    // Chunks are padded to an even length: a 5-byte chunk takes 6 bytes, and without the extra one
    // the next header would be read one byte off.
    pos = body + static_cast<std::size_t>(len) + (len & 1);
  }
  return out;
}

// --- start, stop and calls ---------------------------------------------------------------------------

void Voice::start() {
  if (active) return;
  active = true;
  // Leftovers of an earlier session go before the microphone starts, so neither old input nor old
  // speech leaks into this one.
  _pending.clear();
  _queues.clear();
  _q2.clear();
  _space.clear();
  _open_left = 0;
  _prev_chunk.clear();
  _sifir_t = 0;
  if (_capture_fx) _capture_fx->clear_buffer();
  if (!_ton) _mic_start();
  if (_cikis) {
    _cikis->play();
    // Right after play the generator is empty, so its free space is the full capacity. _buffered
    // later subtracts the current free space from this number.
    if (auto* g = generator(_cikis)) _kapasite = g->get_frames_available();
  }
  if (_yanki_player) _yanki_player->play();
}

// Stops the devices but leaves the queues for start to clear. The line hum ends at the next
// adim_cikis, which sees active as false.
void Voice::stop() {
  active = false;
  if (_yerel) {
    _yerel->durdur();
    _yerel.reset();
    _yerel_cikis = false;
    _yanki_oran = YANKI_ORAN;
  }
  if (_mic_player) _mic_player->stop();
  if (_cikis) _cikis->stop();
  if (_yanki_player) _yanki_player->stop();
}

// Called when a call connects. The noise floor learned before the ringing comes back if it was
// lower, the echo peak is forgotten and the gate starts open, so the first words are not held back
// by the ring tone.
void Voice::hat_acildi() {
  zil = false;
  _zil_onceki = false;
  _gurultu = std::min(_gurultu, _gurultu_kayit);
  _yanki_tepe = 0.0f;
  _open_left = HANGOVER;
}

void Voice::start_test() {
  testing = true;
  if (_capture_fx) _capture_fx->clear_buffer();
  _mic_start();
}

void Voice::stop_test() {
  testing = false;
  level = 0.0f;
  // While a session is active the microphone belongs to it and keeps running.
  if (!active && _mic_player) _mic_player->stop();
}

std::string Voice::yerel_durum() const { return _yerel ? _yerel->durum() : "yerlesik"; }

// Permission names are matched by their ending, so a short or a full name both count. When it is
// missing the request is sent and false returned; _izin_bekliyor then keeps the watchdog quiet
// until the answer arrives.
bool Voice::_izin_var() {
  eng::OS& os = eng::OS::singleton();
  if (!os.has_feature("android")) return true;
  for (const auto& p : os.get_granted_permissions())
    if (p.size() >= 12 && p.compare(p.size() - 12, 12, "RECORD_AUDIO") == 0) return true;
  _izin_bekliyor = true;
  os.request_permission("android.permission.RECORD_AUDIO");
  return false;
}

// Picks the capture path. When the bridge starts, the engine microphone is stopped so that a
// single source feeds the chain; when it fails, the bridge state is reset and the engine
// microphone plays.
void Voice::_mic_start() {
  if (!_izin_var()) return;
  // The phone's bridge serves only while the engine runs, on phones, with the permission of the
  // remote settings; everywhere else the engine microphone captures through "Mikrofon".
  if (active && yerel_izin && !_ton && eng::OS::singleton().is_mobile() && eng::ClassRegistry::has("VeskSes")) {
    if (!_yerel) _yerel = eng::ClassRegistry::create_as<eng::VeskSes>("VeskSes");
    if (_yerel && (_yerel->calisiyor() || _yerel->baslat(RATE))) {
      if (_mic_player) _mic_player->stop();
      _yerel_cikis = _yerel->cikis_var();
      // With echo cancelling in the bridge the gate needs less protection from the speaker, so the
      // ratio is lowered, further still when the bridge also handles the output.
      if (_yerel->yanki_engelleme()) _yanki_oran = _yerel_cikis ? 0.12f : 0.3f;
      return;
    }
    _yerel.reset();
    _yerel_cikis = false;
    _yanki_oran = YANKI_ORAN;
  }
  if (_mic_player) _mic_player->play();
}

// say marks a restart caused by silence. Such restarts are counted, and the third in a row emits
// "sessiz" once; _send_chunk resets the count as soon as a chunk is not pure zero.
void Voice::_mic_restart(bool say) {
  _sifir_t = 0;
  if (say) {
    _yeniden_sayi = std::min(1000, _yeniden_sayi + 1);
    if (_yeniden_sayi == 3 && !_sorun_bildirildi) {
      _sorun_bildirildi = true;
      mik_sorun.emit("sessiz");
    }
  }
  if (_ton || _izin_bekliyor || !_mic_player) return;
  if (!_izin_var()) return;
  _mic_player->stop();
  // After two silent restarts the bridge is given up. The flag has to change before _mic_start
  // below, which reads it and then chooses the engine microphone.
  if (_yerel && _yeniden_sayi >= 2) yerel_izin = false;
  if (_yerel) {
    _yerel->durdur();
    _yerel.reset();
    _yerel_cikis = false;
    _yanki_oran = YANKI_ORAN;
  }
  _mic_start();
}

// Adds up time without input and restarts the microphone when it passes a limit. Deliberate
// silence (input off, test tone, waiting for permission) clears the clock.
void Voice::_watchdog(double delta) {
  if (kapali || _ton || _izin_bekliyor) {
    _sifir_t = 0;
    return;
  }
  _sifir_t += delta;
  // After six fruitless restarts the limit becomes a fixed 5 s.
  const double sinir = _yeniden_sayi >= 6 ? 5.0 : SESSIZ_SURE;
  if (_sifir_t >= sinir) _mic_restart(true);
}

// --- the per-frame step ------------------------------------------------------------------------------

// In the tree the capture runs at the very start of every frame, before any node's step: a chunk
// completed now is handed to the room client before its poll writes the socket in this same frame.
// The playout runs in the node's own step, after the room client's poll has delivered this
// frame's packets.
eng::Task<void> Voice::_giris_dongusu() {
  // The microphone fills in real time, whatever a frame's game time.
  std::uint64_t last = eng::real_ticks_usec();
  for (;;) {
    co_await eng::next_frame();
    const std::uint64_t now = eng::real_ticks_usec();
    // A long stall counts as at most 0.25 s, so a test source does not pour out seconds of samples
    // at once.
    const double dt = std::clamp(static_cast<double>(now - last) / 1e6, 0.0, 0.25);
    last = now;
    adim_giris(dt);
  }
}

void Voice::_ready() { eng::Node::start(_giris_dongusu()); }

void Voice::_process(double delta) { adim_cikis(delta); }

void Voice::adim(double delta) {
  adim_giris(delta);
  adim_cikis(delta);
}

void Voice::adim_giris(double delta) {
  // Saves the noise floor at the moment ringing starts, for hat_acildi. _send_chunk makes the same
  // check; _zil_onceki ensures one save per ring.
  if (zil && !_zil_onceki) _gurultu_kayit = _gurultu;
  _zil_onceki = zil;
  if (active) {
    _cikis_rms *= static_cast<float>(std::exp(-4.0 * delta));
    // Follows the output level up at once and lets it fall slowly, covering the delay between
    // playing a sound and the microphone hearing it. It must be updated before _capture, whose
    // gate reads it.
    _yanki_tepe = std::max(_cikis_rms, _yanki_tepe * static_cast<float>(std::exp(-delta / YANKI_KUYRUK)));
    _capture(delta);
  } else if (testing && _capture_fx) {
    const int n = _capture_fx->get_frames_available();
    if (n > 0) {
      float peak = 0.0f;
      for (const auto& f : _capture_fx->get_buffer(n)) peak = std::max(peak, std::abs(f.x));
      // The test meter moves half of the way to each new peak, and fades by a tenth per step when
      // no frames arrive.
      level += (std::clamp(2.5f * peak, 0.0f, 1.0f) - level) * 0.5f;
    } else {
      level *= 0.9f;
    }
  }
}

void Voice::adim_cikis(double delta) {
  // Kept for the test record of how long the frame was when the output ran dry.
  _kare = delta;
  if (active) {
    _feed_output();
    if (_yanki_acik && saat() - _son_yanki_ms >= 4000) {
      auto& a = eng::AudioServer::get();
      const int yb = a.get_bus_index("SesYanki");
      if (yb >= 0 && a.get_bus_effect_count(yb) > 0) a.set_bus_effect_enabled(yb, 0, false);
      _yanki_acik = false;
    }
  }
  // The line hum follows the call; its level is set when it starts.
  if (_hat) {
    const bool should = active && phone_line;
    if (should && !_hat->is_playing()) {
      // The hum is placed relative to the voice volume at the time it starts; later volume changes
      // reach it at the next call.
      _hat->set_volume_db(HAT_DB + (_cikis ? _cikis->get_volume_db() : 0.0f));
      _hat->play();
    } else if (!should && _hat->is_playing()) {
      _hat->stop();
    }
  }
  // Talk levels fade by exp(-5 * delta), to about 37 percent after 0.2 s without new speech;
  // _mix_speaker raises them again.
  const float k = static_cast<float>(std::exp(-5.0 * delta));
  for (auto& [id, t] : _talk) t *= k;
}

void Voice::_capture(double delta) {
  // The whole samples of this frame's time; the fraction carries, so a test source keeps time.
  _kalan += RATE * delta;
  const int n = static_cast<int>(_kalan);
  // If 166.7 samples are due, 166 are used and 0.7 is carried to the next frame.
  _kalan -= n;
  if (!_kaynak.empty()) {
    _gecici.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // The test recording repeats from its start when it ends.
      _gecici[i] = _kaynak[_kaynak_pos];
      _kaynak_pos = (_kaynak_pos + 1) % _kaynak.size();
    }
    _besle(_gecici.data(), n);
    return;
  }
  if (_ton) {
    _gecici.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Half a second of 440 Hz at 0.3, then half a second of zeros. The phase is wrapped so that
      // it stays precise over long runs.
      const bool on = std::fmod(_ton_t, 1.0) < 0.5;
      _gecici[i] = on ? static_cast<float>(0.3 * std::sin(_ton_faz)) : 0.0f;
      _ton_faz = std::fmod(_ton_faz + 2 * PI * 440.0 / RATE, 2 * PI);
      _ton_t += 1.0 / RATE;
    }
    _besle(_gecici.data(), n);
    return;
  }
  if (_yerel) {
    const std::vector<float> s = _yerel->oku();
    // Nothing read means the device gave no samples, which counts toward a restart. Samples that
    // are pure zero are handled in _send_chunk instead.
    if (s.empty()) _watchdog(delta);
    else _besle(s.data(), static_cast<int>(s.size()));
    return;
  }
  const int frames = _capture_fx ? _capture_fx->get_frames_available() : 0;
  if (frames <= 0) {
    _watchdog(delta);
    return;
  }
  const std::vector<eng::Vec2> buf = _capture_fx->get_buffer(frames);
  _gecici.clear();
  ornek_indir(buf, eng::AudioServer::get().get_mix_rate(), _gecici);
  _besle(_gecici.data(), static_cast<int>(_gecici.size()));
}

// Converts stereo frames at the mixer's rate to mono at RATE by linear interpolation. Position and
// last sample carry over, so block borders leave no click. With a step of 2 and 5 frames, samples
// 0 and 2 are output, pos stops at 4 and -1 is kept; the next block then starts on the remembered
// sample 4.
void Voice::ornek_indir(const std::vector<eng::Vec2>& frames, float mix_rate, Chunk& out) {
  const int n = static_cast<int>(frames.size());
  if (n == 0) return;
  const double step = static_cast<double>(mix_rate) / RATE;
  auto mono = [&](int i) { return i < 0 ? _son_ornek : (frames[i].x + frames[i].y) * 0.5f; };
  double pos = _resample_pos;
  while (pos < n - 1) {
    const int i = static_cast<int>(std::floor(pos));
    const float f = static_cast<float>(pos - i);
    const float a = mono(i), b = mono(i + 1);
    out.push_back(a + (b - a) * f);
    pos += step;
  }
  // The loop ends with pos at n - 1 or more, so the kept value is never below -1 and one
  // remembered sample is enough.
  _resample_pos = pos - n;
  _son_ornek = mono(n - 1);
}

// Collects input of arbitrary length and passes on full chunks; the remainder waits in _pending.
// The used part is erased once at the end instead of after each chunk.
void Voice::_besle(const float* s, int n) {
  if (giris_izle) giris_izle(s, n);
  _pending.insert(_pending.end(), s, s + n);
  std::size_t at = 0;
  while (_pending.size() - at >= static_cast<std::size_t>(CHUNK)) {
    Chunk c(_pending.begin() + static_cast<std::ptrdiff_t>(at), _pending.begin() + static_cast<std::ptrdiff_t>(at + CHUNK));
    at += CHUNK;
    _send_chunk(c);
  }
  _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// --- the send chain ----------------------------------------------------------------------------------

void Voice::_send_chunk(const Chunk& c) {
  if (zil && !_zil_onceki) _gurultu_kayit = _gurultu;
  _zil_onceki = zil;
  // The tick advances for every chunk, sent or not. The receiver can therefore place a pause at
  // its true length.
  _tik = (_tik + 1) & 0xffff;
  const float rms = rms_of(c.data(), static_cast<int>(c.size()));
  level = std::clamp(6.0f * rms, 0.0f, 1.0f);
  tepe = std::max(tepe, rms);
  if (rms > 0.0f) {
    _sifir_t = 0;
    // Any sound at all proves the microphone works, so the silence clock and the restart count
    // start over.
    _yeniden_sayi = 0;
  } else if (eng::OS::singleton().is_mobile()) {
    // On phones a device can deliver frames that are all zero, so such a chunk counts as 40 ms of
    // missing input.
    _watchdog(0.04);
  }
  if (muted || kapali || (ptt_enabled && !ptt_down)) {
    _open_left = 0;
    _prev_chunk = c;
    return;
  }
  const bool kapaliydi = _open_left <= 0;
  if (kapaliydi && !zil) {
    // Learns the noise floor only while the gate is closed and nothing rings, so speech and the
    // ring tone do not raise it. It falls quickly (0.25) and rises slowly (0.02), and the ceiling
    // keeps a loud room from shutting the gate for good.
    const float tavan = eng::OS::singleton().is_mobile() ? 0.03f : 0.006f;
    const float k = rms < _gurultu ? 0.25f : 0.02f;
    _gurultu += (std::min(rms, tavan) - _gurultu) * k;
  }
  // The gate opens at a higher level than it closes, which stops it from fluttering. With a floor
  // of 0.01 the noise terms are 0.03 and 0.016, unless the fixed minimums are larger.
  float open = std::max(GATE_OPEN, 3.0f * _gurultu);
  float close = std::max(GATE_CLOSE, 1.6f * _gurultu);
  // While the speaker is playing, input must exceed a share of the recent output level, or the
  // others would hear themselves. With push-to-talk the key decides, so this is skipped.
  if (_yanki_tepe > 0.002f && !ptt_enabled) {
    const float oran = _yanki_sabit >= 0.0f ? _yanki_sabit : _yanki_oran;
    open = std::max(open, _yanki_tepe * oran);
    close = std::max(close, _yanki_tepe * oran);
  }
  // A loud enough chunk renews the hold; quieter ones count it down, so word endings and short
  // pauses still go out.
  if (rms >= open || (!kapaliydi && rms >= close)) _open_left = HANGOVER;
  else if (_open_left > 0) --_open_left;
  if (_open_left <= 0) {
    _prev_chunk = c;
    return;
  }
  const float k0 = _kazanc;
  if (rms >= open && !zil) {
    const float want = std::clamp(HEDEF_SES / std::max(rms, 0.001f), 1.0f, KAZANC_MAX);
    // The gain aims at HEDEF_SES but never drops below 1. It halves its distance when too loud and
    // moves 6 percent when too quiet, so shouts are tamed fast and background noise is not pumped
    // up.
    _kazanc += (want - _kazanc) * (want < _kazanc ? 0.5f : 0.06f);
  }
  // When the gate opens, the chunk before it goes out first under the previous tick, since a
  // word's soft start usually lies there. Its gain stays at k0, which is where the ramp of the
  // next chunk begins.
  if (kapaliydi && _prev_chunk.size() == static_cast<std::size_t>(CHUNK))
    _emit_chunk(_prev_chunk, k0, k0, (_tik - 1) & 0xffff);
  _emit_chunk(c, k0, _kazanc, _tik);
  _prev_chunk = c;
}

// Leaves samples up to DIZ unchanged and bends the excess smoothly toward TAVAN, keeping the sign.
// The curve meets the straight part with the same slope, so no edge is heard.
float Voice::_sinirla(float x) {
  const float a = std::abs(x);
  if (a <= DIZ) return x;
  // tanh rounds to 1 for loud input; the ceiling itself is never reached.
  const float y = std::min(DIZ + (TAVAN - DIZ) * std::tanh((a - DIZ) / (TAVAN - DIZ)), std::nextafter(TAVAN, 0.0f));
  return x < 0 ? -y : y;
}

// Ramps the gain from k0 to k1 across the chunk so level changes make no steps, limits the peaks
// and sends the result. sent_packets counts chunks, even when one goes out in two forms.
void Voice::_emit_chunk(const Chunk& c, float k0, float k1, int tick) {
  Chunk s(c.size());
  const float step = (k1 - k0) / CHUNK;
  for (std::size_t i = 0; i < c.size(); ++i) {
    float v = c[i] * (k0 + step * static_cast<float>(i));
    if (std::abs(v) > DIZ) v = _sinirla(v);
    s[i] = v;
  }
  ++sent_packets;
  if (test_olay_ac) test_gidis.push_back(saat());
  if (_kod) {
    const Bytes pkt = _kod->kodla(s);
    if (!pkt.empty()) {
      Bytes out;
      out.reserve(pkt.size() + 4);
      out.push_back(OPUS_BAS[0]);
      out.push_back(OPUS_BAS[1]);
      // The tick is written low byte first. receive sees the sender's id in front of these bytes
      // and so reads the tick at positions 3 and 4.
      out.push_back(static_cast<std::uint8_t>(tick & 0xff));
      out.push_back(static_cast<std::uint8_t>((tick >> 8) & 0xff));
      out.insert(out.end(), pkt.begin(), pkt.end());
      ++sent_opus;
      packet_ready.emit(out);
      // An encoded chunk normally ends here; with eski_var set the fallback form follows too. An
      // empty encoder result also falls through, so the chunk is not lost.
      if (!eski_var) return;
    }
  }
  ++sent_eski;
  packet_ready.emit(eski_paket(s));
}

// Reduces 3 samples to 2. Each point is first smoothed with weights 1, 2, 1 over 4 to lower the
// frequencies the smaller rate cannot hold, then interpolated: output 1 lies at 1.5, halfway
// between smoothed samples 1 and 2. Indexes are clamped at the chunk's ends.
Voice::Chunk Voice::_asagi_ornekle(const Chunk& p) {
  const int n = static_cast<int>(p.size());
  const int m = n * ESKI_RATE / RATE;
  Chunk out(static_cast<std::size_t>(m));
  auto at = [&](int i) { return p[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]; };
  for (int j = 0; j < m; ++j) {
    const double pos = 1.5 * j;
    const int i = static_cast<int>(pos);
    const float f = static_cast<float>(pos - i);
    const float y1 = (at(i - 1) + 2 * at(i) + at(i + 1)) / 4;
    const float y2 = (at(i) + 2 * at(i + 1) + at(i + 2)) / 4;
    out[static_cast<std::size_t>(j)] = y1 + (y2 - y1) * f;
  }
  return out;
}

Voice::Chunk Voice::_yukari_ornekle(const Chunk& p) {
  const int n = static_cast<int>(p.size());
  const int m = n * RATE / ESKI_RATE;
  Chunk out(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    const double pos = j / 1.5;
    const int i = static_cast<int>(pos);
    const float f = static_cast<float>(pos - i);
    const float a = p[static_cast<std::size_t>(i)];
    const float b = p[static_cast<std::size_t>(std::min(i + 1, n - 1))];
    out[static_cast<std::size_t>(j)] = a + (b - a) * f;
  }
  return out;
}

// The top bit holds the sign, the other seven the logarithmic size. A value that is not finite
// becomes silence, and the clamp keeps the table index within 0 to 16383.
std::uint8_t Voice::eski_kodla(float x) {
  if (!std::isfinite(x)) x = 0.0f;
  x = std::clamp(x, -1.0f, 1.0f);
  const int idx = std::min(16383, static_cast<int>(std::abs(x) * 16383.0f));
  const std::uint8_t c = tablolar().kod[idx];
  return x < 0 ? static_cast<std::uint8_t>(c | 0x80) : c;
}

float Voice::eski_coz(std::uint8_t b) { return tablolar().coz[b]; }

Voice::Bytes Voice::eski_paket(const Chunk& c) {
  const Chunk d = _asagi_ornekle(c);
  Bytes out(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) out[i] = eski_kodla(d[i]);
  return out;
}

// --- receiving ---------------------------------------------------------------------------------------

void Voice::set_room_ids(const std::vector<int>& ids, int own_id) {
  _oda = std::set<int>(ids.begin(), ids.end());
  _ben = own_id;
}

Voice::Speaker& Voice::_speaker(int id) {
  auto it = _space.find(id);
  if (it != _space.end()) return it->second;
  Speaker s;
  // Until set_spatial gives a position, a new speaker starts with the current call state.
  s.phone = phone_line;
  return _space.emplace(id, std::move(s)).first->second;
}

// Byte 0 is the sender's id; the rest is one chunk in one of three forms. Stamped packets go to
// _al_damgali; the other two pass through _titresim into _queues.
void Voice::receive(const Bytes& data) {
  if (!active || data.size() < 2) return;
  const int id = data[0];
  // Only the room's other players are heard; on a call an unknown id is the virtual line.
  if (id == _ben) return;
  if (!_oda.count(id) && !phone_line) return;
  ++received_packets;
  const std::int64_t now = saat();
  if (test_olay_ac) {
    ++test_alinan[id];
    test_gelis[id].push_back(now);
    // Sound arriving within 250 ms of a gap means speech was interrupted, not finished, so the
    // test counter rises.
    if (_ilk_bos_ms[id] >= 0 && now - _ilk_bos_ms[id] < 250) ++test_kesinti[id];
    _ilk_bos_ms[id] = -1;
  }
  const std::size_t n = data.size() - 1;
  // A payload of exactly ESKI_CHUNK bytes is always read as the fallback form, since its first
  // bytes could match the Opus marks by chance.
  const bool opus_tik = n >= 5 && data[1] == 199 && data[2] == 2 && n != ESKI_CHUNK;
  const bool opus_duz = !opus_tik && n >= 3 && data[1] == 199 && (data[2] == 1 || data[2] == 2) && n != ESKI_CHUNK;
  Speaker& s = _speaker(id);
  if (opus_tik || opus_duz) {
    auto& dec = _cozucu[id];
    if (!dec) {
      if (!eng::ClassRegistry::has("VeskOpusCozucu")) return;
      dec = eng::ClassRegistry::create_as<eng::VeskOpusCozucu>("VeskOpusCozucu");
      if (!dec) return;
      dec->kur(RATE);
    }
    const std::size_t from = opus_tik ? 5 : 3;
    Chunk c = dec->coz(std::span<const std::uint8_t>(data.data() + from, data.size() - from));
    if (c.empty()) return;
    s.opus = true;
    ++recv_opus;
    if (opus_tik) {
      const std::int64_t tick = data[3] | (data[4] << 8);
      _al_damgali(id, s, tick, std::move(c));
      return;
    }
    _titresim(s, now);
    auto& q = _queues[id];
    q.push_back(std::move(c));
    // With more than 15 chunks waiting, only the newest s.hedef stay: 16 chunks at a target of 4
    // drop 12, which cuts the delay at once.
    if (q.size() > 15) q.erase(q.begin(), q.end() - s.hedef);
    return;
  }
  // The fallback form always becomes one chunk: a longer payload is read for its first 640 bytes,
  // a shorter one padded with silence.
  ++recv_eski;
  Chunk p(ESKI_CHUNK, 0.0f);
  const std::size_t m = std::min<std::size_t>(n, ESKI_CHUNK);
  for (std::size_t i = 0; i < m; ++i) p[i] = eski_coz(data[i + 1]);
  _titresim(s, now);
  auto& q = _queues[id];
  q.push_back(_yukari_ornekle(p));
  if (q.size() > 15) q.erase(q.begin(), q.end() - s.hedef);
}

// Sets the buffer target, in chunks, from how packets bunch up. Arrivals under 15 ms apart form a
// burst; five in one burst give gec 4 * 40 = 160 ms and a target of ceil(210 / 40) = 6. gec fades
// by 0.2 percent per packet, so the delay shrinks slowly.
void Voice::_titresim(Speaker& s, std::int64_t now) {
  const std::int64_t gap = now - s.son_ms;
  s.son_ms = now;
  if (gap > 300) s.say = 0;
  else if (gap < 15) ++s.say;
  else s.say = 1;
  s.gec = std::max(static_cast<double>(std::max(s.say - 1, 0)) * 40.0, 0.998 * s.gec);
  s.hedef = std::clamp(static_cast<int>(std::ceil((s.gec + 50.0) / 40.0)), 4, 12);
  if (s.alt_ms >= 0) {
    // Sound returning within 500 ms of a drained queue shows that the buffer was too small, so one
    // more chunk is asked for.
    if (now - s.alt_ms < 500) s.hedef = std::min(12, s.hedef + 1);
    s.alt_ms = -1;
  }
}

// Turns the 16-bit tick into a growing one, measures arrival jitter, sets the target from it and
// queues the chunk unless its turn has passed.
void Voice::_al_damgali(int id, Speaker& s, std::int64_t tick, Chunk c) {
  const std::int64_t now = saat();
  std::int64_t t;
  if (s.tik_son < 0) {
    // Starting one full cycle up keeps ticks positive even if slightly older packets arrive next;
    // a negative tik_son means none has come yet.
    t = tick + 65536;
  } else {
    // The signed 16-bit difference handles the wrap in both directions: after 131071 (tick 65535)
    // a tick of 2 gives a difference of 3 and so 131074.
    const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>((tick - s.tik_son) & 0xffff));
    t = s.tik_son + d;
  }
  s.tik_son = std::max(s.tik_son, t);
  if (test_olay_ac) {
    if (s.gizle_tik >= 0 && std::abs(t - s.gizle_tik) <= 3) ++test_kesinti[id];
    s.gizle_tik = -1;
  }
  // Arrival time minus the tick's nominal time. The unknown clock offset is the same in each entry
  // and cancels when the smallest is subtracted below. The last 125 packets are kept, 5 s of
  // speech.
  s.dly.push_back(static_cast<double>(now) - 40.0 * static_cast<double>(t));
  if (s.dly.size() > 125) s.dly.pop_front();
  double jitter = 0;
  if (s.dly.size() > 4) {
    std::vector<double> v(s.dly.begin(), s.dly.end());
    std::sort(v.begin(), v.end());
    // Taking the 95th percentile rather than the maximum keeps one stray packet from setting the
    // delay.
    jitter = v[static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(v.size())))] - v.front();
  }
  // Each concealed gap adds a chunk of reserve in ek; one is given back after 4 s without another
  // gap.
  if (s.ek > 0 && now - s.ek_ms > 4000) {
    --s.ek;
    s.ek_ms = now;
  }
  const int least = s.dly.size() >= 25 ? T_MIN : 6;
  // A jitter of 90 ms with ek 1 gives ceil(110 / 40) + 1 = 4. Until 25 packets are measured the
  // target is at least 6, because the estimate is still weak.
  s.hedef = std::clamp(static_cast<int>(std::ceil((jitter + 20.0) / 40.0)) + s.ek, least, 12);
  if (s.hazir && t < s.beklenen) return;
  auto& q = _q2[id];
  q.emplace_back(t, std::move(c));
  if (static_cast<int>(q.size()) > s.hedef + 6) {
    while (static_cast<int>(q.size()) > s.hedef) q.pop_front();
    // Playout jumps to the oldest chunk kept; otherwise the skipped ticks would be treated as a
    // gap.
    if (s.hazir) s.beklenen = q.front().first;
  }
}

void Voice::set_spatial(int id, float gain, float pan, float muffle, bool phone, float yanki) {
  Speaker& s = _speaker(id);
  s.g = gain;
  s.p = std::clamp(pan, -1.0f, 1.0f);
  s.m = std::clamp(muffle, 0.0f, 1.0f);
  s.phone = phone;
  s.w = yanki;
  // The first known position is taken over directly, so the voice does not slide in from the
  // default place.
  if (!s.bilinen) {
    s.g0 = s.g;
    s.p0 = s.p;
    s.w0 = s.w;
  }
  s.bilinen = true;
  gains[id] = gain;
}

float Voice::talk_level(int id) const {
  auto it = _talk.find(id);
  return it == _talk.end() ? 0.0f : it->second;
}

float Voice::talk_max() const {
  float best = 0.0f;
  for (const auto& [id, t] : _talk) {
    auto g = gains.find(id);
    // Weighted by distance gain, so someone too far away to be heard does not count as loud; gains
    // above 1 do not add.
    best = std::max(best, t * std::min(1.0f, g == gains.end() ? 1.0f : g->second));
  }
  return best;
}

// Drops the decoder and tick history too, so an id that is used again starts fresh.
void Voice::forget(int id) {
  _queues.erase(id);
  _q2.erase(id);
  _cozucu.erase(id);
  gains.erase(id);
  _space.erase(id);
  _talk.erase(id);
}

void Voice::set_volume(float v) {
  volume = v;
  // The floor of 0.001 turns volume 0 into -60 dB instead of the logarithm of zero.
  if (_cikis) _cikis->set_volume_db(20.0f * std::log10(std::max(v, 0.001f)));
}

// --- playout -----------------------------------------------------------------------------------------

int Voice::_buffered() const {
  // Samples queued but not yet played. Test hooks come first, then the phone bridge, then the
  // generator; _free uses the same order, so both describe one output.
  if (cikis_dolu) return cikis_dolu();
  if (_yerel && _yerel_cikis) return _yerel->bekleyen();
  auto* g = generator(_cikis);
  return g ? _kapasite - g->get_frames_available() : 0;
}

int Voice::_free() const {
  if (cikis_bos) return cikis_bos();
  if (_yerel && _yerel_cikis) return _yerel->bos_yer();
  auto* g = generator(_cikis);
  return g ? g->get_frames_available() : 0;
}

void Voice::_olay(const char* ne, int id, int qlen, int hedef) {
  if (!test_olay_ac) return;
  test_olaylar.push_back({saat(), ne, id, qlen, _buffered(), hedef});
}

// Fills the output up to a reserve of _cikis_pay milliseconds, deciding for each chunk whether
// speakers may start, should wait or have ended.
void Voice::_feed_output() {
  const std::int64_t now = saat();
  int buffered = _buffered();
  bool damgali_calar = false;
  for (const auto& [id, q] : _q2) {
    auto it = _space.find(id);
    if (it != _space.end() && it->second.hazir) damgali_calar = true;
  }
  // The output ran dry while a stamped speaker was playing, so the reserve grows by 40 ms, up to
  // 320. _aclik holds until the output has filled again, so one dry spell counts once.
  if (damgali_calar && buffered == 0 && _onceki_dolu > 0) {
    if (!_aclik) {
      _aclik = true;
      _cikis_pay = std::min(320, _cikis_pay + 40);
      _pay_ms = now;
      if (test_olay_ac) {
        ++test_cikis_aclik;
        test_aclik_kare.push_back(static_cast<std::int64_t>(1000.0 * _kare));
      }
    }
  }
  if (buffered > 0) _aclik = false;
  _onceki_dolu = buffered;
  // A raised reserve is given back by 20 ms for each 10 s without a new dry spell, down to 160.
  if (_cikis_pay > 160 && now - _pay_ms >= 10000) {
    _cikis_pay -= 20;
    _pay_ms = now;
  }
  // The reserve is in milliseconds and the buffer in samples, 24 of them per millisecond.
  while (_free() >= CHUNK && (buffered = _buffered()) < _cikis_pay * 24) {
    bool data = false;
    for (auto& [id, q] : _queues) {
      Speaker& s = _speaker(id);
      // Once stamped packets have come from a speaker, the untimed queue is ignored, so someone
      // who arrives in both forms is heard once.
      if (s.tik_son >= 0) continue;
      if (!s.hazir && static_cast<int>(q.size()) >= s.hedef) {
        s.hazir = true;
        s.bosluk = 0;
        // Starting from gain 0 makes _mix_speaker fade the first chunk in instead of clicking.
        s.g0 = 0;
        s.w0 = 0;
        s.hedef_basla = s.hedef;
        _olay("basla", id, static_cast<int>(q.size()), s.hedef);
      }
      if (s.hazir && !q.empty()) data = true;
    }
    for (auto& [id, q] : _q2) {
      Speaker& s = _speaker(id);
      if (!s.hazir && !q.empty()) {
        std::int64_t lo = q.front().first, hi = lo;
        for (const auto& pr : q) {
          lo = std::min(lo, pr.first);
          hi = std::max(hi, pr.first);
        }
        // The span of ticks counts, not the number of chunks: ticks 10, 11 and 13 span 4, so one
        // lost packet does not delay the start.
        if (hi - lo + 1 >= s.hedef) {
          s.hazir = true;
          s.bosluk = 0;
          s.beklenen = lo;
          s.g0 = 0;
          s.w0 = 0;
          s.hedef_basla = s.hedef;
          _olay("basla", id, static_cast<int>(q.size()), s.hedef);
        }
      }
      if (!s.hazir) continue;
      data = true;
      // Worth waiting a frame for a late packet while enough is buffered to cover it.
      const bool eksik = q.empty() || q.front().first > s.beklenen;
      if (eksik && s.tik_son >= s.beklenen - 1 && s.bosluk < GIZLE_MAX && buffered >= 1920) return;
    }
    // With no one playing and a chunk still buffered there is nothing to do. With less left, the
    // mix gets a chance to produce, and the loop ends when it gives nothing.
    if (!data && buffered >= CHUNK) return;
    if (!_mix_chunk()) return;
    _sesi_yolla();
  }
}

// Mixes one chunk of each playing speaker into the left, right and echo buffers. False means no
// speaker took a turn, and then nothing is sent.
bool Voice::_mix_chunk() {
  std::fill(_mix_l.begin(), _mix_l.end(), 0.0f);
  std::fill(_mix_r.begin(), _mix_r.end(), 0.0f);
  std::fill(_mix_w.begin(), _mix_w.end(), 0.0f);
  bool produced = false;
  for (auto& [id, q] : _queues) {
    Speaker& s = _speaker(id);
    if (s.tik_son < 0) _mix_untimed(id, s, produced);
  }
  for (auto& [id, q] : _q2) _cal_damgali(id, _speaker(id), produced);
  return produced;
}

void Voice::_mix_untimed(int id, Speaker& s, bool& produced) {
  if (!s.hazir) return;
  auto& q = _queues[id];
  bool bos = q.empty();
  // After a gap playout waits for a small reserve again, with a target of 8 for 4 chunks, or it
  // would break off at once. While the output still holds a chunk it simply waits; otherwise the
  // gap is filled.
  if (s.bosluk > 0 && static_cast<int>(q.size()) < std::max(2, s.hedef / 2)) {
    if (_buffered() >= CHUNK) return;
    bos = true;
  }
  if (bos) {
    _olay("bos", id, 0, s.hedef);
    if (test_olay_ac && _ilk_bos_ms[id] < 0) _ilk_bos_ms[id] = saat();
    // The first missing chunk of a gap raises the target right away: from 4, gec becomes at least
    // 160 and the target at least ceil(210 / 40) = 6.
    if (s.bosluk == 0) {
      s.gec = std::max(s.gec, 40.0 * s.hedef);
      s.hedef = std::clamp(static_cast<int>(std::ceil((s.gec + 50.0) / 40.0)), 4, 12);
    }
    if (s.bosluk < BOSLUK_KAPAT && !s.son.empty()) {
      ++s.bosluk;
      Chunk k;
      if (s.opus) {
        if (auto it = _cozucu.find(id); it != _cozucu.end() && it->second) k = it->second->kayip(CHUNK);
      }
      // Without a decoder's guess the last chunk is repeated. It is mixed fading to zero, so later
      // repeats in the same gap are silent.
      if (k.size() != static_cast<std::size_t>(CHUNK)) k = s.son;
      _mix_speaker(id, s, k, true);
      produced = true;
    } else {
      s.hazir = false;
      s.son.clear();
      // Lets _titresim see how soon sound returns after the queue ran out.
      s.alt_ms = saat();
    }
    return;
  }
  Chunk c = std::move(q.front());
  q.pop_front();
  s.bosluk = 0;
  s.son = c;
  _mix_speaker(id, s, c, false);
  produced = true;
}

// Plays the chunk whose tick is due. Chunks older than that are discarded first, and beklenen
// moves by one for each chunk of output, so pauses keep their length.
void Voice::_cal_damgali(int id, Speaker& s, bool& produced) {
  if (!s.hazir) return;
  auto& q = _q2[id];
  while (!q.empty() && q.front().first < s.beklenen) q.pop_front();
  if (!q.empty()) {
    const std::int64_t front = q.front().first;
    if (front == s.beklenen) {
      Chunk c = std::move(q.front().second);
      q.pop_front();
      if (test_olay_ac) test_calinan.push_back({id, static_cast<int>(front & 0xffff), saat(), _buffered()});
      s.bosluk = 0;
      s.son = c;
      ++s.beklenen;
      _mix_speaker(id, s, c, false);
      produced = true;
      return;
    }
    // A short hole in the ticks plays as silence, one chunk per turn: due 10 with 12 in front
    // gives two silent chunks, then 12. For a longer hole playout stops and starts again when
    // enough is buffered.
    if (front - s.beklenen <= SUSMA_DOLDUR) {
      ++s.beklenen;
      s.son.clear();
      produced = true;
      return;
    }
    s.hazir = false;
    return;
  }
  // The queue is empty and the due tick directly follows the newest received one, or is older. The
  // decoder guesses a chunk that fades out. With tik_son 10 and beklenen 11, tick 11 is concealed
  // and 12 becomes due; if nothing newer comes, the next turn ends playout.
  if (s.tik_son >= s.beklenen - 1 && s.bosluk < GIZLE_MAX) {
    if (s.bosluk == 0) {
      s.gizle_tik = s.beklenen;
      s.ek = std::min(6, s.ek + 1);
      s.ek_ms = saat();
      _olay("bos", id, 0, s.hedef);
    }
    ++s.bosluk;
    Chunk k;
    if (auto it = _cozucu.find(id); it != _cozucu.end() && it->second) k = it->second->kayip(CHUNK);
    if (k.size() != static_cast<std::size_t>(CHUNK)) k = s.son;
    ++s.beklenen;
    if (k.size() == static_cast<std::size_t>(CHUNK)) {
      _mix_speaker(id, s, k, true);
    }
    produced = true;
    return;
  }
  s.hazir = false;
  s.son.clear();
}

// Adds one chunk of a speaker to the mix. Gain, pan and echo move from the last chunk's values to
// the new targets, so position changes are smooth. On a call, position, muffling and echo are
// ignored.
void Voice::_mix_speaker(int id, Speaker& s, const Chunk& c, bool fading) {
  const bool tel = s.bilinen ? s.phone : phone_line;
  float tg = (tel || !s.bilinen) ? 1.0f : s.g;
  const float tp = tel ? 0.0f : s.p;
  float tw = tel ? 0.0f : s.w;
  const float tm = tel ? 0.0f : s.m;
  if (fading) {
    tg = 0.0f;
    tw = 0.0f;
  }
  const float g0 = s.g0, p0 = s.p0, w0 = s.w0;
  // The targets are stored before the early return below, so the next ramp starts from the right
  // place even when this chunk was inaudible.
  s.g0 = tg;
  s.p0 = tp;
  s.w0 = tw;
  const int n = std::min(CHUNK, static_cast<int>(c.size()));
  if (!fading) {
    double e = 0;
    // Every fourth sample is enough for the talk meter. Distance gain is not included, so the
    // level shows that someone speaks even if they are out of hearing.
    for (int i = 0; i < n; i += 4) e += static_cast<double>(c[i]) * c[i];
    const float lvl = std::clamp(8.0f * static_cast<float>(std::sqrt(e / std::max(1, n / 4))), 0.0f, 1.0f);
    float& t = _talk[id];
    t = std::max(t * 0.5f, lvl);
  }
  if (g0 <= 0.005f && tg <= 0.005f && w0 <= 0.005f && tw <= 0.005f) return;
  // Muffling lowers the cutoff from 7000 Hz at 0 to 600 Hz at 1.
  const float cutoff = 7000.0f + (600.0f - 7000.0f) * tm;
  const float a = 1.0f - std::exp(-2.0f * static_cast<float>(PI) * cutoff / RATE);
  auto lr = [](float g, float pan, float& l, float& r) {
    // Constant-power panning: the angle runs from 0 to a quarter turn. In the centre both sides
    // get about 0.707 * 1.41, close to the full gain.
    const float ang = (pan + 1.0f) * static_cast<float>(PI) / 4.0f;
    l = g * std::cos(ang) * 1.41f;
    r = g * std::sin(ang) * 1.41f;
  };
  float l0, r0, l1, r1;
  lr(g0, p0, l0, r0);
  lr(tg, tp, l1, r1);
  // A voice starting from silence comes in over 120 samples, 5 ms, so its first sound is not lost;
  // other changes take the whole chunk.
  const int ramp = (g0 <= 0.0f && tg > 0.0f && !fading) ? 120 : std::max(1, n);
  // With the robot voice the telephone band is applied once to the finished mix in _sesi_yolla,
  // not here per speaker.
  const bool telefon_bandi = tel && !robot;
  const bool yanki = !telefon_bandi && (w0 > 0.0f || tw > 0.0f);
  float lp = s.lp;
  for (int i = 0; i < n; ++i) {
    const float t = std::min(1.0f, static_cast<float>(i + 1) / ramp);
    float x = c[i];
    if (telefon_bandi) x = _telephone_st(s.tel, x);
    lp += (x - lp) * a;
    _mix_l[i] += lp * (l0 + (l1 - l0) * t);
    _mix_r[i] += lp * (r0 + (r1 - r0) * t);
    if (yanki) _mix_w[i] += lp * (w0 + (tw - w0) * t);
  }
  s.lp = lp;
}

// Narrows the band to a telephone's: one high-pass at 250 Hz, then two low-passes at 4200 Hz. st
// keeps the last input, the last high-pass output and both low-pass states, so each voice needs
// its own. The coefficients assume 24000 samples a second.
float Voice::_telephone_st(float* st, float x) {
  constexpr float a_h = 1.0f / (1.0f + 2.0f * eng::PI<float> * 250.0f / 24000.0f);
  static const float a_l = 1.0f - std::exp(-2.0f * eng::PI<float> * 4200.0f / 24000.0f);
  const float h = a_h * (st[1] + x - st[0]);
  st[0] = x;
  st[1] = h;
  st[2] += (h - st[2]) * a_l;
  st[3] += (st[2] - st[3]) * a_l;
  return 1.15f * st[3];
}

// Changes the pitch with a ring buffer read at two moving points, then adds a 55 Hz tremble and
// soft clipping.
float Voice::_robotize(float x) {
  _rb_yaz = (_rb_yaz + 1) % RB_BOY;
  _rb[_rb_yaz] = x;
  // The delay changes by 1 - RB_ORAN samples per sample, so the buffer is read at RB_ORAN times
  // the speed it is written.
  _rb_faz = std::fmod(_rb_faz + (1.0 - RB_ORAN) / RB_PENCERE, 1.0);
  double y = 0;
  for (int k = 0; k < 2; ++k) {
    const double q = std::fmod(_rb_faz + 0.5 * k, 1.0);
    // At least 2 samples behind the writer, so the interpolation does not read past the newest
    // one.
    double pos = _rb_yaz - (2.0 + RB_PENCERE * q);
    pos = std::fmod(pos + RB_BOY * 2.0, static_cast<double>(RB_BOY));
    const int i0 = static_cast<int>(pos);
    const int i1 = (i0 + 1) % RB_BOY;
    const double f = pos - i0;
    const double v = _rb[i0] + (_rb[i1] - _rb[i0]) * f;
    // The sine weight is zero where a reading point jumps back; the other point, half a window
    // away, is at its loudest then and hides the jump.
    y += v * std::sin(PI * q);
  }
  _rb_mod = std::fmod(_rb_mod + 2 * PI * 55.0 / RATE, 2 * PI);
  // The tremble moves the level between 0.1 and 1.0 before the factor 1.25.
  const double o = y * (0.55 + 0.45 * std::sin(_rb_mod)) * 1.25;
  return static_cast<float>(std::tanh(1.4 * o) / 1.4);
}

// Limits the mix, measures its level for the echo gate and hands it to the output in use: test
// hook, phone bridge or generator.
void Voice::_sesi_yolla() {
  double e = 0;
  if (robot) {
    for (int i = 0; i < CHUNK; ++i) {
      float m = _robotize((_mix_l[i] + _mix_r[i]) * 0.5f);
      if (phone_line) m = _telephone(m);
      if (std::abs(m) > DIZ) m = _sinirla(m);
      _out[i] = eng::Vec2(m, m);
      e += static_cast<double>(m) * m;
    }
    _cikis_rms = static_cast<float>(std::sqrt(e / CHUNK));
  } else {
    for (int i = 0; i < CHUNK; ++i) {
      float l = _mix_l[i], r = _mix_r[i];
      if (std::abs(l) > DIZ) l = _sinirla(l);
      if (std::abs(r) > DIZ) r = _sinirla(r);
      _out[i] = eng::Vec2(l, r);
      e += static_cast<double>(l) * l + static_cast<double>(r) * r;
    }
    _cikis_rms = static_cast<float>(std::sqrt(e / (2 * CHUNK)));
  }
  if (cikis_yaz) {
    cikis_yaz(_out);
  } else if (_yerel && _yerel_cikis) {
    std::vector<float> st(2 * CHUNK);
    for (int i = 0; i < CHUNK; ++i) {
      st[2 * i] = _out[i].x;
      st[2 * i + 1] = _out[i].y;
    }
    _yerel->yaz(st);
  } else if (auto* g = generator(_cikis)) {
    g->push_buffer(_out);
  }
  auto* eg = generator(_yanki_player);
  if (!eg) return;
  bool var = false;
  // One non-zero sample is enough to count as echo. The robot voice has none.
  if (!robot)
    for (float w : _mix_w)
      if (w != 0.0f) {
        var = true;
        break;
      }
  if (var) {
    for (int i = 0; i < CHUNK; ++i) _echo[i] = eng::Vec2(_mix_w[i], _mix_w[i]);
    eg->push_buffer(_echo);
    // Restarts the 4 s after which adim_cikis turns the reverb off, long enough for its tail to
    // fade.
    _son_yanki_ms = saat();
    if (!_yanki_acik) {
      auto& a = eng::AudioServer::get();
      const int yb = a.get_bus_index("SesYanki");
      if (yb >= 0 && a.get_bus_effect_count(yb) > 0) a.set_bus_effect_enabled(yb, 0, true);
      _yanki_acik = true;
    }
  } else {
    // Silence is pushed as well, so the echo generator receives as many samples as the main output
    // and stays in step with it.
    eg->push_buffer(_sessiz);
  }
}
