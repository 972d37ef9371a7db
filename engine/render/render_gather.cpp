#include "engine/render/render_gather.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/portal_room.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_role.h"
#include "engine/render/viewport.h"
#include "engine/render/visibility_notifier.h"

namespace eng {

void RenderGather::add_mesh(GeometryInstance3D* inst, const std::shared_ptr<Mesh>& mesh, const glm::mat4& model,
                            const std::vector<std::shared_ptr<Material>>& materials, const InstanceBuffer* instances,
                            bool particles) {
  if (!mesh) return;
  int n = mesh->get_surface_count();
  Transform3D xf = Transform3D::from_mat4(model);
  for (int i = 0; i < n; ++i) {
    const Surface& s = mesh->surface(i);
    if (s.arrays.positions.empty()) continue;
    DrawItem d;
    d.surface = &s;
    d.mesh_keepalive = mesh;
    d.material = i < int(materials.size()) ? materials[std::size_t(i)] : nullptr;
    d.model = model;
    d.world_aabb = s.aabb.transformed(xf);
    d.instance = inst;
    d.instances = instances;
    d.particles = particles;
    if (inst) {
      d.layers = inst->get_layer_mask();
      d.transparency = inst->transparency;
      d.cast_shadow = inst->cast_shadow != ShadowCasting::OFF;
      d.shadows_only = inst->cast_shadow == ShadowCasting::SHADOWS_ONLY;
      d.double_sided_shadow = inst->cast_shadow == ShadowCasting::DOUBLE_SIDED;
      if (inst->extra_cull_margin > 0) d.world_aabb = d.world_aabb.grown(inst->extra_cull_margin);
      // Instanced draws spread over the node's own bounds (multi-mesh, particles).
      if (instances) d.world_aabb = inst->get_global_aabb();
    }
    if (room.active) d.behind_walls = room.hides(d.world_aabb);
    items.push_back(std::move(d));
  }
}

namespace {

// The side planes of the lines of sight from `eye` through the edges of the convex polygon `c`
// (world space, in order round its edge), pointing out of the volume; false when the eye is too
// close to the polygon's plane for them to make one. Edges too short to turn a plane are left out.
bool sight_planes(const std::vector<Vec3>& c, const Vec3& eye, std::vector<Plane>& out) {
  if (c.size() < 3) return false;
  Vec3 mid(0.0f), n(0.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    mid += c[i];
    n += glm::cross(c[i], c[(i + 1) % c.size()]);  // Newell's normal: no three corners need be apart
  }
  mid /= float(c.size());
  if (glm::length(n) < 1e-9f) return false;
  n = glm::normalize(n);
  if (std::fabs(glm::dot(n, eye - mid)) < 0.02f) return false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Vec3 a = c[i], b = c[(i + 1) % c.size()];
    Vec3 s = glm::cross(a - eye, b - eye);
    if (glm::length(s) < 1e-9f) continue;
    s = glm::normalize(s);
    if (glm::dot(s, mid - eye) > 0) s = -s;  // out of the volume
    out.push_back({s, glm::dot(s, eye)});
  }
  return true;
}

// The part of the convex polygon `poly` inside the plane (where distance_to <= 0).
std::vector<Vec3> clip(const std::vector<Vec3>& poly, const Plane& pl) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec3 a = poly[i], b = poly[(i + 1) % poly.size()];
    const float da = pl.distance_to(a), db = pl.distance_to(b);
    if (da <= 0) out.push_back(a);
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  return out;
}

}  // namespace

bool RoomCull::hides(const AABB& box) const {
  if (!active) return false;
  const Vec3 lo = box.position, hi = box.end(), ilo = inner.position, ihi = inner.end();
  if (lo.x < ilo.x || lo.y < ilo.y || lo.z < ilo.z || hi.x > ihi.x || hi.y > ihi.y || hi.z > ihi.z) return false;
  for (const auto& planes : openings)
    if (aabb_in_planes(box, planes)) return false;
  return true;
}

RoomCull room_cull(const PortalRoom& room, const Vec3& eye) {
  RoomCull out;
  const std::vector<PortalRoom::Portal>& portals = room.open_portals();
  if (!room.portal_culling || portals.empty()) return out;
  const Transform3D xf = room.get_global_transform();
  if (room.outer.grown(0.05f).has_point(xf.affine_inverse().xform(eye))) return out;
  auto world = [&xf](const std::array<Vec3, 4>& quad) {
    std::vector<Vec3> c(4);
    for (std::size_t i = 0; i < 4; ++i) c[i] = xf.xform(quad[i]);
    return c;
  };
  for (const PortalRoom::Portal& p : portals) {
    std::vector<Vec3> c = world(p.corners);
    const Vec3 mid = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    // The opening's plane, its normal towards the eye: the room lies on its far side.
    Vec3 n = glm::cross(c[1] - c[0], c[2] - c[0]);
    if (glm::length(n) < 1e-6f) return out;
    n = glm::normalize(n);
    if (glm::dot(n, eye - mid) < 0) n = -n;
    if (glm::dot(n, eye - mid) < 0.02f) return out;  // the eye in the opening's plane: no volume
    // What of the opening the frames let the eye see: the opening cut down to the lines of sight
    // through each frame. A frame the eye stands too close to the plane of narrows nothing.
    for (const auto& frame : p.through) {
      std::vector<Plane> sides;
      if (!sight_planes(world(frame), eye, sides)) continue;
      for (const Plane& side : sides) c = clip(c, side);
    }
    if (c.size() < 3) continue;  // shut off from this eye: it shows nothing of the room
    std::vector<Plane> planes{{n, glm::dot(n, mid)}};
    if (!sight_planes(c, eye, planes)) continue;  // a sliver: nothing
    out.openings.push_back(std::move(planes));
  }
  out.inner = room.inner.transformed(xf);
  out.active = true;
  return out;
}

namespace {

// What one node of a drawn kind adds to the frame.
void take(Node* c, unsigned role, RenderGather& g) {
  if (role & render_role::ENVIRONMENT) {
    auto* we = static_cast<WorldEnvironment*>(c);
    if (!g.environment && we->environment) g.environment = we->environment.get();
  } else if (role & render_role::LIGHT) {
    auto* l = static_cast<Light3D*>(c);
    LightItem li;
    li.light = l;
    Transform3D t = l->get_global_transform();
    li.model = t.to_mat4();
    li.position = t.origin;
    li.direction = glm::normalize(-t.basis[2]);
    li.color = l->linear_color();
    li.specular = l->light_specular;
    li.cull_mask = l->light_cull_mask;
    li.shadow = l->shadow_enabled;
    if (auto* o = dynamic_cast<OmniLight3D*>(l)) {
      li.type = LightType::Omni;
      li.range = o->omni_range;
      li.attenuation = o->omni_attenuation;
    } else if (auto* s = dynamic_cast<SpotLight3D*>(l)) {
      li.type = LightType::Spot;
      li.range = s->spot_range;
      li.attenuation = s->spot_attenuation;
      li.spot_angle = s->spot_angle;
      li.spot_attenuation = s->spot_angle_attenuation;
    } else {
      li.type = LightType::Directional;
    }
    if (l->distance_fade_enabled && li.type != LightType::Directional) {
      float d = glm::length(li.position - g.camera_position);
      float f = 1.0f - std::clamp((d - l->distance_fade_begin) / std::max(0.01f, l->distance_fade_length), 0.0f, 1.0f);
      li.color = li.color * f;
      if (f <= 0) li.color = Color(0, 0, 0, 1);
    }
    if (li.color.r != 0 || li.color.g != 0 || li.color.b != 0) g.lights.push_back(li);
  } else if (role & render_role::DECAL) {
    g.decals.push_back(static_cast<Decal*>(c));
  } else if (role & render_role::PROBE) {
    g.probes.push_back(static_cast<ReflectionProbe*>(c));
  } else if (role & render_role::NOTIFIER) {
    g.notifiers.push_back(static_cast<VisibleOnScreenNotifier3D*>(c));
  } else if (role & render_role::VISUAL) {
    static_cast<VisualInstance3D*>(c)->_gather(g);
  }
}

// The whole subtree, for a world that is not a tree's (a detached node, a part of a tree).
void walk(Node* n, RenderGather& g) {
  const int count = n->get_child_count();
  for (int i = 0; i < count; ++i) {
    Node* c = n->get_child(i);
    const unsigned role = c->render_role();
    if (role & Node::HIDDEN_3D) continue;
    if (role & render_role::OWN_WORLD) continue;
    if ((role & render_role::ROOM) && g.camera) {
      RoomCull outside = std::move(g.room);
      g.room = room_cull(*static_cast<PortalRoom*>(c), g.camera_position);
      // A room within a room: the outer one's test still holds for what the inner one lets by.
      if (!g.room.active) g.room = outside;
      walk(c, g);
      g.room = std::move(outside);
      continue;
    }
    take(c, role, g);
    walk(c, g);
  }
}

// A tree's world from the renderer's lists: the same as the walk, in the nodes' order of entry.
void gather_listed(RenderLists& lists, Node* world, RenderGather& g) {
  std::unordered_map<const PortalRoom*, RoomCull> culls;
  const PortalRoom* current = nullptr;
  for (const RenderLists::Entry& e : lists.entries()) {
    if (e.world != world || e.hidden || !(e.kinds & ~render_role::SUBVIEWPORT)) continue;
    // The innermost of its rooms whose test holds from the camera, as the walk would find it.
    const PortalRoom* room = nullptr;
    if (g.camera)
      for (const PortalRoom* r : e.rooms) {
        auto it = culls.find(r);
        if (it == culls.end()) it = culls.emplace(r, room_cull(*r, g.camera_position)).first;
        if (it->second.active) {
          room = r;
          break;
        }
      }
    if (room != current) {
      g.room = room ? culls.at(room) : RoomCull{};
      current = room;
    }
    take(e.node, e.kinds, g);
  }
  g.room = RoomCull{};
}

}  // namespace

namespace {

// The lights that need a distance test, binned on a coarse grid over the ground plane (x, z) by
// the square their range reaches (a little more, for rounding). Any light that reaches an item
// shares a cell with the item's bounds, so testing the lights of those cells alone chooses the
// same lights as testing them all. Lights whose reach cannot be placed are tested everywhere.
class LightGrid {
 public:
  LightGrid(const RenderGather& g, const std::vector<int>& local) {
    // The grid spans the lights (a draw beyond it falls in its edge cells, where every light
    // that reaches past the edge is binned too).
    float x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
    for (int i : local) {
      const Vec3& p = g.lights[std::size_t(i)].position;
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
    }
    if (x0 > x1 || z0 > z1) x0 = x1 = z0 = z1 = 0;
    x0_ = x0, z0_ = z0;
    const float extent = std::max({x1 - x0, z1 - z0, 1.0f});
    cell_ = std::max(extent / float(kCells), 0.5f);
    nx_ = std::clamp(int((x1 - x0) / cell_) + 1, 1, kCells + 1);
    nz_ = std::clamp(int((z1 - z0) / cell_) + 1, 1, kCells + 1);
    // The cells' lists lie end to end in one array: count them, then fill them.
    start_.assign(std::size_t(nx_ * nz_) + 1, 0);
    std::vector<int> fill;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        lights_.resize(std::size_t(start_.back()));
        fill = start_;
      }
      for (int i : local) {
        const LightItem& l = g.lights[std::size_t(i)];
        if (!std::isfinite(l.position.x) || !std::isfinite(l.position.z) || std::isnan(l.range)) {
          if (pass == 0) everywhere_.push_back(i);
          continue;
        }
        const float reach = l.range + std::abs(l.range) * 1e-3f + 1e-3f;
        if (!(reach >= 0)) continue;  // reaches nothing: the distance is never below its range
        const int ax = cx(l.position.x - reach), bx = cx(l.position.x + reach);
        const int az = cz(l.position.z - reach), bz = cz(l.position.z + reach);
        for (int z = az; z <= bz; ++z)
          for (int x = ax; x <= bx; ++x) {
            const std::size_t c = std::size_t(z * nx_ + x);
            if (pass == 0)
              ++start_[c + 1];
            else
              lights_[std::size_t(fill[c]++)] = i;
          }
      }
    }
    seen_.assign(g.lights.size(), 0);
  }

  // Calls fn once for each light that may reach `box` (every local light when the box cannot be
  // placed on the grid).
  template <class Fn>
  void for_lights(const AABB& box, const std::vector<int>& local, Fn&& fn) {
    Span x = span(box.position.x, box.end().x), z = span(box.position.z, box.end().z);
    if (!x.finite || !z.finite) {
      for (int i : local) fn(i);
      return;
    }
    ++stamp_;
    for (int i : everywhere_) fn(i);
    const int ax = cx(x.lo), bx = cx(x.hi), az = cz(z.lo), bz = cz(z.hi);
    for (int cz_ = az; cz_ <= bz; ++cz_)
      for (int cx_ = ax; cx_ <= bx; ++cx_)
        for (int k = start_[std::size_t(cz_ * nx_ + cx_)], e = start_[std::size_t(cz_ * nx_ + cx_) + 1]; k < e; ++k)
          if (const int i = lights_[std::size_t(k)]; seen_[std::size_t(i)] != stamp_) {
            seen_[std::size_t(i)] = stamp_;
            fn(i);
          }
  }

 private:
  static constexpr int kCells = 16;
  struct Span {
    float lo, hi;
    bool finite;
  };
  // The nearest point of a box to any point lies between its two ends on each axis, whichever
  // way round they are.
  static Span span(float a, float b) {
    return {std::min(a, b), std::max(a, b), std::isfinite(a) && std::isfinite(b)};
  }
  static int index(float v, float origin, float cell, int n) {
    const float f = std::floor((v - origin) / cell);
    if (!(f > 0)) return 0;
    if (f >= float(n - 1)) return n - 1;
    return int(f);
  }
  int cx(float x) const { return index(x, x0_, cell_, nx_); }
  int cz(float z) const { return index(z, z0_, cell_, nz_); }

  float x0_ = 0, z0_ = 0, cell_ = 1;
  int nx_ = 1, nz_ = 1;
  std::vector<int> start_;   // cell c's lights are lights_[start_[c] .. start_[c + 1])
  std::vector<int> lights_;
  std::vector<int> everywhere_;
  std::vector<unsigned> seen_;
  unsigned stamp_ = 0;
};

}  // namespace

void assign_lights(RenderGather& g, int max_lights) {
  max_lights = std::clamp(max_lights, 1, int(std::size(DrawItem{}.lights)));
  // Directional lights reach everything they are not masked from, and come first; the others
  // are tested against each item's bounds.
  std::vector<int> directional, local;
  for (int i = 0; i < int(g.lights.size()); ++i)
    (g.lights[std::size_t(i)].type == LightType::Directional ? directional : local).push_back(i);
  LightGrid grid(g, local);
  std::vector<std::pair<float, int>> cand;
  for (DrawItem& d : g.items) {
    cand.clear();
    for (int i : directional)
      if (g.lights[std::size_t(i)].cull_mask & d.layers) cand.push_back({-1.0f, i});
    grid.for_lights(d.world_aabb, local, [&](int i) {
      const LightItem& l = g.lights[std::size_t(i)];
      if (!(l.cull_mask & d.layers)) return;
      float dist = d.world_aabb.distance_to(l.position);
      if (dist >= l.range) return;
      if (l.type == LightType::Spot && dist > 0) {
        // Outside the cone (with the box's radius as slack) it cannot reach the item.
        Vec3 c = d.world_aabb.get_center();
        float rad = glm::length(d.world_aabb.size) * 0.5f;
        Vec3 to = c - l.position;
        float len = glm::length(to);
        if (len > rad) {
          float ang = std::acos(std::clamp(glm::dot(to / len, l.direction), -1.0f, 1.0f));
          float slack = std::asin(std::clamp(rad / len, 0.0f, 1.0f));
          if (ang - slack > glm::radians(l.spot_angle)) return;
        }
      }
      cand.push_back({dist, i});
    });
    // Ties are broken by the light's index either way, so a full sort when all fit is the same.
    std::size_t take = std::min(cand.size(), std::size_t(max_lights));
    if (take == cand.size())
      std::sort(cand.begin(), cand.end());
    else
      std::partial_sort(cand.begin(), cand.begin() + std::ptrdiff_t(take), cand.end());
    d.light_count = int(take);
    // Nearest first: the shadows go to the lights that the nearest of each draw's lights include.
    for (std::size_t k = 0; k < take; ++k) d.lights[k] = cand[k].second;
  }
}

void assign_probes(RenderGather& g) {
  if (g.probes.empty()) return;
  std::vector<AABB> boxes;
  for (ReflectionProbe* p : g.probes) boxes.push_back(p->get_global_aabb());
  for (DrawItem& d : g.items) {
    Vec3 c = d.world_aabb.get_center();
    float best = 0;
    d.probe = -1;
    // The smallest box that holds the item's centre: a room's probe wins over a hall's.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!boxes[i].has_point(c)) continue;
      float vol = boxes[i].size.x * boxes[i].size.y * boxes[i].size.z;
      if (d.probe < 0 || vol < best) d.probe = int(i), best = vol;
    }
  }
}

void gather_world(Node* world_root, Camera3D* camera, float aspect, RenderGather& g, int max_lights) {
  g.camera = camera;
  if (camera) {
    g.cull_mask = camera->cull_mask;
    g.camera_position = camera->get_camera_transform().origin;
    if (camera->environment) g.environment = camera->environment.get();
  }
  if (!world_root) return;
  // A tree's root or a sub-viewport's own world: its nodes are listed as they enter the tree.
  SceneTree* tree = world_root->get_tree();
  if (tree && (world_root == tree->get_root() || (world_root->render_role() & render_role::OWN_WORLD)))
    gather_listed(RenderLists::of(*tree), world_root, g);
  else
    walk(world_root, g);
  if (camera) {
    auto planes = camera->get_frustum(aspect);
    float tan_half = std::tan(glm::radians(std::clamp(camera->fov, 1.0f, 179.0f)) * 0.5f);
    glm::mat4 view = camera->get_view_matrix();
    std::vector<DrawItem> kept;
    kept.reserve(g.items.size());
    for (DrawItem& d : g.items) {
      Vec3 c = d.world_aabb.get_center();
      float dist = glm::length(c - g.camera_position);
      if (d.instance && !d.instance->visibility_range_allows(dist)) continue;
      const bool in_frustum = !d.shadows_only && (d.layers & g.cull_mask) && aabb_in_planes(d.world_aabb, planes);
      const bool in_view = in_frustum && !d.behind_walls;
      d.behind_walls = d.behind_walls && in_frustum;
      // What a room's walls hide stays too: its lights still count where shadow maps are
      // shared out, so that leaving it out never changes which lights cast shadows.
      if (!in_view && !d.cast_shadow && !d.behind_walls) continue;
      d.in_view = in_view;
      d.view_depth = -(view * glm::vec4(c, 1.0f)).z;
      // Detail level from the share of the screen the item covers.
      if (in_view && !d.surface->lods.empty() && dist > 0) {
        float cover = glm::length(d.world_aabb.size) / (dist * tan_half * 2.0f);
        if (d.instance) cover *= d.instance->lod_bias;
        int lod = -1;
        float edge = 0.25f;
        while (lod + 1 < int(d.surface->lods.size()) && cover < edge) {
          ++lod;
          edge *= 0.5f;
        }
        d.lod = lod;
      }
      kept.push_back(std::move(d));
    }
    g.items = std::move(kept);
  }
  assign_lights(g, max_lights);
  assign_probes(g);
}

}  // namespace eng
