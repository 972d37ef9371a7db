/*
 * Turns the geometry a canvas item records into batches of a draw list. begin() opens a segment
 * when the texture changes; append_geometry() later transforms the vertices, shifts the indices
 * and writes one batch or extends the last. Earlier batches are never reopened, so items keep the
 * order they were appended in.
 */
#include "engine/ui/draw_list.h"

#include <atomic>

namespace eng {
namespace {
std::atomic<std::uint64_t> g_material_ids{1};
}

CanvasMaterial::CanvasMaterial() : id_(g_material_ids++) {}
CanvasMaterial::CanvasMaterial(std::string fragment_body) : fragment(std::move(fragment_body)), id_(g_material_ids++) {}

std::uint32_t CanvasGeometry::begin(const std::shared_ptr<Texture>& texture) {
  // A null texture never forces a new segment: shapes recorded with none, A, none, B give two
  // segments, A and B. This must run before add_index(), which counts into segments.back().
  if (segments.empty() || (texture && segments.back().texture && segments.back().texture != texture)) {
    segments.push_back({texture, std::uint32_t(indices.size()), 0});
  } else if (texture && !segments.back().texture) {
    segments.back().texture = texture;
  }
  return std::uint32_t(vertices.size());
}

void append_geometry(DrawList& list, const CanvasGeometry& geo, const Transform2D& xf, const glm::vec4& modulate,
                     CanvasBlend blend, const CanvasMaterialPtr& material, const Rect2* clip) {
  if (geo.empty()) return;
  // Item indices start at zero, so each is shifted by the vertices already listed: index 2 becomes
  // 102 after 100 vertices.
  const std::uint32_t base = std::uint32_t(list.vertices.size());
  list.vertices.reserve(list.vertices.size() + geo.vertices.size());
  const bool plain = modulate == glm::vec4(1.0f);
  for (const CanvasVertex& v : geo.vertices) {
    CanvasVertex o = v;
    o.pos = xf.xform(v.pos);
    if (!plain) o.color *= modulate;
    list.vertices.push_back(o);
  }
  for (const auto& seg : geo.segments) {
    if (seg.index_count == 0) continue;
    DrawBatch* last = list.batches.empty() ? nullptr : &list.batches.back();
    // Materials compare by pointer, so equal copies still split the batch.
    bool same_state = last && last->blend == blend && last->material == material && last->clip == (clip != nullptr) &&
                      (!clip || last->clip_rect == *clip) &&
                      (!seg.texture || !last->texture || last->texture == seg.texture);
    if (!same_state) {
      DrawBatch b;
      b.texture = seg.texture;
      b.blend = blend;
      b.material = material;
      b.clip = clip != nullptr;
      if (clip) b.clip_rect = *clip;
      b.first_index = std::uint32_t(list.indices.size());
      list.batches.push_back(b);
      last = &list.batches.back();
    } else if (!last->texture) {
      last->texture = seg.texture;
    }
    for (std::uint32_t i = 0; i < seg.index_count; ++i) list.indices.push_back(base + geo.indices[seg.first_index + i]);
    last->index_count += seg.index_count;
  }
}

}  // namespace eng
