#include "scripts/body.h"

#include "scripts/catalog.h"

Body::Body() : eng::Node3D("Body") {}

void Body::_enter_tree() {
  look = Catalog::sanitize(look);
  rebuild();
}

void Body::set_look(const nlohmann::json& l) {
  look = Catalog::sanitize(l);
  if (is_inside_tree()) rebuild();
}

void Body::play_emote(const std::string& id) {
  // Stand-in: the clip library is not built yet; an emote id of the catalog still starts.
  if (!Catalog::has("hareket", id)) return;
  emote = id;
  emote_t = 0.0;
}

void Body::stop_emote() { emote.clear(); }

void Body::_process(double delta) {
  if (!emote.empty()) emote_t += delta;
}
