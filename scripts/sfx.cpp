#include "scripts/sfx.h"

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"

void Sfx::yonlendir(eng::Node* node) {
  if (auto* p3 = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
    if (p3->get_bus() != "Master") return;
    p3->set_bus(eng::AudioServer::get().get_bus_index(BUS_DUNYA) >= 0 ? BUS_DUNYA : BUS_EFEKT);
  } else if (auto* p = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
    if (p->get_bus() == "Master") p->set_bus(BUS_EFEKT);
  }
}
