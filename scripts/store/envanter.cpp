// The inventory: frame, collection counter, tabs, the grid of owned items, wearing with one tap,
// the info bar and the turning preview with its camera glide.
#include "scripts/store/envanter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/audio/sfx.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/core/telemetri.h"
#include "scripts/store/character.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Vec3 = eng::Vec3;
using Json = nlohmann::json;

constexpr float TWO_PI = 2.0f * eng::PI<float>;

float deg(float d) { return d * eng::PI<float> / 180.0f; }
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }
void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

// Free items are tier 0 without asking the catalog. The clamp keeps the result within 0 to 3,
// because _card uses it to index Character::NADIR_KEYS and _show_info uses it to index
// Catalog::RARITY.
int tier_of(int price) { return price <= 0 ? 0 : std::clamp(Catalog::rarity_index(price), 0, 3); }

// Folds an angle into the range from -pi up to, but not including, pi. For 4.71 the shifted value
// is 7.85, fmod leaves 1.57, and taking pi off gives -1.57, the same direction reached the short
// way.
float wrap_pi(float a) {
  a = std::fmod(a + eng::PI<float>, TWO_PI);
  // fmod keeps the sign of its first argument, so a negative remainder has to be lifted by one
  // full turn before the shift is undone.
  if (a < 0) a += TWO_PI;
  return a - eng::PI<float>;
}

// The preview's picture: a horizontal drag (mouse with the left button, or a finger) turns the
// turntable and holds off the idle turn.
class InvStage : public eng::TextureRect {
 public:
  eng::Ref<Envanter> owner;
  eng::Ref<eng::SubViewport> vp;

 protected:
  void _gui_input(const eng::GuiEvent& e) override {
    const bool drag = (e.type == eng::GuiEvent::MOUSE_MOTION && (e.button_mask & 1)) || e.type == eng::GuiEvent::DRAG;
    if (!drag) return;
    auto* o = owner.get();
    if (!o || !o->_turntable) return;
    Vec3 r = o->_turntable->get_rotation();
    // Horizontal travel of 100 units turns the model by 1.2 radians, about 69 degrees.
    r.y += e.relative.x * 0.012f;
    o->_turntable->set_rotation(r);
    // A zero duration cancels the eased turn under way; otherwise _process would overwrite the
    // dragged angle on the next frame. Resetting _idle_t then keeps the model still for three
    // seconds after the last drag event.
    o->_turn_dur = 0.0f;
    o->_idle_t = 0.0f;
    accept_event();
  }
  // The picture is stretched over the whole control, so the viewport has to follow the control's
  // size to keep the model's proportions. The floor of 16 avoids a zero-sized render target while
  // the layout has not given the control any room.
  void _resized() override {
    if (auto* v = vp.get())
      v->set_size(std::max(16, static_cast<int>(get_size().x)), std::max(16, static_cast<int>(get_size().y)));
  }
};

}  // namespace

// --- tables and rules ------------------------------------------------------------------------------

const std::map<std::string, std::string>& Envanter::TAB_NAMES() {
  // Every key in TABS needs an entry here, because _build_tabs and _set_info_default read the map
  // with at(), which throws on a missing key. The values are translation keys, not final text.
  static const std::map<std::string, std::string> t = {
      {"tumu", "TÜMÜ"},   {"govde", "KARAKTER"},   {"sac", "SAÇ"},         {"sakal", "SAKAL"},    {"sapka", "ŞAPKA"},
      {"dovme", "DÖVME"}, {"kiyafet", "KIYAFET"}, {"aksesuar", "AKSESUAR"}, {"hareket", "HAREKET"}};
  return t;
}

std::string Envanter::tab_icon(const std::string& key) { return key == "tumu" ? "chest" : Character::cat_icon(key); }

// Uses the same categories and the same price test as _owned("tumu"), so the owned count that
// _refresh divides by this total covers the same set of items.
int Envanter::collection_total() {
  int n = 0;
  for (const std::string& c : ITEM_CATS)
    if (const Catalog::Category* cat = Catalog::category(c))
      for (const Catalog::Item& it : cat->items) n += it.price > 0 ? 1 : 0;
  return n;
}

// Free items count as owned even without a profile, while priced ones need the profile to confirm
// them. A category the catalog does not know adds nothing, so the result can be empty.
std::vector<Envanter::Item> Envanter::_owned(const std::string& cat) const {
  std::vector<Item> out;
  auto add = [&](const std::string& c, bool priced_only) {
    const Catalog::Category* k = Catalog::category(c);
    if (!k) return;
    for (const Catalog::Item& it : k->items) {
      // The "tumu" tab leaves free items out so that its size can serve as the collection count.
      // Category tabs keep them, since a free item can still be worn.
      if (priced_only && it.price <= 0) continue;
      const std::string id(it.id);
      const bool owns = it.price <= 0 || (profile && profile->owns(c, id));
      if (owns) out.push_back({c, id, std::string(it.name), it.price});
    }
  };
  if (cat == "tumu")
    for (const std::string& c : ITEM_CATS) add(c, true);
  else
    add(cat, false);
  // The first test puts "yok" ahead whatever its price. With "yok" at 0 and others at 500, 0 and
  // 1200, the order becomes "yok", 1200, 500, 0. The stable sort leaves equally priced items in
  // catalog order.
  std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
    if ((a.id == "yok") != (b.id == "yok")) return a.id == "yok";
    return a.price > b.price;
  });
  return out;
}

// Clothing gets an angle relative to the current yaw, one full turn further on, while the other
// results are absolute angles. _equip depends on this difference when it starts the turn.
float Envanter::turn_after(const Item& it, bool taken_off, float yaw) {
  if (it.cat == "kiyafet") return yaw + TWO_PI;
  if (it.cat == "dovme" && !taken_off && it.id != "yok") {
    // A tattoo without an entry in TATTOO_PLACE is treated as "yuz" and ends at 0.2. Taking a
    // tattoo off, or picking "yok", skips this block and returns to the resting angle of 0.35.
    std::string place = "yuz";
    if (auto p = ModelBody::TATTOO_PLACE.find(it.id); p != ModelBody::TATTOO_PLACE.end()) place = p->second.region;
    if (place == "el") return 0.9f;
    if (place == "kafa") return 1.15f;
    return 0.2f;
  }
  return 0.35f;
}

float Envanter::yaw() const { return _turntable ? _turntable->get_rotation().y : 0.0f; }

// --- frame -----------------------------------------------------------------------------------------

void Envanter::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // Entering the tree a second time must not build a second set of controls.
  if (_built) return;
  _built = true;
  Telemetri::ekran("envanter");
  _thumbs = make_child<Thumbs>();
  _look = profile ? profile->look : Catalog::DEFAULT_LOOK;
  // Later code reads _look with value() and writes it by key. In nlohmann::json value() throws on
  // anything but an object, so a look of another type is replaced by the default here.
  if (!_look.is_object()) _look = Catalog::DEFAULT_LOOK;
  // _equip updates _look but not this copy, so cards built later are still drawn with the look the
  // screen opened with.
  _thumb_look = _look;

  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "ENVANTER", "envanter", "bg_store", 0.6f);
  _kok = k.kok;
  _back_btn = k.geri;
  eng::Ref<Envanter> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });

  auto* coll = k.bar_sag->make_child<eng::HBoxContainer>();
  coll->set_name("koleksiyon");
  coll->set_separation(8);
  coll->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  coll->add_child(UI::icon("basarim", 40))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* bar = coll->add_child(UI::progress(0.0f, 210, 32));
  bar->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // _refresh writes a finished text such as "12 / 40" into the caption, so it must not go through
  // translation.
  if (bar->caption()) bar->caption()->set_auto_translate(false);
  _collection_bar = bar;
  auto* gw = k.bar_sag->add_child(Character::gem_widget());
  gw->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The cast gives null when the stored node is not a label, which is why _process tests
  // _gem_label before each write.
  _gem_label = dynamic_cast<eng::Label*>(gw->get_meta_node("label"));

  auto* margin = k.govde->make_child<eng::MarginContainer>();
  full(margin);
  margin->set_margins(16, 8, 16, 16);
  auto* body = margin->make_child<eng::HBoxContainer>();
  body->set_separation(16);
  auto* stage = body->add_child(UI::panel(Vec2(0, 0), 10));
  stage->set_name("sahne");
  stage->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  stage->set_stretch_ratio(Character::STAGE_RATIO);
  _build_stage(stage);

  auto* right = body->make_child<eng::VBoxContainer>();
  right->set_name("sag");
  right->set_separation(12);
  right->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  right->set_stretch_ratio(1.0f);
  _tab_scroll = right->make_child<eng::ScrollContainer>();
  _tab_scroll->set_name("sekmeler");
  // The strip scrolls sideways without showing a bar. _build_tabs moves it when the selected tab
  // would lie outside the visible part.
  _tab_scroll->vertical_scroll_mode = eng::ScrollMode::DISABLED;
  _tab_scroll->horizontal_scroll_mode = eng::ScrollMode::SHOW_NEVER;
  _tab_scroll->set_custom_minimum_size(Vec2(0, UI::DOKUNMA + 4));
  _tab_row = _tab_scroll->make_child<eng::HBoxContainer>();
  _tab_row->set_separation(4);

  _scroll = right->make_child<eng::ScrollContainer>();
  _scroll->set_name("liste");
  _scroll->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  _scroll->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(_scroll);
  auto* lm = _scroll->make_child<eng::MarginContainer>();
  // The 6 on the left and the 6 on the right make up the 12 that _layout_grid takes off the
  // scroller's width; change them together.
  lm->set_margins(6, 6, 6, 6);
  lm->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _list = lm->make_child<eng::VBoxContainer>();
  _list->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // The first fill can run before the scroller has a width, in which case _layout_grid returns
  // early. This connection then sets the column count once the size is known, and again on later
  // resizes.
  _scroll->resized.connect(this, [this] { _layout_grid(); });

  auto* info = right->add_child(Ekran::row_box(Color(0, 0, 0, 0), {16, 8, 8, 8}));
  info->set_name("bilgi");
  auto* irow = info->make_child<eng::HBoxContainer>();
  irow->set_separation(12);
  auto* texts = irow->make_child<eng::VBoxContainer>();
  texts->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  texts->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  texts->set_separation(0);
  _info_name = texts->add_child(UI::title("", UI::FS_ORTA, UI::METIN));
  // _show_info and _set_info_default pass text already run through Dil::t, so automatic
  // translation would look it up a second time.
  _info_name->set_auto_translate(false);
  _info_name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _info_sub = texts->add_child(UI::label("", UI::FS_KUCUK, UI::METIN_SOLUK));
  _info_sub->set_auto_translate(false);
  _info_sub->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _store_btn = irow->add_child(UI::button("MAĞAZA", "ikincil", UI::DOKUNMA, UI::FS_METIN, "magaza", 220));
  _store_btn->set_name("magaza");
  _store_btn->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _store_btn->pressed.connect(this, [self] {
    if (self) self->_go_store();
  });

  // Must come after the tab row, the list, _thumbs and _thumb_look are set: _build_tabs and
  // _fill_grid return without doing anything when their container is null, and the cards are made
  // from the other two.
  _refresh();
  _set_info_default();
  Ekran::intro(_kok, k.govde);
}

// The model stands on a turntable inside a separate viewport whose texture InvStage displays. Only
// the turntable rotates; camera, lights, disc and ring stay put, so the lighting sweeps over the
// model as it turns. _look must be set before this runs.
void Envanter::_build_stage(eng::Control* parent) {
  auto* area = parent->make_child<eng::Control>();
  area->set_name("alan");
  area->set_clip_contents(true);
  auto* glow = area->add_child(Ekran::glow(UI::AMBER, 0.22f));
  ignore(glow);
  full(glow);
  glow->set_offset(eng::SIDE_TOP, 40);
  glow->set_offset(eng::SIDE_BOTTOM, 60);

  auto* vp = area->make_child<eng::SubViewport>("Onizleme");
  // A world of its own keeps these lights and this environment apart from other 3D scenes, and the
  // transparent background lets the glow added earlier show through behind the model.
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  // A missing or non-numeric setting keeps the default of 1 and therefore 4x antialiasing; values
  // below 1 select 2x.
  int kalite = 1;
  if (auto* p = profile.get()) {
    auto it = p->settings.find("kalite");
    if (it != p->settings.end() && it->is_number()) kalite = it->get<int>();
  }
  vp->msaa_3d = kalite >= 1 ? eng::Viewport::Msaa::X4 : eng::Viewport::Msaa::X2;
  // A starting size only; InvStage::_resized replaces it as soon as the picture is laid out.
  vp->set_size(480, 640);
  _vp = vp;
  auto* view = area->make_child<InvStage>();
  view->set_name("gorunum");
  view->vp = vp;
  view->owner = this;
  view->set_texture(vp->get_texture());
  // The viewport takes its size from this control, so the texture's size must not feed back into
  // the control's minimum size.
  view->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  view->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  full(view);

  auto env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::CLEAR_COLOR;
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = Color(0.6f, 0.62f, 0.7f);
  env->ambient_light_energy = 0.55f;
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  vp->make_child<eng::WorldEnvironment>("Ortam")->environment = env;
  auto* key = vp->make_child<eng::DirectionalLight3D>();
  key->set_rotation(Vec3(deg(-35.0f), deg(200.0f), 0.0f));
  key->light_color = Color::html("#ffe2c0");
  key->light_energy = 1.3f;
  auto* rim = vp->make_child<eng::OmniLight3D>();
  rim->set_position(Vec3(1.2f, 2.0f, 1.5f));
  rim->light_color = Color::html("#ffb34a");
  rim->light_energy = 1.4f;
  rim->omni_range = 5.0f;
  auto disc_mat = eng::StandardMaterial3D::create();
  disc_mat->albedo_color = Color::html("#22262a");
  disc_mat->metallic = 0.5f;
  disc_mat->roughness = 0.45f;
  auto* disc = vp->make_child<eng::MeshInstance3D>();
  disc->set_mesh(eng::cylinder_mesh(0.5f, 0.54f, 0.06f, 48, 1));
  disc->material_override = disc_mat;
  // The disc is 0.06 high and centred at -0.03, which puts its top at y = 0, level with the
  // turntable's origin. The ring is centred slightly higher, at 0.005, around the disc's edge.
  disc->set_position(Vec3(0, -0.03f, 0));
  auto ring_mat = eng::StandardMaterial3D::create();
  ring_mat->unshaded = true;
  ring_mat->transparency = eng::Transparency::ALPHA;
  Color amber = UI::AMBER;
  amber.a = 0.85f;
  ring_mat->albedo_color = amber;
  auto* ring = vp->make_child<eng::MeshInstance3D>();
  ring->set_mesh(eng::torus_mesh(0.495f, 0.515f, 48));
  ring->material_override = ring_mat;
  ring->set_position(Vec3(0, 0.005f, 0));

  _turntable = vp->make_child<eng::Node3D>("Donen");
  _turntable->set_rotation(Vec3(0, 0.35f, 0));
  auto model = std::make_unique<ModelBody>();
  // The look is set before the model joins the tree. The model receives a sanitized copy, while
  // _look keeps its values as they were loaded.
  model->look = Catalog::sanitize(_look);
  _model = _turntable->add_child(std::move(model));
  _camera = vp->make_child<eng::Camera3D>("Kamera");
  _camera->fov = 38.0f;
  _camera->make_current();
  _camera->look_at_from_position(_cam_pos, _aim);
}

// --- per frame -------------------------------------------------------------------------------------

void Envanter::_process(double delta) {
  // Destroys the controls detached by the last rebuild, now that the press handler that asked for
  // it has returned.
  _eski.clear();
  const float dt = static_cast<float>(delta);
  const float target = profile ? static_cast<float>(profile->gems) : 0.0f;
  // A negative value means that no amount has been shown yet, so the first frame jumps straight to
  // the balance instead of counting up to it.
  if (_gems_shown < 0) {
    _gems_shown = target;
    if (_gem_label) _gem_label->set_text(Ekran::sayi(std::lround(_gems_shown)));
  } else if (std::fabs(target - _gems_shown) > 0.5f) {
    _gems_shown = Character::gem_step(_gems_shown, target, delta);
    if (_gem_label) _gem_label->set_text(Ekran::sayi(std::lround(_gems_shown)));
  }
  if (_turntable) {
    Vec3 r = _turntable->get_rotation();
    // A positive _turn_dur marks a turn in progress. u is the share of time left: halfway through
    // it is 0.5, its cube 0.125, and the model has already covered 87.5 percent of the way.
    if (_turn_dur > 0.0f) {
      _turn_t = std::min(_turn_dur, _turn_t + dt);
      const float u = 1.0f - _turn_t / _turn_dur;
      r.y = _turn_from + (_turn_goal - _turn_from) * (1.0f - u * u * u);  // cubic ease-out
      if (_turn_t >= _turn_dur) _turn_dur = 0.0f;
    } else {
      _idle_t += dt;
      // _idle_t grows only while no turn is running, so the idle spin starts three seconds after a
      // turn ends. Its initial value of 10 makes the model spin as soon as the screen opens. At
      // 0.35 radians per second a full circle takes about 18 seconds.
      if (_idle_t > 3.0f) r.y += 0.35f * dt;
    }
    _turntable->set_rotation(r);
  }
  if (_camera) {
    // Each frame covers a fixed share of the remaining distance, 0.1 at 60 frames per second. The
    // cap at 1 stops a long frame of more than a sixth of a second from overshooting the target.
    const float k = std::min(1.0f, 6.0f * dt);
    const Vec3 pos = _camera->get_position() + (_cam_pos - _camera->get_position()) * k;
    _aim += (_cam_aim - _aim) * k;
    _camera->look_at_from_position(pos, _aim);
  }
}

// Starts from the current yaw, so interrupting a turn does not make the model jump, and takes the
// shorter way round. From 6.6 to 0.35 the raw difference of -6.25 wraps to about 0.03, so the goal
// becomes 6.63 instead of unwinding a whole circle.
void Envanter::_turn_to(float angle, float dur) {
  _idle_t = 0.0f;
  _turn_from = yaw();
  _turn_goal = _turn_from + wrap_pi(angle - _turn_from);
  _turn_t = 0.0f;
  _turn_dur = dur;
}

// Sets only the targets; _process glides the camera there. Head categories bring it to 1.75 from
// the model at face height, and the rest, emotes included, use the full-body view at 3.6.
void Envanter::_focus(const std::string& cat) {
  if (std::find(HEAD_CATS.begin(), HEAD_CATS.end(), cat) != HEAD_CATS.end()) {
    _cam_pos = Vec3(0.0f, 1.56f, -1.75f);
    _cam_aim = Vec3(0.0f, 1.5f, 0.0f);
  } else {
    _cam_pos = Vec3(0.0f, 1.02f, -3.6f);
    _cam_aim = Vec3(0.0f, 0.9f, 0.0f);
  }
}

// --- tabs and the grid -----------------------------------------------------------------------------

void Envanter::_refresh() {
  _have = static_cast<int>(_owned("tumu").size());
  _total = collection_total();
  if (auto* bar = dynamic_cast<UI::Cubuk*>(_collection_bar)) {
    // The lower bound of 1 avoids a division by zero when the catalog has no priced items.
    bar->set_value(static_cast<float>(_have) / std::max(1, _total));
    bar->set_text(std::to_string(_have) + " / " + std::to_string(_total));
  }
  _build_tabs();
  _fill_grid();
}

void Envanter::_build_tabs() {
  if (!_tab_row) return;
  // remove_child hands over ownership, and _eski keeps the old tabs alive because the caller may
  // be the press handler of one of them.
  for (eng::Node* c : _tab_row->get_children()) _eski.push_back(_tab_row->remove_child(c));
  _tabs.clear();
  _counts.clear();
  for (const std::string& key : TABS) {
    const int n = static_cast<int>(_owned(key).size());
    _counts[key] = n;
    auto* t = _tab_row->add_child(UI::tab(TAB_NAMES().at(key), key == _cat, tab_icon(key)));
    t->set_name("sekme_" + key);
    // Lets a drag that begins on a tab reach the scroller behind it.
    t->set_mouse_filter(eng::MouseFilter::PASS);
    eng::Label* tl = UI::label_of(t);
    if (auto* row = tl ? dynamic_cast<eng::Control*>(tl->get_parent()) : nullptr) {
      auto* c = row->add_child(UI::label("", UI::FS_KUCUK, key == _cat ? Color(1, 1, 1) : UI::METIN_SOLUK));
      c->set_name("sayi");
      c->set_auto_translate(false);
      c->set_text(std::to_string(n));
      c->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      ignore(c);
    }
    const Vec2 w = t->get_custom_minimum_size();
    // Makes room for the count label: 22 plus 10 for each digit, so a count of 12 widens the tab
    // by 42.
    t->set_custom_minimum_size(Vec2(w.x + 22.0f + 10.0f * static_cast<float>(std::to_string(n).size()), w.y));
    eng::Ref<Envanter> self(this);
    t->pressed.connect(this, [self, key] {
      if (self) self->_select_tab(key);
    });
    _tabs[key] = t;
  }
  // _select_tab accepts only keys from TABS, so _cat has a button here and the lookup does not
  // insert a null one.
  eng::Ref<eng::Button> sel(_tabs[_cat]);
  eng::Ref<eng::ScrollContainer> bar(_tab_scroll);
  // The refs are passed as parameters because those are copied into the coroutine's frame, whereas
  // captures would be lost with the temporary lambda. During the two frames of waiting another
  // rebuild may replace the tab, hence the checks afterwards.
  start([](eng::Ref<eng::Button> sel, eng::Ref<eng::ScrollContainer> bar) -> eng::Task<void> {
    co_await eng::next_frame();
    co_await eng::next_frame();
    auto* t = sel.get();
    auto* b = bar.get();
    if (!t || !b || !t->is_inside_tree() || t->is_queued_for_deletion()) co_return;
    eng::flush_layout();
    const float x = t->get_position().x, w = b->get_size().x, tw = t->get_size().x;
    const float left = b->get_h_scroll();
    // Scrolls only if the tab is not fully visible, and then centres it. A tab at 600 that is 140
    // wide, in a strip of 500, gives 600 - (500 - 140) / 2 = 420.
    if (x < left || x + tw > left + w) b->set_h_scroll(std::max(0.0f, x - (w - tw) / 2.0f));
  }(sel, bar));
}

// c can refer to the key held by the pressed tab's handler. It is still used after _build_tabs has
// detached that tab, which is a further reason for _eski to keep the tab alive.
void Envanter::_select_tab(const std::string& c) {
  if (c == _cat || std::find(TABS.begin(), TABS.end(), c) == TABS.end()) return;
  _cat = c;
  _build_tabs();
  _fill_grid();
  if (_scroll) _scroll->set_v_scroll(0);
  // The "tumu" tab mixes categories, so the camera stays where it was.
  if (c != "tumu") _focus(c);
  _set_info_default();
}

void Envanter::_fill_grid() {
  if (!_list) return;
  for (eng::Node* c : _list->get_children()) _eski.push_back(_list->remove_child(c));
  _cards.clear();
  // Cleared so that a resize arriving while the list shows the empty state cannot make
  // _layout_grid work on a detached grid.
  _grid = nullptr;
  _empty_btn = nullptr;
  const std::vector<Item> items = _owned(_cat);
  if (items.empty()) {
    auto* box = _list->make_child<eng::VBoxContainer>();
    box->set_name("bos");
    box->set_alignment(eng::BoxAlignment::CENTER);
    box->set_separation(16);
    // Fills the visible height so the content sits in the middle; before the first layout the
    // height is 0 and the minimum of 360 applies.
    const float h = _scroll ? _scroll->get_size().y - 20 : 0.0f;
    box->set_custom_minimum_size(Vec2(0, std::max(360.0f, h)));
    box->add_child(UI::icon("kasa", UI::IKON_DEV))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    box->add_child(UI::title("BURASI BOŞ", UI::FS_BUYUK, UI::METIN, true));
    auto* b = box->add_child(UI::button("KASA AÇ", "ana", UI::BTN_H, UI::FS_ORTA, "kasa", 280));
    b->set_name("kasa_ac");
    b->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    eng::Ref<Envanter> self(this);
    b->pressed.connect(this, [self] {
      if (self) self->_go_store();
    });
    _empty_btn = b;
    return;
  }
  _grid = _list->make_child<eng::GridContainer>();
  _grid->set_name("izgara");
  _grid->set_columns(4);
  _grid->add_theme_constant_override("h_separation", 12);
  _grid->add_theme_constant_override("v_separation", 12);
  _grid->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  for (const Item& it : items) {
    auto* b = _grid->add_child(_card(it));
    _cards.push_back({it.cat, it.id, b});
  }
  // Both calls read _cards, so they have to follow the loop. The four columns set above hold only
  // until a width is known.
  _layout_grid();
  _update_marks();
  Ekran::stagger(_grid, 0.02f);
}

void Envanter::_layout_grid() {
  if (!_grid || !_scroll || _cards.empty()) return;
  const float w = _scroll->get_size().x - 12.0f;
  if (w <= 0) return;
  // n cards of 168 with gaps of 12 need 180n - 12, which gives n = (w + 12) / 180. A width of 900
  // yields 912 / 180 = 5.07, so 5 columns.
  _grid->set_columns(std::clamp(static_cast<int>((w + 12.0f) / (168.0f + 12.0f)), 2, 8));
}

std::unique_ptr<eng::Button> Envanter::_card(const Item& it) {
  auto b = Character::item_card(it.cat, it.id, it.name, Character::NADIR_KEYS[tier_of(it.price)], _thumbs,
                                _thumb_look, 224);
  if (auto* foot = dynamic_cast<eng::Control*>(UI::part(b.get(), "foot"))) {
    const bool emote = it.cat == "hareket";
    auto* pill = foot->add_child(Ekran::pill(emote ? "OYNAT" : "GİYİLİ", emote ? UI::MAVI : UI::AMBER, UI::FS_KUCUK));
    pill->set_name("pill");
    b->set_meta("pill", eng::NodeRef(pill));
  }
  eng::Ref<Envanter> self(this);
  eng::Button* raw = b.get();
  eng::Ref<eng::Button> br(raw);
  // The item is captured by value because the list built in _fill_grid is gone by the time the
  // card is pressed.
  b->pressed.connect(this, [self, it, br] {
    if (self && br) self->_equip(it, br.get());
  });
  return b;
}

void Envanter::_update_marks() {
  for (const Card& c : _cards) {
    // _look holds one id per category, so "tumu" can show several worn cards at once, one for each
    // category. A category absent from the look gives an empty string and matches no item. A worn
    // "yok" card is highlighted but gets no label.
    const bool worn = c.cat != "hareket" && _look.value(c.cat, std::string()) == c.id;
    Character::set_card_selected(c.button, worn);
    if (auto* pill = dynamic_cast<eng::Control*>(UI::part(c.button, "pill")))
      pill->set_visible(c.cat == "hareket" || (worn && c.id != "yok"));
  }
}

// --- wearing ---------------------------------------------------------------------------------------

void Envanter::_pop(eng::Control* c) {
  if (!c) return;
  // The pivot has to be centred first, or the button would grow out of its corner.
  anim::pivot_centre(c);
  auto tw = c->create_tween();
  anim::scale(tw, c, Vec2(1.05f, 1.05f), 0.08);
  anim::scale(tw, c, Vec2(1, 1), 0.12);
}

void Envanter::_equip(const Item& it, eng::Button* b) {
  // _close has already reported _changed through its signal, so a change made during the closing
  // animation would go unnoticed by the listener.
  if (_closing) return;
  _pop(b);
  const int tier = tier_of(it.price);
  // Emotes return before the look is touched: nothing is saved and _changed stays as it was.
  if (it.cat == "hareket") {
    _focus("hareket");
    _turn_to(0.0f);
    if (_model) _model->play_emote(it.id);
    _show_info(Dil::t(it.name), tier, Dil::t("Hareket"));
    return;
  }
  std::string id = it.id;
  bool taken_off = false;
  const bool worn = _look.value(it.cat, std::string()) == it.id;
  // Taking off means wearing "yok", so the category must have one and it must be free. Otherwise a
  // second tap simply wears the same item again.
  if (worn && id != "yok" && Catalog::has(it.cat, "yok") && Catalog::price(it.cat, "yok") == 0) {
    id = "yok";
    taken_off = true;
  }
  _look[it.cat] = id;
  if (auto* p = profile.get()) {
    p->look = _look;
    p->save();
  }
  _changed = true;
  if (_model) _model->set_look(Catalog::sanitize(_look));
  Sfx::tek(this, "kumas", -4.0f);
  _focus(it.cat);
  const float goal = turn_after(it, taken_off, yaw());
  // _turn_to would wrap the full circle from turn_after to a difference of 0 and the model would
  // not move. The turn is therefore set up by hand, with 0.8 seconds for the longer way.
  if (it.cat == "kiyafet") {
    _idle_t = 0.0f;
    _turn_from = yaw();
    _turn_goal = goal;
    _turn_t = 0.0f;
    _turn_dur = 0.8f;
  } else {
    _turn_to(goal);
  }
  std::string sub = Dil::t(std::string(Catalog::category_name(it.cat)));
  if (taken_off) sub += Dil::t("  ·  çıkarıldı");
  _show_info(Dil::t(it.name), tier, sub);
  // Updating the marks instead of refilling the grid keeps the scroll position and the button
  // whose handler is running.
  _update_marks();
}

// --- info bar --------------------------------------------------------------------------------------

void Envanter::_show_info(const std::string& name, int tier, const std::string& sub) {
  // The callers get the tier from tier_of, so it is between 0 and 3; the rarity label below is
  // read with the tier as passed.
  const std::string key = Character::NADIR_KEYS[std::clamp(tier, 0, 3)];
  if (_info_name) {
    _info_name->set_text(name);
    _info_name->add_theme_color_override("font_color", UI::rarity_color(key).lightened(0.2f));
  }
  if (_info_sub) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s  ·  %s", Dil::t(std::string(Catalog::RARITY[tier].label)).c_str(), sub.c_str());
    _info_sub->set_text(buf);
  }
}

void Envanter::_set_info_default() {
  if (_info_name) {
    _info_name->set_text(Dil::t(TAB_NAMES().at(_cat)));
    // Restores the neutral colour, since _show_info leaves the name tinted by rarity.
    _info_name->add_theme_color_override("font_color", UI::METIN);
  }
  if (_info_sub) {
    char buf[128];
    // The translated text serves as the format string, so each translation must keep exactly one
    // %d.
    std::snprintf(buf, sizeof buf, Dil::t("%d parça").c_str(), static_cast<int>(_owned(_cat).size()));
    _info_sub->set_text(buf);
  }
}

// --- leaving ---------------------------------------------------------------------------------------

void Envanter::_close() {
  if (_closing || !_kok) return;
  // Set before the signal goes out, so a listener that calls _close again returns at once. The
  // node itself lives on until the closing animation has finished.
  _closing = true;
  closed.emit(_changed);
  eng::Ref<Envanter> self(this);
  Ekran::outro(_kok, [self] {
    if (self) self->queue_free();
  });
}

void Envanter::_go_store() {
  // Checked here as well because _close returns silently on a second call, and open_store would
  // then be emitted twice.
  if (_closing) return;
  _close();
  open_store.emit();
}
