// Mouth to ear: two voice engines, each behind its own room client, in one room of the stand-in
// server on loopback, at 60 frames a second with the dummy audio driver, all timed on one
// monotonic clock.
//
//   run "ton":   the sender's test tone for 30 s (one long talk spurt; an onset every second)
//   run "spurt": a generated recording through the test source, 0.3 s bursts 2 s apart, 30 s
//                (each burst a new spurt with its pre-roll)
//
// Per onset, mouth = when its first sample entered the sender's capture input, ear = when the
// receiver's mixer rendered it on "Ses" (an onset detector on a capture effect there), each
// corrected for the samples after it in its block. The design floor is one chunk (40 ms), the
// encoder's look-ahead and the jitter wait (hedef - 1) x 40 ms for the target the speaker started
// its spurt with. Printed per run: one "voice_delay" line and the split of the median delay into
// the network leg (sent to received), the queue (received to mixed), the output (mixed to
// rendered) and the remainder (mouth to sent: the chunk filling up and the frame it waits for).
//
// The two engines stand for two devices, whose frames do not tick together: the listener's room
// client and playout step half a frame after the sender's frame (in one tree, on one clock, the
// listener would otherwise always poll a moment before the relayed packet arrives and lose a
// whole frame that two devices lose only half of on average).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/server_proc.h"
#include "engine/core/math_constants.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/opus_codec.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/online/net.h"
#include "scripts/audio/voice.h"

namespace {

constexpr double kPi = eng::PI<>;
constexpr double kFrame = 1.0 / 60.0;

double now_ms() { return static_cast<double>(eng::ticks_usec()) / 1000.0; }

// Finds the first loud sample after a stretch of quiet.
struct Onsets {
  float thr;
  int quiet_needed;
  int quiet = 1 << 30;
  // Returns the indexes of onsets in this block.
  std::vector<int> feed(const float* s, int n, int stride) {
    std::vector<int> at;
    for (int i = 0; i < n; ++i) {
      const float x = std::abs(s[i * stride]);
      if (x > thr) {
        if (quiet >= quiet_needed) at.push_back(i);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return at;
  }
};

using bench::median;
double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A 16-bit mono WAV of 0.3 s voiced bursts (a buzzy 180 Hz vowel) every 2 s, at 24 kHz.
std::vector<std::uint8_t> burst_wav() {
  const int n = 2 * Voice::RATE;
  std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  u32(16);
  u16(1);
  u16(1);
  u32(Voice::RATE);
  u32(Voice::RATE * 2);
  u16(2);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(static_cast<std::uint32_t>(n * 2));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / Voice::RATE;
    double v = 0;
    if (t < 0.3) {
      for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * 180.0 * h * t) / h;
      v *= 0.12 * std::min(1.0, (0.3 - t) / 0.02);
    }
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
  }
  return b;
}

struct Rig {
  eng::SceneTree tree;
  Net* net_a = nullptr;
  Net* net_b = nullptr;
  Voice* va = nullptr;
  Voice* vb = nullptr;
  std::shared_ptr<eng::AudioEffectCapture> ear_fx;
  int id_a = -1, id_b = -1;
  // Records of the current run.
  struct Mouth {
    double ms;
    int tick;
  };
  std::vector<Mouth> mouths;
  struct Ear {
    double ms;
    int hedef;
  };
  std::vector<Ear> ears;
  std::map<int, double> sent, arrived;
  long long fed = 0;  // samples into the sender's send chain since its start
  int tik0 = 0;
  int ek_max = 0;
  Onsets mouth_det{0.01f, Voice::RATE / 5};
  Onsets ear_det{0.01f, 48000 / 5};
  double frame_t0 = 0;

  void frame() {
    const double t = now_ms();
    tree.iteration(kFrame);
    // The listener's frame, half a frame later.
    const double half = 500.0 * kFrame - (now_ms() - t);
    if (half > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(half * 1000)));
    net_b->step(kFrame);
    vb->adim_cikis(kFrame);
    // What the mixer rendered on "Ses" since the last frame, newest sample about now.
    const int n = ear_fx->get_frames_available();
    if (n > 0) {
      const auto buf = ear_fx->get_buffer(n);
      const float rate = eng::AudioServer::get().get_mix_rate();
      const double end = now_ms();
      for (int j : ear_det.feed(reinterpret_cast<const float*>(buf.data()), n, 2)) {
        int h = 0;
        if (auto it = vb->_space.find(id_a); it != vb->_space.end()) h = it->second.hedef_basla;
        ears.push_back({end - 1000.0 * (n - j) / rate, h});
      }
    }
    if (auto it = vb->_space.find(id_a); it != vb->_space.end()) ek_max = std::max(ek_max, it->second.ek);
    // Hold 60 frames a second.
    const double spent = now_ms() - t;
    if (spent < 1000.0 * kFrame)
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>((1000.0 * kFrame - spent) * 1000)));
  }
  bool run_until(const std::function<bool()>& pred, double seconds) {
    const int frames = static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      frame();
    }
    return pred();
  }
  void reset_records() {
    mouths.clear();
    ears.clear();
    sent.clear();
    arrived.clear();
    vb->test_calinan.clear();
    vb->test_olaylar = nlohmann::json::array();
    vb->test_cikis_aclik = 0;
    ek_max = 0;
  }
};

int tick_of(const Voice::Bytes& p, std::size_t at) {
  if (p.size() < at + 4 || p[at] != 199 || p[at + 1] != 2) return -1;
  return p[at + 2] | (p[at + 3] << 8);
}

void report(const char* run, Rig& r, double lookahead_ms) {
  std::vector<double> delay, floor, over, net, queue, out, rest;
  std::size_t e = 0;
  std::map<int, std::pair<double, int>> mixed;  // tick -> (ms, frames ahead)
  for (const auto& c : r.vb->test_calinan)
    if (c.id == r.id_a && !mixed.count(c.tick)) mixed[c.tick] = {static_cast<double>(c.ms), c.onde};
  for (const auto& m : r.mouths) {
    while (e < r.ears.size() && r.ears[e].ms < m.ms) ++e;
    if (e >= r.ears.size() || r.ears[e].ms > m.ms + 1500) continue;
    const double d = r.ears[e].ms - m.ms;
    const double f = 40.0 + lookahead_ms + (std::max(1, r.ears[e].hedef) - 1) * 40.0;
    delay.push_back(d);
    floor.push_back(f);
    over.push_back(d - f);
    auto s = r.sent.find(m.tick), a = r.arrived.find(m.tick);
    auto x = mixed.find(m.tick);
    if (s != r.sent.end() && a != r.arrived.end() && x != mixed.end()) {
      net.push_back(a->second - s->second);
      queue.push_back(x->second.first - a->second);
      out.push_back(r.ears[e].ms - x->second.first);
      rest.push_back(s->second - m.ms);
    }
    ++e;
  }
  if (std::getenv("VOICE_DELAY_DEBUG")) {
    int bos = 0;
    for (const auto& ev : r.vb->test_olaylar)
      if (ev[1] == "bos") {
        ++bos;
        std::fprintf(stderr, "bos at %lld buffered %d hedef %d\n", ev[0].get<long long>(), ev[4].get<int>(), ev[5].get<int>());
      }
    std::fprintf(stderr, "%s: %d concealments, %d starvations\n", run, bos, r.vb->test_cikis_aclik);
  }
  std::printf("voice_delay run=%s onsets=%zu median_ms=%.1f p95_ms=%.1f floor_ms=%.1f over_ms=%.1f ek=%d\n", run,
              delay.size(), median(delay), pct(delay, 0.95), median(floor), median(over), r.ek_max);
  std::printf("  split (medians, ms): network leg %.1f, queue depth %.1f, output buffered %.1f, remainder %.1f (%zu onsets traced)\n",
              median(net), median(queue), median(out), median(rest), net.size());
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char udir[] = "/tmp/volkaro-voice-user-XXXXXX";
  if (mkdtemp(udir)) setenv("VOLKARO_USER_DIR", udir, 1);
  ServerProc server;
  if (!server.start("voice")) return 1;
  eng::UserArgs::set_user_args({"server=ws://127.0.0.1:" + std::to_string(server.port)});

  auto& audio = eng::AudioServer::get();
  for (const char* b : {"Muzik", "Efekt", "Ortam", "Ses"})
    if (audio.get_bus_index(b) < 0) audio.add_bus_named(b);
  if (!audio.open_device(48000)) std::fprintf(stderr, "voice_delay: no audio device; the mix is not rendered\n");

  int status = 0;
  {
    Rig r;
    r.ear_fx = std::make_shared<eng::AudioEffectCapture>();
    r.ear_fx->set_buffer_length(1.0f);
    audio.add_bus_effect(audio.get_bus_index("Ses"), r.ear_fx);
    eng::Node* root = r.tree.get_root();
    // Each engine behind its own room client, in the root scene's order: client, then voice.
    r.net_a = root->make_child<Net>();
    r.va = root->make_child<Voice>();
    r.net_b = root->make_child<Net>();
    r.vb = root->make_child<Voice>();
    r.tree.iteration(kFrame);
    // The listener steps on its own clock (see frame()); its capture, switched off, stays in the tree.
    r.net_b->set_process(false);
    r.vb->set_process(false);

    r.va->packet_ready.connect([&r](const Voice::Bytes& p) {
      const int t = tick_of(p, 0);
      if (t >= 0 && !r.sent.count(t)) r.sent[t] = now_ms();
      r.net_a->send_voice(p);
    });
    r.vb->packet_ready.connect([&r](const Voice::Bytes& p) { r.net_b->send_voice(p); });
    r.net_b->voice.connect([&r](const Net::Bytes& d) {
      const int t = tick_of(d, 1);
      if (t >= 0 && !r.arrived.count(t)) r.arrived[t] = now_ms();
      r.vb->receive(d);
    });
    r.net_a->voice.connect([&r](const Net::Bytes& d) { r.va->receive(d); });
    auto ids = [&r] {
      std::vector<int> v;
      for (const auto& p : r.net_a->players) v.push_back(p.value("id", -1));
      return v;
    };
    r.net_a->players_changed.connect([&] { r.va->set_room_ids(ids(), r.net_a->my_id); });
    r.net_b->players_changed.connect([&] {
      std::vector<int> v;
      for (const auto& p : r.net_b->players) v.push_back(p.value("id", -1));
      r.vb->set_room_ids(v, r.net_b->my_id);
    });

    const std::string code = Net::new_code();
    r.net_a->join(code, "Ali", true);
    if (!r.run_until([&] { return r.net_a->connected; }, 10)) {
      std::fprintf(stderr, "voice_delay: the sender did not get into a room\n");
      status = 1;
    }
    r.net_b->join(code, "Can", false);
    if (status == 0 && !r.run_until([&] { return r.net_b->connected && r.net_a->players.size() == 2; }, 10)) {
      std::fprintf(stderr, "voice_delay: the listener did not join\n");
      status = 1;
    }
    if (status == 0) {
      r.id_a = r.net_a->my_id;
      r.id_b = r.net_b->my_id;
      r.va->set_room_ids({r.id_a, r.id_b}, r.id_a);
      r.vb->set_room_ids({r.id_a, r.id_b}, r.id_b);
      r.vb->kapali = true;  // the listener only listens
      r.va->start();
      r.vb->start();
      r.vb->set_spatial(r.id_a, 1.0f, 0.0f, 0.0f);
      r.vb->test_olay_ac = true;
      r.va->giris_izle = [&r](const float* s, int n) {
        const double end = now_ms();
        for (int k : r.mouth_det.feed(s, n, 1)) {
          const long long at = r.fed + k;
          r.mouths.push_back({end - 1000.0 * (n - k) / Voice::RATE, static_cast<int>((r.tik0 + at / Voice::CHUNK + 1) & 0xffff)});
        }
        r.fed += n;
      };
      r.tik0 = r.va->_tik;
      r.fed = static_cast<long long>(r.va->_pending.size());
      const double lookahead_ms = r.va->_kod ? 1000.0 * r.va->_kod->lookahead() / Voice::RATE : 0.0;

      // Run "ton".
      r.reset_records();
      r.va->set_tone(true);
      r.run_until([] { return false; }, 30);
      report("ton", r, lookahead_ms);

      // A pause long enough for the spurt to end on both sides.
      r.va->set_tone(false);
      r.run_until([] { return false; }, 3);

      // Run "spurt": the recording starts with its burst.
      r.reset_records();
      r.va->set_kaynak(Voice::wav_oku(burst_wav()));
      r.run_until([] { return false; }, 30);
      report("spurt", r, lookahead_ms);
      r.va->stop();
      r.vb->stop();
    }
    audio.close_device();
  }
  server.stop();
  std::error_code ec;
  std::filesystem::remove_all(udir, ec);
  return status;
}
