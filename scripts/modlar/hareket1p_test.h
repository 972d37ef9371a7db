#pragma once
// The first-person emote sweep (pose hareket1p): every listed emote played from inside for each
// listed body, place and moment, one picture per moment and a line of where the arms and head
// stand in the camera's view.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/task.h"
#include "scripts/core/main_harness.h"

class Main;
class ModelBody;
class Player;

class Hareket1pTest {
 public:
  static eng::Task<void> run(Main* main, harness::Args args);
  // The emote's length in seconds: the body's fixed length for it, else its "vl/" clip's, else 2.
  static double _length(const ModelBody* body, const std::string& id);
  static void _report(Player* player, const std::string& id, const std::string& body, const std::string& place,
                      const std::string& moment);
  // A list item made safe as a piece of a picture name: only letters, digits, "_", "-" and "."
  // are kept, and no ".." is left; "" when nothing is.
  static std::string _parca(std::string_view s);
  // The sample look of a body name; a name not in the table is its own body.
  static nlohmann::json _gorunum(const std::string& name);
};
