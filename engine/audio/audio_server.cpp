/*
 * Mixes voices through a list of buses into one stereo output, for an SDL device or for offline
 * rendering. The main thread owns the bus model and the voices; a structural edit builds a fresh
 * snapshot, and snapshots and new voices travel as commands through a backlog and a ring to the
 * mixer. The mixer takes them at the start of a mix call, renders voices into bus buffers, runs
 * the effects and sums the buses down to bus 0. Levels and switches travel through shared atomics
 * and need no new snapshot. The mixer answers with done and retired flags, which collect acts on.
 */
#include "engine/audio/audio_server.h"

#include "engine/core/log.h"
#include "engine/core/paths.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>

namespace eng {

namespace audio_detail {

// Bus state the main thread writes and the mixer reads; the ramp is the mixer's own.
struct BusCtl {
  // The bus model and successive snapshots share one BusCtl per bus, so a level change needs no
  // new snapshot and the ramp carries on smoothly when the graph is rebuilt.
  AtomicFloat volume_db{0.0f};
  std::atomic<bool> mute{false};
  std::atomic<bool> bypass{false};
  // Largest absolute sample of the last mixed block, left then right, taken after effects, volume
  // and mute.
  AtomicFloat peak[2];
  Ramp ramp;  // mixer only
};

// One use of an effect on a bus. Successive snapshots share the slot, so the instance keeps its
// state while other buses or effects are added and removed.
struct EffectSlot {
  std::shared_ptr<AudioEffect> effect;
  std::unique_ptr<AudioEffectInstance> instance;
  std::atomic<bool> enabled{true};
  // Whether the slot was on when the mixer last looked at it; comparing it with enabled finds the
  // moment it is switched back on.
  bool was_on = true;  // mixer only
};

struct BusRt {
  std::shared_ptr<BusCtl> ctl;
  std::vector<std::shared_ptr<EffectSlot>> slots;
  // Index of the bus this one feeds. publish keeps it below the bus's own index; bus 0 goes to the
  // output and does not use it.
  int send = 0;
};

// An immutable picture of the bus graph. The main thread builds one per structural change;
// the mixer adopts it between blocks and marks the one it dropped as retired, and the main
// thread frees retired pictures. The mixer never frees anything.
struct Snapshot {
  std::vector<BusRt> buses;
  // Sized by publish on the main thread, so the mixer has its working memory without allocating.
  std::vector<float> buffers;  // BLOCK stereo frames per bus
  std::vector<std::uint8_t> touched;  // per bus: it got sound in the block being mixed
  std::atomic<bool> retired{false};
};

// A message to the mixer. ptr is borrowed: Mixer::snapshots or Mixer::live owns the object until
// the mixer has marked it retired or done.
struct Cmd {
  enum Type { SNAPSHOT, ADD_VOICE } type;
  void* ptr;
};

struct Mixer {
  // --- shared ---
  SpscRing<Cmd> cmds{4096};
  // Voice count as the mixer last published it, for the main thread to read.
  std::atomic<int> active{0};
  // --- mixer thread only ---
  Snapshot* current = nullptr;
  // Only the first voice_count entries are in use, with no gaps between them.
  std::array<AudioVoice*, AudioServer::MAX_VOICES> voices{};
  int voice_count = 0;
  std::vector<float> tmp = std::vector<float>(AudioServer::BLOCK * 2);
  // --- main thread only ---
  std::vector<std::unique_ptr<Snapshot>> snapshots;
  // Keeps a voice alive while the mixer holds its raw pointer, even after the player has dropped
  // its own reference. collect removes it once it is done.
  std::vector<std::shared_ptr<AudioVoice>> live;
  // Commands wait here in order when the ring is full.
  std::deque<Cmd> backlog;

  // Takes the waiting commands in the order they were sent. It runs before the first block of a
  // mix call, so the graph cannot change in the middle of a block.
  void drain() {
    Cmd c;
    while (cmds.pop(c)) {
      if (c.type == Cmd::SNAPSHOT) {
        // The old snapshot is not read again after this store. The release pairs with the acquire
        // in collect, which may then free it.
        if (current) current->retired.store(true, std::memory_order_release);
        current = static_cast<Snapshot*>(c.ptr);
      } else {
        auto* v = static_cast<AudioVoice*>(c.ptr);
        // A voice beyond the limit is marked done without being marked finished, so its player
        // drops it and emits no finished signal for it.
        if (voice_count < AudioServer::MAX_VOICES)
          voices[voice_count++] = v;
        else
          v->done_.store(true, std::memory_order_release);
      }
    }
    active.store(voice_count, std::memory_order_relaxed);
  }

  // Mixes n frames into out; n must not exceed BLOCK, the room each bus has in buffers. The voices
  // are added up first, then the buses are processed from last to first.
  void block(float* out, int n, float rate) {
    Snapshot* s = current;
    if (!s || s->buses.empty()) {
      std::memset(out, 0, sizeof(float) * 2 * n);
      return;
    }
    const int nb = static_cast<int>(s->buses.size());
    const int stride = AudioServer::BLOCK * 2;
    float* bufs = s->buffers.data();
    for (int b = 0; b < nb; ++b) std::memset(bufs + b * stride, 0, sizeof(float) * 2 * n);
    // Which buses got anything this block: one that got nothing, runs no effect and holds
    // silence is skipped below (its peak is 0 and it adds nothing to its send).
    std::uint8_t* touched = s->touched.data();
    std::memset(touched, 0, s->touched.size());

    for (int i = 0; i < voice_count; ++i) {
      AudioVoice* v = voices[i];
      bool stopping = v->stop_.load(std::memory_order_acquire);
      bool paused = v->paused_.load(std::memory_order_relaxed);
      bool remove = false;
      // A paused voice skips the rendering branch, so a fade there would never complete; a voice
      // whose ramp is not primed has no level to fade from. Both leave at once.
      if (stopping && (paused || !v->gain_[0].primed)) {
        remove = true;
      } else if (!paused) {
        float* t = tmp.data();
        bool alive = v->render(t, n, rate);
        float vf = v->playback_->volume_factor();
        // A stopping voice aims for zero but is still rendered, which gives the ramp sound to
        // fade.
        v->gain_[0].set(stopping ? 0.0f : v->gain_l_.load() * vf);
        v->gain_[1].set(stopping ? 0.0f : v->gain_r_.load() * vf);
        int bus = v->bus_.load(std::memory_order_relaxed);
        // The index was set by the main thread and may belong to a different layout than the
        // snapshot in use, so one out of range falls back to bus 0.
        if (bus < 0 || bus >= nb) bus = 0;
        float* dst = bufs + bus * stride;
        if (v->gain_[0].settled() && v->gain_[1].settled()) {
          // Steady gains (the usual case): a plain multiply-add the compiler vectorises.
          const float gl = v->gain_[0].value, gr = v->gain_[1].value;
          if (gl != 0.0f || gr != 0.0f) {
            for (int k = 0; k < n; ++k) {
              dst[2 * k] += t[2 * k] * gl;
              dst[2 * k + 1] += t[2 * k + 1] * gr;
            }
          }
        } else {
          for (int k = 0; k < n; ++k) {
            dst[2 * k] += t[2 * k] * v->gain_[0].next();
            dst[2 * k + 1] += t[2 * k + 1] * v->gain_[1].next();
          }
        }
        touched[bus] = 1;
        // Stored before done_ below, so a thread that acquires done_ also sees that the stream ran
        // to its end.
        if (!alive) v->finished_.store(true, std::memory_order_release);
        // A stop fades out over the ramp, then lets go.
        remove = !alive || (stopping && v->gain_[0].settled() && v->gain_[1].settled());
      }
      if (remove) {
        // The last voice fills the gap, and stepping i back makes the loop visit it in this same
        // block. Removing A from A, B, C leaves C, B, and C is mixed next.
        voices[i] = voices[--voice_count];
        --i;
        // This must be the mixer's last touch of the voice, because the main thread may free it as
        // soon as it sees the flag.
        v->done_.store(true, std::memory_order_release);
      }
    }
    active.store(voice_count, std::memory_order_relaxed);

    // Later buses feed earlier ones, so walk the list backwards and end at "Master".
    for (int b = nb - 1; b >= 0; --b) {
      BusRt& rt = s->buses[b];
      BusCtl& ctl = *rt.ctl;
      float* buf = bufs + b * stride;
      bool effects = false;
      if (!ctl.bypass.load(std::memory_order_relaxed)) {
        for (auto& slot : rt.slots) {
          bool on = slot->enabled.load(std::memory_order_relaxed);
          if (on && !slot->was_on) slot->instance->reset();
          slot->was_on = on;
          if (on) {
            slot->instance->process(buf, n);
            // An effect runs even when its bus got no sound, so a reverb tail can ring out; this
            // flag keeps such a bus from being skipped.
            effects = true;
          }
        }
      }
      // Mute comes after the effects: a muted bus still feeds its capture effect.
      ctl.ramp.set(ctl.mute.load(std::memory_order_relaxed) ? 0.0f : db_to_linear(ctl.volume_db.load()));
      // An unsettled ramp must keep advancing even in silence, so a bus in the middle of a fade is
      // not skipped.
      if (!touched[b] && !effects && ctl.ramp.settled()) {
        ctl.peak[0].store(0.0f);
        ctl.peak[1].store(0.0f);
        // Bus 0 is the only one that writes to out, so skipping it still has to leave silence
        // there.
        if (b == 0) std::memset(out, 0, sizeof(float) * 2 * n);
        continue;
      }
      float pl = 0, pr = 0;
      if (ctl.ramp.settled()) {
        const float g = ctl.ramp.value;
        for (int k = 0; k < 2 * n; ++k) buf[k] *= g;
        // Four lanes of (left, right) maxima, so the loop maps onto vector max operations.
        float m[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int k = 0;
        for (; k + 4 <= n; k += 4)
          for (int q = 0; q < 8; ++q) m[q] = std::max(m[q], std::abs(buf[2 * k + q]));
        // Even entries of m hold left maxima and odd entries right ones; this folds the four lanes
        // into one pair.
        for (int q = 0; q < 8; q += 2) {
          pl = std::max(pl, m[q]);
          pr = std::max(pr, m[q + 1]);
        }
        // Frames left over when n is not a multiple of 4: for n of 510, the lanes cover 508 and
        // this loop the last 2.
        for (; k < n; ++k) {
          pl = std::max(pl, std::abs(buf[2 * k]));
          pr = std::max(pr, std::abs(buf[2 * k + 1]));
        }
      } else {
        for (int k = 0; k < n; ++k) {
          // One step per frame, not per sample, so left and right get the same gain.
          float g = ctl.ramp.next();
          buf[2 * k] *= g;
          buf[2 * k + 1] *= g;
          pl = std::max(pl, std::abs(buf[2 * k]));
          pr = std::max(pr, std::abs(buf[2 * k + 1]));
        }
      }
      ctl.peak[0].store(pl);
      ctl.peak[1].store(pr);
      if (b == 0) {
        std::memcpy(out, buf, sizeof(float) * 2 * n);
      } else {
        // The target has a lower index and is still to be processed, so this sound passes through
        // its effects and volume in the same block. Marking it touched keeps it from being
        // skipped.
        float* dst = bufs + rt.send * stride;
        for (int k = 0; k < 2 * n; ++k) dst[k] += buf[k];
        touched[rt.send] = 1;
      }
    }
  }
};

}  // namespace audio_detail

using audio_detail::BusCtl;
using audio_detail::Cmd;
using audio_detail::EffectSlot;
using audio_detail::Snapshot;
using audio_detail::Ramp;

namespace {
template <class T>
void warn(std::string_view fmt, const T& what) {
  log_warning("audio: {}", format(fmt, what));
}
}  // namespace

// --- voices ------------------------------------------------------------------------------------

AudioVoice::AudioVoice(std::shared_ptr<AudioStreamPlayback> playback)
    : playback_(std::move(playback)), src_(SOURCE_CHUNK * 2, 0.0f), win_((4 + 4 * AudioServer::BLOCK + 8) * 2, 0.0f) {}

// Copies a run of source frames to dst and returns how many, at most room. With any room it
// delivers at least one frame, silence once the source has ended, so the window in render can
// always move on.
int AudioVoice::fill_window(float* dst, int room) {
  if (room <= 0) return 0;
  if (src_pos_ >= src_len_) {
    // The source chunk is used up: one frame the old way (it refills, or counts the tail).
    next_source_frame(dst[0], dst[1]);
    // next_source_frame has already used one frame of a refilled chunk and one place in dst. If
    // the source has ended, nothing is left in the chunk and k is not positive.
    int k = std::min(src_len_ - src_pos_, room - 1);
    if (k > 0) {
      std::memcpy(dst + 2, src_.data() + 2 * src_pos_, sizeof(float) * 2 * k);
      src_pos_ += k;
    } else {
      k = 0;
    }
    return 1 + k;
  }
  const int k = std::min(src_len_ - src_pos_, room);
  std::memcpy(dst, src_.data() + 2 * src_pos_, sizeof(float) * 2 * k);
  src_pos_ += k;
  return k;
}

// Takes one frame from the chunk and refills the chunk when it is used up. Past the end it gives
// silence, returns false and counts the frame in tail_, which tells render when the last real
// sound has played out.
bool AudioVoice::next_source_frame(float& l, float& r) {
  if (src_pos_ >= src_len_) {
    if (src_ended_) {
      l = r = 0.0f;
      ++tail_;
      return false;
    }
    // Asks for no more than the current block still needs, as worked out in render, so the
    // playback is not read far ahead of what is heard.
    int ask = std::clamp(want_, 1, SOURCE_CHUNK);
    int got = std::clamp(playback_->mix(src_.data(), ask), 0, ask);
    // A short read means the end of the stream; the frames that did arrive are still played.
    if (got < ask) src_ended_ = true;
    want_ -= got;
    src_len_ = got;
    src_pos_ = 0;
    if (got == 0) {
      l = r = 0.0f;
      ++tail_;
      return false;
    }
  }
  l = src_[2 * src_pos_];
  r = src_[2 * src_pos_ + 1];
  ++src_pos_;
  return true;
}

// Renders the voice, before gain, and returns false once nothing is left to play. A source that
// matches the output rate is mixed straight into out; any other goes through cubic interpolation
// over four neighbouring frames. A voice that has begun resampling stays on that path, since the
// history and the chunk then hold frames already taken from the playback.
bool AudioVoice::render(float* out, int frames, float mix_rate) {
  AudioStreamPlayback& pb = *playback_;
  float pitch = std::clamp(pitch_.load() * pb.pitch_factor(), 0.01f, 16.0f);
  // Source frames used per output frame: a 24000 Hz source at pitch 1 on a 48000 Hz mix gives 0.5,
  // and at pitch 2 it gives 1.
  double step = static_cast<double>(pb.get_mix_rate()) * pitch / mix_rate;
  if (!resampling_ && std::abs(step - 1.0) < 1e-9) {
    int got = std::clamp(pb.mix(out, frames), 0, frames);
    if (got < frames) {
      std::memset(out + 2 * got, 0, sizeof(float) * 2 * (frames - got));
      src_ended_ = true;
    }
    // Remembers the last two frames in case the next block has to resample. For 512 frames, k runs
    // over 510 and 511 into last_[0] and last_[1]; a single frame goes into last_[1].
    for (int k = std::max(0, got - 2), j = got >= 2 ? 0 : 1; k < got; ++k, ++j) {
      last_[j][0] = out[2 * k];
      last_[j][1] = out[2 * k + 1];
    }
    position_.store(pb.get_playback_position(), std::memory_order_relaxed);
    return !src_ended_;
  }
  // Source frames this block will need beyond those unread in the chunk; the 3 covers the frames
  // the curve looks ahead. With frac_ 0.25, 100 frames, step 0.5 and 10 unread: 51 + 3 - 10 = 44.
  want_ = static_cast<int>(std::ceil(frac_ + frames * step)) + 3 - (src_len_ - src_pos_);
  if (!resampling_) {
    // Carry on from what was played so far without a jump.
    resampling_ = true;
    // The curve runs between the two middle frames and needs a neighbour on either side, so the
    // window takes two frames already played and two new ones.
    std::memcpy(hist_[0], last_[0], sizeof(hist_[0]));
    std::memcpy(hist_[1], last_[1], sizeof(hist_[1]));
    next_source_frame(hist_[2][0], hist_[2][1]);
    next_source_frame(hist_[3][0], hist_[3][1]);
    frac_ = 0.0;
  }
  // Capacity in frames, 4 * BLOCK + 12. Up to the 3.5 limit below, a full block moves the window
  // by at most 3.5 * BLOCK frames, so the four frames in use always fit.
  const int cap = static_cast<int>(win_.size() / 2);
  if (step > 3.5) {
    // Steep ratios (high pitch, very high source rates) stay on the frame-by-frame path.
    for (int i = 0; i < frames; ++i) {
      float t = static_cast<float>(frac_);
      for (int ch = 0; ch < 2; ++ch) {
        float y0 = hist_[0][ch], y1 = hist_[1][ch], y2 = hist_[2][ch], y3 = hist_[3][ch];
        // These coefficients make the curve equal y1 at t = 0 and y2 at t = 1, so each segment
        // starts where the one before it ended.
        float c1 = 0.5f * (y2 - y0);
        float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        out[2 * i + ch] = ((c3 * t + c2) * t + c1) * t + y1;
      }
      frac_ += step;
      // A steep step can cross several source frames for one output frame, and each of them has to
      // pass through the history.
      while (frac_ >= 1.0) {
        frac_ -= 1.0;
        // Six floats are three stereo frames. Source and destination overlap, hence memmove.
        std::memmove(hist_[0], hist_[1], sizeof(float) * 6);
        next_source_frame(hist_[3][0], hist_[3][1]);
      }
    }
  } else {
    // The same Catmull-Rom steps over a window: no shifting of the four frames, and source frames
    // come in runs. Frames fetched beyond what the block used go back to the source chunk.
    float* w = win_.data();
    std::memcpy(w, hist_, sizeof(hist_));
    // filled counts the frames in the window, j is the first of the four in use, and last_fill is
    // the size of the latest run fetched.
    int filled = 4, j = 0, last_fill = 0;
    double frac = frac_;
    // The curve's coefficients change only when the window moves, and a slower source (most
    // of the game's sounds are 22 or 24 kHz) keeps them for two output frames or more.
    float c[2][4];
    // Works out the curve for both channels from the four frames starting at j. The samples are
    // interleaved, so neighbours of one channel lie two floats apart.
    auto coefficients = [&] {
      const float* y = w + 2 * j;
      for (int ch = 0; ch < 2; ++ch) {
        const float y0 = y[ch], y1 = y[2 + ch], y2 = y[4 + ch], y3 = y[6 + ch];
        c[ch][0] = y1;
        c[ch][1] = 0.5f * (y2 - y0);
        c[ch][2] = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        c[ch][3] = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
      }
    };
    coefficients();
    for (int i = 0; i < frames; ++i) {
      const float t = static_cast<float>(frac);
      out[2 * i] = ((c[0][3] * t + c[0][2]) * t + c[0][1]) * t + c[0][0];
      out[2 * i + 1] = ((c[1][3] * t + c[1][2]) * t + c[1][1]) * t + c[1][0];
      frac += step;
      if (frac >= 1.0) {
        while (frac >= 1.0) {
          frac -= 1.0;
          ++j;
          // The fourth frame, j + 3, is not there yet, so a run is fetched before the coefficients
          // read it.
          if (j + 3 >= filled) {
            last_fill = fill_window(w + 2 * filled, cap - filled);
            filled += last_fill;
          }
        }
        coefficients();
      }
    }
    frac_ = frac;
    // The four frames in use become the history that starts the next block.
    std::memcpy(hist_, w + 2 * j, sizeof(hist_));
    const int unused = filled - (j + 4);
    // With filled at 260 and j at 250, frames 254 to 259 were not needed, so the read position
    // moves back by 6. It never moves back further than the latest run, which is the part known to
    // lie in the present chunk.
    if (unused > 0) src_pos_ -= std::min(unused, last_fill);
  }
  position_.store(pb.get_playback_position(), std::memory_order_relaxed);
  // Four silent frames fill the whole window, so by then the last real frame has left it.
  return !(src_ended_ && tail_ > 3);
}

// --- the server --------------------------------------------------------------------------------

struct AudioServer::BusModel {
  std::string name;
  // Kept as a name, so it still points at the right bus after others are inserted or removed.
  // publish turns it into an index.
  std::string send;
  std::shared_ptr<BusCtl> ctl = std::make_shared<BusCtl>();
  std::vector<std::shared_ptr<EffectSlot>> slots;
};

// The first call builds the server and loads the layout, and C++ makes other threads wait until
// that is finished. The loading works on s directly, because calling get() in here would enter the
// same initialiser again.
AudioServer& AudioServer::get() {
  static AudioServer& server = []() -> AudioServer& {
    static AudioServer s;
    // The layout is in place before anyone can look a bus up; without the file (tools and
    // tests run from the build tree) the server keeps its one "Master" bus.
    if (paths::file_exists(paths::assets_dir() + "/" + DEFAULT_BUS_LAYOUT)) s.load_default_bus_layout();
    return s;
  }();
  return server;
}

AudioServer::AudioServer() { reset(48000.0f); }

// Both devices close before any member is destroyed, because their callbacks use the mixer and the
// microphone ring.
AudioServer::~AudioServer() {
  close_device();
  stop_microphone();
  if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns the server to a single silent "Master" bus at the given rate. The devices close first,
// so no callback is running while the mixer is replaced; the final publish gives the new mixer its
// first snapshot.
void AudioServer::reset(float mix_rate) {
  close_device();
  stop_microphone();
  if (mixer_) {
    // Nothing mixes now: every voice still held by a player is over.
    for (auto& v : mixer_->live) v->done_.store(true, std::memory_order_release);
  }
  mixer_ = std::make_unique<audio_detail::Mixer>();
  // A rate of zero or below falls back to 48000, which keeps render from dividing by zero.
  mix_rate_.store(mix_rate > 0 ? mix_rate : 48000.0f);
  // Kept for the process: microphone playbacks hold on to it.
  if (!mic_ring_)
    mic_ring_ = std::make_unique<audio_detail::SpscRing<Vec2>>(1 << 16);
  else
    mic_ring_->clear_from_consumer();
  mic_rate_.store(get_mix_rate());
  buses_.clear();
  buses_.push_back(BusModel{});
  buses_[0].name = "Master";
  listener_ = Transform3D();
  listener_source_ = nullptr;
  publish();
}

// The installed source has the first say; the stored transform is used when there is none or it
// returns false.
Transform3D AudioServer::get_listener_transform() const {
  Transform3D t;
  if (listener_source_ && listener_source_(t)) return t;
  return listener_;
}

int AudioServer::get_bus_count() const { return static_cast<int>(buses_.size()); }
bool AudioServer::valid_bus(int b) const { return b >= 0 && b < static_cast<int>(buses_.size()); }

// Main-thread upkeep: lets go of voices and snapshots the mixer is finished with, then sends
// waiting commands. Publishing, starting a voice and offline rendering all pass through here.
void AudioServer::collect() {
  auto& m = *mixer_;
  std::erase_if(m.live, [](const std::shared_ptr<AudioVoice>& v) { return v->is_done(); });
  // The newest picture may not be adopted yet; older ones are freed once retired.
  if (m.snapshots.size() > 1) {
    std::erase_if(m.snapshots, [&](const std::unique_ptr<Snapshot>& s) {
      return s.get() != m.snapshots.back().get() && s->retired.load(std::memory_order_acquire);
    });
  }
  flush_commands();
}

// A command leaves the backlog only once the ring has accepted it, so a full ring delays commands
// but does not lose or reorder them.
void AudioServer::flush_commands() {
  auto& m = *mixer_;
  while (!m.backlog.empty() && m.cmds.push(m.backlog.front())) m.backlog.pop_front();
}

// Sends the current bus model to the mixer as a new snapshot. It has to follow any change to the
// list of buses, their sends or their slots; the mixer goes on with the old picture until it takes
// the command.
void AudioServer::publish() {
  auto snap = std::make_unique<Snapshot>();
  const int nb = static_cast<int>(buses_.size());
  snap->buses.resize(nb);
  for (int b = 0; b < nb; ++b) {
    auto& rt = snap->buses[b];
    rt.ctl = buses_[b].ctl;
    rt.slots = buses_[b].slots;
    int to = get_bus_index(buses_[b].send);
    // Buses are mixed from last to first, so a send works only towards a lower index. Bus 2 may
    // feed bus 1; an empty or unknown name, bus 2 itself or bus 3 all become bus 0.
    rt.send = (to >= 0 && to < b) ? to : 0;
  }
  snap->buffers.assign(static_cast<std::size_t>(nb) * BLOCK * 2, 0.0f);
  snap->touched.assign(static_cast<std::size_t>(nb), 0);
  // The raw pointer is taken before the move below. The snapshot stays where it is on the heap;
  // only its ownership goes to the list.
  Cmd c{Cmd::SNAPSHOT, snap.get()};
  mixer_->snapshots.push_back(std::move(snap));
  mixer_->backlog.push_back(c);
  collect();
  // Emitted after the model is complete, so a listener that looks up buses sees the new layout.
  bus_layout_changed.emit();
}

// Runs on the SDL audio thread while a device is open, otherwise on the thread that calls
// render_offline. Requests of any length are cut into pieces of at most BLOCK frames.
void AudioServer::mix(float* out, int frames) {
  auto& m = *mixer_;
  m.drain();
  float rate = get_mix_rate();
  while (frames > 0) {
    int n = std::min(frames, BLOCK);
    m.block(out, n, rate);
    out += 2 * n;
    frames -= n;
  }
}

bool AudioServer::render_offline(float* out, int frames) {
  // With a device open, its callback is already using the mixer's own state, and a second thread
  // must not.
  if (device_) return false;
  // Sends pending changes so this render hears them; the second collect releases what ended during
  // it.
  collect();
  mix(out, frames);
  collect();
  return true;
}

std::vector<float> AudioServer::render_offline(int frames) {
  std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)) * 2, 0.0f);
  if (!render_offline(out.data(), frames)) return {};
  return out;
}

std::shared_ptr<AudioVoice> AudioServer::start_voice(std::shared_ptr<AudioStreamPlayback> playback, int bus,
                                                     float gain_l, float gain_r, float pitch_scale) {
  if (!playback) return nullptr;
  auto v = std::make_shared<AudioVoice>(std::move(playback));
  // Gain, pitch and bus are set before the command is queued, so the first block the mixer renders
  // already uses them.
  v->set_gain(gain_l, gain_r);
  v->set_pitch_scale(pitch_scale);
  v->set_bus(valid_bus(bus) ? bus : 0);
  // The list takes its reference before the raw pointer is sent, so the voice cannot die on its
  // way to the mixer.
  mixer_->live.push_back(v);
  mixer_->backlog.push_back(Cmd{Cmd::ADD_VOICE, v.get()});
  collect();
  return v;
}

// As of the latest mix call; a voice that is still queued is not counted yet.
int AudioServer::get_active_voice_count() const { return mixer_->active.load(std::memory_order_relaxed); }

// --- buses -------------------------------------------------------------------------------------

void AudioServer::add_bus(int at_position) {
  BusModel m;
  m.name = "Bus " + std::to_string(buses_.size());
  // Position 0 belongs to "Master", so anything below 1 or past the end means append.
  int at = (at_position < 1 || at_position > static_cast<int>(buses_.size())) ? static_cast<int>(buses_.size())
                                                                               : at_position;
  buses_.insert(buses_.begin() + at, std::move(m));
  // Names must stay unique for lookups by name.
  std::string base = buses_[at].name;
  for (int k = 1; get_bus_index(buses_[at].name) != at; ++k) buses_[at].name = base + " " + std::to_string(k);
  publish();
}

// If the name is empty or taken, set_bus_name refuses it; the bus keeps its generated name and its
// index is returned all the same.
int AudioServer::add_bus_named(const std::string& name) {
  add_bus(-1);
  int idx = get_bus_count() - 1;
  set_bus_name(idx, name);
  return idx;
}

// Bus 0 cannot be removed, since the output and all fallbacks rely on it. A bus that was sending
// to the removed one feeds bus 0 from the next snapshot on.
void AudioServer::remove_bus(int index) {
  if (index <= 0 || !valid_bus(index)) return;
  buses_.erase(buses_.begin() + index);
  publish();
}

void AudioServer::set_bus_name(int bus, const std::string& name) {
  if (!valid_bus(bus) || name.empty()) return;
  if (bus == 0) return;  // "Master" keeps its name
  int other = get_bus_index(name);
  if (other >= 0 && other != bus) {
    warn("bus name \"{}\" is taken", name.c_str());
    return;
  }
  buses_[bus].name = name;
  publish();
}

std::string AudioServer::get_bus_name(int bus) const { return valid_bus(bus) ? buses_[bus].name : std::string(); }

int AudioServer::get_bus_index(const std::string& name) const {
  for (int i = 0; i < static_cast<int>(buses_.size()); ++i)
    if (buses_[i].name == name) return i;
  return -1;
}

void AudioServer::set_bus_volume_db(int bus, float db) {
  // Goes straight into the shared atomic without a publish; the mixer picks it up in its next
  // block and ramps to it.
  if (valid_bus(bus) && std::isfinite(db)) buses_[bus].ctl->volume_db.store(db);
}
float AudioServer::get_bus_volume_db(int bus) const { return valid_bus(bus) ? buses_[bus].ctl->volume_db.load() : 0.0f; }
void AudioServer::set_bus_mute(int bus, bool on) {
  if (valid_bus(bus)) buses_[bus].ctl->mute.store(on);
}
bool AudioServer::is_bus_mute(int bus) const { return valid_bus(bus) && buses_[bus].ctl->mute.load(); }
void AudioServer::set_bus_bypass_effects(int bus, bool on) {
  if (valid_bus(bus)) buses_[bus].ctl->bypass.store(on);
}
bool AudioServer::is_bus_bypassing_effects(int bus) const { return valid_bus(bus) && buses_[bus].ctl->bypass.load(); }

void AudioServer::set_bus_send(int bus, const std::string& target) {
  if (!valid_bus(bus)) return;
  // The target is not checked here. An unknown name plays into bus 0 until a publish finds an
  // earlier bus that carries it.
  buses_[bus].send = target;
  publish();
}
std::string AudioServer::get_bus_send(int bus) const {
  if (!valid_bus(bus) || bus == 0) return std::string();
  // Gives the name as it was set, which can differ from the real route when publish fell back to
  // bus 0.
  return buses_[bus].send.empty() ? std::string("Master") : buses_[bus].send;
}

float AudioServer::get_bus_peak_volume_db(int bus, int channel) const {
  if (!valid_bus(bus)) return -200.0f;
  // Any channel other than 0 reads the right side. A peak of 0.5 gives about -6 dB, and silence
  // gives -200.
  return linear_to_db(buses_[bus].ctl->peak[channel ? 1 : 0].load());
}

void AudioServer::add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect, int at_position) {
  if (!valid_bus(bus) || !effect) return;
  auto slot = std::make_shared<EffectSlot>();
  slot->effect = effect;
  // Built here because instantiating may allocate, which the mixing thread must not do.
  slot->instance = effect->instantiate(get_mix_rate());
  auto& slots = buses_[bus].slots;
  int at = (at_position < 0 || at_position > static_cast<int>(slots.size())) ? static_cast<int>(slots.size())
                                                                             : at_position;
  slots.insert(slots.begin() + at, std::move(slot));
  publish();
}

void AudioServer::remove_bus_effect(int bus, int effect_index) {
  if (!valid_bus(bus)) return;
  auto& slots = buses_[bus].slots;
  if (effect_index < 0 || effect_index >= static_cast<int>(slots.size())) return;
  // The snapshot in use shares the slot, so the instance lives on until the mixer has moved to a
  // newer one.
  slots.erase(slots.begin() + effect_index);
  publish();
}

int AudioServer::get_bus_effect_count(int bus) const {
  return valid_bus(bus) ? static_cast<int>(buses_[bus].slots.size()) : 0;
}

std::shared_ptr<AudioEffect> AudioServer::get_bus_effect(int bus, int effect_index) const {
  if (!valid_bus(bus)) return nullptr;
  auto& slots = buses_[bus].slots;
  if (effect_index < 0 || effect_index >= static_cast<int>(slots.size())) return nullptr;
  return slots[effect_index]->effect;
}

void AudioServer::set_bus_effect_enabled(int bus, int effect_index, bool on) {
  if (!valid_bus(bus)) return;
  auto& slots = buses_[bus].slots;
  if (effect_index < 0 || effect_index >= static_cast<int>(slots.size())) return;
  slots[effect_index]->enabled.store(on);
}

bool AudioServer::is_bus_effect_enabled(int bus, int effect_index) const {
  if (!valid_bus(bus)) return false;
  auto& slots = buses_[bus].slots;
  if (effect_index < 0 || effect_index >= static_cast<int>(slots.size())) return false;
  return slots[effect_index]->enabled.load();
}

// Remakes the instances for a new mix rate. It builds new slots instead of swapping the instance
// inside the old ones, which a snapshot still held by the mixer may refer to. The effects are
// shared, so parameters carry over, while the instances start with no past sound.
void AudioServer::reinstantiate_effects() {
  for (auto& bus : buses_) {
    for (auto& slot : bus.slots) {
      auto fresh = std::make_shared<EffectSlot>();
      fresh->effect = slot->effect;
      fresh->instance = slot->effect->instantiate(get_mix_rate());
      fresh->enabled.store(slot->enabled.load());
      slot = std::move(fresh);
    }
  }
  publish();
}

// --- bus layout --------------------------------------------------------------------------------

namespace {

// A missing key or a value that is not a number gives the fallback.
float num(const nlohmann::json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return (it != j.end() && it->is_number()) ? it->get<float>() : fallback;
}

// Builds an effect from its "type" and keeps the class's default for numbers left out. An unknown
// type gives null, which makes the whole layout load fail.
std::shared_ptr<AudioEffect> effect_from_json(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) return nullptr;
  std::string type = j["type"].get<std::string>();
  if (type == "amplify") {
    auto e = std::make_shared<AudioEffectAmplify>();
    e->set_volume_db(num(j, "volume_db", 0.0f));
    return e;
  }
  if (type == "low_pass" || type == "high_pass" || type == "band_pass") {
    std::shared_ptr<AudioEffectFilter> e;
    if (type == "low_pass") e = std::make_shared<AudioEffectLowPassFilter>();
    else if (type == "high_pass") e = std::make_shared<AudioEffectHighPassFilter>();
    else e = std::make_shared<AudioEffectBandPassFilter>();
    e->set_cutoff(num(j, "cutoff_hz", e->get_cutoff()));
    e->set_resonance(num(j, "resonance", e->get_resonance()));
    e->set_gain(num(j, "gain", e->get_gain()));
    int slope = static_cast<int>(num(j, "slope_db", 12.0f));
    // Rounds up to the next slope on offer: 14 becomes 18 dB, and anything above 18 becomes 24 dB.
    e->set_db(slope <= 6 ? AudioEffectFilter::FILTER_6DB
              : slope <= 12 ? AudioEffectFilter::FILTER_12DB
              : slope <= 18 ? AudioEffectFilter::FILTER_18DB
                            : AudioEffectFilter::FILTER_24DB);
    return e;
  }
  if (type == "reverb") {
    auto e = std::make_shared<AudioEffectReverb>();
    e->set_room_size(num(j, "room_size", e->get_room_size()));
    e->set_damping(num(j, "damping", e->get_damping()));
    e->set_spread(num(j, "spread", e->get_spread()));
    e->set_hpf(num(j, "hipass", e->get_hpf()));
    e->set_dry(num(j, "dry", e->get_dry()));
    e->set_wet(num(j, "wet", e->get_wet()));
    e->set_predelay_msec(num(j, "predelay_msec", e->get_predelay_msec()));
    e->set_predelay_feedback(num(j, "predelay_feedback", e->get_predelay_feedback()));
    return e;
  }
  if (type == "limiter") {
    auto e = std::make_shared<AudioEffectLimiter>();
    e->set_ceiling_db(num(j, "ceiling_db", e->get_ceiling_db()));
    e->set_threshold_db(num(j, "threshold_db", e->get_threshold_db()));
    e->set_soft_clip_db(num(j, "soft_clip_db", e->get_soft_clip_db()));
    return e;
  }
  if (type == "capture") {
    auto e = std::make_shared<AudioEffectCapture>();
    e->set_buffer_length(num(j, "buffer_length", e->get_buffer_length()));
    return e;
  }
  return nullptr;
}

}  // namespace

bool AudioServer::load_bus_layout(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    warn("cannot read bus layout {}", path.c_str());
    return false;
  }
  // With exceptions switched off, a parse error comes back as a discarded value, which is tested
  // next.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    warn("bus layout {} is not JSON", path.c_str());
    return false;
  }
  return load_bus_layout_json(j);
}

bool AudioServer::load_default_bus_layout() {
  return load_bus_layout(paths::assets_dir() + "/" + DEFAULT_BUS_LAYOUT);
}

// Builds the complete layout on the side and replaces buses_ only at the end, so a load that
// returns false leaves the running layout as it was.
bool AudioServer::load_bus_layout_json(const nlohmann::json& layout) {
  if (!layout.is_object() || !layout.contains("buses") || !layout["buses"].is_array() || layout["buses"].empty())
    return false;
  std::vector<BusModel> fresh;
  for (const auto& jb : layout["buses"]) {
    if (!jb.is_object() || !jb.contains("name") || !jb["name"].is_string()) return false;
    BusModel m;
    m.name = jb["name"].get<std::string>();
    if (m.name.empty()) return false;
    for (auto& other : fresh)
      if (other.name == m.name) return false;
    m.ctl->volume_db.store(num(jb, "volume_db", 0.0f));
    m.ctl->mute.store(jb.value("mute", false));
    m.ctl->bypass.store(jb.value("bypass_effects", false));
    if (jb.contains("send") && jb["send"].is_string()) m.send = jb["send"].get<std::string>();
    if (jb.contains("effects") && jb["effects"].is_array()) {
      for (const auto& je : jb["effects"]) {
        auto fx = effect_from_json(je);
        if (!fx) return false;
        auto slot = std::make_shared<EffectSlot>();
        slot->effect = fx;
        slot->instance = fx->instantiate(get_mix_rate());
        slot->enabled.store(je.value("enabled", true));
        m.slots.push_back(std::move(slot));
      }
    }
    fresh.push_back(std::move(m));
  }
  // The mixer writes bus 0 to the output and fallbacks go there, so the first entry has to be the
  // master bus.
  if (fresh[0].name != "Master") return false;
  buses_ = std::move(fresh);
  publish();
  return true;
}

// --- devices -----------------------------------------------------------------------------------

namespace {

void output_callback(void* user, Uint8* stream, int len) {
  auto* server = static_cast<AudioServer*>(user);
  // len is in bytes and a stereo float frame takes 8, so 4096 bytes are 512 frames.
  server->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Runs on SDL's capture thread. It doubles the mono input into both channels by way of a small
// stack buffer, so it needs no allocation: 1000 samples go out as 256, 256, 256 and 232 frames.
void capture_callback(void* user, Uint8* stream, int len) {
  auto* ring = static_cast<audio_detail::SpscRing<Vec2>*>(user);
  const float* in = reinterpret_cast<const float*>(stream);
  int n = len / static_cast<int>(sizeof(float));
  Vec2 chunk[256];
  for (int at = 0; at < n; at += 256) {
    int k = std::min(256, n - at);
    for (int i = 0; i < k; ++i) chunk[i] = Vec2(in[at + i], in[at + i]);
    ring->push_n(chunk, static_cast<std::size_t>(k));
  }
}

}  // namespace

// Opens the default output and starts it. If a device is already open it returns true and ignores
// the requested rate.
bool AudioServer::open_device(int rate) {
  if (device_) return true;
  if (!sdl_audio_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      warn("no audio: {}", SDL_GetError());
      return false;
    }
    sdl_audio_ = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = rate > 0 ? rate : 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = output_callback;
  want.userdata = this;
  // Only the frequency may differ from the request; SDL converts format and channels, so
  // output_callback can count on stereo floats.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!dev) {
    warn("cannot open the audio device: {}", SDL_GetError());
    return false;
  }
  if (static_cast<float>(have.freq) != get_mix_rate()) {
    // The device opens paused, so effects can be remade at its rate before the first mix.
    mix_rate_.store(static_cast<float>(have.freq));
    reinstantiate_effects();
  }
  device_ = dev;
  // Fills the ring while the callback is still paused, so the first mix already has the current
  // buses and voices.
  flush_commands();
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

// SDL does not call the callback again once the close returns, so the caller may then touch the
// mixer's state.
void AudioServer::close_device() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

bool AudioServer::has_device() const { return device_ != 0; }

bool AudioServer::start_microphone() {
  if (mic_device_) {
    // A capture device that failed (unplugged, or its server went away) reports STOPPED and
    // records nothing more; opening it again is how a restarted microphone player recovers.
    if (SDL_GetAudioDeviceStatus(mic_device_) != SDL_AUDIO_STOPPED) return true;
    log_warning("audio: the microphone stopped; opening it again");
    stop_microphone();
  }
  if (!sdl_audio_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      warn("no audio: {}", SDL_GetError());
      return false;
    }
    sdl_audio_ = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(get_mix_rate());
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = capture_callback;
  // reset clears this ring but does not replace it, so the pointer stays valid for the callback.
  want.userdata = mic_ring_.get();
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!dev) {
    warn("cannot open the microphone: {}", SDL_GetError());
    return false;
  }
  // The device may have chosen another rate than the mixer's. It is stored before recording
  // starts, so it is right for the first frames.
  mic_rate_.store(static_cast<float>(have.freq));
  mic_device_ = dev;
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

void AudioServer::stop_microphone() {
  if (!mic_device_) return;
  SDL_CloseAudioDevice(mic_device_);
  mic_device_ = 0;
}

bool AudioServer::is_microphone_running() const {
  // A device that failed still has an id, so its status is asked as well.
  return mic_device_ != 0 && SDL_GetAudioDeviceStatus(mic_device_) != SDL_AUDIO_STOPPED;
}

void AudioServer::push_microphone_frames(const Vec2* frames, int count) {
  // The capture thread is the ring's writer while the device runs.
  if (mic_device_ || !frames || count <= 0) return;
  mic_ring_->push_n(frames, static_cast<std::size_t>(count));
}

}  // namespace eng
