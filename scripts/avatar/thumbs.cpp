/*
 * Turns a look, category and item id into a picture on a control, trying the cheap sources first.
 * A request becomes either a packaged path or a render key, and both kinds of string index the
 * same static memory cache. Packaged files load through the background loader and are collected by
 * _poll, while missing pictures wait in a queue that one coroutine per visit to the tree works
 * through. Leaving the tree drops the waiting work and bumps a counter, which each loop compares
 * with its own copy after a render before it stores anything.
 */
#include "scripts/avatar/thumbs.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>

#include "engine/core/hash.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/worker_pool.h"
#include "engine/os/os.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/viewport.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/ui/basic_controls.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"

// These two change together: _sira lists each key of _bellek exactly once. A key missing from
// _sira would never be evicted, and a doubled one would evict its picture too early.
std::map<std::string, Thumbs::TexturePtr> Thumbs::_bellek;
std::vector<std::string> Thumbs::_sira;

namespace {

// A missing key, a non-string value or a look that is no object gives the fallback, but an empty
// string in the look is returned as it is.
std::string str_of(const nlohmann::json& v, const char* k, const std::string& fallback) {
  if (!v.is_object()) return fallback;
  auto it = v.find(k);
  if (it == v.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

// The limit of 9 characters, minus sign included, keeps std::stoll from throwing on overflow. "-"
// alone and "+3" are refused.
bool whole_number(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

Thumbs::~Thumbs() {
  // Matters for a node destroyed with loads still listed; after _exit_tree the list is already
  // empty.
  for (auto& [path, waiting] : _yukleniyor) eng::BackgroundLoader::global().forget(path);
}

// --- names --------------------------------------------------------------------------------------

std::string Thumbs::variant(const Json& look) {
  return ModelBody::base_of(str_of(look, "govde", "erkek")) == "kadin" ? "kadin" : "erkek";
}

// Always gives a colour index from 0 to 7: 9 becomes 7, "-3" becomes 0, 2.9 is cut to 2, and text
// that is no number counts as 0.
int Thumbs::_renk(const Json& v) {
  long long n = 0;
  if (v.is_number_integer()) n = v.get<long long>();
  else if (v.is_number()) n = static_cast<long long>(v.get<double>());
  else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (whole_number(s)) n = std::stoll(s);
  }
  return static_cast<int>(std::clamp<long long>(n, 0, 7));
}

// The result goes into a file name, so a style whose catalog name comes back as its bare id is
// replaced by the variant's default style, as are an empty one and "kel".
std::string Thumbs::renk_stili(const Json& look) {
  const std::string sac = str_of(look, "sac", "");
  if (sac.empty() || sac == "kel" || Catalog::item_name("sac", sac) == sac)
    return temel_gorunus(variant(look))["sac"].get<std::string>();
  return sac;
}

std::string Thumbs::paket_yolu(const Json& look, const std::string& cat, const std::string& id) {
  char buf[512];
  const std::string v = variant(look);
  if (cat == "sac_renk") {
    // The id is checked before _renk, which would quietly turn bad text into colour 0. With
    // variant kadin and no sac in the look, id "3" gives assets/kucuk/kadin/sac_uzun_duz_3.webp.
    if (!whole_number(id)) return "";
    std::snprintf(buf, sizeof buf, "%s/sac_%s_%d.webp", v.c_str(), renk_stili(look).c_str(), _renk(Json(id)));
    return std::string(PAKET) + buf;
  }
  // Only a catalog item names a file: the request may carry a server's text.
  if (!Catalog::category(cat) || !Catalog::has(cat, id)) return "";
  if (cat == "govde") {
    std::snprintf(buf, sizeof buf, "govde_%s.webp", id.c_str());
  } else if (cat == "sac" || cat == "sakal") {
    // The contains test is required: operator[] on a const json object must not be given a missing
    // key.
    const Json renk = look.is_object() && look.contains("sac_renk") ? look["sac_renk"] : Json(0);
    std::snprintf(buf, sizeof buf, "%s/%s_%s_%d.webp", v.c_str(), cat.c_str(), id.c_str(), _renk(renk));
  } else {
    std::snprintf(buf, sizeof buf, "%s/%s_%s.webp", v.c_str(), cat.c_str(), id.c_str());
  }
  return std::string(PAKET) + buf;
}

Thumbs::Json Thumbs::temel_gorunus(const std::string& v) {
  const bool kadin = v == "kadin";
  return Json{{"govde", kadin ? "kadin" : "erkek"},
              {"ten", 1},
              {"sac", kadin ? "uzun_duz" : "kisa"},
              {"sac_renk", kadin ? 1 : 0},
              {"goz", 0},
              {"kas", "duz"},
              {"sakal", "yok"},
              {"kiyafet", "turuncu"},
              {"aksesuar", "yok"},
              {"sapka", "yok"},
              {"dovme", "yok"}};
}

// Only the variant and, for hair categories, the colour or style survive from the caller's look.
// Two looks that differ just in clothes therefore share one key and one render for the same hat.
Thumbs::Json Thumbs::cekim_gorunusu(const Json& look, const std::string& cat, const std::string& id) {
  Json b = temel_gorunus(variant(look));
  if (cat == "sac_renk") {
    b["sac"] = renk_stili(look);
    b["sac_renk"] = _renk(Json(id));
  } else if (cat == "sac" || cat == "sakal") {
    b["sac_renk"] = _renk(look.is_object() && look.contains("sac_renk") ? look["sac_renk"] : Json(0));
  }
  return b;
}

Thumbs::Json Thumbs::_giyinik(const Json& b, const std::string& cat, const std::string& id) {
  Json c = b;
  if (cat == "sac_renk") c["sac_renk"] = _renk(Json(id));
  else if (cat != "hareket") c[cat] = id;
  return c;
}

Thumbs::Json Thumbs::_model_gorunusu(const Json& b, const std::string& cat, const std::string& id) {
  // The model's contract asks for valid ids; sanitize leaves every valid request as it is.
  return Catalog::sanitize(_giyinik(b, cat, id));
}

std::string Thumbs::key(const Json& b, const std::string& cat, const std::string& id) {
  // nlohmann's objects keep their keys sorted, so equal looks give equal text.
  return cat + "|" + id + "|" + _giyinik(b, cat, id).dump();
}

std::string Thumbs::_disk_yolu(const std::string& render_key) {
  // Hashing gives a name of fixed length without the quotes and bars of the key, which not every
  // file system accepts.
  const std::string name = eng::md5_hex(eng::OS::singleton().get_version() + "\n" + render_key) + ".webp";
  return eng::paths::user_dir() + "/" + DISK + name;
}

// The argument must start with PAKET, since its length is cut off unchecked. A path under another
// folder is returned whether or not the file exists, so request tests for it.
std::optional<std::string> Thumbs::_paket_dosyasi(const std::string& yol) {
  // `yol` begins with PAKET; the rest is looked up under the packaged folder in use.
  const std::string rel = yol.substr(std::string(PAKET).size());
  if (paket_kok == PAKET) return eng::paths::resolve(yol);
  return paket_kok + rel;
}

// --- the memory cache ---------------------------------------------------------------------------

void Thumbs::_remember(const std::string& k, TexturePtr pic) {
  _bellek[k] = std::move(pic);
  // The key moves to the back before the trimming starts, so the new picture is not the one
  // dropped. With 72 keys held, a 73rd evicts just the oldest.
  _yenile(k);
  while (_sira.size() > LRU_MAX) {
    _bellek.erase(_sira.front());
    _sira.erase(_sira.begin());
  }
}

void Thumbs::_yenile(const std::string& k) {
  std::erase(_sira, k);
  _sira.push_back(k);
}

// Looking up does not change the eviction order; a caller that wants the entry to count as freshly
// used must call _yenile as well.
Thumbs::TexturePtr Thumbs::_bellekte(const std::string& k) {
  auto it = _bellek.find(k);
  return it == _bellek.end() ? nullptr : it->second;
}

void Thumbs::bosalt() {
  _bellek.clear();
  _sira.clear();
}

void Thumbs::_set(eng::TextureRect* t, const TexturePtr& pic) {
  if (t && pic) t->set_texture(pic);
}

// --- requests -----------------------------------------------------------------------------------

void Thumbs::request(const Json& look, const std::string& cat, const std::string& id, eng::TextureRect* target,
                     bool first) {
  // 1. a packaged picture already in memory.
  const std::string p = paket_yolu(look, cat, id);
  // An empty path, or a packaged file that does not exist, falls through to the render key below.
  if (!p.empty()) {
    if (TexturePtr t = _bellekte(p)) {
      son_kaynak = "bellek";
      _set(target, t);
      _yenile(p);
      return;
    }
    // 2. a packaged picture on its way or to be loaded.
    std::optional<std::string> file = _paket_dosyasi(p);
    if (file && eng::paths::file_exists(*file)) {
      son_kaynak = "paket";
      for (auto& [path, waiting] : _yukleniyor)
        if (path == p) {
          // A second request for a path already loading joins its waiting list, so the file is
          // read once and all its controls are set together.
          waiting.emplace_back(target);
          return;
        }
      // The job may run after this call has returned, so it captures its own copy of the file name
      // and touches neither the node nor the control.
      const std::string f = *file;
      const bool started = eng::BackgroundLoader::global().request(p, [f](eng::LoadContext& ctx) -> std::any {
        std::optional<eng::Image> img = eng::Image::load(f);
        if (!img || img->empty()) {
          ctx.fail("unreadable");
          return {};
        }
        // std::any needs a copyable value, hence the shared pointer; its type must match the
        // get_as call in _poll.
        return std::make_shared<eng::Image>(std::move(*img));
      });
      if (started) {
        _yukleniyor.emplace_back(p, std::vector<eng::Ref<eng::TextureRect>>{eng::Ref<eng::TextureRect>(target)});
        // _poll switches processing off when its list runs empty, so every new load has to switch
        // it on again.
        set_process(true);
        return;
      }
      // The loader did not take the job, so the file is read within this call. If that fails too,
      // the control keeps what it shows and no render is queued.
      if (std::optional<eng::Image> img = eng::Image::load(f); img && !img->empty()) {
        TexturePtr t = eng::ImageTexture::create(std::move(*img));
        _remember(p, t);
        _set(target, t);
      }
      return;
    }
  }
  // 3. a rendered picture in memory keeps its place in the order.
  const Json b = cekim_gorunusu(look, cat, id);
  const std::string k = key(b, cat, id);
  if (TexturePtr t = _bellekte(k)) {
    son_kaynak = "bellek";
    _set(target, t);
    return;
  }
  // 4. on disk.
  const std::string disk = _disk_yolu(k);
  if (eng::paths::file_exists(disk)) {
    // An unreadable cached file is no dead end: the request goes on to a render, which saves to
    // the same path again.
    if (std::optional<eng::Image> img = eng::Image::load(disk); img && !img->empty()) {
      son_kaynak = "disk";
      TexturePtr t = eng::ImageTexture::create(std::move(*img));
      _remember(k, t);
      _set(target, t);
      return;
    }
  }
  // 5. to be rendered.
  son_kaynak = "cizim";
  Is is{k, b, cat, id, eng::Ref<eng::TextureRect>(target)};
  // A render already under way is not interrupted. Several requests with `first` set run in
  // reverse order, the latest one first.
  if (first) _kuyruk.push_front(std::move(is));
  else _kuyruk.push_back(std::move(is));
  if (!_busy) {
    // Set before the start, so that a loop which ends at once can clear the flag without it being
    // set again afterwards.
    _busy = true;
    start(_run(_nesil));
  }
}

void Thumbs::_process(double) { _poll(); }

// The budget bounds work done in one frame: real time, not the game's clock.
void Thumbs::_poll() {
  const std::uint64_t t0 = eng::real_ticks_usec();
  eng::BackgroundLoader& loader = eng::BackgroundLoader::global();
  for (std::size_t i = 0; i < _yukleniyor.size();) {
    const std::string path = _yukleniyor[i].first;
    const eng::LoadStatus st = loader.status(path);
    if (st == eng::LoadStatus::InProgress) {
      ++i;
      continue;
    }
    // The waiting list is moved out first because erase destroys the entry. The index then stays
    // put, as the next entry has slid into its place.
    std::vector<eng::Ref<eng::TextureRect>> waiting = std::move(_yukleniyor[i].second);
    _yukleniyor.erase(_yukleniyor.begin() + static_cast<std::ptrdiff_t>(i));
    std::shared_ptr<eng::Image> img = st == eng::LoadStatus::Loaded ? loader.get_as<eng::Image>(path) : nullptr;
    loader.forget(path);
    if (img && !img->empty()) {
      TexturePtr t = eng::ImageTexture::create(*img);
      _remember(path, t);
      for (auto& w : waiting)
        if (w) _set(w.get(), t);
    }
    // The check follows the work, so at least one finished load is handled per call even if it
    // alone takes over 4 ms. The rest wait for the next frame.
    if (eng::real_ticks_usec() - t0 > BUTCE_USEC) break;
  }
  if (_yukleniyor.empty()) set_process(false);
}

void Thumbs::_enter_tree() { set_process(!_yukleniyor.empty()); }

void Thumbs::_exit_tree() {
  eng::BackgroundLoader& loader = eng::BackgroundLoader::global();
  for (auto& [path, waiting] : _yukleniyor) loader.forget(path);
  _yukleniyor.clear();
  _kuyruk.clear();
  // A loop still rendering belongs to the visit that ended: it stores nothing and stops, and the
  // next visit starts its own.
  ++_nesil;
  // Lets the next request start a loop at once, even while the old one is still suspended in a
  // render.
  _busy = false;
}

eng::Task<void> Thumbs::_run(std::uint64_t nesil) {
  while (!_kuyruk.empty() && nesil == _nesil) {
    Is is = std::move(_kuyruk.front());
    _kuyruk.pop_front();
    if (!is.target) continue;
    // An earlier queue entry may have rendered the same key meanwhile, so two cards asking for one
    // item cost one render.
    if (TexturePtr t = _bellekte(is.key)) {
      _set(is.target.get(), t);
      continue;
    }
    std::optional<eng::Image> img = co_await _render(is.look, is.cat, is.id);
    // The node may have left the tree during the await, and perhaps come back, so both the visit
    // number and the tree are checked before anything is stored.
    if (nesil != _nesil || !is_inside_tree()) break;
    ++cizim_sayisi;
    if (img && !img->empty()) {
      // The image is passed without a move because save_webp still needs its pixels below.
      TexturePtr t = eng::ImageTexture::create(*img);
      _remember(is.key, t);
      const std::string disk = _disk_yolu(is.key);
      eng::paths::make_dirs(eng::paths::user_dir() + "/" + DISK);
      img->save_webp(disk, 0.85f);
      if (is.target) _set(is.target.get(), t);
    }
    co_await eng::next_frame();
  }
  // Only the current visit's loop may clear the flag; an older one would clear it under a running
  // loop and allow two at once.
  if (nesil == _nesil) _busy = false;
}

// --- the photograph -----------------------------------------------------------------------------

Thumbs::Kamera Thumbs::kamera(const std::string& cat, const std::string& id) {
  using V = eng::Vec3;
  auto among = [&](std::initializer_list<const char*> ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const char* s) { return id == s; });
  };
  // The target is square, so fov covers width and height alike. At distance 3.3, 34 degrees show
  // about 2 × 3.3 × tan 17° = 2.0 units around y 0.95.
  if (cat == "kiyafet" || cat == "hareket" || cat == "govde") return {V(0, 1.05f, -3.3f), V(0, 0.95f, 0), 34};
  if (cat == "sapka") {
    // These ids get a wider view, about 0.8 units high against 0.55 for the other hats, and are
    // aimed higher.
    if (among({"asci", "parti", "hale", "kovboy", "korsan", "tilki"})) return {V(0, 1.86f, -1.5f), V(0, 1.72f, 0), 30};
    return {V(0, 1.72f, -1.1f), V(0, 1.6f, 0), 28};
  }
  if (cat == "aksesuar") {
    if (among({"canta", "gitar"})) return {V(0, 1.35f, -2.1f), V(0, 1.15f, 0), 34};
    if (id == "saat") return {V(-0.144f, 1.05f, -0.95f), V(-0.24f, 0.86f, 0), 26};
    if (id == "kelepce") return {V(0.12f, 1.05f, -0.95f), V(0.2f, 0.86f, 0), 26};
    if (id == "anahtar") return {V(0.05f, 1.1f, -1.05f), V(0.08f, 0.92f, 0), 28};
    if (among({"zincir", "inci", "kunye", "kulaklik_boyun"})) return {V(0, 1.55f, -1.25f), V(0, 1.48f, 0), 30};
    return {V(0, 1.66f, -0.9f), V(0, 1.6f, 0), 26};
  }
  return {V(0, 1.67f, -0.82f), V(0, 1.6f, 0), 24};
}

float Thumbs::donus(const std::string& cat, const std::string& id) {
  // Half a turn plus 0.5 radians shows these two from the opposite side to the slight 0.35 turn
  // used for everything else.
  if (cat == "aksesuar" && (id == "canta" || id == "gitar")) return eng::PI<float> + 0.5f;
  return 0.35f;
}

eng::Task<std::optional<eng::Image>> Thumbs::_render(Json b, std::string cat, std::string id) {
  using Vec3 = eng::Vec3;
  // 1. the render target with its own world.
  auto* vp = make_child<eng::SubViewport>("Cekim");
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  vp->msaa_3d = eng::Viewport::Msaa::X4;
  vp->set_size(SIZE, SIZE);
  vp->render_target_update_mode = eng::Viewport::UpdateMode::ALWAYS;
  // The coroutine is suspended several times below and the viewport can vanish meanwhile, so later
  // steps go through this reference and test it.
  eng::Ref<eng::SubViewport> vref(vp);
  // 2. light.
  auto env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::CLEAR_COLOR;
  env->background_color = eng::Color(0, 0, 0, 0);
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = eng::Color(0.62f, 0.64f, 0.72f);
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  vp->make_child<eng::WorldEnvironment>("Ortam")->environment = env;
  auto* key_light = vp->make_child<eng::DirectionalLight3D>();
  key_light->set_name("Anahtar");
  key_light->light_energy = 1.5f;
  // Cameras stand at negative z and look towards positive z, so this light falls on the side they
  // see, while the rim light below shines back towards them.
  key_light->look_at_from_position(Vec3(0), Vec3(-0.344f, -0.435f, 0.832f));
  auto* rim = vp->make_child<eng::DirectionalLight3D>();
  rim->set_name("Kenar");
  rim->light_energy = 0.7f;
  rim->light_color = eng::Color::html("#9fc4ff");
  rim->look_at_from_position(Vec3(0), Vec3(-0.372f, -0.296f, -0.88f));
  // 3. the character.
  auto body = std::make_unique<ModelBody>();
  // Must be set before add_child, because entering the tree is what makes the model build itself
  // from its look.
  body->look = _model_gorunusu(b, cat, id);
  body->set_rotation(Vec3(0, donus(cat, id), 0));
  eng::Ref<ModelBody> model = vp->add_child(std::move(body));
  // 4. the camera.
  const Kamera k = kamera(cat, id);
  auto* cam = vp->make_child<eng::Camera3D>();
  cam->fov = k.fov;
  cam->look_at_from_position(k.at, k.hedef);
  cam->make_current();
  // 5. the model builds itself on entering the tree.
  for (int i = 0; i < 3; ++i) co_await eng::next_frame();
  // 6. an emote caught mid-move.
  if (cat == "hareket" && model) {
    model->play_emote(id);
    if (eng::AnimationPlayer* ap = model->_player.get(); ap && ap->has_animation("vl/" + id)) {
      ap->play("vl/" + id, 0.0);
      const auto clip = ap->get_animation("vl/" + id);
      const double len = clip ? clip->get_length() : 0.0;
      // Takes the pose at 45% of the clip but no later than 1.2 s: a 2 s clip stops at 0.9, a 4 s
      // clip at 1.2 instead of 1.8.
      ap->seek(std::min(1.2, 0.45 * len), true);
    }
    co_await eng::next_frame();
  }
  // 7. read the picture back once a frame with it has been drawn.
  std::optional<eng::Image> img;
  eng::Renderer* r = eng::Renderer::instance();
  // Without a GPU or with the render loop off, the frame counter could not be relied on to advance
  // and the wait below might not end. The result stays empty and _run caches nothing.
  if (r && r->has_gpu() && r->render_loop_enabled) {
    const std::uint64_t before = vref ? vref->frames_drawn : 0;
    while (vref && vref->frames_drawn == before) co_await eng::wait(r->frame_drawn);
    if (vref) img = r->read_viewport(*vref);
  }
  // Frees the lights, camera and model along with the viewport, whether or not a picture was read.
  if (vref) vref->queue_free();
  co_return img;
}
