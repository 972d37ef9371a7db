// Interface pictures. The loading curtain's splash: a dim cell seen through its bars, a lamp's
// glow above, darker towards the corners so the curtain's bar and text stay readable below.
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

}  // namespace

bool write_ui_pictures(Ctx& ctx) {
  bool ok = write_png(ctx, "ui/uretim/acilis_splash.png", splash(ctx));
  ok &= write_devre_pictures(ctx);
  return ok;
}

}  // namespace assetgen
