#pragma once
// Telemetry: usage events and logged errors sent to the back end in batches.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"

class Telemetri : public eng::Node {
 public:
  using Json = nlohmann::json;
  Telemetri() : eng::Node("Telemetri") {}

  std::string server_url;
  // Stand-in: events are queued here; sending in batches comes with telemetry itself.
  void event(const std::string& name, const Json& data = Json::object()) {
    kuyruk.push_back({{"olay", name}, {"veri", data}});
  }
  std::vector<Json> kuyruk;
  // The device model as reported to the back end.
  static std::string cihaz();
  // Run when the system warns that memory is low: drops the caches that are cheap to make again
  // (the character model's prepared and merged meshes).
  static void bellek_bosalt();
};
