#include "scripts/voice.h"

// Stand-in: no capture or playback yet; frames are counted and dropped.
void Voice::receive(const Bytes& data) {
  if (!active || data.size() < 2) return;
  ++received_packets;
}

void Voice::start() { active = true; }
void Voice::stop() { active = false; }
void Voice::set_spatial(int, float, float, float, bool, float) {}
float Voice::talk_level(int) const { return 0.0f; }
void Voice::forget(int) {}
void Voice::hat_acildi() { zil = false; }
std::string Voice::yerel_durum() const { return "motor"; }
