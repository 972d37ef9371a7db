// Tattoo line art: dark ink lines and fills on a white ground. The game turns every dark texel
// into opaque ink and everything light into transparency, so only the drawing itself matters.
#include <cmath>
#include <functional>
#include <vector>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

// Draws a set of 256-based square pictures and writes each one as a PNG. write_tattoos makes a
// white image per table entry, wraps it in a Pen and hands that to one drawing function, which
// places strokes, discs and filled shapes in unit coordinates. Shapes are yes/no tests on a point,
// so in_polygon or a lambda can describe them and Pen::fill does the smoothing. Nothing is layered
// or kept apart: later calls paint over earlier ones, so cut-outs have to follow the shapes they
// open.
const Color kInk(0.05f, 0.05f, 0.06f, 1);

// Drawing in unit coordinates: (0, 0) top left, (1, 1) bottom right of the picture.
class Pen {
 public:
  // The width alone sets the scale for both axes, so the image has to be square. The Pen keeps a
  // reference, so the image must outlive it.
  explicit Pen(Image& img) : img_(img), n_(static_cast<float>(img.width())) {}
  // Converts a fraction of the picture to pixels, but never below 1.2 so thin lines survive small
  // sizes: 0.008 gives 2.05 pixels at 256, while at 128 it would give 1.02 and is raised to 1.2.
  float w(float unit) const { return std::max(1.2f, unit * n_); }
  void line(Vec2 a, Vec2 b, float width) { draw_line(img_, a.x * n_, a.y * n_, b.x * n_, b.y * n_, w(width), kInk); }
  void path(const std::vector<Vec2>& pts, float width, bool closed = false) {
    for (std::size_t i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i], width);
    if (closed && pts.size() > 2) line(pts.back(), pts.front(), width);
  }
  void dot(Vec2 c, float r) { draw_disc(img_, c.x * n_, c.y * n_, std::max(0.8f, r * n_), kInk); }
  // Fills where inside(u, v) holds, sampled 4x4 per pixel for smooth edges; `ground` fills
  // with the white ground instead (cut-outs inside a filled shape).
  void fill(const std::function<bool(float, float)>& inside, bool ground = false) {
    const int n = img_.width();
    // Visits the whole picture whatever the shape's size, so at 256 pixels one fill costs about a
    // million calls of inside. Keep the tests cheap.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside((x + (sx + 0.5f) / 4) / n, (y + (sy + 0.5f) / 4) / n);
        if (hits == 0) continue;
        Color c = ground ? Color(1, 1, 1, 1) : kInk;
        // Coverage becomes alpha: 8 of 16 samples inside gives 0.5, a half-strength edge pixel.
        c.a = hits / 16.0f;
        put(img_, x, y, c);
      }
  }

 private:
  Image& img_;
  float n_;
};

// Even-odd test: counts the edges crossed by a ray going right from (u, v), and an odd count means
// inside. The outline closes itself through j, which starts at the last point. An empty polygon
// never enters the loop and gives false.
bool in_polygon(const std::vector<Vec2>& poly, float u, float v) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2 &a = poly[i], &b = poly[j];
    // An edge counts only if its ends lie on different sides of v, which also skips horizontal
    // edges and so keeps the division from hitting zero.
    if ((a.y > v) != (b.y > v) && u < (b.x - a.x) * (v - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Gives n + 1 points with both ends included, so the default full turn closes without path's
// closed flag; n must be above zero. As v grows downward, angles 0 to pi trace the lower half and
// -pi/2 points up.
std::vector<Vec2> ring(Vec2 c, float rx, float ry, int n, float a0 = 0, float a1 = 2 * kPi) {
  std::vector<Vec2> out;
  for (int i = 0; i <= n; ++i) {
    float a = lerpf(a0, a1, float(i) / n);
    out.push_back(c + Vec2(std::cos(a) * rx, std::sin(a) * ry));
  }
  return out;
}

// A teardrop under the eye: round below, pointed above.
void gozyasi(Pen& p) {
  auto drop = [](float u, float v) {
    float dx = u - 0.5f, dy = v - 0.62f;
    if (dy >= 0) return dx * dx + dy * dy < 0.2f * 0.2f;
    float t = -dy / 0.48f;  // 0 at the widest, 1 at the tip
    // At t = 0 the half width is 0.2, matching the circle below without a step; at t = 0.5 it is
    // about 0.08. Testing t < 1 first keeps pow from a negative base.
    return t < 1 && std::abs(dx) < 0.2f * std::pow(1 - t, 1.6f) * std::sqrt(1 + t);
  };
  p.fill(drop);
  p.fill([](float u, float v) { return std::hypot(u - 0.43f, v - 0.64f) < 0.05f; }, true);  // a highlight
}

void kalp(Pen& p) {
  auto heart = [](float u, float v) {
    // Maps the picture to the heart curve's own axes, with y turned to point up.
    float x = (u - 0.5f) * 2.6f, y = (0.45f - v) * 2.6f;
    float a = x * x + y * y - 1;
    return a * a * a - x * x * y * y * y < 0;
  };
  p.fill(heart);
  // Dividing the offset by 0.78 shrinks the shape to 78 percent: u = 0.89 is tested as 1.0. Black,
  // white, then black again leaves an outline around a smaller solid heart, so the three fills
  // must stay in this order.
  p.fill([&](float u, float v) { return heart(0.5f + (u - 0.5f) / 0.78f, 0.47f + (v - 0.47f) / 0.78f); }, true);
  p.fill([&](float u, float v) { return heart(0.5f + (u - 0.5f) / 0.5f, 0.48f + (v - 0.48f) / 0.5f); });
}

void kafatasi(Pen& p) {
  p.fill([](float u, float v) {
    bool cranium = std::hypot((u - 0.5f) / 0.34f, (v - 0.42f) / 0.32f) < 1;
    bool jaw = std::abs(u - 0.5f) < 0.2f && v > 0.55f && v < 0.86f;
    return cranium || jaw;
  });
  // Eyes, nose and the gaps between the teeth are the skin showing through.
  p.fill([](float u, float v) {
    // The absolute value mirrors one ellipse to both sides of the middle.
    bool eye = std::hypot((std::abs(u - 0.5f) - 0.14f) / 0.09f, (v - 0.47f) / 0.085f) < 1;
    bool nose = v > 0.58f && v < 0.68f && std::abs(u - 0.5f) < 0.035f * (v - 0.56f) / 0.12f * 1.6f;
    // Gaps 0.02 wide repeat every 0.08; within the limit they start at u = 0.36, 0.44, 0.52 and
    // 0.60.
    bool teeth = v > 0.74f && v < 0.84f && std::fmod(u + 1.0f, 0.08f) < 0.02f && std::abs(u - 0.5f) < 0.17f;
    bool mouth = v > 0.72f && v < 0.74f && std::abs(u - 0.5f) < 0.18f;
    return eye || nose || teeth || mouth;
  }, true);
}

void gul(Pen& p) {
  // Petals: a spiral opening outward, then two rows of petal arcs.
  std::vector<Vec2> spiral;
  for (int i = 0; i <= 120; ++i) {
    // The angle covers 2.6 turns while the radius grows from 0.02 to 0.14.
    float t = i / 120.0f, a = t * 5.2f * kPi, r = 0.02f + 0.12f * t;
    spiral.push_back(Vec2(0.5f, 0.36f) + Vec2(std::cos(a) * r, std::sin(a) * r * 0.8f));
  }
  p.path(spiral, 0.018f);
  for (int k = 0; k < 5; ++k) {
    float a = -kPi / 2 + k * 2 * kPi / 5;
    Vec2 c = Vec2(0.5f, 0.36f) + Vec2(std::cos(a), std::sin(a) * 0.8f) * 0.17f;
    // Each arc spans 1.6 radians either side of its petal's outward direction, leaving the side
    // facing the spiral open.
    p.path(ring(c, 0.085f, 0.07f, 24, a - 1.6f, a + 1.6f), 0.02f);
  }
  // Stem with thorns and two leaves.
  std::vector<Vec2> stem;
  for (int i = 0; i <= 30; ++i) {
    float t = i / 30.0f;
    stem.push_back(Vec2(0.5f + 0.05f * std::sin(t * 3.0f), 0.56f + 0.4f * t));
  }
  p.path(stem, 0.024f);
  p.line({0.52f, 0.7f}, {0.56f, 0.68f}, 0.015f);
  p.line({0.49f, 0.82f}, {0.45f, 0.8f}, 0.015f);
  for (int s : {-1, 1}) {
    Vec2 base(0.52f, s < 0 ? 0.74f : 0.66f);
    Vec2 tip = base + Vec2(0.18f * s, -0.05f);
    p.fill([&](float u, float v) {
      Vec2 q(u, v), d = tip - base;
      // t is the position along the leaf's axis, 0 at the base and 1 at the tip. The half width
      // follows a sine, so it is zero at both ends and 0.05 in the middle.
      float t = glm::dot(q - base, d) / glm::dot(d, d);
      if (t < 0 || t > 1) return false;
      Vec2 off = q - (base + d * t);
      return glm::length(off) < 0.05f * std::sin(kPi * t);
    });
  }
}

void orumcek_agi(Pen& p) {
  const Vec2 c(0.5f, 0.46f);
  const int spokes = 12;
  for (int k = 0; k < spokes; ++k) {
    float a = k * 2 * kPi / spokes;
    p.line(c, c + Vec2(std::cos(a), std::sin(a)) * 0.46f, 0.012f);
  }
  // Threads sag a little between the spokes.
  for (int r = 1; r <= 6; ++r) {
    float rad = 0.07f * r;
    for (int k = 0; k < spokes; ++k) {
      float a0 = k * 2 * kPi / spokes, a1 = (k + 1) * 2 * kPi / spokes;
      std::vector<Vec2> seg;
      for (int i = 0; i <= 8; ++i) {
        float t = i / 8.0f, a = lerpf(a0, a1, t);
        // The sine is zero at the spokes, so neighbouring pieces meet there, and midway the thread
        // is 12 percent closer to the centre: 0.42 becomes about 0.37.
        float rr = rad * (1 - 0.12f * std::sin(kPi * t));
        seg.push_back(c + Vec2(std::cos(a), std::sin(a)) * rr);
      }
      p.path(seg, 0.01f);
    }
  }
  // The spider hanging below.
  const Vec2 s(0.72f, 0.8f);
  // Starts on the spoke that runs level to the right, at the web centre's height of 0.46, so the
  // thread hangs from the web.
  p.line({0.72f, 0.46f}, s, 0.008f);
  p.dot(s, 0.035f);
  p.dot(s + Vec2(0, 0.045f), 0.045f);
  for (int side : {-1, 1})
    for (int k = 0; k < 4; ++k) {
      Vec2 knee = s + Vec2(side * 0.06f, -0.03f + 0.03f * k);
      p.line(s + Vec2(0, 0.02f), knee, 0.01f);
      p.line(knee, knee + Vec2(side * 0.03f, 0.04f), 0.01f);
    }
}

void kartal(Pen& p) {
  // Spread wings: each a fan of feathers from the shoulder.
  for (int side : {-1, 1}) {
    Vec2 sh(0.5f + side * 0.06f, 0.42f);
    for (int k = 0; k < 7; ++k) {
      // Feathers fan from 35 degrees above level to 43 below, shortening from 0.36 to 0.21.
      float a = deg(-35.0f + k * 13.0f);
      float len = 0.36f - 0.025f * k;
      Vec2 tip = sh + Vec2(side * std::cos(a), std::sin(a)) * len;
      // nrm is as long as d, not unit length, so the feather's width shrinks along with its
      // length.
      Vec2 d = tip - sh, nrm(-d.y, d.x);
      std::vector<Vec2> feather = {sh, sh + d * 0.5f + nrm * 0.06f, tip, sh + d * 0.5f - nrm * 0.06f};
      p.fill([&](float u, float v) { return in_polygon(feather, u, v); });
    }
  }
  // Body, tail and head with its hooked beak; the eye left open.
  p.fill([](float u, float v) { return std::hypot((u - 0.5f) / 0.09f, (v - 0.52f) / 0.17f) < 1; });
  // The middle point at 0.8 sits above the outer tips at 0.86, which notches the tail.
  std::vector<Vec2> tail = {{0.45f, 0.64f}, {0.55f, 0.64f}, {0.6f, 0.86f}, {0.5f, 0.8f}, {0.4f, 0.86f}};
  p.fill([&](float u, float v) { return in_polygon(tail, u, v); });
  p.fill([](float u, float v) { return std::hypot(u - 0.5f, v - 0.3f) < 0.07f; });
  std::vector<Vec2> beak = {{0.54f, 0.27f}, {0.64f, 0.3f}, {0.6f, 0.36f}, {0.54f, 0.33f}};
  p.fill([&](float u, float v) { return in_polygon(beak, u, v); });
  p.fill([](float u, float v) { return std::hypot(u - 0.52f, v - 0.28f) < 0.014f; }, true);
  // Talons.
  for (int side : {-1, 1}) {
    Vec2 f(0.5f + side * 0.04f, 0.68f);
    p.line(f, f + Vec2(side * 0.02f, 0.08f), 0.02f);
    for (int k = -1; k <= 1; ++k) p.line(f + Vec2(side * 0.02f, 0.08f), f + Vec2(side * 0.02f + k * 0.025f, 0.11f), 0.012f);
  }
}

void ejderha(Pen& p) {
  // A coiled body: a thick S curve that thins toward the tail, with spines along its back.
  std::vector<Vec2> spine;
  for (int i = 0; i <= 80; ++i) {
    float t = i / 80.0f;
    // The sideways swing fades from 0.3 to 0.21 while v rises steadily, so no two points coincide
    // and the divisions and normalize below never see a zero-length segment.
    spine.push_back(Vec2(0.5f + 0.3f * std::sin(t * 2.2f * kPi) * (1 - 0.3f * t), 0.2f + 0.65f * t));
  }
  for (std::size_t i = 1; i < spine.size(); ++i) {
    float t = float(i) / (spine.size() - 1);
    float w = lerpf(0.075f, 0.012f, t);
    Vec2 a = spine[i - 1], b = spine[i];
    p.fill([&](float u, float v) {
      Vec2 q(u, v), d = b - a;
      // Clamping to the segment gives it round ends, so neighbouring pieces overlap and the bends
      // show no gaps.
      float s = clampf(glm::dot(q - a, d) / glm::dot(d, d), 0, 1);
      return glm::length(q - (a + d * s)) < w * 0.5f;
    });
    // Places spines at i = 6, 12 up to 66 and leaves the thin tail bare.
    if (i % 6 == 0 && t < 0.85f) {
      Vec2 d = glm::normalize(b - a), nrm(-d.y, d.x);
      p.line(b + nrm * (w * 0.5f), b + nrm * (w * 0.5f + 0.05f) - d * 0.02f, 0.014f);
    }
  }
  // Head with horns, an open jaw and an eye.
  const Vec2 h = spine.front();
  p.fill([&](float u, float v) { return std::hypot((u - h.x) / 0.08f, (v - h.y + 0.02f) / 0.06f) < 1; });
  std::vector<Vec2> jaw = {h + Vec2(0.04f, 0.0f), h + Vec2(0.18f, 0.03f), h + Vec2(0.05f, 0.05f)};
  p.fill([&](float u, float v) { return in_polygon(jaw, u, v); });
  std::vector<Vec2> snout = {h + Vec2(0.04f, -0.06f), h + Vec2(0.2f, -0.02f), h + Vec2(0.04f, -0.005f)};
  p.fill([&](float u, float v) { return in_polygon(snout, u, v); });
  p.line(h + Vec2(-0.03f, -0.06f), h + Vec2(-0.09f, -0.15f), 0.02f);
  p.line(h + Vec2(0.0f, -0.07f), h + Vec2(-0.03f, -0.17f), 0.02f);
  p.fill([&](float u, float v) { return std::hypot(u - h.x - 0.02f, v - h.y + 0.035f) < 0.014f; }, true);
  // Claws on two short legs.
  for (float t : {0.3f, 0.6f}) {
    // The 80 must match the segment count of the loop that builds spine; here it picks points 24
    // and 48.
    Vec2 a = spine[static_cast<int>(t * 80)];
    for (int k = -1; k <= 1; ++k) p.line(a, a + Vec2(0.08f + 0.01f * k, 0.04f + 0.025f * k), 0.014f);
  }
}

void kaplan(Pen& p) {
  const Vec2 c(0.5f, 0.52f);
  // Uses the same centre and radii as the outline ring, so stripes clipped by it stop at the
  // outline.
  auto head = [&](float u, float v) { return std::hypot((u - c.x) / 0.36f, (v - c.y) / 0.33f) < 1; };
  // Outline, ears, stripes on the forehead and cheeks, eyes, nose and muzzle.
  p.path(ring(c, 0.36f, 0.33f, 64), 0.025f);
  for (int s : {-1, 1}) {
    // The arc covers 252 degrees over the top of the ear and leaves 108 degrees open underneath,
    // towards the head.
    p.path(ring(c + Vec2(s * 0.25f, -0.27f), 0.08f, 0.08f, 20, s < 0 ? kPi * 0.8f : -kPi * 1.2f, s < 0 ? kPi * 2.2f : kPi * 0.2f), 0.025f);
    for (int k = 0; k < 3; ++k) {
      float y = 0.42f + 0.09f * k;
      std::vector<Vec2> stripe = {c + Vec2(s * 0.36f, y - c.y - 0.02f), c + Vec2(s * 0.22f, y - c.y + 0.01f),
                                  c + Vec2(s * 0.36f, y - c.y + 0.035f)};
      // The stripe's base stands at the head's widest reach, 0.36, so away from the middle height
      // it would stick out without the head test.
      p.fill([&](float u, float v) { return head(u, v) && in_polygon(stripe, u, v); });
    }
    std::vector<Vec2> eye = {c + Vec2(s * 0.06f, -0.06f), c + Vec2(s * 0.2f, -0.1f), c + Vec2(s * 0.17f, -0.03f)};
    p.fill([&](float u, float v) { return in_polygon(eye, u, v); });
  }
  for (int k = -1; k <= 1; ++k) {
    std::vector<Vec2> stripe = {c + Vec2(k * 0.07f - 0.02f, -0.31f), c + Vec2(k * 0.07f + 0.02f, -0.31f), c + Vec2(k * 0.05f, -0.16f)};
    p.fill([&](float u, float v) { return head(u, v) && in_polygon(stripe, u, v); });
  }
  std::vector<Vec2> nose = {c + Vec2(-0.06f, 0.06f), c + Vec2(0.06f, 0.06f), c + Vec2(0, 0.12f)};
  p.fill([&](float u, float v) { return in_polygon(nose, u, v); });
  p.line(c + Vec2(0, 0.12f), c + Vec2(0, 0.18f), 0.02f);
  // This half ring and the next touch at c + (0, 0.18), exactly where the line from the nose ends.
  p.path(ring(c + Vec2(-0.05f, 0.18f), 0.05f, 0.04f, 12, 0, kPi), 0.02f);
  p.path(ring(c + Vec2(0.05f, 0.18f), 0.05f, 0.04f, 12, 0, kPi), 0.02f);
  for (int s : {-1, 1})
    for (int k = 0; k < 3; ++k) p.dot(c + Vec2(s * (0.1f + 0.035f * k), 0.16f + 0.02f * (k % 2)), 0.008f);
}

}  // namespace

bool write_tattoos(Ctx& ctx) {
  // The name becomes part of the output file name, so renaming an entry renames its picture.
  const std::pair<const char*, void (*)(Pen&)> tattoos[] = {
      {"gozyasi", gozyasi}, {"kalp", kalp},       {"kafatasi", kafatasi}, {"gul", gul},
      {"orumcek_agi", orumcek_agi}, {"kartal", kartal}, {"ejderha", ejderha}, {"kaplan", kaplan},
  };
  bool ok = true;
  for (const auto& [name, draw] : tattoos) {
    Image img(ctx.tex(256), ctx.tex(256), Color(1, 1, 1, 1));
    Pen pen(img);
    draw(pen);
    // A failed write only clears ok; the remaining pictures are still drawn and written.
    ok &= write_png(ctx, std::string("dovme/dovme_") + name + ".png", img);
  }
  return ok;
}

}  // namespace assetgen
