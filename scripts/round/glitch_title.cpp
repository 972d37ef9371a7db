// The blackout headline: fades in, dips, glitches and crackles, then frees itself.
#include "scripts/round/glitch_title.h"

#include <algorithm>
#include <cmath>

#include "engine/core/i18n.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {
// Scales the colour's own alpha: 0.5 with a = 0.4 gives 0.2.
Color alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, c.a * a); }
}  // namespace

GlitchTitle::GlitchTitle() {
  set_name("glitch_title");
  set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

// text and sub are translated once here, so they must be set before the node joins the tree; a
// later change is not drawn.
void GlitchTitle::_enter_tree() {
  eng::Control::_enter_tree();
  _font = eng::Font::load(UI::TITLE_FONT);
  _shown = eng::tr(text);
  _sub_shown = sub.empty() ? "" : eng::tr(sub);
  set_process(true);
}

void GlitchTitle::_process(double delta) { step(delta); }

void GlitchTitle::step(double delta) {
  if (is_queued_for_deletion()) return;
  const float dt = static_cast<float>(delta);
  clock += dt;
  if (clock > life) {
    queue_free();
    return;
  }
  // glitch falls by 6 a second, so a full 1.0 is gone in about 0.17 s.
  glitch = std::max(0.0f, glitch - 6 * dt);
  // The chance grows with dt, so bursts come about 7 times a second at usual frame rates: at 60
  // frames a second it is roughly 0.12 per frame.
  if (_rng.randf() < 7 * dt) glitch = static_cast<float>(_rng.randf_range(0.4, 1.0));
  arc_left -= dt;
  if (arc_left <= 0) {
    arc_left = static_cast<float>(_rng.randf_range(0.05, 0.12));
    _new_arcs();
  }
  queue_redraw();
}

void GlitchTitle::_new_arcs() {
  arcs.clear();
  const float tw = _font ? _font->get_string_size(_shown, font_size).x : 600.0f;
  const Vec2 c = get_size() * 0.5f;
  const int n = static_cast<int>(_rng.randi_range(1, 3));
  for (int k = 0; k < n; ++k) {
    const Vec2 a = c + Vec2(static_cast<float>(_rng.randf_range(-0.55 * tw, 0.55 * tw)),
                            static_cast<float>(_rng.randf_range(-90, 70)));
    const Vec2 b = a + Vec2(static_cast<float>(_rng.randf_range(-180, 180)), static_cast<float>(_rng.randf_range(-120, 120)));
    std::vector<Vec2> pts{a};
    // Seven jittered points between the exact ends a and b give nine points and a jagged line that
    // still starts and ends where it was placed.
    for (int i = 1; i <= 7; ++i)
      pts.push_back(a + (b - a) * (i / 8.0f) +
                    Vec2(static_cast<float>(_rng.randf_range(-18, 18)), static_cast<float>(_rng.randf_range(-18, 18))));
    pts.push_back(b);
    arcs.push_back(pts);
  }
}

// With a life of 3.4 s the fade out starts at 2.9 s; at 3.15 s it gives 0.25 / 0.5 = 0.5.
float GlitchTitle::fade() const {
  if (clock < 0.12f) return clock / 0.12f;
  if (clock > life - 0.5f) return std::max(0.0f, (life - clock) / 0.5f);
  return 1;
}

float GlitchTitle::flicker() const {
  // Dims for the first 0.08 of each 1/13 s, about 6 ms, and for the whole stretch from 0.4 to 0.5
  // s.
  if (std::fmod(13 * clock, 1.0f) < 0.08f || (clock > 0.4f && clock < 0.5f)) return 0.25f;
  return 1;
}

void GlitchTitle::_draw() {
  if (!_font) return;
  const float f = fade();
  const float a = f * flicker();
  const float tw = _font->get_string_size(_shown, font_size).x;
  const Vec2 base(get_size().x / 2 - tw / 2, get_size().y / 2 + 0.3f * font_size - 30);
  // Picked anew on each redraw and scaled by glitch: at 0 the cyan and red copies sit right behind
  // the title.
  const Vec2 off = Vec2(static_cast<float>(_rng.randf_range(4, 14)), static_cast<float>(_rng.randf_range(-3, 3))) * glitch;
  draw_string_outline(_font, base, _shown, eng::HAlign::LEFT, -1, font_size, 16, alpha(color, 0.12f * a));
  draw_string_outline(_font, base, _shown, eng::HAlign::LEFT, -1, font_size, 10, alpha(color, 0.12f * a));
  draw_string(_font, base - off, _shown, eng::HAlign::LEFT, -1, font_size, Color(0.2f, 0.95f, 1.0f, 0.55f * a * (0.4f + glitch)));
  draw_string(_font, base + off, _shown, eng::HAlign::LEFT, -1, font_size, Color(1.0f, 0.1f, 0.15f, 0.65f * a));
  draw_string_outline(_font, base, _shown, eng::HAlign::LEFT, -1, font_size, 10, Color(0, 0, 0, 0.85f * a));
  const float k = std::min(1.0f, clock / 0.35f);
  // The title starts white and reaches its own colour at 0.35 s: a red of 0.2 is 0.6 at half that
  // time.
  const Color c(1 + (color.r - 1) * k, 1 + (color.g - 1) * k, 1 + (color.b - 1) * k, a);
  draw_string(_font, base, _shown, eng::HAlign::LEFT, -1, font_size, c);
  if (glitch > 0.5f) {
    const float top = base.y - static_cast<float>(_rng.randf_range(0, 0.8 * font_size));
    draw_rect(eng::Rect2(Vec2(base.x - 20, top), Vec2(tw + 40, static_cast<float>(_rng.randf_range(3, 10)))),
              Color(1, 1, 1, 0.25f * a));
  }
  for (const auto& arc : arcs) {
    draw_polyline(arc, Color(0.6f, 0.85f, 1.0f, 0.35f * a), 7, true);
    draw_polyline(arc, Color(0.95f, 0.98f, 1.0f, 0.95f * a), 2, true);
  }
  if (!_sub_shown.empty()) {
    const float sw = _font->get_string_size(_sub_shown, 36).x;
    const Vec2 sb(get_size().x / 2 - sw / 2, base.y + 70);
    // Uses f, not a, so the subtitle fades with the title but does not flicker.
    draw_string_outline(_font, sb, _sub_shown, eng::HAlign::LEFT, -1, 36, 8, Color(0, 0, 0, 0.8f * f));
    draw_string(_font, sb, _sub_shown, eng::HAlign::LEFT, -1, 36, Color(1.0f, 0.85f, 0.8f, f));
  }
}
