// The chalk kit of the in-game overlays: chalk labels, pictograms, buttons and the blackboard.
#include <algorithm>
#include <cmath>

#include "engine/core/hash.h"
#include "engine/core/math_constants.h"
#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr float PI = eng::PI<float>;

void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

std::shared_ptr<eng::StyleBoxEmpty> empty_box() { return std::make_shared<eng::StyleBoxEmpty>(); }

// The drawn box is a child control, so the button itself must paint nothing in any of these five
// states. One empty style box is shared between them, so a change to it would show in all five.
void empty_looks(eng::Button* b) {
  auto e = empty_box();
  for (const char* look : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(look, e);
}

// The seeds of chalk buttons: each button its own wobble.
eng::RandomNumberGenerator& tohum_rng() {
  // Randomized once, at the first call, then shared by chalk_button for its seeds and chalk_board
  // for its choice of sound. ChalkDraw's own generator stays apart, because it is re-seeded for
  // every drawing.
  static eng::RandomNumberGenerator r = [] {
    eng::RandomNumberGenerator g;
    g.randomize();
    return g;
  }();
  return r;
}

}  // namespace

// --- drawing --------------------------------------------------------------------------------------

OyunIci::ChalkDraw::ChalkDraw() {
  set_name("ChalkDraw");
  // Pictograms sit on top of buttons and cover them, so they must let the mouse through to the
  // control below.
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

void OyunIci::ChalkDraw::line(std::vector<Cizim>& out, Vec2 a, Vec2 b, const Color& c, float w) {
  Cizim k;
  k.tur = Cizim::CIZGI;
  k.a = a;
  k.b = b;
  k.renk = c;
  k.kalinlik = w;
  out.push_back(k);
}

// Here k.b holds a size, while in a line it holds the end point. The pieces of one tilted object
// must be given the same merkez and don, or they come apart when turned.
void OyunIci::ChalkDraw::rect(std::vector<Cizim>& out, Vec2 pos, Vec2 size, const Color& c, Vec2 merkez, float don) {
  Cizim k;
  k.tur = Cizim::DIKDORTGEN;
  k.a = pos;
  k.b = size;
  k.renk = c;
  k.merkez = merkez;
  k.donme = don;
  out.push_back(k);
}

// Cuts the way from a to b into pieces of roughly 14 px and pushes each joint sideways by up to
// 1.1 px: a length of 100 gives floor(7.14) = 7 pieces. The last joint is shifted too, so strokes
// that share a corner meet only roughly. Each piece takes two random numbers, so adding another
// draw here changes everything drawn after it in the same picture.
void OyunIci::ChalkDraw::stroke(std::vector<Cizim>& out, Vec2 a, Vec2 b, float w, float alpha) {
  const Vec2 ab = b - a;
  const float L = std::sqrt(ab.x * ab.x + ab.y * ab.y);
  const int n = std::max(1, static_cast<int>(std::floor(L / 14.0f)));
  // A zero-length stroke still draws its one segment; the direction must not divide by zero.
  const Vec2 d = ab / std::max(L, 0.001f);
  const Vec2 side(-d.y, d.x);
  Vec2 prev = a;
  for (int i = 1; i <= n; ++i) {
    const Vec2 p = a + ab * (static_cast<float>(i) / n) + side * u(-1.1f, 1.1f);
    const float o = alpha * u(0.72f, 1.0f);
    line(out, prev, p, tone(o), w);
    // A thinner echo at 35% of the strength, slightly down and to the right, roughens the edge of
    // the line.
    line(out, prev + Vec2(0.9f, 0.7f), p + Vec2(0.9f, 0.7f), tone(0.35f * o), 0.6f * w);
    prev = p;
  }
}

// Angles are in radians, and since y grows downwards a rising angle runs clockwise on screen. The
// piece count follows the sweep times the larger radius, with at least 8 so that small circles
// stay round: a full turn at radius 40 gives floor(25.1) = 25. The start point has no wobble but
// the end point does, so a full turn may miss its start by a little.
void OyunIci::ChalkDraw::arc(std::vector<Cizim>& out, Vec2 c, Vec2 r, float a0, float a1, float w, float alpha) {
  const int n = std::max(8, static_cast<int>(std::floor(std::fabs(a1 - a0) * std::max(r.x, r.y) / 10.0f)));
  Vec2 prev = c + Vec2(std::cos(a0) * r.x, std::sin(a0) * r.y);
  for (int i = 1; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / n;
    const float j = u(-0.9f, 0.9f);
    const Vec2 p = c + Vec2(std::cos(a) * (r.x + j), std::sin(a) * (r.y + j));
    line(out, prev, p, tone(alpha * u(0.72f, 1.0f)), w);
    prev = p;
  }
}

// Pressing sets basili and leaves kind alone, so the seed is unchanged; the fill and hatching take
// no random numbers either. The outline therefore keeps its exact shape while the button is held
// down.
void OyunIci::ChalkDraw::kutu(std::vector<Cizim>& out) {
  const float w = get_size().x, h = get_size().y;
  if (kind == "kutu_dolu" || basili) {
    // The clamps keep the fill from getting a negative size on a box smaller than 14 px.
    rect(out, Vec2(7, 7), Vec2(std::max(0.0f, w - 14), std::max(0.0f, h - 14)), tone(basili ? 0.16f : 0.1f));
    const float lo_x = 8, hi_x = w - 8, lo_y = 8, hi_y = h - 8;
    // Starting at -h lets the diagonals cover the top left corner as well. With w = 200 and h =
    // 76, the line at x0 = -36 runs from (-36, 76) to (40, 0) and is cut to (8, 32) and (32, 8),
    // still at 45°.
    for (float x0 = -h; x0 < w; x0 += 10) {
      // The line rises to the right at 45°: moving along it by s adds (s, -s).
      Vec2 p(x0, h), q(x0 + h, 0);
      if (p.x < lo_x) p += Vec2(lo_x - p.x, -(lo_x - p.x));
      if (p.y > hi_y) p += Vec2(p.y - hi_y, -(p.y - hi_y));
      if (q.x > hi_x) q -= Vec2(q.x - hi_x, -(q.x - hi_x));
      if (q.y < lo_y) q -= Vec2(lo_y - q.y, -(lo_y - q.y));
      // Near the corners the cuts can leave a stub or even swap the two ends; such lines are
      // dropped.
      if (q.x - p.x > 4) line(out, p, q, tone(0.07f), 2);
    }
  }
  // The four sides are slightly skewed and run past each other at the corners, as if drawn by
  // hand. They come after the fill so that they lie on top of it.
  stroke(out, Vec2(1, 5), Vec2(w - 3, 6), 3);
  stroke(out, Vec2(w - 5, 3), Vec2(w - 6, h - 1), 3);
  stroke(out, Vec2(w - 3, h - 5), Vec2(1, h - 6), 3);
  stroke(out, Vec2(6, h - 3), Vec2(5, 1), 3);
}

// Gives the same list for the same kind, tohum, size and color, however often it is called.
// Commands are painted in list order, so later ones cover earlier ones. An unknown kind gives an
// empty list and draws nothing.
std::vector<Cizim> OyunIci::ChalkDraw::cizimler() {
  std::vector<Cizim> out;
  rng_.seed(eng::string_hash(kind + std::to_string(tohum)));
  const float w = get_size().x, h = get_size().y;
  const Vec2 c(w / 2, h / 2);
  if (kind == "cizgi") {
    float x = 0;
    // Dashes of 26, 32 and 38 px take turns, with 12 px between them, and the last is cut at the
    // right edge. A width of 100 gives 0 to 26, 38 to 70 and 82 to 100.
    for (int i = 0; x < w; ++i) {
      const float len = 26.0f + 6.0f * static_cast<float>(i % 3);
      stroke(out, Vec2(x, h / 2), Vec2(std::min(x + len, w), h / 2 + 1.5f * std::sin(2.3f * i)), 3, 0.75f);
      x += len + 12;
    }
  } else if (kind == "alti") {
    stroke(out, Vec2(2, 0.55f * h), Vec2(0.6f * w, 0.35f * h), 3, 0.8f);
    stroke(out, Vec2(0.6f * w, 0.35f * h), Vec2(w - 2, 0.6f * h), 3, 0.8f);
  } else if (kind == "tebesir") {
    // r is the size of the stick and o its top left corner before the tilt. The end cap and the
    // shading strip are laid over the body and turn about the same center c.
    const Vec2 r(0.78f * w, 0.3f * h);
    const Vec2 o = c - r / 2.0f;
    rect(out, o, r, Color::html("#f4f1e6"), c, -0.25f);
    rect(out, Vec2(o.x + r.x - 7, o.y), Vec2(7, r.y), Color::html("#d9d4c3"), c, -0.25f);
    rect(out, Vec2(o.x, c.y + 0.1f * r.y), Vec2(r.x, 0.4f * r.y), Color(0, 0, 0, 0.12f), c, -0.25f);
  } else if (kind == "silgi") {
    const float x0 = c.x - 0.4f * w, bw = 0.8f * w;
    rect(out, Vec2(x0, c.y - 0.24f * h), Vec2(bw, 0.28f * h), Color::html("#8a5a32"), c, -0.12f);
    rect(out, Vec2(x0, c.y - 0.24f * h), Vec2(bw, 0.06f * h), Color::html("#a8743f"), c, -0.12f);
    rect(out, Vec2(x0, c.y + 0.04f * h), Vec2(bw, 0.2f * h), Color::html("#3a3d44"), c, -0.12f);
    rect(out, Vec2(x0, c.y + 0.18f * h), Vec2(bw, 0.06f * h), Color(0.9f, 0.9f, 0.85f, 0.5f), c, -0.12f);
  } else if (kind == "carpi") {
    stroke(out, Vec2(0.3f * w, 0.3f * h), Vec2(0.7f * w, 0.7f * h), 4);
    stroke(out, Vec2(0.7f * w, 0.3f * h), Vec2(0.3f * w, 0.7f * h), 4);
    // Sweeps 0.3 radians more than a full turn, so the ends of the circle overlap.
    arc(out, c, Vec2(0.42f * w, 0.42f * h), -0.4f, 2 * PI - 0.1f, 3, 0.65f);
  } else if (kind == "kutu" || kind == "kutu_dolu") {
    kutu(out);
  } else if (kind == "kisi") {
    arc(out, Vec2(c.x, 0.33f * h), Vec2(0.17f * w, 0.17f * h), 0, 2 * PI, 3.5f);
    // From PI to 2 * PI is the upper half of the ellipse. Its center lies near the bottom edge, so
    // only the shoulders show, with their top at about 0.62 of the height.
    arc(out, Vec2(c.x, 0.98f * h), Vec2(0.34f * w, 0.36f * h), PI, 2 * PI, 3.5f);
  } else if (kind == "onay") {
    stroke(out, Vec2(0.18f * w, 0.52f * h), Vec2(0.42f * w, 0.76f * h), 5);
    stroke(out, Vec2(0.42f * w, 0.76f * h), Vec2(0.84f * w, 0.22f * h), 5);
  } else if (kind == "daire") {
    arc(out, c, Vec2(0.48f * w, 0.44f * h), -0.6f, 2 * PI + 0.2f, 3.5f, 0.85f);
  } else if (kind == "yildiz") {
    const float r = 0.44f * std::min(w, h);
    Vec2 pts[5];
    for (int k = 0; k < 5; ++k) {
      // Each point is 144° after the one before, starting at the top, so joining them in order
      // crosses the middle and makes a five-pointed star rather than a pentagon.
      const float a = -PI / 2 + static_cast<float>(k) * 4 * PI / 5;
      pts[k] = c + Vec2(std::cos(a), std::sin(a)) * r;
    }
    for (int k = 0; k < 5; ++k) stroke(out, pts[k], pts[(k + 1) % 5], 3.5f);
  } else if (kind == "ok") {
    stroke(out, Vec2(0.1f * w, c.y), Vec2(0.88f * w, c.y), 3.5f);
    stroke(out, Vec2(0.88f * w, c.y), Vec2(0.62f * w, 0.22f * h), 3.5f);
    stroke(out, Vec2(0.88f * w, c.y), Vec2(0.62f * w, 0.78f * h), 3.5f);
  } else if (kind == "ahize") {
    arc(out, Vec2(c.x, 0.62f * h), Vec2(0.36f * w, 0.34f * h), 1.05f * PI, 2 * PI - 0.05f, 4);
    arc(out, Vec2(0.17f * w, 0.66f * h), Vec2(0.12f * w, 0.1f * h), 0, 2 * PI, 3.5f);
    arc(out, Vec2(0.83f * w, 0.66f * h), Vec2(0.12f * w, 0.1f * h), 0, 2 * PI, 3.5f);
  } else if (kind == "tac") {
    const Vec2 pts[7] = {{0.12f * w, 0.78f * h}, {0.16f * w, 0.28f * h}, {0.34f * w, 0.56f * h}, {c.x, 0.18f * h},
                         {0.66f * w, 0.56f * h}, {0.84f * w, 0.28f * h}, {0.88f * w, 0.78f * h}};
    // The modulo joins the last point to the first, which draws the base of the crown.
    for (int k = 0; k < 7; ++k) stroke(out, pts[k], pts[(k + 1) % 7], 3.5f);
  }
  return out;
}

void OyunIci::ChalkDraw::_draw() {
  for (const Cizim& k : cizimler()) ciz(*this, k);
}

// --- labels, pictograms, buttons ------------------------------------------------------------------

std::unique_ptr<eng::Label> OyunIci::chalk_label(const std::string& text, int size, const Color& col) {
  auto l = std::make_unique<eng::Label>(text);
  // If the font can't be loaded, the label keeps the one it has.
  if (auto f = eng::Font::load(CHALK_FONT)) l->set_font(f);
  l->set_font_size(size);
  l->set_font_color(col);
  l->set_horizontal_alignment(eng::HAlign::CENTER);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_mouse_filter(eng::MouseFilter::IGNORE);
  return l;
}

std::unique_ptr<OyunIci::ChalkDraw> OyunIci::chalk_draw(const std::string& kind, Vec2 sz, const Color& col) {
  auto d = std::make_unique<ChalkDraw>();
  d->kind = kind;
  d->col = col;
  d->set_custom_minimum_size(sz);
  return d;
}

// Tries 34, 32 and so on down to 22 and takes the first size whose text fits max_w. 22 is taken
// without measuring, so a very long text can still be wider. Without the font nothing can be
// measured and the size is 34. Any size set earlier on the label is overwritten.
void OyunIci::_chalk_sigdir(eng::Label* l, float max_w) {
  if (!l) return;
  eng::FontPtr f = eng::Font::load(CHALK_FONT);
  const std::string text = l->get_displayed_text();
  int size = 34;
  if (f)
    while (size > 22 && f->get_string_size(text, size).x > max_w) size -= 2;
  l->set_font_size(size);
}

std::unique_ptr<eng::Button> OyunIci::chalk_button(const std::string& text, const std::string& icon_kind, bool filled,
                                                   float w, float h, const Color& col) {
  auto b = std::make_unique<eng::Button>();
  b->set_name("ChalkButton");
  b->set_focus_mode(eng::FocusMode::NONE);
  // Only the height is raised to the touch minimum; the width is used as given.
  b->set_custom_minimum_size(Vec2(w, std::max(h, static_cast<float>(UI::DOKUNMA))));
  empty_looks(b.get());
  auto* box = b->add_child(chalk_draw(filled ? "kutu_dolu" : "kutu", Vec2(0, 0), col));
  box->set_name("kutu");
  // Stored once per button, so its outline stays the same across redraws while neighbouring
  // buttons usually differ.
  box->tohum = static_cast<int>(tohum_rng().randi_range(0, 999));
  full(box);
  auto* row = b->make_child<eng::HBoxContainer>();
  row->set_name("row");
  full(row);
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(10);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (!icon_kind.empty()) {
    auto* ic = row->add_child(chalk_draw(icon_kind, Vec2(44, 44), col));
    ic->set_name("ikon");
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* l = row->add_child(chalk_label(text, 34, col));
  l->set_name("label");
  l->set_visible(!text.empty());
  // With an icon, 44 px for the picture, 10 for the gap and 10 to spare are taken off: a 260 px
  // button leaves 196 for the text, or 240 without an icon. The value is kept on the button so
  // that chalk_set_text can fit later texts to it; it does not follow a later change of the
  // button's width.
  const float ic_w = icon_kind.empty() ? w - 20 : w - 64;
  b->set_extra("ic_w", ic_w);
  _chalk_sigdir(l, ic_w);
  b->set_meta("kutu", eng::NodeRef(box));
  b->set_meta("label", eng::NodeRef(l));
  b->set_meta("row", eng::NodeRef(row));

  // The handlers can keep this raw pointer, since handing over the unique_ptr does not move the
  // button itself.
  eng::Button* self = b.get();
  b->button_down.connect(b.get(), [self, box] {
    // Set at press time because the layout may have given the button another size since it was
    // built; the shrink must run about the current center.
    self->set_pivot_offset(self->get_size() / 2.0f);
    auto tw = self->create_tween();
    anim::scale(tw, self, Vec2(0.94f, 0.94f), 0.05);
    box->basili = true;
    box->queue_redraw();
    UI::tik(-12);
  });
  b->button_up.connect(b.get(), [self, box] {
    auto tw = self->create_tween();
    anim::out(anim::scale(tw, self, Vec2(1, 1), 0.14), eng::Trans::BACK);
    box->basili = false;
    box->queue_redraw();
  });
  // Runs on each redraw of the button, so disabling it fades the icon and text without callers
  // doing anything. The box keeps its strength.
  b->draw.connect(b.get(), [self, row] { anim::set_alpha(row, self->is_disabled() ? 0.45f : 1.0f); });
  return b;
}

void OyunIci::chalk_set_text(eng::Button* b, const std::string& t) {
  eng::Label* l = UI::label_of(b);
  if (!l) return;
  // The text must be set before the fit below, which measures what the label displays.
  l->set_text(t);
  l->set_visible(!t.empty());
  // A button without a stored width falls back to 9999, which in practice leaves the size at 34.
  const eng::Json w = b->get_extra("ic_w", 9999.0f);
  _chalk_sigdir(l, w.is_number() ? w.get<float>() : 9999.0f);
}

void OyunIci::chalk_set_filled(eng::Button* b, bool on) {
  auto* box = dynamic_cast<ChalkDraw*>(UI::part(b, "kutu"));
  if (!box) return;
  // kind is part of the seed, so the outline also changes its wobble when the fill is switched.
  box->kind = on ? "kutu_dolu" : "kutu";
  box->queue_redraw();
}

// --- blackboard -----------------------------------------------------------------------------------

Vec2 OyunIci::tahta_boyu(float bw, float vh) {
  // The width gives way when the height would not leave 24 px of the viewport free. At vh = 720
  // the limit is 696 * 1476 / 905, about 1135: a request of 1000 stays 1000 by 613, while 1300
  // becomes 1135 by 696.
  const float w = std::min(bw, (vh - 24) * TAHTA_W / TAHTA_H);
  return Vec2(w, w * TAHTA_H / TAHTA_W);
}

float OyunIci::alti_genisligi(const std::string& title) {
  // Counts characters and not bytes, so accented letters don't lengthen the line. Ten characters
  // give 280, and from 18 on the cap of 460 holds.
  return std::min(460.0f, 40.0f + 24.0f * static_cast<float>(eng::str::utf8_length(title)));
}

OyunIci::Tahta OyunIci::chalk_board(eng::Control* parent, const std::string& title, const std::string& sub,
                                    float bw_req) {
  Tahta t;
  // With no parent all four pointers stay null, so callers must check before using them.
  if (!parent) return t;
  // Outside the tree a height of 720 is assumed. The size is worked out once here and is not
  // updated if the viewport changes while the board is open.
  const float vh = parent->is_inside_tree() ? eng::root_area_size().y : 720.0f;
  const Vec2 sz = tahta_boyu(bw_req, vh);
  const float bw = sz.x, bh = sz.y;

  auto* overlay = parent->make_child<eng::Control>();
  overlay->set_name("tahta");
  full(overlay);
  // The overlay takes the mouse over its whole area, so the controls beneath it get no clicks
  // while the board is open.
  overlay->set_mouse_filter(eng::MouseFilter::STOP);
  auto* dim = overlay->make_child<eng::ColorRect>(Color(0, 0, 0.02f, 0.62f));
  full(dim);
  dim->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* board = overlay->make_child<eng::Control>();
  board->set_name("board");
  board->set_mouse_filter(eng::MouseFilter::IGNORE);
  board->set_anchors_preset(eng::LayoutPreset::CENTER);
  board->set_offset(eng::SIDE_LEFT, -bw / 2);
  board->set_offset(eng::SIDE_RIGHT, bw / 2);
  board->set_offset(eng::SIDE_TOP, -bh / 2);
  board->set_offset(eng::SIDE_BOTTOM, bh / 2);
  // The opening animation scales and turns the board about its middle.
  board->set_pivot_offset(Vec2(bw / 2, bh / 2));

  auto* shadow = board->make_child<eng::Panel>();
  shadow->set_name("golge");
  shadow->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto ss = std::make_shared<eng::StyleBoxFlat>();
  // The panel itself is transparent; only its shadow is wanted. It is a little smaller than the
  // board so that it stays hidden behind it.
  ss->bg_color = Color(0, 0, 0, 0);
  ss->set_corner_radius_all(24);
  ss->shadow_color = Color(0, 0, 0, 0.6f);
  ss->shadow_size = 36;
  ss->shadow_offset = Vec2(0, 14);
  shadow->add_theme_stylebox_override("panel", ss);
  shadow->set_position(Vec2(0.02f * bw, 0.03f * bh));
  shadow->set_size(Vec2(0.96f * bw, 0.94f * bh));

  auto* slate = board->make_child<eng::Panel>();
  slate->set_name("kayrak");
  slate->set_mouse_filter(eng::MouseFilter::IGNORE);
  full(slate);
  if (UI::has("chalkboard")) {
    auto st = std::make_shared<eng::StyleBoxTexture>();
    st->texture = UI::texture("chalkboard", 0);
    // The cut-out has the same aspect as tahta_boyu's result, so the picture is scaled without
    // being distorted.
    st->region = eng::Rect2(30, 50, TAHTA_W, TAHTA_H);
    slate->add_theme_stylebox_override("panel", st);
  } else {
    // No slate picture ships: a green slate in a wooden frame.
    auto fs = UI::flat(Color::html("#2c4a35"), Color::html("#6b4a2b"), 10);
    fs->set_border_width_all(30);
    slate->add_theme_stylebox_override("panel", fs);
  }
  auto* stick = board->add_child(chalk_draw("tebesir", Vec2(70, 40)));
  // The place follows the board's size but the chalk and eraser keep theirs in pixels.
  stick->set_position(Vec2(0.2f * bw, 0.905f * bh));
  stick->set_size(Vec2(70, 40));
  auto* eraser = board->add_child(chalk_draw("silgi", Vec2(90, 46)));
  eraser->set_position(Vec2(0.72f * bw, 0.895f * bh));
  eraser->set_size(Vec2(90, 46));

  auto* area = board->make_child<eng::MarginContainer>();
  area->set_name("yazi");
  full(area);
  area->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The bottom margin is larger so that the text ends at 0.87 of the height, above the chalk and
  // eraser at about 0.9. A board of 1000 by 613 gets 85 px at the sides, 61 at the top and 79 at
  // the bottom.
  area->set_margins(static_cast<int>(std::floor(0.085f * bw)), static_cast<int>(std::floor(0.1f * bh)),
                    static_cast<int>(std::floor(0.085f * bw)), static_cast<int>(std::floor(0.13f * bh)));
  auto* content = area->make_child<eng::VBoxContainer>();
  content->set_name("icerik");
  content->set_separation(4);

  auto* head = content->make_child<eng::HBoxContainer>();
  head->set_name("bas");
  auto* col = head->make_child<eng::VBoxContainer>();
  // The title column takes all the spare width, which pushes the close button to the right edge.
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_separation(0);
  auto* tl = col->add_child(chalk_label(title, 50));
  tl->set_name("baslik");
  tl->set_horizontal_alignment(eng::HAlign::LEFT);
  auto* ul = col->add_child(chalk_draw("alti", Vec2(alti_genisligi(title), 12)));
  ul->set_name("alti");
  // Keeps the underline at its computed width; otherwise the column would stretch it.
  ul->set_h_size_flags(eng::SIZE_SHRINK_BEGIN);
  auto* close = head->make_child<eng::Button>();
  close->set_name("kapat");
  close->set_focus_mode(eng::FocusMode::NONE);
  close->set_custom_minimum_size(Vec2(UI::DOKUNMA, UI::DOKUNMA));
  close->set_v_size_flags(eng::SIZE_SHRINK_BEGIN);
  empty_looks(close);
  auto* cross = close->add_child(chalk_draw("carpi", Vec2(0, 0)));
  full(cross);
  // Only the click sound is wired here. The caller connects the closing itself through the
  // returned kapat and frees the overlay.
  close->button_down.connect(close, [] { UI::tik(-12); });
  if (!sub.empty()) {
    // The line comes as it is to be read (callers fill in and translate it).
    auto sub_label = chalk_label(sub, 28, CHALK_SARI);
    sub_label->set_auto_translate(false);
    auto* sl = content->add_child(std::move(sub_label));
    sl->set_name("alt");
    sl->set_horizontal_alignment(eng::HAlign::LEFT);
    sl->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    anim::set_alpha(sl, 0.9f);
  }

  // The starting values have to be in place before the tween, which moves each property from where
  // it is now to the resting value.
  anim::set_alpha(dim, 0);
  anim::set_alpha(board, 0);
  board->set_scale(Vec2(0.9f, 0.9f));
  board->set_rotation(-2.5f * PI / 180.0f);
  auto tw = overlay->create_tween();
  // Fade, growth and turn run together; one after another the board would finish fading in before
  // it grew.
  tw->set_parallel(true);
  anim::alpha(tw, dim, 1.0f, 0.18);
  anim::out(anim::scale(tw, board, Vec2(1, 1), 0.32), eng::Trans::BACK);
  anim::out(anim::turn(tw, board, 0.0f, 0.4), eng::Trans::ELASTIC);
  anim::alpha(tw, board, 1.0f, 0.14);
  ses(overlay, "tebesir_" + std::to_string(tohum_rng().randi_range(1, 3)), -8);

  t.overlay = overlay;
  t.icerik = content;
  t.kapat = close;
  t.board = board;
  return t;
}
