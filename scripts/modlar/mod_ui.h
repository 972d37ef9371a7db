#pragma once
// The base of every game mode's interface: the hooks the root scene asks during a game, each with
// the default a mode that has nothing to say gets.
//
// Stand-in: the hooks and their defaults only; the in-game interface's own unit of work fills it in.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/transform.h"

class ModUI : public eng::Node {
 public:
  using Json = nlohmann::json;
  // One interaction target a mode offers: offered as "m:" + id.
  struct Target {
    std::string id;
    eng::Vec3 pos{0.0f};
    float reach = 0.0f;
    std::string label;
  };
  ModUI() : eng::Node("ModUI") {}

  virtual void process(double) {}
  virtual std::vector<Target> targets(int) { return {}; }
  virtual void do_action(const std::string&) {}
  virtual bool doors_open() { return false; }
  virtual bool locks_seat() { return false; }
  // A replacement contact list of {id, name} records; null keeps the usual list.
  virtual Json contacts() { return Json(); }
  virtual std::string contact_name(int) { return ""; }
  virtual void on_remote_added(int) {}
};

// The optional hook of a mode that offers only its own targets (the great escape).
class SadeceKendi {
 public:
  virtual ~SadeceKendi() = default;
  virtual bool sadece_kendi() = 0;
};
