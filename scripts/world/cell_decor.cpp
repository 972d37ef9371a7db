// A cell's seeded decoration: posters, stains, tally marks and five of nine props, each cell its
// own way and the same on every run. Two generators: one for the posters and the props, one for
// the stains, so adding a stain never moves a prop.
#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/render/image.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/acilis.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"

using eng::Color;
using eng::Vec3;

// Asked by _posters before it loads a picture; a false answer leaves that spot bare.
bool cell_picture_shipped(const std::string& rel);

namespace {

constexpr float PI = eng::PI<float>;
constexpr float TAU = 2.0f * PI;

// Takes one draw from r, so the order of the calls is part of the result: swapping two of them
// changes the cell's look.
float uni(eng::RandomNumberGenerator& r, float a, float b) { return static_cast<float>(r.randf_range(a, b)); }
float pm(eng::RandomNumberGenerator& r, float a) { return uni(r, -a, a); }

// Moves each channel the fraction f of the way to white and keeps alpha. A channel of 0.2 with f =
// 0.12 becomes 0.2 + 0.8 * 0.12 = 0.296.
Color lightened(const Color& c, float f) {
  return Color(c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a);
}

// Walks the tree with its own stack and calls fn on the meshes it meets. Children are read after
// fn has run on their parent, so fn may swap a node's mesh but must not free the node.
void visit_meshes(eng::Node* n, const std::function<void(eng::MeshInstance3D*)>& fn) {
  if (!n) return;
  std::vector<eng::Node*> stack{n};
  while (!stack.empty()) {
    eng::Node* c = stack.back();
    stack.pop_back();
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c)) fn(mi);
    for (eng::Node* g : c->get_children()) stack.push_back(g);
  }
}

}  // namespace

// Builds a copy of the mesh with about ratio times the indices and caches it under the mesh key
// plus the ratio in two decimals, so 0.40 and 0.401 share one entry. A null mesh, or one that is
// not an ArrayMesh, comes back as it is and is not cached.
std::shared_ptr<eng::Mesh> Cell::_reduced(const std::shared_ptr<eng::Mesh>& mesh, float ratio) {
  if (!mesh) return mesh;
  char r[16];
  std::snprintf(r, sizeof r, "%.2f", ratio);
  const std::string key = ModelBody::mesh_anahtari(*mesh) + "/" + r;
  if (auto it = _reduced_cache.find(key); it != _reduced_cache.end()) return it->second;
  if (!dynamic_cast<eng::ArrayMesh*>(mesh.get())) return mesh;
  auto out = eng::ArrayMesh::create();
  for (int i = 0; i < mesh->get_surface_count(); ++i) {
    eng::SurfaceArrays a = mesh->surface_get_arrays(i);
    const std::size_t full = a.indices.size();
    const auto lods = ModelBody::_lods_of(*mesh, i);
    const std::vector<std::uint32_t>* best = nullptr;
    double best_gap = 0.0;
    // Takes the level whose index count lies nearest to ratio * full; on a tie the earlier one
    // stays. With full = 3000 and ratio 0.4 the target is 1200, so a level of 1500 (gap 300) beats
    // one of 600 (gap 600).
    for (const auto& [edge, idx] : lods) {
      const double gap = std::abs(static_cast<double>(idx.size()) - ratio * static_cast<double>(full));
      if (!best || gap < best_gap) {
        best = &idx;
        best_gap = gap;
      }
    }
    // Only the index list is replaced, the vertices stay. A surface with no usable shorter level
    // keeps its full list, so it is not lost from the copy.
    if (best && !best->empty() && best->size() < full) a.indices = *best;
    const int s = out->add_surface(std::move(a), mesh->surface_get_material(i), false);
    if (s >= 0) out->surface_set_name(s, mesh->surface(i).name);
  }
  _reduced_cache[key] = out;
  return out;
}

// Lightens the models under holder: first the index count by lod, then the material setup. A lod
// of 1 or more skips the reduction.
void Cell::_flat_model(eng::Node* holder, float lod) {
  visit_meshes(holder, [lod](eng::MeshInstance3D* mi) {
    if (!mi->get_mesh()) return;
    if (lod < 1.0f) {
      // Keep the materials the node wore per surface.
      std::vector<std::shared_ptr<eng::Material>> worn;
      for (int i = 0; i < mi->get_mesh()->get_surface_count(); ++i) worn.push_back(mi->get_active_material(i));
      mi->set_mesh(_reduced(mi->get_mesh(), lod));
      // Writes back only the materials that differ from the new mesh's own, so a node without
      // special materials gets no needless overrides.
      for (int i = 0; i < static_cast<int>(worn.size()); ++i)
        if (worn[i] && worn[i] != mi->get_mesh()->surface_get_material(i)) mi->set_surface_override_material(i, worn[i]);
    }
    // A node with one surface wears its active material as the override for the whole node. Nodes
    // with more surfaces are left alone, since one override would cover all of them.
    if (mi->get_mesh()->get_surface_count() == 1 && !mi->material_override)
      mi->material_override = mi->get_active_material(0);
  });
}

// Runs as a coroutine: with a perde it pauses between the building steps, with null it goes
// through without these pauses. The draws from rng run in a fixed order (posters, shuffle, radio,
// then the props in chosen order), so a draw added early changes all that follow.
eng::Task<void> Cell::_decorate(Acilis* perde) {
  Main* W = w.get();
  // Cell 3 draws from seed 1003 on every run.
  eng::RandomNumberGenerator rng(static_cast<std::uint64_t>(1000 + index));
  // These three are set before the prop loop, which hands them to several props.
  tin_ = W->_flat(Color::html("#8c8f93"), 0.45f, 0.8f);
  white_ = W->_flat(Color::html("#d9d6cf"), 0.35f);
  wood_ = W->_flat(Color::html("#5b4630"), 0.8f);

  _build_toilet_sink();
  _posters(rng);
  if (perde) co_await perde->nefes();
  _build_board();
  _build_computer();
  if (perde) co_await perde->nefes();
  _build_fusebox();
  if (perde) co_await perde->nefes();
  // Takes no rng because it seeds its own generator.
  _lekeler();

  std::vector<std::string> kinds = PROP_KINDS;
  // Fisher-Yates shuffle: place i swaps with a random place from i to 8, so no kind is lost or
  // doubled. The fixed 9 and 8 need PROP_KINDS to hold at least nine entries.
  for (int i = 0; i < 9; ++i) {
    const auto j = static_cast<std::size_t>(rng.randi_range(i, 8));
    std::swap(kinds[static_cast<std::size_t>(i)], kinds[j]);
  }
  chosen_props.assign(kinds.begin(), kinds.begin() + 5);
  // Drawn whether or not a prop that can carry the radio was chosen, so the draws after it stay in
  // step. With neither "masa" nor "raf" chosen, radio may be true while radio_at stays empty.
  radio = rng.randf() < 0.65;
  auto has = [this](const char* k) { return std::find(chosen_props.begin(), chosen_props.end(), k) != chosen_props.end(); };
  auto* into = make_child<eng::Node3D>("props");
  props = into;
  radio_at.clear();

  for (const std::string& kind : chosen_props) {
    if (perde) co_await perde->nefes();
    // Main may have gone during the pause, and W is a plain pointer taken at the start, so w is
    // asked again before W is used.
    if (!w) co_return;
    if (kind == "kova") {
      // Height 0.32 centred at 0.16 puts the bottom on the floor.
      W->_disc(this, Vec3(-0.75f, 0.16f, -2.72f), 0.15f, 0.32f, tin_)->set_rotation(Vec3(0));
    } else if (kind == "kitap") {
      // Centres rise by 0.042 for books 0.04 thick (0.02, 0.062, 0.104, 0.146), which leaves a gap
      // of 0.002 so faces do not coincide. Each book draws its hue first, then its turn.
      for (int k = 0; k < 4; ++k) {
        const float hue = static_cast<float>(rng.randf());
        auto* b = W->box(Vec3(0.22f, 0.04f, 0.16f), Vec3(-0.6f, 0.02f + 0.042f * k, 2.55f),
                         W->_flat(Color::from_hsv(hue, 0.5f, 0.45f), 0.8f), false, this);
        b->set_rotation(Vec3(0, pm(rng, 0.3f), 0));
      }
    } else if (kind == "masa") {
      // The top is 0.04 thick around 0.72, so its surface lies at 0.74, the height used for what
      // stands on it. The legs reach from the floor to 0.70, its underside.
      W->box(Vec3(0.7f, 0.04f, 0.45f), Vec3(1.55f, 0.72f, 2.6f), wood_, true, this);
      for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
          W->box(Vec3(0.04f, 0.7f, 0.04f), Vec3(1.55f + 0.3f * sx, 0.35f, 2.6f + 0.18f * sz), wood_, false, this);
      W->_disc(this, Vec3(1.32f, 0.79f, 2.5f), 0.04f, 0.1f, tin_)->set_rotation(Vec3(0));
      // The shelf has first claim on the radio, so a cell with both props gets one radio and not
      // two.
      if (radio && !has("raf")) {
        eng::Node3D* bb = W->model("boombox", Vec3(1.62f, 0.74f, 2.66f), PI + pm(rng, 0.2f), 0.55f, NAN, into);
        _flat_model(bb, 0.4f);
        radio_at = "masa";
      }
      if (has("saksi")) {
        eng::Node3D* pl = W->model("potted_plant_04", Vec3(1.3f, 0.74f, 2.72f), uni(rng, 0, TAU), 1.1f, NAN, into);
        _flat_model(pl, 0.5f);
      }
    } else if (kind == "kagit") {
      for (int k = 0; k < 5; ++k) {
        // Kept as separate statements because C++ does not fix the order in which arguments are
        // evaluated, and a swapped order would move the sheets.
        const float x = uni(rng, -0.8f, 1.2f);
        const float z = uni(rng, 0.3f, 2.4f);
        auto* s = W->box(Vec3(0.18f, 0.004f, 0.25f), Vec3(x, 0.003f, z), white_, false, this);
        s->set_rotation(Vec3(0, uni(rng, 0, TAU), 0));
      }
    } else if (kind == "kutu") {
      W->box(Vec3(0.45f, 0.35f, 0.35f), Vec3(-0.9f, 0.175f, 2.75f), W->_flat(Color::html("#9a7a4f"), 0.95f), true, this);
    } else if (kind == "raf") {
      _build_bookshelf(rng, radio, into);
    } else if (kind == "agirlik") {
      _build_weights(rng, into);
    } else if (kind == "saksi") {
      // With "masa" also chosen the plant is placed by that branch, whichever of the two comes
      // first in the list.
      if (!has("masa")) {
        eng::Node3D* pl = W->model("potted_plant_04", Vec3(1.7f, 0, 1.3f), uni(rng, 0, TAU), 1.5f, NAN, into);
        _flat_model(pl, 0.5f);
      }
    } else if (kind == "saat") {
      eng::Node3D* c = W->model("wall_clock", Vec3(1.965f, 2.2f, -1.05f), -PI / 2, 0.85f, NAN, into);
      // Ratio 1 leaves the mesh whole; only the material step applies.
      _flat_model(c, 1.0f);
    }
  }
  // The range is set on into, so it concerns the models hung there; the boxes and discs above were
  // given the cell itself as parent.
  Dunya::uzakta_gizle(into, PROP_RANGE);
}

// Even cells have two poster spots, odd cells one. poster_names lists just the posters that were
// really hung.
void Cell::_posters(eng::RandomNumberGenerator& rng) {
  Main* W = w.get();
  poster_names.clear();
  const int count = index % 2 == 0 ? 2 : 1;
  const Vec3 spots[2] = {Vec3(-1.45f, 1.75f, -2.985f), Vec3(0.3f, 1.85f, 2.985f)};
  for (int k = 0; k < count; ++k) {
    // The doubled modulo keeps the place within 0 to 11 even for a negative sum. Cell 2 gets 10
    // and (10 + 6) % 12 = 4. The step of 6 gives the two spots of a cell different entries, and
    // the step of 5 visits all twelve over twelve cells in a row.
    const std::string name = POSTERS[static_cast<std::size_t>(((5 * index + 6 * k) % 12 + 12) % 12)];
    const std::string rel = "assets/poster/poster_" + name + ".png";
    auto pic = cell_picture_shipped(rel) ? Dunya::_tex(rel) : nullptr;
    // No picture: the spot stays bare and nothing is drawn for it.
    if (!pic || pic->get_width() <= 0) continue;
    // The width is fixed and the height follows the picture: 600 by 900 pixels gives 0.5 by 0.75.
    const float wd = 0.5f, ht = wd * static_cast<float>(pic->get_height()) / static_cast<float>(pic->get_width());
    // Three draws per hung poster. A skipped spot draws nothing, so the set of present pictures
    // also affects the draws that follow.
    const float dx = pm(rng, 0.15f), dy = pm(rng, 0.08f), roll = pm(rng, 0.06f);
    auto q = std::make_shared<eng::QuadMesh>();
    q->set_size(eng::Vec2(wd, ht));
    auto m = eng::StandardMaterial3D::create();
    m->albedo_texture = pic;
    m->roughness = 0.9f;
    auto* mi = make_child<eng::MeshInstance3D>("Poster");
    mi->set_mesh(q);
    mi->material_override = m;
    mi->set_position(spots[k] + Vec3(dx, dy, 0));
    // The second spot is on the opposite wall, so its quad is turned half round to face the room.
    mi->set_rotation(Vec3(0, k == 0 ? 0.0f : PI, roll));
    poster_names.push_back(name);
  }
  (void)W;
}

// Seeded with 7700 + 13 * index, apart from the props: cell 2 uses 7726.
void Cell::_lekeler() {
  eng::RandomNumberGenerator r(static_cast<std::uint64_t>(7700 + 13 * index));
  const Vec3 floor_spots[5] = {{0.9f, 0, -2.3f}, {1.3f, 0, 1.6f}, {-0.6f, 0, 0.6f}, {0.4f, 0, -0.4f}, {-0.9f, 0, 2.2f}};
  for (int i = 0; i < 3; ++i) {
    // Offsets 0, 2 and 4 modulo 5 differ, so the three stains land on three different spots: cell
    // 1 takes 1, 3 and 0. The index must not be negative here.
    const Vec3 s = floor_spots[(index + 2 * i) % 5];
    const float x = pm(r, 0.3f), z = pm(r, 0.3f);
    const float k = uni(r, 0.8f, 1.3f);
    const float yaw = uni(r, 0, TAU);
    Dunya::leke_zemin(this, "kir", s + Vec3(x, 0, z), eng::Vec2(1.3f, 1.0f) * k, yaw, Color(1, 1, 1, 0.75f));
  }
  Dunya::leke_zemin(this, "su", Vec3(1.55f, 0, 0.5f), eng::Vec2(0.9f, 0.7f), uni(r, 0, TAU));
  // Even cells take one more draw here, so the cracks below differ by more than the seed between
  // even and odd cells.
  if (index % 2 == 0) Dunya::leke_zemin(this, "su", Vec3(1.6f, 0, -2.6f), eng::Vec2(0.8f, 0.6f), uni(r, 0, TAU));
  {
    const float x = uni(r, -0.6f, 0.8f), z = uni(r, -0.5f, 1.8f);
    const float yaw = uni(r, 0, TAU);
    Dunya::leke_zemin(this, "catlak", Vec3(x, 0, z), eng::Vec2(1.2f, 1.2f), yaw, Color(1, 1, 1, 0.8f));
  }
  Dunya::leke_duvar(this, "pas", Vec3(1.55f, H - 0.35f, -2.985f), Vec3(0, 0, 1), eng::Vec2(0.55f, 1.7f));
  Dunya::leke_duvar(this, "catlak", Vec3(-1.985f, 2.3f, -1.4f + pm(r, 0.3f)), Vec3(1, 0, 0), eng::Vec2(1.0f, 1.0f),
                    Color(1, 1, 1, 0.7f));
  Dunya::leke_duvar(this, "catlak", Vec3(uni(r, -1.2f, 0.6f), 2.55f, 2.985f), Vec3(0, 0, -1), eng::Vec2(0.9f, 0.9f),
                    Color(1, 1, 1, 0.6f));

  tally_count = 0;
  // Cells 1, 4, 7 and so on get no tally and keep the count of 0.
  if (index % 3 != 1) {
    // Gives 4 to 12 marks: cell 2 has 4 + 14 % 9 = 9.
    const int n = 4 + (7 * index) % 9;
    std::string t;
    // Every fifth mark is a stroke followed by a gap: nine marks read "IIII/  IIII". A gap left at
    // the end is trimmed afterwards.
    for (int k = 0; k < n; ++k) t += (k + 1) % 5 == 0 ? "/  " : "I";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    tally_count = n;
    auto* l = make_child<eng::Label3D>("Cetele");
    l->text = t;
    l->auto_translate = false;  // tally marks, not words
    l->font = CHALK_FONT;
    l->font_size = 46;
    l->pixel_size = 0.0016f;
    l->modulate = Color(0.85f, 0.83f, 0.78f, 0.55f);
    l->outline_size = 0;
    l->set_position(Vec3(-1.976f, 1.05f, -2.45f));
    l->set_rotation(Vec3(0, PI / 2, 0));
    tally_label = l;
  }
}

// Appends one box of 36 vertices to pos and a colour for each to col, so the two lists must go in
// with equal length. The tilt turns the box about its own centre, round the x axis.
void Cell::_book(std::vector<Vec3>& pos, std::vector<Color>& col, const Vec3& centre, const Vec3& size, float tilt,
                 const Color& c) {
  const Vec3 h = size * 0.5f;
  const eng::Basis rot = eng::basis_from_euler(Vec3(tilt, 0, 0));
  // Turns a corner given in signs of 1 into a point: scaled to the half size, rotated, then moved
  // to the centre.
  auto P = [&](float x, float y, float z) { return centre + rot * Vec3(x * h.x, y * h.y, z * h.z); };
  // Six faces, each two triangles wound outward; the -x face is the spine toward the room.
  struct Face {
    Vec3 a, b, cc, d;
    bool spine;
  };
  const Face faces[6] = {
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}, false},    {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, true},
      {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, false},    {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, false},
      {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, false},    {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, false},
  };
  for (const Face& f : faces) {
    const Color fc = f.spine ? lightened(c, 0.12f) : c;
    const Vec3 q[4] = {P(f.a.x, f.a.y, f.a.z), P(f.b.x, f.b.y, f.b.z), P(f.cc.x, f.cc.y, f.cc.z), P(f.d.x, f.d.y, f.d.z)};
    // Splits the face along the diagonal from 0 to 2. Corners are repeated, not shared, so that
    // each triangle can carry a flat normal of its own.
    for (int i : {0, 2, 1, 0, 3, 2}) {
      pos.push_back(q[i]);
      col.push_back(fc);
    }
  }
}

// Places the shelf model and its solid box, then fills the boards with random books joined into
// one mesh. The height h is 2.063 * 0.62, about 1.28, and the books and the radio are placed by
// it.
void Cell::_build_bookshelf(eng::RandomNumberGenerator& rng, bool with_radio, eng::Node3D* into) {
  Main* W = w.get();
  const float S = 0.62f, h = 2.063f * S;
  const Vec3 q(1.78f, 0, -0.98f);
  eng::Node3D* shelf = W->model("wooden_bookshelf_worn", q, -PI / 2, S, NAN, into);
  _flat_model(shelf, 0.5f);
  W->solid(Vec3(0.38f, h, 0.86f), q + Vec3(0, h / 2, 0), 0.0f, this);
  static const char* const COLS[7] = {"#7a2a22", "#2c4a6b", "#3f5a2e", "#8a6a2a", "#4a3a5e", "#1f2224", "#a08a62"};
  std::vector<Vec3> pos;
  std::vector<Color> col;
  book_count = 0;
  // Board heights as fractions of h: 0.44 puts the books' feet at about 0.56.
  for (float f : {0.08f, 0.2f, 0.325f, 0.44f, 0.57f, 0.71f}) {
    // About three boards in ten stay empty, and such a board uses up just this one draw.
    if (rng.randf() < 0.3) continue;
    float z = -0.36f;
    const float end = uni(rng, 0.1f, 0.36f);
    // The test looks at the near edge of the next book, so the last one may reach past end by its
    // own thickness.
    while (z < end) {
      const float th = uni(rng, 0.018f, 0.034f);
      const float ht = uni(rng, 0.085f, 0.125f);
      const float dp = uni(rng, 0.1f, 0.13f);
      const float tilt = rng.randf() < 0.12 ? 0.22f : 0.0f;
      const Color c = Color::html(COLS[rng.randi() % 7]);
      _book(pos, col, q + Vec3(0, h * f + ht / 2, z + th / 2), Vec3(dp, ht, th), tilt, c);
      ++book_count;
      // A leaning book needs more room: 0.12 * 0.22 adds about 0.026 to its thickness and the gap
      // of 0.002.
      z += th + 0.002f + 0.12f * tilt;
    }
  }
  // When all six boards stayed empty there is no mesh and no node.
  if (!pos.empty()) {
    eng::SurfaceArrays a;
    a.primitive = eng::PrimitiveType::TRIANGLES;
    a.positions = pos;
    a.colors = col;
    a.normals.resize(pos.size());
    // Walks the vertices in threes, as _book pushed them, and gives the three corners of a
    // triangle the same normal.
    for (std::size_t i = 0; i + 2 < pos.size(); i += 3) {
      const Vec3 nrm = glm::normalize(glm::cross(pos[i + 1] - pos[i], pos[i + 2] - pos[i]));
      a.normals[i] = a.normals[i + 1] = a.normals[i + 2] = nrm;
    }
    auto mesh = eng::ArrayMesh::create();
    mesh->add_surface(std::move(a), nullptr, false);
    auto mat = std::dynamic_pointer_cast<eng::StandardMaterial3D>(
        _prop_mat(W, "kitaplar", Color(1, 1, 1), 0.85f));
    if (mat) {
      // The colours come from HTML codes, which are sRGB, and are stored per vertex; without these
      // two flags the books would lose their colours or show them in the wrong tone.
      mat->vertex_color_use_as_albedo = true;
      mat->vertex_color_is_srgb = true;
    }
    auto* mi = into->make_child<eng::MeshInstance3D>("Kitaplar");
    mi->set_mesh(mesh);
    mi->material_override = mat;
  }
  // Comes after the books, so its one draw does not alter them.
  if (with_radio) {
    eng::Node3D* bb =
        W->model("boombox", q + Vec3(-0.02f, h + 0.001f, 0.1f), -PI / 2 + pm(rng, 0.25f), 0.5f, NAN, into);
    _flat_model(bb, 0.4f);
    radio_at = "raf";
  }
}

void Cell::_build_weights(eng::RandomNumberGenerator& rng, eng::Node3D* into) {
  Main* W = w.get();
  MaterialPtr steel = _prop_mat(W, "celik", Color::html("#b7bbc0"), 0.32f, 0.9f);
  MaterialPtr plate = _prop_mat(W, "plaka", Color::html("#18191b"), 0.6f, 0.2f);
  const Vec3 at(0.35f, 0, 2.64f);
  const float yaw = pm(rng, 0.25f);
  auto* n = into->make_child<eng::Node3D>("Agirlik");
  n->set_position(at);
  n->set_rotation(Vec3(0, yaw, 0));
  // The solid is given to the cell and not to n, so the position and the turn have to be repeated
  // here.
  W->solid(Vec3(1.3f, 0.42f, 0.6f), at + Vec3(0, 0.21f, -0.08f), yaw, this);
  // Lays a cylinder on its side: a quarter turn about z brings its upright axis onto x.
  auto along_x = [&](const Vec3& p, float r, float len, MaterialPtr m) {
    W->_disc(n, p, r, len, std::move(m))->set_rotation(Vec3(0, 0, PI / 2));
  };
  along_x(Vec3(0, 0.2f, 0), 0.014f, 1.3f, steel);
  for (float s : {-1.0f, 1.0f}) {
    // The bar lies at 0.2, the radius of the larger plate, so that plate touches the floor. The
    // second has radius 0.16 and sits 0.045 further out, which leaves 0.01 between plates 0.035
    // thick.
    for (int k = 0; k < 2; ++k) along_x(Vec3(s * (0.48f + 0.045f * k), 0.2f, 0), 0.2f - 0.04f * k, 0.035f, plate);
    along_x(Vec3(s * 0.43f, 0.2f, 0), 0.03f, 0.03f, steel);
  }
  // Two small ones in front, their centres at 0.06, the radius of their plates, so they rest on
  // the floor too.
  for (int d = 0; d < 2; ++d) {
    const Vec3 c(-0.15f + 0.32f * d, 0.06f, -0.27f + 0.05f * d);
    along_x(c, 0.012f, 0.3f, steel);
    along_x(c + Vec3(0.11f, 0, 0), 0.06f, 0.05f, plate);
    along_x(c - Vec3(0.11f, 0, 0), 0.06f, 0.05f, plate);
  }
}
