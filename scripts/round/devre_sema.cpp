// The chalk schematic. Every stroke is seeded from the board's seed and its first point, so the
// picture holds still while it is redrawn each frame for the pulsing footer.
#include "scripts/round/devre_sema.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/i18n.h"
#include "engine/core/rng.h"
#include "engine/input/keys.h"
#include "engine/ui/gui_event.h"
#include "scripts/round/devre_box.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr float PI = eng::PI<float>;

Color alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, c.a * a); }
Color lighter(const Color& c, float k) {
  return Color(c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a);
}

}  // namespace

DevreSema::DevreSema() {
  set_name("sema");
  set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  set_mouse_filter(eng::MouseFilter::STOP);
}

// Up to four rows stand 96 apart, centred on y = 350: two rows sit at 302 and 398. From five on
// they share the band from 206 to 504, so five rows are 74.5 apart, with smaller targets to fit.
// max(1, n - 1) keeps a single row from dividing by zero.
DevreSema::Dizilim DevreSema::layout(int n) {
  Dizilim d;
  d.spacing = std::min(96.0f, 298.0f / std::max(1, n - 1));
  d.first = 206 + std::max(0.0f, 96.0f * (4 - n)) / 2;
  d.radius = n > 4 ? 27 : 34;
  d.no_size = n > 4 ? 17 : 20;
  return d;
}

std::string DevreSema::target_text(const Json& t) {
  // A fraction is cut, not rounded: 3.0 and 3.7 both read "3".
  if (t.is_number()) return std::to_string(static_cast<long long>(t.get<double>()));
  if (t.is_string()) return t.get<std::string>();
  return t.dump();
}

// The largest scale at which the W by H design fits with 40 units of width and 20 of height to
// spare. At 1280 by 720 the height decides: 720 / 700, about 1.03.
float DevreSema::scale() const {
  const Vec2 sz = get_size();
  return std::min(sz.x / (W + 40), sz.y / (H + 20));
}

DevreSema::Vec2 DevreSema::origin() const { return (get_size() - Vec2(W, H) * scale()) * 0.5f; }

DevreSema::Vec2 DevreSema::to_design(Vec2 local) const {
  const float s = scale();
  // A control without a size has scale 0; the point then goes back as it came instead of being
  // divided by zero.
  return s > 0 ? (local - origin()) / s : local;
}

void DevreSema::_enter_tree() {
  eng::Control::_enter_tree();
  if (UI::has("chalkboard")) _board = UI::texture("chalkboard");
  _phone = UI::icon_texture("telefon", 44);
  _font = eng::Font::load(OyunIci::CHALK_FONT);
  // Drawn on entering the tree and not per frame, so that _chalk_line can rebuild the same strokes
  // from it.
  seed = eng::global_rng().randi();
  set_process(true);
}

void DevreSema::_process(double delta) {
  clock += static_cast<float>(delta);
  queue_redraw();
}

void DevreSema::press(Vec2 p) {
  // The hit area has radius 50, wider than the drawn disc of 30. Nothing is freed here; closing is
  // left to whoever listens to `closed`.
  const bool on_close = glm::length(p - Vec2(KAPAT_X, KAPAT_Y)) < 50;
  const bool outside = p.x < 0 || p.y < 0 || p.x > W || p.y > H;
  if (on_close || outside) closed.emit();
}

void DevreSema::_gui_input(const eng::GuiEvent& e) {
  const bool finger = e.type == eng::GuiEvent::TOUCH && e.index == 0;
  if (!finger && (e.type != eng::GuiEvent::MOUSE_BUTTON || e.button != eng::MOUSE_BUTTON_LEFT)) return;
  // The release is accepted along with the press, though it does nothing; other fingers and
  // buttons stay unaccepted.
  e.accepted = true;
  if (e.pressed) press(to_design(e.position));
}

// Four faint passes, each jittered by up to 1.6 units and with its own width, build up one uneven
// stroke. Two specks of dust per point then go into the shared dust buffers, which _draw puts on
// screen at its end. Points are in design units, so the design transform must be set.
void DevreSema::_chalk_line(const std::vector<Vec2>& pts, const Color& col, float w) {
  if (pts.size() < 2) return;
  // The cast goes through a signed integer because a negative float has no defined conversion to
  // an unsigned one. With a generator per stroke, the jitter of one does not depend on how many
  // points the others have.
  eng::RandomNumberGenerator rng(seed + static_cast<std::uint64_t>(static_cast<std::int64_t>(7 * pts[0].x + 13 * pts[0].y)));
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<Vec2> moved(pts);
    for (Vec2& p : moved)
      p += Vec2(static_cast<float>(rng.randf_range(-1.6, 1.6)), static_cast<float>(rng.randf_range(-1.6, 1.6)));
    draw_polyline(moved, alpha(col, 0.42f), w * static_cast<float>(rng.randf_range(0.5, 0.9)), true);
  }
  const glm::vec4 dust = alpha(col, 0.25f).to_vec4();
  for (std::size_t k = 0; k < pts.size() * 2; ++k) {
    const Vec2 c = pts[static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(pts.size()) - 1))] +
                   Vec2(static_cast<float>(rng.randf_range(-w, w)), static_cast<float>(rng.randf_range(-w, w)));
    const float r = static_cast<float>(rng.randf_range(0.6, 1.4));
    // A speck is a fan of one centre and ten rim vertices, indexed from the vertex count so far;
    // (i + 1) % 10 joins the last triangle to the first rim vertex.
    const auto base = static_cast<std::uint32_t>(_dust_v.size());
    _dust_v.push_back({c, Vec2(eng::NO_UV, 0), dust});
    for (int i = 0; i < 10; ++i) {
      const float a = i * 2 * PI / 10;
      _dust_v.push_back({c + Vec2(std::cos(a), std::sin(a)) * r, Vec2(eng::NO_UV, 0), dust});
    }
    for (int i = 0; i < 10; ++i) {
      _dust_i.push_back(base);
      _dust_i.push_back(base + 1 + i);
      _dust_i.push_back(base + 1 + (i + 1) % 10);
    }
  }
}

// The outlines repeat their first point to close, hence 11 points for the star and 33 for the
// circle. An unknown symbol leaves `pts` empty and draws nothing.
void DevreSema::_shape(const std::string& sym, Vec2 c, float r) {
  const Color ch = OyunIci::CHALK;
  std::vector<Vec2> pts;
  if (sym == "YILDIZ") {
    for (int k = 0; k < 11; ++k) {
      const float a = -PI / 2 + k * PI / 5;
      pts.push_back(c + Vec2(std::cos(a), std::sin(a)) * (k % 2 == 0 ? 1.1f * r : 0.46f * r));
    }
  } else if (sym == "ÜÇGEN") {
    pts = {c + Vec2(0, -r), c + Vec2(r, 0.8f * r), c + Vec2(-r, 0.8f * r), c + Vec2(0, -r)};
  } else if (sym == "DAİRE") {
    for (int k = 0; k < 33; ++k) {
      const float a = k * 2 * PI / 32;
      pts.push_back(c + Vec2(std::cos(a), std::sin(a)) * (0.9f * r));
    }
  } else if (sym == "KARE") {
    const float h = 0.82f * r;
    pts = {c + Vec2(-h, -h), c + Vec2(h, -h), c + Vec2(h, h), c + Vec2(-h, h), c + Vec2(-h, -h)};
  }
  if (!pts.empty()) _chalk_line(pts, ch, 7);
}

void DevreSema::_text(const std::string& t, Vec2 b, int size, const Color& col) {
  if (!_font) return;
  // Text is laid out at the screen's size so it stays sharp at any scale.
  const float s = scale();
  // Position and font size already contain the scale, so the design transform is lifted for this
  // string and put back for the strokes that follow.
  draw_set_transform(Vec2(0, 0));
  draw_string(_font, origin() + b * s, t, eng::HAlign::LEFT, -1, std::max(1, static_cast<int>(size * s)), col);
  draw_set_transform(origin(), 0, Vec2(s));
}

void DevreSema::_draw() {
  const Vec2 sz = get_size();
  if (sz.x <= 0 || sz.y <= 0) return;
  _dust_v.clear();
  _dust_i.clear();
  draw_rect(eng::Rect2(Vec2(0, 0), sz), Color(0.01f, 0.01f, 0.03f, 0.72f));
  const float s = scale();
  draw_set_transform(origin(), 0, Vec2(s));
  if (_board) draw_texture_rect(_board, eng::Rect2(Vec2(-40, -30), Vec2(W + 80, H + 60)), false);
  else draw_rect(eng::Rect2(Vec2(0, 0), Vec2(W, H)), Color::html("#2c4a35"));
  const Color ch = OyunIci::CHALK;
  auto width = [this](const std::string& t, int size) { return _font ? _font->get_string_size(t, size).x : 0.0f; };

  // Title.
  const std::string title = GameUI::_fmt("%s İÇİN", {Dil::buyuk(kimin)});
  int ts = 60;
  float tw = width(title, ts);
  // A title 1000 wide at size 60 drops to size 51. It is measured again because the cut to a whole
  // size changes the width used for centring.
  if (tw > 860) {
    ts = static_cast<int>(60 * 860 / tw);
    tw = width(title, ts);
  }
  _text(title, Vec2(540 - tw / 2, 128), ts, alpha(ch, 0.95f));
  _chalk_line({Vec2(540 - tw / 2, 146), Vec2(540 + tw / 2, 142)}, ch, 4);

  // Rows.
  const int n = rows.is_array() ? static_cast<int>(rows.size()) : 0;
  if (n > 0) {
    int ns = 44;
    float col_w = 0;
    std::vector<std::string> names;
    for (const Json& r : rows) {
      // A row is an array of cable name, kind and target. A malformed one still takes its place,
      // with an empty name.
      const std::string name = r.is_array() && !r.empty() && r[0].is_string() ? r[0].get<std::string>() : "";
      names.push_back(eng::tr(name));
      col_w = std::max(col_w, width(names.back(), ns));
    }
    if (col_w > 300) {
      ns = static_cast<int>(44 * 300 / col_w);
      col_w = 300;
    }
    const Dizilim d = layout(n);
    const float block = WAVE_W + 30 + col_w + 46 + ARROW_W + 34 + 2 * d.radius;
    // Left edges of the wave, the name and the arrow, then the target's centre; 186 is WAVE_W +
    // 30. With col_w 200 and radius 34 the block is 642 wide, giving x0 = 219, xn = 405, xa = 651
    // and xt = 827.
    const float x0 = 540 - block / 2, xn = x0 + 186, xa = xn + col_w + 46, xt = xa + ARROW_W + 34 + d.radius;
    for (int i = 0; i < n; ++i) {
      const Json& r = rows[i];
      const float y = d.y(i);
      // The colour is looked up by the untranslated name, while names[i] holds the translated one
      // that is drawn.
      const std::string cname = r.is_array() && !r.empty() && r[0].is_string() ? r[0].get<std::string>() : "";
      const Color col = lighter(DevreBox::color_of(cname), 0.4f);
      std::vector<Vec2> wave;
      for (int k = 0; k < 13; ++k) wave.push_back(Vec2(x0 + 13 * k, y + 9 * std::sin(0.9f * k)));
      _chalk_line(wave, col, 14);
      _text(names[i], Vec2(xn, y + 0.34f * ns), ns, alpha(col, 0.95f));
      _chalk_line({Vec2(xa, y), Vec2(xa + ARROW_W, y)}, ch, 6);
      _chalk_line({Vec2(xa + ARROW_W - 24, y - 16), Vec2(xa + ARROW_W + 2, y), Vec2(xa + ARROW_W - 24, y + 16)}, ch, 6);
      const std::string kind = r.is_array() && r.size() > 1 && r[1].is_string() ? r[1].get<std::string>() : "";
      const Json target = r.is_array() && r.size() > 2 ? r[2] : Json("");
      if (kind == "N") {
        std::vector<Vec2> circ;
        for (int k = 0; k < 33; ++k) {
          const float a = k * 2 * PI / 32;
          circ.push_back(Vec2(xt, y - 6) + Vec2(std::cos(a), std::sin(a)) * d.radius);
        }
        _chalk_line(circ, ch, 5);
        const std::string num = target_text(target);
        const int fs = static_cast<int>(1.55f * d.radius);
        _text(num, Vec2(xt - width(num, fs) / 2, y - 6 + fs * 0.36f), fs, ch);
        const std::string no = eng::tr("NO");
        _text(no, Vec2(xt - width(no, d.no_size) / 2, y - 6 + d.radius + d.no_size + 4), d.no_size, alpha(ch, 0.7f));
      } else {
        _shape(target.is_string() ? target.get<std::string>() : "", Vec2(xt, y), 0.88f * d.radius);
      }
    }
  }

  // Footer, pulsing.
  const std::string foot = eng::tr("ARA VE OKU");
  const float fw = width(foot, 32) + (_phone ? 56 : 0);
  float fx = 540 - fw / 2;
  if (_phone) {
    draw_texture_rect(_phone, eng::Rect2(Vec2(fx, 580 - 34), Vec2(44, 44)), false, Color(1, 1, 1, 0.85f));
    fx += 56;
  }
  _text(foot, Vec2(fx, 580), 32, alpha(ch, 0.75f + 0.2f * std::sin(3 * clock)));

  // Close mark.
  draw_circle(Vec2(KAPAT_X, KAPAT_Y), 30, Color(0, 0, 0, 0.55f), true, -1, true);
  _chalk_line({Vec2(KAPAT_X - 12, KAPAT_Y - 12), Vec2(KAPAT_X + 12, KAPAT_Y + 12)}, ch, 5);
  _chalk_line({Vec2(KAPAT_X + 12, KAPAT_Y - 12), Vec2(KAPAT_X - 12, KAPAT_Y + 12)}, ch, 5);

  // The dust is in design units too, so this relies on the transform that _text puts back.
  if (!_dust_i.empty()) draw_mesh(_dust_v, _dust_i);
}
