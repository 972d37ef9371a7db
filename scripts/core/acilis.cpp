/*
 * Drives the loading curtain from its first frame to its removal. The constructor fixes staging
 * and mode, and _enter_tree builds the screen once. Builders raise the target _hedef through
 * ilerle and adim, while _process moves the shown fraction _oran towards it and stamps the frame
 * start that nefes measures its slice from. At the end bitir runs the warm-up if it is still due,
 * waits for the bar, fades the screen and frees the node. The coroutines interleave with the frame
 * loop, so flags are set before a wait and node references are tested again after it.
 */
#include "scripts/core/acilis.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "engine/core/i18n.h"
#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/node3d.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/environment.h"
#include "engine/render/image.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "common/catalog.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/props.h"

namespace {

bool olc_on() { return eng::UserArgs::get("acilis_olc") == "1"; }

// Without a current Gui the design size stands in, so the layout has usable numbers.
eng::Vec2 visible_size() {
  if (eng::Gui* g = eng::Gui::current()) return g->get_visible_rect().size;
  return {eng::Gui::DESIGN_WIDTH, eng::Gui::DESIGN_HEIGHT};
}

}  // namespace

bool Acilis::staged_now() {
  // A run without the interactive main loop (a script driving the tree itself) is not staged,
  // unless the user argument asks for it.
  if (eng::UserArgs::get("kademeli") == "1") return true;
  return eng::MainLoop::instance() != nullptr;
}

// The test arguments count only as a prefix, and they win even over a staged run. Otherwise _ilk
// decides, and bitir clears that flag only on its full path, so a test curtain leaves the next one
// still "ilk".
std::string Acilis::mode_now(bool staged) {
  for (const std::string& a : eng::UserArgs::raw_user_args())
    if (a.rfind("shot=", 0) == 0 || a.rfind("auto=", 0) == 0 || a.rfind("pose=", 0) == 0) return "test";
  if (!staged) return "test";
  return _ilk ? "ilk" : "donus";
}

// ALWAYS keeps the bar moving while the tree is paused. The mode is derived from kademeli, so
// staging has to be decided first.
Acilis::Acilis() : eng::CanvasLayer(128) {
  set_name("Acilis");
  set_process_mode(eng::ProcessMode::ALWAYS);
  kademeli = staged_now();
  tur = mode_now(kademeli);
  olc_ = olc_on();
}

void Acilis::_enter_tree() {
  // Re-entered when the root scene adopts the curtain: the host follows, the screen stays.
  _host = get_parent();
  // On a second entry only _host changes: the screen is not built twice and _bas_ms keeps the time
  // of the first entry.
  if (entered_once_) return;
  entered_once_ = true;
  _bas_ms = eng::ticks_msec();
  if (olc_)
    eng::log_info("[acilis] perde ilk kez: motor acilisindan {} ms (bu ana kadar ekran sabit acilis resmi)",
                  eng::ticks_msec());
  // Test mode shows at most a plain background, and that only when staged. With processing off and
  // no bar made, _oran stays at 0.
  if (tur == "test") {
    if (kademeli) {
      auto* zemin = make_child<eng::ColorRect>(ZEMIN);
      zemin->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
      zemin->set_mouse_filter(eng::MouseFilter::IGNORE);
    }
    set_process(false);
    return;
  }
  build_screen();
}

void Acilis::build_screen() {
  const eng::Vec2 vis = visible_size();
  const float W = vis.x, Hh = vis.y;
  auto* root = make_child<eng::Control>();
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  root->set_size(vis);
  root->set_mouse_filter(eng::MouseFilter::STOP);  // nothing under the curtain can be touched
  root_ = root;

  auto* zemin = root->make_child<eng::ColorRect>(ZEMIN);
  zemin->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  zemin->set_size(vis);
  zemin->set_mouse_filter(eng::MouseFilter::IGNORE);

  // A picture that is missing or does not load is skipped, which leaves the background and the
  // bar.
  if (auto file = eng::paths::resolve(RESIM); file && eng::paths::file_exists(*file)) {
    if (auto img = eng::Image::load(*file)) {
      // The smaller ratio fits the whole picture without distortion. On a 2400 x 1080 view it is
      // min(1.25, 1) = 1, so the picture stays 1920 wide and is centred with 240 units free on
      // either side.
      const float s = std::min(W / SPLASH_W, Hh / SPLASH_H);
      auto* resim = root->make_child<eng::TextureRect>();
      resim->set_texture(eng::ImageTexture::create(std::move(*img)));
      resim->set_mouse_filter(eng::MouseFilter::IGNORE);
      const eng::Vec2 size{SPLASH_W * s, SPLASH_H * s};
      resim->set_size(size);
      resim->set_position((vis - size) * 0.5f);
    }
  }

  // The bar takes 36% of the width up to 520 units: a 1280 wide view gives 460.8, a 1920 wide one
  // would give 691.2 and gets 520. _process scales this same value by _oran.
  bw_ = std::min(0.36f * W, 520.0f);
  auto* kutu = root->make_child<eng::Control>();
  kutu->set_mouse_filter(eng::MouseFilter::IGNORE);
  kutu->set_size({bw_, 34.0f});
  kutu->set_position({(W - bw_) * 0.5f, Hh - 64.0f});

  auto* yazi = kutu->make_child<eng::Label>(eng::tr("YÜKLENİYOR"));
  yazi->set_horizontal_alignment(eng::HAlign::CENTER);
  yazi->set_size({bw_, 20.0f});
  yazi->set_font_size(15);
  eng::Color soluk = AMBER;
  soluk.a = 0.7f;
  yazi->set_font_color(soluk);
  yazi->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* iz = kutu->make_child<eng::ColorRect>(eng::Color(1, 1, 1, 0.1f));
  iz->set_position({0.0f, 26.0f});
  iz->set_size({bw_, 3.0f});
  iz->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* bar = kutu->make_child<eng::ColorRect>(AMBER);
  bar->set_position({0.0f, 26.0f});
  bar->set_size({0.0f, 3.0f});
  bar->set_mouse_filter(eng::MouseFilter::IGNORE);
  bar_ = bar;
}

float Acilis::bar_width() const { return bar_ ? bar_->get_size().x : 0.0f; }

// Moves the shown fraction towards the target at a fixed speed, 0.9 per second, or 2.2 once the
// target is 1.0. Going from 0.40 to 0.92 thus takes about 0.58 s, and the min stops it from
// overshooting.
void Acilis::_process(double delta) {
  if (tur == "test") return;
  const std::uint64_t now = eng::real_ticks_usec();
  // Zero means there is no earlier frame yet, so the first call records no interval.
  if (olc_ && last_us_ != 0) {
    const double ms = static_cast<double>(now - last_us_) / 1000.0;
    _tum_ms.push_back(ms);
    if (ms > 100.0)
      eng::log_info("[acilis] uzun kare {:.0f} ms (hedef {:.2f}, {} ms)", ms, _hedef, eng::ticks_msec());
  }
  last_us_ = now;
  // Starts a new time slice for nefes on every processed frame.
  _kare_us = now;
  const double rate = _hedef >= 1.0 ? 2.2 : 0.9;
  if (_oran < _hedef) _oran = std::min(_hedef, _oran + delta * rate);
  if (bar_) bar_->set_size({bw_ * static_cast<float>(_oran), 3.0f});
}

// The max ignores a lower value, so the bar never runs backwards: 0.3 after 0.5 leaves the target
// at 0.5.
void Acilis::ilerle(double oran) { _hedef = std::max(_hedef, oran); }

// The logged time is the span since the previous adim call, so it covers the work done between the
// two. The first call has nothing to compare with and logs nothing.
eng::Task<void> Acilis::adim(double oran) {
  ilerle(oran);
  if (olc_) {
    const std::uint64_t now = eng::real_ticks_usec();
    if (_adim_us != 0)
      eng::log_info("[acilis] adim {:.2f}: {:.1f} ms", oran, static_cast<double>(now - _adim_us) / 1000.0);
    _adim_us = now;
  }
  if (kademeli) {
    co_await eng::next_frame();
    // Restarts the slice after the wait. In test mode _process is off, so time spent before the
    // yield would otherwise still count.
    _kare_us = eng::real_ticks_usec();
  }
}

// The slice bounds work done in one frame, so it is measured on real time (the game's clock may
// stand still within a frame).
eng::Task<void> Acilis::nefes() {
  if (!kademeli || tur == "test") co_return;
  // Zero means no frame has been stamped. Measuring from it would count the clock's whole value as
  // used time and yield at once.
  if (_kare_us == 0) _kare_us = eng::real_ticks_usec();
  if (eng::real_ticks_usec() - _kare_us > DILIM_US) {
    co_await eng::next_frame();
    _kare_us = eng::real_ticks_usec();
  }
}

// Both the mode and the process-wide flag must agree: a returning or test curtain never warms up,
// and a first one does so once at most. The argument isitma=0 switches it off.
bool Acilis::warmup_due() const {
  return kademeli && tur == "ilk" && !_isitildi && eng::UserArgs::get("isitma") != "0";
}

eng::Task<void> Acilis::on_isit() {
  if (!warmup_due()) co_return;
  // Set before the wait, so that a bitir started while the warm-up is still running does not begin
  // a second one.
  _isitildi = true;
  co_await _isit();
}

eng::Task<void> Acilis::bitir() {
  // A second call returns at once; the first one goes on to free the node.
  if (bitiyor_) co_return;
  bitiyor_ = true;
  // Unstaged and test curtains go immediately, with no warm-up or fade, and leave _ilk as it was.
  if (!kademeli || tur == "test") {
    queue_free();
    co_return;
  }
  // The rest of the bar is kept for the warm-up, which reports its own progress from 0.92 up to
  // 0.98.
  ilerle(0.92);
  if (warmup_due()) {
    _isitildi = true;
    co_await _isit();
  }
  ilerle(1.0);
  _ilk = false;

  // Waits until the drawn bar has caught up with the target, and keeps a returning curtain up for
  // at least 350 ms after its first entry so that it does not just flash. The 4000 ms limit ends
  // the wait even if the bar has not arrived.
  const std::uint64_t wait_start = eng::ticks_msec();
  while (_oran < 0.995 || (tur == "donus" && eng::ticks_msec() - _bas_ms < 350)) {
    if (eng::ticks_msec() - wait_start >= 4000) break;
    co_await eng::next_frame();
  }

  // The program counts say whether the shader cache spared this start its compiles.
  const eng::Renderer* r = eng::Renderer::instance();
  eng::log_info("[acilis] perde kalkiyor: {} ms (motor acilisindan {} ms), programlar: {} derlendi, {} onbellekten",
                eng::ticks_msec() - _bas_ms, eng::ticks_msec(), r ? r->stats().programs_compiled : 0,
                r ? r->stats().programs_loaded : 0);
  if (olc_ && !_tum_ms.empty()) {
    std::vector<double> sorted = _tum_ms;
    std::sort(sorted.begin(), sorted.end());
    const double longest = sorted.back();
    const auto over50 = std::count_if(sorted.begin(), sorted.end(), [](double m) { return m > 50.0; });
    std::string top;
    // The list is sorted upwards, so its last eight entries are the longest frames. With fewer
    // than eight, all are printed.
    const std::size_t from = sorted.size() > 8 ? sorted.size() - 8 : 0;
    for (std::size_t i = from; i < sorted.size(); ++i) {
      if (!top.empty()) top += ", ";
      top += std::to_string(static_cast<long long>(sorted[i]));
    }
    eng::log_info("[acilis] kareler: {}, en uzun {:.0f} ms, 50 ms ustu {} kare, en uzun 8: {}", sorted.size(),
                  longest, over50, top);
  }

  // From here input is no longer stopped by the curtain, so the game can be touched while the
  // picture fades.
  if (root_) root_->set_mouse_filter(eng::MouseFilter::IGNORE);
  const double fade = tur == "ilk" ? 0.45 : 0.25;
  if (root_) {
    // The tween callback holds its own reference and tests it, since it runs on later frames. The
    // wait below lasts as long as the tween, so the node is freed only when the fade is over.
    eng::Ref<eng::Control> r = root_;
    auto tw = create_tween();
    tw->tween_method<float>(
          [r](const float& a) {
            if (r) r->set_modulate(eng::Color(1, 1, 1, a));
          },
          1.0f, 0.0f, fade)
        ->set_trans(eng::Trans::SINE);
    co_await eng::seconds(fade);
  }
  queue_free();
}

// Walks the tree and offers each material together with its chain of next passes. One set holds
// the material pointers already met, the other the shaders already represented, so ten shader
// materials sharing one shader give one entry. A null host gives an empty list.
std::vector<std::shared_ptr<eng::Material>> Acilis::_malzemeler(eng::Node* host) {
  std::vector<std::shared_ptr<eng::Material>> out;
  if (!host) return out;
  std::set<const eng::Material*> seen;
  std::set<const eng::Shader*> shaders;
  auto offer = [&](std::shared_ptr<eng::Material> m) {
    for (; m; m = m->next_pass) {
      if (!seen.insert(m.get()).second) continue;
      if (auto* sm = dynamic_cast<eng::ShaderMaterial*>(m.get())) {
        if (shaders.insert(sm->shader.get()).second) out.push_back(m);
      } else if (dynamic_cast<eng::StandardMaterial3D*>(m.get())) {
        // Standard materials have no shader object to compare here, so each distinct one is kept;
        // _isit thins them out later by program signature.
        out.push_back(m);
      }
    }
  };
  auto offer_mesh = [&](const std::shared_ptr<eng::Mesh>& mesh) {
    if (!mesh) return;
    for (int s = 0; s < mesh->get_surface_count(); ++s) offer(mesh->surface_get_material(s));
  };
  // Depth first, in tree order.
  std::function<void(eng::Node*)> visit = [&](eng::Node* n) {
    // Materials can hang on the instance, on its surface overrides or on the mesh itself, and all
    // of these are offered. Multimeshes and particles are reached through the mesh they repeat.
    if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) {
      offer(g->material_override);
      offer(g->material_overlay);
      if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(g)) {
        if (mi->get_mesh())
          for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) offer(mi->get_surface_override_material(s));
        offer_mesh(mi->get_mesh());
      } else if (auto* mm = dynamic_cast<eng::MultiMeshInstance3D*>(g)) {
        if (mm->multimesh) offer_mesh(mm->multimesh->mesh);
      } else if (auto* pe = dynamic_cast<eng::CPUParticles3D*>(g)) {
        offer_mesh(pe->mesh);
      }
    }
    for (eng::Node* c : n->get_children()) visit(c);
  };
  visit(host);
  return out;
}

// Draws the collected materials on small cubes in an off-screen view, then a few props and two
// bodies. The view has its own 3D world, so none of this appears in the game's. It takes the main
// view's antialiasing and the host's environment to draw under the same settings.
eng::Task<void> Acilis::_isit() {
  const std::uint64_t t0 = eng::ticks_msec();
  auto* vp = make_child<eng::SubViewport>("Isitma");
  vp->set_size(192, 108);
  vp->own_world_3d = true;
  vp->msaa_3d = eng::Viewport::main().msaa_3d;
  vp->render_target_update_mode = eng::SubViewport::UpdateMode::ALWAYS;
  // This reference is tested after the waits below, because the view may be freed while the
  // coroutine is suspended.
  eng::Ref<eng::SubViewport> vpr = vp;

  auto* host = dynamic_cast<Main*>(_host.get());
  if (host && host->env) {
    auto* we = vp->make_child<eng::WorldEnvironment>();
    we->environment = host->env;
  }
  auto* cam = vp->make_child<eng::Camera3D>();
  cam->set_position({0.0f, 1.0f, 3.0f});
  cam->fov = 60.0f;
  cam->make_current();
  // Two kinds of light, both casting shadows, so that the materials are drawn lit and shadowed.
  auto* omni = vp->make_child<eng::OmniLight3D>();
  omni->set_position({0.6f, 2.0f, 1.5f});
  omni->shadow_enabled = true;
  omni->omni_range = 8.0f;
  auto* spot = vp->make_child<eng::SpotLight3D>();
  spot->set_position({-0.8f, 2.5f, 2.0f});
  spot->set_rotation({-1.0f, 0.0f, 0.0f});
  spot->shadow_enabled = true;
  spot->spot_range = 8.0f;
  co_await eng::next_frame();

  std::vector<std::shared_ptr<eng::Material>> list = _malzemeler(_host.get());
  for (auto& m : Efekt::isitma_listesi()) list.push_back(m);
  for (auto& m : Dunya::diger_kalite_malzemeleri()) list.push_back(m);

  // The warm-up is for the programs: of materials that one program draws, one is enough.
  if (const eng::Renderer* r = eng::Renderer::instance()) {
    std::unordered_set<std::uint64_t> programs;
    // A signature already in the set makes insert fail, and that material is erased: signatures A,
    // A, B, A, C leave three materials. Without a renderer the list stays whole.
    std::erase_if(list, [&](const std::shared_ptr<eng::Material>& m) {
      return !programs.insert(r->program_signature(m.get())).second;
    });
  }

  auto cube = std::make_shared<eng::BoxMesh>();
  cube->set_size({0.4f, 0.4f, 0.4f});
  const int count = static_cast<int>(list.size());
  std::vector<eng::Ref<eng::Node>> placed;
  for (int i = 0; i < count && vpr; ++i) {
    auto* mi = vpr->make_child<eng::MeshInstance3D>();
    mi->set_mesh(cube);
    mi->material_override = list[i];
    // Lays the cubes out in six columns and four rows in front of the camera. Index 13 falls in
    // column 1, row 2, at x = -0.65 and y = 1.3.
    mi->set_position({(i % 6) * 0.45f - 1.1f, 0.4f + ((i / 6) % 4) * 0.45f, 0.0f});
    placed.emplace_back(mi);
    const int done = i + 1;
    // Four materials share a frame, which spreads the cost. The cubes are freed only after the
    // yield, since they must exist while that frame is drawn. Progress runs from 0.92 to 0.97: 20
    // of 40 done gives 0.945.
    if (done % ISIT_KARE == 0) {
      ilerle(0.92 + 0.05 * done / count);
      co_await eng::next_frame();
      for (auto& p : placed)
        if (p) p->queue_free();
      placed.clear();
    }
  }
  // Gives the last incomplete group its frame too: of ten materials, two are still waiting here.
  co_await eng::next_frame();
  for (auto& p : placed)
    if (p) p->queue_free();
  placed.clear();
  if (!vpr) co_return;

  Props::hazirla();
  // The explosion stays in the view until both bodies have been shown, and is then freed through
  // its reference. The other two props go with the view.
  auto* patlama = vpr->make_child<eng::Node3D>("Patlama");
  eng::Ref<eng::Node3D> patlama_r = patlama;
  Props::explosion(patlama, {0.0f, 1.0f, -1.0f}, 0.0f);
  auto* tabanca = vpr->make_child<eng::Node3D>();
  tabanca->set_position({-0.6f, 1.0f, 1.5f});
  Props::revolver(tabanca);
  auto* bomba = vpr->make_child<eng::Node3D>();
  bomba->set_position({0.6f, 1.0f, 1.5f});
  Props::c4(bomba);
  co_await eng::next_frame();
  ilerle(0.98);

  // The two looks choose different bodies, hair, hats, accessories, clothes and tattoos, so more
  // of the avatar's parts get drawn. Each passes through Catalog::sanitize before use.
  const nlohmann::json looks[2] = {
      {{"govde", "kadin"}, {"sac", "ikiz_orgu"}, {"sac_renk", 5}, {"sapka", "bere"}, {"aksesuar", "gunes"},
       {"kiyafet", "leopar"}, {"dovme", "gul"}},
      {{"govde", "iri"}, {"sac", "rasta"}, {"sakal", "dolgun"}, {"sapka", "kapuson"}, {"aksesuar", "zincir"},
       {"kiyafet", "firari"}, {"dovme", "ejderha"}},
  };
  for (const auto& look : looks) {
    if (!vpr) co_return;
    auto body = std::make_unique<ModelBody>();
    body->look = Catalog::sanitize(look);
    body->set_position({0.0f, 0.0f, 0.5f});
    // Ownership moves to the view here; the reference only lets the body be freed after its two
    // frames if it still exists.
    eng::Ref<ModelBody> b = vpr->add_child(std::move(body));
    co_await eng::next_frame();
    co_await eng::next_frame();
    if (b) b->queue_free();
  }
  co_await eng::next_frame();
  if (patlama_r) patlama_r->queue_free();
  co_await eng::next_frame();
  if (vpr) vpr->queue_free();
  eng::log_info("[acilis] isitma: {} malzeme, {} ms", count, eng::ticks_msec() - t0);
}
