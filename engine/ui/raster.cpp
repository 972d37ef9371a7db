/*
 * Draws indexed triangles on the CPU into a float buffer of premultiplied pixels, then rounds that
 * buffer to 8-bit RGBA. render_to_image settles layout, collects a canvas tree into a draw list
 * and passes it to rasterize_draw_list, which feeds index triples to raster_triangle in list
 * order. That order matters because blend combines a pixel with what earlier triangles left there.
 * Vertex and texture colours stay straight until blend multiplies them by alpha.
 */
#include "engine/ui/raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"

namespace eng {
namespace {

// Pixels are stored row by row, so (x, y) is at y * w + x.
struct Target {
  int w, h;
  std::vector<glm::vec4> px;  // premultiplied
};

// Wrapping adds the size before the second modulo because % keeps the sign: x = -1 in a width of 4
// gives -1, then 3. The image must not be empty, which sample checks first.
glm::vec4 fetch(const Image& img, int x, int y, bool repeat) {
  int w = img.width(), h = img.height();
  if (repeat) {
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
  } else {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
  }
  const std::uint8_t* p = img.data() + (std::size_t(y) * w + x) * 4;
  return glm::vec4(p[0], p[1], p[2], p[3]) * (1.0f / 255.0f);
}

// Bilinear in premultiplied space, handed back straight.
glm::vec4 sample(const Image& img, Vec2 uv, bool linear, bool repeat) {
  // White leaves the vertex colour unchanged when multiplied in.
  if (img.empty()) return glm::vec4(1);
  // Texel centres lie at half positions: u = 0.5 in a width of 4 gives 1.5, an even mix of texels
  // 1 and 2.
  float fx = uv.x * img.width() - 0.5f, fy = uv.y * img.height() - 0.5f;
  if (!linear) return fetch(img, int(std::floor(fx + 0.5f)), int(std::floor(fy + 0.5f)), repeat);
  int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  // Weighting by alpha keeps the hidden colour of transparent texels from bleeding into visible
  // edges.
  auto pm = [&](int x, int y) {
    glm::vec4 c = fetch(img, x, y, repeat);
    return glm::vec4(glm::vec3(c) * c.a, c.a);
  };
  glm::vec4 c = glm::mix(glm::mix(pm(x0, y0), pm(x0 + 1, y0), tx), glm::mix(pm(x0, y0 + 1), pm(x0 + 1, y0 + 1), tx), ty);
  if (c.a > 1e-6f) return glm::vec4(glm::vec3(c) / c.a, c.a);
  return glm::vec4(0);
}

// src comes in straight and dst is premultiplied. Half-transparent white mixed over opaque black
// gives 0.5 grey with alpha 0.5 + 1 * 0.5 = 1. ADD, SUB and MUL keep the target's alpha.
void blend(glm::vec4& dst, glm::vec4 src, CanvasBlend mode) {
  src = glm::clamp(src, glm::vec4(0), glm::vec4(1));
  glm::vec3 sp = glm::vec3(src) * src.a;
  switch (mode) {
    case CanvasBlend::MIX:
      dst = glm::vec4(sp, src.a) + dst * (1.0f - src.a);
      break;
    case CanvasBlend::PREMULT_ALPHA:
      // Here the source colour counts as already multiplied, so sp is not used.
      dst = src + dst * (1.0f - src.a);
      break;
    case CanvasBlend::ADD:
      dst = glm::vec4(glm::min(glm::vec3(dst) + sp, glm::vec3(1)), dst.a);
      break;
    case CanvasBlend::SUB:
      dst = glm::vec4(glm::max(glm::vec3(dst) - sp, glm::vec3(0)), dst.a);
      break;
    case CanvasBlend::MUL:
      // At source alpha 0 the factor is 1 and the target keeps its colour.
      dst = glm::vec4(glm::vec3(dst) * glm::mix(glm::vec3(1), glm::vec3(src), src.a), dst.a);
      break;
  }
}

// Twice the signed area of a, b, p; with y pointing down it is positive when the three run
// clockwise.
float edge(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Top-left rule: pixels on a shared edge belong to exactly one triangle, so touching
// translucent triangles never blend twice.
bool is_top_left(Vec2 a, Vec2 b) { return (a.y == b.y && b.x < a.x) || (b.y > a.y); }

void raster_triangle(Target& t, const CanvasVertex& v0, const CanvasVertex& v1_in, const CanvasVertex& v2_in,
                     const DrawBatch& b, const Image* tex, bool linear, bool repeat) {
  CanvasVertex v1 = v1_in, v2 = v2_in;
  float area = edge(v0.pos, v1.pos, v2.pos);
  // A triangle without area would divide by zero below.
  if (std::fabs(area) < 1e-9f) return;
  // Swapping two corners flips the winding, so the inside tests need only one sign.
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  Vec2 mn = glm::min(v0.pos, glm::min(v1.pos, v2.pos)), mx = glm::max(v0.pos, glm::max(v1.pos, v2.pos));
  int x0 = std::max(0, int(std::floor(mn.x))), y0 = std::max(0, int(std::floor(mn.y)));
  int x1 = std::min(t.w - 1, int(std::ceil(mx.x))), y1 = std::min(t.h - 1, int(std::ceil(mx.y)));
  if (b.clip) {
    // Clip edges round to the nearest pixel and the end is exclusive: 2.4 to 5.6 keeps columns 2
    // to 5.
    x0 = std::max(x0, int(std::floor(b.clip_rect.position.x + 0.5f)));
    y0 = std::max(y0, int(std::floor(b.clip_rect.position.y + 0.5f)));
    x1 = std::min(x1, int(std::floor(b.clip_rect.end().x + 0.5f)) - 1);
    y1 = std::min(y1, int(std::floor(b.clip_rect.end().y + 0.5f)) - 1);
  }
  const bool tl0 = is_top_left(v1.pos, v2.pos), tl1 = is_top_left(v2.pos, v0.pos), tl2 = is_top_left(v0.pos, v1.pos);
  // A negative u on the first vertex turns texturing off for the whole triangle, even in a batch
  // with a texture.
  const bool textured = tex && v0.uv.x >= 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      Vec2 p(x + 0.5f, y + 0.5f);
      float w0 = edge(v1.pos, v2.pos, p), w1 = edge(v2.pos, v0.pos, p), w2 = edge(v0.pos, v1.pos, p);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      // A shared edge runs in opposite directions in its two triangles, so a pixel centre exactly
      // on it passes in just one.
      if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
      // Divided by the area, the weights sum to 1 and interpolate colour and uv.
      w0 /= area;
      w1 /= area;
      w2 /= area;
      glm::vec4 c = v0.color * w0 + v1.color * w1 + v2.color * w2;
      Vec2 uv = v0.uv * w0 + v1.uv * w1 + v2.uv * w2;
      if (textured) c *= sample(*tex, uv, linear, repeat);
      if (b.material && b.material->cpu_fragment) {
        Color r = b.material->cpu_fragment(Color(c.r, c.g, c.b, c.a), uv, p);
        c = r.to_vec4();
      }
      blend(t.px[std::size_t(y) * t.w + x], c, b.blend);
    }
  }
}

}  // namespace

Image rasterize_draw_list(const DrawList& list, int w, int h, const Color& clear) {
  Target t{w, h, {}};
  glm::vec4 c0 = clear.to_vec4();
  t.px.assign(std::size_t(w) * h, glm::vec4(glm::vec3(c0) * c0.a, c0.a));
  for (const DrawBatch& b : list.batches) {
    const Image* tex = nullptr;
    bool linear = true, repeat = false;
    // Pixels can be read from an ImageTexture only; with another texture or none, the vertex
    // colour is drawn alone.
    if (auto* it = dynamic_cast<ImageTexture*>(b.texture.get())) {
      tex = &it->get_image();
      linear = it->filter;
      repeat = it->repeat;
    }
    // One or two leftover indices at the end of a batch are ignored.
    for (std::uint32_t i = 0; i + 2 < b.index_count; i += 3) {
      const auto& ix = list.indices;
      std::uint32_t k = b.first_index + i;
      raster_triangle(t, list.vertices[ix[k]], list.vertices[ix[k + 1]], list.vertices[ix[k + 2]], b, tex, linear,
                      repeat);
    }
  }
  std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < t.px.size(); ++i) {
    glm::vec4 v = glm::clamp(t.px[i], glm::vec4(0), glm::vec4(1));
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = std::uint8_t(std::lround(v[k] * 255.0f));
  }
  return Image::from_rgba8(w, h, std::move(bytes));
}

Image render_to_image(CanvasItem* root, int w, int h, float scale, const Color& clear) {
  if (!root) return Image(w, h, clear);
  flush_layout();
  auto items = collect_canvas_items(root);
  // Text is drawn for the image's scale, then again for the screen's on its next frame.
  const float screen_over = get_text_oversampling();
  const bool rescale = std::fabs(scale - screen_over) > 1e-3f;
  if (rescale) {
    set_text_oversampling(scale);
    for (auto& it : items) it.item->queue_redraw();
  }
  DrawList list;
  list.target_size = Vec2(float(w), float(h));
  // The inverse applies first and cancels the root's own transform, then the scale: with the root
  // at (30, 40) and scale 2, a point 10 to the right of its origin lands at x = 20.
  Transform2D to = Transform2D::scaling(Vec2(scale)) * root->get_transform().affine_inverse();
  build_draw_list(items, to, list);
  if (rescale) {
    set_text_oversampling(screen_over);
    for (auto& it : items) it.item->queue_redraw();
  }
  return rasterize_draw_list(list, w, h, clear);
}

// Works on a copy and divides with rounding: 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
// Alpha 0 is skipped to avoid dividing by zero, and 255 needs no change.
Image unpremultiply(const Image& src) {
  Image out = src;
  std::uint8_t* p = out.data();
  for (int i = 0; i < out.width() * out.height(); ++i, p += 4) {
    int a = p[3];
    if (a == 0 || a == 255) continue;
    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::min(255, (p[k] * 255 + a / 2) / a));
  }
  return out;
}

}  // namespace eng
