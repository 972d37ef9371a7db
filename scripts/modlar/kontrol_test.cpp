/*
 * Drives the player by injected touch events and logs how it responded, one measurement step at a
 * time. run() stores the game and its player in two static pointers, prepares the scene, and then
 * awaits the selected steps one after another, so steps never overlap. A typical step places the
 * player in the first cell, presses and drags in HUD pixels, waits for frames while the game
 * reacts, and compares positions or angles before and after. Fingers that go down in a step are
 * released in it, since the next one starts from the same shared player and HUD. The helpers
 * depend on the static pointers, so they give meaningful results only while run() is active.
 */
#include "scripts/modlar/kontrol_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/os.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "scripts/core/main.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"

using harness::metin;

// Set at the start of run() and reset at its end; the steps take no arguments and find the game
// through these two.
Main* KontrolTest::main_ = nullptr;
Player* KontrolTest::player_ = nullptr;

// run() pairs these keys with its STEPS table by index, so a key added, removed or moved here
// needs the same change there.
const std::vector<std::string> KontrolTest::ADIMLAR = {"ivme",  "bakis", "iki", "dugme", "titreme", "duvar",
                                                        "kapi",  "egil",  "sars", "olcum", "egim"};

namespace {

constexpr float DEG = eng::PI<float> / 180.0f;
// Seconds in one physics step; dividing one step's distance by it gives metres per second.
constexpr double ADIM_S = 1.0 / eng::SceneTree::PHYSICS_TICKS_PER_SECOND;

// Passes the line as an argument, not as the format, so that braces in it are printed as they are.
void yaz(const char* line) { eng::log_info("{}", line); }

// The signed difference a − b of two angles in radians, wrapped into (−π, π].
float fark(float a, float b) {
  // fmod leaves a value within one full turn of zero, so a single correction either way is enough.
  // Example: a = -3.1, b = 3.1 gives -6.2, then about 0.08, the short way round and not almost a
  // full turn.
  float d = std::fmod(a - b, 2.0f * eng::PI<float>);
  if (d > eng::PI<float>) d -= 2.0f * eng::PI<float>;
  if (d <= -eng::PI<float>) d += 2.0f * eng::PI<float>;
  return d;
}

// Drops the height, so that falling or a step in the floor does not count as walking speed.
eng::Vec2 yatay(const eng::Vec3& v) { return {v.x, v.z}; }

}  // namespace

// Pieces are compared as they stand, without trimming: "kapi,egil" selects two steps, but in
// "kapi, egil" the second piece starts with a space and matches nothing. An empty list selects no
// step.
bool KontrolTest::_secili(const std::string& adim, const std::string& key) {
  if (adim == "hepsi") return true;
  std::stringstream s(adim);
  for (std::string piece; std::getline(s, piece, ',');)
    if (piece == key) return true;
  return false;
}

// Yaw falls as the player turns right, hence the minus. With cell_yaw 0 and heading 90 the yaw is
// -π/2, which faces +x.
float KontrolTest::_yon(float cell_yaw, float heading_deg) { return cell_yaw - heading_deg * DEG; }

// With no passes the divisor becomes 1, so the line reads 0.00 s instead of dividing by zero.
std::string KontrolTest::_kapi_ozet(int passes, int walks, double total_s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[kontrol] kapi: %d/%d gecis, ort sure=%.2f sn", passes, walks,
                total_s / std::max(passes, 1));
  return buf;
}

// --- small operations --------------------------------------------------------------------------

eng::Task<void> KontrolTest::_bekle(double s) { co_await eng::seconds(s); }

eng::Vec2 KontrolTest::_vs() { return eng::root_area_size(); }

namespace {
// The HUD reads touches in its own pixels: the window's divided by the content scale.
float olcek() {
  // Falls back to 1 when there is no GUI or its scale is not positive, which leaves the points
  // unchanged.
  eng::Gui* g = eng::Gui::current();
  return g && g->get_content_scale() > 0 ? g->get_content_scale() : 1.0f;
}
}  // namespace

// Takes HUD pixels and injects window pixels: at a content scale of 2 the point (100, 50) is sent
// as (200, 100).
void KontrolTest::_dokun(int finger, eng::Vec2 p, bool pressed) {
  eng::Input::singleton().inject_touch(finger, p * olcek(), pressed);
}

// Both the point and the movement are scaled; scaling just the point would make the drag length
// depend on the content scale.
void KontrolTest::_surukle(int finger, eng::Vec2 p, eng::Vec2 rel) {
  eng::Input::singleton().inject_drag(finger, p * olcek(), rel * olcek());
}

void KontrolTest::_yer(const eng::Vec3& local, float heading) {
  Player* pl = player_;
  if (!pl) return;
  // Stops the player before moving it, so that speed left from the previous step does not carry
  // into this one.
  pl->halt();
  const Cell* c = main_ ? main_->cell_at(0) : nullptr;
  // Without a cell the identity transform is used, and `local` is then a world position.
  const eng::Transform3D cx = c ? c->get_global_transform() : eng::Transform3D();
  pl->set_global_position(cx.xform(local));
  const eng::Vec3 f = cx.basis * eng::Vec3(0.0f, 0.0f, -1.0f);
  // The cell's yaw is read back from where its -z axis points in the world: an unturned cell gives
  // f = (0, 0, -1) and atan2(0, 1) = 0.
  const float cell_yaw = c ? std::atan2(-f.x, -f.z) : 0.0f;
  pl->set_rotation(eng::Vec3(0.0f, _yon(cell_yaw, heading), 0.0f));
  pl->set_pitch(0.0f);
}

// A point in the lower left of the HUD, given as shares of its size: on a 1280 x 720 HUD it is
// about (218, 518).
eng::Vec2 KontrolTest::_joy_merkez() {
  const eng::Vec2 v = _vs();
  return {0.17f * v.x, 0.72f * v.y};
}

// The player's own velocity at this moment, unlike the speeds in the steps, which come from
// distances covered.
float KontrolTest::_hiz() { return player_ ? glm::length(yatay(player_->velocity)) : 0.0f; }

namespace {

// The player's position in the first cell's own axes.
eng::Vec3 hucrede(Main* m, Player* pl) {
  // The inverse of the placement in _yer, so results can be compared with the local coordinates a
  // step started from. Without a cell the world position is returned.
  const Cell* c = m ? m->cell_at(0) : nullptr;
  const eng::Vec3 p = pl->get_global_position();
  return c ? c->get_global_transform().affine_inverse().xform(p) : p;
}

// Finger 0 pressed at the joystick's centre and dragged straight up by a full push.
void tam_itis() {
  // Leaves finger 0 down: the walk goes on across the caller's waits until the caller releases it.
  const eng::Vec2 c = KontrolTest::_joy_merkez();
  KontrolTest::_dokun(0, c, true);
  const eng::Vec2 to = c - eng::Vec2(0.0f, KontrolTest::TAM_ITIS_PX);
  KontrolTest::_surukle(0, to, to - c);
}

void birak(int finger, eng::Vec2 at) { KontrolTest::_dokun(finger, at, false); }

// Waits for the start of the next physics step: the position then is where this frame's steps
// left the player, so that each later step's distance is one step's move.
eng::Task<eng::Vec3> adim_basi(Player* pl) {
  co_await eng::next_physics_frame();
  co_return pl->get_global_position();
}

}  // namespace

// --- the steps ---------------------------------------------------------------------------------

eng::Task<void> KontrolTest::_ivme() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 2.4f}, 0.0f);
  co_await _bekle(0.3);
  const eng::Vec2 c = _joy_merkez();
  _dokun(0, c, true);
  // The HUD needs a frame to react to the press before the joystick's place is read.
  co_await eng::next_frame();
  {
    // Without a HUD or joystick the touch point itself is printed, so equal numbers in that case
    // say nothing about the joystick.
    eng::Vec2 jc = c;
    if (Hud* h = main_->hud.get(); h && h->joy) {
      const eng::Rect2 r = h->joy->get_global_rect();
      jc = r.position + r.size * 0.5f;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "[kontrol] joystick merkezi=(%d, %d) dokunus=(%d, %d) (dinamik: ayni olmali)",
                  static_cast<int>(std::lround(jc.x)), static_cast<int>(std::lround(jc.y)),
                  static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y)));
    yaz(buf);
  }
  // A partial push of 34 pixels against the full 85, to see whether a small push gives a slower
  // walk.
  eng::Vec2 at = c - eng::Vec2(0.0f, 34.0f);
  _surukle(0, at, at - c);
  const eng::Vec3 p0 = pl->get_global_position();
  co_await _bekle(0.8);
  // An average over the whole 0.8 s, so the time spent speeding up is included and it lies below
  // the final speed.
  const float yavas = glm::length(yatay(pl->get_global_position() - p0)) / 0.8f;
  const eng::Vec2 tam = c - eng::Vec2(0.0f, TAM_ITIS_PX);
  // The movement is relative to the last point, not to the press: from 34 to 85 pixels it is 51
  // more upwards.
  _surukle(0, tam, tam - at);
  co_await _bekle(0.8);
  birak(0, tam);
  {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[kontrol] yavas itis hizi=%.2f m/sn", yavas);
    yaz(buf);
  }
  co_await _bekle(0.6);
  // Starts again from a standstill; the walk so far would spoil the time to reach full speed.
  _yer({0.0f, 0.0f, 2.4f}, 0.0f);
  co_await _bekle(0.2);
  tam_itis();
  // A second of physics steps: the first step at 90 % of the walk.
  const int n = static_cast<int>(std::lround(1.0 / ADIM_S));
  // Stays at -1 when no step within the second reaches the threshold, and is printed so.
  double t90 = -1.0;
  eng::Vec3 prev = co_await adim_basi(pl);
  for (int i = 0; i < n; ++i) {
    co_await eng::next_physics_frame();
    const eng::Vec3 now = pl->get_global_position();
    // Speed from the distance really covered in one step, so a blocked player counts as slow
    // whatever its velocity says.
    const double v = glm::length(yatay(now - prev)) / ADIM_S;
    prev = now;
    // Keeps the first hit only. The threshold is 0.9 * 2.4 = 2.16 m/s; reaching it in the loop's
    // sixth step (i = 5) gives six step lengths.
    if (t90 < 0.0 && v >= 0.9 * YURUME) t90 = (i + 1) * ADIM_S;
  }
  // Must be read before the release, which starts the braking.
  const float tam_hiz = _hiz();
  birak(0, tam);
  // The stop: the slide until the first step slower than 0.05 m/s, at most a second.
  double kayma = 0.0, durma = 0.0;
  for (int i = 0; i < n; ++i) {
    co_await eng::next_physics_frame();
    const eng::Vec3 now = pl->get_global_position();
    const double d = glm::length(yatay(now - prev));
    prev = now;
    durma = (i + 1) * ADIM_S;
    // The time counts this last slow step, the slide does not. If the player never gets that slow,
    // the time stays at the full second.
    if (d / ADIM_S < 0.05) break;
    kayma += d;
  }
  char buf[192];
  std::snprintf(buf, sizeof buf,
                "[kontrol] tam itis hizi=%.2f m/sn  %%90 hiza=%.3f sn  birakinca durma=%.3f sn kayma=%.3f m", tam_hiz,
                t90, durma, kayma);
  yaz(buf);
}

eng::Task<void> KontrolTest::_bakis() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 1.0f}, 0.0f);
  co_await _bekle(0.3);
  // The same 200 pixel drag at two sensitivities, so the two printed angles can be compared.
  for (float s : {1.0f, 2.0f}) {
    pl->sensitivity = s;
    const float y0 = pl->yaw();
    const eng::Vec2 v = _vs();
    eng::Vec2 at(0.72f * v.x, 0.45f * v.y);
    _dokun(1, at, true);
    co_await eng::next_frame();
    // Ten moves of 20 pixels, one per frame, as a real finger would deliver them rather than in
    // one jump.
    for (int i = 0; i < 10; ++i) {
      at.x += 20.0f;
      _surukle(1, at, {20.0f, 0.0f});
      co_await eng::next_frame();
    }
    birak(1, at);
    co_await _bekle(0.3);
    char buf[96];
    // Start minus end, because a drag to the right lowers the yaw; a right turn is thus printed as
    // positive.
    std::snprintf(buf, sizeof buf, "[kontrol] bakis hassasiyet=%.1f 200px -> %.1f derece", s, fark(y0, pl->yaw()) / DEG);
    yaz(buf);
  }
  pl->sensitivity = 1.0f;
}

// Finger 1 turns the view while finger 0 keeps walking: shows whether the second touch slows the
// walk or takes the joystick away.
eng::Task<void> KontrolTest::_iki_parmak() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 2.4f}, 0.0f);
  co_await _bekle(0.3);
  tam_itis();
  co_await _bekle(0.5);
  const float y0 = pl->yaw();
  const eng::Vec2 v = _vs();
  eng::Vec2 at(0.75f * v.x, 0.4f * v.y);
  _dokun(1, at, true);
  // Starts far above any walking speed, so the first measured step replaces it.
  float en_dusuk = 1e9f;
  eng::Vec3 prev = co_await adim_basi(pl);
  for (int i = 0; i < 12; ++i) {
    at.x -= 10.0f;
    _surukle(1, at, {-10.0f, 0.0f});
    co_await eng::next_physics_frame();
    const eng::Vec3 now = pl->get_global_position();
    // The wait of 0.5 s before the drag keeps the start of the walk out of this minimum.
    en_dusuk = std::min(en_dusuk, static_cast<float>(glm::length(yatay(now - prev)) / ADIM_S));
    prev = now;
  }
  birak(1, at);
  co_await _bekle(0.2);
  // Read after finger 1 has gone up and before finger 0 does, so it tells whether the joystick
  // survived the other finger's release.
  const bool hala = main_->hud && glm::length(main_->hud->move) > 0.5f;
  birak(0, _joy_merkez() - eng::Vec2(0.0f, TAM_ITIS_PX));
  char buf[160];
  // End minus start here, the other way round from _bakis, because this drag goes left and raises
  // the yaw.
  std::snprintf(buf, sizeof buf, "[kontrol] iki parmak: donus=%.1f derece  yururken en dusuk hiz=%.2f  joystick hala=%s",
                fark(pl->yaw(), y0) / DEG, en_dusuk, hala ? "true" : "false");
  yaz(buf);
  co_await _bekle(0.5);
}

// Shows whether a drag that begins on a button still turns the view. A missing or hidden button
// gets its own line and is passed over.
eng::Task<void> KontrolTest::_dugme() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 1.0f}, 0.0f);
  co_await _bekle(0.3);
  Hud* h = main_->hud.get();
  const std::pair<const char*, eng::Button*> buttons[] = {
      {"crouch_btn", h ? h->crouch_btn.get() : nullptr},
      {"emote_btn", h ? h->emote_btn.get() : nullptr},
      {"action_btn", h ? h->action_btn.get() : nullptr},
  };
  for (const auto& [name, b] : buttons) {
    char buf[160];
    if (!b || !b->is_visible_in_tree()) {
      std::snprintf(buf, sizeof buf, "[kontrol] dugme %s gorunmuyor", name);
      yaz(buf);
      continue;
    }
    const float y0 = pl->yaw(), p0 = pl->pitch();
    const eng::Rect2 r = b->get_global_rect();
    eng::Vec2 at = r.position + r.size * 0.5f;
    _dokun(1, at, true);
    co_await eng::next_frame();
    for (int i = 0; i < 8; ++i) {
      // Eight moves make 120 pixels left and 48 down from the button's centre, so both yaw and
      // pitch have something to show.
      at += eng::Vec2(-15.0f, 6.0f);
      _surukle(1, at, {-15.0f, 6.0f});
      co_await eng::next_frame();
    }
    co_await _bekle(0.15);
    std::snprintf(buf, sizeof buf, "[kontrol] dugme %s ustunde surukleme: donus=%.2f derece egim=%.2f derece", name,
                  fark(y0, pl->yaw()) / DEG, (pl->pitch() - p0) / DEG);
    yaz(buf);
    birak(1, at);
    co_await _bekle(0.2);
    // Undo what the button itself did.
    if (pl->crouched) pl->toggle_crouch();
    if (h && h->emote_panel && h->emote_panel->is_visible()) h->emote_panel->hide();
    co_await _bekle(0.3);
  }
}

eng::Task<void> KontrolTest::_titreme() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 1.0f}, 0.0f);
  co_await _bekle(0.3);
  const eng::Vec2 v = _vs();
  eng::Vec2 at(0.7f * v.x, 0.45f * v.y);
  _dokun(1, at, true);
  co_await eng::next_frame();
  // Finger movement per frame in pixels; 0 stands for a frame without a touch event. Three rounds
  // of the ten entries give the 30 frames in the printed line, nine of them without movement.
  static constexpr int DESEN[] = {14, 0, 22, 6, 0, 18, 10, 0, 24, 4};
  std::vector<double> turns;
  for (int k = 0; k < 3; ++k)
    for (int px : DESEN) {
      const float y0 = pl->yaw();
      if (px > 0) {
        at.x += static_cast<float>(px);
        _surukle(1, at, {static_cast<float>(px), 0.0f});
      }
      co_await eng::next_frame();
      // One turn per rendered frame, so the spread tells how evenly the view moves under uneven
      // input.
      turns.push_back(fark(y0, pl->yaw()) / DEG);
    }
  birak(1, at);
  for (int i = 0; i < 10; ++i) co_await eng::next_frame();
  double sum = 0.0;
  int still = 0;
  for (double t : turns) {
    sum += t;
    // Adds 1 for a frame that turned by less than 0.05 degrees to the right; a turn to the left
    // counts too, being negative.
    still += t < 0.05;
  }
  const double mean = sum / static_cast<double>(turns.size());
  double var = 0.0;
  for (double t : turns) var += (t - mean) * (t - mean);
  const double sd = std::sqrt(var / static_cast<double>(turns.size()));
  char buf[192];
  std::snprintf(buf, sizeof buf,
                "[kontrol] duzensiz dokunma: kare basi donus ort=%.2f sapma=%.2f derece  donmeyen kare=%d/30  "
                "(sapma/ort=%.2f)",
                mean, sd, still, sd / std::max(mean, 0.001));
  // The spread divided by the mean compares runs with different total turns; the lower bound of
  // 0.001 keeps a view that never moved from dividing by zero.
  yaz(buf);
  co_await _bekle(0.3);
}

// Walks the player along a jointed wall at three angles, looking for steps where it catches
// instead of sliding.
eng::Task<void> KontrolTest::_duvar() {
  Player* pl = player_;
  Cell* cell = main_->cell_at(0);
  eng::Node3D* host = cell ? static_cast<eng::Node3D*>(cell) : static_cast<eng::Node3D*>(main_);
  // One thin wall 2.4 m long along z, of three pieces meeting at z = 1.8 and z = 1.0.
  auto* wall = host->make_child<eng::Node3D>("KontrolDuvar");
  // Each box is 0.8 m long, so the centres 0.8 m apart make the ends touch. The near face is at x
  // = 0.35 - 0.05 = 0.30.
  for (float z : {2.2f, 1.4f, 0.6f}) {
    auto* b = wall->make_child<eng::StaticBody3D>();
    b->set_position(eng::Vec3(0.35f, 1.0f, z));
    b->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(eng::Vec3(0.1f, 2.0f, 0.8f)));
  }
  const int steps = static_cast<int>(std::lround(1.0 / ADIM_S));
  for (int heading : {30, 10, 60}) {
    _yer({-0.05f, 0.0f, 2.4f}, static_cast<float>(heading));
    co_await _bekle(0.2);
    tam_itis();
    const float z0 = hucrede(main_, pl).z;
    int stuck = 0;
    eng::Vec3 prev = co_await adim_basi(pl);
    for (int i = 0; i < steps; ++i) {
      co_await eng::next_physics_frame();
      const eng::Vec3 now = pl->get_global_position();
      const double v = glm::length(yatay(now - prev)) / ADIM_S;
      prev = now;
      // The first 16 steps are left out because the player is still speeding up then and would be
      // counted as stuck.
      if (i >= 16 && v < 0.25) ++stuck;
    }
    birak(0, _joy_merkez() - eng::Vec2(0.0f, TAM_ITIS_PX));
    const eng::Vec3 end = hucrede(main_, pl);
    char buf[192];
    std::snprintf(buf, sizeof buf,
                  "[kontrol] duvar %d derece: 1 sn'de duvar boyunca %.2f m (ideal ~%.2f), takilan kare=%d, x=%.2f", heading,
                  z0 - end.z, YURUME * std::cos(heading * DEG), stuck, end.x);
    // The ideal is the part of the walk that runs along the wall: at 30 degrees 2.4 * cos 30° is
    // about 2.08 m in the second.
    yaz(buf);
    co_await _bekle(0.4);
  }
  const auto gone = host->remove_child(wall);  // freed here, before the door walks
  co_await eng::next_physics_frame();
}

// Sends the player through the doorway from five offsets at three angles, 15 walks in all, and
// needs the door that run() opened.
eng::Task<void> KontrolTest::_kapi() {
  Player* pl = player_;
  const int limit = static_cast<int>(std::lround(2.5 / ADIM_S));
  int passes = 0, walks = 0;
  double total = 0.0;
  for (float z : {0.12f, 0.25f, 0.5f, 0.75f, 0.88f})
    for (int a : {78, 90, 102}) {
      ++walks;
      const float ar = a * DEG;
      // Shifts the start so that the straight path crosses z at x = 2.1, whatever the angle. For z
      // = 0.5 and 78 degrees the shift is 1.1 * 0.213 = 0.23, so the walk starts at z = 0.73.
      _yer({1.0f, 0.0f, z + 1.1f * std::cos(ar) / std::sin(ar)}, static_cast<float>(a));
      co_await eng::next_physics_frame();
      tam_itis();
      co_await adim_basi(pl);
      bool passed = false;
      int i = 0;
      // A walk passes once x exceeds 2.7 in the cell's axes, and fails after 2.5 s of physics
      // steps.
      while (i < limit) {
        co_await eng::next_physics_frame();
        ++i;
        if (hucrede(main_, pl).x > 2.7f) {
          passed = true;
          break;
        }
      }
      birak(0, _joy_merkez() - eng::Vec2(0.0f, TAM_ITIS_PX));
      if (passed) {
        ++passes;
        // Only successful walks add time; the average would otherwise be pulled up by the 2.5 s
        // limit.
        total += i * ADIM_S;
      } else {
        const eng::Vec3 e = hucrede(main_, pl);
        char buf[128];
        std::snprintf(buf, sizeof buf, "[kontrol] kapi takildi: z=%.2f aci=%d -> (%.2f, %.2f)", z, a, e.x, e.z);
        yaz(buf);
      }
    }
  yaz(_kapi_ozet(passes, walks, total).c_str());
}

eng::Task<void> KontrolTest::_egil() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 2.4f}, 0.0f);
  co_await _bekle(0.3);
  tam_itis();
  co_await _bekle(0.4);
  // Eye height plus the camera's own offset, so a jump in either of them shows up in the sum.
  auto goz = [pl] { return pl->eye() + (pl->camera ? pl->camera->get_position().y : 0.0f); };
  const float before = goz();
  pl->toggle_crouch();
  float prev = before, jump = 0.0f;
  for (int i = 0; i < 40; ++i) {
    co_await eng::next_frame();
    const float now = goz();
    // The largest change between two rendered frames: a smooth crouch spreads the height over many
    // frames, a sudden one puts it into a single frame.
    jump = std::max(jump, std::abs(now - prev));
    prev = now;
  }
  birak(0, _joy_merkez() - eng::Vec2(0.0f, TAM_ITIS_PX));
  char buf[160];
  std::snprintf(buf, sizeof buf, "[kontrol] egilme (yururken): goz %.2f -> %.2f, kare basi en buyuk sicrama=%.3f m", before,
                prev, jump);
  yaz(buf);
  // Stands the player up again for the steps that follow.
  pl->toggle_crouch();
  co_await _bekle(0.6);
}

eng::Task<void> KontrolTest::_sars() {
  Player* pl = player_;
  pl->sars(0.12f, 0.6f);
  float most = 0.0f;
  eng::Camera3D* cam = pl->camera.get();
  for (int i = 0; i < 50; ++i) {
    co_await eng::next_frame();
    // The peak is taken over 50 frames; the offsets printed afterwards tell whether the camera has
    // come back to rest.
    if (cam) most = std::max(most, std::abs(cam->h_offset) + std::abs(cam->v_offset));
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "[kontrol] sars(0.12, 0.6): en buyuk kayma=%.3f, sonra h=%.4f v=%.4f", most,
                cam ? cam->h_offset : 0.0f, cam ? cam->v_offset : 0.0f);
  yaz(buf);
}

eng::Task<void> KontrolTest::_olcum() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 1.0f}, 0.0f);
  co_await _bekle(0.3);
  pl->move_input = eng::Vec2(0.0f);
  // All within this one frame: the costs hold no rendering. The real clock, since the game's own
  // may stand still inside a frame.
  constexpr double DT = 1.0 / 60.0;
  std::uint64_t t0 = eng::real_ticks_usec();
  for (int i = 0; i < 3000; ++i) pl->frame_step(DT);
  const double kare = static_cast<double>(eng::real_ticks_usec() - t0) / 3000.0;
  // Taken after the first loop, so what the first calls allocate once is not counted as growth.
  // The differences cover the look loop and the movement loop.
  const std::int64_t mem0 = eng::OS::singleton().get_static_memory_usage();
  const std::int64_t obj0 = static_cast<std::int64_t>(eng::Object::live_count());
  t0 = eng::real_ticks_usec();
  for (int i = 0; i < 3000; ++i) {
    // A small turn before every call makes the frame step handle a changing view, for comparison
    // with the idle cost above.
    pl->look({0.3f, 0.0f});
    pl->frame_step(DT);
  }
  const double bakisla = static_cast<double>(eng::real_ticks_usec() - t0) / 3000.0;
  pl->set_physics_process(false);
  t0 = eng::real_ticks_usec();
  for (int i = 0; i < 600; ++i) {
    // The sideways input sways so that the movement changes direction instead of repeating one
    // straight push.
    pl->move_input = eng::Vec2(0.3f * std::sin(0.05f * static_cast<float>(i)), -0.5f);
    pl->move_step(DT);
  }
  const double hareket = static_cast<double>(eng::real_ticks_usec() - t0) / 600.0;
  pl->set_physics_process(true);
  pl->move_input = eng::Vec2(0.0f);
  const std::int64_t dobj = static_cast<std::int64_t>(eng::Object::live_count()) - obj0;
  const std::int64_t dmem = eng::OS::singleton().get_static_memory_usage() - mem0;
  char buf[224];
  std::snprintf(buf, sizeof buf,
                "[kontrol] maliyet: _process=%.1f us, bakisla=%.1f us, _physics_process=%.1f us; nesne farki=%lld "
                "bellek farki=%lld bayt",
                kare, bakisla, hareket, static_cast<long long>(dobj), static_cast<long long>(dmem));
  yaz(buf);
  co_await _bekle(0.3);
}

eng::Task<void> KontrolTest::_egim() {
  Player* pl = player_;
  _yer({0.0f, 0.0f, 0.6f}, 0.0f);
  co_await _bekle(0.3);
  const eng::Vec2 v = _vs();
  eng::Vec2 at(0.7f * v.x, 0.2f * v.y);
  _dokun(1, at, true);
  // Twenty moves of 30 pixels, 600 in all, starting high on the HUD to leave room for the drag.
  for (int i = 0; i < 20; ++i) {
    at.y += 30.0f;
    _surukle(1, at, {0.0f, 30.0f});
    co_await eng::next_frame();
  }
  birak(1, at);
  co_await _bekle(0.5);
  char buf[96];
  std::snprintf(buf, sizeof buf, "[kontrol] asagi bakis siniri=%.1f derece", pl->pitch() / DEG);
  yaz(buf);
}

// --- the run -----------------------------------------------------------------------------------

eng::Task<void> KontrolTest::run(Main* m, harness::Args a) {
  main_ = m;
  player_ = m->player.get();
  // The steps use the player without checking it, so nothing may start without one.
  if (!player_) co_return;
  m->solo_ring_wait = 1000;
  // A measuring run asks no one for updates: a phone build's update check would reach outside.
  if (eng::SceneTree* tree = m->get_tree(); tree && tree->get_root())
    if (eng::Node* g = tree->get_root()->find_child("Guncelleme", false)) {
      const auto gone = tree->get_root()->remove_child(g);
    }
  if (m->hud) m->hud->show();
  if (Cell* c = m->cell_at(0)) c->set_door(true, true);
  co_await _bekle(0.8);
  // Only the presence of the argument matters, not its value. The three settings are written to
  // the player and hold for all steps of the run.
  const bool eski = a.count("eski") > 0;
  if (eski && player_) {
    player_->wall_min_slide_angle = 15.0f * DEG;
    player_->safe_margin = 0.001f;
    player_->floor_snap_length = 0.1f;
  }
  eng::log_info("[kontrol] surum: {}", eski ? "eski carpisma ayari" : "yeni");
  const std::string adim = metin(a, "adim", "hepsi");
  using Step = eng::Task<void> (*)();
  // Same order as ADIMLAR: the key at index i selects the function at index i.
  static const Step STEPS[] = {_ivme, _bakis, _iki_parmak, _dugme, _titreme, _duvar,
                               _kapi, _egil,  _sars,       _olcum, _egim};
  for (std::size_t i = 0; i < ADIMLAR.size(); ++i) {
    if (!_secili(adim, ADIMLAR[i])) continue;
    // The steps hold a raw player pointer, so it is compared with the game's current one before
    // each step.
    if (!m->player || m->player.get() != player_) break;  // the player went away under the run
    co_await STEPS[i]();
  }
  // Cleared so that no pointer to the game or its player outlives the run.
  main_ = nullptr;
  player_ = nullptr;
}
