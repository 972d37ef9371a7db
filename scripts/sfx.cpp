#include "scripts/sfx.h"

#include "engine/audio/audio_player.h"

void Sfx::yonlendir(eng::Node* node) {
  if (auto* p3 = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
    if (p3->get_bus() == "Master") p3->set_bus("World");
  } else if (auto* p = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
    if (p->get_bus() == "Master") p->set_bus("Efekt");
  }
}
