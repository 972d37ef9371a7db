// The fuse box's pictures under ui/devre/: the back plate, the door, a socket, a plug body, a
// number plate, a whole and a blown fuse, the lever's body and handle, and a cable gland. Each in
// the proportions the box draws it at; all drawn from shapes and noise.
#include <cmath>
#include <functional>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

// Signed distance to a rounded rectangle centred at (cx, cy) with half sizes hx, hy.
float rrect_sd(float x, float y, float cx, float cy, float hx, float hy, float r) {
  // Shrinking the box by r and taking r off again at the end is what rounds the corners. The
  // result is negative inside, zero on the edge and positive outside, in pixels. With hx 10 and r
  // 2, a point 10 to the right of the centre has qx 2 and a negative qy, so 2 + 0 - 2 = 0, exactly
  // on the edge.
  const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Fills a rounded rectangle, the colour per pixel from `shade` (u, v across the shape, 0..1).
void rrect(Image& img, float x0, float y0, float x1, float y1, float r,
           const std::function<Color(float, float)>& shade) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
    for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
      const float d = rrect_sd(x + 0.5f, y + 0.5f, cx, cy, hx, hy, r);
      // A pixel centre on the edge counts as half covered. Half a pixel further in it is full, and
      // half a pixel further out it is empty and skipped, which gives the rim its soft step.
      const float cov = clampf(0.5f - d, 0, 1);
      if (cov <= 0) continue;
      Color c = shade((x + 0.5f - x0) / (x1 - x0), (y + 0.5f - y0) / (y1 - y0));
      // Coverage scales only the alpha, so a translucent shade keeps its colour at the rim: a 0.4
      // shadow on a half covered pixel goes in at 0.2.
      c.a *= cov;
      put(img, x, y, c);
    }
}

// The colour is captured by value because callers pass temporaries that are gone by the time the
// returned function runs.
std::function<Color(float, float)> flat(const Color& c) {
  return [c](float, float) { return c; };
}

// Brushed metal across v, lighter at the top.
std::function<Color(float, float)> metal(const Color& base, float light, std::uint32_t seed) {
  // The noise runs 90 cells down against 3 across, so the streaks lie along u. With light 1 the
  // brightness factor falls from about 1.5 at the top to 0.5 at the bottom, before the noise.
  return [base, light, seed](float u, float v) {
    const float n = noise2(u * 3, v * 90, seed) - 0.5f;
    const float k = 1 + light * (0.5f - v) + 0.12f * n;
    return Color(base.r * k, base.g * k, base.b * k, base.a);
  };
}

// A slotted screw head, painted back to front: shadow to the lower right, rim, highlight to the
// upper left, then the slot. The slot is never thinner than one pixel, so it still shows on a
// small head.
void bolt(Image& img, float x, float y, float r) {
  draw_disc(img, x + r * 0.15f, y + r * 0.2f, r, Color(0, 0, 0, 0.4f));
  draw_disc(img, x, y, r, Color(0.55f, 0.58f, 0.56f, 1));
  draw_disc(img, x - r * 0.2f, y - r * 0.2f, r * 0.6f, Color(0.78f, 0.8f, 0.78f, 1));
  draw_line(img, x - r * 0.6f, y, x + r * 0.6f, y, std::max(1.0f, r * 0.2f), Color(0.25f, 0.27f, 0.26f, 1));
}

// The back plate: mottled, brushed green metal, opaque to the corners and darker towards its
// border.
Image zemin(const Ctx& ctx) {
  const int w = ctx.tex(576), h = ctx.tex(316);
  Image img(w, h, Color(0, 0, 0, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float n = fbm2(u * 8, v * 5, 31u) - 0.5f, brush = noise2(u * 2, v * 160, 32u) - 0.5f;
      // The distance to the nearest side, as a share of the picture, drives the darkening: a
      // factor of 0.75 at the border, rising to 1 at 8% inside.
      const float edge = smooth(0.0f, 0.08f, std::min(std::min(u, 1 - u), std::min(v, 1 - v)));
      const float k = (0.75f + 0.25f * edge) * (1 + 0.25f * n + 0.06f * brush);
      put(img, x, y, Color(0.16f * k, 0.2f * k, 0.17f * k, 1));
    }
  // Perforation rows behind the cables.
  const float s = w / 576.0f;
  // Positions are in the 576 by 316 layout. The last column lands at 470 + 84 = 554 and the last
  // row at 80 + 186 = 266, both inside the plate.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 8; ++k) draw_disc(img, (470 + 12 * k) * s, (80 + r * 62) * s, 2.2f * s, Color(0.05f, 0.06f, 0.05f, 1));
  return img;
}

Image kapak(const Ctx& ctx) {
  const int w = ctx.tex(600), h = ctx.tex(340);
  // One scale taken from the width serves both axes, so the height has to shrink in the same ratio
  // or the parts drift from their places.
  const float s = w / 600.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  rrect(img, 0, 0, w, h, 10 * s, metal(Color(0.2f, 0.34f, 0.24f, 1), 0.5f, 41u));
  rrect(img, 18 * s, 18 * s, w - 18 * s, h - 18 * s, 8 * s, metal(Color(0.24f, 0.4f, 0.28f, 1), 0.4f, 42u));
  // The warning plate and the handle.
  rrect(img, 230 * s, 110 * s, 370 * s, 200 * s, 6 * s, flat(Color(0.95f, 0.78f, 0.12f, 1)));
  for (int k = 0; k < 3; ++k)
    draw_line(img, (282 + 14 * k) * s, 128 * s, (268 + 14 * k) * s, 156 * s, 5 * s, Color(0.1f, 0.08f, 0.05f, 1));
  // Three strokes form the lightning sign. Each starts where the one before ended, so a moved
  // point must be changed in both calls.
  draw_line(img, 300 * s, 125 * s, 288 * s, 158 * s, 6 * s, Color(0.1f, 0.08f, 0.05f, 1));
  draw_line(img, 288 * s, 158 * s, 312 * s, 150 * s, 6 * s, Color(0.1f, 0.08f, 0.05f, 1));
  draw_line(img, 312 * s, 150 * s, 298 * s, 186 * s, 6 * s, Color(0.1f, 0.08f, 0.05f, 1));
  rrect(img, w - 60 * s, 130 * s, w - 36 * s, 210 * s, 6 * s, metal(Color(0.6f, 0.62f, 0.6f, 1), 0.6f, 43u));
  for (float bx : {30.0f, 570.0f})
    for (float by : {30.0f, 310.0f}) bolt(img, bx * s, by * s, 7 * s);
  return img;
}

// The socket, built from discs where each covers the middle of the last and leaves a ring of it
// showing.
Image priz(const Ctx& ctx) {
  const int w = ctx.tex(128), h = w;
  const float s = w / 128.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  draw_disc(img, 66 * s, 68 * s, 58 * s, Color(0, 0, 0, 0.45f));
  draw_disc(img, 64 * s, 64 * s, 58 * s, Color(0.82f, 0.8f, 0.74f, 1));
  draw_disc(img, 64 * s, 64 * s, 50 * s, Color(0.7f, 0.68f, 0.62f, 1));
  // Sits 2 units higher than the ring around it, leaving 4 units of ring above and 8 below, which
  // makes the face look sunken.
  draw_disc(img, 64 * s, 62 * s, 44 * s, Color(0.88f, 0.86f, 0.8f, 1));
  for (float x : {46.0f, 82.0f}) {
    draw_disc(img, x * s, 64 * s, 8 * s, Color(0.12f, 0.11f, 0.1f, 1));
    draw_disc(img, x * s, 65 * s, 5 * s, Color(0.02f, 0.02f, 0.02f, 1));
  }
  for (float y : {22.0f, 106.0f}) draw_disc(img, 64 * s, y * s, 5 * s, Color(0.55f, 0.55f, 0.52f, 1));
  return img;
}

// The plug body. Parts overlap so no gap opens between them: the collar starts at 160 over a body
// ending at 170, and the prongs start at 192 over a collar ending at 196.
Image fis(const Ctx& ctx) {
  const int w = ctx.tex(236), h = ctx.tex(76);
  const float s = w / 236.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  // Back end (left, the cable side) to the prongs (right).
  rrect(img, 0, 8 * s, 170 * s, 68 * s, 14 * s, metal(Color(0.14f, 0.14f, 0.15f, 1), 0.9f, 51u));
  for (int k = 0; k < 5; ++k)
    draw_line(img, (70 + 14 * k) * s, 14 * s, (70 + 14 * k) * s, 62 * s, 3 * s, Color(0.06f, 0.06f, 0.07f, 1));
  rrect(img, 160 * s, 14 * s, 196 * s, 62 * s, 8 * s, metal(Color(0.22f, 0.22f, 0.24f, 1), 0.8f, 52u));
  for (float y : {26.0f, 50.0f}) rrect(img, 192 * s, (y - 5) * s, 236 * s, (y + 5) * s, 4 * s, metal(Color(0.78f, 0.7f, 0.42f, 1), 1.0f, 53u));
  return img;
}

Image plaka(const Ctx& ctx) {
  const int w = ctx.tex(300), h = ctx.tex(152);
  const float s = w / 300.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  // The shadow goes first. The plate then stops 4 units short on the right and 8 at the bottom,
  // and the shadow shows there.
  rrect(img, 4 * s, 8 * s, w, h, 12 * s, flat(Color(0, 0, 0, 0.4f)));
  rrect(img, 0, 0, w - 4 * s, h - 8 * s, 12 * s, [](float u, float v) {
    const float n = noise2(u * 20, v * 10, 61u) - 0.5f;
    const float k = 1 + 0.06f * n - 0.1f * v;
    return Color(0.93f * k, 0.9f * k, 0.8f * k, 1);
  });
  // Both bolts sit 16 units in from the plate's ends, which are at 0 and 296, and at half its
  // height of 144.
  for (float x : {16.0f, 280.0f}) bolt(img, x * s, 72 * s, 6 * s);
  return img;
}

Image sigorta(const Ctx& ctx, bool yanik) {
  const int w = ctx.tex(280), h = ctx.tex(76);
  const float s = w / 280.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  // The glass tube between two brass caps.
  rrect(img, 40 * s, 14 * s, 240 * s, 62 * s, 18 * s, [yanik](float, float v) {
    // A bell-shaped glint across the tube, 1 at v = 0.3 and down to about 0.37 at v = 0.425.
    const float hl = std::exp(-std::pow((v - 0.3f) * 8, 2.0f));
    return yanik ? Color(0.2f + 0.2f * hl, 0.17f + 0.2f * hl, 0.15f + 0.2f * hl, 0.95f)
                 : Color(0.75f + 0.25f * hl, 0.86f + 0.14f * hl, 0.92f + 0.08f * hl, 0.55f + 0.3f * hl);
  });
  if (yanik) {
    // The wire is broken between 120 and 160, and the soot discs, centred from 110 to 170, lie
    // over the gap.
    draw_line(img, 44 * s, 38 * s, 120 * s, 34 * s, 3 * s, Color(0.08f, 0.06f, 0.05f, 1));
    draw_line(img, 160 * s, 44 * s, 236 * s, 38 * s, 3 * s, Color(0.08f, 0.06f, 0.05f, 1));
    for (int k = 0; k < 6; ++k) draw_disc(img, (110 + 12 * k) * s, (30 + 4 * (k % 3)) * s, 6 * s, Color(0.05f, 0.04f, 0.03f, 0.7f));
  } else {
    draw_line(img, 44 * s, 38 * s, 236 * s, 38 * s, 2.5f * s, Color(0.55f, 0.45f, 0.25f, 1));
  }
  // The caps come last because they hide the tube's ends and the wire's, which begin at 40 and 44
  // under a cap reaching 44.
  for (float x0 : {0.0f, 236.0f})
    rrect(img, x0 * s, 10 * s, (x0 + 44) * s, 66 * s, 8 * s, metal(Color(0.8f, 0.62f, 0.26f, 1), 1.0f, yanik ? 72u : 71u));
  return img;
}

Image salter_govde(const Ctx& ctx) {
  const int w = ctx.tex(160), h = ctx.tex(400);
  const float s = w / 160.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  rrect(img, 14 * s, 6 * s, w - 6 * s, h, 16 * s, flat(Color(0, 0, 0, 0.45f)));
  rrect(img, 8 * s, 0, w - 12 * s, h - 6 * s, 16 * s, metal(Color(0.3f, 0.31f, 0.33f, 1), 0.6f, 81u));
  // The slot the handle runs in.
  rrect(img, 66 * s, 40 * s, 86 * s, 330 * s, 10 * s, flat(Color(0.04f, 0.04f, 0.05f, 1)));
  // The scale marks, at 60 to 310, stay within the slot's run of 40 to 330.
  for (int k = 0; k < 6; ++k)
    draw_line(img, 24 * s, (60 + 50 * k) * s, 50 * s, (60 + 50 * k) * s, 3 * s, Color(0.7f, 0.72f, 0.7f, 0.7f));
  draw_disc(img, 76 * s, 366 * s, 12 * s, Color(0.85f, 0.2f, 0.15f, 1));
  return img;
}

Image salter_kol(const Ctx& ctx) {
  const int w = ctx.tex(200), h = ctx.tex(184);
  const float s = w / 200.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  // The rod is drawn before the grip, which covers its top 12 units and hides the joint.
  rrect(img, 90 * s, 70 * s, 110 * s, 184 * s, 6 * s, metal(Color(0.62f, 0.64f, 0.66f, 1), 0.8f, 91u));
  rrect(img, 10 * s, 10 * s, 190 * s, 82 * s, 26 * s, [](float u, float v) {
    const float hl = std::exp(-std::pow((v - 0.25f) * 5, 2.0f));
    return Color(0.72f + 0.25f * hl, 0.1f + 0.2f * hl, 0.08f + 0.15f * hl, 1);
  });
  for (int k = 0; k < 5; ++k)
    draw_line(img, (60 + 20 * k) * s, 30 * s, (60 + 20 * k) * s, 62 * s, 4 * s, Color(0.4f, 0.04f, 0.03f, 0.8f));
  return img;
}

Image rakor(const Ctx& ctx) {
  const int w = ctx.tex(120), h = ctx.tex(104);
  const float s = w / 120.0f;
  Image img(w, h, Color(0, 0, 0, 0));
  // The three parts of the gland overlap by 4 units each, at 36 to 40 and 80 to 84, so later ones
  // cover the seams.
  rrect(img, 0, 14 * s, 40 * s, 90 * s, 6 * s, metal(Color(0.5f, 0.52f, 0.5f, 1), 0.8f, 101u));
  rrect(img, 36 * s, 0, 84 * s, 104 * s, 8 * s, metal(Color(0.6f, 0.62f, 0.6f, 1), 0.8f, 102u));
  for (int k = 0; k < 4; ++k)
    draw_line(img, (42 + 12 * k) * s, 6 * s, (42 + 12 * k) * s, 98 * s, 2 * s, Color(0.3f, 0.31f, 0.3f, 0.9f));
  rrect(img, 80 * s, 24 * s, 120 * s, 80 * s, 10 * s, metal(Color(0.16f, 0.16f, 0.17f, 1), 0.6f, 103u));
  return img;
}

}  // namespace

bool write_devre_pictures(Ctx& ctx) {
  bool ok = true;
  // The &= does not short-circuit, so a failed picture makes the result false but the remaining
  // ones are still drawn and written.
  ok &= write_png(ctx, "ui/devre/zemin.png", zemin(ctx));
  ok &= write_png(ctx, "ui/devre/kapak.png", kapak(ctx));
  ok &= write_png(ctx, "ui/devre/priz.png", priz(ctx));
  ok &= write_png(ctx, "ui/devre/fis.png", fis(ctx));
  ok &= write_png(ctx, "ui/devre/plaka.png", plaka(ctx));
  ok &= write_png(ctx, "ui/devre/sigorta.png", sigorta(ctx, false));
  ok &= write_png(ctx, "ui/devre/sigorta_yanik.png", sigorta(ctx, true));
  ok &= write_png(ctx, "ui/devre/salter_govde.png", salter_govde(ctx));
  ok &= write_png(ctx, "ui/devre/salter_kol.png", salter_kol(ctx));
  ok &= write_png(ctx, "ui/devre/rakor.png", rakor(ctx));
  return ok;
}

}  // namespace assetgen
