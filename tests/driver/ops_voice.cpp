// The driver's voice commands and its "voice" record of "state".
//
//   {"op":"voice_spatial","id":3,"gain":1,"pan":0,"muffle":0,"phone":false}
//       sets how a speaker is heard, as the voice-space mix would   -> {"ev":"voice","ok":true}
//   {"op":"voice_set","phone_line":true,"with":3}
//       the call's line on or off, as a connected call would; with "with", the root scene takes a
//       connected call with that player, so the voice-space mix puts them on the line
//                                                                    -> {"ev":"voice","ok":true}
#include "tests/driver/driver.h"

#include <string>

#include "scripts/core/main.h"
#include "scripts/audio/voice.h"

namespace driver {

namespace {

void voice_state(const Main& m, json& s) {
  const Voice* v = m.voice.get();
  if (!v) return;
  json talk = json::object();
  for (const auto& [id, lvl] : v->_talk) talk[std::to_string(id)] = lvl;
  json speakers = json::object();
  for (const auto& [id, sp] : v->_space)
    speakers[std::to_string(id)] = {{"hedef", sp.hedef}, {"hazir", sp.hazir}, {"phone", sp.phone}};
  s["voice"] = {
      {"active", v->active},
      {"sent_packets", v->sent_packets},
      {"received_packets", v->received_packets},
      {"sent_forms", {{"opus", v->sent_opus}, {"eski", v->sent_eski}}},
      {"received_forms", {{"opus", v->recv_opus}, {"eski", v->recv_eski}}},
      {"talk", talk},
      {"eski_var", v->eski_var},
      {"phone_line", v->phone_line},
      {"robot", v->robot},
      {"opus", v->_kod != nullptr},
      {"speakers", speakers},
  };
}

}  // namespace

void register_voice_ops() {
  add_state(voice_state);
  add_op("voice_spatial", [](Context&, Main* m, const json& c) {
    Voice* v = m->voice.get();
    if (!v) return error("voice_spatial", "no voice node");
    if (!c.contains("id") || !c["id"].is_number_integer()) return error("voice_spatial", "id must be a whole number");
    for (const char* k : {"gain", "pan", "muffle"})
      if (c.contains(k) && !c[k].is_number()) return error("voice_spatial", std::string(k) + " must be a number");
    if (c.contains("phone") && !c["phone"].is_boolean()) return error("voice_spatial", "phone must be true or false");
    v->set_spatial(c["id"].get<int>(), c.value("gain", 1.0f), c.value("pan", 0.0f), c.value("muffle", 0.0f),
                   c.value("phone", false));
    emit({{"ev", "voice"}, {"ok", true}});
  });
  add_op("voice_set", [](Context&, Main* m, const json& c) {
    Voice* v = m->voice.get();
    if (!v) return error("voice_set", "no voice node");
    if (!c.contains("phone_line") || !c["phone_line"].is_boolean())
      return error("voice_set", "phone_line must be true or false");
    if (c.contains("with") && !c["with"].is_number_integer()) return error("voice_set", "with must be a player id");
    if (c.contains("with")) m->_on_call_connected(c["with"].get<int>());
    v->phone_line = c["phone_line"].get<bool>();
    emit({{"ev", "voice"}, {"ok", true}});
  });
}

}  // namespace driver
