#pragma once
// The local first-person player: the camera, the headless own body and the operations the root
// scene, the cells and the modes call.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"

namespace eng {
class Camera3D;
}
class ModelBody;
class Cell;

class Player : public eng::Node3D {
 public:
  Player();

  eng::Ref<eng::Camera3D> camera;
  eng::Ref<ModelBody> body;
  eng::Vec2 move_input{0.0f};
  bool sprint = false;
  bool seated = false;
  bool crouched = false;
  bool busy = false;
  float sensitivity = 1.0f;
  bool head_bob = true;
  float cord_tension = 0.0f;
  eng::Vec3 velocity{0.0f};

  eng::Signal<> cord_snapped;
  eng::Signal<> emote_stopped;

  void set_look(const nlohmann::json& look);
  void toggle_crouch();
  void play_emote(const std::string& id);
  bool hands_full() const;
  void sit(const eng::Vec3& point, float yaw);
  void stand(const eng::Vec3& to);
  void push();
  void lift_handset(Cell* cell);
  void hang_up_handset(bool slip = false);
  void line_tone(const std::string& id);
  void reset_state();
  void sars(float strength, float seconds, bool vibrate = false);
  void sars_yakin(const eng::Vec3& point, float strength, float seconds, float range = 5.0f, bool vibrate = false);

  // The telephone sound playing on the earpiece ("" when none).
  std::string tone;
  bool holding_handset = false;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  float shake_ = 0.0f;
  double shake_left_ = 0.0, shake_len_ = 0.0;
};
