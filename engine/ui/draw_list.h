#pragma once
// What the canvas hands to a back end: one vertex and index array for the frame and a list of
// batches, each one draw call (same texture, blend mode, material and clip). Built on the CPU, so
// layout and batching are testable without GL.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace eng {

// uv.x < 0 marks an untextured vertex, so plain shapes batch with the texture around them.
struct CanvasVertex {
  Vec2 pos;
  Vec2 uv;
  glm::vec4 color;
};

constexpr float NO_UV = -1.0f;

enum class CanvasBlend { MIX, ADD, SUB, MUL, PREMULT_ALPHA };

// A canvas material: a GLSL fragment body run for each pixel of the control, with these names:
//   in vec2 UV; in vec4 COLOR (vertex colour times the texture); in vec2 SCREEN_UV;
//   in vec2 FRAGCOORD (canvas pixels); uniform float TIME; uniform sampler2D TEXTURE;
//   uniforms declared by `params` (float or vec4, written in the body by name);
//   write the result to COLOR (straight alpha).
// The software rasteriser runs `cpu_fragment` instead when given (else it draws unshaded).
class CanvasMaterial {
 public:
  CanvasMaterial();
  explicit CanvasMaterial(std::string fragment_body);
  std::uint64_t id() const { return id_; }
  std::string fragment;
  std::map<std::string, glm::vec4> params;  // uniforms: "vec4 name" (a float reads .x)
  std::function<Color(const Color& color, Vec2 uv, Vec2 frag_coord)> cpu_fragment;
  void set_param(const std::string& name, float v) { params[name] = glm::vec4(v, 0, 0, 0); }
  void set_param(const std::string& name, const Color& c) { params[name] = c.to_vec4(); }

 private:
  std::uint64_t id_;
};
using CanvasMaterialPtr = std::shared_ptr<CanvasMaterial>;

struct DrawBatch {
  std::shared_ptr<Texture> texture;  // null: untextured only
  CanvasBlend blend = CanvasBlend::MIX;
  CanvasMaterialPtr material;
  bool clip = false;
  Rect2 clip_rect;  // in the list's pixel space
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
};

struct DrawList {
  std::vector<CanvasVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<DrawBatch> batches;
  Vec2 target_size{0, 0};  // pixels of the target the list was built for

  void clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
  }
  std::size_t draw_calls() const { return batches.size(); }
};

// Geometry recorded by one canvas item's draw calls, in the item's own coordinates.
struct CanvasGeometry {
  struct Segment {
    std::shared_ptr<Texture> texture;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
  };
  std::vector<CanvasVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Segment> segments;

  void clear() {
    vertices.clear();
    indices.clear();
    segments.clear();
  }
  bool empty() const { return indices.empty(); }
  // Starts (or continues) a segment drawing from `texture`; returns the first new vertex index.
  std::uint32_t begin(const std::shared_ptr<Texture>& texture);
  void add_index(std::uint32_t i) {
    indices.push_back(i);
    segments.back().index_count++;
  }
  void add_tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    add_index(a);
    add_index(b);
    add_index(c);
  }
  void add_quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    add_tri(a, b, c);
    add_tri(a, c, d);
  }
};

// Appends an item's geometry, transformed and modulated, merging with the last batch when the
// state matches.
void append_geometry(DrawList& list, const CanvasGeometry& geo, const Transform2D& xf, const glm::vec4& modulate,
                     CanvasBlend blend, const CanvasMaterialPtr& material, const Rect2* clip);

}  // namespace eng
