#pragma once
// The voice codec classes the voice code creates by name: an Opus encoder and decoder for mono
// 24 kHz speech in 40 ms chunks, and the interface of the phone's own audio bridge (`VeskSes`),
// which desktop builds do not register.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/class_registry.h"

struct OpusEncoder;
struct OpusDecoder;

namespace eng {

class VeskOpusKodlayici : public NativeObject {
 public:
  // Packets never reach this size: a 640-byte payload on the wire is the 8-bit voice form.
  static constexpr int MAX_PACKET = 400;

  VeskOpusKodlayici() = default;
  ~VeskOpusKodlayici() override;
  std::string get_class() const override { return "VeskOpusKodlayici"; }

  // Prepares a mono speech encoder (sample rate, bit rate in bit/s). False: no encoder.
  bool kur(int sample_rate, int bit_rate);
  // One chunk of samples in -1..1 (960 at 24 kHz, 40 ms) into one Opus packet; empty on failure.
  std::vector<std::uint8_t> kodla(std::span<const float> samples);
  // The encoder's look-ahead in samples at its rate (libopus's own figure); 0 without an encoder.
  int lookahead() const;

 private:
  OpusEncoder* enc_ = nullptr;
  int rate_ = 0;
};

class VeskOpusCozucu : public NativeObject {
 public:
  VeskOpusCozucu() = default;
  ~VeskOpusCozucu() override;
  std::string get_class() const override { return "VeskOpusCozucu"; }

  bool kur(int sample_rate);
  // One packet into its samples (960 for a 40 ms chunk at 24 kHz); empty when the packet is
  // malformed or does not hold exactly one 40 ms chunk.
  std::vector<float> coz(std::span<const std::uint8_t> packet);
  // Loss concealment: `samples` samples standing in for a missing packet; empty on failure.
  std::vector<float> kayip(int samples);

 private:
  OpusDecoder* dec_ = nullptr;
  int rate_ = 0;
};

// The phone's low-latency audio bridge. No desktop implementation exists; the voice code
// checks ClassRegistry::has("VeskSes") first.
class VeskSes : public NativeObject {
 public:
  std::string get_class() const override { return "VeskSes"; }
  virtual bool calisiyor() = 0;
  virtual bool baslat(int sample_rate) = 0;
  virtual std::string durum() = 0;
  virtual bool cikis_var() = 0;
  virtual bool yanki_engelleme() = 0;
  virtual std::vector<float> oku() = 0;
  virtual void durdur() = 0;
  virtual int bos_yer() = 0;
  virtual int bekleyen() = 0;
  virtual void yaz(const std::vector<float>& stereo_frames) = 0;
};

}  // namespace eng
