// Cost of the software mix in a busy match: 8 voice streams through generators, 24 positional
// one-shots, 2 music streams, 3 reverbs, 6 filters and a limiter at 48 kHz. The mix is run the
// way the device runs it (512-frame callbacks) and timed apart from the main thread's part.
// Prints the CPU cost as a fraction of real time. The mix is timed on the thread's own CPU clock,
// so other programs on a busy machine do not count against it.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/core/tree.h"
#include "engine/core/math_constants.h"

using namespace eng;
using Clock = std::chrono::steady_clock;

namespace {
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
}  // namespace

namespace {

constexpr double kPi = eng::PI<>;

std::shared_ptr<AudioStreamWAV> clip(int rate, bool stereo, double seconds, double hz, bool loop) {
  int ch = stereo ? 2 : 1;
  std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::uint8_t> d(frames * ch * 2);
  std::uint32_t noise = 99;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < ch; ++c) {
      noise = noise * 1664525u + 1013904223u;
      double v = 0.3 * std::sin(2 * kPi * hz * (c + 1) * i / rate) + 0.05 * ((noise >> 8) / 8388608.0 - 1.0);
      auto s = static_cast<std::int16_t>(v * 32767);
      d[(i * ch + c) * 2] = static_cast<std::uint8_t>(s & 0xFF);
      d[(i * ch + c) * 2 + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
  }
  auto w = std::make_shared<AudioStreamWAV>();
  w->set_mix_rate(rate);
  w->set_stereo(stereo);
  w->set_data(std::move(d));
  if (loop) w->set_loop_mode(AudioStreamWAV::LOOP_FORWARD);
  return w;
}

std::shared_ptr<AudioEffectReverb> reverb(float room, float wet, float predelay) {
  auto r = std::make_shared<AudioEffectReverb>();
  r->set_room_size(room);
  r->set_wet(wet);
  r->set_predelay_msec(predelay);
  return r;
}

}  // namespace

int main() {
  constexpr int kRate = 48000;
  constexpr double kSeconds = 20.0;
  constexpr int kCallback = 512;
  auto& audio = AudioServer::get();
  audio.reset(kRate);

  // The game's buses, with every filter switched on so that all of them cost.
  for (const char* name : {"Muzik", "Efekt", "Ortam", "Ses"}) audio.add_bus_named(name);
  auto deafen = std::make_shared<AudioEffectLowPassFilter>();
  deafen->set_cutoff(2500.0f);
  for (const char* name : {"Muzik", "Ses", "Ortam"}) audio.add_bus_effect(audio.get_bus_index(name), deafen);
  int dunya = audio.add_bus_named("Dunya");
  audio.set_bus_send(dunya, "Efekt");
  audio.add_bus_effect(dunya, reverb(0.62f, 0.17f, 22.0f));
  int mik = audio.add_bus_named("Mikrofon");
  auto mlp = std::make_shared<AudioEffectLowPassFilter>();
  mlp->set_cutoff(10500.0f);
  mlp->set_db(AudioEffectFilter::FILTER_24DB);
  auto mhp = std::make_shared<AudioEffectHighPassFilter>();
  mhp->set_cutoff(90.0f);
  audio.add_bus_effect(mik, mlp);
  audio.add_bus_effect(mik, mhp);
  audio.set_bus_mute(mik, true);
  int yanki = audio.add_bus_named("SesYanki");
  audio.set_bus_send(yanki, "Ses");
  audio.add_bus_effect(yanki, reverb(0.78f, 1.0f, 70.0f));
  int tel = audio.add_bus_named("Telefon");
  audio.set_bus_send(tel, "Ses");
  auto band = std::make_shared<AudioEffectBandPassFilter>();
  band->set_cutoff(1200.0f);
  audio.add_bus_effect(tel, band);
  audio.add_bus_effect(tel, reverb(0.3f, 0.2f, 10.0f));
  audio.add_bus_effect(0, std::make_shared<AudioEffectLimiter>());

  SceneTree tree;
  Node* root = tree.get_root();

  // 8 voice streams at 24 kHz, half of them also sending to the echo bus.
  std::vector<AudioStreamPlayer*> voices;
  for (int i = 0; i < 8; ++i) {
    auto gen = std::make_shared<AudioStreamGenerator>();
    gen->set_mix_rate(24000.0f);
    gen->set_buffer_length(0.6f);
    auto* p = root->make_child<AudioStreamPlayer>();
    p->set_stream(gen);
    p->set_bus(i < 4 ? "Ses" : (i < 6 ? "SesYanki" : "Telefon"));
    p->play();
    voices.push_back(p);
  }
  // 24 positional one-shots at 22050 Hz, restarted as they end, spread around the listener.
  auto shot = clip(22050, false, 0.7, 330.0, false);
  std::vector<AudioStreamPlayer3D*> shots;
  for (int i = 0; i < 24; ++i) {
    auto* p = root->make_child<AudioStreamPlayer3D>();
    p->set_stream(shot);
    p->set_bus("Dunya");
    p->set_unit_size(3.0f);
    p->set_max_distance(30.0f);
    double a = 2 * kPi * i / 24;
    p->set_position(Vec3(static_cast<float>(8 * std::cos(a)), 0, static_cast<float>(8 * std::sin(a))));
    p->play(0.03 * i);
    shots.push_back(p);
  }
  // 2 music streams at 44.1 kHz stereo (a crossfade's two players).
  auto music = clip(44100, true, 6.0, 220.0, true);
  for (int i = 0; i < 2; ++i) {
    auto* p = root->make_child<AudioStreamPlayer>();
    p->set_stream(music);
    p->set_bus("Muzik");
    p->set_volume_db(-6.0f);
    p->play(i * 1.5);
  }

  std::vector<float> out(kCallback * 2);
  std::vector<Vec2> chunk(960);
  double mix_seconds = 0, main_seconds = 0;
  long frames_done = 0, callbacks = 0;
  const long total = static_cast<long>(kSeconds * kRate);
  double t = 0;
  while (frames_done < total) {
    // Main thread: one 60 Hz frame of game-side audio work.
    auto m0 = Clock::now();
    for (std::size_t i = 0; i < voices.size(); ++i) {
      auto pb = voices[i]->get_stream_playback_as<AudioStreamGeneratorPlayback>();
      while (pb && pb->get_buffer_capacity() - pb->get_frames_available() < 3840) {
        for (int k = 0; k < 960; ++k)
          chunk[k] = Vec2(0.2f * static_cast<float>(std::sin(0.05 * (k + 7 * i))));
        pb->push_buffer(chunk);
      }
    }
    for (auto* s : shots) {
      if (!s->is_playing()) s->play();
      s->set_position(s->get_position() + Vec3(0.01f, 0, 0));
    }
    deafen->set_cutoff(static_cast<float>(1500.0 + 1000.0 * std::sin(t)));
    tree.iteration(1.0 / 60.0);
    main_seconds += std::chrono::duration<double>(Clock::now() - m0).count();

    // The device: callbacks until this frame's share of output is mixed.
    long frame_end = std::min(total, frames_done + kRate / 60);
    while (frames_done < frame_end) {
      const double c0 = thread_seconds();
      audio.mix(out.data(), kCallback);
      mix_seconds += thread_seconds() - c0;
      frames_done += kCallback;
      ++callbacks;
    }
    audio.collect();
    t += 1.0 / 60.0;
  }
  std::printf("audio_mix: %d voices active, %.1f s of 48 kHz stereo in %ld callbacks of %d frames\n",
              audio.get_active_voice_count(), kSeconds, callbacks, kCallback);
  std::printf("audio_mix: mix CPU %.4f of real time (%.3f ms per 10.67 ms callback)\n", mix_seconds / kSeconds,
              1000.0 * mix_seconds / callbacks);
  std::printf("audio_mix: main-thread audio work %.4f of real time (%.3f ms per frame)\n",
              main_seconds / kSeconds, 1000.0 * main_seconds / (kSeconds * 60));
  std::printf("audio_mix_voices %d\n", audio.get_active_voice_count());
  std::printf("audio_mix_cpu_pct %.2f\n", 100.0 * mix_seconds / kSeconds);
  return 0;
}
