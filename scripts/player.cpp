#include "scripts/player.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera3d.h"
#include "scripts/cell.h"
#include "scripts/model_body.h"

// Stand-in: a camera at eye height and the own body; movement, sitting and the handset reach
// come with the player controller.
Player::Player() : eng::Node3D("Player") {
  auto* cam = make_child<eng::Camera3D>("Camera");
  cam->set_position({0.0f, 1.62f, 0.0f});
  camera = cam;
  // The own body: first person, a little behind the player's origin, facing where it faces.
  auto b = std::make_unique<ModelBody>();
  b->hide_head = true;
  b->set_position({0.0f, 0.0f, 0.03f});
  body = add_child(std::move(b));
}

void Player::_ready() {}

void Player::set_look(const nlohmann::json& look) {
  if (!body) return;
  body->set_look(look);
  body->set_meta("look", body->look);
}

void Player::toggle_crouch() {
  if (seated || busy) return;
  crouched = !crouched;
}

void Player::play_emote(const std::string& id) {
  if (seated || busy || hands_full() || !body) return;
  body->play_emote(id);
}

bool Player::hands_full() const { return holding_handset; }

void Player::sit(const eng::Vec3& point, float yaw) {
  set_global_position(point);
  set_rotation({0.0f, yaw, 0.0f});
  seated = true;
}

void Player::stand(const eng::Vec3& to) {
  set_global_position(to);
  seated = false;
}

void Player::push() {}

void Player::lift_handset(Cell* cell) {
  if (!cell) return;
  holding_handset = true;
}

void Player::hang_up_handset(bool) {
  holding_handset = false;
  cord_tension = 0.0f;
}

void Player::line_tone(const std::string& id) { tone = id; }

void Player::reset_state() {
  busy = false;
  seated = false;
  crouched = false;
  if (body && !body->emote.empty()) {
    body->stop_emote();
    emote_stopped.emit();
  }
}

void Player::sars(float strength, float seconds, bool) {
  const double frac = shake_len_ > 0 ? shake_left_ / shake_len_ : 0.0;
  if (shake_left_ > 0 && strength < shake_ * frac * frac) return;
  shake_ = strength;
  shake_left_ = shake_len_ = seconds;
}

void Player::sars_yakin(const eng::Vec3& point, float strength, float seconds, float range, bool vibrate) {
  const float d = glm::length(get_global_position() - point);
  if (d >= range) return;
  sars(strength * (1.0f - d / range), seconds, vibrate);
}

void Player::_process(double delta) {
  if (shake_left_ > 0) shake_left_ = std::max(0.0, shake_left_ - delta);
  if (body && !body->emote.empty() && body->emote_t > 3.0) {
    body->stop_emote();
    emote_stopped.emit();
  }
}
