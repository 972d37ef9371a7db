// The driver's settings and music commands and records:
//   {"op":"open_settings"}                    the root scene's open_settings: {"ev":"opened","ok":bool}
//   {"op":"set_slider","text":<row label>,"value":v}
//                                             moves the slider of the visible settings row with that
//                                             label (its Turkish key or shown text) as a drag would:
//                                             {"ev":"input","ok":bool}
// "state" gains "muzik" {track, db (the current player's level), duck, buses {Muzik, Ortam, Efekt}},
// and "flow"."sensitivity" (the player's look sensitivity).
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/core/tree.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "scripts/ui/dil.h"
#include "scripts/core/main.h"
#include "scripts/audio/muzik.h"
#include "scripts/player/player.h"
#include "scripts/menus/settings.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

Settings* open_screen(Main* m) {
  for (eng::Node* c : m->get_children())
    if (auto* s = dynamic_cast<Settings*>(c); s && !s->is_queued_for_deletion()) return s;
  return nullptr;
}

template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// The slider of the row whose title label reads `text`: the nearest slider under the label's
// row (its parent, or the row box above it).
eng::HSlider* slider_of_row(Settings* s, const std::string& text) {
  std::vector<eng::Label*> labels;
  collect(s, labels);
  for (eng::Label* l : labels) {
    if (!l->is_visible_in_tree()) continue;
    // Looked up only where the table has it: the search leaves no untranslated record.
    const auto& ts = eng::TranslationServer::get();
    if (l->get_text() != text && !(ts.has_translation(l->get_text()) && ts.translate(l->get_text()) == text)) continue;
    eng::Node* up = l->get_parent();
    for (int k = 0; k < 3 && up; ++k, up = up->get_parent()) {
      std::vector<eng::HSlider*> sliders;
      collect(up, sliders);
      if (sliders.size() == 1) return sliders.front();
      if (sliders.size() > 1) break;
    }
  }
  return nullptr;
}

json muzik_state(const Muzik& mz) {
  auto& a = eng::AudioServer::get();
  json buses = json::object();
  for (const char* b : {"Muzik", "Ortam", "Efekt"}) {
    const int i = a.get_bus_index(b);
    if (i >= 0) buses[b] = a.get_bus_volume_db(i);
  }
  const eng::AudioStreamPlayer* p = mz.current_player();
  return {{"track", mz.track}, {"db", p ? p->get_volume_db() : -80.0f}, {"duck", mz.duck}, {"buses", buses}};
}

}  // namespace

void register_settings_ops() {
  add_op("open_settings", [](Context&, Main* m, const json&) {
    Settings* s = m->open_settings();
    emit({{"ev", "opened"}, {"ok", s != nullptr}});
  });
  add_op("set_slider", [](Context&, Main* m, const json& c) {
    if (!c.contains("text") || !c["text"].is_string() || !c.contains("value") || !c["value"].is_number())
      return error("set_slider", "set_slider needs \"text\" and a number \"value\"");
    Settings* s = open_screen(m);
    eng::HSlider* sl = s ? slider_of_row(s, c["text"].get<std::string>()) : nullptr;
    if (sl) sl->set_value(c["value"].get<double>());
    emit({{"ev", "input"}, {"ok", sl != nullptr}});
  });
  add_state([](const Main& m, json& s) {
    if (const Muzik* mz = m.muzik.get()) s["muzik"] = muzik_state(*mz);
    if (const Player* p = m.player.get()) s["flow"]["sensitivity"] = p->sensitivity;
  });
}

}  // namespace driver
