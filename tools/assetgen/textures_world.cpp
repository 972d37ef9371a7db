// The world's pictures: the ten tiling surface sets (albedo, normal and roughness maps as JPEG),
// the dirt detail layer, the decal pictures (grime, puddle, cracks, rust, the wet ORM map, the
// hazard stripes) and the puff noise of the pooled effects. Every pattern is periodic over the
// picture, so the sets tile without seams under triplanar mapping.
// The engine keeps its copy of the writer private; the generator's JPEG writer has its own.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

// Value noise that repeats every `period` lattice cells on both axes.
float tile_noise(float x, float y, int period, std::uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float fx = x - xi, fy = y - yi;
  const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  auto h = [&](int a, int b) {
    a = ((a % period) + period) % period;
    b = ((b % period) + period) % period;
    return hash2(a, b, seed);
  };
  return lerpf(lerpf(h(xi, yi), h(xi + 1, yi), u), lerpf(h(xi, yi + 1), h(xi + 1, yi + 1), u), v);
}

// Fractal sum on the unit square (u, v in 0..1), periodic: `base` cells across at the first
// octave, doubling each octave. 0..1.
float tile_fbm(float u, float v, int base, std::uint32_t seed, int octaves = 5, float gain = 0.5f) {
  float sum = 0, amp = 1, norm = 0;
  int p = base;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * tile_noise(u * p, v * p, p, seed + 977u * o);
    norm += amp;
    amp *= gain;
    p *= 2;
  }
  return sum / norm;
}

}  // namespace

bool write_jpg(Ctx& ctx, const std::string& rel, const Image& img) {
  std::vector<unsigned char> bytes;
  auto sink = [](void* user, void* data, int size) {
    auto* v = static_cast<std::vector<unsigned char>*>(user);
    v->insert(v->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  // Three channels: the pictures are opaque.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(img.width()) * img.height() * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = img.data()[i * 4 + c];
  const bool ok = stbi_write_jpg_to_func(sink, &bytes, img.width(), img.height(), 3, rgb.data(), 90) != 0;
  std::ofstream f(ctx.path(rel), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!ok || !f) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", rel.c_str());
    ctx.ok = false;
    return false;
  }
  return true;
}

namespace {

// One surface set: a height field decides the normal map, the albedo and the roughness.
struct SetRecipe {
  const char* id;
  const char* diff_name;  // the albedo file
  Color lo, hi;           // albedo ramp over the pattern
  float rough_lo, rough_hi;
  float bump;             // normal strength
  // Height and pattern value (both 0..1) of a point of the unit square.
  std::function<void(float u, float v, float& height, float& tone)> pattern;
};

float ridge(float x) { return 1.0f - std::fabs(2.0f * x - 1.0f); }

std::vector<SetRecipe> recipes() {
  std::vector<SetRecipe> r;
  // Cast concrete: fine grain, a few pores and low cloudy stains.
  auto concrete = [](std::uint32_t seed, float pores) {
    return [seed, pores](float u, float v, float& h, float& t) {
      const float cloud = tile_fbm(u, v, 4, seed, 4);
      const float grain = tile_fbm(u, v, 64, seed + 5, 2);
      const float pore = tile_noise(u * 96, v * 96, 96, seed + 9) > 1.0f - pores ? 1.0f : 0.0f;
      h = clampf(0.55f * cloud + 0.45f * grain - 0.5f * pore, 0, 1);
      t = clampf(0.6f * cloud + 0.3f * grain + 0.1f - 0.35f * pore, 0, 1);
    };
  };
  r.push_back({"concrete_wall_008", "diff.jpg", Color(0.46f, 0.44f, 0.41f), Color(0.80f, 0.78f, 0.74f), 0.8f, 1.0f, 2.0f,
               concrete(11, 0.06f)});
  // The yard's caps, pilasters and tower footings: coarser, more pores.
  r.push_back({"rough_concrete", "diff.jpg", Color(0.40f, 0.39f, 0.37f), Color(0.74f, 0.72f, 0.69f), 0.85f, 1.0f, 3.0f,
               concrete(61, 0.14f)});
  r.push_back({"concrete_wall_006", "diff.jpg", Color(0.42f, 0.41f, 0.39f), Color(0.76f, 0.75f, 0.72f), 0.8f, 1.0f, 2.5f,
               [](float u, float v, float& h, float& t) {
                 // Formwork board lines every quarter of the picture.
                 const float cloud = tile_fbm(u, v, 4, 21, 4), grain = tile_fbm(u, v, 64, 22, 2);
                 const float board = smooth(0.0f, 0.02f, std::fabs(std::fmod(v * 4.0f, 1.0f) - 0.5f) - 0.47f);
                 h = clampf(0.5f * cloud + 0.4f * grain - 0.4f * board, 0, 1);
                 t = clampf(0.65f * cloud + 0.35f * grain - 0.25f * board, 0, 1);
               }});
  r.push_back({"painted_concrete", "diff.jpg", Color(0.70f, 0.70f, 0.68f), Color(0.95f, 0.95f, 0.93f), 0.55f, 0.9f, 1.2f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 3, 31, 4), grain = tile_fbm(u, v, 48, 32, 2);
                 h = clampf(0.3f * cloud + 0.7f * grain, 0, 1);
                 t = clampf(0.75f + 0.25f * cloud - 0.15f * grain, 0, 1);
               }});
  auto peeling = [](float u, float v, float& h, float& t) {
    // Paint flakes off in patches, showing the grey plaster below.
    const float patch = tile_fbm(u, v, 5, 41, 5);
    const float grain = tile_fbm(u, v, 64, 42, 2);
    const float bare = smooth(0.60f, 0.63f, patch);
    h = clampf(0.8f - 0.5f * bare + 0.2f * grain, 0, 1);
    t = clampf((1 - bare) * (0.8f + 0.2f * grain) + bare * 0.25f * grain, 0, 1);
  };
  r.push_back({"peeling_painted_wall", "diff_green.jpg", Color(0.50f, 0.50f, 0.47f), Color(0.58f, 0.80f, 0.62f), 0.5f, 1.0f,
               3.0f, peeling});
  r.push_back({"peeling_painted_wall", "diff.jpg", Color(0.50f, 0.50f, 0.47f), Color(0.85f, 0.84f, 0.80f), 0.5f, 1.0f, 3.0f,
               peeling});
  r.push_back({"worn_concrete_floor", "diff.jpg", Color(0.35f, 0.33f, 0.30f), Color(0.72f, 0.69f, 0.64f), 0.55f, 1.0f, 1.8f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 3, 51, 5), grain = tile_fbm(u, v, 80, 52, 2);
                 const float scuff = smooth(0.55f, 0.75f, tile_fbm(u, v, 8, 53, 3));
                 h = clampf(0.5f * cloud + 0.5f * grain, 0, 1);
                 t = clampf(0.55f * cloud + 0.3f * grain + 0.2f * scuff, 0, 1);
               }});
  r.push_back({"dirty_concrete", "diff.jpg", Color(0.25f, 0.24f, 0.22f), Color(0.66f, 0.64f, 0.60f), 0.85f, 1.0f, 2.0f,
               concrete(61, 0.1f)});
  r.push_back({"concrete_floor_painted", "diff.jpg", Color(0.45f, 0.44f, 0.42f), Color(0.82f, 0.80f, 0.76f), 0.3f, 0.8f, 1.0f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 4, 71, 4), grain = tile_fbm(u, v, 64, 72, 2);
                 const float worn = smooth(0.62f, 0.7f, tile_fbm(u, v, 6, 73, 4));
                 h = clampf(0.4f * cloud + 0.6f * grain - 0.3f * worn, 0, 1);
                 t = clampf(0.7f + 0.2f * cloud - 0.4f * worn, 0, 1);
               }});
  auto rust = [](std::uint32_t seed, float amount) {
    return [seed, amount](float u, float v, float& h, float& t) {
      const float blot = tile_fbm(u, v, 6, seed, 5), grain = tile_fbm(u, v, 64, seed + 1, 2);
      const float rusty = smooth(0.62f - amount, 0.7f - amount, blot);
      h = clampf(0.6f + 0.3f * grain * rusty - 0.1f * rusty, 0, 1);
      t = clampf(1.0f - rusty * (0.7f + 0.3f * grain), 0, 1);
    };
  };
  r.push_back({"rusty_metal_02", "diff.jpg", Color(0.40f, 0.20f, 0.09f), Color(0.62f, 0.60f, 0.57f), 0.35f, 0.95f, 2.5f,
               rust(81, 0.1f)});
  r.push_back({"green_metal_rust", "diff.jpg", Color(0.42f, 0.22f, 0.10f), Color(0.36f, 0.52f, 0.40f), 0.4f, 0.95f, 2.0f,
               rust(91, 0.0f)});
  r.push_back({"metal_plate", "diff.jpg", Color(0.40f, 0.41f, 0.42f), Color(0.70f, 0.71f, 0.72f), 0.3f, 0.7f, 3.0f,
               [](float u, float v, float& h, float& t) {
                 // Tread plate: raised diagonal lozenges in a grid.
                 const float a = std::fmod((u + v) * 8.0f, 1.0f), b = std::fmod((u - v + 1.0f) * 8.0f, 1.0f);
                 const float cu = std::fmod(u * 8.0f, 1.0f), cv = std::fmod(v * 8.0f, 1.0f);
                 const bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2 == 1;
                 const float lo = odd ? ridge(a) : ridge(b);
                 const float mask = smooth(0.75f, 0.85f, lo) * smooth(0.05f, 0.15f, ridge(cu)) * smooth(0.05f, 0.15f, ridge(cv));
                 const float grain = tile_fbm(u, v, 64, 101, 2);
                 h = clampf(0.3f + 0.6f * mask + 0.1f * grain, 0, 1);
                 t = clampf(0.5f + 0.3f * mask + 0.2f * grain, 0, 1);
               }});
  // Old brickwork: staggered courses in sunken mortar, some bricks chipped and crumbled.
  r.push_back({"broken_brick_wall", "diff.jpg", Color(0.30f, 0.14f, 0.09f), Color(0.72f, 0.42f, 0.30f), 0.7f, 1.0f, 2.5f,
               [](float u, float v, float& h, float& t) {
                 const float rows = 8.0f, cols = 4.0f;
                 const int row = static_cast<int>(v * rows);
                 const float bu = std::fmod(u * cols + (row % 2 ? 0.5f : 0.0f), 1.0f), bv = std::fmod(v * rows, 1.0f);
                 const int col = static_cast<int>(u * cols + (row % 2 ? 0.5f : 0.0f));
                 const float brick = smooth(0.02f, 0.06f, std::min(bu, 1.0f - bu)) * smooth(0.04f, 0.12f, std::min(bv, 1.0f - bv));
                 const float chip = tile_fbm(u, v, 16, 211, 3);
                 const bool broken = tile_noise(static_cast<float>(col), static_cast<float>(row), 8, 223) > 0.72f;
                 const float crumble = broken ? smooth(0.45f, 0.7f, chip) : 0.0f;
                 const float grain = tile_fbm(u, v, 64, 227, 2);
                 const float tone = tile_noise(static_cast<float>(col) * 3.1f, static_cast<float>(row) * 1.7f, 8, 229);
                 h = clampf(0.15f + 0.7f * brick * (1.0f - 0.6f * crumble) + 0.15f * grain, 0, 1);
                 t = clampf(brick * (0.45f + 0.4f * tone - 0.25f * crumble) + 0.15f * grain, 0, 1);
               }});
  // The tunnels: trodden dirt, dug soil with pick marks, rough rock, the foundation's concrete.
  r.push_back({"dirt_floor", "diff.jpg", Color(0.22f, 0.16f, 0.11f), Color(0.52f, 0.42f, 0.32f), 0.9f, 1.0f, 2.0f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 4, 401, 4), grit = tile_fbm(u, v, 48, 402, 2);
                 h = clampf(0.4f * cloud + 0.6f * grit, 0, 1);
                 t = clampf(0.7f * cloud + 0.3f * grit, 0, 1);
               }});
  r.push_back({"excavated_soil_wall", "diff.jpg", Color(0.20f, 0.14f, 0.09f), Color(0.50f, 0.40f, 0.30f), 0.9f, 1.0f, 3.0f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 6, 411, 4), grit = tile_fbm(u, v, 32, 412, 3);
                 const float marks = ridge(std::fmod(v * 6.0f + 0.3f * cloud, 1.0f));
                 h = clampf(0.35f * cloud + 0.35f * grit + 0.3f * marks, 0, 1);
                 t = clampf(0.6f * cloud + 0.4f * grit, 0, 1);
               }});
  r.push_back({"rock_wall_08", "diff.jpg", Color(0.24f, 0.23f, 0.22f), Color(0.62f, 0.60f, 0.58f), 0.7f, 1.0f, 3.5f,
               [](float u, float v, float& h, float& t) {
                 const float big = tile_fbm(u, v, 3, 421, 5), cracks = ridge(tile_fbm(u, v, 8, 422, 3));
                 h = clampf(0.7f * big + 0.3f * cracks, 0, 1);
                 t = clampf(0.5f * big + 0.5f * cracks, 0, 1);
               }});
  r.push_back({"rough_concrete", "diff.jpg", Color(0.34f, 0.33f, 0.31f), Color(0.70f, 0.68f, 0.64f), 0.85f, 1.0f, 2.5f,
               concrete(431, 0.12f)});
  // Old timber: grain along v, dark cracks between boards.
  r.push_back({"weathered_planks", "diff.jpg", Color(0.22f, 0.16f, 0.10f), Color(0.58f, 0.48f, 0.36f), 0.75f, 1.0f, 2.0f,
               [](float u, float v, float& h, float& t) {
                 const float grain = tile_fbm(u * 0.25f, v * 4.0f, 16, 441, 3);
                 const float gap = smooth(0.0f, 0.03f, std::fabs(std::fmod(u * 4.0f, 1.0f) - 0.5f) - 0.46f);
                 h = clampf(0.8f * grain + 0.2f - 0.6f * gap, 0, 1);
                 t = clampf(0.7f * grain + 0.3f - 0.5f * gap, 0, 1);
               }});
  // Forest floor: needles and leaf litter over dark earth.
  r.push_back({"forest_ground_04", "diff.jpg", Color(0.08f, 0.08f, 0.05f), Color(0.34f, 0.30f, 0.20f), 0.85f, 1.0f, 2.0f,
               [](float u, float v, float& h, float& t) {
                 const float cloud = tile_fbm(u, v, 5, 451, 4), litter = tile_fbm(u, v, 40, 452, 3);
                 h = clampf(0.4f * cloud + 0.6f * litter, 0, 1);
                 t = clampf(0.5f * cloud + 0.5f * litter, 0, 1);
               }});
  return r;
}

bool write_set(Ctx& ctx, const SetRecipe& s) {
  const int n = ctx.tex(512);
  std::vector<float> height(static_cast<std::size_t>(n) * n), tone(height.size());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float h = 0, t = 0;
      s.pattern((x + 0.5f) / n, (y + 0.5f) / n, h, t);
      height[y * n + x] = h;
      tone[y * n + x] = t;
    }
  Image diff(n, n), nor(n, n), rough(n, n);
  auto H = [&](int x, int y) { return height[((y + n) % n) * n + (x + n) % n]; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float t = tone[y * n + x];
      Color c = mix(s.lo, s.hi, t);
      c.a = 1;
      diff.set_pixel(x, y, c);
      // Normal from the wrapped height gradient (tangent space, green up the picture).
      const float scale = s.bump * 0.35f * n / 256.0f;
      const float dx = (H(x + 1, y) - H(x - 1, y)) * scale, dy = (H(x, y - 1) - H(x, y + 1)) * scale;
      Vec3 nv = glm::normalize(Vec3(-dx, -dy, 1.0f));
      nor.set_pixel(x, y, Color(nv.x * 0.5f + 0.5f, nv.y * 0.5f + 0.5f, nv.z * 0.5f + 0.5f, 1));
      const float r = lerpf(s.rough_hi, s.rough_lo, 0.6f * t + 0.4f * H(x, y));
      rough.set_pixel(x, y, Color(r, r, r, 1));
    }
  const std::string dir = std::string("textures/") + s.id + "/";
  bool ok = write_jpg(ctx, dir + s.diff_name, diff);
  ok &= write_jpg(ctx, dir + "nor.jpg", nor);
  ok &= write_jpg(ctx, dir + "rough.jpg", rough);
  return ok;
}

// A decal picture: colour and alpha from a function of the centred square (x, y in -1..1).
Image decal(int n, const std::function<Color(float x, float y)>& f) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) img.set_pixel(x, y, f((x + 0.5f) / n * 2 - 1, (y + 0.5f) / n * 2 - 1));
  return img;
}

// A soft irregular blot: 1 inside, 0 outside, a noisy rim.
float blot(float x, float y, std::uint32_t seed, float rough = 0.35f) {
  const float r = std::sqrt(x * x + y * y);
  const float wobble = (fbm2(x * 2.5f + 7, y * 2.5f + 3, seed, 4) - 0.5f) * rough * 2;
  return smooth(0.95f, 0.6f, r + wobble);
}

// Crack lines: distance to the cell borders of a jittered grid, thin and branching.
float cracks(float x, float y, std::uint32_t seed) {
  const float s = 3.0f;
  const float px = (x + 1) * s + (fbm2(x * 3, y * 3, seed, 3) - 0.5f) * 0.9f;
  const float py = (y + 1) * s + (fbm2(x * 3 + 9, y * 3 + 4, seed + 1, 3) - 0.5f) * 0.9f;
  float d1 = 9, d2 = 9;
  const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const float fx = cx + i + hash2(cx + i, cy + j, seed), fy = cy + j + hash2(cx + i, cy + j, seed + 7);
      const float d = std::hypot(px - fx, py - fy);
      if (d < d1) d2 = d1, d1 = d;
      else if (d < d2) d2 = d;
    }
  return smooth(0.06f, 0.0f, d2 - d1);
}

bool write_decals(Ctx& ctx) {
  const int n = ctx.tex(256);
  bool ok = true;
  ok &= write_png(ctx, "textures/leke/kir.png", decal(n, [](float x, float y) {
    const float a = blot(x, y, 201) * (0.45f + 0.55f * fbm2(x * 6, y * 6, 202, 4));
    return Color(0.12f, 0.10f, 0.08f, clampf(a, 0, 1) * 0.85f);
  }));
  ok &= write_png(ctx, "textures/leke/su.png", decal(n, [](float x, float y) {
    const float a = blot(x * 1.1f, y * 1.1f, 211, 0.45f);
    return Color(0.10f, 0.12f, 0.14f, a * 0.7f);
  }));
  ok &= write_png(ctx, "textures/leke/islak_orm.png", decal(n, [](float x, float y) {
    const float a = blot(x * 1.1f, y * 1.1f, 211, 0.45f);
    // Full occlusion, near-mirror roughness where wet, no metal.
    return Color(1.0f, lerpf(0.9f, 0.08f, a), 0.0f, 1.0f);
  }));
  ok &= write_png(ctx, "textures/leke/catlak.png", decal(n, [](float x, float y) {
    const float a = cracks(x, y, 221) * smooth(1.0f, 0.55f, std::sqrt(x * x + y * y));
    return Color(0.05f, 0.05f, 0.05f, a * 0.9f);
  }));
  ok &= write_png(ctx, "textures/leke/pas.png", decal(n, [](float x, float y) {
    // Rust runs down from the top: stretched along y.
    const float streak = fbm2(x * 8, y * 1.5f, 232, 4);
    const float a = blot(x, y * 0.8f, 231, 0.5f) * (0.3f + 0.7f * streak);
    return mix(Color(0.32f, 0.14f, 0.05f, 1), Color(0.55f, 0.28f, 0.10f, 1), streak).with_alpha(clampf(a, 0, 1));
  }));
  // Hazard bands: yellow and black diagonals, tiling across.
  ok &= write_png(ctx, "textures/leke/tehlike.png", decal(n, [](float x, float y) {
    const float d = std::fmod((x + y + 4.0f) * 2.0f, 1.0f);
    const float edge = smooth(0.48f, 0.52f, d) - smooth(0.98f, 1.0f, d);
    const float grime = 0.85f + 0.15f * fbm2(x * 10, y * 10, 241, 3);
    return mix(Color(0.9f, 0.72f, 0.08f, 1), Color(0.06f, 0.06f, 0.05f, 1), edge) * Color(grime, grime, grime, 1);
  }));
  return ok;
}

}  // namespace

bool write_world_textures(Ctx& ctx) {
  bool ok = true;
  for (const auto& s : recipes()) ok &= write_set(ctx, s);
  // The dirt layer: a dark grime whose alpha says how much of it lies over the surface.
  {
    const int n = ctx.tex(512);
    Image img(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
        const float big = tile_fbm(u, v, 3, 301, 5), fine = tile_fbm(u, v, 32, 302, 3);
        // Grime gathers low on a surface: the picture's bottom is the dirtier side.
        const float a = clampf(smooth(0.45f, 0.8f, big) * 0.55f + fine * 0.15f, 0, 0.7f);
        img.set_pixel(x, y, Color(0.16f + 0.06f * fine, 0.14f + 0.05f * fine, 0.11f, a));
      }
    ok &= write_png(ctx, "textures/kir/kir_detay.png", img);
  }
  ok &= write_decals(ctx);
  // The puff noise: seamless grey fractal noise sampled with repeat.
  {
    const int n = ctx.tex(256);
    Image img(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float v = tile_fbm((x + 0.5f) / n, (y + 0.5f) / n, 4, 401, 5);
        img.set_pixel(x, y, Color(v, v, v, 1));
      }
    ok &= write_png(ctx, "textures/efekt/duman.png", img);
  }
  return ok;
}

}  // namespace assetgen
