// Ogg Vorbis streams, decoded while they play. Each playback opens its own decoder on the main
// thread, inside a block of memory made there, so decoding on the audio thread never allocates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_stream.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>

namespace eng {

namespace {

struct Decoder {
  std::vector<char> arena;
  stb_vorbis* v = nullptr;
  ~Decoder() {
    if (v) stb_vorbis_close(v);
  }
  // Opens in an arena, growing it until the decoder fits. False for unreadable data.
  bool open(const std::vector<std::uint8_t>& data, std::size_t& hint) {
    if (data.empty() || data.size() > 0x7FFFFFFF) return false;
    for (std::size_t size = hint; size <= (16u << 20); size *= 2) {
      arena.assign(size, 0);
      stb_vorbis_alloc alloc{arena.data(), static_cast<int>(arena.size())};
      int err = 0;
      v = stb_vorbis_open_memory(data.data(), static_cast<int>(data.size()), &err, &alloc);
      if (v) {
        hint = size;
        return true;
      }
      if (err != VORBIS_outofmem) return false;
    }
    return false;
  }
};

class OggPlayback : public AudioStreamPlayback {
 public:
  OggPlayback(std::shared_ptr<const std::vector<std::uint8_t>> data, bool loop, double loop_offset)
      : data_(std::move(data)), loop_(loop), loop_offset_(loop_offset) {}

  bool open(std::size_t& hint) {
    if (!dec_.open(*data_, hint)) return false;
    auto info = stb_vorbis_get_info(dec_.v);
    channels_ = std::clamp(info.channels, 1, 8);
    rate_ = static_cast<float>(info.sample_rate > 0 ? info.sample_rate : 44100);
    total_ = stb_vorbis_stream_length_in_samples(dec_.v);
    return true;
  }

  void start(double from) override {
    double want = std::max(0.0, from) * rate_;
    unsigned frame = 0;
    if (total_ == 0) {
      frame = static_cast<unsigned>(std::min(want, 4.0e9));
    } else if (want < total_) {
      frame = static_cast<unsigned>(want);
    } else if (loop_) {
      // Past the end of a loop: that far round the loop, as if it had played there.
      double begin = std::min(loop_offset_ * rate_, static_cast<double>(total_ - 1));
      double span = static_cast<double>(total_) - std::floor(begin);
      frame = static_cast<unsigned>(std::floor(begin) + std::fmod(want - total_, span));
      if (frame >= total_) frame = total_ - 1;
    } else {
      frame = total_ - 1;
    }
    if (frame > 0) stb_vorbis_seek(dec_.v, frame);
    pos_ = frame;
    pub_.store(static_cast<double>(pos_) / rate_, std::memory_order_relaxed);
  }

  int mix(float* out, int frames) override {
    int done = 0;
    int restarts = 0;
    while (done < frames) {
      int want = frames - done;
      int got;
      if (channels_ == 2) {
        got = stb_vorbis_get_samples_float_interleaved(dec_.v, 2, out + 2 * done, 2 * want);
      } else if (channels_ == 1) {
        // Decode mono into the first half of the free space, then spread it to both sides.
        float* dst = out + 2 * done;
        got = stb_vorbis_get_samples_float_interleaved(dec_.v, 1, dst, want);
        for (int i = got - 1; i >= 0; --i) dst[2 * i] = dst[2 * i + 1] = dst[i];
      } else {
        float* chans[8];
        float scratch[8][64];
        for (int c = 0; c < 8; ++c) chans[c] = scratch[c];
        int k = std::min(want, 64);
        got = stb_vorbis_get_samples_float(dec_.v, channels_, chans, k);
        for (int i = 0; i < got; ++i) {
          float l = 0, r = 0;
          for (int c = 0; c < channels_; ++c) (c & 1 ? r : l) += scratch[c][i];
          out[2 * (done + i)] = l / static_cast<float>((channels_ + 1) / 2);
          out[2 * (done + i) + 1] = r / static_cast<float>(channels_ / 2);
        }
      }
      if (got > 0) {
        done += got;
        pos_ += static_cast<unsigned>(got);
        restarts = 0;
        continue;
      }
      // End of the stream. A short loop may come round many times in one block; only a loop
      // that gives nothing after a restart counts as over (an empty or damaged stream).
      if (!loop_ || ++restarts > 2) break;
      auto at = static_cast<unsigned>(loop_offset_ * rate_);
      if (total_ > 0 && at >= total_) at = 0;
      if (at == 0)
        stb_vorbis_seek_start(dec_.v);
      else
        stb_vorbis_seek(dec_.v, at);
      pos_ = at;
    }
    pub_.store(static_cast<double>(pos_) / rate_, std::memory_order_relaxed);
    return done;
  }

  float get_mix_rate() const override { return rate_; }
  double get_playback_position() const override { return pub_.load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  Decoder dec_;
  bool loop_;
  double loop_offset_;
  int channels_ = 2;
  float rate_ = 44100.0f;
  unsigned total_ = 0;
  unsigned pos_ = 0;
  std::atomic<double> pub_{0.0};
};

}  // namespace

std::shared_ptr<AudioStreamOggVorbis> AudioStreamOggVorbis::load_from_buffer(std::vector<std::uint8_t> bytes) {
  auto stream = std::make_shared<AudioStreamOggVorbis>();
  stream->data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  Decoder probe;
  if (!probe.open(*stream->data_, stream->alloc_hint_)) return nullptr;
  auto info = stb_vorbis_get_info(probe.v);
  if (info.channels < 1 || info.sample_rate == 0) return nullptr;
  stream->channels_ = info.channels;
  stream->rate_ = static_cast<int>(info.sample_rate);
  stream->length_ = stb_vorbis_stream_length_in_seconds(probe.v);
  return stream;
}

std::shared_ptr<AudioStreamOggVorbis> AudioStreamOggVorbis::load_from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return load_from_buffer(std::move(bytes));
}

std::shared_ptr<AudioStreamPlayback> AudioStreamOggVorbis::instantiate_playback() {
  if (!data_) return nullptr;
  auto pb = std::make_shared<OggPlayback>(data_, loop_, loop_offset_);
  if (!pb->open(alloc_hint_)) return nullptr;
  return pb;
}

}  // namespace eng
