// character_sheet OUT.png [ASSET_DIR]
// character_sheet --set NAME OUT.png [ASSET_DIR]
//
// Renders the raw generated character models side by side, headless, and saves the picture: the
// four outfit models and the two head models, each standing (the idle clip) and mid-stride (the
// walk clip), lit by a sun and a sky. A look at what the asset generator makes, before any look
// is assembled from them. ASSET_DIR defaults to the asset tree beside the tools folder.
//
// With --set, characters are built from looks the way the game builds them, one figure per cell
// of a grid (left to right, top to bottom), each cell drawn by its own camera after the scene has
// run for one second. The last line printed is "grid COLS ROWS CELL_W CELL_H".
//   temel: columns standing, walking, running, seated, crouched, crouch-walking, "gul" at 1.6 s,
//          "dans" at half its length; rows the default look, "kadin", "gardiyan" on "erkek",
//          "firari" on "kadin", the hood on "turuncu" for each body, the hood on "gardiyan", and
//          a body id that is no body.
//   sac:     head and shoulders of every hair style of the catalog in its order, each in hair
//            colour 0 and then 3 (6 columns).
//   ten:     six bald faces close up, skin tones 0 to 5 with eye colours 0 to 5.
//   kiyafet: every outfit of the catalog in its order, full body standing (7 columns); the
//            numbered one turned to show its back.
//   tutus:   one figure in each hold pose ("silah", "sakak", "hedef", "ahize", "c4") and one
//            slumped.
//   sakal:   every beard of the catalog in its order on "erkek", close up.
//   sapka:   every hat of the catalog in its order, over "kisa" and then over "uzun" (8 columns).
//   aksesuar: every accessory of the catalog in its order, then "canta" and "gitar" from behind.
//   dovme:   every tattoo of the catalog in its order on "erkek" and then on "kadin", each cell
//            showing the head and the right hand.
//   canli:   six lively faces close up, both bodies, bearded and not. Each cell is a sub-viewport
//            with its own world, whose camera (0.7 m from the face) is the current camera of the
//            viewport that draws it, so the face rigs are awake when the picture is taken.
// User arguments after "--" (canli=0, canli_cene=6, canli_kirp=1, ...) reach the face rigs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_player.h"
#include "engine/anim/model_import.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/visual_instance.h"
#include "engine/render/image.h"
#include "engine/render/viewport.h"
#include "engine/core/user_args.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"
#include "tools/picture_tool.h"

using namespace eng;

namespace {

namespace fs = std::filesystem;

const char* const kModels[] = {
    "govde/kiyafet/Male_Peasant.gltf", "govde/kiyafet/Female_Peasant.gltf", "govde/kiyafet/Male_Ranger.gltf",
    "govde/kiyafet/Female_Ranger.gltf", "govde/Superhero_Male_FullBody.gltf", "govde/Superhero_Female_FullBody.gltf",
};
constexpr float kSpacing = 0.82f;
constexpr int kFigures = 12;

std::shared_ptr<Animation> clip_from(const std::string& path) {
  ModelImportOptions opt;
  opt.load_textures = false;
  auto m = import_model(path, opt);
  return m && !m->clips.empty() ? m->clips[0] : nullptr;
}

// One figure: the model at x, posed by `clip` at `time`.
bool place(Node* root, const std::string& path, float x, const std::shared_ptr<Animation>& clip, const std::string& name,
           double time) {
  ModelImportOptions opt;
  opt.generate_lods = false;
  auto model = import_model(path, opt);
  if (!model) return false;
  auto inst = model->instantiate();
  Node3D* figure = root->add_child(std::move(inst));
  figure->set_position(Vec3(x, 0, 0));
  if (clip) {
    auto lib = std::make_shared<AnimationLibrary>();
    lib->add_animation(name, clip);
    auto* player = figure->make_child<AnimationPlayer>();
    player->add_animation_library("", lib);
    player->play(name, 0.0);
    player->seek(time, true);
    player->set_active(false);  // hold the pose
  }
  return true;
}

void build_stage(Node* root) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0.52f, 0.6f, 0.68f);
  env->ambient_light_color = Color(0.62f, 0.66f, 0.72f);
  env->ambient_light_energy = 0.55f;
  env->tonemap_mode = Environment::ToneMapper::ACES;
  env->tonemap_exposure = 1.15f;
  root->make_child<WorldEnvironment>("env")->environment = env;

  const float width = kSpacing * kFigures;
  auto* cam = root->make_child<Camera3D>("camera");
  cam->look_at_from_position(Vec3(0, 1.15f, 7.2f), Vec3(0, 0.9f, 0));
  cam->fov = 2.0f * std::atan(1.25f / 7.2f) * 57.29578f;
  cam->make_current();

  auto* sun = root->make_child<DirectionalLight3D>("sun");
  sun->look_at_from_position(Vec3(2.5f, 5, 5), Vec3(0, 0, 0));
  sun->light_energy = 2.2f;
  sun->light_color = Color(1.0f, 0.95f, 0.86f);
  sun->shadow_enabled = true;

  auto floor_mat = StandardMaterial3D::create();
  floor_mat->albedo_color = Color(0.42f, 0.41f, 0.38f);
  floor_mat->roughness = 0.95f;
  auto floor = std::make_shared<BoxMesh>();
  floor->set_size(Vec3(width + 2, 0.1f, 4));
  auto* fl = root->make_child<MeshInstance3D>("floor");
  fl->set_mesh(floor);
  fl->material_override = floor_mat;
  fl->set_position(Vec3(0, -0.05f, 0));
}

// --- look sets ------------------------------------------------------------------------------------

enum class Pose { STAND, WALK, RUN, SEATED, CROUCH, CROUCH_WALK, EMOTE };
// Where a cell's camera stands and looks, relative to its figure (which faces -z).
struct Frame {
  Vec3 eye{0, 1.0f, -3.0f};
  Vec3 target{0, 0.86f, 0};
  float fov = 36.0f;
};
struct Cell {
  nlohmann::json look = nlohmann::json::object();
  Pose pose = Pose::STAND;
  const char* emote = "";
  double at = 0;            // seconds into the emote; below 0: that fraction of its length
  std::string hold;         // a hold pose of the arm modifier
  bool slump = false;       // slumped dead
  float yaw = 0.0f;         // the figure turned about its vertical axis
  bool own_frame = false;   // `frame` below replaces the set's frame
  Frame frame;
  bool head_and_hand = false;  // the cell shows the head on its left and the right hand on its right
};
struct Set {
  int cols = 1;
  int cw = 200, ch = 300;
  Frame frame;
  std::vector<Cell> cells;
};

std::vector<std::string> catalog_ids(const char* kat) {
  std::vector<std::string> out;
  if (const Catalog::Category* c = Catalog::category(kat))
    for (const Catalog::Item& it : c->items) out.emplace_back(it.id);
  return out;
}

Set set_named(const std::string& name) {
  Set s;
  if (name == "temel") {
    struct Column {
      Pose pose;
      const char* emote = "";
      double at = 0;
    };
    const std::vector<Column> columns = {{Pose::STAND},  {Pose::WALK},        {Pose::RUN},
                                         {Pose::SEATED}, {Pose::CROUCH},      {Pose::CROUCH_WALK},
                                         {Pose::EMOTE, "gul", 1.6}, {Pose::EMOTE, "dans", -0.5}};
    const std::vector<nlohmann::json> rows = {
        nlohmann::json::object(),
        {{"govde", "kadin"}},
        {{"govde", "erkek"}, {"kiyafet", "gardiyan"}},
        {{"govde", "kadin"}, {"kiyafet", "firari"}},
        {{"govde", "erkek"}, {"kiyafet", "turuncu"}, {"sapka", "kapuson"}},
        {{"govde", "kadin"}, {"kiyafet", "turuncu"}, {"sapka", "kapuson"}},
        {{"kiyafet", "gardiyan"}, {"sapka", "kapuson"}},
        {{"govde", "x"}},
    };
    s.cols = static_cast<int>(columns.size());
    for (const auto& r : rows)
      for (const auto& c : columns) {
        Cell cell;
        cell.look = r;
        cell.pose = c.pose;
        cell.emote = c.emote;
        cell.at = c.at;
        s.cells.push_back(cell);
      }
  } else if (name == "sac") {
    // Head and shoulders, a little from the wearer's right so the back of the style shows too.
    s.cols = 6;
    s.cw = s.ch = 240;
    s.frame = {{0.42f, 1.66f, -0.88f}, {0, 1.56f, 0}, 30.0f};
    const std::vector<std::string> styles = catalog_ids("sac");
    for (std::size_t i = 0; i < styles.size(); ++i)
      for (int renk : {0, 3}) {
        const char* govde = i % 2 ? "kadin" : "erkek";
        Cell c;
        c.look = {{"sac", styles[i]}, {"sac_renk", renk}, {"govde", govde}};
        s.cells.push_back(c);
      }
  } else if (name == "ten") {
    s.cols = 6;
    s.cw = s.ch = 240;
    s.frame = {{0.0f, 1.62f, -0.7f}, {0, 1.58f, 0}, 30.0f};
    for (int i = 0; i < 6; ++i) {
      Cell c;
      c.look = {{"sac", "kel"}, {"ten", i}, {"goz", i}};
      s.cells.push_back(c);
    }
  } else if (name == "kiyafet") {
    s.cols = 7;
    s.frame = {{0, 1.0f, -3.0f}, {0, 0.86f, 0}, 36.0f};
    int i = 0;
    for (const std::string& id : catalog_ids("kiyafet")) {
      Cell c;
      c.look = {{"kiyafet", id}, {"govde", i++ % 2 ? "kadin" : "erkek"}};
      if (id == "no1337") c.yaw = 3.14159265f;  // its number is on the back
      if (id == "esofman") c.yaw = 0.8f;        // its stripes run down the sides
      s.cells.push_back(c);
    }
  } else if (name == "sakal") {
    s.cols = 6;
    s.cw = s.ch = 240;
    s.frame = {{0.18f, 1.6f, -0.62f}, {0, 1.57f, 0}, 30.0f};
    for (const std::string& id : catalog_ids("sakal")) {
      Cell c;
      c.look = {{"sakal", id}, {"sac", "kisa"}, {"sac_renk", 1}, {"govde", "erkek"}};
      s.cells.push_back(c);
    }
  } else if (name == "sapka") {
    s.cols = 8;
    s.cw = s.ch = 220;
    s.frame = {{0.3f, 1.74f, -0.85f}, {0, 1.66f, 0}, 34.0f};
    for (const std::string& id : catalog_ids("sapka"))
      for (const char* sac : {"kisa", "uzun"}) {
        Cell c;
        c.look = {{"sapka", id}, {"sac", sac}, {"sac_renk", 3}, {"govde", "erkek"}};
        s.cells.push_back(c);
      }
  } else if (name == "aksesuar") {
    s.cols = 6;
    s.cw = s.ch = 240;
    s.frame = {{0.25f, 1.6f, -0.75f}, {0, 1.55f, 0}, 32.0f};
    auto frame_of = [](const std::string& id) -> std::optional<Frame> {
      if (id == "zincir" || id == "inci" || id == "kunye" || id == "kulaklik_boyun")
        return Frame{{0.2f, 1.48f, -0.8f}, {0, 1.42f, 0}, 32.0f};
      // The watch is on the left wrist (-x of the figure), the handcuff on the right (+x).
      if (id == "saat") return Frame{{-0.75f, 1.05f, -0.55f}, {-0.3f, 0.9f, 0}, 30.0f};
      if (id == "kelepce") return Frame{{0.75f, 1.05f, -0.55f}, {0.3f, 0.9f, 0}, 30.0f};
      if (id == "canta" || id == "gitar") return Frame{{0.7f, 1.4f, -1.5f}, {0, 1.2f, 0}, 40.0f};
      if (id == "anahtar") return Frame{{0.35f, 1.05f, -0.8f}, {0.1f, 0.98f, 0}, 34.0f};
      return std::nullopt;
    };
    std::vector<std::string> ids = catalog_ids("aksesuar");
    ids.push_back("canta#");
    ids.push_back("gitar#");
    for (std::string id : ids) {
      Cell c;
      const bool behind = id.back() == '#';
      if (behind) id.pop_back();
      c.look = {{"aksesuar", id}, {"sac", "kisa"}, {"govde", "erkek"}};
      if (auto f = frame_of(id)) c.own_frame = true, c.frame = *f;
      if (behind) c.own_frame = true, c.frame = {{0.6f, 1.45f, 1.4f}, {0, 1.2f, 0}, 42.0f};
      s.cells.push_back(c);
    }
  } else if (name == "dovme") {
    s.cols = 9;
    s.cw = 320, s.ch = 200;
    for (const char* govde : {"erkek", "kadin"})
      for (const std::string& id : catalog_ids("dovme")) {
        Cell c;
        c.look = {{"dovme", id}, {"sac", "kel"}, {"govde", govde}};
        c.head_and_hand = true;
        s.cells.push_back(c);
      }
  } else if (name == "canli") {
    s.cols = 6;
    s.cw = s.ch = 240;
    s.frame = {{0.0f, 1.6f, -0.7f}, {0, 1.57f, 0}, 26.0f};
    const std::vector<nlohmann::json> looks = {
        {{"govde", "erkek"}, {"sakal", "yok"}, {"sac", "kisa"}},
        {{"govde", "erkek"}, {"sakal", "sakal"}, {"sac", "kel"}},
        {{"govde", "erkek"}, {"sakal", "biyik"}, {"ten", 3}},
        {{"govde", "kadin"}, {"sakal", "yok"}},
        {{"govde", "kadin"}, {"sakal", "yok"}, {"ten", 4}, {"goz", 2}},
        {{"govde", "erkek"}, {"sakal", "dolgun"}, {"ten", 1}},
    };
    for (const auto& l : looks) {
      Cell c;
      c.look = l;
      s.cells.push_back(c);
    }
  } else if (name == "tutus") {
    s.cols = 6;
    s.cw = 240;
    s.frame = {{0.9f, 1.45f, -1.7f}, {0.05f, 1.2f, 0}, 40.0f};
    for (const char* mode : {"silah", "sakak", "hedef", "ahize", "c4"}) {
      Cell c;
      c.hold = mode;
      s.cells.push_back(c);
    }
    Cell dead;
    dead.slump = true;
    s.cells.push_back(dead);
  }
  return s;
}

// A plain shape in a hand, so that the hold poses show what they hold.
void held_shape(Node3D* holder, const std::string& kind) {
  auto mat = StandardMaterial3D::create();
  mat->roughness = 0.5f;
  auto box = std::make_shared<BoxMesh>();
  auto* mi = holder->make_child<MeshInstance3D>();
  if (kind == "c4") {
    mat->albedo_color = Color(0.55f, 0.5f, 0.32f);
    box->set_size(Vec3(0.07f, 0.11f, 0.04f));
  } else if (kind == "ahize") {
    mat->albedo_color = Color(0.08f, 0.08f, 0.09f);
    box->set_size(Vec3(0.04f, 0.2f, 0.035f));
  } else {  // the revolver: barrel along -z
    mat->albedo_color = Color(0.12f, 0.12f, 0.13f);
    mat->metallic = 0.8f;
    box->set_size(Vec3(0.03f, 0.05f, 0.2f));
    mi->set_position(Vec3(0, 0.02f, -0.08f));
  }
  mi->set_mesh(box);
  mi->material_override = mat;
}

// Writes the sheet and its grid line (columns, rows, cell size), which the tests read to find the cells.
int save_sheet(const Image& sheet, const std::string& out, int cols, int rows, int cw, int ch) {
  if (!sheet.save_png(out)) {
    std::fprintf(stderr, "character_sheet: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("character_sheet: saved %s\n", out.c_str());
  std::printf("grid %d %d %d %d\n", cols, rows, cw, ch);
  return 0;
}

// The lively set: every cell its own world in a sub-viewport, so each face is near the camera that
// draws it during the whole second the scene runs.
int run_canli(const Set& set, Renderer& renderer, const std::string& out) {
  const int cw = set.cw, ch = set.ch;
  const int cols = set.cols, count = static_cast<int>(set.cells.size());
  const int rows = (count + cols - 1) / cols;
  SceneTree tree;
  Node* root = tree.get_root();
  ModelBody::onbellek_hazirla();
  std::vector<SubViewport*> views;
  for (int i = 0; i < count; ++i) {
    auto* vp = root->make_child<SubViewport>("hucre");
    vp->own_world_3d = true;
    vp->set_size(cw, ch);
    vp->render_target_update_mode = SubViewport::UpdateMode::ALWAYS;
    build_stage(vp);
    if (Node* f = vp->find_child("floor", false)) f->queue_free();
    if (auto* sun = vp->get_node_as<DirectionalLight3D>("sun")) sun->look_at_from_position(Vec3(2.5f, 5, -5), Vec3(0, 0, 0));
    auto* cam = vp->get_node_as<Camera3D>("camera");
    cam->look_at_from_position(set.frame.eye, set.frame.target);
    cam->fov = set.frame.fov;
    cam->near = 0.05f;
    cam->far = 8.0f;
    cam->make_current();
    auto body = std::make_unique<ModelBody>();
    body->look = Catalog::sanitize(set.cells[i].look);
    vp->add_child(std::move(body));
    views.push_back(vp);
  }
  for (int f = 0; f < 75; ++f) tree.iteration(1.0 / 60.0);
  renderer.render_frame(root, 0.0);
  renderer.render_frame(root, 0.0);
  auto sheet = Image::create(cw * cols, ch * rows, Color(0, 0, 0, 1));
  for (int i = 0; i < count; ++i) {
    auto img = renderer.read_viewport(*views[i]);
    if (!img) {
      std::fprintf(stderr, "character_sheet: could not read a cell\n");
      return 1;
    }
    sheet->blit(*img, (i % cols) * cw, (i / cols) * ch);
  }
  return save_sheet(*sheet, out, cols, rows, cw, ch);
}

int run_set(const std::string& name, const std::string& out, const std::string& assets) {
  const Set set = set_named(name);
  if (set.cells.empty()) {
    std::fprintf(stderr, "character_sheet: no set named %s\n", name.c_str());
    return 2;
  }
  setenv("VOLKARO_ASSETS", assets.c_str(), 1);
  const int cw = set.cw, ch = set.ch;
  Window window;
  Renderer renderer;
  if (!picture_tool::open_renderer(window, renderer, "character_sheet", "character sheet", cw, ch)) return 1;
  if (name == "canli") return run_canli(set, renderer, out);
  const int cols = set.cols, count = static_cast<int>(set.cells.size());
  const int rows = (count + cols - 1) / cols;
  SceneTree tree;
  Node* root = tree.get_root();
  build_stage(root);
  // The raw sheet's one long floor and camera make way for a floor patch and a camera per cell.
  if (Node* f = root->find_child("floor", false)) f->queue_free();
  auto* main_cam = root->get_node_as<Camera3D>("camera");
  // Characters face -z, so the sun comes from that side to light their fronts.
  if (auto* sun = root->get_node_as<DirectionalLight3D>("sun")) sun->look_at_from_position(Vec3(2.5f, 5, -5), Vec3(0, 0, 0));

  ModelBody::onbellek_hazirla();
  // Figures stand 20 m apart, beyond the reach of any other cell's camera (8 m).
  constexpr float kGap = 20.0f;
  auto floor_mat = StandardMaterial3D::create();
  floor_mat->albedo_color = Color(0.42f, 0.41f, 0.38f);
  floor_mat->roughness = 0.95f;
  auto patch = std::make_shared<BoxMesh>();
  patch->set_size(Vec3(3.0f, 0.1f, 3.0f));
  auto at_of = [&](int i) { return Vec3(float(i % cols) * kGap, 0, float(i / cols) * kGap); };
  std::vector<Ref<ModelBody>> figures;
  for (int i = 0; i < count; ++i) {
    const Cell& cell = set.cells[i];
    const Vec3 at = at_of(i);
    auto* fl = root->make_child<MeshInstance3D>();
    fl->set_mesh(patch);
    fl->material_override = floor_mat;
    fl->set_position(at + Vec3(0, -0.05f, 0));
    auto body = std::make_unique<ModelBody>();
    body->look = Catalog::sanitize(cell.look);
    body->set_position(at);
    body->set_rotation(Vec3(0, cell.yaw, 0));
    body->walk = cell.pose == Pose::WALK ? 1.0f : cell.pose == Pose::RUN ? 1.9f : cell.pose == Pose::CROUCH_WALK ? 0.5f : 0.0f;
    body->seated = cell.pose == Pose::SEATED;
    body->crouched = cell.pose == Pose::CROUCH || cell.pose == Pose::CROUCH_WALK;
    figures.emplace_back(root->add_child(std::move(body)));
  }
  tree.iteration(1.0 / 60.0);
  for (int i = 0; i < count; ++i) {
    const Cell& cell = set.cells[i];
    ModelBody* b = figures[i].get();
    if (!b || (cell.hold.empty() && !cell.slump)) continue;
    AimMod* mod = AimMod::of_body(b);
    if (!mod) continue;
    if (cell.slump) {
      mod->slump = 1.0f;
      mod->slump_dir = Vec3(0.4f, 0, -1.0f);  // forward and a little to the right
      continue;
    }
    mod->mode = cell.hold;
    const bool left = cell.hold == "c4";
    (left ? mod->aim_l() : mod->aim()) = 1.0f;
    const std::string kind = cell.hold == "c4" || cell.hold == "ahize" ? cell.hold : "silah";
    auto* item = root->make_child<Node3D>("Esya");
    held_shape(item, kind);
    mod->hold(left ? 0 : 1, item, AimMod::item_offset(kind, left ? 0 : 1));
    if (cell.hold == "hedef") mod->mode_target = at_of(i) + Vec3(-1.2f, 1.0f, -3.0f);
  }
  // One second of the scene: head props arrive, clips cross-fade in.
  for (int f = 0; f < 59; ++f) tree.iteration(1.0 / 60.0);
  for (int i = 0; i < count; ++i) {
    const Cell& cell = set.cells[i];
    ModelBody* b = figures[i].get();
    if (b && cell.pose == Pose::EMOTE) b->play_emote(cell.emote);
  }
  // Past the emotes' cross-fade, then each is held at its moment.
  for (int f = 0; f < 18; ++f) tree.iteration(1.0 / 60.0);
  for (int i = 0; i < count; ++i) {
    const Cell& cell = set.cells[i];
    ModelBody* b = figures[i].get();
    if (!b || cell.pose != Pose::EMOTE || !b->_player) continue;
    const double len = b->_player->get_current_animation_length();
    b->_player->seek(cell.at < 0 ? -cell.at * len : cell.at, true);
  }

  // A first frame uploads every texture and builds every program before any cell is read.
  renderer.render_frame(root, 0.0);
  auto sheet = Image::create(cw * cols, ch * rows, Color(0, 0, 0, 1));
  auto shoot = [&](const Vec3& eye, const Vec3& target, float fov) -> std::optional<Image> {
    main_cam->look_at_from_position(eye, target);
    main_cam->fov = fov;
    main_cam->near = 0.05f;
    main_cam->far = 8.0f;
    renderer.render_frame(root, 0.0);
    auto img = renderer.read_viewport(viewport_of(root));
    if (!img) return std::nullopt;
    return *img;
  };
  for (int i = 0; i < count; ++i) {
    const Vec3 at = at_of(i);
    const Cell& cell = set.cells[i];
    if (cell.head_and_hand) {
      // Left half: the head from the wearer's right (+x), where head tattoos sit; right half: the back of
      // the right hand from above. Each is the middle of a full-cell picture.
      ModelBody* b = figures[i].get();
      Vec3 hand = at + Vec3(0.75f, 1.0f, 0.0f);
      if (b && b->_skel) {
        const int h = b->_skel->find_bone("mixamorig_RightHand");
        if (h >= 0) hand = (b->_skel->get_global_transform() * b->_skel->get_bone_global_pose(h)).origin;
      }
      auto face = shoot(at + Vec3(0.5f, 1.63f, -0.3f), at + Vec3(0, 1.6f, 0), 24.0f);
      auto back = shoot(hand + Vec3(0.3f, 0.06f, -0.14f), hand, 30.0f);
      if (!face || !back) {
        std::fprintf(stderr, "character_sheet: could not read a cell\n");
        return 1;
      }
      sheet->blit(face->cropped({cw / 4, 0, cw / 2, ch}), (i % cols) * cw, (i / cols) * ch);
      sheet->blit(back->cropped({cw / 4, 0, cw / 2, ch}), (i % cols) * cw + cw / 2, (i / cols) * ch);
      continue;
    }
    const Frame& fr = cell.own_frame ? cell.frame : set.frame;
    // The figure faces -z: its camera stands in front of it, looking toward +z.
    auto img = shoot(at + fr.eye, at + fr.target, fr.fov);
    if (!img) {
      std::fprintf(stderr, "character_sheet: could not read a cell\n");
      return 1;
    }
    sheet->blit(*img, (i % cols) * cw, (i / cols) * ch);
  }
  return save_sheet(*sheet, out, cols, rows, cw, ch);
}

}  // namespace

int main(int argc, char** argv) {
  // Everything after "--" is user arguments for the game's units; the rest is this program's.
  UserArgs::init(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--") {
      argc = i;
      break;
    }
  if (argc >= 2 && std::string(argv[1]) == "--set") {
    if (argc != 4 && argc != 5) {
      std::fprintf(stderr, "usage: character_sheet --set NAME OUT.png [ASSET_DIR]\n");
      return 2;
    }
    const std::string assets = argc == 5 ? argv[4] : picture_tool::build_assets();
    if (!fs::exists(fs::path(assets) / kModels[0])) {
      std::fprintf(stderr, "character_sheet: no generated models under %s (run assetgen first)\n", assets.c_str());
      return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return run_set(argv[2], argv[3], assets);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: character_sheet OUT.png [ASSET_DIR]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string assets = argc == 3 ? argv[2] : picture_tool::build_assets();
  if (!fs::exists(fs::path(assets) / kModels[0])) {
    std::fprintf(stderr, "character_sheet: no generated models under %s (run assetgen first)\n", assets.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const int w = 2400, h = 600;
  Window window;
  Renderer renderer;
  if (!picture_tool::open_renderer(window, renderer, "character_sheet", "character sheet", w, h)) return 1;

  SceneTree tree;
  Node* root = tree.get_root();
  build_stage(root);
  auto idle = clip_from(assets + "/karakter/anim/durma.fbx");
  auto walk = clip_from(assets + "/karakter/anim/yurume.fbx");
  if (!idle || !walk) std::fprintf(stderr, "character_sheet: clips missing, showing the bind pose\n");
  // Pairs: each model standing, then mid-stride (a quarter into the walk cycle, legs apart).
  int i = 0;
  for (const char* m : kModels) {
    for (int pose = 0; pose < 2; ++pose, ++i) {
      float x = (i - (kFigures - 1) * 0.5f) * kSpacing;
      bool ok = pose == 0 ? place(root, assets + "/" + m, x, idle, "durma", 0.5)
                          : place(root, assets + "/" + m, x, walk, "yurume", walk ? walk->get_length() * 0.25 : 0);
      if (!ok) {
        std::fprintf(stderr, "character_sheet: cannot read %s\n", m);
        return 1;
      }
    }
  }
  for (int f = 0; f < 3; ++f) {
    tree.iteration(1.0 / 60.0);
    renderer.render_frame(root, 1.0 / 60.0);
  }
  if (!renderer.save_screenshot(out)) {
    std::fprintf(stderr, "character_sheet: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("character_sheet: saved %s\n", out.c_str());
  return 0;
}
