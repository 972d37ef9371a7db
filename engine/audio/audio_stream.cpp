/*
 * Turns PCM samples, pushed frames, a random choice of streams or the microphone into interleaved
 * stereo blocks for the mixer. Setup happens on the main thread: instantiate_playback() builds a
 * playback, start() may place it, and from then on mix() runs on the audio thread. Samples are
 * expanded to floats once and shared read-only between playbacks, while generator and microphone
 * frames cross threads through a ring. Positions, skip counts and clear requests cross as atomics.
 * A sample playback ends by returning a short block, whereas the generator and the microphone pad
 * with silence and go on.
 */
#include "engine/audio/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_server.h"

namespace eng {

// --- PCM samples -------------------------------------------------------------------------------

namespace {

// Plays decoded float samples with a read position counted in frames. mix() asks advance_ok() to
// bring pos_ back inside the playable range before each read, so the copying code needs no loop
// logic of its own.
class SamplePlayback : public AudioStreamPlayback {
 public:
  SamplePlayback(std::shared_ptr<const std::vector<float>> pcm, int channels, float rate,
                 AudioStreamWAV::LoopMode mode, int loop_begin, int loop_end)
      : pcm_(std::move(pcm)), ch_(channels), rate_(rate), mode_(mode) {
    frames_ = static_cast<std::int64_t>(pcm_->size()) / ch_;
    // end_ is exclusive. With 1000 frames, loop points 200 and 1500 give an end of 1000, and so do
    // 200 and 200.
    end_ = (loop_end <= loop_begin || loop_end > frames_) ? frames_ : loop_end;
    begin_ = std::clamp<std::int64_t>(loop_begin, 0, std::max<std::int64_t>(end_ - 1, 0));
  }

  void start(double from) override {
    // Clamping to frames_ rather than to the last frame lets a one-shot started past its end
    // finish at once: the first mix() returns 0.
    pos_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(from * rate_), 0, frames_);
    // A forward loop started past its end starts that far round the loop (layers of one bed
    // started at random offsets must not all land on the loop's beginning).
    if (mode_ == AudioStreamWAV::LOOP_FORWARD && from * rate_ >= static_cast<double>(end_) && end_ > begin_) {
      auto at = static_cast<std::int64_t>(from * rate_);
      // With a loop from 100 to 300, a start at frame 750 is 450 past the end, and 450 % 200 = 50
      // puts it at frame 150.
      pos_ = begin_ + (at - end_) % (end_ - begin_);
    }
    dir_ = 1;
    published_.store(static_cast<double>(pos_) / rate_, std::memory_order_relaxed);
  }

  int mix(float* out, int frames) override {
    const float* d = pcm_->data();
    int i = 0;
    while (i < frames) {
      // Leaving early makes the returned count smaller than frames, which tells the mixer that the
      // stream has ended. The rest of out is left unwritten.
      if (!advance_ok()) break;
      // Forward play: copy the run up to the next boundary in one go.
      if (dir_ > 0 && (mode_ == AudioStreamWAV::LOOP_DISABLED || mode_ == AudioStreamWAV::LOOP_FORWARD)) {
        const std::int64_t limit = mode_ == AudioStreamWAV::LOOP_FORWARD ? end_ : frames_;
        // The run stops at whichever comes first, the end of the block or the boundary. With pos_
        // at 900, a loop end of 1000 and 256 frames wanted, 100 are copied, advance_ok() wraps,
        // and the next pass copies the other 156.
        const int run = static_cast<int>(std::min<std::int64_t>(frames - i, limit - pos_));
        if (run > 0) {
          const float* f = d + pos_ * ch_;
          float* o = out + 2 * i;
          if (ch_ > 1) {
            for (int k = 0; k < run; ++k) {
              o[2 * k] = f[ch_ * k];
              o[2 * k + 1] = f[ch_ * k + 1];
            }
          } else {
            for (int k = 0; k < run; ++k) o[2 * k] = o[2 * k + 1] = f[k];
          }
          pos_ += run;
          i += run;
          continue;
        }
      }
      {
        // Ping-pong and backward loops go one frame at a time, because dir_ can flip at either
        // boundary and advance_ok() has to look after every step.
        const float* f = d + pos_ * ch_;
        out[2 * i] = f[0];
        out[2 * i + 1] = ch_ > 1 ? f[1] : f[0];
        pos_ += dir_;
        ++i;
      }
    }
    // Stored once per block, so readers on other threads see the position move in block-sized
    // steps. Relaxed order is enough because no other data depends on this value.
    published_.store(static_cast<double>(pos_) / rate_, std::memory_order_relaxed);
    return i;
  }

  float get_mix_rate() const override { return rate_; }
  double get_playback_position() const override { return published_.load(std::memory_order_relaxed); }

 private:
  // Moves the read point across loop boundaries; false at the end of a one-shot.
  bool advance_ok() {
    if (frames_ <= 0) return false;
    switch (mode_) {
      case AudioStreamWAV::LOOP_DISABLED:
        return pos_ >= 0 && pos_ < frames_;
      case AudioStreamWAV::LOOP_FORWARD:
        // The modulo keeps any overshoot instead of snapping to begin_, and the max() guards
        // against dividing by zero.
        if (pos_ >= end_) pos_ = begin_ + (pos_ - end_) % std::max<std::int64_t>(end_ - begin_, 1);
        return true;
      case AudioStreamWAV::LOOP_PINGPONG:
        // The turning frames are not played twice: a loop over frames 0 to 3 gives 0 1 2 3 2 1 0
        // 1. The max and min keep a one-frame loop on its single frame.
        if (dir_ > 0 && pos_ >= end_) {
          dir_ = -1;
          pos_ = std::max(begin_, end_ - 2);
        } else if (dir_ < 0 && pos_ < begin_) {
          dir_ = 1;
          pos_ = std::min(end_ - 1, begin_ + 1);
        }
        return true;
      case AudioStreamWAV::LOOP_BACKWARD:
        // Plays forward once up to the loop end, then loops the span backwards.
        if (dir_ > 0 && pos_ >= end_) {
          dir_ = -1;
          pos_ = end_ - 1;
        } else if (dir_ < 0 && pos_ < begin_) {
          pos_ = end_ - 1;
        }
        return true;
    }
    return false;
  }

  // Shared with the stream's cache. Changing the stream's data drops the stream's reference, while
  // this one keeps the old samples alive for as long as the playback lasts.
  std::shared_ptr<const std::vector<float>> pcm_;
  int ch_;
  float rate_;
  AudioStreamWAV::LoopMode mode_;
  std::int64_t frames_ = 0, begin_ = 0, end_ = 0, pos_ = 0;
  int dir_ = 1;
  std::atomic<double> published_{0.0};
};

// Little-endian reads built byte by byte, so neither the alignment of p nor the host's byte order
// matters. The caller must have checked that the bytes exist.
std::uint32_t rd32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The cached floats depend on format, channel count and bytes, so each of these three setters
// drops them and decoded() rebuilds them on the next play. Rate and loop points are not part of
// the cache.
void AudioStreamWAV::set_format(Format f) {
  format_ = f;
  pcm_.reset();
}

void AudioStreamWAV::set_stereo(bool on) {
  stereo_ = on;
  pcm_.reset();
}

void AudioStreamWAV::set_data(std::vector<std::uint8_t> data) {
  data_ = std::move(data);
  pcm_.reset();
}

int AudioStreamWAV::get_frame_count() const {
  // The division drops an incomplete last frame: 7 bytes of 16-bit stereo, at 4 bytes a frame,
  // count as 1 frame.
  int bytes_per_frame = (format_ == FORMAT_8_BITS ? 1 : 2) * (stereo_ ? 2 : 1);
  return static_cast<int>(data_.size() / bytes_per_frame);
}

double AudioStreamWAV::get_length() const { return static_cast<double>(get_frame_count()) / mix_rate_; }

// Converts on first use and caches the result, so the cost falls on the thread that makes the
// first playback and later ones share the same vector.
const std::shared_ptr<const std::vector<float>>& AudioStreamWAV::decoded() {
  if (!pcm_) {
    int ch = stereo_ ? 2 : 1;
    std::size_t frames = static_cast<std::size_t>(get_frame_count());
    // Sized from whole frames, which keeps the loops below from reading leftover bytes at the end
    // of data_.
    auto v = std::make_shared<std::vector<float>>(frames * ch);
    if (format_ == FORMAT_8_BITS) {
      for (std::size_t i = 0; i < v->size(); ++i)
        (*v)[i] = static_cast<float>(static_cast<std::int8_t>(data_[i])) / 128.0f;
    } else {
      for (std::size_t i = 0; i < v->size(); ++i)
        (*v)[i] = static_cast<float>(static_cast<std::int16_t>(rd16(&data_[2 * i]))) / 32768.0f;
    }
    pcm_ = std::move(v);
  }
  return pcm_;
}

std::shared_ptr<AudioStreamPlayback> AudioStreamWAV::instantiate_playback() {
  if (get_frame_count() == 0) return nullptr;
  // Rate and loop settings are copied into the playback, so later changes on the stream affect new
  // playbacks and not those already running.
  auto pb = std::make_shared<SamplePlayback>(decoded(), stereo_ ? 2 : 1, static_cast<float>(mix_rate_),
                                             loop_mode_, loop_begin_, loop_end_);
  return pb;
}

// Walks the RIFF chunks in whatever order they come, then rewrites the samples as 16-bit mono or
// stereo. A file whose data chunk holds no whole frame still gives a stream, but one whose
// instantiate_playback() returns null.
std::shared_ptr<AudioStreamWAV> AudioStreamWAV::load_from_buffer(const std::vector<std::uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return nullptr;
  int fmt_tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t data_len = 0;
  int loop_start = -1, loop_end = -1;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint8_t* h = b.data() + at;
    std::uint32_t len = rd32(h + 4);
    std::size_t body = at + 8;
    std::size_t avail = b.size() - body;
    // A chunk may claim more bytes than the buffer holds, as in a truncated file. Using the
    // smaller count lets the part that is there still play.
    std::size_t take = std::min<std::size_t>(len, avail);
    if (std::memcmp(h, "fmt ", 4) == 0 && take >= 16) {
      fmt_tag = rd16(b.data() + body);
      channels = rd16(b.data() + body + 2);
      rate = rd32(b.data() + body + 4);
      bits = rd16(b.data() + body + 14);
      if (fmt_tag == 0xFFFE && take >= 26) fmt_tag = rd16(b.data() + body + 24);  // extensible
    } else if (std::memcmp(h, "data", 4) == 0) {
      data = b.data() + body;
      data_len = take;
    } else if (std::memcmp(h, "smpl", 4) == 0 && take >= 36 + 24) {
      if (rd32(b.data() + body + 28) > 0) {
        loop_start = static_cast<int>(rd32(b.data() + body + 36 + 8));
        // The chunk stores the last frame of the loop, while loop_end_ is exclusive: a stored loop
        // of 0 to 99 becomes 0 to 100.
        loop_end = static_cast<int>(rd32(b.data() + body + 36 + 12)) + 1;
      }
    }
    // Chunks are padded to an even size and the pad byte is not in len, so a 5-byte chunk moves on
    // by 6. Without this, every later header would be read one byte off.
    at = body + len + (len & 1);
  }
  if (!data || channels < 1 || channels > 8 || rate == 0 || rate > 384000) return nullptr;
  bool is_float = fmt_tag == 3;
  // These checks must come before the frame count below: they leave bits at 8, 16, 24 or 32, so
  // bps cannot be zero in the division.
  if (!(fmt_tag == 1 || (is_float && bits == 32))) return nullptr;
  if (!is_float && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  int bps = bits / 8;
  std::size_t frames = data_len / (static_cast<std::size_t>(bps) * channels);
  int out_ch = channels >= 2 ? 2 : 1;
  // Reads one sample of one channel as a float in -1 to 1. Float input that is NaN or infinite
  // becomes silence.
  auto read = [&](std::size_t frame, int c) -> float {
    const std::uint8_t* p = data + (frame * channels + c) * bps;
    if (is_float) {
      float f;
      std::memcpy(&f, p, 4);
      return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
      // WAVE stores 8-bit samples unsigned with 128 as silence, unlike the signed FORMAT_8_BITS
      // data of this class.
      case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
      case 16: return static_cast<std::int16_t>(rd16(p)) / 32768.0f;
      case 24: {
        // The three bytes go into the top of the word so that the sign lands in bit 31 and the
        // 32-bit divisor fits. Bytes 00 00 40 give 0x40000000, which is 0.5.
        std::int32_t v = (p[0] << 8) | (p[1] << 16) | (std::uint32_t(p[2]) << 24);
        return static_cast<float>(v) / 2147483648.0f;
      }
      default: return static_cast<float>(static_cast<std::int32_t>(rd32(p))) / 2147483648.0f;
    }
  };
  std::vector<std::uint8_t> out(frames * out_ch * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < out_ch; ++c) {
      float v;
      if (channels > 2) {
        // Wider files: even channels to the left, odd to the right.
        v = 0;
        int n = 0;
        // With 6 channels the left side averages 0, 2 and 4 and the right 1, 3 and 5. Averaging
        // rather than summing keeps the mix in range.
        for (int k = c; k < channels; k += 2, ++n) v += read(f, k);
        v /= static_cast<float>(std::max(n, 1));
      } else {
        v = read(f, c);
      }
      // The factor is 32767 because +1.0 times 32768 would not fit in 16 bits.
      auto s = static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
      out[(f * out_ch + c) * 2] = static_cast<std::uint8_t>(s & 0xFF);
      out[(f * out_ch + c) * 2 + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
  }
  auto wav = std::make_shared<AudioStreamWAV>();
  wav->set_format(FORMAT_16_BITS);
  wav->set_stereo(out_ch == 2);
  wav->set_mix_rate(static_cast<int>(rate));
  wav->set_data(std::move(out));
  if (loop_start >= 0 && loop_end > loop_start) {
    wav->set_loop_mode(LOOP_FORWARD);
    wav->set_loop_begin(loop_start);
    wav->set_loop_end(loop_end);
  }
  return wav;
}

std::shared_ptr<AudioStreamWAV> AudioStreamWAV::load_from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return load_from_buffer(bytes);
}

// --- generator ---------------------------------------------------------------------------------

AudioStreamGeneratorPlayback::AudioStreamGeneratorPlayback(float rate, float buffer_length)
    : rate_(rate), ring_(static_cast<std::size_t>(std::max(1.0f, rate * buffer_length))) {}

bool AudioStreamGeneratorPlayback::push_frame(const Vec2& frame) { return ring_.push(frame); }

bool AudioStreamGeneratorPlayback::push_buffer(const Vec2* frames, int count) {
  // Checking for room first is what makes the push all or nothing. The answer stays true until the
  // push as long as one thread does the pushing, since the mixer can only free more space.
  if (!frames || count < 0 || !can_push_buffer(count)) return false;
  ring_.push_n(frames, static_cast<std::size_t>(count));
  return true;
}

bool AudioStreamGeneratorPlayback::push_buffer(const std::vector<Vec2>& frames) {
  return push_buffer(frames.data(), static_cast<int>(frames.size()));
}

int AudioStreamGeneratorPlayback::mix(float* out, int frames) {
  // clear_buffer() just raises a flag, and the ring is emptied here because its read side belongs
  // to the audio thread. The exchange takes the request down, so several calls before one block
  // clear once.
  if (clear_.exchange(false, std::memory_order_acq_rel)) ring_.clear_from_consumer();
  static_assert(sizeof(Vec2) == 2 * sizeof(float));
  std::size_t got = ring_.pop_n(reinterpret_cast<Vec2*>(out), static_cast<std::size_t>(frames));
  if (got < static_cast<std::size_t>(frames)) {
    // An underrun is silence, never stale data.
    std::memset(out + 2 * got, 0, sizeof(float) * 2 * (frames - got));
    // Counts short blocks, not missing frames: 200 frames delivered out of 512 add one skip.
    skips_.fetch_add(1, std::memory_order_relaxed);
  }
  // Silence is not counted, so the playback position stands still during an underrun.
  consumed_.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
  return frames;  // a generator never ends
}

double AudioStreamGeneratorPlayback::get_playback_position() const {
  return static_cast<double>(consumed_.load(std::memory_order_relaxed)) / rate_;
}

std::shared_ptr<AudioStreamPlayback> AudioStreamGenerator::instantiate_playback() {
  // Each playback owns its ring, so frames pushed to one are not heard in another, and a later
  // change of rate or length does not reach it.
  return std::make_shared<AudioStreamGeneratorPlayback>(mix_rate_, buffer_length_);
}

// --- randomiser --------------------------------------------------------------------------------

namespace {

// Wraps the chosen stream's playback and passes its samples through untouched. Pitch and level are
// reported as factors, multiplied by the inner ones so that nested randomisers add up. inner_ must
// not be null.
class RandomPlayback : public AudioStreamPlayback {
 public:
  RandomPlayback(std::shared_ptr<AudioStreamPlayback> inner, float pitch, float volume)
      : inner_(std::move(inner)), pitch_(pitch), volume_(volume) {}
  void start(double from) override { inner_->start(from); }
  int mix(float* out, int frames) override { return inner_->mix(out, frames); }
  float get_mix_rate() const override { return inner_->get_mix_rate(); }
  double get_playback_position() const override { return inner_->get_playback_position(); }
  float pitch_factor() const override { return pitch_ * inner_->pitch_factor(); }
  float volume_factor() const override { return volume_ * inner_->volume_factor(); }

 private:
  std::shared_ptr<AudioStreamPlayback> inner_;
  float pitch_, volume_;
};

}  // namespace

void AudioStreamRandomizer::add_stream(int index, std::shared_ptr<AudioStream> stream, float weight) {
  Entry e{std::move(stream), std::max(0.0f, weight)};
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    entries_.push_back(std::move(e));
  else
    entries_.insert(entries_.begin() + index, std::move(e));
}

void AudioStreamRandomizer::remove_stream(int index) {
  if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
  // Indices after the removed entry have shifted, so the last pick is forgotten: sequential play
  // starts again at 0 and the next random pick excludes nothing.
  last_ = -1;
}

void AudioStreamRandomizer::set_stream(int index, std::shared_ptr<AudioStream> stream) {
  if (index >= 0 && index < static_cast<int>(entries_.size())) entries_[index].stream = std::move(stream);
}

std::shared_ptr<AudioStream> AudioStreamRandomizer::get_stream(int index) const {
  return (index >= 0 && index < static_cast<int>(entries_.size())) ? entries_[index].stream : nullptr;
}

void AudioStreamRandomizer::set_stream_probability_weight(int index, float weight) {
  if (index >= 0 && index < static_cast<int>(entries_.size())) entries_[index].weight = std::max(0.0f, weight);
}

// Returns an index without recording it; instantiate_playback() updates last_. Sequential mode
// ignores weights, and its first pick is 0 because last_ starts at -1.
int AudioStreamRandomizer::pick() {
  const int n = static_cast<int>(entries_.size());
  if (n == 0) return -1;
  if (mode_ == PLAYBACK_SEQUENTIAL) return (last_ + 1) % n;
  bool avoid = mode_ == PLAYBACK_RANDOM_NO_REPEATS && n > 1 && last_ >= 0 && last_ < n;
  double total = 0;
  for (int i = 0; i < n; ++i)
    if (!(avoid && i == last_) && entries_[i].stream) total += entries_[i].weight;
  // Also reached when the excluded entry holds all the weight: with weights 1 and 0 and entry 0
  // played last, entry 1 is picked despite its zero weight.
  if (total <= 0) {
    // No weights: uniform over the allowed entries.
    int choices = avoid ? n - 1 : n;
    int k = std::uniform_int_distribution<int>(0, choices - 1)(rng_);
    // Steps over the excluded index. With 4 entries and last_ at 1, draws of 0, 1 and 2 become 0,
    // 2 and 3.
    if (avoid && k >= last_) ++k;
    return k;
  }
  double r = std::uniform_real_distribution<double>(0.0, total)(rng_);
  int chosen = -1;
  for (int i = 0; i < n; ++i) {
    if ((avoid && i == last_) || !entries_[i].stream || entries_[i].weight <= 0) continue;
    // Each weight takes its share of r: with weights 1 and 3, r = 2.5 leaves 1.5 after the first
    // and falls below zero at the second. Recording the candidate before the test means rounding
    // that leaves r at zero or above still yields the last eligible entry.
    chosen = i;
    r -= entries_[i].weight;
    if (r < 0) break;
  }
  return chosen;
}

std::shared_ptr<AudioStreamPlayback> AudioStreamRandomizer::instantiate_playback() {
  int k = pick();
  if (k < 0 || !entries_[k].stream) return nullptr;
  // Recorded before the inner stream is asked, so a pick whose stream has nothing to play still
  // counts as the last one.
  last_ = k;
  auto inner = entries_[k].stream->instantiate_playback();
  if (!inner) return nullptr;
  float pitch = 1.0f;
  if (random_pitch_ > 1.0f) {
    // Even on a log scale, so going up and down by the same factor is equally likely.
    float lo = std::log(1.0f / random_pitch_), hi = std::log(random_pitch_);
    // With random_pitch_ at 2 the factor lies between 0.5 and 2, and half of the picks fall below
    // 1.
    pitch = std::exp(std::uniform_real_distribution<float>(lo, hi)(rng_));
  }
  float vol = 1.0f;
  if (random_volume_db_ > 0.0f)
    vol = db_to_linear(std::uniform_real_distribution<float>(-random_volume_db_, random_volume_db_)(rng_));
  return std::make_shared<RandomPlayback>(std::move(inner), pitch, vol);
}

// --- microphone --------------------------------------------------------------------------------

namespace {

// Reads the server's shared microphone ring for as long as its claim holds, and gives silence
// otherwise. It keeps plain references, so the server must outlive it.
class MicrophonePlayback : public AudioStreamPlayback {
 public:
  MicrophonePlayback(AudioServer& server, float rate)
      : server_(server),
        ring_(server.microphone_ring()),
        rate_(rate),
        claim_(server.claim_microphone()),
        // Start from now, not from whatever was recorded before anyone listened. The reader
        // skips there itself: only the mixing thread may move the ring's read side.
        start_(ring_.write_position()) {}

  int mix(float* out, int frames) override {
    std::size_t got = 0;
    // Asked again for every block, because the ring takes a single reader. A playback without the
    // claim must leave the read side alone.
    if (server_.owns_microphone(claim_)) {
      if (!started_) {
        ring_.skip_to(start_);
        started_ = true;
      }
      got = ring_.pop_n(reinterpret_cast<Vec2*>(out), static_cast<std::size_t>(frames));
    }
    if (got < static_cast<std::size_t>(frames))
      std::memset(out + 2 * got, 0, sizeof(float) * 2 * (frames - got));
    consumed_.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
    return frames;
  }
  float get_mix_rate() const override { return rate_; }
  double get_playback_position() const override {
    return static_cast<double>(consumed_.load(std::memory_order_relaxed)) / rate_;
  }

 private:
  AudioServer& server_;
  // Must stay declared before start_, whose initialiser reads the write position through it;
  // members are initialised in declaration order.
  audio_detail::SpscRing<Vec2>& ring_;
  float rate_;
  std::uint64_t claim_;
  std::size_t start_;
  bool started_ = false;  // mixer only
  std::atomic<std::int64_t> consumed_{0};
};

}  // namespace

std::shared_ptr<AudioStreamPlayback> AudioStreamMicrophone::instantiate_playback() {
  auto& server = AudioServer::get();
  // Offline (tests, tools) the ring is fed by push_microphone_frames instead of a device.
  if (server.has_device()) server.start_microphone();
  // The rate is read once here and stays fixed for the life of the playback.
  return std::make_shared<MicrophonePlayback>(server, server.get_microphone_rate());
}

}  // namespace eng
