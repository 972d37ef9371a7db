#pragma once
// Voice chat: capture, gating, encoding, packets, jitter buffers and the per-speaker mix.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

class Voice : public eng::Node {
 public:
  using Bytes = std::vector<std::uint8_t>;
  Voice() : eng::Node("Voice") {}

  eng::Signal<Bytes> packet_ready;
  eng::Signal<std::string> mik_sorun;

  bool active = false;
  bool testing = false;
  bool yerel_izin = true;
  bool ptt_enabled = false;
  bool ptt_down = false;
  bool phone_line = false;
  bool zil = false;
  bool muted = false;
  bool robot = false;
  bool eski_var = false;
  bool kapali = false;
  float tepe = 0.0f;
  // The speech level of the last chunk sent (0..1) and the gate's hold count (above 0 while
  // voice is being sent).
  float level = 0.0f;
  int _open_left = 0;
  int sent_packets = 0;
  int received_packets = 0;
  float volume = 1.0f;

  void receive(const Bytes& data);
  void start();
  void stop();
  void set_volume(float v) { volume = v; }
  void set_spatial(int id, float gain, float pan, float muffle, bool phone = false, float echo = 0.0f);
  float talk_level(int id) const;
  void forget(int id);
  void hat_acildi();
  std::string yerel_durum() const;
};
