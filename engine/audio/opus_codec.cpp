/*
 * Wraps libopus for mono voice: one class turns float samples into packets, the other turns
 * packets back or fills in for lost ones. Each object owns one raw codec handle, and `kur` must
 * succeed before the other calls give anything but empty or zero results. The handle and `rate_`
 * are set together, so a non-null handle means a supported, non-zero rate.
 */
#include "engine/audio/opus_codec.h"

#include <opus.h>

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
bool valid_rate(int r) { return r == 8000 || r == 12000 || r == 16000 || r == 24000 || r == 48000; }
}  // namespace

VeskOpusKodlayici::~VeskOpusKodlayici() {
  if (enc_) opus_encoder_destroy(enc_);
}

bool VeskOpusKodlayici::kur(int sample_rate, int bit_rate) {
  if (enc_) {
    opus_encoder_destroy(enc_);
    enc_ = nullptr;
  }
  // The old encoder is already gone here, so a refused rate or bit rate leaves the object without
  // one, not with its former settings.
  if (!valid_rate(sample_rate) || bit_rate < 6000 || bit_rate > 510000) return false;
  int err = 0;
  enc_ = opus_encoder_create(sample_rate, 1, OPUS_APPLICATION_VOIP, &err);
  if (err != OPUS_OK || !enc_) {
    enc_ = nullptr;
    return false;
  }
  opus_encoder_ctl(enc_, OPUS_SET_BITRATE(bit_rate));
  opus_encoder_ctl(enc_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  // The voice code decides itself when to send; every chunk must become a full packet.
  opus_encoder_ctl(enc_, OPUS_SET_DTX(0));
  rate_ = sample_rate;
  return true;
}

std::vector<std::uint8_t> VeskOpusKodlayici::kodla(std::span<const float> samples) {
  std::vector<std::uint8_t> out;
  if (!enc_) return out;
  // 2.5 to 60 ms are valid Opus frame sizes.
  int n = static_cast<int>(samples.size());
  // Samples in 2.5 ms: 24000 / 400 = 60, so a chunk of 960 is 16 units and passes, and the limit
  // below is 1440.
  int per_2_5ms = rate_ / 400;
  if (n <= 0 || n % per_2_5ms != 0 || n > rate_ * 60 / 1000) return out;
  std::vector<float> pcm(samples.begin(), samples.end());
  // NaN and infinities become silence. They need their own test because `std::clamp` passes NaN
  // through.
  for (float& s : pcm) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
  out.resize(MAX_PACKET);
  int len = opus_encode_float(enc_, pcm.data(), n, out.data(), MAX_PACKET);
  if (len <= 0) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

int VeskOpusKodlayici::lookahead() const {
  if (!enc_) return 0;
  opus_int32 n = 0;
  if (opus_encoder_ctl(enc_, OPUS_GET_LOOKAHEAD(&n)) != OPUS_OK) return 0;
  return static_cast<int>(n);
}

VeskOpusCozucu::~VeskOpusCozucu() {
  if (dec_) opus_decoder_destroy(dec_);
}

bool VeskOpusCozucu::kur(int sample_rate) {
  if (dec_) {
    opus_decoder_destroy(dec_);
    dec_ = nullptr;
  }
  if (!valid_rate(sample_rate)) return false;
  int err = 0;
  dec_ = opus_decoder_create(sample_rate, 1, &err);
  if (err != OPUS_OK || !dec_) {
    dec_ = nullptr;
    return false;
  }
  rate_ = sample_rate;
  return true;
}

std::vector<float> VeskOpusCozucu::coz(std::span<const std::uint8_t> packet) {
  std::vector<float> out;
  // Refusals up to the decode call leave the decoder's state, which carries over between packets,
  // as it was.
  if (!dec_ || packet.empty() || packet.size() > 1275 * 3) return out;
  const int chunk = rate_ / 25;  // 40 ms
  // Check the packet's framing before decoding: one chunk exactly, well-formed.
  int frames = opus_packet_get_nb_frames(packet.data(), static_cast<opus_int32>(packet.size()));
  if (frames < 1) return out;
  int samples = opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), rate_);
  // At 24 kHz a 20 ms packet counts 480 samples against a chunk of 960 and is refused.
  if (samples != chunk) return out;
  const unsigned char* frame_data[48];
  opus_int16 sizes[48];
  unsigned char toc = 0;
  int payload_offset = 0;
  if (opus_packet_parse(packet.data(), static_cast<opus_int32>(packet.size()), &toc, frame_data, sizes,
                        &payload_offset) < 1)
    return out;
  out.resize(static_cast<std::size_t>(chunk));
  int got = opus_decode_float(dec_, packet.data(), static_cast<opus_int32>(packet.size()), out.data(), chunk, 0);
  if (got != chunk) return {};
  for (float f : out)
    if (!std::isfinite(f)) return {};
  return out;
}

std::vector<float> VeskOpusCozucu::kayip(int samples) {
  std::vector<float> out;
  // Whole 2.5 ms units up to 120 ms: at 24 kHz, multiples of 60 up to 2880.
  if (!dec_ || samples <= 0 || samples % (rate_ / 400) != 0 || samples > rate_ * 120 / 1000) return out;
  out.resize(static_cast<std::size_t>(samples));
  // A null packet makes libopus extrapolate from the audio decoded before, so call this on the
  // same decoder, in the lost packet's place in the sequence.
  int got = opus_decode_float(dec_, nullptr, 0, out.data(), samples, 0);
  if (got != samples) return {};
  return out;
}

}  // namespace eng
