// The main menu's ambience and layout: the drifting background with its lamps, the flickering tube,
// fog and dust; the main view's 3D switch; the character preview's small stage; the layout that
// follows the screen and its safe area; the code dialog's lift above the on-screen keyboard; the
// entrance.
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/cpu_particles_2d.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/gui.h"
#include "engine/ui/gradient.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/profile.h"
#include "scripts/menus/menu.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Vec3 = eng::Vec3;

// Sets up the menu's backdrop, preview stage and layout, then keeps them in motion. _ortam_kur
// builds the picture, shade, lamps and, if the quality setting allows, fog and dust; it ends with
// a zero-step _ortam_isle, the same routine that later re-places the lamps over the drifting
// picture and starts a flicker when one is due. yerlesim_hesapla turns a screen size into plain
// numbers, and _yerlesim writes them to the blocks together with the slide offsets that _intro
// tweens to zero. The code dialog's lift runs in its own node and reports back through
// _kaldirma_yaz.
constexpr float BG_W = 1920.0f, BG_H = 1080.0f;
// Resting opacity of the dark shade over the picture; _titret raises it briefly and must return to
// this same value.
constexpr float GOLGE = 0.2f;

// The fog: two layers of the noise drifting apart, faded in from the top and out at the bottom.
constexpr const char* SIS_SHADER =
    "vec2 q = vec2(2.2 * UV.x, UV.y);"
    "float a = texture(TEXTURE, vec2(q.x + 0.006 * TIME, q.y)).r;"
    "float b = texture(TEXTURE, vec2(1.7 * q.x - 0.011 * TIME, 1.7 * q.y + 0.31)).r;"
    "float m = smoothstep(0.0, 0.55, UV.y) * (1.0 - smoothstep(0.8, 1.0, UV.y));"
    "COLOR = vec4(0.62, 0.74, 0.85, 0.16 * smoothstep(0.25, 0.85, 0.6 * a + 0.5 * b) * m);";

// Matches the shader's smoothstep, so the software fog follows the same curve. e0 and e1 must
// differ because their difference is the divisor. Example: (0, 0.55, 0.275) gives k = 0.5 and a
// result of 0.25 * 2 = 0.5.
float yumusak(float e0, float e1, float x) {
  const float k = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return k * k * (3 - 2 * k);
}

// Stretches a decorative layer over its parent and makes it ignore the mouse, so it doesn't take
// clicks meant for the controls.
void full(eng::Control* c) {
  c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
}

// The preview's picture: keeps its viewport the size it is drawn at.
class Sahne : public eng::TextureRect {
 public:
  eng::Ref<eng::SubViewport> vp;

 protected:
  // The floor of 16 keeps the render target from getting a zero size while the control is still
  // collapsed: 0 x 0 becomes 16 x 16. Until vp is assigned, a resize does nothing.
  void _resized() override {
    if (auto* v = vp.get())
      v->set_size(std::max(16, static_cast<int>(get_size().x)), std::max(16, static_cast<int>(get_size().y)));
  }
};

// The per-frame step of the code dialog's lift; goes with the dialog.
class Kaldirici : public eng::Node {
 public:
  Kaldirici() : eng::Node("KlavyeKaydir") {}
  eng::Ref<Menu> menu;
  // Handles rather than raw pointers, tested on every frame: without field or merkez the step is
  // skipped, while button is optional.
  eng::Ref<eng::Control> field, button, merkez;
  // A positive value replaces the real keyboard height and is already in interface units, so it
  // skips the window conversion.
  float test_h = 0;
  // The shift applied at present. It is kept between frames both for the easing and to work out
  // where the field would be without it.
  float lift = 0;

 protected:
  void _process(double) override {
    eng::Control* f = field.get();
    eng::Control* m = merkez.get();
    if (!f || !m) return;
    eng::Gui* gui = eng::Gui::current();
    const float vis_h = gui ? gui->get_visible_rect().size.y : m->get_size().y;
    float kh = test_h;
    if (kh <= 0 && gui) {
      const float win_h = std::max(1.0f, gui->get_window_size().y);
      // Converts window pixels to interface units: a 400 px keyboard in a 1080 px high window
      // showing 720 units covers about 267 units.
      kh = static_cast<float>(gui->get_virtual_keyboard_height()) * vis_h / win_h;
    }
    // The target stays 0 when the keyboard is closed or the field loses focus, so the dialog eases
    // back down by itself.
    float hedef = 0;
    if (kh > 0 && f->has_focus()) {
      const eng::Rect2 fr = f->get_global_rect();
      float alt = fr.position.y + fr.size.y;
      if (eng::Control* b = button.get()) {
        const eng::Rect2 br = b->get_global_rect();
        // The lower of the two bottom edges counts, so the button stays visible along with the
        // field.
        alt = std::max(alt, br.position.y + br.size.y);
      }
      // The measured rectangles already include the current lift. Adding it back gives the resting
      // position; without that the target would chase the dialog's own movement.
      const float top = fr.position.y + lift;
      const float bottom = alt + lift + 12;
      // With 720 units visible, a 300 unit keyboard and a button ending at 500, bottom is 512 and
      // the lift 512 - 420 = 92. The upper bound stops the field from rising closer than 12 units
      // to the top edge, and its inner max keeps the bounds in the order std::clamp requires.
      hedef = std::clamp(bottom - (vis_h - kh), 0.0f, std::max(0.0f, top - 12));
    }
    // Covers a quarter of the remaining distance per frame: towards 92 it goes 23, then 40.25, and
    // so on. The snap below half a unit ends the approach at exactly the target.
    lift += (hedef - lift) * 0.25f;
    if (std::abs(hedef - lift) < 0.5f) lift = hedef;
    // Both offsets change by the same amount, so the container moves up without changing its
    // height.
    m->set_offset(eng::SIDE_TOP, -lift);
    m->set_offset(eng::SIDE_BOTTOM, -lift);
    if (Menu* mn = menu.get()) mn->_kaldirma_yaz(lift);
  }
};

}  // namespace

// Order matters: _lambalar is filled in this order and matched by index, and entry 0 is the tube
// that _titret drives. Entry 0 must keep nabiz false, or the pulse would overwrite the flicker's
// opacity on every frame.
const std::array<Menu::Isik, 8> Menu::ISIKLAR = {{
    {960, 105, 300, "#9fd8ff", 0.5f, false},
    {960, 290, 150, "#9fd8ff", 0.35f, false},
    {503, 350, 120, "#ff9a3a", 0.55f, true},
    {1415, 350, 120, "#ff9a3a", 0.55f, true},
    {617, 425, 80, "#ff9a3a", 0.5f, true},
    {1300, 425, 80, "#ff9a3a", 0.5f, true},
    {212, 165, 150, "#ffa040", 0.5f, true},
    {1705, 165, 150, "#ffa040", 0.5f, true},
}};

// Reads the quality level from the profile's settings. A missing profile, a missing key or a value
// that isn't a number gives 1, which keeps fog and dust on.
int Menu::_kalite() const {
  if (const Profile* p = profile.get()) {
    auto it = p->settings.find("kalite");
    if (it != p->settings.end() && it->is_number()) return it->get<int>();
  }
  return 1;
}

// --- background ----------------------------------------------------------------------------------------

void Menu::_ortam_kur() {
  auto ortam = std::make_unique<eng::Control>();
  ortam->set_name("Ortam");
  full(ortam.get());
  _ortam = add_child(std::move(ortam));

  // Without the picture a flat colour takes its place, so _bg_resim is set either way and the
  // drift and lamp placement work unchanged.
  if (auto tex = UI::texture("bg_menu", 0)) {
    auto* r = _ortam->make_child<eng::TextureRect>();
    r->set_texture(tex);
    r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_COVERED);
    _bg_resim = r;
  } else {
    _bg_resim = _ortam->make_child<eng::ColorRect>(UI::ZEMIN);
  }
  _bg_resim->set_name("bg_resim");
  full(_bg_resim);
  anim::pivot_centre(_bg_resim);
  // The zoom never rests at 1 because the drift needs spare picture at the edges. On a 1280 x 720
  // area, 1.04 adds 25.6 units on each side and 14.4 above and below, more than the drift's 12 and
  // 5.
  _bg_resim->set_scale(Vec2(1.04f, 1.04f));
  {
    auto tw = _bg_resim->create_tween();
    // The second leg ends at the scale the first one starts from, so the 36 second loop repeats
    // without a jump.
    tw->set_loops();
    anim::scale(tw, _bg_resim, Vec2(1.09f, 1.09f), 18.0)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
    anim::scale(tw, _bg_resim, Vec2(1.04f, 1.04f), 18.0)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
  }
  _bg_golge = _ortam->make_child<eng::ColorRect>(Color(0.02f, 0.02f, 0.02f, 1.0f));
  _bg_golge->set_name("bg_golge");
  full(_bg_golge);
  anim::set_alpha(_bg_golge, GOLGE);

  _rng.randomize();
  _lambalar.clear();
  for (const Isik& i : ISIKLAR) {
    // The glow is made at full strength and dimmed through the control's opacity, which is the
    // value the pulse and the flicker animate.
    auto g = Ekran::glow(Color::html(i.renk), 1.0f);
    g->set_mouse_filter(eng::MouseFilter::IGNORE);
    g->set_blend_mode(eng::CanvasBlend::ADD);
    eng::Control* gc = _ortam->add_child(std::move(g));
    anim::set_alpha(gc, i.alpha);
    // A random phase for each lamp keeps the pulsing ones from brightening in step.
    _lambalar.push_back({gc, i.alpha, _rng.randf_range(0.0, 2.0 * eng::PI<double>)});
  }
  // Below quality 1 the fog and dust members stay null, which is why _ortam_isle and _toz_sigdir
  // test them before use.
  if (_kalite() >= 1) {
    _sis(_ortam);
    _toz(_ortam);
  }
  auto* v = _ortam->add_child(Ekran::vignette(0.1f, 0.88f));
  v->set_name("vinyet");
  v->set_mouse_filter(eng::MouseFilter::IGNORE);
  // A zero step puts the lamps in place at once without advancing the fog's clock.
  _ortam_isle(0);
}

void Menu::_sis(eng::Control* parent) {
  eng::FastNoiseLite n;
  n.frequency = 0.012f;
  n.fractal_octaves = 3;
  auto tex = eng::NoiseTexture2D::create(n, 256, 128, true);
  // Repeating is required: the shader samples at up to 2.2 times UV.x plus a growing time term,
  // well beyond the 0 to 1 range.
  tex->repeat = true;
  tex->filter = true;
  auto* r = parent->make_child<eng::TextureRect>();
  r->set_name("sis");
  r->set_texture(tex);
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  full(r);
  // Overrides the top edge that full() has just set, so the fog covers only the lower half. It has
  // to come after that call.
  r->set_anchor(eng::SIDE_TOP, 0.5f);
  r->set_offset(eng::SIDE_TOP, 0);
  _sis_mat = std::make_shared<eng::CanvasMaterial>(SIS_SHADER);
  // The shader text uses TIME, but the software path reads this parameter, which _ortam_isle must
  // keep up to date.
  _sis_mat->set_param("t", 0.0f);
  // The software drawing reads the same noise from its image.
  std::weak_ptr<eng::CanvasMaterial> weak = _sis_mat;
  std::weak_ptr<eng::NoiseTexture2D> wtex = tex;
  // This function is stored inside the material, so holding the material strongly here would make
  // it own itself and never be released. If either object is gone, or the image is empty, the fog
  // is fully transparent.
  _sis_mat->cpu_fragment = [weak, wtex](const Color&, Vec2 uv, Vec2) {
    auto m = weak.lock();
    auto t = wtex.lock();
    if (!m || !t) return Color(0, 0, 0, 0);
    const eng::Image& img = t->get_image();
    const int w = img.width(), h = img.height();
    if (w <= 0 || h <= 0) return Color(0, 0, 0, 0);
    auto ornek = [&](float u, float v) {
      // The remainder of a negative number is negative in C++, and the second layer's u falls
      // below zero as time passes, hence the added width. With w = 256 and u = -0.1, floor gives
      // -26 and the result is pixel 230.
      const int x = ((static_cast<int>(std::floor(u * w)) % w) + w) % w;
      const int y = ((static_cast<int>(std::floor(v * h)) % h) + h) % h;
      return img.get_pixel(x, y).r;
    };
    const float T = m->params["t"].x;
    const float u = 2.2f * uv.x, v = uv.y;
    const float a = ornek(u + 0.006f * T, v);
    const float b = ornek(1.7f * u - 0.011f * T, 1.7f * v + 0.31f);
    const float mm = yumusak(0, 0.55f, uv.y) * (1 - yumusak(0.8f, 1, uv.y));
    // Colour, thresholds and layer weights repeat those in SIS_SHADER; change them in both places
    // or the two ways of drawing will differ. Opacity peaks at 0.16.
    return Color(0.62f, 0.74f, 0.85f, 0.16f * yumusak(0.25f, 0.85f, 0.6f * a + 0.5f * b) * mm);
  };
  r->set_material(_sis_mat);
  _sis_r = r;
}

void Menu::_toz(eng::Control* parent) {
  auto* p = parent->make_child<eng::CPUParticles2D>();
  p->set_name("toz");
  p->amount = 22;
  p->lifetime = 10.0;
  p->direction = glm::normalize(Vec2(0.3f, -1.0f));
  p->spread = 50.0f;
  p->initial_velocity_min = 5.0f;
  p->initial_velocity_max = 14.0f;
  // With no gravity the specks keep their slow, mostly upward drift for their whole life.
  p->gravity = Vec2(0, 0);
  p->scale_amount_min = 0.25f;
  p->scale_amount_max = 0.6f;
  eng::Image disk(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Measures from pixel centres to the disc's centre, in radii. Pixel (7, 7) lies at about
      // 0.09 and gets opacity 0.91; a corner lies at about 1.33 and is clamped to 0, which gives a
      // soft round speck.
      const float d = std::hypot(x + 0.5f - 8.0f, y + 0.5f - 8.0f) / 8.0f;
      disk.set_pixel(x, y, Color(1, 1, 1, std::clamp(1.0f - d, 0.0f, 1.0f)));
    }
  p->texture = eng::ImageTexture::create(std::move(disk));
  auto ramp = std::make_shared<eng::Gradient>();
  // Opacity is 0 at both ends of the ramp, so specks fade in and out instead of popping.
  ramp->set_points({{0.0f, Color(1, 0.75f, 0.45f, 0)},
                    {0.3f, Color(1, 0.78f, 0.5f, 0.45f)},
                    {0.7f, Color(1, 0.78f, 0.5f, 0.35f)},
                    {1.0f, Color(1, 0.75f, 0.45f, 0)}});
  p->color_ramp = ramp;
  _toz_p = p;
  // The area is fitted before the run-ahead, so the specks made there are already spread over the
  // real screen size.
  _toz_sigdir();
  // Emission is switched on before the run-ahead, whose 100 steps of 0.1 s add up to exactly one
  // 10 s lifetime.
  p->set_emitting(true);
  // Run ahead so the air is full from the first frame.
  for (int i = 0; i < 100; ++i) p->advance(0.1);
  if (eng::Gui* gui = eng::Gui::current()) {
    eng::Ref<Menu> self(this);
    gui->size_changed.connect(p, [self] {
      if (self) self->_toz_sigdir();
    });
  }
}

// Centres the emitter and uses half the size as extents, since they reach out both ways: on 1280 x
// 720 both are (640, 360), which covers 0 to 1280 and 0 to 720. Without a Gui the design size is
// used.
void Menu::_toz_sigdir() {
  if (!_toz_p) return;
  eng::Gui* gui = eng::Gui::current();
  const Vec2 v = gui ? gui->get_visible_rect().size : Vec2(eng::Gui::DESIGN_WIDTH, eng::Gui::DESIGN_HEIGHT);
  _toz_p->set_position(v / 2.0f);
  _toz_p->emission_rect_extents = v / 2.0f;
}

// --- the per-frame ambience -------------------------------------------------------------------------

void Menu::_ortam_isle(double delta) {
  // Fog time is summed here from delta, while the drift, pulse and flicker read _ortam_t, which
  // this method doesn't advance.
  _sis_t += delta;
  if (_sis_mat) _sis_mat->set_param("t", static_cast<float>(_sis_t));
  if (!_bg_resim) return;
  const double t = _ortam_t;
  // The two periods, about 57 s across and 76 s down, differ, so the picture wanders instead of
  // retracing one short path.
  const float dx = static_cast<float>(12.0 * std::sin(0.11 * t)), dy = static_cast<float>(5.0 * std::cos(0.083 * t));
  _bg_resim->set_offset(eng::SIDE_LEFT, dx);
  _bg_resim->set_offset(eng::SIDE_RIGHT, dx);
  _bg_resim->set_offset(eng::SIDE_TOP, dy);
  _bg_resim->set_offset(eng::SIDE_BOTTOM, dy);
  const eng::Rect2 r = _bg_resim->get_rect();
  // The larger ratio is the one an aspect-covering picture is drawn at; the current zoom is
  // multiplied in so the lamps stay on their spots. At 1280 x 800 and zoom 1.04 this is 0.741 *
  // 1.04, about 0.77.
  const float s = std::max(r.size.x / BG_W, r.size.y / BG_H) * _bg_resim->get_scale().x;
  const Vec2 c = r.position + r.size / 2.0f;
  // While the flicker tween is alive it owns lamp 0's opacity, and the steady branch below must
  // leave that lamp alone.
  const bool titriyor = _titreme_tw && _titreme_tw->is_valid();
  for (std::size_t i = 0; i < _lambalar.size() && i < ISIKLAR.size(); ++i) {
    const Isik& is = ISIKLAR[i];
    Lamba& l = _lambalar[i];
    const float side = 2 * is.r * s;
    // Places the lamp by its distance from the picture's centre, the point the zoom leaves fixed.
    // With c = (640, 360) and s = 0.693, the lamp at (503, 350) lands near (323, 228).
    const Vec2 at = c + (Vec2(is.x, is.y) - Vec2(BG_W / 2, BG_H / 2)) * s;
    l.glow->set_position(at - Vec2(side, side) / 2.0f);
    l.glow->set_size(Vec2(side, side));
    // The pulse swings between 0.6 and 1.0 of the lamp's own opacity, so a 0.55 lamp moves between
    // 0.33 and 0.55.
    if (is.nabiz)
      anim::set_alpha(l.glow, static_cast<float>(l.alpha * (0.8 + 0.2 * std::sin(1.4 * t + l.faz))));
    else if (i != 0 || !titriyor)
      anim::set_alpha(l.glow, l.alpha);
  }
  // The next flicker is drawn 4 to 9 seconds ahead on the same clock, so this branch runs once per
  // flicker and not on every following frame.
  if (t >= _titreme_sonraki) {
    _titreme_sonraki = t + _rng.randf_range(4.0, 9.0);
    _titret();
  }
}

void Menu::_titret() {
  if (_lambalar.empty() || !_bg_golge) return;
  eng::Control* tup = _lambalar[0].glow;
  const float base = _lambalar[0].alpha;
  // Stops an earlier flicker first, so two tweens don't write the tube's opacity at once.
  if (_titreme_tw) _titreme_tw->kill();
  _titreme_tw = tup->create_tween();
  // Six steps lasting 0.39 s in all. The last must end at base, the level the steady branch of
  // _ortam_isle then holds.
  for (auto [a, s] : {std::pair{0.1f, 0.04}, {base, 0.06}, {0.2f, 0.05}, {0.8f * base, 0.08}, {0.05f, 0.04},
                      {base, 0.12}})
    anim::alpha(_titreme_tw, tup, a, s);
  // The whole picture dims for a moment along with the tube, then eases back to GOLGE, 0.35 s in
  // all.
  auto g = _bg_golge->create_tween();
  anim::alpha(g, _bg_golge, 0.34f, 0.05);
  anim::alpha(g, _bg_golge, GOLGE, 0.3);
}

// --- 3D drawing of the main view ------------------------------------------------------------------

void Menu::_dunya_ciz() {
  // The switch belongs to the shared main viewport and would outlast the menu, so outside the tree
  // 3D is always turned back on. The state is read only at the moment of the call, so a change of
  // visibility or tree membership needs a new call.
  if (!is_inside_tree()) {
    eng::Viewport::main().disable_3d = false;
    return;
  }
  eng::Viewport::main().disable_3d = is_visible();
}

// --- the character preview ---------------------------------------------------------------------------

void Menu::_build_preview(eng::Control* stage) {
  auto* glow = stage->add_child(Ekran::glow(UI::AMBER, 0.55f));
  glow->set_name("sahne_isik");
  full(glow);
  // Lets the glow spill 40 units past the stage on both sides.
  glow->set_offset(eng::SIDE_LEFT, -40);
  glow->set_offset(eng::SIDE_RIGHT, 40);

  auto* vp = stage->make_child<eng::SubViewport>("Onizleme");
  // A separate world keeps the preview's model and lights out of the room's 3D scene, and the
  // transparent background lets the amber glow behind show through.
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  vp->msaa_3d = _kalite() >= 1 ? eng::Viewport::Msaa::X4 : eng::Viewport::Msaa::X2;
  // A starting size only; Sahne replaces it with the drawn size on resize.
  vp->set_size(290, 480);
  _vp = vp;
  auto* view = stage->make_child<Sahne>();
  view->set_name("onizleme_resim");
  // Assigned before full() stretches the control, so a resize caused by that already reaches the
  // viewport.
  view->vp = vp;
  view->set_texture(vp->get_texture());
  view->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  view->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  full(view);

  auto env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::CLEAR_COLOR;
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = Color(0.55f, 0.55f, 0.6f);
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  vp->make_child<eng::WorldEnvironment>("Ortam")->environment = env;

  auto* key = vp->make_child<eng::DirectionalLight3D>();
  key->set_name("Anahtar");
  key->set_rotation(Vec3(-0.55f, 2.7f, 0.0f));
  key->light_energy = 1.3f;
  key->light_color = Color::html("#fff1d8");
  auto* spot = vp->make_child<eng::SpotLight3D>();
  spot->set_name("Tepe");
  spot->set_position(Vec3(0, 3.2f, -0.6f));
  spot->set_rotation(Vec3(-eng::PI<float> / 2 + 0.2f, 0, 0));
  spot->light_color = Color::html("#ffb64a");
  spot->light_energy = 3.0f;
  spot->spot_range = 5.0f;
  spot->spot_angle = 38.0f;
  auto* rim = vp->make_child<eng::OmniLight3D>();
  rim->set_name("Kenar");
  rim->set_position(Vec3(0.9f, 1.9f, 1.2f));
  rim->light_color = Color::html("#7fa8ff");
  rim->light_energy = 1.6f;
  rim->omni_range = 4.5f;

  // A translucent black disc stands in for a contact shadow; being unshaded, it looks the same
  // whatever the lights do.
  auto golge_mat = eng::StandardMaterial3D::create();
  golge_mat->unshaded = true;
  golge_mat->transparency = eng::Transparency::ALPHA;
  golge_mat->albedo_color = Color(0, 0, 0, 0.35f);
  auto* disk = vp->make_child<eng::MeshInstance3D>();
  disk->set_name("Golge");
  disk->set_mesh(eng::cylinder_mesh(0.5f, 0.5f, 0.01f, 48, 1));
  disk->material_override = golge_mat;
  auto halka_mat = eng::StandardMaterial3D::create();
  halka_mat->unshaded = true;
  halka_mat->albedo_color = Color::html("#ffb020");
  auto* halka = vp->make_child<eng::MeshInstance3D>();
  halka->set_name("Halka");
  halka->set_mesh(eng::torus_mesh(0.44f, 0.47f, 48));
  halka->material_override = halka_mat;
  // Flattens the ring to 30 percent of its height so it reads as a band on the floor, not a tube.
  halka->set_scale(Vec3(1, 0.3f, 1));
  halka->set_position(Vec3(0, 0.006f, 0));

  // Only the model goes under this node, so turning it leaves the lights, shadow and ring still.
  _donen_tabla = vp->make_child<eng::Node3D>("Donen");
  auto model = std::make_unique<ModelBody>();
  // Keeps a copy of the look the model was given. A missing profile or a look that isn't an object
  // becomes an empty object, and the model receives it before it joins the tree.
  _gosterilen_look = profile && profile->look.is_object() ? profile->look : Json::object();
  model->look = _gosterilen_look;
  _model = _donen_tabla->add_child(std::move(model));

  auto* cam = vp->make_child<eng::Camera3D>("Kamera");
  cam->fov = 26.0f;
  cam->look_at_from_position(Vec3(0, 1.1f, -4.1f), Vec3(0, 0.9f, 0));
  cam->make_current();
}

ModelBody* Menu::onizleme() const { return _model.get(); }
eng::SubViewport* Menu::onizleme_vp() const { return _vp.get(); }

// --- adaptive layout ----------------------------------------------------------------------------------

Menu::Yerlesim Menu::yerlesim_hesapla(float w, float h, const UI::Insets& pay) {
  // Depends only on its arguments and constants, so it can be checked without a screen. For w =
  // 1600 with small insets, fazla is 320, ek 64, kenar 54.4 and yer 453.6, giving a left card of
  // 354 and a right card of 376.
  Yerlesim y;
  const float fazla = std::max(0.0f, w - 1280.0f);
  const float ek = std::min(0.2f * fazla, 70.0f);
  // The larger side inset is used for both edges, which keeps the layout symmetric around the
  // centre column.
  y.kenar = std::max(KENAR + std::min(0.12f * fazla, 40.0f), std::max(std::max(pay.left, pay.right) + 8, UI::KENAR_PAYI));
  // The room between the centre column and the margin, less a 12 unit gap. It caps both cards: at
  // w = 1100 with kenar 16 it is 242, so both shrink to that instead of covering the play buttons.
  y.yer = (w - ORTA_W) / 2 - y.kenar - 12;
  const float uzun = std::max(0.0f, h - 720.0f);
  // Height above 720 goes partly to the logo and partly to the top offset: at h = 820 the logo is
  // 240 and ust 108. The logo stops growing at 290.
  y.logo = LOGO_H + std::min(0.4f * uzun, 90.0f);
  y.ust = BAR_H - 2 + 0.3f * uzun;
  y.sol = std::min(SOL_W + ek, y.yer);
  // The minimum is capped by yer as well; otherwise it could force the card wider than the space
  // available.
  y.sol_min = std::min(static_cast<float>(SOL_W), y.yer);
  y.sag = std::min(SAG_W + ek, y.yer);
  y.sag_min = std::min(static_cast<float>(SAG_W), y.yer);
  return y;
}

// Does nothing until the root exists and has a real size, so early calls are harmless.
void Menu::_yerlesim() {
  if (!_kok) return;
  const Vec2 s = _kok->get_size();
  if (s.x <= 0 || s.y <= 0) return;
  _yerlesim(s.x, s.y);
}

void Menu::_yerlesim(float w, float h) {
  const UI::Insets pay = UI::guvenli_pay();
  _yer = yerlesim_hesapla(w, h, pay);
  if (_alan) {
    _alan->set_offset(eng::SIDE_TOP, pay.top);
    _alan->set_offset(eng::SIDE_BOTTOM, -pay.bottom);
  }
  if (_ust_bar) {
    _ust_bar->set_offset(eng::SIDE_LEFT, _yer.kenar);
    _ust_bar->set_offset(eng::SIDE_RIGHT, -_yer.kenar);
  }
  if (_orta) _orta->set_offset(eng::SIDE_TOP, _yer.ust);
  if (_logo) _logo->set_custom_minimum_size(Vec2(0, _yer.logo));
  if (_sol_kart) {
    _sol_kart->set_custom_minimum_size(Vec2(_yer.sol_min, 0));
    // The slide shifts both edges equally, so the card keeps its width while it moves in from the
    // left.
    _sol_kart->set_offset(eng::SIDE_LEFT, _yer.kenar - _kayma_sol);
    _sol_kart->set_offset(eng::SIDE_RIGHT, _yer.kenar + _yer.sol - _kayma_sol);
  }
  if (_sag_kart) {
    _sag_kart->set_custom_minimum_size(Vec2(_yer.sag_min, 0));
    // Offsets count from the right edge, so inward is negative and the slide is added. With kenar
    // 16, sag 312 and a slide of 40 the edges are -288 and 24, against -328 and -16 at rest.
    _sag_kart->set_offset(eng::SIDE_LEFT, -_yer.kenar - _yer.sag + _kayma_sag);
    _sag_kart->set_offset(eng::SIDE_RIGHT, -_yer.kenar + _kayma_sag);
  }
}

// --- the code dialog's keyboard lift ---------------------------------------------------------------

void Menu::_klavye_kaydir(eng::Control* dialog, eng::Control* field, eng::Control* button) {
  auto* d = dynamic_cast<UI::Modal*>(dialog);
  if (!d || !d->box || !field) return;
  // The box's parent is what gets lifted. If the dialog isn't a UI::Modal, or that parent isn't a
  // Control, no lift is installed.
  auto* merkez = dynamic_cast<eng::Control*>(d->box->get_parent());
  if (!merkez) return;
  auto k = std::make_unique<Kaldirici>();
  k->menu = this;
  k->field = field;
  k->button = button;
  k->merkez = merkez;
  // Text that isn't a number parses as 0, which means the real keyboard height is used.
  k->test_h = eng::UserArgs::has("klavye") ? std::max(0.0f, std::strtof(eng::UserArgs::get("klavye").c_str(), nullptr))
                                           : 0.0f;
  // strtof accepts "inf", which would otherwise pass the max above and spoil the lift arithmetic.
  if (!std::isfinite(k->test_h)) k->test_h = 0;
  const bool odak = k->test_h > 0;
  _kaldirma = 0;
  d->add_child(std::move(k));
  if (odak) {
    // The lift works only while the field has focus, so a test height needs focus too. It is taken
    // from a tree poll instead of here, through a handle, so a field freed in between is skipped.
    eng::Ref<eng::Control> fr(field);
    if (eng::SceneTree* t = get_tree())
      t->add_poll([fr](double) {
        if (auto* f = fr.get()) f->grab_focus();
        return true;
      });
  }
}

// --- entrance -----------------------------------------------------------------------------------------

void Menu::_intro() {
  std::vector<eng::Control*> bloklar = {_orta, _sol_kart, _sag_kart, _ust_bar};
  for (eng::Control* b : bloklar)
    if (b) anim::set_alpha(b, 0);
  // Set before the layout call below, so the cards start 40 units outside their places.
  _kayma_sol = 40;
  _kayma_sag = 40;
  _yerlesim();
  eng::Ref<Menu> self(this);
  std::vector<eng::Ref<eng::Control>> refs;
  // Null blocks keep their slot, so each block's delay of 0.05 s times its index stays the same
  // whichever ones exist.
  for (eng::Control* b : bloklar) refs.emplace_back(b);
  auto tw = create_tween();
  // Holds the start back by about one frame; the nested tween is created only after that, with its
  // tracks running in parallel.
  tw->tween_interval(1.0 / 60.0);
  tw->tween_callback([self, refs] {
    Menu* m = self.get();
    if (!m) return;
    auto t = m->create_tween();
    t->set_parallel(true);
    for (std::size_t i = 0; i < refs.size(); ++i)
      if (eng::Control* c = refs[i].get()) anim::alpha(t, c, 1.0f, 0.3)->set_delay(0.05 * i);
    // Each step stores the shift and runs the whole layout again, so a screen resize during the
    // slide still gives correct positions.
    anim::out(t->tween_method<float>(
                  [self](const float& v) {
                    if (Menu* mm = self.get()) {
                      mm->_kayma_sol = v;
                      mm->_yerlesim();
                    }
                  },
                  40.0f, 0.0f, 0.4),
              eng::Trans::CUBIC)
        ->set_delay(0.05);
    // The right card makes the same slide, starting 0.05 s after the left one.
    anim::out(t->tween_method<float>(
                  [self](const float& v) {
                    if (Menu* mm = self.get()) {
                      mm->_kayma_sag = v;
                      mm->_yerlesim();
                    }
                  },
                  40.0f, 0.0f, 0.4),
              eng::Trans::CUBIC)
        ->set_delay(0.1);
  });
  if (_logo) {
    anim::pivot_centre(_logo);
    _logo->set_scale(Vec2(1.12f, 1.12f));
    auto lt = _logo->create_tween();
    // BACK easing overshoots, so the logo dips slightly below full size before it settles at 1.
    anim::out(anim::scale(lt, _logo, Vec2(1, 1), 0.6), eng::Trans::BACK);
  }
  // The play area's rows, one after another.
  if (auto* col = dynamic_cast<eng::Control*>(_orta)) {
    int i = 0;
    for (eng::Node* n : col->get_children()) {
      auto* c = dynamic_cast<eng::Control*>(n);
      // The logo has its own entrance, and since i counts only the rows that fade, skipping it
      // leaves no gap: the third row starts at 0.14 s.
      if (!c || c == _logo) continue;
      anim::set_alpha(c, 0);
      auto st = c->create_tween();
      anim::alpha(st, c, 1.0f, 0.18)->set_delay(0.07 * i);
      ++i;
    }
  }
}
