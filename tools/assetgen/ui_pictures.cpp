// Interface pictures. The loading curtain's splash: a dim cell seen through its bars, a lamp's
// glow above, darker towards the corners so the curtain's bar and text stay readable below.
// The application icon: a rounded dark tile with an amber rim, a warm lamp disc and cell bars in
// front of it, transparent outside the tile so the window system's backdrop shows.
#include <algorithm>
#include <cmath>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

Image splash(const Ctx& ctx) {
  const int w = ctx.tex(1920), h = ctx.tex(1080);
  Image img(w, h, Color(0, 0, 0, 1));
  const Color wall_top(0.10f, 0.11f, 0.13f, 1), wall_low(0.04f, 0.045f, 0.055f, 1);
  const Color glow(0.95f, 0.78f, 0.45f, 1);
  const Color bar_dark(0.015f, 0.015f, 0.02f, 1), bar_lit(0.30f, 0.29f, 0.27f, 1);
  constexpr int kBars = 9;
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      // The wall: a vertical fall-off with stains of low noise.
      Color c = mix(wall_top, wall_low, smooth(0.0f, 1.0f, v));
      const float stain = fbm2(u * 6.0f * aspect, v * 6.0f, 7u) - 0.5f;
      c = Color(c.r * (1 + 0.35f * stain), c.g * (1 + 0.35f * stain), c.b * (1 + 0.30f * stain), 1);
      // The lamp above the middle.
      const float dx = (u - 0.5f) * aspect, dy = v - 0.08f;
      const float lamp = std::exp(-(dx * dx + dy * dy) * 9.0f) * 0.55f;
      c = mix(c, glow, clampf(lamp, 0.0f, 1.0f));
      // The bars, lit on the side facing the lamp.
      const float bu = u * kBars + 0.5f;
      const float f = bu - std::floor(bu);
      const float half = 0.09f;
      const float d = std::fabs(f - 0.5f);
      if (d < half) {
        const float side = (f - 0.5f) / half;  // -1 .. 1 across the bar
        const float toward = (u < 0.5f ? 1.0f : -1.0f) * side;
        Color bar = mix(bar_dark, bar_lit, clampf(toward * 0.8f + 0.2f, 0.0f, 1.0f) * (0.4f + lamp * 1.4f));
        const float edge = smooth(half, half - 1.5f / w * kBars, d);
        c = mix(c, bar, edge);
      }
      // Two cross bars.
      for (float cy : {0.18f, 0.82f}) {
        const float e = std::fabs(v - cy);
        if (e < 0.012f) c = mix(c, mix(bar_dark, bar_lit, 0.35f + lamp), smooth(0.012f, 0.010f, e));
      }
      // Vignette.
      const float r = std::sqrt((u - 0.5f) * (u - 0.5f) * 1.6f + (v - 0.45f) * (v - 0.45f) * 1.2f);
      const float k = 1.0f - smooth(0.35f, 0.85f, r) * 0.8f;
      put(img, x, y, Color(c.r * k, c.g * k, c.b * k, 1));
    }
  return img;
}

// Distance to a rounded square of half-size `half` and corner radius `r` (negative inside).
float rounded_box(float x, float y, float half, float r) {
  const float qx = std::fabs(x) - (half - r), qy = std::fabs(y) - (half - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

Image app_icon() {
  // Always full size: the window takes it down to 256 px itself.
  constexpr int n = 512;
  Image img(n, n, Color(0, 0, 0, 0));
  const Color tile_top(0.13f, 0.14f, 0.17f, 1), tile_low(0.05f, 0.055f, 0.07f, 1);
  const Color amber(1.0f, 0.69f, 0.13f, 1), lamp(1.0f, 0.83f, 0.50f, 1);
  const Color bar_dark(0.03f, 0.03f, 0.035f, 1), bar_lit(0.42f, 0.40f, 0.36f, 1);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f - n * 0.5f, py = y + 0.5f - n * 0.5f;
      const float d = rounded_box(px, py, n * 0.47f, n * 0.2f);
      const float cover = clampf(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0.0f) continue;
      const float v = (y + 0.5f) / n;
      Color c = mix(tile_top, tile_low, smooth(0.0f, 1.0f, v));
      // The lamp disc with a soft halo.
      const float ld = std::sqrt(px * px + (py + n * 0.04f) * (py + n * 0.04f));
      const float disc = clampf((n * 0.25f - ld) / 1.5f, 0.0f, 1.0f);
      const float halo = std::exp(-ld * ld / (n * n * 0.045f)) * 0.45f;
      c = mix(c, lamp, clampf(halo, 0.0f, 1.0f));
      c = mix(c, mix(lamp, amber, clampf(ld / (n * 0.25f), 0.0f, 1.0f)), disc);
      // Four bars, lit on their left.
      const float bu = (px + n * 0.5f) / n * 5.0f;
      const float f = bu - std::floor(bu);
      const float half = 0.1f;
      const float e = std::fabs(f - 0.5f);
      const bool inner = d < -n * 0.035f;  // bars and cross bar stop inside the rim
      if (inner && e < half && std::floor(bu) >= 1 && std::floor(bu) <= 3) {
        const float side = (f - 0.5f) / half;
        Color bar = mix(bar_dark, bar_lit, clampf(-side * 0.7f + 0.3f, 0.0f, 1.0f));
        c = mix(c, bar, smooth(half, half - 0.01f, e));
      }
      // One cross bar low in the tile.
      const float cb = std::fabs(py - n * 0.24f);
      if (inner && cb < n * 0.025f) c = mix(c, mix(bar_dark, bar_lit, 0.4f), smooth(n * 0.025f, n * 0.022f, cb));
      // The amber rim.
      const float rim = clampf(1.0f - std::fabs(d + n * 0.018f) / (n * 0.014f), 0.0f, 1.0f);
      c = mix(c, amber, rim);
      put(img, x, y, Color(c.r, c.g, c.b, cover));
    }
  return img;
}

}  // namespace

bool write_ui_pictures(Ctx& ctx) {
  bool ok = write_png(ctx, "ui/uretim/acilis_splash.png", splash(ctx));
  ok = write_png(ctx, "ui/uretim/uygulama_ikonu.png", app_icon()) && ok;
  ok = write_devre_pictures(ctx) && ok;
  ok = write_kit_icons(ctx) && ok;
  return ok;
}

}  // namespace assetgen
