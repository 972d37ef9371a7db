// The fuse box's frame step, rope physics, effects and drawing. Ropes and sparks step at most
// 1/30 s a frame and clocks at most 0.25 s, so a long frame cannot throw a cable across the box.
// The static parts live in a cached image that the shake only moves.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/math_constants.h"
#include "engine/core/i18n.h"
#include "engine/render/image.h"
#include "engine/ui/raster.h"
#include "scripts/round/devre_box.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr float PI = eng::PI<float>;

// A child that draws through a callback: the cached background and the moving front.
class Katman : public eng::Control {
 public:
  std::function<void(eng::CanvasItem&)> painter;
  std::shared_ptr<eng::Texture> image;

 protected:
  void _draw() override {
    if (image) draw_texture_rect(image, eng::Rect2(Vec2(0, 0), get_size()), false);
    if (painter) painter(*this);
  }
};

// k is the share of the way to black, with alpha kept: a channel of 0.5 with k = 0.6 becomes 0.2.
// lighter below does the same towards white.
Color darker(const Color& c, float k) { return Color(c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a); }
Color lighter(const Color& c, float k) {
  return Color(c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a);
}
// Multiplies the existing alpha rather than replacing it, so fades stack on a colour that is
// already translucent.
Color alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, c.a * a); }

// The layer callbacks set this before calling the _draw_ and _paint_ helpers and clear it
// afterwards. The helpers dereference it without a check, so they must not be called outside such
// a callback.
eng::CanvasItem* g_c = nullptr;  // the item being painted (main thread, inside one paint)

// A vector of almost zero length has no direction, so it yields the unit vector to the right
// instead of dividing by zero.
Vec2 norm(Vec2 v) {
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : Vec2(1, 0);
}

}  // namespace

// --- transform -----------------------------------------------------------------------------------

float DevreBox::scale() const {
  // Takes the tighter of the two ratios so the box plus its margins fits in both directions. A
  // control with no size gives 0, which to_design has to guard against.
  const Vec2 sz = get_size();
  return std::min(sz.x / (W + MARGIN_X), sz.y / (H + MARGIN_Y));
}

// Centres the bare W by H box, so whatever the scale leaves over is split evenly on both sides.
Vec2 DevreBox::origin() const { return (get_size() - Vec2(W, H) * scale()) * 0.5f; }

// Exact inverse of to_screen, including the shake, so a point on the control maps to the part
// drawn under it even while the box is shaking. With a zero scale the input comes back unchanged
// to avoid the division.
Vec2 DevreBox::to_design(Vec2 local) const {
  const float s = scale();
  if (s <= 0) return local;
  return (local - origin() - shake_off) / s;
}

// The shake is added after scaling, so shake_off is in control pixels and not in design units.
Vec2 DevreBox::to_screen(Vec2 d) const { return origin() + shake_off + d * scale(); }

// --- effects -------------------------------------------------------------------------------------

void DevreBox::_burst(Vec2 p, int n, const Color& col, float speed) {
  for (int k = 0; k < n; ++k) {
    const float a = static_cast<float>(_rng.randf_range(0, 2 * PI));
    // Speeds spread from a quarter of the given speed to the full value, which fills the burst
    // instead of forming a ring.
    const float sp = speed * static_cast<float>(_rng.randf_range(0.25, 1.0));
    Spark s;
    s.p = p;
    s.v = Vec2(std::cos(a), std::sin(a)) * sp;
    s.life = static_cast<float>(_rng.randf_range(0.25, 0.6));
    s.col = col;
    s.w = static_cast<float>(_rng.randf_range(2, 4));
    _sparks.push_back(s);
  }
}

void DevreBox::_glass(Vec2 p) {
  for (int k = 0; k < 14; ++k) {
    Spark s;
    s.p = p;
    // The vertical speed starts negative, which is upwards here, so shards jump first and then
    // fall under the gravity that step adds.
    s.v = Vec2(static_cast<float>(_rng.randf_range(-260, 260)), static_cast<float>(_rng.randf_range(-380, -60)));
    s.life = static_cast<float>(_rng.randf_range(0.5, 0.9));
    s.col = Color(0.85f, 0.95f, 1.0f, 0.9f);
    s.w = 5;
    s.glass = true;
    _sparks.push_back(s);
  }
}

// A fuse gives 5 puffs from one point that rise slowly and last up to 2 s. The other case gives 6
// larger, faster and shorter ones scattered around p.
void DevreBox::_puffs(Vec2 p, bool fuse) {
  for (int k = 0; k < (fuse ? 5 : 6); ++k) {
    Smoke m;
    if (fuse) {
      m.p = p;
      m.v = Vec2(static_cast<float>(_rng.randf_range(-25, 25)), static_cast<float>(_rng.randf_range(-70, -40)));
      m.life = static_cast<float>(_rng.randf_range(1.2, 2.0));
      m.r = static_cast<float>(_rng.randf_range(14, 26));
    } else {
      m.p = p + Vec2(static_cast<float>(_rng.randf_range(-20, 20)), static_cast<float>(_rng.randf_range(-10, 10)));
      m.v = Vec2(static_cast<float>(_rng.randf_range(-30, 30)), static_cast<float>(_rng.randf_range(-90, -50)));
      m.life = static_cast<float>(_rng.randf_range(0.9, 1.5));
      m.r = static_cast<float>(_rng.randf_range(18, 34));
    }
    _smoke.push_back(m);
  }
}

void DevreBox::_yazi(const std::string& t, Vec2 p, const Color& col, int fs) {
  // The text is translated once, when it is queued. The current clock becomes its start time, from
  // which step, hint_text and _draw_texts work out its age.
  _yazilar.push_back(Yazi{eng::tr(t), p, clock, col, fs});
}

// --- the frame step ------------------------------------------------------------------------------

void DevreBox::_process(double delta) { step(delta); }

void DevreBox::step(double delta) {
  // A frame of 0.5 s moves the clocks by 0.25 s but the ropes and sparks by only 1/30 s, so rt and
  // dt must not be swapped below.
  const float rt = static_cast<float>(std::min(delta, 0.25));
  const float dt = static_cast<float>(std::min(delta, 1.0 / 30.0));
  clock += rt;
  idle += rt;
  // The door goes from 0 to 1 in half a second and stays at 1, the value that hint_text and
  // _draw_door test for fully open.
  door = std::min(1.0f, door + rt / 0.5f);
  shake = std::max(0.0f, shake - rt);
  flash = std::max(0.0f, flash - 3.5f * rt);
  // A negative power or banner means that its timer has not started. The banner < 0 test makes the
  // flash and banner fire once, 0.9 s into the power-up, instead of restarting each frame.
  if (power >= 0) {
    power += rt;
    if (power > 0.9f && banner < 0) {
      banner = 0;
      flash = 0.45f;
      flash_col = Color(1, 0.95f, 0.7f);
    }
  }
  if (banner >= 0) banner += rt;
  // The lever springs back unless held, repaired, or waiting on a pull.
  if (!_lever_drag && status != "tamir") {
    // _lever_sent holds the clock time of a pull, with 0 meaning none. After 3 s without a repair
    // the pull is dropped and the lever falls back at 5 units a second, so a full throw takes 0.2
    // s.
    if (_lever_sent != 0 && clock - _lever_sent > 3) _lever_sent = 0;
    if (_lever_sent == 0) lever = std::max(0.0f, lever - 5 * rt);
  }
  // Must run before the ropes, since _step_rope pulls the dragged plug to the hovered socket. The
  // test point is KALDIR above the pointer, the same lift the dragged plug gets, and -1 means no
  // socket.
  _hover = _drag >= 0 ? _socket_at(_pointer - Vec2(0, KALDIR), MIKNATIS_R) : -1;
  for (int i = 0; i < rows(); ++i) _step_rope(i, dt);
  for (Spark& s : _sparks) {
    s.age += dt;
    s.v.y += 1500 * dt;
    s.v *= 0.985f;
    s.p += s.v * dt;
  }
  // Removing expired sparks here, before drawing, keeps age / life below 1 in _draw_effects, so
  // the fade there cannot go negative. The smoke below relies on the same order.
  _sparks.erase(std::remove_if(_sparks.begin(), _sparks.end(), [](const Spark& s) { return s.age >= s.life; }),
                _sparks.end());
  for (Smoke& m : _smoke) {
    m.age += dt;
    m.p += m.v * dt;
  }
  _smoke.erase(std::remove_if(_smoke.begin(), _smoke.end(), [](const Smoke& m) { return m.age >= m.life; }),
               _smoke.end());
  // Copied to a local so the lambda can capture it by value. The 1.3 s limit matches the end of
  // the fade in _draw_texts, 0.7 s held plus 0.6 s fading, and hint_text uses the same figure.
  const float now = clock;
  _yazilar.erase(std::remove_if(_yazilar.begin(), _yazilar.end(), [now](const Yazi& y) { return now - y.t0 > 1.3f; }),
                 _yazilar.end());
  // The chance scales with the step so the rate stays at about three bursts a second: at 60 frames
  // a second it is 0.05 per frame.
  if (status == "kilit" && _rng.randf() < 3 * dt)
    _burst(socket_pos(static_cast<int>(_rng.randi_range(0, 3))), 6, Color(1, 0.7f, 0.3f), 240);
  // The jitter shrinks as the timer runs down: with shake at 0.5 the offset is at most 11 pixels
  // on either axis. At zero it is set to exactly (0, 0) so the box comes to rest in place.
  shake_off = shake > 0 ? Vec2(static_cast<float>(_rng.randf_range(-22, 22)),
                              static_cast<float>(_rng.randf_range(-22, 22))) * shake
                        : Vec2(0, 0);
  // Comes after shake_off is chosen, because this places the background layer by it. The front
  // layer adds the same offset through to_screen, and the two must agree or the parts would slide
  // apart.
  _refresh_layers();
  queue_redraw();
}

// Moves the plug end first, by one of three rules, then lets the rope points follow: a Verlet move
// under gravity, then repeated length corrections between the fixed anchor and the new end.
void DevreBox::_step_rope(int i, float dt) {
  const std::string& w = wires[i];
  Rope& r = _ropes[w];
  const Vec2 a = anchor(i);
  const bool conn = is_connected(w);
  const bool pend = _pending && _pending->first == w;
  const bool dragged = _drag == i;
  int target = -1;
  if (conn && (*connected)[w].is_string()) target = socket_of((*connected)[w].get<std::string>());
  // A pending plug overrides the recorded connection, so the cable goes to the socket just tried.
  // _draw_cable chooses its target in the same order.
  if (pend) target = socket_of(_pending->second);
  if (target >= 0) {
    // Exponential easing covers the same share of the distance per unit of time whatever the frame
    // rate. At 1/60 s the factor is 1 - exp(-0.5), about 0.39 of the remaining gap.
    r.end += (socket_pos(target) - r.end) * (1 - std::exp(-30 * dt));
    // Cleared so that a plug let go later starts its swing from rest instead of with an old speed.
    r.vel = Vec2(0, 0);
  } else if (dragged) {
    // Over a socket the end snaps to it. Otherwise the end is set back along the plug so that a
    // point 0.45 of its length from the cable sits at the lifted pointer.
    const Vec2 goal = _hover >= 0 ? socket_pos(_hover) : _pointer + Vec2(0, -KALDIR) - r.dir * (PLUG_LEN * 0.45f);
    r.end += (goal - r.end) * (1 - std::exp((_hover >= 0 ? -34.0f : -24.0f) * dt));
    r.vel = Vec2(0, 0);
  } else {
    // A damped spring towards the rest place. Velocity is updated before position, which keeps the
    // motion stable, and the damping of 7 is well under the critical value of about 19 for
    // stiffness 90, so the plug swings past a little before settling.
    r.vel += (rest(i) - r.end) * 90.0f * dt;
    r.vel *= std::exp(-7 * dt);
    r.end += r.vel * dt;
  }
  // Applies to all three cases above, so neither a drag nor a spring overshoot takes the plug end
  // closer than 34 units to the edge of the box.
  r.end.x = std::clamp(r.end.x, 34.0f, W - 34);
  r.end.y = std::clamp(r.end.y, 34.0f, H - 34);
  // The length is worked out anew from the current span, with 4.5% plus 14 units of slack, so the
  // cable sags a little at any reach. A span of 400 gives 432, and spans under about 44 use the
  // minimum of 60.
  const float len = std::max(glm::length(r.end - a) * 1.045f + 14, 60.0f);
  const float seg = len / (N - 1);
  const Vec2 g(0, 1800 * dt * dt);
  // True when the plug is free and has nearly stopped. While it still swings, the last stretch of
  // rope is left to follow the motion.
  const bool loose = !conn && !dragged && !pend && glm::length(r.vel) < 60;
  // Speed is implied by the difference between the current and previous positions, damped to 94% a
  // step. The old position must be saved before it is overwritten. Both end points are skipped
  // because they are pinned below.
  for (int k = 1; k < N - 1; ++k) {
    const Vec2 p = r.pts[k];
    r.pts[k] = p + (p - r.prev[k]) * 0.94f + g;
    r.prev[k] = p;
  }
  const Vec2 rest_dir(0.985f, 0.17f);
  // One correction disturbs its neighbours, so the pass is repeated to let the error spread out
  // along the rope. Fewer passes would make the cable look stretchy.
  for (int pass = 0; pass < 14; ++pass) {
    r.pts[0] = a;
    r.pts[N - 1] = r.end;
    // Pulls the second point straight out to the right of the anchor so the cable leaves its gland
    // level instead of drooping at once.
    r.pts[1] += (a + Vec2(seg, 0) - r.pts[1]) * 0.5f;
    // Holds the last stretch close to a nearly level line, so an idle plug lies with a slight
    // downward tilt instead of hanging.
    if (loose) r.pts[N - 2] += (r.end - rest_dir * seg - r.pts[N - 2]) * 0.5f;
    for (int k = 0; k < N - 1; ++k) {
      const Vec2 d = r.pts[k + 1] - r.pts[k];
      const float l = glm::length(d);
      // Two points on the same spot give no direction to push in, and dividing by their distance
      // would spoil the rope with invalid numbers.
      if (l < 0.001f) continue;
      // Half of the length error goes to each point: with seg 20 and a distance of 30, both move 5
      // units closer. The pinned ends take no share, so their neighbour closes the gap over later
      // passes.
      const Vec2 m = d * ((l - seg) / l * 0.5f);
      if (k != 0) r.pts[k] += m;
      if (k + 1 != N - 1) r.pts[k + 1] -= m;
    }
  }
  r.pts[0] = a;
  r.pts[N - 1] = r.end;
  // Measured over two segments so that jitter in the last one does not shake the plug. The
  // direction turns 35% of the way each step, and a span of 1 unit or less keeps the old one.
  const Vec2 v = r.end - r.pts[N - 3];
  if (glm::length(v) > 1) r.dir = norm(r.dir + (norm(v) - r.dir) * 0.35f);
}

// A Catmull-Rom curve with three samples a segment, which passes through the rope points
// themselves since t = 0 gives p1. At both ends the missing neighbour is replaced by the end
// point, and the last point is added separately because t stops at 2/3.
std::vector<Vec2> DevreBox::_smooth(const std::array<Vec2, N>& p) {
  std::vector<Vec2> out;
  out.reserve(3 * (N - 1) + 1);
  for (int k = 0; k < N - 1; ++k) {
    const Vec2 p0 = p[std::max(k - 1, 0)], p1 = p[k], p2 = p[k + 1], p3 = p[std::min(k + 2, N - 1)];
    for (int s = 0; s < 3; ++s) {
      const float t = s / 3.0f, t2 = t * t, t3 = t2 * t;
      out.push_back(0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                            (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3));
    }
  }
  out.push_back(p[N - 1]);
  return out;
}

// --- drawing -------------------------------------------------------------------------------------

void DevreBox::_dx(Vec2 p, float rot, float sc) {
  const float s = scale();
  g_c->draw_set_transform(to_screen(p), rot, Vec2(s * sc));
}

void DevreBox::_make_layers() {
  auto* bg = make_child<Katman>();
  bg->set_name("arka");
  bg->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The cached image holds translucent shapes already blended into it, so its colours are
  // composited as premultiplied by alpha.
  bg->set_blend_mode(eng::CanvasBlend::PREMULT_ALPHA);
  _bg_layer = bg;
  auto* front = make_child<Katman>();
  front->set_name("on");
  front->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The order here is the stacking order. Moving a call changes what covers what, for example the
  // effects being drawn after the dimming so sparks stay bright over a burnt box.
  front->painter = [this](eng::CanvasItem& c) {
    g_c = &c;
    _draw_fuses();
    _draw_lamp();
    _draw_sockets();
    _draw_lever();
    _draw_hint();
    // Cables go in three passes, connected, then loose, then the one being dragged, so the cable
    // in hand is on top of the rest.
    for (int i = 0; i < rows(); ++i)
      if (is_connected(wires[i])) _draw_cable(i);
    for (int i = 0; i < rows(); ++i)
      if (!is_connected(wires[i]) && i != _drag) _draw_cable(i);
    if (_drag >= 0) _draw_cable(_drag);
    if (status == "kilit") {
      _dx(Vec2(0, 0));
      c.draw_rect(eng::Rect2(Vec2(FRAME, FRAME), Vec2(W - 2 * FRAME, H - 2 * FRAME)), Color(0.04f, 0.02f, 0, 0.38f));
    }
    _draw_effects();
    _draw_door();
    _draw_close();
    // Back to plain control pixels, so the flash covers the whole control and neither scales nor
    // shakes with the box.
    c.draw_set_transform(Vec2(0, 0));
    if (flash > 0) c.draw_rect(eng::Rect2(Vec2(0, 0), get_size()), alpha(flash_col, flash * 0.55f));
    _draw_texts();
    g_c = nullptr;
  };
  _front_layer = front;
}

void DevreBox::_refresh_layers() {
  const Vec2 sz = get_size();
  // Below one pixel the integer image size would be zero, so the old cache is kept until the
  // control has a real size.
  if (sz.x < 1 || sz.y < 1) return;
  const float s = scale();
  const Vec2 o = origin();
  auto* bg = static_cast<Katman*>(_bg_layer.get());
  auto* front = static_cast<Katman*>(_front_layer.get());
  // Only a change of size, scale or origin renders the background again. The wires, their colours
  // and the textures are baked in too, so code that changes them has to make one of these saved
  // values differ.
  if (sz != _bg_size || s != _bg_scale || o != _bg_origin) {
    _bg_size = sz;
    _bg_scale = s;
    _bg_origin = o;
    Katman painter;
    painter.set_size(sz);
    painter.painter = [this](eng::CanvasItem& c) {
      g_c = &c;
      // to_screen adds the shake, and the finished layer is moved by it as well. Painting with the
      // offset at zero avoids freezing one random jolt into the cached image.
      const Vec2 keep = shake_off;
      shake_off = Vec2(0, 0);
      _paint_bg();
      shake_off = keep;
      g_c = nullptr;
    };
    // The temporary painter lives only for this call, which runs its callback at once to fill the
    // image.
    eng::Image img = eng::render_to_image(&painter, static_cast<int>(sz.x), static_cast<int>(sz.y));
    _bg = eng::ImageTexture::create(std::move(img));
    if (bg) bg->image = _bg;
    ++background_renders;
  }
  if (bg) {
    bg->set_size(sz);
    bg->set_position(shake_off);
    bg->queue_redraw();
  }
  if (front) {
    front->set_size(sz);
    front->queue_redraw();
  }
}

// The box itself paints only the dark backdrop. It ignores shake_off, so the backdrop stays still
// and no edge shows while the box moves.
void DevreBox::_draw() {
  const Vec2 sz = get_size();
  if (sz.x > 0 && sz.y > 0) draw_rect(eng::Rect2(Vec2(0, 0), sz), Color(0, 0, 0, 0.82f));
}

// Runs only when the cache is rebuilt, so nothing that depends on status, clock or drag state
// belongs here. Such parts go into the front layer's painter.
void DevreBox::_paint_bg() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  // The box body: dark green metal with soft corners, bolts and an inner shade.
  c.draw_rect(eng::Rect2(Vec2(-6, -4), Vec2(W + 12, H + 14)), Color(0, 0, 0, 0.45f));
  c.draw_rect(eng::Rect2(Vec2(0, 0), Vec2(W, H)), Color::html("#24402c"));
  c.draw_rect(eng::Rect2(Vec2(4, 4), Vec2(W - 8, H - 8)), Color::html("#2e5238"), false, 3);
  // Looked up with find, so a missing texture selects the plain fallback and adds no empty entry
  // to the map.
  const auto zemin = _tex.find("zemin");
  const eng::Rect2 inner(Vec2(FRAME, FRAME), Vec2(W - 2 * FRAME, H - 2 * FRAME));
  if (zemin != _tex.end()) c.draw_texture_rect(zemin->second, inner, false, Color(0.92f, 0.95f, 0.9f));
  else c.draw_rect(inner, Color::html("#1a2a20"));
  c.draw_rect(eng::Rect2(Vec2(FRAME, FRAME), Vec2(W - 2 * FRAME, 18)), Color(0, 0, 0, 0.28f));
  c.draw_rect(eng::Rect2(Vec2(FRAME, FRAME), Vec2(14, H - 2 * FRAME)), Color(0, 0, 0, 0.2f));
  c.draw_rect(eng::Rect2(Vec2(W - FRAME - 14, FRAME), Vec2(14, H - 2 * FRAME)), Color(0, 0, 0, 0.2f));
  for (Vec2 b : {Vec2(12, 12), Vec2(W - 12, 12), Vec2(12, H - 12), Vec2(W - 12, H - 12), Vec2(W / 2, H - 12)}) {
    c.draw_circle(b, 7, Color::html("#8d9690"), true, -1, true);
    c.draw_circle(b + Vec2(-1.5f, -1.5f), 3, Color::html("#c9d0cb"), true, -1, true);
  }
  // Cable duct down the left wall.
  c.draw_rect(eng::Rect2(Vec2(40, 150), Vec2(40, 470)), Color::html("#6b706c"));
  c.draw_rect(eng::Rect2(Vec2(44, 150), Vec2(6, 470)), Color::html("#8b918d"));
  // The lever's mounting plate with bolts and a hazard stripe near its foot.
  c.draw_rect(eng::Rect2(Vec2(LEVER_X - 90, 250), Vec2(180, 380)), Color::html("#1c211e"));
  for (Vec2 b : {Vec2(LEVER_X - 74, 266), Vec2(LEVER_X + 74, 266), Vec2(LEVER_X - 74, 614), Vec2(LEVER_X + 74, 614)})
    c.draw_circle(b, 6, Color::html("#7c837e"), true, -1, true);
  for (int k = 0; k < 6; ++k) {
    const float x = LEVER_X - 80 + k * 30;
    c.draw_colored_polygon({Vec2(x, 580), Vec2(x + 15, 580), Vec2(x + 5, 600), Vec2(x - 10, 600)},
                           Color::html("#f2c514"));
  }
  // The fuse rack with its brass clips.
  c.draw_rect(eng::Rect2(Vec2(40, 60), Vec2(450, 76)), Color::html("#d9cfb4"));
  c.draw_rect(eng::Rect2(Vec2(40, 60), Vec2(450, 76)), Color::html("#a89f86"), false, 3);
  for (float fx : FUSE_X)
    for (float side : {-54.0f, 54.0f}) c.draw_rect(eng::Rect2(Vec2(fx + side - 8, 80), Vec2(16, 36)), Color::html("#b8902f"));
  // The lamp's bezel.
  c.draw_circle(Vec2(LAMP_X, LAMP_Y), 46, Color::html("#202422"), true, -1, true);
  c.draw_circle(Vec2(LAMP_X, LAMP_Y), 42, Color::html("#3b413d"), true, -1, true);
  c.draw_circle(Vec2(LAMP_X - 50, LAMP_Y), 5, Color::html("#7c837e"), true, -1, true);
  c.draw_circle(Vec2(LAMP_X + 50, LAMP_Y), 5, Color::html("#7c837e"), true, -1, true);
  // The lever body.
  const auto govde = _tex.find("salter_govde");
  if (govde != _tex.end()) {
    // The height is fixed and the width follows the picture's proportions: a 200 by 400 texture
    // gives 150 by 300. The max keeps a zero height from dividing. The other textures are sized in
    // the same way.
    const float h = 300, w = h * govde->second->get_width() / std::max(1, govde->second->get_height());
    c.draw_texture_rect(govde->second, eng::Rect2(Vec2(LEVER_X - w / 2, 456 - h / 2), Vec2(w, h)), false);
  }
  // Cable stubs ending in their glands.
  const auto rakor = _tex.find("rakor");
  for (int i = 0; i < rows(); ++i) {
    const Color col = color_of(wires[i]);
    const float y = ROWS[i];
    c.draw_rect(eng::Rect2(Vec2(74, y - 11), Vec2(76, 22)), darker(col, 0.6f));
    c.draw_rect(eng::Rect2(Vec2(74, y - 8), Vec2(76, 16)), col);
    c.draw_rect(eng::Rect2(Vec2(74, y - 6), Vec2(76, 3)), lighter(col, 0.5f));
    // The gland: a dark collar up to the rope's fixed end.
    c.draw_rect(eng::Rect2(Vec2(146, y - 18), Vec2(CABLE_X - 146 + 4, 36)), Color::html("#3a3f3c"));
    c.draw_rect(eng::Rect2(Vec2(146, y - 18), Vec2(CABLE_X - 146 + 4, 8)), Color::html("#5d635f"));
    c.draw_rect(eng::Rect2(Vec2(CABLE_X - 4, y - 11), Vec2(8, 22)), darker(col, 0.3f));
    if (rakor != _tex.end()) {
      const float h = 52, w = h * rakor->second->get_width() / std::max(1, rakor->second->get_height());
      c.draw_texture_rect(rakor->second, eng::Rect2(Vec2(158 - w / 2, y - h / 2), Vec2(w, h)), false);
    }
  }
}

// Matches the exact strings, Turkish letters included, and draws nothing for an unknown one. The
// shapes use slightly different factors of r so that they look about equally large.
void DevreBox::_draw_symbol(const std::string& sym, Vec2 p, float r, const Color& col) {
  eng::CanvasItem& c = *g_c;
  if (sym == "YILDIZ") {
    std::vector<Vec2> pts;
    for (int k = 0; k < 10; ++k) {
      // Ten corners 36 degrees apart, starting straight up, alternate between an outer radius of
      // 1.12 r and an inner one of 0.48 r, which gives five points.
      const float a = -PI / 2 + k * PI / 5, rr = k % 2 == 0 ? 1.12f * r : 0.48f * r;
      pts.push_back(p + Vec2(std::cos(a), std::sin(a)) * rr);
    }
    c.draw_colored_polygon(pts, col);
  } else if (sym == "ÜÇGEN") {
    c.draw_colored_polygon({p + Vec2(0, -r), p + Vec2(r, 0.78f * r), p + Vec2(-r, 0.78f * r)}, col);
  } else if (sym == "DAİRE") {
    c.draw_circle(p, 0.9f * r, col, true, -1, true);
  } else if (sym == "KARE") {
    c.draw_rect(eng::Rect2(p - Vec2(0.8f * r), Vec2(1.6f * r)), col);
  }
}

void DevreBox::_draw_fuses() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  for (int i = 0; i < 3; ++i) {
    const Vec2 p(FUSE_X[i], FUSE_Y);
    if (fuse_blown(i)) {
      const auto t = _tex.find("sigorta_yanik");
      if (t != _tex.end()) {
        const float h = 38, w = h * t->second->get_width() / std::max(1, t->second->get_height());
        c.draw_texture_rect(t->second, eng::Rect2(p - Vec2(w / 2, h / 2), Vec2(w, h)), false);
      } else {
        c.draw_rect(eng::Rect2(p - Vec2(60, 12), Vec2(120, 24)), Color::html("#3a3430"));
        c.draw_line(p - Vec2(30, 6), p + Vec2(30, 6), Color::html("#111111"), 4);
      }
      // at() throws when the entry is missing, so fuse_blown must report true only for fuses that
      // have a time in _blown. The bright disc shrinks from 60 units to nothing in 0.35 s.
      const float since = clock - _blown.at(i);
      if (since < 0.35f) c.draw_circle(p, 60 * (1 - since / 0.35f), Color(1, 0.9f, 0.6f, 0.7f), true, -1, true);
    } else {
      if (status != "kilit")
        c.draw_circle(p, 70, Color(1, 0.55f, 0.15f, (0.18f + 0.08f * std::sin(3 * clock + i)) * 0.5f), true, -1, true);
      const auto t = _tex.find("sigorta");
      if (t != _tex.end()) {
        const float w = 140, h = w * t->second->get_height() / std::max(1, t->second->get_width());
        c.draw_texture_rect(t->second, eng::Rect2(p - Vec2(w / 2, h / 2), Vec2(w, h)), false);
      } else {
        c.draw_rect(eng::Rect2(p - Vec2(60, 12), Vec2(120, 24)), Color(0.85f, 0.92f, 0.95f, 0.8f));
        c.draw_line(p - Vec2(50, 0), p + Vec2(50, 0), Color::html("#c9a24a"), 3);
      }
    }
  }
}

void DevreBox::_draw_lamp() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  Color col = Color::html("#ff2d1f");
  // Brightness from 0 to 1, pulsing about once a second. It is replaced by steady green 0.1 s into
  // the power-up, or on a burnt box by a dim 0.15 that jumps to 0.7 in about one frame in ten.
  float b = 0.5f + 0.5f * std::sin(6 * clock);
  if (status == "tamir" && power > 0.1f) {
    col = Color::html("#38ff6a");
    b = 1;
  } else if (status == "kilit") {
    b = _rng.randf() < 0.1 ? 0.7f : 0.15f;
  }
  const Vec2 p(LAMP_X, LAMP_Y);
  // Six faint discs of growing size overlap most in the middle, which makes a soft halo. At full
  // brightness the widest reaches 85 units.
  for (int k = 0; k < 6; ++k) c.draw_circle(p, (40 + k * 9) * (0.6f + 0.4f * b), alpha(col, 0.05f * b), true, -1, true);
  c.draw_circle(p, 34, darker(col, 0.6f), true, -1, true);
  c.draw_circle(p, 30, Color(col.r * b + 0.2f * (1 - b), col.g * b, col.b * b), true, -1, true);
  c.draw_circle(p, 18, alpha(lighter(col, 0.3f), 0.3f + 0.7f * b), true, -1, true);
  c.draw_circle(p + Vec2(-10, -12), 7, Color(1, 1, 1, 0.5f), true, -1, true);
}

void DevreBox::_draw_sockets() {
  eng::CanvasItem& c = *g_c;
  // Limited by both lists, since the loop indexes symbols and ROWS with the same j.
  const int n = static_cast<int>(std::min<std::size_t>(symbols.size(), ROWS.size()));
  const bool held = _drag >= 0 || _picked >= 0;
  const auto priz = _tex.find("priz");
  const auto plaka = _tex.find("plaka");
  const Color amber = Color::html("#ffb020");
  for (int j = 0; j < n; ++j) {
    // Set again for each socket because drawing the number at the end of the loop leaves the
    // transform in plain pixels.
    _dx(Vec2(0, 0));
    const Vec2 p = socket_pos(j);
    if (priz != _tex.end()) {
      const float h = 112, w = h * priz->second->get_width() / std::max(1, priz->second->get_height());
      c.draw_texture_rect(priz->second, eng::Rect2(p - Vec2(w / 2, h / 2), Vec2(w, h)), false);
    } else {
      c.draw_circle(p, 46, Color::html("#d8d4c8"), true, -1, true);
      c.draw_circle(p, 38, Color::html("#b7b2a4"), true, -1, true);
      c.draw_circle(p + Vec2(-12, 0), 6, Color::html("#2a2826"), true, -1, true);
      c.draw_circle(p + Vec2(12, 0), 6, Color::html("#2a2826"), true, -1, true);
    }
    // After a repair the sockets come on one by one, at 0.25 s, 0.39 s, 0.53 s and so on down the
    // column.
    const bool powered = status == "tamir" && power >= 0.25f + 0.14f * j;
    const bool lit = _lit.count(j) > 0;
    if (_hover == j) {
      for (int k = 0; k < 5; ++k) c.draw_circle(p, 58 + 6 * k, alpha(amber, 0.08f), true, -1, true);
      c.draw_arc(p, 60, 0, 2 * PI, 48, amber, 4, true);
    } else if (held && status == "acik" && !_sock_busy(j)) {
      // Each socket's ring runs a quarter of a cycle after the one before, so the invitation
      // ripples down the free sockets.
      const float ph = std::fmod(1.6f * clock + 0.25f * j, 1.0f);
      c.draw_arc(p, 58 + 16 * ph, 0, 2 * PI, 48, alpha(amber, 1 - ph), 3, true);
    }
    const auto wr = _wrong.find(j);
    if (wr != _wrong.end() && clock - wr->second < 1.1f) {
      const float t = clock - wr->second;
      // The red cross holds for 0.6 s and then fades over 0.5 s, reaching zero just at the 1.1 s
      // cutoff. At 0.85 s it is half gone.
      const float a = t < 0.6f ? 1 : 1 - (t - 0.6f) / 0.5f;
      const Color red = alpha(Color::html("#ff3b30"), a);
      c.draw_arc(p, 54, 0, 2 * PI, 48, red, 6, true);
      c.draw_line(p + Vec2(-30, -30), p + Vec2(30, 30), red, 8, true);
      c.draw_line(p + Vec2(30, -30), p + Vec2(-30, 30), red, 8, true);
    }
    const Color green = Color::html("#4dff6e");
    if (lit || powered) {
      c.draw_arc(p, 53, 0, 2 * PI, 48, alpha(green, powered ? 0.9f + 0.1f * std::sin(10 * clock) : 0.75f), 4, true);
      if (lit) {
        const float t = clock - _lit.at(j);
        if (t >= 0 && t < 0.5f) c.draw_arc(p, 56 + 80 * t, 0, 2 * PI, 48, alpha(green, 1 - t / 0.5f), 3, true);
      }
    }
    const Vec2 lp = p + Vec2(46, -46);
    if (lit || powered) {
      c.draw_circle(lp, 14, alpha(green, 0.3f), true, -1, true);
      c.draw_circle(lp, 8, green, true, -1, true);
    } else if (_sock_busy(j)) {
      // Taken but not yet lit: the small lamp blinks amber six times a second until the plug's
      // result is known.
      c.draw_circle(lp, 8, std::fmod(6 * clock, 1.0f) < 0.5f ? amber : Color::html("#5a3c08"), true, -1, true);
    } else {
      c.draw_circle(lp, 8, status == "kilit" ? Color::html("#3a1210") : Color::html("#1d3a22"), true, -1, true);
    }
    // The number plate: symbol, divider and number.
    const Vec2 pp(PLATE_X, ROWS[j]);
    if (plaka != _tex.end()) {
      const float h = 76, w = h * plaka->second->get_width() / std::max(1, plaka->second->get_height());
      c.draw_texture_rect(plaka->second, eng::Rect2(pp - Vec2(w / 2, h / 2), Vec2(w, h)), false);
    }
    _draw_symbol(symbols[j], pp - Vec2(36, 0), 22, Color::html("#1b1a17"));
    c.draw_line(pp + Vec2(0, -26), pp + Vec2(0, 26), Color(0.1f, 0.1f, 0.1f, 0.5f), 2);
    if (_font) {
      // Text is drawn in control pixels with its size scaled by hand, and to_screen supplies the
      // position, so the number still follows the box and its shake.
      c.draw_set_transform(Vec2(0, 0));
      const int fs = std::max(1, static_cast<int>(46 * scale()));
      c.draw_string(_font, to_screen(pp + Vec2(12, 16)), std::to_string(j + 1), eng::HAlign::LEFT, -1, fs,
                    Color::html("#b3261e"));
    }
  }
}

void DevreBox::_draw_lever() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  const float hy = handle_y(lever);
  const Color amber = Color::html("#ffb020");
  if (ready() && lever < 0.9f) {
    for (int k = 0; k < 3; ++k) {
      // Three arrows 26 units apart share a cycle of 78, so they stay evenly spaced as they climb
      // and wrap around.
      const float off = std::fmod(40 * clock + 26 * k, 78.0f) - 10;  // -10 .. 68 above the top
      const float y = hy - 40 - off;
      // Strongest at an offset of 10 and almost gone at 68, about 0.03, so the jump back to the
      // start is hardly seen.
      const float a = std::max(0.0f, 1 - std::fabs(off - 10) / 60);
      c.draw_polyline({Vec2(LEVER_X - 22, y + 8), Vec2(LEVER_X, y - 8), Vec2(LEVER_X + 22, y + 8)}, alpha(amber, a), 5,
                      true);
    }
    c.draw_circle(Vec2(LEVER_X, hy), 56, alpha(amber, 0.12f + 0.08f * std::sin(6 * clock)), true, -1, true);
  }
  const Color tint = ready() || status == "tamir" ? Color(1, 1, 1) : Color(0.72f, 0.72f, 0.72f);
  const auto kol = _tex.find("salter_kol");
  if (kol != _tex.end()) {
    const float h = 92, w = h * kol->second->get_width() / std::max(1, kol->second->get_height());
    const Vec2 at(LEVER_X - w / 2, hy - 32 - h / 2);
    c.draw_texture_rect(kol->second, eng::Rect2(at + Vec2(6, 10), Vec2(w, h)), false, Color(0, 0, 0, 0.4f));
    c.draw_texture_rect(kol->second, eng::Rect2(at, Vec2(w, h)), false, tint);
  } else {
    // The height shrinks as the handle goes down, so the foot of the shaft stays at LEVER_BOT + 30
    // wherever the lever is.
    c.draw_rect(eng::Rect2(Vec2(LEVER_X - 8, hy - 10), Vec2(16, LEVER_BOT + 40 - hy)), Color(0.3f, 0.3f, 0.3f));
    c.draw_rect(eng::Rect2(Vec2(LEVER_X - 54 + 6, hy - 60 + 10), Vec2(108, 44)), Color(0, 0, 0, 0.4f));
    c.draw_rect(eng::Rect2(Vec2(LEVER_X - 54, hy - 60), Vec2(108, 44)),
                Color(0.85f * tint.r, 0.15f * tint.g + 0.05f, 0.12f * tint.b));
  }
}

// Returns the untranslated text, or an empty string when no hint is due. _draw_hint does the
// translating and skips the empty case.
std::string DevreBox::hint_text() const {
  if (status != "acik" || door < 1) return "";
  // A floating word over the top socket ("YANLIŞ PRİZ!") rises into the hint's band: the hint
  // waits until it has faded instead of being written over.
  for (const Yazi& y : _yazilar)
    if (y.p.y < HINT_Y + 60 && clock - y.t0 <= 1.3f) return "";
  if (done_steps == 0 && !_pending && _drag < 0) return "KABLOYU DOĞRU PRİZE TAK";
  if (ready() && lever < 0.5f) return "ŞALTERİ KALDIR";
  return "";
}

void DevreBox::_draw_hint() {
  if (!_font) return;
  eng::CanvasItem& c = *g_c;
  const std::string hint = hint_text();
  if (hint.empty()) return;
  const std::string t = eng::tr(hint);
  int fs = 26;
  while (fs > 16 && _font->get_string_size(t, fs).x > 390) --fs;
  const float w = _font->get_string_size(t, fs).x;
  _dx(Vec2(0, 0));
  c.draw_rect(eng::Rect2(Vec2(720 - w / 2 - 18, 98 - fs * 0.9f), Vec2(w + 36, fs * 1.6f)), Color(0, 0, 0, 0.6f));
  c.draw_set_transform(Vec2(0, 0));
  const int sfs = std::max(1, static_cast<int>(fs * scale()));
  const Vec2 b = to_screen(Vec2(720 - w / 2, 98 + fs * 0.35f));
  c.draw_string(_font, b, t, eng::HAlign::LEFT, -1, sfs, alpha(Color::html("#ffb020"), 0.75f + 0.25f * std::sin(4 * clock)));
  // After a second of idling, rings also spread from the unconnected plugs, centred on the same
  // point of the plug that a drag places at the lifted pointer.
  if (done_steps == 0 && !_pending && _drag < 0 && idle > 1) {
    _dx(Vec2(0, 0));
    const float ph = std::fmod(1.2f * clock, 1.0f);
    for (int i = 0; i < rows(); ++i) {
      const Rope& r = _ropes[wires[i]];
      if (is_connected(wires[i])) continue;
      c.draw_arc(r.end + r.dir * (PLUG_LEN * 0.45f), 30 + 30 * ph, 0, 2 * PI, 40, Color(1, 1, 1, 0.6f * (1 - ph)), 3,
                 true);
    }
  }
}

void DevreBox::_draw_cable(int i) {
  eng::CanvasItem& c = *g_c;
  const std::string& w = wires[i];
  const Rope& r = _ropes[w];
  const Color col = color_of(w);
  const bool held = _drag == i || _picked == i;
  const std::vector<Vec2> pts = _smooth(r.pts);
  _dx(Vec2(0, 0));
  // A held cable casts its shadow 1.6 times as far, which makes it look lifted off the panel.
  const Vec2 sh = Vec2(7, 12) * (held ? 1.6f : 1.0f);
  std::vector<Vec2> shadow(pts);
  for (Vec2& p : shadow) p += sh;
  c.draw_polyline(shadow, Color(0, 0, 0, 0.35f), 18, true);
  if (held) c.draw_polyline(pts, alpha(col, 0.18f), 40, true);
  // The round look comes from stacked strokes: a dark edge 21 wide, the body at 16 and a light
  // streak of 4 shifted up. They must be drawn from widest to narrowest.
  c.draw_polyline(pts, darker(col, 0.62f), 21, true);
  c.draw_polyline(pts, darker(col, 0.12f), 16, true);
  std::vector<Vec2> streak(pts);
  for (Vec2& p : streak) p += Vec2(0, -4);
  c.draw_polyline(streak, alpha(lighter(col, 0.45f), 0.8f), 4, true);
  if (status == "tamir" && power >= 0) {
    for (int d = 0; d < 3; ++d) {
      const float ph = std::fmod(0.9f * clock + d / 3.0f, 1.0f);
      // ph stays below 1, so the index stays below the last one. The three dots run a third of the
      // cable apart.
      const Vec2 p = pts[static_cast<std::size_t>(ph * (pts.size() - 1))];
      c.draw_circle(p, 5, Color(1, 1, 0.85f), true, -1, true);
    }
  }
  int target = -1;
  if (is_connected(w) && (*connected)[w].is_string()) target = socket_of((*connected)[w].get<std::string>());
  if (_pending && _pending->first == w) target = socket_of(_pending->second);
  // Once the end is within 14 units of its socket the plug is shown face on, and the return skips
  // the side view. While it is still easing in, the side view below is used.
  if (target >= 0 && glm::length(r.end - socket_pos(target)) <= 14) {
    c.draw_circle(r.end + Vec2(4, 7), 33, Color(0, 0, 0, 0.4f), true, -1, true);
    c.draw_circle(r.end, 31, Color::html("#1a1a1a"), true, -1, true);
    c.draw_arc(r.end, 22, 0, 2 * PI, 32, Color(1, 1, 1, 0.08f), 2, true);
    c.draw_arc(r.end, 28, 0, 2 * PI, 40, col, 5, true);
    c.draw_circle(r.end, 11, col, true, -1, true);
    return;
  }
  const float ang = std::atan2(r.dir.y, r.dir.x);
  const float sc = held ? 1.12f : 1.0f;
  const auto fis = _tex.find("fis");
  if (fis != _tex.end()) {
    const float len = PLUG_LEN, h = len * fis->second->get_height() / std::max(1, fis->second->get_width());
    // The shadow's offset is added to the position before the turn, so it falls in the same
    // direction whatever way the plug points.
    _dx(r.end + Vec2(6, 11) * (held ? 1.6f : 1.0f), ang, sc);
    c.draw_texture_rect(fis->second, eng::Rect2(Vec2(0, -h / 2), Vec2(len, h)), false, Color(0, 0, 0, 0.35f));
    _dx(r.end, ang, sc);
    c.draw_texture_rect(fis->second, eng::Rect2(Vec2(0, -h / 2), Vec2(len, h)), false);
    c.draw_rect(eng::Rect2(Vec2(4, -h / 2 + 3), Vec2(14, h - 6)), col);
  }
  // Set again outside the texture branch so that the tip is placed correctly even when there is no
  // plug picture.
  _dx(r.end, ang, sc);
  if (!held || std::fmod(14 * clock, 1.0f) < 0.5f)
    c.draw_circle(Vec2(PLUG_LEN, 0), held ? 6.0f : 4.0f, held ? Color(1, 1, 0.8f) : Color(0.8f, 0.8f, 0.75f), true, -1,
                  true);
  // Removes the plug's turn and enlargement, which would otherwise carry over into whatever is
  // drawn next.
  _dx(Vec2(0, 0));
}

void DevreBox::_draw_effects() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  for (const Smoke& m : _smoke) {
    const float k = m.age / m.life;
    c.draw_circle(m.p, m.r * (0.6f + k), Color(0.15f, 0.15f, 0.15f, 0.35f * (1 - k)), true, -1, true);
  }
  std::vector<eng::CanvasVertex> vs;
  std::vector<std::uint32_t> is;
  for (const Spark& s : _sparks) {
    const float a = 1 - s.age / s.life;
    if (s.glass) {
      const Vec2 d = norm(s.v) * 3.5f;
      c.draw_line(s.p - d, s.p + d, alpha(s.col, a), s.w * 0.6f);
      continue;
    }
    c.draw_line(s.p - s.v * 0.025f, s.p, alpha(s.col, a), s.w);
    // The white heads of every spark go out as one batch.
    const std::uint32_t base = static_cast<std::uint32_t>(vs.size());
    const glm::vec4 white(1, 1, 1, a);
    const float r = 0.6f * s.w;
    vs.push_back({s.p, Vec2(eng::NO_UV, 0), white});
    for (int k = 0; k < 6; ++k) {
      const float ang = k * PI / 3;
      vs.push_back({s.p + Vec2(std::cos(ang), std::sin(ang)) * r, Vec2(eng::NO_UV, 0), white});
    }
    for (int k = 0; k < 6; ++k) {
      is.push_back(base);
      is.push_back(base + 1 + k);
      is.push_back(base + 1 + (k + 1) % 6);
    }
  }
  if (!is.empty()) c.draw_mesh(vs, is);
}

void DevreBox::_draw_door() {
  if (door >= 1) return;
  eng::CanvasItem& c = *g_c;
  const auto kapak = _tex.find("kapak");
  if (kapak == _tex.end()) return;
  // The power makes the door start slowly and end fast. Halfway, at 0.5, k is about 0.22 and the
  // door still shows 94% of its width. It narrows towards the left edge and darkens as if turning
  // on a hinge.
  const float k = std::pow(door, 2.2f);
  const float w = W * std::cos(k * PI / 2);
  _dx(Vec2(0, 0));
  const float d = 1 - 0.6f * k;
  c.draw_texture_rect(kapak->second, eng::Rect2(Vec2(0, 0), Vec2(w, H)), false, Color(d, d, d));
  c.draw_rect(eng::Rect2(Vec2(w, 0), Vec2(8, H)), Color(0, 0, 0, 0.4f));
}

void DevreBox::_draw_close() {
  eng::CanvasItem& c = *g_c;
  _dx(Vec2(0, 0));
  const Vec2 p(KAPAT_X, KAPAT_Y);
  c.draw_circle(p + Vec2(3, 5), 40, Color(0, 0, 0, 0.4f), true, -1, true);
  c.draw_circle(p, 40, Color::html("#5c605d"), true, -1, true);
  c.draw_circle(p, 35, Color::html("#7c817e"), true, -1, true);
  if (_close_icon) {
    c.draw_texture_rect(_close_icon, eng::Rect2(p - Vec2(23, 23), Vec2(46, 46)), false);
  } else {
    c.draw_line(p + Vec2(-20, -20), p + Vec2(20, 20), Color(1, 1, 1), 4, true);
    c.draw_line(p + Vec2(20, -20), p + Vec2(-20, 20), Color(1, 1, 1), 4, true);
  }
}

void DevreBox::_draw_texts() {
  eng::CanvasItem& c = *g_c;
  if (!_font) return;
  c.draw_set_transform(Vec2(0, 0));
  const float s = scale();
  for (const Yazi& y : _yazilar) {
    const float t = clock - y.t0;
    // The text pops in at 1.35 times its size and settles within 0.18 s. It then drifts up by 34
    // design units a second, holds full strength until 0.7 s and fades out by 1.3 s.
    const float sc = t < 0.18f ? 1.35f - 0.35f * t / 0.18f : 1.0f;
    const float a = t < 0.7f ? 1 : std::max(0.0f, 1 - (t - 0.7f) / 0.6f);
    const int fs = std::max(1, static_cast<int>(y.fs * sc * s));
    const Vec2 p = to_screen(y.p - Vec2(0, 34 * t));
    const float w = _font->get_string_size(y.text, fs).x;
    // Centres the text by its measured width at the final size. The 0.35 shift lowers the baseline
    // so that the letters sit about the middle of the point.
    const Vec2 b = p + Vec2(-w / 2, fs * 0.35f);
    c.draw_string_outline(_font, b, y.text, eng::HAlign::LEFT, -1, fs, std::max(1, static_cast<int>(9 * s)),
                          Color(0, 0, 0, a));
    c.draw_string(_font, b, y.text, eng::HAlign::LEFT, -1, fs, alpha(y.col, a));
  }
  if (banner < 0) return;
  const bool ok = status == "tamir";
  const std::string t = eng::tr(ok ? "ONARDIN!" : "KUTU YANDI!");
  const Color col = Color::html(ok ? "#56ff7a" : "#ff4038");
  const float k = std::min(banner / 0.25f, 1.0f);
  // Shrinks from 1.6 to 1 times the size within 0.25 s, quickly at first: at the halfway point it
  // is already down to about 1.11.
  const float sc = 1.6f - 0.6f * (1 - std::pow(1 - k, 2.5f));
  const int fs = std::max(1, static_cast<int>(92 * sc * s));
  const Vec2 ts = _font->get_string_size(t, fs);
  const Vec2 cp = to_screen(Vec2(540, 340));
  // Built from the measured text, so the band fits either message in any translation and shrinks
  // together with it as it lands.
  const eng::Rect2 band(cp - Vec2(ts.x / 2 + 60 * s, ts.y * 0.55f), Vec2(ts.x + 120 * s, ts.y * 1.1f));
  c.draw_rect(eng::Rect2(band.position - Vec2(6, 6), band.size + Vec2(12, 12)), alpha(col, 0.25f * k));
  c.draw_rect(band, Color(0.02f, 0.02f, 0.02f, 0.8f * k));
  c.draw_rect(band, alpha(col, k), false, 3);
  const Vec2 b = cp + Vec2(-ts.x / 2, fs * 0.35f);
  c.draw_string_outline(_font, b, t, eng::HAlign::LEFT, -1, fs, std::max(1, static_cast<int>(10 * s)), Color(0, 0, 0, k));
  // A lighter copy shifted up slightly goes under the main text, so just its upper edge shows as a
  // highlight.
  c.draw_string(_font, b - Vec2(0, 3 * s), t, eng::HAlign::LEFT, -1, fs, alpha(lighter(col, 0.6f), k * 0.6f));
  c.draw_string(_font, b, t, eng::HAlign::LEFT, -1, fs, alpha(col, k));
}
