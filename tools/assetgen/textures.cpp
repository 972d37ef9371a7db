// Pictures for the characters: skin, eyes, outfits, hair and the print atlas. All procedural
// (value noise and simple shapes) and laid out on the texture coordinates the models use.
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/body.h"

namespace assetgen {

namespace {

using PixelFn = std::function<Color(float u, float v)>;

Image paint(int w, int h, const PixelFn& fn) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.set_pixel(x, y, fn((x + 0.5f) / w, (y + 0.5f) / h));
  return img;
}

Color scale(const Color& c, float k) { return Color(c.r * k, c.g * k, c.b * k, c.a); }

// A normal map from a height function (tangent space, +z out of the surface).
Image normal_map(int w, int h, const std::function<float(float, float)>& height, float strength) {
  std::vector<float> hv(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) hv[y * w + x] = height((x + 0.5f) / w, (y + 0.5f) / h);
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float dx = hv[y * w + (x + 1) % w] - hv[y * w + (x + w - 1) % w];
      float dy = hv[((y + 1) % h) * w + x] - hv[((y + h - 1) % h) * w + x];
      Vec3 n = glm::normalize(Vec3(-dx * strength, dy * strength, 1.0f));
      img.set_pixel(x, y, Color(n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1));
    }
  return img;
}

// ---------------------------------------------------------------------------------------------
// Skin. The face occupies (0, 0)-(0.36, 0.38) of the map, laid out by the head's angle around the
// vertical (u) and its height (v, the crown at the top); the rest is the body's skin. Greyer,
// less saturated texels print the hair shadow on the scalp and the stubble on the jaw, which the
// skin shader repaints in the chosen hair colour.
struct SkinTone {
  Color base;
  Color shadow;  // the hair shadow / stubble grey
};

Image skin_map(const Ctx& ctx, const BodyDef& def, const SkinTone& tone, std::uint32_t seed) {
  const BodyDef& m = body_def("erkek");
  const float k = (def.crown_y - def.head.y) / (m.crown_y - m.head.y);
  const int n = ctx.tex(1024);
  // Heights in the male head's numbers (the face layout is the same on both heads).
  auto hairline = [](float th) {
    float a = std::abs(th);
    const float rows[][2] = {{0, 1.768f}, {0.6f, 1.755f}, {1.2f, 1.727f}, {1.57f, 1.716f}, {2.2f, 1.665f}, {kPi, 1.615f}};
    for (int i = 1; i < 6; ++i)
      if (a <= rows[i][0]) return lerpf(rows[i - 1][1], rows[i][1], (a - rows[i - 1][0]) / (rows[i][0] - rows[i - 1][0]));
    return 1.615f;
  };
  auto stubble_top = [](float th) {
    float a = std::abs(th);
    const float rows[][2] = {{0, 1.637f}, {0.35f, 1.645f}, {0.8f, 1.66f}, {1.25f, 1.70f}, {1.5f, 1.715f}};
    for (int i = 1; i < 5; ++i)
      if (a <= rows[i][0]) return lerpf(rows[i - 1][1], rows[i][1], (a - rows[i - 1][0]) / (rows[i][0] - rows[i - 1][0]));
    return 1.715f;
  };
  return paint(n, n, [&](float u, float v) {
    float grain = fbm2(u * 90, v * 90, seed, 3) - 0.5f;
    float blotch = fbm2(u * 9, v * 9, seed + 7, 3) - 0.5f;
    Color c = scale(tone.base, 1 + 0.06f * grain + 0.08f * blotch);
    if (u < 0.36f && v < 0.38f) {
      float th = (u - 0.18f) / 0.17f * kPi;
      float ym = m.crown_y - v / 0.38f * 0.305f;  // male-space height
      float x = 0.066f * std::sin(th);
      (void)k;
      // Lips.
      if (std::abs(th) < 1.0f) {
        float lw = 1 - smooth(0.016f, 0.027f, std::abs(x));
        float lh = std::exp(-std::pow((ym - 1.62f) / 0.009f, 2.0f));
        c = mix(c, Color(tone.base.r * 0.95f, tone.base.g * 0.6f, tone.base.b * 0.6f, 1), 0.55f * lw * lh);
        // Cheeks a little warmer.
        float ch = std::exp(-std::pow((ym - 1.655f) / 0.02f, 2.0f)) * std::exp(-std::pow((std::abs(th) - 0.6f) / 0.25f, 2.0f));
        c = mix(c, Color(tone.base.r, tone.base.g * 0.85f, tone.base.b * 0.85f, 1), 0.25f * ch);
      }
      // Hair shadow over the scalp, with a soft, uneven hairline.
      float hl = hairline(th) + 0.006f * (fbm2(th * 6, 0.5f, seed + 3, 2) - 0.5f);
      float scalp = smooth(hl - 0.004f, hl + 0.006f, ym);
      // Stubble over the jaw, cheeks and upper lip, not on the lips themselves.
      float st = stubble_top(th);
      float jaw = smooth(st + 0.004f, st - 0.004f, ym) * (1 - smooth(1.45f, 1.62f, std::abs(th)));
      float lips = (1 - smooth(0.02f, 0.028f, std::abs(x))) * smooth(1.6025f, 1.606f, ym) * smooth(1.6355f, 1.632f, ym);
      jaw *= 1 - lips;
      float dots = 0.75f + 0.25f * hash2(static_cast<int>(u * 2048), static_cast<int>(v * 2048), seed + 11);
      float shade = std::max(scalp * (0.85f + 0.15f * dots), jaw * 0.8f * dots);
      c = mix(c, scale(tone.shadow, 1 + 0.05f * grain), shade);
    }
    c.a = 1;
    return c;
  });
}

// ---------------------------------------------------------------------------------------------
Image eye_map(const Ctx& ctx) {
  const int n = ctx.tex(256);
  return paint(n, n, [&](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f);
    float a = std::atan2(v - 0.5f, u - 0.5f);
    Color sclera(0.93f, 0.91f, 0.88f, 1);
    sclera = mix(sclera, Color(0.85f, 0.6f, 0.58f, 1), smooth(0.3f, 0.5f, d) * 0.4f);  // redder far back
    // The iris must stay dark and saturated after decoding from display colour (the eye shader
    // recolours exactly those texels), so its fibres only vary its brightness a little.
    float fib = 0.9f + 0.1f * std::sin(a * 37 + 4 * fbm2(u * 20, v * 20, 5, 2));
    Color iris = scale(Color(0.7f, 0.38f, 0.1f, 1), fib * (1 - 0.15f * smooth(0.06f, 0.12f, d)));
    Color c = mix(iris, sclera, smooth(0.118f, 0.128f, d));
    c = mix(Color(0.02f, 0.015f, 0.01f, 1), c, smooth(0.042f, 0.05f, d));  // pupil
    c.a = 1;
    return c;
  });
}

// ---------------------------------------------------------------------------------------------
// Hair strands (UBC caps, the beard, and the brows' map).
Image hair_map(const Ctx& ctx, std::uint32_t seed, float freq) {
  const int n = ctx.tex(512);
  return paint(n, n, [&](float u, float v) {
    float s = noise2(u * freq, v * 3, seed) * 0.6f + noise2(u * freq * 2.3f, v * 5, seed + 1) * 0.4f;
    float g = 0.32f + 0.45f * s;
    return Color(g, g * 0.97f, g * 0.94f, 1);
  });
}

// ---------------------------------------------------------------------------------------------
// Outfits. Regions (u0, v0, u1, v1) as the outfit models lay them out.
struct Region {
  float u0, v0, u1, v1;
  bool in(float u, float v) const { return u >= u0 && u < u1 && v >= v0 && v < v1; }
};
const Region kTorso{0, 0, 0.5f, 0.5f}, kSleeve{0.5f, 0, 1, 0.25f}, kHand{0.5f, 0.25f, 1, 0.5f}, kLeg{0, 0.5f, 0.5f, 1},
    kFoot{0.5f, 0.5f, 0.75f, 0.75f}, kExtra{0.75f, 0.5f, 1, 0.75f}, kHood{0.5f, 0.75f, 1, 1};

enum class Stuff { FABRIC, LEATHER, METAL };

struct OutfitStyle {
  Color fabric, fabric2, leather, metal;
  bool ranger;
};

// What a texel of the outfit is made of, and its colour.
Stuff outfit_stuff(const OutfitStyle& st, float u, float v) {
  if (kFoot.in(u, v)) return Stuff::LEATHER;
  if (kExtra.in(u, v)) {
    float lu = (u - kExtra.u0) / (kExtra.u1 - kExtra.u0), lv = (v - kExtra.v0) / (kExtra.v1 - kExtra.v0);
    // Buckles: light squares on the belt and bracers.
    float bu = std::fmod(lu * 4, 1.0f), bv = std::fmod(lv * 3, 1.0f);
    if (st.ranger && bu > 0.35f && bu < 0.65f && bv > 0.3f && bv < 0.7f) return Stuff::METAL;
    return Stuff::LEATHER;
  }
  if (kHand.in(u, v)) return st.ranger ? Stuff::LEATHER : Stuff::FABRIC;
  if (kTorso.in(u, v)) {
    float lv = v / 0.5f;
    if (lv > 0.78f && lv < 0.86f) {
      float lu = u / 0.5f;
      if (st.ranger && std::abs(lu - 0.5f) < 0.025f) return Stuff::METAL;  // belt buckle at the front
      return Stuff::LEATHER;
    }
    if (st.ranger) {
      // A leather strap across the chest.
      float lu = u / 0.5f;
      float d = std::abs((lu - 0.35f) - (lv - 0.2f) * 0.6f);
      if (d < 0.03f && lv < 0.75f) return Stuff::LEATHER;
    }
  }
  return Stuff::FABRIC;
}

Image outfit_color(const Ctx& ctx, const OutfitStyle& st, std::uint32_t seed) {
  const int n = ctx.tex(1024);
  return paint(n, n, [&](float u, float v) {
    Stuff s = outfit_stuff(st, u, v);
    float weave = 0.5f + 0.5f * std::sin(u * n * 1.6f) * std::sin(v * n * 1.6f);
    float folds = fbm2(u * 14, v * 22, seed, 3);
    Color c;
    if (s == Stuff::FABRIC) {
      Color f = kLeg.in(u, v) ? st.fabric2 : st.fabric;
      c = scale(f, 0.8f + 0.35f * folds + 0.05f * weave);
    } else if (s == Stuff::LEATHER) {
      c = scale(st.leather, 0.75f + 0.4f * fbm2(u * 40, v * 40, seed + 5, 3));
    } else {
      c = scale(st.metal, 0.92f + 0.1f * fbm2(u * 60, v * 60, seed + 9, 2));
    }
    c.a = 1;
    return c;
  });
}

Image outfit_orm(const Ctx& ctx, const OutfitStyle& st, std::uint32_t seed) {
  const int n = ctx.tex(512);
  return paint(n, n, [&](float u, float v) {
    Stuff s = outfit_stuff(st, u, v);
    float ao = 0.82f + 0.18f * fbm2(u * 14, v * 22, seed, 3);
    float rough = s == Stuff::FABRIC ? 0.95f : s == Stuff::LEATHER ? 0.62f : 0.3f;
    return Color(ao, rough, s == Stuff::METAL ? 1.0f : 0.0f, 1);
  });
}

Image outfit_normal(const Ctx& ctx, std::uint32_t seed) {
  const int n = ctx.tex(512);
  return normal_map(n, n, [&](float u, float v) {
    return 0.6f * fbm2(u * 14, v * 22, seed, 3) + 0.15f * std::sin(u * n * 1.6f) * std::sin(v * n * 1.6f);
  }, 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Print atlas: white shapes on transparent ground (the shader tints them with the accent).
// Seven-segment digits keep the numbers legible at any size.
void draw_digit(Image& img, int digit, float x, float y, float w, float h, float stroke) {
  static const int seg[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  const Color ink(1, 1, 1, 1);
  const float x0 = x, x1 = x + w, y0 = y, ym = y + h / 2, y1 = y + h;
  const float lines[7][4] = {{x0, y0, x1, y0}, {x1, y0, x1, ym}, {x1, ym, x1, y1}, {x0, y1, x1, y1},
                             {x0, ym, x0, y1}, {x0, y0, x0, ym}, {x0, ym, x1, ym}};
  for (int s = 0; s < 7; ++s)
    if (seg[digit] & (1 << s)) draw_line(img, lines[s][0], lines[s][1], lines[s][2], lines[s][3], stroke, ink);
}

void draw_number(Image& img, const char* digits, float x0, float y0, float x1, float y1) {
  const int count = static_cast<int>(std::strlen(digits));
  const float cw = (x1 - x0) / count;
  const float stroke = std::max(1.5f, cw * 0.16f);
  for (int i = 0; i < count; ++i)
    draw_digit(img, digits[i] - '0', x0 + i * cw + cw * 0.18f, y0 + stroke, cw * 0.64f, (y1 - y0) - 2 * stroke, stroke);
}

Image print_atlas(const Ctx& ctx) {
  const int n = ctx.tex(512);
  Image img(n, n, Color(1, 1, 1, 0));
  // Back number.
  draw_number(img, "1337", 0.27f * n, 0.11f * n, 0.73f * n, 0.41f * n);
  // Chest tag: the number small, with a bar under it.
  draw_number(img, "1337", 0.07f * n, 0.645f * n, 0.44f * n, 0.80f * n);
  draw_line(img, 0.08f * n, 0.845f * n, 0.43f * n, 0.845f * n, std::max(1.5f, 0.02f * n), Color(1, 1, 1, 1));
  // Badge: a five-pointed star on a shield.
  const float cx = 0.75f * n, cy = 0.74f * n, r = 0.085f * n;
  for (int y = static_cast<int>(0.55f * n); y < static_cast<int>(0.97f * n); ++y)
    for (int x = static_cast<int>(0.655f * n); x < static_cast<int>(0.845f * n); ++x) {
      float u = (x + 0.5f - cx) / (0.09f * n), v = (y + 0.5f - 0.6f * n) / (0.34f * n);
      bool shield = v >= 0 && v <= 1 && std::abs(u) <= (v < 0.55f ? 1.0f : 1.0f - (v - 0.55f) / 0.45f);
      if (shield) img.set_pixel(x, y, Color(1, 1, 1, 0.85f));
    }
  for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
    for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      float a = std::atan2(dx, -dy), d = std::hypot(dx, dy);
      float sector = std::fmod(a + kPi * 2 + kPi / 5, 2 * kPi / 5) - kPi / 5;
      float edge = r * 0.45f / std::cos(sector) * (1 + 1.2f * (1 - std::abs(sector) / (kPi / 5)));
      if (d < std::min(edge, r)) img.set_pixel(x, y, Color(1, 1, 1, 1));
    }
  return img;
}

}  // namespace

bool write_textures(Ctx& ctx) {
  const Color light(0.86f, 0.66f, 0.53f, 1), dark(0.47f, 0.31f, 0.22f, 1);
  const Color light_sh(0.44f, 0.42f, 0.41f, 1), dark_sh(0.26f, 0.245f, 0.24f, 1);
  const BodyDef& male = body_def("erkek");
  const BodyDef& female = body_def("kadin");
  bool ok = true;
  ok &= write_png(ctx, "govde/T_Superhero_Male_Ligh.png", skin_map(ctx, male, {light, light_sh}, 11));
  ok &= write_png(ctx, "govde/T_Superhero_Male_Dark.png", skin_map(ctx, male, {dark, dark_sh}, 12));
  ok &= write_png(ctx, "govde/T_Superhero_Female_Light_BaseColor.png",
                  skin_map(ctx, female, {Color(0.88f, 0.68f, 0.57f, 1), light_sh}, 13));
  ok &= write_png(ctx, "govde/T_Superhero_Female_Dark_BaseColor.png",
                  skin_map(ctx, female, {Color(0.49f, 0.32f, 0.23f, 1), dark_sh}, 14));
  for (const char* who : {"Male", "Female"}) {
    const int n = ctx.tex(512);
    std::uint32_t s = who[0] == 'M' ? 21u : 22u;
    ok &= write_png(ctx, std::string("govde/T_Superhero_") + who + "_Normal.png",
                    normal_map(n, n, [&](float u, float v) { return fbm2(u * 120, v * 120, s, 3); }, 1.5f));
    ok &= write_png(ctx, std::string("govde/T_Superhero_") + who + "_Roughness.png", paint(n, n, [&](float u, float v) {
                      float r = 0.55f + 0.15f * fbm2(u * 60, v * 60, s + 1, 3);
                      if (u < 0.36f && v < 0.38f) r -= 0.08f;  // the face a little shinier
                      return Color(r, r, r, 1);
                    }));
    ok &= write_png(ctx, std::string("govde/kiyafet/T_Regular_") + who + "_Dark_BaseColor.png",
                    paint(ctx.tex(512), ctx.tex(512), [&](float u, float v) {
                      Color c = scale(dark, 1 + 0.08f * (fbm2(u * 40, v * 40, s + 2, 3) - 0.5f));
                      c.a = 1;
                      return c;
                    }));
    ok &= write_png(ctx, std::string("govde/kiyafet/T_Regular_") + who + "_Normal.png",
                    normal_map(n, n, [&](float u, float v) { return fbm2(u * 80, v * 80, s + 3, 3); }, 1.5f));
  }
  ok &= write_png(ctx, "govde/T_Eye_Brown.png", eye_map(ctx));
  // Strand maps: set 1 fine and dark, set 2 coarser; the brows use the same pictures.
  Image h1 = hair_map(ctx, 31, 90), h2 = hair_map(ctx, 32, 50);
  const int hn = ctx.tex(512);
  Image n1 = normal_map(hn, hn, [&](float u, float v) { return noise2(u * 90, v * 3, 31); }, 4.0f);
  Image n2 = normal_map(hn, hn, [&](float u, float v) { return noise2(u * 50, v * 3, 32); }, 4.0f);
  ok &= write_png(ctx, "govde/T_Hair_1_BaseColor.png", h1);
  ok &= write_png(ctx, "govde/T_Hair_2_BaseColor.png", h2);
  ok &= write_png(ctx, "govde/sac/T_Hair_1_BaseColor.png", h1);
  ok &= write_png(ctx, "govde/sac/T_Hair_2_BaseColor.png", h2);
  ok &= write_png(ctx, "govde/sac/T_Hair_1_Normal.png", n1);
  ok &= write_png(ctx, "govde/sac/T_Hair_2_Normal.png", n2);
  // Outfits.
  const OutfitStyle peasant{Color(0.8f, 0.74f, 0.62f, 1), Color(0.5f, 0.45f, 0.38f, 1), Color(0.075f, 0.05f, 0.03f, 1),
                            Color(0.7f, 0.7f, 0.68f, 1), false};
  const OutfitStyle ranger{Color(0.2f, 0.36f, 0.17f, 1), Color(0.22f, 0.33f, 0.18f, 1), Color(0.3f, 0.18f, 0.1f, 1),
                           Color(0.72f, 0.72f, 0.7f, 1), true};
  for (auto [name, st, seed] : {std::tuple{"Peasant", peasant, 41u}, std::tuple{"Ranger", ranger, 42u}}) {
    ok &= write_png(ctx, std::string("govde/kiyafet/T_") + name + "_BaseColor.png", outfit_color(ctx, st, seed));
    ok &= write_png(ctx, std::string("govde/kiyafet/T_") + name + "_Normal.png", outfit_normal(ctx, seed));
    ok &= write_png(ctx, std::string("govde/kiyafet/T_") + name + "_ORM.png", outfit_orm(ctx, st, seed));
  }
  ok &= write_png(ctx, "govde/kiyafet/baski.png", print_atlas(ctx));
  return ok;
}

}  // namespace assetgen
