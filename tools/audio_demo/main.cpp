// Renders a scripted 4-second mix offline (no device) and saves it as a 16-bit stereo WAV:
// a ring tone on a reverb bus, a positional one-shot passing from the listener's left to its
// right, a buzz through a low-pass whose cutoff sweeps down, and a 440 Hz tone that went through
// the Opus encoder and decoder.
//
//   audio_demo OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/class_registry.h"
#include "engine/audio/opus_codec.h"
#include "engine/audio/wav_writer.h"
#include "engine/core/tree.h"
#include "engine/core/math_constants.h"

using namespace eng;

namespace {

constexpr double kPi = eng::PI<>;
constexpr int kMixRate = 48000;
constexpr double kSeconds = 4.0;
constexpr double kFrame = 1.0 / 60.0;

std::shared_ptr<AudioStreamWAV> clip16(const std::vector<float>& s, int rate) {
  std::vector<std::uint8_t> d(s.size() * 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    float v = s[i] < -1.0f ? -1.0f : (s[i] > 1.0f ? 1.0f : s[i]);
    auto x = static_cast<std::int16_t>(v * 32767.0f);
    d[2 * i] = static_cast<std::uint8_t>(x & 0xFF);
    d[2 * i + 1] = static_cast<std::uint8_t>((x >> 8) & 0xFF);
  }
  auto w = std::make_shared<AudioStreamWAV>();
  w->set_format(AudioStreamWAV::FORMAT_16_BITS);
  w->set_mix_rate(rate);
  w->set_data(std::move(d));
  return w;
}

// The classic bell ring: two partials struck 22 times a second, in two bursts per 3 s.
std::shared_ptr<AudioStreamWAV> ring_tone() {
  const int rate = 22050;
  std::vector<float> s(3 * rate);
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    if (!(t < 0.45 || (t > 0.6 && t < 1.05))) continue;
    double strike = std::fmod(t, 1.0 / 22.0);
    s[i] = static_cast<float>((std::sin(2 * kPi * 920 * t) * 0.55 + std::sin(2 * kPi * 1380 * t) * 0.35) *
                              std::exp(-35 * strike) * 0.8);
  }
  auto w = clip16(s, rate);
  w->set_loop_mode(AudioStreamWAV::LOOP_FORWARD);
  return w;
}

// A knock-and-rattle one-shot for the positional pass.
std::shared_ptr<AudioStreamWAV> rattle() {
  const int rate = 22050;
  std::vector<float> s(static_cast<std::size_t>(2.4 * rate));
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    double n = (static_cast<double>(noise >> 8) / 8388608.0) - 1.0;
    double beat = std::exp(-18 * std::fmod(t, 0.2));
    s[i] = static_cast<float>((n * 0.35 + std::sin(2 * kPi * 180 * t) * 0.4) * beat * 0.7);
  }
  return clip16(s, rate);
}

// A buzz rich in harmonics, so the sweeping low-pass is easy to hear.
std::shared_ptr<AudioStreamWAV> buzz() {
  const int rate = 48000;
  const int period = 218;  // about 220 Hz; a whole number of periods loops cleanly
  std::vector<float> s(period * 100);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * (2.0f * static_cast<float>(i % period) / period - 1.0f);
  auto w = clip16(s, rate);
  w->set_loop_mode(AudioStreamWAV::LOOP_FORWARD);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  auto& audio = AudioServer::get();
  audio.reset(kMixRate);

  // Buses.
  int ring_bus = audio.add_bus_named("Zil");
  auto reverb = std::make_shared<AudioEffectReverb>();
  reverb->set_room_size(0.62f);
  reverb->set_damping(0.42f);
  reverb->set_wet(0.25f);
  reverb->set_predelay_msec(22.0f);
  audio.add_bus_effect(ring_bus, reverb);
  audio.set_bus_volume_db(ring_bus, -8.0f);

  int world_bus = audio.add_bus_named("Dunya");
  int sweep_bus = audio.add_bus_named("Supurge");
  auto lowpass = std::make_shared<AudioEffectLowPassFilter>();
  lowpass->set_cutoff(9000.0f);
  lowpass->set_db(AudioEffectFilter::FILTER_24DB);
  audio.add_bus_effect(sweep_bus, lowpass);
  audio.set_bus_volume_db(sweep_bus, -6.0f);

  int voice_bus = audio.add_bus_named("Ses");
  auto limiter = std::make_shared<AudioEffectLimiter>();
  limiter->set_ceiling_db(-1.0f);
  limiter->set_threshold_db(-3.0f);
  audio.add_bus_effect(0, limiter);

  SceneTree tree;
  Node* root = tree.get_root();

  auto* ring = root->make_child<AudioStreamPlayer>("Ring");
  ring->set_stream(ring_tone());
  ring->set_bus("Zil");

  auto* mover = root->make_child<AudioStreamPlayer3D>("Mover");
  mover->set_stream(rattle());
  mover->set_bus(audio.get_bus_name(world_bus));
  mover->set_unit_size(3.0f);
  mover->set_position(Vec3(-6, 0, -1.5f));

  auto* sweep = root->make_child<AudioStreamPlayer>("Sweep");
  sweep->set_stream(buzz());
  sweep->set_bus("Supurge");

  // The voice path: 40 ms chunks at 24 kHz through the encoder and decoder, into a generator.
  auto enc = ClassRegistry::create_as<VeskOpusKodlayici>("VeskOpusKodlayici");
  auto dec = ClassRegistry::create_as<VeskOpusCozucu>("VeskOpusCozucu");
  if (!enc || !dec || !enc->kur(24000, 32000) || !dec->kur(24000)) {
    std::fprintf(stderr, "audio_demo: no Opus codec\n");
    return 1;
  }
  auto gen = std::make_shared<AudioStreamGenerator>();
  gen->set_mix_rate(24000.0f);
  gen->set_buffer_length(0.6f);
  auto* voice = root->make_child<AudioStreamPlayer>("Voice");
  voice->set_stream(gen);
  voice->set_bus(audio.get_bus_name(voice_bus));
  voice->set_volume_db(-4.0f);

  ring->play();
  sweep->play();
  voice->play();
  auto voice_out = voice->get_stream_playback_as<AudioStreamGeneratorPlayback>();
  int chunk_index = 0;
  int packets = 0;

  std::vector<float> mix;
  const int frames_total = static_cast<int>(kSeconds * kMixRate);
  const int per_frame = static_cast<int>(kMixRate * kFrame);
  std::vector<float> block;
  for (int done = 0; done < frames_total;) {
    double t = static_cast<double>(done) / kMixRate;
    // The one-shot starts at 0.8 s and crosses from left to right over 2.4 s.
    if (t >= 0.8 && !mover->is_playing() && t < 1.0) mover->play();
    double k = std::clamp((t - 0.8) / 2.4, 0.0, 1.0);
    mover->set_position(Vec3(static_cast<float>(-6.0 + 12.0 * k), 0, -1.5f));
    // The cutoff falls from 9 kHz to 150 Hz on a log scale.
    lowpass->set_cutoff(static_cast<float>(9000.0 * std::pow(150.0 / 9000.0, t / kSeconds)));
    // Keep about 160 ms of voice queued, as the voice playout does.
    while (voice_out && voice_out->get_buffer_capacity() - voice_out->get_frames_available() < 3840 &&
           voice_out->get_frames_available() >= 960) {
      std::vector<float> chunk(960);
      for (int i = 0; i < 960; ++i)
        chunk[i] = 0.35f * static_cast<float>(std::sin(2 * kPi * 440.0 * (chunk_index * 960 + i) / 24000.0));
      ++chunk_index;
      auto packet = enc->kodla(chunk);
      auto pcm = packet.empty() ? dec->kayip(960) : dec->coz(packet);
      if (!packet.empty()) ++packets;
      std::vector<Vec2> frames(pcm.size());
      for (std::size_t i = 0; i < pcm.size(); ++i) frames[i] = Vec2(pcm[i], pcm[i]);
      voice_out->push_buffer(frames);
    }
    tree.iteration(kFrame);
    int n = std::min(per_frame, frames_total - done);
    block = audio.render_offline(n);
    mix.insert(mix.end(), block.begin(), block.end());
    done += n;
  }

  if (!write_wav_file(argv[1], mix, 2, kMixRate)) {
    std::fprintf(stderr, "audio_demo: cannot write %s\n", argv[1]);
    return 1;
  }
  double peak = 0;
  for (float s : mix) peak = std::max(peak, static_cast<double>(std::abs(s)));
  std::printf("audio_demo: wrote %s (%.1f s, %d Hz stereo, peak %.2f, %d Opus packets)\n", argv[1], kSeconds,
              kMixRate, peak, packets);
  return 0;
}
